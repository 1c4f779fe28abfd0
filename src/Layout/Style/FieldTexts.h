#pragma once
// kzr::Layout::FieldText: the text of a field element (page number, note
// reference number, page counts, references, resolver and style-reference
// texts) for the page being laid out. The pagination state it reads is
// FieldTextState, which the pagination context keeps and fills.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Common/Types.h"

namespace kzr::Layout {

class FieldTextState;

enum FieldKind : Int32 {
    e_field_page_number = 1,
    e_field_note_number = 2,
    e_field_total_pages = 3,
    e_field_section_pages = 4,
    e_field_reference = 5,
    e_field_resolver = 6,
    e_field_style_reference = 9,
};

// Supplies the text of a resolver field (kind 6).
class iFieldTextResolver {
public:
    virtual ~iFieldTextResolver() = default;
    // False when it has no text for this state.
    virtual bool GetText(const FieldTextState& state, std::string& text) const = 0;
};

// What a field element tells about itself.
struct FieldElement {
    Int32 m_kind = 0;
    // 0: the default of the kind.
    UInt8 m_format = 0;
    std::string_view m_argument;
    // The stored result, what every kind falls back to.
    std::string_view m_own_text;
    const iFieldTextResolver* m_resolver = nullptr;
};

// A heading's texts: the first is used when it is not empty.
using FieldTextPair = std::pair<std::string, std::string>;

class FieldTextState {
public:
    virtual ~FieldTextState() = default;
    // The document's page count as far as pagination can tell before it is
    // known; 0 for none.
    virtual Int32 EstimatePageCount(const FieldElement&) { return 0; }

    Int32 m_page_number = 1;
    Int32 m_note_number = 0;
    // 0 while not yet known.
    Int32 m_total_pages = 0;
    Int32 m_section_pages = 0;
    // Negative when the section has no chapter numbering.
    Int32 m_chapter_level = -1;
    UInt8 m_page_number_format = 1;
    std::map<Int32, FieldTextPair> m_heading_numbers;
    std::map<std::string, FieldTextPair, std::less<>> m_heading_texts;
    std::set<std::string, std::less<>> m_referenced_styles;
    std::map<Int32, std::string> m_resolved_references;
    std::map<Int32, std::string> m_reference_own_texts;
    bool m_uses_heading_fields = false;
};

// The field's text (UTF-8).
std::string FieldText(const FieldElement& field, FieldTextState& state);
// The text for a style name that style references ask for; false when the
// name is not asked for.
bool LookupStyleRefText(FieldTextState& state, std::string_view name, std::string& text);

}  // namespace kzr::Layout
