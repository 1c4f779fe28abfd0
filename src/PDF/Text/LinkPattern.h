#pragma once
// The pattern that recognises web and e-mail addresses written as plain text
// on a page, a matcher for it whose time and memory grow linearly with the
// text (no backtracking, whatever the text), the gate that turns a match
// into a link target, and the link finder's record of what it found.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// The search expression of the link finder, 303 characters: a web address
// (group 1) or an e-mail address (group 2).
extern const char kLinkPattern[];

enum class LinkKind : UInt8 {
    e_web = 1,
    e_email = 2,
};

// One match: text[m_begin, m_end).
struct LinkMatch {
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    LinkKind m_kind = LinkKind::e_web;
};

// Every match of kLinkPattern in the text, leftmost first, each the one a
// greedy backtracking engine picks at its start; the next search starts at
// the end of the previous match. With ignore_case, ASCII letters match
// either case (characters outside ASCII never fold into the pattern).
// U+223C, the tilde as TeX typesets it, is taken for "~".
// Linear time; about four indexes per character of working memory.
std::vector<LinkMatch> FindLinkMatches(const Unicode* text, std::size_t length, bool ignore_case);

// The URI that a matched address links to: an http or https address as
// written (scheme in lower case, U+223C as "~"), a "www." address behind
// "http://", an e-mail address behind "mailto:". Any other text (ftp, file, or anything
// not from the matcher) gives the empty string: no link.
std::string LinkTargetOf(const Unicode* text, std::size_t length, LinkKind kind);

// One quadrilateral of a found link: its bounds in page units, the matched
// text as UTF-8 and the flag byte (1, a found link).
struct LinkRecord {
    Rect m_rect;
    std::string m_text;
    UInt8 m_flags = 1;
};

// What the text search's link finder keeps while it searches a page.
class LinkFinder {
public:
    // Sets the search expression to kLinkPattern, forgets every link found
    // and sets the result counter to 0.
    void Reset();
    // Appends a record for one quadrilateral (four points x, y) of a match,
    // under the match's key (the page object); a new key gets a new list.
    void AddLink(const SDF::Obj* key, const double (&quad)[8], const std::string& text);

    UString m_expression;
    std::map<const SDF::Obj*, std::vector<LinkRecord>> m_links;
    UInt32 m_result_count = 0;
};

}  // namespace kzr::PDF
