// The line builder's rotated-line transform, its line band report, the next section's break and
// positional tabs.
#include <cmath>

#include "Common/Matrix2D.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/Direction.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/LineTextServices.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/MutablePositionalTab.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/LineSignals.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

namespace {

constexpr double kLineTurnPi = 3.14159265358979323846;
constexpr Int32 kLineBandColumnKind = 5;
constexpr Int32 kLineBandNoVertical = 0x800;

// A section node of the document's content (not a working section).
const DocumentSection* LineBandSectionNode(const iConstElement* element) {
    if (!element) return nullptr;
    const iContentNode* node = element->AsContentNode();
    return node ? DocumentSection::FromNode(node) : nullptr;
}

// The block's header while the block still holds its content behind it; null once the block's
// offset is known and its content has moved on.
iContentHandler* LineTurnHeldHeader(ResultBox& box) {
    ContentBlock& block = box.Block();
    if (!box.m_stream || !block.m_block_header.IsValid() || block.m_pre_buffer_collection.empty() ||
        !(block.m_pre_buffer_collection.front() == block.m_block_header))
        return nullptr;
    return box.m_stream->GetBuffer(block.m_block_header);
}

}  // namespace

double LineBuilder::RotationRadians(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    return (std::fmod(degrees / 360.0 + 0.5, 1.0) - 0.5) * 2.0 * kLineTurnPi;
}

void LineBuilder::PushRotation(const iParagraphStyle& style, PaginationContext& context, ResultBox& line_box) {
    const Int32 angle = style.GetLineAngle();
    if (angle == 0 || !line_box.IsValid()) return;
    const double theta = RotationRadians(angle);
    Int32 m[4] = {0, 0, 0, 0};
    if (m_paragraph)
        for (int i = 0; i < 4; ++i) m[i] = m_paragraph->Slant().m_value[i];
    // Lifted to the turning point, turned, and put back less the second metric.
    Common::Matrix2D transform(1.0, 0.0, 0.0, 1.0, 0.0, double(m[0]) - double(m[1]));
    transform *= Common::Matrix2D::RotationMatrix(theta);
    transform *= Common::Matrix2D(1.0, 0.0, 0.0, 1.0, 0.0, -double(m[0]));
    ContentBlock& block = line_box.Block();
    // Before the line's content, which the block holds behind its header until its place is known.
    if (iContentHandler* header = LineTurnHeldHeader(line_box)) {
        header->PushTransform(StringRef("ETR"), transform);
        block.PopTransform(StringRef("ETR"));
    }
    const UInt8 along = context.m_cross_side & 3;
    const Int64 size = (along & 1) ? std::llabs(Int64{block.m_padding[eDownDir]} + block.m_padding[eUpDir])
                                   : std::llabs(Int64{block.m_padding[eRightDir]} + block.m_padding[eLeftDir]);
    const double turned = (double(size) + (theta > 0 ? m[3] : m[2])) * std::cos(theta);
    block.m_padding[along] = RoundHalfEvenSaturated(turned);
}

void LineBuilder::ReportLineBand(PaginationContext& context, Int32 offset, ResultBox& bounds) {
    if (m_elements_consumed != 0 || !bounds.IsValid()) return;
    if (((context.m_flags[0] | context.m_flags[1]) & 0x400u) != 0) return;
    const Int64 end = Int64{m_line_start} + m_line_length + m_end_indent;
    Int64 start = Int64{m_line_start} - m_start_indent;
    if (m_range_count > 0 && !m_ranges.empty()) start = Int64{m_ranges.front().m_start} - m_start_indent - offset;
    const Int32 rect[4] = {SaturateToInt32(start - context.m_x), 0, SaturateToInt32(end - start), 0};
    bounds.Block().MarkPosition(kLineBandColumnKind | kLineBandNoVertical, rect);
}

