/*
 * Produces the text of fields while pages are placed: the core's values are copied into a state
 * object it keeps, FieldText reads that state, and the answer is cleaned. A field that uses
 * headings leaves a mark in the core, which RequestHeadingReplacement turns into a request to
 * place the page again when a heading follows. The total page count comes from a separate full
 * pagination into a null stream, run when the document holds a total-pages field.
 */
#include "Layout/Paginate/PaginationFields.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleField.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

namespace {

// A reference's target: the argument without its first byte, as a whole
// signed number; false otherwise (FieldText then shows the own text).
bool ReferenceTarget(std::string_view argument, Int32& target) {
    if (argument.size() < 2) return false;
    std::string_view digits = argument.substr(1);
    // from_chars accepts a minus sign but no plus, so one plus is dropped here. A lone "+" is kept
    // and then fails to parse.
    if (digits.size() > 1 && digits[0] == '+') digits.remove_prefix(1);
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), target);
    // The number must use up the whole argument: after the first byte, "12" gives 12, but "12a" is
    // refused, as is a value too large for Int32.
    return parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
}

// What the core knows now, for the fields of this kind.
void Refresh(PaginationFieldTexts& state, PaginationContextCore& core, const FieldElement& field) {
    state.m_description = core.m_description;
    state.m_page_number = core.m_display_page_number;
    state.m_note_number = core.m_pagination_state.m_footnote_counter;
    state.m_total_pages = core.m_total_page_count;
    state.m_section_pages = core.m_section_page_count;
    const SimpleSectionDescription& section = core.CurrentSectionDescription();
    state.m_chapter_level = section.GetChapterStyle();
    state.m_page_number_format = section.GetPageNumberFormat();
    // Reset for each field, since EvaluateFieldText reads it after FieldText and a value left by
    // an earlier field would mark the core wrongly.
    state.m_uses_heading_fields = false;
    switch (field.m_kind) {
    case e_field_page_number:
    case e_field_style_reference:
        // Heading numbers by level and heading texts by style name: as few
        // as the document has heading levels and heading styles.
        state.m_heading_numbers.clear();
        for (const auto& [level, text] : core.m_heading_level_slots) state.m_heading_numbers[level] = {text, {}};
        if (field.m_kind == e_field_style_reference) {
            state.m_heading_texts.clear();
            state.m_referenced_styles.clear();
            for (const auto& [name, text] : core.m_heading_slots) {
                state.m_heading_texts[name] = {text, {}};
                state.m_referenced_styles.insert(name);
            }
        }
        break;
    case e_field_reference: {
        // Holds at most the one target of this field; it stays empty when the argument is no
        // number or the target has no page recorded.
        state.m_resolved_references.clear();
        Int32 target = 0;
        if (ReferenceTarget(field.m_argument, target)) {
            const auto found = core.m_reference_pages.find(target);
            if (found != core.m_reference_pages.end()) state.m_resolved_references[target] = found->second.m_label;
        }
        break;
    }
    default: break;
    }
}

// Control characters would turn into line signals of the paragraph.
std::string PlainFieldText(std::string text, std::string_view own) {
    if (!IsValidUtf8(text)) text.assign(own.data(), own.size());
    // The own text can be invalid too, and then the result is empty.
    if (!IsValidUtf8(text)) text.clear();
    if (text.size() > kMaxFieldTextBytes) {
        // text[cut] is the first byte dropped. While it is a continuation byte the cut moves back:
        // a three-byte character starting at 4095 is removed whole, leaving 4095 bytes.
        size_t cut = kMaxFieldTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    // Bytes of multi-byte characters are 0x80 or above, so this replacement leaves them alone and
    // keeps the length.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

}  // namespace

Int32 PaginationFieldTexts::EstimatePageCount(const FieldElement&) {
    m_estimated = true;
    return m_description ? m_description->GetExpectedNumPages() : 0;
}

PaginationFieldTexts& FieldTextsOf(PaginationContextCore& core) {
    if (!core.m_field_texts) core.m_field_texts = std::make_shared<PaginationFieldTexts>();
    return *core.m_field_texts;
}

std::string EvaluateFieldText(const FieldElement& field, PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    PaginationFieldTexts& state = FieldTextsOf(core);
    // Returns before Refresh, so a nested call does not overwrite the state the outer evaluation
    // is still reading.
    if (state.m_evaluating) return PlainFieldText(std::string(field.m_own_text), field.m_own_text);
    Refresh(state, core, field);
    state.m_evaluating = true;
    std::string text;
    try {
        text = FieldText(field, state);
    } catch (...) {
        // Without this reset, an exception would leave every later field showing its own text.
        state.m_evaluating = false;
        throw;
    }
    state.m_evaluating = false;
    if (state.m_uses_heading_fields) core.m_heading_field_mark = true;
    return PlainFieldText(std::move(text), field.m_own_text);
}

void RequestHeadingReplacement(PaginationContext& context, const iParagraphStyle* style) {
    PaginationContextCore& core = context.Core();
    // During a second placement no new request is made, otherwise the same heading could ask for
    // the page again without end.
    if (core.m_second_placement || !core.m_heading_field_mark || !style) return;
    const Int32 level = style->GetOutlineLevel();
    if (level < 0 || level > 9) return;
    // The bit in either flag word is enough to suppress the request.
    if ((context.m_flags[0] | context.m_flags[1]) & 0x400u) return;
    core.m_replace_request = true;
}

bool HasTotalPagesField(iFlowDocument& document) {
    for (iContentNode* root : PaginationContentRoots(document)) {
        // An explicit stack instead of recursion keeps deeply nested content from using up the
        // call stack.
        std::vector<const iContentElement*> stack;
        if (root && root->FirstChild()) stack.push_back(root->FirstChild());
        // The count starts anew for each root, so reaching the limit ends the search of that root
        // and not of the others.
        UInt64 seen = 0;
        while (!stack.empty() && ++seen <= Limits::kMaxElements) {
            const iContentElement* element = stack.back();
            stack.pop_back();
            if (!element) continue;
            // The sibling is pushed before the child, so the child is popped first and elements
            // are visited in document order.
            if (element->NextElement()) stack.push_back(element->NextElement());
            if (element->IsKind(TypeId::kField)) {
                if (static_cast<const SimpleField*>(element)->GetKind() == e_field_total_pages) return true;
            } else if (const iContentNode* node = element->AsContentNode()) {
                if (node->FirstChild()) stack.push_back(node->FirstChild());
            }
        }
    }
    return false;
}

Int32 CountPagesForFields(iFlowDocument& document, iPaginationDescription& description,
                          const PaginationSettings& settings) {
    // Spares documents without such a field the cost of a whole extra pagination.
    if (!HasTotalPagesField(document)) return 0;
    SimplePagination pagination(document, description, &SharedNullContentStream(), nullptr, settings);
    // The body is empty because the call itself places the page; a result of 0 ends the loop.
    while (pagination.PaginateNextPage() != 0) {
    }
    pagination.Finish();
    // A pagination that stopped early has only a partial count, so 0 is returned instead.
    if (pagination.StopReason() != PaginationStop::eComplete) return 0;
    // The counter ends one past the last page: 5 means 4 pages. A counter of 0 is kept at 0, as
    // subtracting would wrap the unsigned value.
    const UInt32 pages = pagination.GetPageCounter() > 0 ? pagination.GetPageCounter() - 1 : 0;
    return pages > UInt32(INT32_MAX) ? 0 : Int32(pages);
}

}  // namespace kzr::Layout
