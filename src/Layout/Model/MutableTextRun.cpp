#include "Layout/Model/MutableTextRun.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/WorkingElementFactory.h"

namespace kzr::Layout {

MutableTextRun::MutableTextRun(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                               SimpleTextRun* source)
    : COWElement<SimpleTextRun>(pool, context, prev, source), m_style(source ? source->GetTextStyle() : nullptr) {}

MutableTextRun* MutableTextRun::Make(PaginationContext& context, iMutableElement* prev, SimpleTextRun* source) {
    return MakeWorkingElement<MutableTextRun>(context, prev, source ? source->Next() : nullptr,
                                              [](MutableTextRun&) {}, source);
}

namespace {

// What a continuation or a part of a run takes over from it.
void CopyRunFields(const MutableTextRun& from, MutableTextRun& to, const iTextStyle* style,
                   const iParagraphStyle* paragraph_style) {
    to.SetResolvedStyle(style);
    to.SetParagraphStyle(paragraph_style);
    to.SetLinkTarget(from.LinkTarget());
    to.SetCarriedText(from.CarriedText());
    to.SetNominalSize(from.NominalSize());
    to.SetBuilderValue(from.BuilderValue());
    to.State().SetEastAsian(from.State().EastAsian());
    to.State().SetHyphenRule(from.State().Rules().hyphen_rule);
}

}  // namespace

iMutableElement* MutableTextRun::Clone(PaginationContext& context, iMutableElement* prev) {
    MutableTextRun* copy = Make(context, prev, m_source);
    if (!copy) return nullptr;
    CopyRunFields(*this, *copy, m_style, m_paragraph_style);
    copy->SetReversed(m_reversed);
    copy->SetSharedText(m_state.Buffer(), m_state.RemainingText(m_state.Text(), m_reversed));
    return copy;
}

MutableTextRun* MutableTextRun::MakeSubRun(PaginationContext& context, iMutableElement* prev, UInt32 offset,
                                           UInt32 count, bool reversed) {
    MutableTextRun* part = Make(context, prev, m_source);
    if (!part) return nullptr;
    CopyRunFields(*this, *part, m_style, m_paragraph_style);
    const std::string_view text = m_state.Text();
    const std::size_t at = std::min<std::size_t>(offset, text.size());
    part->SetReversed(reversed);
    part->SetSharedText(m_state.Buffer(), text.substr(at, std::min<std::size_t>(count, text.size() - at)));
    return part;
}

void MutableTextRun::SetText(std::string_view text, bool reversed) {
    RunTextBufferRef buffer = RunTextBuffer::Make(text);
    const std::string_view view = buffer->Text();
    m_state.SetText(std::move(buffer), view);
    SetReversed(reversed);
}

ResultBox& MutableTextRun::PlaceContent(PaginationContext&, ResultBox&) {
    KZR_THROW(LayoutException, "line builder", "text is placed through its paragraph's line builder");
}

}  // namespace kzr::Layout
