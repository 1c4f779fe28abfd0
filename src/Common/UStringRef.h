#pragma once
// kzr::UStringRef: a non-owning view of UTF-16 code units (pointer and 32-bit
// count), the counterpart of kzr::StringRef for kzr::UString text.
//
// The view never owns, frees or changes the units; the caller keeps them
// alive (a view of a UString is valid until that string changes or dies).
// Nothing here throws except ToUtf8 (malformed UTF-16, see UnicodeUtils.h),
// FindFirstOf with a set too large for one block, and the two-pointer
// constructor for a span of 2^32 units or more.
#include <string>

#include "Common/UnicodeFwd.h"

namespace kzr {

class UStringRef {
public:
    static constexpr UInt32 npos = 0xFFFFFFFFu;

    UStringRef() noexcept = default;
    // Normal form: a null pointer carries size 0, size 0 carries a null pointer.
    UStringRef(const Unicode* data, UInt32 size) noexcept
        : m_data(size ? data : nullptr), m_size(data ? size : 0) {}
    // The string's units; the pointer is never null, even for an empty string.
    UStringRef(const UString& text) noexcept;  // NOLINT: implicit on purpose
    // From begin and end pointers (not normalised).
    UStringRef(const Unicode* begin, const Unicode* end);
    // The units up to the first zero unit (not normalised).
    static UStringRef FromZeroTerminated(const Unicode* text) noexcept;

    const Unicode* data() const noexcept { return m_data; }
    const Unicode* begin() const noexcept { return m_data; }
    const Unicode* end() const noexcept { return m_data + m_size; }
    UInt32 size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    // Unchecked: the index must be below size().
    Unicode operator[](UInt32 index) const noexcept { return m_data[index]; }
    // The first unit, or 0 for an empty view.
    Unicode Front() const noexcept { return m_size ? m_data[0] : Unicode{0}; }
    // Drops n units from the front; the caller guarantees n <= size().
    void Skip(UInt32 n) noexcept {
        m_data += n;
        m_size -= n;
    }

    // Up to count units from start; a negative start counts from the end (its
    // magnitude must not exceed the size); a start past the end gives an
    // empty view.
    UStringRef SubRef(Int64 start, UInt32 count = npos) const noexcept;

    friend bool operator==(UStringRef a, UStringRef b) noexcept;
    friend bool operator!=(UStringRef a, UStringRef b) noexcept { return !(a == b); }
    // False for an empty other unless this view is empty too.
    bool EndsWith(UStringRef other) const noexcept;

    // Searches: unit indexes, or npos.
    UInt32 Find(Unicode unit) const noexcept;
    UInt32 FindFirstOf(UStringRef set, UInt32 start = 0) const;
    UStringRef TrimLeft(UStringRef set) const;
    UStringRef TrimRight(UStringRef set) const noexcept;

    // The UTF-8 form, with the error policy of FromUTF16Native.
    std::string ToUtf8() const;

private:
    const Unicode* m_data = nullptr;
    UInt32 m_size = 0;
};

}  // namespace kzr
