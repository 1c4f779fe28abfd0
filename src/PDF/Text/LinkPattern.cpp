// The matcher follows the pattern's structure instead of interpreting it.
// Each element of the pattern is deterministic once the text is fixed: a
// parenthesised group can only start at "(", a single character never at
// "(", and neither the local part nor a domain label can run over "@" or
// ".", so the only choice a backtracking engine makes is how far to back
// off from the greedy end. That back-off point depends on the text to the
// right only, and one pass from the end of the text computes it for every
// start position; the left-to-right search then costs O(1) per position.
#include "PDF/Text/LinkPattern.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kzr::PDF {

const char kLinkPattern[] =
    R"~(((?:(?:https?|ftp|file)://|www\.|ftp\.)(?:\([-a-zA-Z0-9+&@#/%=~_|$?!:,.]*\)|[-a-zA-Z0-9+&@#/%=~_|$?!:,.])*(?:\([-a-zA-Z0-9+&@#/%=~_|$?!:,.]*\)|[a-zA-Z0-9+&@#/%=~_|$]))|([a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?))~";

namespace {

bool IsLinkUpper(Unicode c) { return c >= 'A' && c <= 'Z'; }

// The tilde as TeX sets it in addresses ($\sim$, the tilde operator): text
// extraction gives U+223C, and the address it shows holds "~".
constexpr Unicode kTeXTilde = 0x223C;

// Class bits of the ASCII characters; everything else is in no class.
enum : UInt8 {
    kLinkWeb = 1,       // inside a web address
    kLinkWebLast = 2,   // ends a web address: not - ? ! : , or .
    kLinkLocal = 4,     // local part of an e-mail address, lower case
    kLinkLabelEnd = 8,  // first and last character of a domain label, lower case
    kLinkUpper = 16,    // A-Z: in kLinkLocal and kLinkLabelEnd when case is ignored
};

struct LinkClassTable {
    UInt8 bits[128] = {};
    constexpr LinkClassTable() {
        auto add = [this](const char* set, UInt8 bit) {
            for (; *set; ++set) bits[static_cast<unsigned char>(*set)] |= bit;
        };
        for (int c = 'a'; c <= 'z'; ++c) bits[c] |= kLinkWeb | kLinkWebLast | kLinkLocal | kLinkLabelEnd;
        for (int c = 'A'; c <= 'Z'; ++c) bits[c] |= kLinkWeb | kLinkWebLast | kLinkUpper;
        for (int c = '0'; c <= '9'; ++c) bits[c] |= kLinkWeb | kLinkWebLast | kLinkLocal | kLinkLabelEnd;
        add("-+&@#/%=~_|$?!:,.", kLinkWeb);
        add("+&@#/%=~_|$", kLinkWebLast);
        add("!#$%&'*+/=?^_`{|}~-", kLinkLocal);
    }
};
// Made at compile time: no start-up constructor maps its page in.
constexpr LinkClassTable kLinkClasses;

// The character classes of the pattern; upper_ok adds A-Z to the classes
// that the pattern writes in lower case only.
struct LinkClasses {
    bool upper_ok;

    UInt8 Bits(Unicode c) const {
        if (c == kTeXTilde) c = '~';
        return c < 128 ? kLinkClasses.bits[c] : 0;
    }
    bool Has(Unicode c, UInt8 bit) const {
        const UInt8 bits = Bits(c);
        return (bits & bit) != 0 || (upper_ok && (bits & kLinkUpper) != 0);
    }
    bool Web(Unicode c) const { return (Bits(c) & kLinkWeb) != 0; }
    bool WebLast(Unicode c) const { return (Bits(c) & kLinkWebLast) != 0; }
    bool Local(Unicode c) const { return Has(c, kLinkLocal); }
    bool LabelEnd(Unicode c) const { return Has(c, kLinkLabelEnd); }
    bool Label(Unicode c) const { return c == '-' || LabelEnd(c); }
};

// Compares text at pos with a lower-case ASCII literal.
bool LinkLiteralAt(const Unicode* text, std::size_t length, std::size_t pos, const char* literal, bool ignore_case) {
    for (; *literal; ++literal, ++pos) {
        if (pos >= length) return false;
        Unicode c = text[pos];
        if (ignore_case && IsLinkUpper(c)) c = static_cast<Unicode>(c - 'A' + 'a');
        if (c != static_cast<Unicode>(*literal)) return false;
    }
    return true;
}

// Length of the web prefix at pos, 0 for none. The alternatives exclude one
// another, so the first that fits is the only one.
std::size_t WebPrefixAt(const Unicode* text, std::size_t length, std::size_t pos, bool ignore_case) {
    Unicode first = text[pos];
    if (ignore_case && IsLinkUpper(first)) first = static_cast<Unicode>(first - 'A' + 'a');
    if (first != 'h' && first != 'f' && first != 'w') return 0;
    static const char* const kPrefixes[] = {"https://", "http://", "ftp://", "file://", "www.", "ftp."};
    for (const char* prefix : kPrefixes) {
        if (LinkLiteralAt(text, length, pos, prefix, ignore_case)) return std::char_traits<char>::length(prefix);
    }
    return 0;
}

// Back-off tables, indexed by position (0 .. length); a value is a match
// end (always greater than the position) or 0 for no match.
//   web[i]:    end of the last token that may close a web address, in the
//              longest run of tokens (characters or "(...)" groups) from i;
//   local[i]:  end of the longest dotted local part from i;
//   labels[i]: end of "(label.)* label" from i, greedy with back-off;
//   domain[i]: end of "(label.)+ label" from i.
template <typename Index>
struct LinkTables {
    std::vector<Index> web, local, labels, domain;

