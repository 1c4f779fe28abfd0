#pragma once
// BorrowedInput: another input filter's window handed on without owning
// that filter. Decoders read from it consume the source itself, so the
// source's position afterwards is where they stopped reading (the content
// after an inline image's data).
#include "Filters/Filter.h"

namespace kzr::Filters {

class BorrowedInput final : public Filter {
public:
    explicit BorrowedInput(Filter& source) : m_source(source) {}
    const char* GetName() const override { return "BorrowedInput"; }
    unsigned char* Begin() override { return m_source.Begin(); }
    UInt64 Size() override { return m_source.Size(); }
    void Consume(UInt64 n) override { m_source.Consume(n); }
    UInt64 Count() override { return m_source.Count(); }
    UInt64 SetCount(UInt64 new_count) override { return m_source.SetCount(new_count); }
    void Flush() override {}
    bool IsInputFilter() override { return true; }
    UInt64 Process() override { return m_source.Process(); }

private:
    Filter& m_source;
};

}  // namespace kzr::Filters
