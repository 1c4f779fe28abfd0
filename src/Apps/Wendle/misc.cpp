/*
 * Turns the text of a page list into a set of pages, and holds that set as runs (first, last,
 * parity) instead of single numbers, so a huge page count costs no memory. ParsePages splits the
 * list at commas and feeds PageSet, where AddRange merges each new range into the runs already
 * held. The queries scan the runs and rely on the ends AddRange leaves: at least 1, and themselves
 * members. The last functions convert between UTF-8 and wide text and overwrite a password.
 */
#include "Apps/Wendle/misc.h"

#include <algorithm>
#include <cstdlib>

#include "Common/Exception.h"
#include "Common/UString.h"

namespace kzr::tesselink {

namespace {

bool Fits(Int64 page, PageSet::Parity parity) noexcept {
    switch (parity) {
        case PageSet::Parity::kOdd: return page % 2 != 0;
        case PageSet::Parity::kEven: return page % 2 == 0;
        default: return true;
    }
}

// The first number from page on that the parity admits.
Int64 AlignUp(Int64 page, PageSet::Parity parity) noexcept { return Fits(page, parity) ? page : page + 1; }
Int64 AlignDown(Int64 page, PageSet::Parity parity) noexcept { return Fits(page, parity) ? page : page - 1; }

// strtol's reading (leading white space and a sign, digits up to the first
// other character, 0 without digits), narrowed to 32 bits.
Int32 ReadNumber(const std::string& text) { return static_cast<Int32>(std::strtol(text.c_str(), nullptr, 10)); }

bool HasAny(const std::string& text, const char* letters) { return text.find_first_of(letters) != std::string::npos; }

}  // namespace

void PageSet::AddRange(Int64 first, Int64 last, Parity parity) {
    // Both ends move inward to numbers the parity admits: 3 to 9 with even becomes 4 to 8. A range
    // left empty, such as 3 to 3 with even, adds nothing.
    first = AlignUp(std::max<Int64>(first, 1), parity);
    last = AlignDown(last, parity);
    if (first > last) return;
    const Int64 step = parity == Parity::kAll ? 1 : 2;
    if (parity != Parity::kAll) {
        for (const Run& run : m_runs) {
            if (run.parity == Parity::kAll && run.first <= first && last <= run.last) return;
        }
    }
    std::vector<Run> kept;
    kept.reserve(m_runs.size() + 1);
    for (const Run& run : m_runs) {
        // Runs of one parity also join when they only touch: all pages 1-3 and 4-6 become 1-6, and
        // odd 1-5 and 7-9 become 1-9, since the step there is 2.
        if (run.parity == parity && run.first <= last + step && run.last >= first - step) {
            first = std::min(first, run.first);
            last = std::max(last, run.last);
        } else if (parity == Parity::kAll && run.parity != Parity::kAll && first <= run.first && run.last <= last) {
            // Covered by the new run.
        } else {
            kept.push_back(run);
        }
    }
    kept.push_back({first, last, parity});
    std::sort(kept.begin(), kept.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    // The old runs stay untouched until here, so a failed allocation above leaves the set as it
    // was.
    m_runs.swap(kept);
}

bool PageSet::Contains(Int64 page) const noexcept {
    for (const Run& run : m_runs) {
        if (run.first <= page && page <= run.last && Fits(page, run.parity)) return true;
    }
    return false;
}

// Runs of different parity may overlap, so the smallest candidate of all runs wins. 0 can mean
// "none" because no run starts below 1.
Int64 PageSet::NextFrom(Int64 page) const noexcept {
    Int64 best = 0;
    for (const Run& run : m_runs) {
        const Int64 candidate = AlignUp(std::max(page, run.first), run.parity);
        if (candidate <= run.last && (best == 0 || candidate < best)) best = candidate;
    }
    return best;
}

Int64 PageSet::Last() const noexcept {
    Int64 last = 0;
    for (const Run& run : m_runs) last = std::max(last, run.last);
    return last;
}

std::vector<Int64> PageSet::Members(std::size_t limit) const {
    std::vector<Int64> members;
    for (Int64 n = NextFrom(1); n != 0 && members.size() < limit; n = NextFrom(n + 1)) members.push_back(n);
    return members;
}

// When an element is rejected, the pages of the elements before it stay in the set;
// ConvertDocument reports the error and converts those.
void ParsePages(const std::string& list, PageSet& pages, Int32 page_count) {
    pages.Clear();
    const Int64 count = page_count;
    std::string::size_type start = 0;
    while (start <= list.size()) {
        std::string::size_type end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string element = list.substr(start, end - start);
        start = end + 1;
        if (element.empty()) continue;

        const std::string::size_type dash = element.find('-');
        if (dash == std::string::npos) {
            if (element == "e" || element == "E" || element == "even") {
                pages.AddRange(2, count, PageSet::Parity::kEven);
            } else if (element == "o" || element == "O" || element == "odd") {
                pages.AddRange(1, count, PageSet::Parity::kOdd);
            } else {
                const Int32 page_num = ReadNumber(element);
                // Text without leading digits reads as 0 and is rejected here, while "7x" passes
                // as 7. The page count is not checked, so ConvertPages can report a missing page.
                if (page_num <= 0) {
                    KZR_THROW(Common::Exception, "(page_num>0)", "Incorrect Syntax for Pagelist %s", element.c_str());
                }
                pages.Add(page_num);
            }
            continue;
        }
        // Handled apart so that a document with no pages gives an empty set; the range code below
        // would throw on an end of 0.
        if (element == "-") {
            pages.AddRange(1, count);
            continue;
        }
        const std::string left = element.substr(0, dash);
        const std::string right = element.substr(dash + 1);
        const Int64 r1 = left.empty() ? 1 : ReadNumber(left);
        const Int64 r2 = right.empty() ? count : ReadNumber(right);
        Int64 first = 0;
        Int64 last = 0;
        bool bad = false;
        // With ten pages, "8-12" is cut to 8-10 and "11-12" is skipped without an error.
        if (r2 > count) {
            if (r1 > count) continue;
            bad = r1 < 1 || count < 1;
            first = r1;
            last = count;
        } else {
            bad = r1 < 1 || r2 < 1;
            // Bounds may come in either order: "5-2" selects 2 to 5.
            first = std::min(r1, r2);
            last = std::max(r1, r2);
        }
        if (bad) {
            KZR_THROW(Common::Exception, "(r1>0 && r2>0)", "Incorrect Syntax for Pagelist %s", element.c_str());
        }
        // The number reader stops at the letter, so "3-9e" has already given 9 and now selects 4,
        // 6 and 8.
        const PageSet::Parity parity = HasAny(right, "eE")   ? PageSet::Parity::kEven
                                       : HasAny(right, "oO") ? PageSet::Parity::kOdd
                                                             : PageSet::Parity::kAll;
        pages.AddRange(first, last, parity);
    }
}

std::wstring WideFromUtf8(const std::string& utf8) {
    const std::wstring wide = UString(StringRef(utf8.data(), static_cast<UInt32>(utf8.size()))).ConvertToWString();
    return wide;
}

std::string Utf8FromWide(const std::wstring& wide) {
    // Takes each wchar_t as a whole code point, which holds where wchar_t has 32 bits, as on
    // Linux.
    const std::basic_string<UInt32> code_points(wide.begin(), wide.end());
    return UString(code_points).ConvertToUtf8();
}

void WipeString(std::string& text) noexcept {
    // Writing through volatile keeps the compiler from dropping stores to text that is about to be
    // cleared. The clear comes last because it sets the size the loop needs to 0.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

}  // namespace kzr::tesselink
