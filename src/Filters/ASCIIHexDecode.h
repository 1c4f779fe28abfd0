#pragma once
// ASCIIHexDecode: two hexadecimal digits per byte, white space between them
// ignored. The data ends at ">", at the end of the source or at any other
// character (NUL included); an odd final digit is the high half of a byte.
// Nothing is ever reported.
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class ASCIIHexDecode : public BufFilter {
public:
    ASCIIHexDecode(FilterPtr source, UInt64 buf_size);

    const char* GetName() const override { return "ASCIIHexDecode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

private:
    // The value of the next digit, skipping white space; -1 ends the data.
    int NextDigit();

    bool m_end = false;
    FilterReader m_reader;
};

}  // namespace kzr::Filters
