#include "Layout/Paginate/ParagraphMark.h"

#include <cstdlib>
#include <string_view>

#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/PlacementProtocol.h"
#include "Layout/Model/RunTextBuffer.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

UInt32 TrackedChangeAuthorColor(const iContentElement* element, const PaginationContext& context) {
    iFlowDocument* document = context.Core().m_document;
    if (!element || !document || document->PaginationOptions().GetTrackedChangesMode() != 2) return 0;
    const iTrackedChange* change = document->ResourceProvider().TrackChangesManager().GetVisibleChange(element);
    const iAuthorManager::Author* author = change ? change->GetAuthor() : nullptr;
    return author ? author->GetColor() : 0;
}

bool DrawParagraphMark(const MutableParagraph& paragraph, PaginationContext& context, ResultBox& box, bool before) {
    if (!box.IsValid() || !box.m_stream) return false;
    ContentBlock& block = box.Block();
    block.Signal(kParagraphMarkText);
    if (!ShowsHiddenMarks(context)) return false;
    iFlowDocument* document = context.Core().m_document;
    const iParagraphStyle* style = paragraph.Style();
    if (!document || !style) return true;

    StyleHandle mark = document->ResourceProvider().StyleManager().AddTextStyle(*style);
    iTextStyle& mark_style = *mark.TextStyle();
    mark_style.SetUnderlineStyle(0);
    mark_style.SetStrikeThrough(false);
    if (const UInt32 color = TrackedChangeAuthorColor(paragraph.GetSource(), context))
        mark_style.SetColor(TextColor{color, false});
    const RunTextBufferRef text = RunTextBuffer::Make("\xC2\xB6");
    MutableTextRun* run = MutableTextRun::MakeForText(context, nullptr, nullptr, &mark_style, style, text, text->Text());
    if (!run) return true;

    // The mark never changes the box's extents.
    const PaddingX4 padding = block.m_padding;
    const PaddingX4 extra = block.m_extra_padding;
    if (!before) {
        PlaceOrSkip(*run, context, box);
    } else {
        // Laid out aside, then replayed so that it ends at the pen.
        NullContentStream aside_sink;
        ResultBox aside;
        aside.InitRoot(*box.m_stream, &aside_sink);
        PlaceOrSkip(*run, context, aside);
        if (aside.IsValid()) {
            CollectedRecords records;
            aside.Block().CollectContent(records);
            const Int64 width = std::llabs(Int64{aside.Block().m_padding.m_left} + aside.Block().m_padding.m_right);
            const Int32 w = SaturateToInt32(width);
            block.MoveTo(-w, 0);
            block.AddElements(ElementSpan{records.data(), records.size()});
            block.MoveTo(w, 0);
            aside.FinalizeContent(false);
            aside.ReleaseContent();
        }
    }
    block.m_padding = padding;
    block.m_extra_padding = extra;
    return true;
}

}  // namespace kzr::Layout
