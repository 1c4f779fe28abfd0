#pragma once
// RunLengthDecode: runs of copied and repeated bytes led by a length byte;
// 128 ends the data. A copy run cut off by the end of the source is completed
// with 255 bytes before the end is noticed. Nothing is ever reported.
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class RunLengthDecode : public BufFilter {
public:
    RunLengthDecode(FilterPtr source, UInt64 buf_size);

    const char* GetName() const override { return "RunLengthDecode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

private:
    FilterReader m_reader;
    unsigned char m_run_byte = 0;
    unsigned m_remaining = 0;  // bytes left in the current run (0 to 128)
    bool m_repeat = false;
    bool m_end = false;
};

}  // namespace kzr::Filters
