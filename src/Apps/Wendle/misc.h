#pragma once
// Small helpers of the front end: the page selection of the `pages` option
// and the conversions between the UTF-8 and wide forms of option values.
//
// A page selection is kept as a few runs of numbers, never one entry per
// page, so a list such as "1-2147483647" or "e" on a document whose page
// count is huge costs as little as "1-3".
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::tesselink {

class PageSet {
public:
    enum class Parity : UInt8 { kAll, kOdd, kEven };

    void Clear() noexcept { m_runs.clear(); }
    bool Empty() const noexcept { return m_runs.empty(); }
    // Adds the numbers first..last (both at least 1) of the parity; an empty
    // range (first > last, or no number of the parity in it) adds nothing.
    void AddRange(Int64 first, Int64 last, Parity parity = Parity::kAll);
    void Add(Int64 page) { AddRange(page, page); }
    bool Contains(Int64 page) const noexcept;
    // The smallest member not below page, or 0 when there is none.
    Int64 NextFrom(Int64 page) const noexcept;
    // The largest member, or 0 for an empty set.
    Int64 Last() const noexcept;
    // The members in ascending order, at most limit of them.
    std::vector<Int64> Members(std::size_t limit) const;
    // Runs held; a measure of the representation, not of the pages.
    std::size_t RunCount() const noexcept { return m_runs.size(); }

private:
    struct Run {
        Int64 first;  // a member: aligned to the parity
        Int64 last;   // a member
        Parity parity;
    };
    // Sorted by first; runs of one parity never overlap or touch.
    std::vector<Run> m_runs;
};

// Fills pages from the page list (elements separated by ','; see the help of
// the `pages` option) for a document claiming page_count pages. Numbers
// beyond the page count are kept: the driver reports them as not found. A
// malformed element throws kzr::Common::Exception "Incorrect Syntax for
// Pagelist <element>"; the elements before it stay in the set.
void ParsePages(const std::string& list, PageSet& pages, Int32 page_count);

// UTF-8 to code points and back; malformed input throws
// kzr::Uni::UnicodeException (as kzr::UString does).
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

// Overwrites the characters before releasing them, for passwords.
void WipeString(std::string& text) noexcept;

}  // namespace kzr::tesselink
