#pragma once
// Cursors over a filter chain: FilterReader and FilterWriter hold a window
// obtained from the filter and work on it with pointer operations, handing the
// used bytes back (Consume) only when the window is exhausted or on Commit.
// They own nothing; their destructors neither commit nor flush.
#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {

class FilterRWBase {
public:
    FilterRWBase() noexcept = default;
    explicit FilterRWBase(Filter* filter) noexcept : m_filter(filter) {}

    // Re-binds to another filter, dropping the window without committing it.
    void AttachFilter(Filter* filter) noexcept {
        m_filter = filter;
        mp_cur = mp_start = mp_end = nullptr;
    }
    Filter* GetFilter() const noexcept { return m_filter; }

    // Commits the used part of the window and fetches the next one; returns
    // its size (0: end of an input filter, or no room in an output filter).
    UInt64 NextBuffer();
    // Consumes the used bytes and drops the window.
    void Commit();

protected:
    Filter* m_filter = nullptr;
    unsigned char* mp_cur = nullptr;
    unsigned char* mp_start = nullptr;
    unsigned char* mp_end = nullptr;
};

class FilterReader : public FilterRWBase {
public:
    using FilterRWBase::FilterRWBase;

    // The next byte (0-255), consumed; -1 at the end.
    int Get() {
        if (mp_cur == mp_end && NextBuffer() == 0) return -1;
        return *mp_cur++;
    }
    // The next byte without consuming it; -1 at the end.
    int Peek() {
        if (mp_cur == mp_end && NextBuffer() == 0) return -1;
        return *mp_cur;
    }
    // Copies up to n bytes; fewer only at the end.
    UInt64 Read(unsigned char* buffer, UInt64 n);
    // Appends everything the filter still yields, read in 2048-byte blocks;
    // returns the bytes appended. The array doubles as it grows and fails
    // with its capacity error past its limit. Reading stops once more than
    // max_bytes were appended (within one block past it), so that a caller
    // with a bound of its own can refuse a stream without holding it whole.
    UInt64 ReadAll(FlexVector<UInt8>& out, UInt64 max_bytes = ~UInt64{0});
    // Copies n bytes only when the (possibly new) window holds them all.
    bool TryRead(unsigned char* buffer, UInt64 n);
    // The next n bytes of the window without consuming them, or null.
    const unsigned char* PeekBuffer(int n);
    // Consumes bytes whose flag is non-zero; returns the first other byte
    // (not consumed) or -1 at the end.
    int Skip(const unsigned char flags[256]);
    // The window's bytes not consumed yet, the next window once it is used
    // up: points bytes at them and returns their count (0 at the end). Take
    // consumes n of them.
    UInt64 Window(const unsigned char*& bytes) {
        if (mp_cur == mp_end && NextBuffer() == 0) return 0;
        bytes = mp_cur;
        return static_cast<UInt64>(mp_end - mp_cur);
    }
    void Take(UInt64 n) noexcept { mp_cur += n; }

    // Hands the used part of the window back to the filter, drops the window
    // and seeks the filter to the absolute offset.
    void Seek(Int64 offset) {
        Commit();
        if (m_filter) m_filter->Seek(offset, e_begin);
    }
    // Hands the used part of the window back; the filter's position (0
    // without a filter).
    Int64 Tell() {
        Commit();
        return m_filter ? m_filter->Tell() : 0;
    }
};

}  // namespace kzr::Filters
