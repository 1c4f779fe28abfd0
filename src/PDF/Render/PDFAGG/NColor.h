#pragma once
// The colour record of every colour run: span sources write runs of them 33
// bytes apart and the pixel format blends them into the page.
//
// Bytes 0 .. n - 1 are the colour channels premultiplied by alpha and byte n
// is the alpha, n being the pixel format's channel count (at most 32). In
// spot-colour painting the record holds k colorant tints (not inverted, not
// premultiplied) with the alpha at byte k instead.

#include "Common/Types.h"

namespace kzr { namespace PDF {

struct NColor
{
    static constexpr UInt32 kMaxChannels = 32;

    UInt8 v[kMaxChannels + 1];

    UInt8& operator[](UInt32 i) { return v[i]; }
    const UInt8& operator[](UInt32 i) const { return v[i]; }
    UInt8* Data() { return v; }
    const UInt8* Data() const { return v; }
};

static_assert(sizeof(NColor) == 33, "colour runs are 33 bytes apart");

}}  // namespace kzr::PDF
