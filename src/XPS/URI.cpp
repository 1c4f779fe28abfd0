/*
 * Turns references read from markup into normalised part names. Resolve refuses a scheme, puts the
 * base's folder before a relative text, decodes escapes and passes the result to
 * processDotsAndForwardSlashes, which removes dot segments. That order matters: "%2E%2E" must
 * become ".." before the segments are examined. ResolveEncoded first runs PercentEncode, for texts
 * that may hold raw bytes outside the URI set.
 */
#include "XPS/URI.h"

#include <cctype>

#include "Common/Exception.h"

namespace kzr::xps {

namespace {

constexpr const char* kFile = "XPS/URI";

// The cast is needed because the ctype functions are undefined for negative values, which a plain
// char above 127 can have.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Requires a character that passed IsHex; other characters give a meaningless number.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool IsUnreservedOrReserved(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '#': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case '/': case ':': case ';': case '=':
    case '?': case '@': case '[': case ']':
        return true;
    default:
        return false;
    }
}

bool IsReserved(unsigned char c) {
    switch (c) {
    case '!': case '#': case '$': case '&': case '\'': case '(': case ')': case '*': case '+':
    case ',': case '/': case ':': case ';': case '=': case '?': case '@': case '[': case ']':
        return true;
    default:
        return false;
    }
}

// Writes brackets as escapes, the form in which Resolve also leaves "%5B" and "%5D", so both
// spellings end as the same name.
void AppendChar(std::string& out, char c) {
    if (c == '[') out += "%5B";
    else if (c == ']') out += "%5D";
    else out += c;
}

// A scheme ("http:", "file:", "C:") makes a name that is no part of the package.
bool HasScheme(const std::string& text) {
    // The first character must be a letter, so "/a:b" has no scheme. In "a/b:c" the slash comes
    // before the colon and ends the search.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// Callers count on this not returning: at i == 0 in processDotsAndForwardSlashes, going on would
// make i - 1 wrap.
void Invalid(const std::string& text, const char* function) {
    Common::Report(Common::ReportSite{"false", __LINE__, kFile, function}, "Part Name %s is not Valid",
                   text.c_str());
}

}  // namespace

std::string PercentEncode(const std::string& text) {
    static const char* kDigits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%' ) {
            // An existing escape is not encoded again: "%20" stays as it is, while "100%" becomes
            // "100%25".
            if (i + 2 < text.size() + 0 && IsHex(text[i + 1]) && IsHex(text[i + 2])) out += '%';
            else out += "%25";
        } else if (c < 0x80 && IsUnreservedOrReserved(c)) {
            out += static_cast<char>(c);
        } else {
            // A backslash also comes here and becomes "%5C", which Resolve then turns into "/".
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string RelsPartName(const std::string& part_name) {
    const auto slash = part_name.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part_name + ".rels";
    return part_name.substr(0, slash + 1) + "_rels/" + part_name.substr(slash + 1) + ".rels";
}

void processDotsAndForwardSlashes(std::string& text) {
    if (text.empty()) return;
    if (text.back() == '/') text.pop_back();
    else if (text.back() == '.') Invalid(text, "processDotsAndForwardSlashes");
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find('/', i + 1);
        if (end == std::string::npos) end = text.size();
        // Spaces count as neither dots nor others, so a segment of two dots padded with spaces
        // still acts as "..".
        std::size_t dots = 0, others = 0;
        for (std::size_t k = i + 1; k < end; ++k) {
            if (text[k] == '.') ++dots;
            else if (text[k] != ' ') ++others;
        }
        const std::size_t seg_len = end - i - 1;
        // i stays where it is, so a longer run of slashes shrinks one by one to a single slash.
        if (seg_len == 0 && text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            text.erase(i, 1);
            continue;
        }
        // A name with dots loses only its trailing ones: "/a../b" becomes "/a/b", while "/1.fpage"
        // is unchanged.
        if (others > 0 && dots > 0) {
            std::size_t last = end;
            while (last > i + 1 && text[last - 1] == '.') --last;
            text.erase(last, end - last);
            i = last;
            continue;
        }
        if (dots == 0) {
            i = end;
            continue;
        }
        const std::size_t through = end < text.size() ? end + 1 : end;
        if (dots == 2 && others == 0) {
            // A ".." above the root would name something outside the package.
            if (i == 0) Invalid(text, "processDotsAndForwardSlashes");
            // Finds the slash before the parent segment. In "/a/b/../c" i is 4 and from becomes 2,
            // so "/b/../" is replaced by "/" and "/a/c" remains. Scanning resumes at from, because
            // another ".." may follow.
            std::size_t from = 0;
            for (std::size_t k = i - 1; k >= 1; --k)
                if (text[k] == '/') {
                    from = k;
                    break;
                }
            text.replace(from, through - from, "/");
            i = from;
            continue;
        }
        text.replace(i, through - i, "/");
    }
    // Removing a last dot segment can leave a new trailing slash: "/a/./" is cut to "/a/." above,
    // becomes "/a/" in the loop and ends as "/a".
    if (text.size() > 1 && text.back() == '/') text.pop_back();
}

URI URI::Resolve(const URI& base, const std::string& relative) {
    if (HasScheme(relative)) Invalid(relative, "Resolve");
    std::string joined;
    const bool absolute = (!relative.empty() && relative[0] == '/') ||
                          (relative.size() > 2 && (relative.compare(0, 3, "%2F") == 0 ||
                                                   relative.compare(0, 3, "%5C") == 0));
    if (!absolute) {
        const std::string& b = base.GetText();
        if (b.size() >= 2) {
            // Starting at the last but one character passes over a trailing slash, so "/a/b" and
            // "/a/b/" both give the folder "/a/".
            const auto slash = b.rfind('/', b.size() - 2);
            if (slash != std::string::npos) joined = b.substr(0, slash + 1);
        } else if (b == "/") {
            joined = "/";
        }
    }
    joined += relative;
    std::string out;
    out.reserve(joined.size());
    std::size_t i = 0;
    for (; i + 2 < joined.size(); ++i) {
        const char c = joined[i];
        if (c == '%' && IsHex(joined[i + 1]) && IsHex(joined[i + 2])) {
            const int code = HexValue(joined[i + 1]) * 16 + HexValue(joined[i + 2]);
            // "%25" stays encoded so that nothing is decoded twice: "%2541" does not become "%41".
            // Codes above 126 stay as escapes too.
            if (code != '%' && code <= 126) {
                if (code == '/' || code == '\\') {
                    out += '/';
                } else if (!IsUnreservedOrReserved(static_cast<unsigned char>(code)) ||
                           IsReserved(static_cast<unsigned char>(code))) {
                    // Reserved characters keep their escape, since "%3F" and "?" mean different
                    // things in a URI; so do spaces and control characters.
                    out.append(joined, i, 3);
                } else {
                    out += static_cast<char>(code);
                }
                i += 2;
                continue;
            }
        }
        AppendChar(out, c);
    }
    for (; i < joined.size(); ++i) AppendChar(out, joined[i]);
    // Decoding can uncover a scheme that the first test could not see, as "%43:" becomes "C:" when
    // no folder stands before it.
    if (HasScheme(out)) Invalid(out, "Resolve");
    processDotsAndForwardSlashes(out);
    return URI(std::move(out));
}

URI URI::ResolveEncoded(const URI& base, const std::string& relative) {
    return Resolve(base, PercentEncode(relative));
}

}  // namespace kzr::xps
