#pragma once
// CCITTFaxEncode: rows of one bit per pixel (1 black, first pixel in the most
// significant bit, rows padded to whole bytes) coded by ITU-T T.6 (Group 4:
// no EOL codes, no end-of-block marker) into the sink. The matching decode
// parameters are K -1 and the Columns given here.
//
// Rows are coded as soon as they are complete; Flush codes what is complete,
// pads the last code byte with 0 bits and flushes the sink; bytes of an
// incomplete last row are dropped. A second Flush writes nothing.
#include <memory>
#include <vector>

#include "Filters/Filter.h"

namespace kzr::Filters {

class CCITTFaxEncode : public BufFilter {
public:
    CCITTFaxEncode(FilterPtr sink, int columns, UInt64 buf_size = 65536);
    ~CCITTFaxEncode() override;

    const char* GetName() const override { return "CCITTFaxEncode"; }
    const char* GetDecodeName() const override { return "CCITTFaxDecode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

    struct Encoder;

private:
    void Fax4Encode(const unsigned char* rows, UInt64 n);

    std::unique_ptr<Encoder> m_encoder;
    std::vector<unsigned char> m_pending;
    int m_columns;
    bool m_finished = false;
};

}  // namespace kzr::Filters
