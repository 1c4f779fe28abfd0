#pragma once
// LZMAEncode: writes the private "_kzrLZMA" stream format that LZMADecode
// reads: the 5 property bytes (lc/lp/pb, then the dictionary size,
// little-endian), then raw LZMA data closed by an end marker.
//
// The encoder of the LZMA SDK pulls its input, so this filter keeps what is
// written into it in memory and compresses it all at Flush, straight into the
// sink's windows; the dictionary is cut down to the input's size, so the
// decoder of a small stream needs little memory. Flush flushes the sink; after
// it the filter offers no room, so a later write fails. The destructor does
// not flush. A sink without room, a failed allocation (BadAllocException) or
// an encoder failure throws kzr::Common::Exception and leaves the filter
// unusable.
#include <memory>

#include "Filters/Filter.h"

namespace kzr::Filters {

class LZMAEncode : public BufFilter {
public:
    // `level`: the SDK's presets, clamped to 0..9 (9 packs hardest).
    explicit LZMAEncode(FilterPtr sink, int level = 5, UInt64 buf_size = 16384);
    ~LZMAEncode() override;

    const char* GetName() const override { return "LZMAEncode"; }
    const char* GetDecodeName() const override { return "_kzrLZMA"; }
    void Flush() override;
    UInt64 Process() override;

    int GetLevel() const { return m_level; }

private:
    struct Input;
    void Encode();

    std::unique_ptr<Input> m_input;
    int m_level;
    bool m_finished = false;
};

}  // namespace kzr::Filters
