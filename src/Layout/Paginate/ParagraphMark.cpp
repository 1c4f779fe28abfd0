/*
 * Draws the paragraph mark and finds the body section that a paragraph closes. For the mark, a
 * signal goes out first, then a style is derived from the paragraph's own, coloured by the author
 * of a visible tracked change, and the text is either placed straight into the box or laid out
 * aside and replayed before the pen. The section search is independent of the drawing and only
 * climbs the parent links.
 */
#include "Layout/Paginate/ParagraphMark.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/RunTextBuffer.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

// 0 stands for "no author colour": no element or document, a mode other than 2, no visible change,
// or a change without an author. An author whose colour is itself 0 is treated the same way by
// MarkStyleOf.
UInt32 TrackedChangeAuthorColor(const iContentElement* element, const PaginationContext& context) {
    iFlowDocument* document = context.Core().m_document;
    if (!element || !document || document->PaginationOptions().GetTrackedChangesMode() != 2) return 0;
    const iTrackedChange* change = document->ResourceProvider().TrackChangesManager().GetVisibleChange(element);
    const iAuthorManager::Author* author = change ? change->GetAuthor() : nullptr;
    return author ? author->GetColor() : 0;
}

namespace {

// The mark style: the paragraph's, without underline and strike-through, in
// the colour of its tracked change's author when changes are shown marked.
iTextStyle* MarkStyleOf(const MutableParagraph& paragraph, PaginationContext& context) {
    iFlowDocument* document = context.Core().m_document;
    const iParagraphStyle* style = paragraph.Style();
    // Null tells DrawParagraphMark to draw nothing, which it still reports as true.
    if (!document || !style) return nullptr;
    StyleHandle mark = document->ResourceProvider().StyleManager().AddTextStyle(*style);
    iTextStyle& mark_style = *mark.TextStyle();
    mark_style.SetUnderlineStyle(0);
    mark_style.SetStrikeThrough(false);
    if (const UInt32 color = TrackedChangeAuthorColor(paragraph.GetSource(), context))
        mark_style.SetColor(TextColor{color, false});
    return &mark_style;
}

// Lays `text` out aside and replays it into `box`'s block with the pen moved
// by `offset(width)` first; the pen comes back. Answers the text's width, -1
// when no run could be made.
template <class Offset>
Int32 MarkTextAside(const MutableParagraph& paragraph, PaginationContext& context, ResultBox& box,
                    iTextStyle& style, std::string_view text, Offset&& offset) {
    const RunTextBufferRef buffer = RunTextBuffer::Make(text);
    MutableTextRun* run =
        MutableTextRun::MakeForText(context, nullptr, nullptr, &style, paragraph.Style(), buffer, buffer->Text());
    // Keeps "no run" apart from a width of 0, which is the answer when the aside box is not valid
    // after placement.
    if (!run) return -1;
    ContentBlock& block = box.Block();
    NullContentStream aside_sink;
    ResultBox aside;
    // Dereferences the box's stream, so the caller must have checked it, as DrawParagraphMark does
    // on entry.
    aside.InitRoot(*box.m_stream, &aside_sink);
    PlaceOrSkip(*run, context, aside);
    Int32 w = 0;
    if (aside.IsValid()) {
        CollectedRecords records;
        aside.Block().CollectContent(records);
        // The sum is taken in 64 bits so that two large paddings cannot overflow: left -40 and
        // right 240 give 200. The result is then clamped to Int32.
        w = SaturateToInt32(std::llabs(Int64{aside.Block().m_padding.m_left} + aside.Block().m_padding.m_right));
        const Int32 dx = offset(w);
        // With a width of 200 and the offset used for a leading mark, the pen goes back 200, the
        // records are replayed, and the pen goes forward 200, for a net move of zero. The return
        // move is negated in 64 bits because the smallest Int32 has no positive counterpart.
        block.MoveTo(dx, 0);
        block.AddElements(ElementSpan{records.data(), records.size()});
        block.MoveTo(SaturateToInt32(-Int64{dx}), 0);
        aside.FinalizeContent(false);
        aside.ReleaseContent();
    }
    return w;
}

}  // namespace

// False means the box was unusable or hidden marks are off. True means marks are shown, not that
// one was drawn: a missing style or run still gives true.
bool DrawParagraphMark(const MutableParagraph& paragraph, PaginationContext& context, ResultBox& box, bool before) {
    if (!box.IsValid() || !box.m_stream) return false;
    ContentBlock& block = box.Block();
    // Sent before the hidden-marks test, so the signal reaches the block even when no mark is
    // drawn.
    block.Signal(kParagraphMarkText);
    if (!ShowsHiddenMarks(context)) return false;
    iTextStyle* mark_style = MarkStyleOf(paragraph, context);
    if (!mark_style) return true;
    const RunTextBufferRef text = RunTextBuffer::Make("\xC2\xB6");

    // The mark never changes the box's extents.
    const PaddingX4 padding = block.m_padding;
    // Both paddings are saved before either branch and put back at the end, so whatever placing
    // the mark does to them is undone.
    const PaddingX4 extra = block.m_extra_padding;
    if (!before) {
        MutableTextRun* run =
            MutableTextRun::MakeForText(context, nullptr, nullptr, mark_style, paragraph.Style(), text, text->Text());
        // A trailing mark goes directly into the box; only the leading one needs its width known
        // before it is drawn.
        if (run) PlaceOrSkip(*run, context, box);
    } else {
        // Laid out aside, then replayed so that it ends at the pen.
        MarkTextAside(paragraph, context, box, *mark_style, "\xC2\xB6", [](Int32 w) { return -w; });
    }
    block.m_padding = padding;
    block.m_extra_padding = extra;
    return true;
}

// Climbs from the paragraph while each node is the last among its siblings. The last paragraph of
// a group that itself ends a body section yields that section; if anything follows the group, the
// answer is null. A null paragraph gives null, and the depth bound ends the climb even if the
// parent links never do.
const DocumentSection* SectionEndedBy(const SimpleParagraph* paragraph) {
    const iContentElement* at = paragraph;
    for (std::uint32_t depth = 0; at && depth < Limits::kMaxNesting; ++depth) {
        // Only the section's last paragraph ends before its break.
        if (at->NextElement()) return nullptr;
        iContentNodeBase* parent_base = at->GetParent();
        const iContentNode* parent = parent_base ? parent_base->AsContentNode() : nullptr;
        // The nearest section decides: if it is not a body section the answer is null, and
        // sections further out are not tried.
        if (const DocumentSection* section = DocumentSection::FromNode(parent))
            return section->GetSectionKind() == eBodySection ? section : nullptr;
        at = parent;
    }
    return nullptr;
}

}  // namespace kzr::Layout
