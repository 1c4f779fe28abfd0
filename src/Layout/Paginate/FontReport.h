#pragma once
// kzr::Layout::FontReport: which fonts a flow document's text asks for, how
// many characters each has to show, and which of them no face can show,
// written through a key/value serializer.
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "FontSupport/CodepointSet.h"

namespace kzr {
class KeyValueSerializerBase;
}
namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::Layout {

class iConstElement;
class iFlowDocument;

class iFontReport {
public:
    virtual ~iFontReport() = default;
    // Returns what the last serializer call returns.
    virtual KeyValueSerializerBase& Write(KeyValueSerializerBase& serializer) const = 0;
};

struct FontUsage {
    std::string m_family;
    std::string m_style;  // "", "Bold", "Italic" or "BoldItalic"
    CodepointSet m_coverage;
    CodepointSet m_codepoints;
    UInt32 m_chars_in_doc = 0;
    UInt32 m_chars_missed = 0;
};

struct FontSubstitution {
    std::string m_family;
    std::string m_style;
    CodepointSet m_missed;
    std::string m_name;
    double m_fraction_missing = 0;
    UInt32 m_miss_count = 0;
    bool m_embedded_with_data = false;
    bool m_embedded_but_empty = false;
};

// Family, then " " and the style text when there is one.
std::string FontDisplayName(const std::string& family, const std::string& style);

class FontReport final : public iFontReport {
public:
    KeyValueSerializerBase& Write(KeyValueSerializerBase& serializer) const override;

    std::vector<FontUsage> m_document_fonts;
    // The document's fonts filed under two or more names, each group the
    // names of one registration; kept for callers, not written.
    std::vector<std::vector<std::string>> m_name_groups;
    std::vector<FontSubstitution> m_substitutes;
};

// Counts the characters of every text run under `root` (spaces not
// counted; a run stops at its first invalid UTF-8) per family and style,
// finds each font's face among the document's embedded fonts and records
// what it misses. Without a library one is made for the call; `root` may be
// null (an empty report). `name_groups` are the document's names per
// registration (SimpleFlowDocument::FontNameGroups).
std::shared_ptr<FontReport> CollectFontReport(const iFlowDocument& document, const iConstElement* root,
                                              FT::FreeTypeLibrary* library,
                                              const std::vector<std::vector<std::string>>& name_groups = {});

}  // namespace kzr::Layout
