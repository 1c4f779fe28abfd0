#pragma once
// FontFaceStylesheet: one CSS stylesheet of an older web-font collection,
// read into its "@font-face" rules, and the ranking of those rules against a
// font request.
//
// The reader is a forgiving text scanner, not a CSS parser: declarations are
// found by searching for their names ("font-family:", "font-weight:", ...)
// and their values run to the next ";" (a value without one is not read).
// Stylesheet-wide it reads "unicode-range:" (the code points the stylesheet
// covers) and "symbol-range:" (the byte codes of a symbol font, paired range
// by range with the Unicode ranges). A rule it cannot read ends the reading;
// the rules before it stay. Nothing is reported: the text is untrusted and
// anything it lacks reads as empty.
//
// Rules hold views into the stylesheet's own copy of the text, so a
// stylesheet is neither copied nor moved. No locks.
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/FaceSource.h"

namespace kzr {
class FontRequest;
}

namespace kzr::FontSupport {

// The kind of one "url(" source, from the exact text of its "format(".
enum class SourceFormat : UInt8 {
    kNone = 0,
    kWoff2 = 1,           // "woff2"
    kWoff = 2,            // "woff"
    kBrotliTrueType = 3,  // "brotli truetype"
    kLzmaTrueType = 4,    // "lzma truetype"
    kTrueType = 5,        // "ttf", "otf", "truetype", "opentype"
};

SourceFormat SourceFormatOf(StringRef text) noexcept;

struct FontFaceRule {
    StringRef body;
    StringRef family;
    StringRef local_name;
    StringRef style;
    Int32 weight = 500;
    StringRef url;
    SourceFormat format = SourceFormat::kNone;

    // How well the rule serves the request: at most 1 (slant, family name
    // and weight agree).
    double Score(const FontRequest& request) const;
};

class FontFaceStylesheet {
public:
    FontFaceStylesheet() = default;
    FontFaceStylesheet(const FontFaceStylesheet&) = delete;
    FontFaceStylesheet& operator=(const FontFaceStylesheet&) = delete;

    // Keeps a copy of the text and reads it; true when a rule was read.
    bool Parse(StringRef text);
    // The stylesheet states a coverage that lacks some of the code points.
    bool RejectsCodepoints(const CodepointSet& set) const;
    // The URL of the rule that serves the request best (the earlier of equal
    // ones); empty without rules.
    StringRef PickRule(const FontRequest& request) const;

    bool HasText() const noexcept { return !m_text.empty(); }
    const std::vector<FontFaceRule>& GetRules() const noexcept { return m_rules; }
    const CodepointSet& GetCoverage() const noexcept { return m_coverage; }
    const std::vector<FT::SymbolRange>& GetSymbolRanges() const noexcept { return m_symbol_ranges; }
    bool IsFailed() const noexcept { return m_failed; }
    void SetFailed() noexcept { m_failed = true; }

private:
    std::string m_text;
    std::vector<FontFaceRule> m_rules;
    CodepointSet m_coverage;
    std::vector<FT::SymbolRange> m_symbol_ranges;
    bool m_failed = false;
};

}  // namespace kzr::FontSupport
