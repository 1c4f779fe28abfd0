#pragma once
// Base64Encode: writes the standard Base64 text ("=" padding) of the bytes
// written into it, optionally broken into lines. Up to two bytes are carried
// from one buffer to the next so that padding appears only at the end; the
// final group is written by Flush, after which further bytes are dropped.
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"

namespace kzr::Filters {

class Base64Encode : public BufFilter {
public:
    // line_length: characters per line, negative for no line breaks. The
    // buffer must hold at least 3 bytes.
    Base64Encode(FilterPtr sink, int line_length, UInt64 buf_size);

    const char* GetName() const override { return "Base64Encode"; }
    void AttachFilter(FilterPtr filter) override;
    void Flush() override;
    UInt64 Process() override;

private:
    void WriteGroup(const unsigned char* bytes, int count);
    void EndOfGroup(bool more_follow);

    FilterWriter m_writer;
    int m_line_length;
    int m_line_count = 0;
    int m_carried_count = 0;
    unsigned char m_carried[3] = {};
    bool m_finished = false;
    bool m_line_breaks;
};

}  // namespace kzr::Filters
