// The output of a finished page: every layer piece of the page's buffers,
// sorted by depth, inside the page clip and transform, shifted by the
// vertical alignment.
#include <algorithm>
#include <vector>

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

namespace {

// Records of a piece up to (not including) `end`, nested pool buffers
// resolved through the promise stream.
void FloatOutputSend(iContentHandler& out, PromiseStream* promise, ElementSpan records) {
    UInt32 i = 0;
    UInt32 run = 0;  // start of the run of plain records not yet sent
    const auto flush = [&](UInt32 upto) {
        if (upto > run) out.AddElements(ElementSpan{records.m_data + run, upto - run});
    };
    while (i < records.m_count) {
        const uStreamContent& element = records.m_data[i];
        if (element.m_op_and_int.m_element_type == eNestedBuffer) {
            flush(i);
            const ContentHandle nested(static_cast<UInt32>(element.m_op_and_int.m_int));
            KZR_LAYOUT_ASSERT(promise != nullptr);
            if (nested.IsValid()) promise->ReplayBuffer(nested, out);
            run = ++i;
            continue;
        }
        const UInt32 size = ElementSize(element);
        KZR_LAYOUT_ASSERT(size > 0 && size <= records.m_count - i);
        i += size;
    }
    flush(records.m_count);
}

// The result box a replacement marker names, when it still holds content.
ResultBox* FloatOutputReplacementBox(PaginationContextCore& core, const uStreamContent& last) {
    const UInt32 index = last.m_upair.hi;
    if (index >= core.m_result_boxes.size()) return nullptr;
    ResultBox* box = core.m_result_boxes[index].get();
    if (box == nullptr || !box->m_content.IsValid() || box->m_stream == nullptr) return nullptr;
    if (box->Block().m_state == ContentBlock::eVacant) return nullptr;
    return box;
}

}  // namespace

void FloatManager::ReplayLayerPiece(const FloatLayerPiece& piece, iContentHandler& out, bool consume) {
    PromiseStream* promise = m_core->Promise();
    ElementSpan rest{piece.m_records, piece.m_length};
    if (rest.empty() || rest.m_data == nullptr) return;
    UInt32 pending = m_core->m_pending_replacements;
    while (pending != 0 && !rest.empty()) {
        const ReplacementSplit split = FindNextReplacement(rest);
        if (split.m_rest.m_data == rest.m_data && split.m_before.empty() && split.m_rest.m_count == rest.m_count) {
            // No marker (or one at the very start whose rest is the span):
            // tell them apart by the marker itself.
            const bool marker_first = rest.m_data[0].m_op_and_int.m_element_type == eInternalData &&
                                      rest.m_data[0].m_op_and_int.m_int == InternalStreamData::kReplacementMarker;
            if (!marker_first) break;
        }
        FloatOutputSend(out, promise, split.m_before);
        // The rest starts at the marker's last record, which names the box.
        if (ResultBox* box = FloatOutputReplacementBox(*m_core, split.m_rest.m_data[0])) {
            box->Block().ReplayBuffers(out);
            if (consume) box->DiscardContentBlock();
        }
        --pending;
        if (consume) m_core->m_pending_replacements = pending;
        rest = ElementSpan{split.m_rest.m_data + 1, split.m_rest.m_count - 1};
    }
    FloatOutputSend(out, promise, rest);
}

void FloatManager::WriteLayers(iContentHandler& out) {
    std::vector<std::unique_ptr<FloatFilteringBuffer>*> buffers;
    for (auto& buffer : m_closed) buffers.push_back(&buffer);
    for (auto& buffer : m_stack) buffers.push_back(&buffer);
    buffers.push_back(&m_current);
    std::vector<FloatLayerPiece> pieces;
    for (auto* slot : buffers) {
        FloatFilteringBuffer& buffer = **slot;
        buffer.FlushPending();
        // Every recording ends at its origin, so pieces can be reordered.
        if (buffer.CurrentX() != 0 || buffer.CurrentY() != 0) {
            buffer.MoveTo(SaturateToInt32(-Int64{buffer.CurrentX()}), SaturateToInt32(-Int64{buffer.CurrentY()}));
            buffer.FlushPending();
        }
        buffer.CollectLayerPieces(pieces);
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const FloatLayerPiece& a, const FloatLayerPiece& b) {
        if (a.m_depth != b.m_depth) return a.m_depth < b.m_depth;
        return a.m_layer_index < b.m_layer_index;
    });

    if (m_page_clip) {
        uStreamContent rect[3] = {};
        rect[0].m_op_and_int.m_element_type = eRect;
        rect[1].m_pair.lo = m_page_clip->x;
        rect[1].m_pair.hi = m_page_clip->y;
        rect[2].m_pair.lo = m_page_clip->width;
        rect[2].m_pair.hi = m_page_clip->height;
        out.PushClip("page_content_clipping", ElementSpan{rect, 3});
    }
    if (m_page_transform) out.PushTransform("page_content_transform", *m_page_transform);
    Int32 shift = 0;
    if (m_vertical_alignment == 2 || m_vertical_alignment == 3) {
        // Measured with the replacement content in place, which the output
        // below still needs: nothing is consumed here.
        BBoxFindingStream measure(true);
        for (const FloatLayerPiece& piece : pieces) ReplayLayerPiece(piece, measure, false);
        const Int64 free = Int64{m_content_area.y} - measure.BoundingBox().height;
        const Int64 wanted = m_vertical_alignment == 2 ? free / 2 : free;
        shift = wanted > 0 ? SaturateToInt32(wanted) : 0;
    }
    if (shift != 0) out.MoveTo(0, shift);
    for (const FloatLayerPiece& piece : pieces) ReplayLayerPiece(piece, out, true);
    if (shift != 0) out.MoveTo(0, -shift);
    if (m_page_transform) out.PopTransform("page_content_transform");
    if (m_page_clip) out.PopClip("page_content_clipping");
    DropBuffers();
}

}  // namespace kzr::Layout
