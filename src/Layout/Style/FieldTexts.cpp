/*
 * Chooses the text of a field by its kind from the pagination state, and falls back to the stored
 * text when the state has no answer. Asking also changes the state: it notes that heading fields
 * are in use, keeps the stored text of references not yet resolved, and adds empty entries for
 * heading levels and styles not met so far. A call is therefore more than a read and needs a state
 * it may modify.
 */
#include "Layout/Style/FieldTexts.h"

#include <climits>

#include "Layout/Model/NumberToWords.h"

namespace kzr::Layout {

namespace {

constexpr char kSeparator = '\x0C';
constexpr size_t kMaxReferenceDigits = 32;

std::string Number(Int32 value, UInt8 format) { return NumberToWords(value, format, {}); }

// The whole text as a signed 32-bit number; false for anything else,
// including values out of range.
bool ParseReference(std::string_view text, Int32& value) {
    if (text.empty() || text.size() > kMaxReferenceDigits) return false;
    size_t i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '-' || text[0] == '+') ++i;
    if (i == text.size()) return false;
    Int64 v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Stopping here keeps v far below the Int64 limit however many digits follow. The one
        // extra value lets "-2147483648" through; "2147483648" passes here too and is refused by
        // the range test after the sign is applied.
        if (v > Int64{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<Int32>(v);
    return true;
}

const std::string& PairText(const FieldTextPair& pair) { return pair.first.empty() ? pair.second : pair.first; }

// The heading number text of a level; the entry is made when missing.
const std::string& HeadingNumber(FieldTextState& state, Int32 level) {
    return PairText(state.m_heading_numbers[level]);
}

// The own text is a style name, the stored result and switches, split at form feeds; a part that
// is absent reads as empty.
std::string StyleReferenceText(const FieldElement& field, FieldTextState& state) {
    const std::string_view text = field.m_own_text;
    const size_t first = text.find(kSeparator);
    std::string name(text.substr(0, first));
    std::string_view after_first = first == std::string_view::npos ? std::string_view() : text.substr(first + 1);
    const size_t second = after_first.find(kSeparator);
    const std::string_view stored = after_first.substr(0, second);
    const std::string_view switches =
        second == std::string_view::npos ? std::string_view() : after_first.substr(second + 1);
    const bool head_line = name.compare(0, 8, "HeadLine") == 0;
    if (head_line || (!switches.empty() && name.compare(0, 8, "Heading ") == 0)) {
        // Both spellings meet in one key: "HeadLine2" becomes "Heading2", and so does "Heading 2"
        // when switches follow it.
        name = "Heading" + name.substr(8);
        state.m_uses_heading_fields = true;
    }
    if (switches.substr(0, 2) == "\\n") {
        // This switch asks for the heading's number instead of its text. Without chapter numbering
        // level 1 is used.
        const std::string& number = HeadingNumber(state, state.m_chapter_level < 0 ? 1 : state.m_chapter_level);
        return number.empty() ? std::string(stored) : number;
    }
    std::string found;
    if (LookupStyleRefText(state, name, found)) return found;
    return std::string(after_first);
}

}  // namespace

bool LookupStyleRefText(FieldTextState& state, std::string_view name, std::string& text) {
    if (state.m_referenced_styles.find(name) == state.m_referenced_styles.end()) return false;
    auto entry = state.m_heading_texts.find(name);
    // A style that is asked for but has no heading yet gets an empty entry and still counts as
    // found, so the text may be empty although the result is true.
    if (entry == state.m_heading_texts.end()) entry = state.m_heading_texts.emplace(std::string(name), FieldTextPair{}).first;
    text = PairText(entry->second);
    return true;
}

std::string FieldText(const FieldElement& field, FieldTextState& state) {
    const std::string own(field.m_own_text);
    const UInt8 page_format = field.m_format ? field.m_format : state.m_page_number_format;
    switch (field.m_kind) {
    case e_field_page_number: {
        std::string text;
        if (state.m_chapter_level >= 0) {
            state.m_uses_heading_fields = true;
            // With heading number "3" and page text "12" the result is "3-12"; without a heading
            // number there is no dash either.
            const std::string& number = HeadingNumber(state, state.m_chapter_level);
            if (!number.empty()) text = number + "-";
        }
        return text + Number(state.m_page_number, page_format);
    }
    case e_field_note_number:
        return Number(state.m_note_number, field.m_format ? field.m_format : UInt8{1});
    case e_field_total_pages: {
        Int32 pages = state.m_total_pages;
        if (pages == 0) pages = state.EstimatePageCount(field);
        if (pages != 0) return Number(pages, page_format);
        return own.empty() ? std::string("N") : own;
    }
    case e_field_section_pages:
        if (state.m_section_pages != 0) return Number(state.m_section_pages, page_format);
        return own.empty() ? std::string("N") : own;
    case e_field_reference: {
        Int32 target = 0;
        // The first character is skipped unread, so "x12" names target 12. The empty test must
        // come first, because substr(1) throws on an empty view.
        if (field.m_argument.empty() || !ParseReference(field.m_argument.substr(1), target)) return own;
        auto resolved = state.m_resolved_references.find(target);
        if (resolved != state.m_resolved_references.end()) return resolved->second;
        // Recorded under the target number; a later unresolved field with the same target replaces
        // the entry.
        state.m_reference_own_texts[target] = own;
        return own;
    }
    case e_field_resolver: {
        std::string text;
        if (field.m_resolver && field.m_resolver->GetText(state, text)) return text;
        return own;
    }
    case e_field_style_reference:
        return StyleReferenceText(field, state);
    default:
        return own;
    }
}

}  // namespace kzr::Layout
