#include "PDF/Text/Block.h"

#include <new>

namespace kzr::PDF {

namespace {

// The work list of the outermost DeleteBlock on this thread: containers
// deleted while it drains put their children here instead of deleting
// them, so a nested tree costs a list entry per block, not a stack frame.
thread_local std::vector<Block*>* t_block_work_list = nullptr;

}  // namespace

void DeleteBlock(Block* block) noexcept {
    if (!block) return;
    if (t_block_work_list) {
        try {
            t_block_work_list->push_back(block);
            return;
        } catch (const std::bad_alloc&) {
            // No room to defer: delete it here, one level deeper.
            delete block;
            return;
        }
    }
    std::vector<Block*> pending;
    try {
        pending.reserve(16);
    } catch (const std::bad_alloc&) {
        delete block;
        return;
    }
    pending.push_back(block);
    t_block_work_list = &pending;
    while (!pending.empty()) {
        Block* next = pending.back();
        pending.pop_back();
        delete next;
    }
    t_block_work_list = nullptr;
}

Block::~Block() = default;

double Block::CenterX() const { return (m_rect.x1 + m_rect.x2) / 2.0; }
double Block::CenterY() const { return (m_rect.y1 + m_rect.y2) / 2.0; }

RectRecord Block::BoundingRect() const noexcept {
    if (m_axis_aligned) return RectRecord{m_rect, m_rect_tag};
    RectRecord bounds{m_quad.BoundingRect(), 0};
    bounds.m_rect.Normalize();
    return bounds;
}

void GlyphRecord::Assign(GlyphRecord& to, const GlyphRecord& from) noexcept {
    to.m_rect = from.m_rect;
    to.m_rect_tag = from.m_rect_tag;
    to.m_glyph_matrix = from.m_glyph_matrix;
    to.m_page_matrix = from.m_page_matrix;
    to.m_quad = from.m_quad;
    to.m_char = from.m_char;
    to.m_offset = from.m_offset;
    to.m_glyph_index = from.m_glyph_index;
    to.m_sel_quad = from.m_sel_quad;
}

// Runs

TRun::TRun(UInt64 sequence) noexcept {
    m_first_index = sequence;
    m_last_index = sequence;
}

TRun::TRun(UInt64 sequence, const WordFrag& first) noexcept : TRun(sequence) {
    m_rect = first.m_rect;
    m_rect_tag = first.m_rect_tag;
    m_quad = first.m_quad;
}

TRun::~TRun() = default;


// Lines and paragraphs

TLine::~TLine() {
    for (TRun* run : m_runs) DeleteBlock(run);
}


double TLine::AddRun(TLine& line, TRun* run) {
    BlockPtr empty;
    return line.InsertRun(run, empty);
}

TPara::~TPara() {
    for (TLine* line : m_lines) DeleteBlock(line);
}


// Cells, tables and zones

SectorLayouts::~SectorLayouts() {
    for (TextLayout* layout : m_list) delete layout;
}

void SectorLayouts::Insert(Int8 code, TextLayout* layout) { m_by_orientation.emplace(code, layout); }

TextLayout* SectorLayouts::Find(Int8 code) const {
    const auto found = m_by_orientation.find(code);
    return found == m_by_orientation.end() ? nullptr : found->second;
}

TCell::TCell(UInt32 flags, Int32 row_start, Int32 row_end, Int32 col_start, Int32 col_end, const RectRecord& rect)
    : m_flags(flags), m_row_start(row_start), m_row_end(row_end), m_col_start(col_start), m_col_end(col_end) {
    m_rect = rect.m_rect;
    m_rect_tag = rect.m_tag;
    m_quad.Set(m_rect.x1, m_rect.y1, m_rect.x2, m_rect.y1, m_rect.x2, m_rect.y2, m_rect.x1, m_rect.y2);
}

// Parked runs go first: their blocks may be zones whose own layouts are
// separate from this cell's. The member destructors then free the layouts.
TCell::~TCell() { m_parked.clear(); }

void TCell::ParkRun(TCell& cell, BlockPtr& holder, const TRunState& state, bool right_to_left,
                    bool in_actual_text) {
    // The record is made with an empty holder and filled once it is linked,
    // so a failed allocation leaves the block where it was.
    cell.m_parked.emplace_back(BlockPtr(), state, right_to_left, in_actual_text);
    cell.m_parked.back().m_block = std::move(holder);
}

Table::~Table() {
    for (TCell* cell : m_cells) DeleteBlock(cell);
}

ZonedBlock::~ZonedBlock() { m_parked.clear(); }

void ZonedBlock::AddToLayout(ZonedBlock& zone, BlockPtr& holder, Int8 orientation) {
    TextLayout* layout = zone.m_layouts.Find(orientation);
    if (!layout) {
        auto made = std::make_unique<TextLayout>(zone.m_layout_flags, orientation, false);
        zone.m_layouts.m_list.push_back(made.get());
        made.release();
        layout = zone.m_layouts.m_list.back();
        try {
            zone.m_layouts.Insert(orientation, layout);
        } catch (...) {
            zone.m_layouts.m_list.pop_back();
            delete layout;
            throw;
        }
    }
    layout->m_blocks.push_back(holder.get());
    (void)holder.release();
}

// Layouts and flows

TextLayout::~TextLayout() {
    for (Block* block : m_blocks) DeleteBlock(block);
}

TextFlow::TextFlow(BlockPtr& first) {
    if (!first) return;
    m_rect = first->m_rect;
    m_rect_tag = first->m_rect_tag;
    m_blocks.push_back(first.get());
    (void)first.release();
}

TextFlow::~TextFlow() { FreeFlowChain(this); }

void FreeFlowChain(TextFlow* first) noexcept {
    if (!first) return;
    // Each later flow is unlinked before it is deleted, so its destructor
    // finds no chain behind it: a long chain costs no stack.
    TextFlow* flow = first;
    while (flow) {
        for (Block* block : flow->m_blocks) DeleteBlock(block);
        flow->m_blocks.clear();
        TextFlow* next = flow->m_next;
        flow->m_next = nullptr;
        if (flow != first) delete flow;
        flow = next;
    }
}

void DeleteFlowChain(std::unique_ptr<TextFlow>& holder) noexcept {
    if (!holder) return;
    FreeFlowChain(holder.get());
    holder.reset();
}

void ToQuad(Rect& rect, const Common::Matrix2D& m, Quad& quad) noexcept {
    const double xa = m.a >= 0.0 ? rect.x1 : rect.x2;
    const double xb = m.a >= 0.0 ? rect.x2 : rect.x1;
    const double ya = m.d >= 0.0 ? rect.y1 : rect.y2;
    const double yb = m.d >= 0.0 ? rect.y2 : rect.y1;
    quad.Set(xa, ya, xb, ya, xb, yb, xa, yb);
    quad.Transform(m);
    rect = quad.BoundingRect();
}

}  // namespace kzr::PDF
