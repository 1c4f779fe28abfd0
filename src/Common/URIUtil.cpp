/*
 * Splits a URI text into scheme, authority and path, decodes data URIs on top of that split, and
 * escapes text for a URL path. Parse copies the text into the object and records offsets into that
 * copy or a decoded one, which the accessors turn into views. DataURI looks for the comma in the
 * decoded path, and DecodeDataURI adds size checks and the Base64 step.
 */
#include "Common/URIUtil.h"

#include <map>

#include "Common/Exception.h"

namespace kzr {
namespace {

constexpr const char* kURIUtilReportFile = "Common/URIUtil";

bool IsURIAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const std::map<std::string, URISchemeType>& URISchemeTable() {
    static const std::map<std::string, URISchemeType> table = {
        {"file", URISchemeType::e_file}, {"http", URISchemeType::e_http}, {"https", URISchemeType::e_https},
        {"data", URISchemeType::e_data}, {"blob", URISchemeType::e_blob},
    };
    return table;
}

}  // namespace

URISchemeType LookupURIScheme(StringRef scheme) {
    // Every known name is ASCII and no other letter lower-cases into one of
    // them, so a scheme with any other byte (UTF-8 or not) is unknown; the
    // Unicode lower-casing would throw on bytes that are not UTF-8.
    std::string lower = scheme.ToString();
    for (char& c : lower) {
        if (static_cast<unsigned char>(c) >= 0x80) return URISchemeType::e_unrecognized;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto& table = URISchemeTable();
    const auto found = table.find(lower);
    return found == table.end() ? URISchemeType::e_unrecognized : found->second;
}

// The offsets count from the start of whichever buffer m_path_buffer selects, so m_path and
// m_path_buffer must change together.
StringRef URIParts::Path() const {
    const StringRef base = m_path_buffer < 0 ? Text() : m_decoded[m_path_buffer].GetStringRef();
    return base.SubStr(m_path.offset, m_path.size);
}

void URIParts::Parse(StringRef text, UInt32 flags) {
    m_text.Clear();
    m_text.Write(text);
    m_scheme = m_authority = m_path = Span();
    m_scheme_type = URISchemeType::e_unrecognized;
    m_path_buffer = -1;
    m_decoded.clear();

    const StringRef all = Text();
    UInt32 rest = 0;
    // A slash before any colon means there is no scheme: "a/b:c" is all path.
    const UInt32 stop = all.FindFirstOf(":/");
    const bool drive_letter = (flags & e_drive_letter_is_path) && stop == 1 && IsURIAsciiLetter(all[0]);
    if (stop != StringRef::npos && all[stop] == ':' && !drive_letter) {
        m_scheme = {0, stop};
        m_scheme_type = LookupURIScheme(Scheme());
        rest = stop + 1;
        if (all.SubStr(rest).StartsWith("//")) {
            rest += 2;
            if (!(m_scheme_type == URISchemeType::e_file && (flags & e_file_without_authority))) {
                const UInt32 slash = all.Find('/', rest);
                const UInt32 end = slash == StringRef::npos ? all.size() : slash;
                m_authority = {rest, end - rest};
                rest = end;
            }
        }
    }

    const StringRef tail = all.SubStr(rest);
    // The cut comes before percent-decoding, so an escaped %3F or %23 stays in the path instead of
    // ending it.
    const UInt32 cut = tail.FindFirstOf("?#");
    m_path = {rest, cut == StringRef::npos ? tail.size() : cut};
    if (Path().Contains('%')) {
        // raw views m_text, since m_path_buffer is still -1, so adding a buffer to m_decoded
        // leaves it valid.
        const StringRef raw = Path();
        m_decoded.emplace_back();
        raw.PercentDecoded(m_decoded.back());
        m_path_buffer = 0;
        m_path = {0, m_decoded.back().size()};
    }

    // Path() is read again because decoding may have moved the path to another buffer. "/C:/x"
    // becomes "C:/x" by moving the span alone.
    const StringRef path = Path();
    if (m_scheme_type == URISchemeType::e_file && (flags & e_drop_drive_slash) && path.size() > 2 &&
        path[0] == '/' && IsURIAsciiLetter(path[1]) && path[2] == ':') {
        m_path.offset += 1;
        m_path.size -= 1;
    }
}

DataURIParts DataURI(StringRef text) {
    DataURIParts parts;
    parts.m_uri.Parse(text, URIParts::e_drop_drive_slash);
    if (!parts.m_uri.Authority().empty())
        Common::ReportText({"Authority().empty()", __LINE__, kURIUtilReportFile, "DataURI"}, "Invalid data URI");
    const StringRef path = parts.m_uri.Path();
    // The first comma ends the media type; later ones belong to the data. In
    // "data:text/plain;base64,SGk=" the path's comma is at 17, IsBase64 holds and Data() starts at
    // 18.
    const UInt32 comma = path.Find(',');
    if (comma == StringRef::npos)
        Common::ReportText({"path.Consume(',')", __LINE__, kURIUtilReportFile, "DataURI"}, "Invalid data URI");
    parts.m_media_size = comma;
    parts.m_base64 = path.SubStr(0, comma).EndsWith(";base64");
    return parts;
}

std::string DecodeDataURI(StringRef text, UInt64 max_bytes) {
    // Neither form decodes to more bytes than its text has: refuse a text
    // that is too long before it is copied, and the exact bound after.
    if (static_cast<UInt64>(text.size()) / 4 * 3 > max_bytes + 4096)
        Common::Report({"text.size() <= max_bytes", __LINE__, kURIUtilReportFile, "DecodeDataURI"},
                       "Data URI too large: %u bytes of text.", text.size());
    const DataURIParts parts = DataURI(text);
    const StringRef data = parts.Data();
    // Four Base64 characters give three bytes; the division drops up to three characters, which
    // give at most two bytes more. Six characters: 6 / 4 * 3 + 2 = 5, enough for the 4 they can
    // hold.
    const UInt64 bound = parts.IsBase64() ? static_cast<UInt64>(data.size()) / 4 * 3 + 2 : data.size();
    if (bound > max_bytes)
        Common::Report({"bound <= max_bytes", __LINE__, kURIUtilReportFile, "DecodeDataURI"},
                       "Data URI too large: up to %llu bytes, at most %llu allowed.",
                       static_cast<unsigned long long>(bound), static_cast<unsigned long long>(max_bytes));
    if (!parts.IsBase64()) return data.ToString();
    StdStringStream bytes;
    data.Base64Decoded(bytes);
    return bytes.TakeString();
}

namespace {

// '%' is left out because EscapeURIPath must look at the next two bytes to judge it; '?' and '#'
// would end the path.
bool IsPathByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/':
        return true;
    default:
        return false;
    }
}

bool IsHexByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string EscapeURIPath(StringRef text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Only the '%' is judged here; its two digits pass as ordinary path bytes on the next
        // rounds. "a%20b c" gives "a%20b%20c", while "100%" gives "100%25".
        const bool kept_escape =
            c == '%' && i + 2 < text.size() && IsHexByte(text[i + 1]) && IsHexByte(text[i + 2]);
        if (IsPathByte(c) || kept_escape) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace kzr