Int32 LineBuilder::NextSectionValue(PaginationContext& context, const iConstElement* enclosing) const {
    if (FirstNonSkippable(m_current_el, context) != nullptr || m_overstack_head != nullptr) return 0;
    if (!LineBandSectionNode(enclosing)) return 0;
    const iConstElement* after = FirstNonSkippable(enclosing->Next(), context);
    const DocumentSection* section = LineBandSectionNode(after);
    if (!section) return 0;
    // The section the document appends after the caller's content carries no
    // break of the caller's: the last section ends as if nothing followed.
    iFlowDocument* document = context.Core().m_document;
    if (document && section == document->AuxiliarySectionIfAny()) return 0;
    // Headers, footers and notes are laid out apart: they start no break.
    if (section->GetSectionKind() != eBodySection) return 0;
    return section->GetPageBreakType();
}

iMutableElement* LineBuilder::PlaceTabStop(PaginationContext& context, const Tab& stop, const TabLine& line,
                                          iMutableElement* next) {
    // Recorded like a tab character's, so a second pass over the line gives it the same width.
    const Int32 item = SaturateToInt32(Int64(m_items_placed) + m_elements_consumed);
    m_tab_style = m_last_placed ? m_last_placed->GetTextStyle() : nullptr;
    iMutableElement* result = ApplyTabOrder(context, OrderTabAtStop(m_tab_state, stop, line, item), next);
    m_tab_style = nullptr;
    return result;
}

iMutableElement* LineBuilder::HandlePositionalTab(PaginationContext& context, iMutableElement& tab) {
    // What the line holds so far is settled before the tab moves the pen.
    ResolveTabSegment(context);
    iMutableElement* next = tab.MutableNext(context);
    if (tab.GetTypeId() != MutablePositionalTab::kTypeId) return next;
    const PositionalTabDescriptor& descriptor = static_cast<MutablePositionalTab&>(tab).Descriptor();
    // Positions along the line count from the paragraph's start edge, as for tab stops.
    TabLine line;
    line.pen = TabPen(context);
    line.available = TabRoom(context);
    line.end = SaturateToInt32(Int64(m_line_start) - m_paragraph_start + m_line_length);
    line.layout_mode = TextLayoutMode(context);
    line.compat_version = 15;
    line.items = UInt32(std::max(0, m_items_placed));
    const Int64 start = Int64(m_line_start) - m_paragraph_start;
    Tab stop;
    stop.SetFillString(StringRef(descriptor.m_fill));
    switch (descriptor.m_kind) {
        case 2: {
            const Int64 middle = descriptor.m_flag ? start + m_line_length / 2
                                                   : Int64(UInt32(SaturateToInt32(start + m_line_length)) / 2u);
            if (line.pen > middle) {
                if (m_items_placed == 0) return next;
                // The tab starts the next line.
                EndLineAtElement(context, &tab, &tab);
                return nullptr;
            }
            stop.SetAlignment(e_tab_center);
            stop.SetPosition(SaturateToInt32(middle));
            return PlaceTabStop(context, stop, line, next);
        }
        case 3:
            // What follows ends at the line's end.
            stop.SetAlignment(e_tab_right);
            stop.SetPosition(line.end);
            return PlaceTabStop(context, stop, line, next);
        case 1: {
            if (next && next->GetTypeId() == MutablePositionalTab::kTypeId &&
                static_cast<MutablePositionalTab*>(next)->Descriptor().m_kind == 1)
                return next;
            if (m_end_reason != LineEndReason::None) {
                EndLineAtElement(context, &tab, next);
                return nullptr;
            }
            const iParagraphStyle* style = CurrentParagraphStyle(*this);
            FlexibleSpace* space = MakeTabSpace(*this, context, 0, next);
            if (!space) return next;
            space->SetTab(false);
            space->SetLineStyle(style);
            if (line.layout_mode == 1) space->SaveLineMetrics(PaddingX4());
            AddCreatedElement(space);
            return space;
        }
        default:
            return next;
    }
}

}  // namespace kzr::Layout
