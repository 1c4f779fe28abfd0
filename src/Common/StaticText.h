#pragma once
// kzr::StaticText: a text constant of namespace scope made at compile time.
// A StringRef constant there is made by a start-up constructor (StringRef's
// constructors are not constexpr), which maps in the constant's page and the
// constructor's code in every process, whether the constant is used or not.
// Converts to StringRef wherever one is taken.
#include <cstddef>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {

class StaticText {
public:
    // A string literal without its terminating zero.
    template <std::size_t N>
    constexpr StaticText(const char (&text)[N]) noexcept  // NOLINT: implicit on purpose
        : m_data(text), m_size(static_cast<UInt32>(N - 1)) {
        static_assert(N > 1, "an empty text needs no constant");
    }

    constexpr const char* data() const noexcept { return m_data; }
    constexpr UInt32 size() const noexcept { return m_size; }
    operator StringRef() const noexcept { return StringRef(m_data, m_size); }  // NOLINT: implicit on purpose

private:
    const char* m_data;
    UInt32 m_size;
};

}  // namespace kzr