    LinkTables(const Unicode* text, std::size_t length, const LinkClasses& is) {
        const std::size_t size = length + 1;
        web.assign(size, 0);
        local.assign(size, 0);
        labels.assign(size, 0);
        domain.assign(size, 0);
        auto at = [&](std::size_t i) -> Unicode { return i < length ? text[i] : 0; };
        // Running values of the right-hand side: the first position at or
        // after i + 1 outside the web class; the end of the label run that
        // holds i, and the end of its last letter or digit.
        std::size_t next_non_web = length;
        std::size_t run_end = 0;
        std::size_t run_last = 0;
        for (std::size_t i = length; i-- > 0;) {
            const Unicode c = text[i];
            const std::size_t after_web = next_non_web;
            if (!is.Web(c)) next_non_web = i;

            if (c == '(') {
                if (after_web < length && text[after_web] == ')') {
                    const std::size_t end = after_web + 1;
                    web[i] = static_cast<Index>(web[end] ? static_cast<std::size_t>(web[end]) : end);
                }
            } else if (is.Web(c)) {
                const std::size_t rest = web[i + 1];
                web[i] = static_cast<Index>(rest ? rest : (is.WebLast(c) ? i + 1 : 0));
            }

            if (is.Local(c)) {
                std::size_t end = i + 1;
                if (is.Local(at(i + 1))) {
                    end = local[i + 1];
                } else if (at(i + 1) == '.' && is.Local(at(i + 2))) {
                    end = local[i + 2];
                }
                local[i] = static_cast<Index>(end);
            }

            if (is.Label(c)) {
                if (!is.Label(at(i + 1))) {
                    run_end = i + 1;
                    run_last = 0;
                }
                if (run_last == 0 && is.LabelEnd(c)) run_last = i + 1;
            }
            if (is.LabelEnd(c)) {
                // "label." here needs the run to end on a letter or digit
                // followed by a dot; a shorter label would be followed by a
                // label character, never by the dot.
                const bool step = run_last == run_end && at(run_end) == '.' && is.LabelEnd(at(run_end + 1));
                labels[i] = static_cast<Index>(step ? static_cast<std::size_t>(labels[run_end + 1]) : run_last);
                if (step) domain[i] = labels[run_end + 1];
            }
        }
    }
};

template <typename Index>
std::vector<LinkMatch> FindLinksWith(const Unicode* text, std::size_t length, bool ignore_case) {
    const LinkClasses is{ignore_case};
    const LinkTables<Index> tables(text, length, is);
    std::vector<LinkMatch> matches;
    std::size_t pos = 0;
    while (pos < length) {
        LinkMatch match;
        bool found = false;
        for (; pos < length && !found; ++pos) {
            const std::size_t prefix = WebPrefixAt(text, length, pos, ignore_case);
            if (prefix != 0 && tables.web[pos + prefix] != 0) {
                match = {pos, tables.web[pos + prefix], LinkKind::e_web};
                found = true;
            } else if (tables.local[pos] != 0) {
                const std::size_t at_sign = tables.local[pos];
                if (at_sign < length && text[at_sign] == '@' && tables.domain[at_sign + 1] != 0) {
                    match = {pos, tables.domain[at_sign + 1], LinkKind::e_email};
                    found = true;
                }
            }
        }
        if (!found) break;
        matches.push_back(match);
        pos = match.m_end;
    }
    return matches;
}

}  // namespace

std::vector<LinkMatch> FindLinkMatches(const Unicode* text, std::size_t length, bool ignore_case) {
    if (text == nullptr || length == 0) return {};
    // 32-bit indexes while they reach; the tables are the matcher's memory.
    if (length < std::numeric_limits<UInt32>::max() - 2) return FindLinksWith<UInt32>(text, length, ignore_case);
    return FindLinksWith<UInt64>(text, length, ignore_case);
}

std::string LinkTargetOf(const Unicode* text, std::size_t length, LinkKind kind) {
    if (text == nullptr || length == 0) return {};
    std::string ascii;
    ascii.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const Unicode c = text[i] == kTeXTilde ? Unicode('~') : text[i];
        if (c <= 0x20 || c >= 0x7F) return {};
        ascii.push_back(static_cast<char>(c));
    }
    if (kind == LinkKind::e_email) {
        if (ascii.find('@') == std::string::npos || ascii.find(':') != std::string::npos) return {};
        return "mailto:" + ascii;
    }
    std::string lower = ascii;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t n = std::char_traits<char>::length(scheme);
        if (lower.compare(0, n, scheme) == 0 && ascii.size() > n) return lower.substr(0, n) + ascii.substr(n);
    }
    if (lower.compare(0, 4, "www.") == 0 && ascii.size() > 4) return "http://" + ascii;
    return {};
}

void LinkFinder::Reset() {
    m_expression = UString(kLinkPattern);
    m_links.clear();
    m_result_count = 0;
}

void LinkFinder::AddLink(const SDF::Obj* key, const double (&quad)[8], const std::string& text) {
    LinkRecord record;
    record.m_rect.Set(quad[0], quad[1], quad[0], quad[1]);
    for (int k = 2; k < 8; k += 2) record.m_rect.IncludePoint(quad[k], quad[k + 1]);
    record.m_text = text;
    record.m_flags = 1;
    m_links[key].push_back(std::move(record));
}

}  // namespace kzr::PDF
