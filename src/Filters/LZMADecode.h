#pragma once
// LZMADecode: the private "_kzrLZMA" stream format, 5 property bytes (lc/lp/pb
// and the dictionary size, little-endian) followed by raw LZMA data with or
// without an end marker.
//
// Throws when the source ends before the 5 property bytes ("Not enough data to
// get lzma properties"), when the properties are not LZMA's or ask for a
// dictionary above kMaxLZMADictionarySize (FilterLimits.h), and on damaged
// data ("error in lzma decoding process"). A stream cut short ends quietly
// after the bytes that could be decoded. Bytes after an end marker are left
// in the source. Output streams through the buffer: nothing is sized by the
// decoded length.
#include <memory>

#include "Filters/Filter.h"

namespace kzr {
class BasicAllocator;
}

namespace kzr::Filters {

class LZMADecode : public BufFilter {
public:
    // The decoder's model and dictionary come from `allocator` (the global
    // Mallocator when null), which must outlive the filter.
    LZMADecode(FilterPtr source, UInt64 buf_size, BasicAllocator* allocator = nullptr);
    ~LZMADecode() override;

    const char* GetName() const override { return "LZMADecode"; }
    // The source is not flushed.
    void Flush() override {}
    UInt64 Process() override;

private:
    struct State;
    void Start();

    std::unique_ptr<State> m_state;
    BasicAllocator* m_allocator;
    bool m_end = false;
};

}  // namespace kzr::Filters
