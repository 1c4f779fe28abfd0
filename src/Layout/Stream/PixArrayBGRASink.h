#pragma once
// A caller-owned array of 32-bit pixels (B, G, R, A in memory) as a colour
// sink (PixArraySink.h): stride in pixels, at least the width.
#include "Layout/Stream/PixArraySink.h"
#include "Layout/Stream/iBGRASink.h"

namespace kzr::Layout {

class PixArrayBGRASink final : public PixArraySink<UInt32, iBGRASink> {
public:
    using PixArraySink::PixArraySink;
};

}  // namespace kzr::Layout
