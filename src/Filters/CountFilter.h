#pragma once
// CountFilter: an output filter that measures how many bytes are written into
// it and keeps none of them (the serialised length of an object). Every
// window is the same 2048-byte buffer; Count and Tell give the total.
#include "Filters/Filter.h"

namespace kzr::Filters {

class CountFilter final : public BufFilter {
public:
    static constexpr UInt64 kBufferSize = 2048;

    CountFilter();

    const char* GetName() const override;
    // Counts the bytes; the window stays where it is, so the next write
    // reuses the same buffer.
    void Consume(UInt64 n) override { m_count += n; }
    void Flush() override {}
    Int64 Tell() override { return static_cast<Int64>(m_count); }
    // The whole buffer is always free.
    UInt64 Process() override { return m_buf_size; }

    // The size of the buffer (for tests: it never grows).
    UInt64 GetBufferSize() const { return m_buf_size; }
};

}  // namespace kzr::Filters
