#pragma once
// Helpers shared by the Unicode tests.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UnicodeFwd.h"
#include "Support/ExceptionText.h"

namespace kzr::testing {

// A heap copy of exactly the given bytes, so a read past them is an
// AddressSanitizer report rather than a silent look at the next constant.
class ExactBytes {
public:
    explicit ExactBytes(const std::string& bytes)
        : m_size(bytes.size()), m_data(new char[bytes.size() ? bytes.size() : 1]) {
        if (m_size) std::memcpy(m_data.get(), bytes.data(), m_size);
    }
    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::unique_ptr<char[]> m_data;
};

class ExactUnits {
public:
    explicit ExactUnits(const std::vector<Unicode>& units)
        : m_size(units.size()), m_data(new Unicode[units.size() ? units.size() : 1]) {
        if (m_size) std::memcpy(m_data.get(), units.data(), m_size * sizeof(Unicode));
    }
    const Unicode* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }

private:
    std::size_t m_size;
    std::unique_ptr<Unicode[]> m_data;
};

inline std::vector<Unicode> Swapped(std::vector<Unicode> units) {
    for (Unicode& u : units) u = static_cast<Unicode>((u << 8) | (u >> 8));
    return units;
}

// What a call threw: empty message when it threw nothing.
using Thrown = support::ExceptionReport;
inline Thrown Catch(const std::function<void()>& call) { return support::CatchReport(call); }

}  // namespace kzr::testing
