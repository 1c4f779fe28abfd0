#pragma once
// kzr::xps::URI: a part name of an XPS package ("/" by default) and the
// rules that resolve and normalise part names read from markup.
//
// Names read from a package are untrusted: resolving refuses names with a
// URI scheme and ".." segments that would climb above the package root, so
// no name a reader hands on leaves the package.
#include <string>

namespace kzr::xps {

class URI {
public:
    URI() : m_text("/") {}
    explicit URI(std::string text) : m_text(std::move(text)) {}

    const std::string& GetText() const noexcept { return m_text; }
    bool IsValid() const noexcept { return true; }
    bool operator==(const URI& other) const { return m_text == other.m_text; }
    bool operator!=(const URI& other) const { return m_text != other.m_text; }

    // The part name of `relative` read in the part `base`: absolute texts
    // ("/", or the escapes %2F / %5C) stand alone, others are appended to the
    // base's folder; escapes are decoded and the result normalised.
    static URI Resolve(const URI& base, const std::string& relative);
    // The same after percent-encoding the bytes outside the URI set.
    static URI ResolveEncoded(const URI& base, const std::string& relative);

private:
    std::string m_text;
};

// The bytes outside the URI character set as %XX; "%" only where it does
// not begin an escape.
std::string PercentEncode(const std::string& text);

// The relationships part of a part: "_rels/" after its last "/", ".rels" appended.
std::string RelsPartName(const std::string& part_name);

// Removes "." and ".." segments, trailing dots of segments, doubled and
// trailing slashes, in place. A name ending in "." fails ("Part Name <name>
// is not Valid"), and so does a ".." that climbs above the root.
void processDotsAndForwardSlashes(std::string& text);

}  // namespace kzr::xps
