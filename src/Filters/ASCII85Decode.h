#pragma once
// ASCII85Decode: the base-85 text encoding of binary data. Damaged text never
// throws: a missing or wrong "~>" end marker only makes a warning report, and
// a character outside the digit range counts as a digit by the usual formula.
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace kzr::Filters {

class ASCII85Decode : public BufFilter {
public:
    ASCII85Decode(FilterPtr source, UInt64 buf_size);

    const char* GetName() const override { return "ASCII85Decode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    // A new decoder over an iterator of the source, placed at the source's
    // position, with a fresh group state.
    FilterPtr CreateInputIterator() override;
    UInt64 Process() override;

private:
    // Reads the next group into m_bytes; false at the end of the data.
    bool NextGroup();
    // The next character that is not white space, or -1 at the end.
    int NextNonWhite();
    void ConsumeEndMarker();

    bool m_end = false;
    int m_group_index = 0;
    int m_group_length = 0;
    unsigned char m_bytes[4] = {};
    FilterReader m_reader;
};

}  // namespace kzr::Filters
