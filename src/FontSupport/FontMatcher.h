#pragma once
// FontMatcher: which downloadable or packed font file stands in for a font
// request, and where that file is.
//
// A matcher is built from a JSON document (a WorkerVar dictionary) with a
// "fontList" of substitute fonts (identifier, covered characters, family,
// files per weight and slant, file extensions, characters drawn at other
// code points) and an ordered list "matchPatterns" of name rules that map
// requested family names to those fonts. FindSubstituteURL answers the URL
// (or relative path) of the file for a request and a base URL, and the entry
// chosen; an empty URL when nothing fits.
//
// The document is untrusted: a missing required part reports through the
// error report (kzr::Common::Exception) and no matcher is made; values of
// another type than expected read as empty; malformed remapped ranges are
// dropped, and so are lists that would add more than
// kMaxRemappedCodepoints code points to an entry. Lookups never throw for
// want of a match. No locks: a built matcher may be read from several
// threads, but not while its extensions change.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/PatternMatcher.h"

namespace kzr::FontSupport {

// Characters start .. start + length - 1 are drawn by the font from target on.
struct RemappedRange {
    UInt32 target = 0;
    UInt32 start = 0;
    UInt32 length = 0;
    friend bool operator==(const RemappedRange& a, const RemappedRange& b) noexcept {
        return a.target == b.target && a.start == b.start && a.length == b.length;
    }
};

// One entry of the font list.
struct SubstituteFont {
    SubstituteFont() = default;
    // Reads one "fontList" element.
    explicit SubstituteFont(const WorkerVar& entry);

    // The ranges and their count (null when there are none).
    const RemappedRange* GetRemappedRanges(UInt32& count) const noexcept;
    StringRef GetFamilyName() const noexcept { return request.GetFamilyName(); }

    FlexString id;
    // What the font offers: family, fixed pitch and covered code points.
    FontRequest request;
    FlexString root_url;
    FlexString parent;
    // The style keys ("500", "500I", ... "1000I") in the dictionary's key
    // order, and the file name (without extension) of each.
    std::vector<FlexString> variant_keys;
    std::vector<FlexString> variant_files;
    std::vector<FlexString> extensions;
    std::vector<RemappedRange> remapped_ranges;
};

// "remappedRanges" text: items "start-end:target" in hexadecimal (each
// number may start with "U+"), separated by commas; the end is inclusive.
// False, with out empty, for a malformed item, an end before its start, a
// range beyond U+10FFFF or more than kMaxRemappedCodepoints code points in
// all.
bool ParseRemappedRanges(StringRef text, std::vector<RemappedRange>& out);

// base joined with a reference: an empty reference gives base, "//..." takes
// base's scheme, "/..." goes under base's origin, anything else is taken as
// it stands.
StackString128 JoinURL(StringRef base, StringRef reference);
// A reference beginning "/" as JoinURL; any other joined as a path (one "/"
// between base and reference).
StackString128 JoinURLPath(StringRef base, StringRef reference);
// Scheme, "://" and authority of a URL with "://"; the leading part of any
// other (up to its first "/" past position 3).
StringRef GetURLOrigin(StringRef url) noexcept;

class FontMatcher {
public:
    // Builds the matcher from the document; reports malformed input.
    explicit FontMatcher(const WorkerVar& json);
    FontMatcher(const FontMatcher&) = delete;
    FontMatcher& operator=(const FontMatcher&) = delete;
    ~FontMatcher();

    // The URL of the file for the request, empty when nothing fits; *entry
    // (when given) becomes the entry chosen, or null.
    StackString128 FindSubstituteURL(const FontRequest& request, StringRef base,
                                     const SubstituteFont** entry = nullptr) const;
    UInt32 GetFontCount() const noexcept { return static_cast<UInt32>(m_fonts.size()); }
    // The entry of an identifier, or null.
    const SubstituteFont* FindFont(StringRef id) const;

    // The accepted file extensions, in order of preference; after
    // construction "brotli", "lzma", "flate", "ttf", "otf".
    const std::vector<FlexString>& GetExtensions() const noexcept { return m_extensions; }
    // Drops the first entry equal to the extension (dots cut from both ends).
    void RemoveExtension(StringRef extension);
    // Moves or puts the extension (dots cut from both ends) at the front.
    void PreferExtension(StringRef extension);

private:
    struct Rule {
        std::unique_ptr<iPatternMatcher> matcher;
        FlexString target;
    };
    struct IdLess {
        bool operator()(const FlexString& a, const FlexString& b) const noexcept {
            return a.AsStringRef() < b.AsStringRef();
        }
    };

    // The index of the first rule that gives a URL, or -1.
    Int32 SearchRules(const FontRequest& request, StringRef base, StackString128& url, const SubstituteFont*& entry,
                      bool by_name = true) const;
    Int32 SearchParsedName(const FontRequest& request, StringRef base, StackString128& url,
                           const SubstituteFont*& entry) const;
    StackString128 BuildURL(const SubstituteFont& font, const FontRequest& request, bool exact,
                            StringRef base) const;
    static bool SkipsRule(const Rule& rule, const FontRequest& request) noexcept;

    std::map<FlexString, SubstituteFont, IdLess> m_fonts;
    std::vector<Rule> m_patterns;
    std::vector<FlexString> m_extensions;
};

}  // namespace kzr::FontSupport
