// Writing recognised tables, their cells and zoned blocks into the page's
// text store, with the table and zone records that describe them.
#include "PDF/Text/Block.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "Common/Exception.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/GlyphContext.h"

namespace kzr::PDF {

namespace {

bool ZoneEmitCancelled(const UInt8* cancel) noexcept { return cancel && *cancel; }

// Table, cell and zone boxes: corners 0 and 2 of the block's quad.
RectRecord ZoneBoxOfQuadCorners(const Quad& quad) noexcept {
    return RectRecord{Rect(quad[0].x, quad[0].y, quad[2].x, quad[2].y), 0};
}

// Emits each layout's flows; true when some layout had blocks. first is
// called once, before the first chain is written.
template <class BeforeFirst>
bool EmitSectorLayouts(SectorLayouts& layouts, ExtractedText& out, GlyphContext& context, bool right_to_left,
                 const UInt8* cancel, BeforeFirst before_first) {
    bool any = false;
    for (TextLayout* layout : layouts.m_list) {
        std::unique_ptr<TextFlow> chain = TextLayout::ToFlows(*layout);
        if (!chain) continue;
        if (!any) before_first();
        any = true;
        EmitFlows(chain.get(), out, context, right_to_left, cancel);
        DeleteFlowChain(chain);
    }
    return any;
}

}  // namespace

void Table::Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) {
    const UInt64 slots = (m_rows > 0 && m_cols > 0) ? UInt64(m_rows) * UInt64(m_cols) : 0;
    if (slots > kMaxTableGridSlots) {
        Common::ReportText<StorageCapacityException>(KZR_SITE("slots <= kMaxTableGridSlots", KZR_FUNCTION),
                                                     "required buffer exceeds maximum size");
    }
    TableRecord record;
    record.m_rows = m_rows;
    record.m_cols = m_cols;
    record.m_box = ZoneBoxOfQuadCorners(m_quad);
    record.m_confidence = m_confidence;
    record.m_rotation = m_page_rotation;
    record.m_grid.Resize(static_cast<UInt32>(slots));
    record.m_row_separators = m_row_separators;
    record.m_col_separators = m_col_separators;
    out.m_tables.PushBack(std::move(record));

    ++out.m_table_count;
    out.m_in_table = true;
    std::fill(std::begin(out.m_cell_pos), std::end(out.m_cell_pos), 0);
    for (TCell* cell : m_cells) {
        // A cancelled table stays open.
        if (ZoneEmitCancelled(cancel)) return;
        if (cell) cell->Emit(out, context, right_to_left, cancel);
    }
    out.m_in_table = false;
}

void TCell::Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) {
    // A cell written outside a table has no grid to mark.
    TableRecord* table = (out.m_table_count > 0 && out.m_table_count <= out.m_tables.size())
                             ? &out.m_tables[out.m_table_count - 1]
                             : nullptr;
    const RectRecord box = ZoneBoxOfQuadCorners(m_quad);
    const bool any = EmitSectorLayouts(m_layouts, out, context, right_to_left, cancel, [&] {
        out.m_cell_pos[0] = m_row_start;
        out.m_cell_pos[1] = m_row_end;
        out.m_cell_pos[2] = m_col_start;
        out.m_cell_pos[3] = m_col_end;
        if (table)
            TableRecord::MarkCell(*table, m_row_start, m_row_end, m_col_start, m_col_end, box, CellSlot::e_anchor);
    });
    if (any) {
        std::fill(std::begin(out.m_cell_pos), std::end(out.m_cell_pos), 0);
    } else if (table) {
        TableRecord::MarkEmptyCell(*table, m_row_start, m_row_end, m_col_start, m_col_end, box);
    }
}

void ZonedBlock::Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) {
    ZoneRecord record;
    record.m_written_through_layouts = m_use_layouts;
    record.m_box = ZoneBoxOfQuadCorners(m_quad);
    record.m_anchors = m_anchors;
    record.m_kind = m_zone_kind;
    record.m_confidence = m_confidence;
    record.m_rotation = m_page_rotation;
    out.m_zones.PushBack(std::move(record));
    const UInt32 zone_number = out.m_zones.size();
    // The placeholder glyph names its zone record.
    if (!m_frags.empty() && !m_frags.front().m_glyphs.empty())
        m_frags.front().m_glyphs.front().m_glyph_index = static_cast<Int32>(zone_number);

    if (!m_use_layouts) {
        // The placeholder is a word of its own in the current line.
        out.CloseWord();
        TRun::Emit(out, context, right_to_left, cancel);
        out.CloseWord();
        return;
    }

    ZoneMark mark;
    mark.m_zone = static_cast<Int32>(zone_number);
    mark.m_parent = out.m_zone_stack.empty() ? 0 : out.m_zone_stack.back().m_zone;
    out.m_zone_stack.push_back(mark);
    if (m_layouts.m_list.empty()) {
        // Nothing laid out: the placeholder is the zone's only paragraph.
        out.m_zones.back().m_written_through_layouts = false;
        ++out.m_flow_count;
        out.BeginParagraph();
        out.BeginLine(ZoneBoxOfQuadCorners(m_quad), m_quad, m_axis_aligned);
        out.CloseWord();
        TRun::Emit(out, context, right_to_left, cancel);
        out.CloseWord();
        out.EndLine();
        out.m_in_para = false;
    } else {
        EmitSectorLayouts(m_layouts, out, context, right_to_left, cancel, [] {});
    }
    out.m_zone_stack.pop_back();
}

}  // namespace kzr::PDF
