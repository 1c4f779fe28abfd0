/*
 * Gives the code around text a narrow set of calls for building a line, and makes the spaces that
 * stand for tabs and rules. MakeTabSpace and MakeRuleSpace both take the current paragraph style
 * from the LineBuilder and end in ServicesFixedSpace, which makes the FlexibleSpace and links it
 * before the element that follows. A rule first builds a text style from the paragraph's and the
 * signal's. The remaining functions hand on to the LineBuilder, except AvailableLineExtent, which
 * computes from the context alone.
 */
#include "Layout/Model/LineTextServices.h"

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {

Int32 AvailableLineExtent(const PaginationContext& context) {
    const UInt8 d = context.m_cross_side & 3;
    // Opposite directions are two apart and the mask wraps them: side 1 gives 3, and side 3 gives
    // 5 & 3 = 1.
    const UInt8 o = (d + 2) & 3;
    const BoxExtent& area = context.m_available;
    // Extents of 300 and 100 with margins of 20 and 10 give 370. Widening the first term makes the
    // whole sum 64-bit.
    const Int64 extent = Int64(area.m_extent[d]) + area.m_extent[o] - area.m_margin[d] - area.m_margin[o];
    return SaturateToInt32(extent);
}

const iParagraphStyle* CurrentParagraphStyle(const LineBuilder& builder) { return builder.ParagraphStyle(); }

namespace {

// A space of fixed length linked before `following` (cut from what came
// before it); null without pools.
FlexibleSpace* ServicesFixedSpace(PaginationContext& context, const iTextStyle* text_style,
                                  const iTextStyle* line_style, Int32 length, iMutableElement* following) {
    FlexibleSpace* space = FlexibleSpace::Make(context, nullptr, nullptr);
    if (!space) return nullptr;
    space->SetTextStyle(text_style);
    space->SetLineStyle(line_style);
    space->SetLengths(length, length);
    if (following) {
        // The following element may still be linked to an earlier one. That link is cut before the
        // new space goes in front of it.
        DetachFromPrev(following);
        space->SetSibling(following);
    }
    return space;
}

// The groups that `from` sets itself go over `into`; a plain style sets them
// all, an inheriting one only its own (the rest stays the paragraph's).
// Strike-through is left out: the rule sets it.
void MergeOwnTextGroups(SimpleTextStyle& into, const iTextStyle& from) {
    auto set = [&](UInt32 code) { return from.IsSetHere(code); };
    if (set(TextCode::kFontSize)) into.SetFontSize(from.GetFontSize());
    if (set(TextCode::kTextBorder))
        if (const iBorder* border = from.GetTextBorder()) into.SetTextBorder(*border);
    // An empty face name counts as no choice and leaves the face that is already there.
    if (set(TextCode::kFontFace) && !from.GetFontFace().empty()) into.SetFontFace(from.GetFontFace());
    if (set(TextCode::kBold)) into.SetBold(from.GetBold());
    if (set(TextCode::kTextClass)) into.SetTextClass(from.GetTextClass());
    if (set(TextCode::kItalic)) into.SetItalic(from.GetItalic());
    // One code covers both kinds of capitals, so both flags are copied. A style that sets small
    // caps alone thereby also clears all caps taken from the paragraph.
    if (set(TextCode::kCaps)) into.SetAllCaps(from.GetAllCaps()).SetSmallCaps(from.GetSmallCaps());
    if (set(TextCode::kScript)) into.SetSuperScript(from.GetSuperScript()).SetSubScript(from.GetSubScript());
    if (set(TextCode::kSpacingAdjust)) into.SetSpacingAdjust(from.GetSpacingAdjust());
    if (set(TextCode::kUnderlineStyle)) into.SetUnderlineStyle(from.GetUnderlineStyle());
    if (set(TextCode::kUnderlineColor)) into.SetUnderlineColor(from.GetUnderlineColor());
    if (set(TextCode::kColor)) into.SetColor(from.GetColor());
    if (set(TextCode::kStrokeColor)) into.SetStrokeColor(from.GetStrokeColor());
    if (set(TextCode::kStrokeWidth)) into.SetStrokeWidth(from.GetStrokeWidth());
    if (set(TextCode::kFlowDirection)) into.SetFlowDirection(from.GetFlowDirection());
    if (set(TextCode::kKerning)) into.SetKerning(from.GetKerning());
    if (set(TextCode::kLigatures)) {
        into.SetStandardLigatures(from.GetStandardLigatures());
        into.SetContextualLigatures(from.GetContextualLigatures());
        into.SetHistoricalLigatures(from.GetHistoricalLigatures());
        into.SetDiscretionaryLigatures(from.GetDiscretionaryLigatures());
    }
    if (set(TextCode::kContextualAlternates)) into.SetContextualAlternates(from.GetContextualAlternates());
    if (set(TextCode::kRightToLeft)) into.SetRightToLeft(from.GetRightToLeft());
    if (set(TextCode::kTextBackgroundColor)) into.SetTextBackgroundColor(from.GetTextBackgroundColor());
    if (set(TextCode::kXScaling)) into.SetXScaling(from.GetXScaling());
    if (set(TextCode::kLocale)) into.SetLocale(from.GetLocale());
    if (set(TextCode::kVerticalPosition)) into.SetVerticalPositionAdjustment(from.GetVerticalPositionAdjustment());
}

}  // namespace

FlexibleSpace* MakeTabSpace(LineBuilder& builder, PaginationContext& context, Int32 length,
                            iMutableElement* following) {
    const iParagraphStyle* style = CurrentParagraphStyle(builder);
    FlexibleSpace* space = ServicesFixedSpace(context, style, style, length, following);
    if (space) space->SetTab(true);
    return space;
}

FlexibleSpace* MakeRuleSpace(LineBuilder& builder, MutableSignal& signal, Int32 length, iMutableElement* following,
                             PaginationContext& context) {
    const iParagraphStyle* style = CurrentParagraphStyle(builder);
    // The rule is the strike-through of one space stretched over the length.
    SimpleTextStyle rule;
    // The paragraph's style is the base and the signal's own groups go over it, so this copy has
    // to come first. Without a current style the rule starts from a default SimpleTextStyle.
    if (style) rule.CopyFrom(*style);
    if (const iTextStyle* own = signal.GetTextStyle()) MergeOwnTextGroups(rule, *own);
    // Both strike settings are made after the copy and the merge, so that what the paragraph had
    // does not survive: in a doubly struck paragraph the rule is still a single line.
    rule.SetDoubleStrikeThrough(false);
    rule.SetStrikeThrough(true);
    // Only the text style is the rule's own; the line style stays the paragraph's.
    FlexibleSpace* space = ServicesFixedSpace(context, &rule, style, length, following);
    // A blank has no ink, so nothing but the strike-through shows.
    if (space) space->SetFillString(" ");
    return space;
}

Int32 LabelStopAtReset(LineBuilder& builder, PaginationContext& context, Int32 value) {
    return builder.LabelStopAtReset(context, value);
}

void PushLinePair(LineBuilder& builder, PaginationContext& context, Int32 first, Int32 second) {
    builder.PushLinePair(context, first, second);
}

iMutableElement* HandlePositionalTab(LineBuilder& builder, PaginationContext& context, iMutableElement& tab) {
    return builder.HandlePositionalTab(context, tab);
}

void EndLineAtElement(LineBuilder& builder, PaginationContext& context, iMutableElement* ending,
                      iMutableElement* next) {
    builder.EndLineAtElement(context, ending, next);
}

}  // namespace kzr::Layout
