#pragma once
// BrotliDecode: a brotli stream, decoded as it streams through the buffer.
// Damaged data and a stream cut short end quietly after the bytes decoded so
// far (damage with a warning report); bytes after the end of the stream are
// left in the source.
#include "Filters/Filter.h"

struct BrotliDecoderStateStruct;

namespace kzr::Filters {

class BrotliDecode : public BufFilter {
public:
    BrotliDecode(FilterPtr source, UInt64 buf_size);
    ~BrotliDecode() override;

    const char* GetName() const override { return "BrotliDecode"; }
    // The source is not flushed.
    void Flush() override {}
    UInt64 Process() override;

private:
    BrotliDecoderStateStruct* m_decoder;
    bool m_end = false;
};

}  // namespace kzr::Filters
