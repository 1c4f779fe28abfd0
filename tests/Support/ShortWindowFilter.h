#pragma once
// An input filter over bytes in memory that hands them out in short
// windows: at position p the window holds 1 + (p * step + phase) % widest
// bytes (fewer at the end), and only an empty one is the end. Readers that
// walk windows meet their edges at every kind of place.
#include <algorithm>
#include <string>
#include <utility>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::test {

class ShortWindowFilter : public Filters::Filter {
public:
    ShortWindowFilter(std::string bytes, UInt64 widest, UInt64 step = 1, UInt64 phase = 0)
        : m_bytes(std::move(bytes)), m_widest(widest), m_step(step), m_phase(phase) {}
    const char* GetName() const override { return "ShortWindowFilter"; }
    unsigned char* Begin() override { return reinterpret_cast<unsigned char*>(m_bytes.data()) + m_pos; }
    UInt64 Size() override {
        const UInt64 left = m_bytes.size() - m_pos;
        return std::min<UInt64>(left, 1 + (m_pos * m_step + m_phase) % m_widest);
    }
    void Consume(UInt64 n) override { m_pos += std::min<UInt64>(n, Size()); }
    UInt64 Count() override { return m_pos; }
    UInt64 SetCount(UInt64 c) override { return m_pos = std::min<UInt64>(c, m_bytes.size()); }
    void Flush() override {}
    bool IsInputFilter() override { return true; }
    UInt64 Process() override { return Size(); }

private:
    std::string m_bytes;
    UInt64 m_widest, m_step, m_phase;
    UInt64 m_pos = 0;
};

}  // namespace kzr::test
