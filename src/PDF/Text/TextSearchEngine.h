#pragma once
// kzr::PDF::TextSearchEngine: the state of the text search engine as its
// constructor leaves it. The link search builds one per search object; the
// search itself (the page walk, the matching, the ambient text around a
// match) reads these settings and may change them.
#include <mutex>
#include <set>
#include <vector>

#include "Common/Types.h"
#include "PDF/PageIterator.h"

namespace kzr::PDF {

class TextSearchEngine {
public:
    TextSearchEngine();
    TextSearchEngine(const TextSearchEngine&) = delete;
    TextSearchEngine& operator=(const TextSearchEngine&) = delete;
    ~TextSearchEngine();

    // Whether the character is in the separator set (the search's own
    // separator test adds control characters and Unicode spaces).
    bool IsInSeparatorSet(UInt16 c) const { return m_separators.count(c) != 0; }

    UInt32 m_mode = 6;
    // Most characters and separators kept before and after a match in its
    // ambient text.
    Int32 m_ambient_chars_before = 30;
    Int32 m_ambient_separators_before = 1;
    Int32 m_ambient_chars_after = 70;
    Int32 m_ambient_separators_after = 9;
    // Line feed, space and every printable ASCII character that is neither
    // a letter nor a digit.
    std::set<UInt16> m_separators;
    std::vector<UInt16> m_char_list;
    // Each made empty (no root, no page).
    PageIterator m_pages[4];
    std::mutex m_mutex;
    UInt32 m_state_flags = 0;
};

}  // namespace kzr::PDF
