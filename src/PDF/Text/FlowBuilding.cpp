#include "PDF/Text/FlowBuilding.h"

#include <memory>

#include "PDF/Text/FlowHelpers.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/TableFinishing.h"
#include "PDF/Text/ZoneGeometry.h"

namespace kzr::PDF {

namespace {

bool FlowBuildCancelled(const UInt8* cancel) noexcept {
    return cancel && *static_cast<const volatile UInt8*>(cancel) != 0;
}

}  // namespace

bool FinishTable(LayoutBuilder& builder, std::unique_ptr<Table, BlockDeleter>& holder, const UInt8* cancel) {
    if (!holder) return true;
    Table& table = *holder;
    Rect text_box(0.0, 0.0, 0.0, 0.0);
    bool have_text = false;
    UInt64 totals[4] = {0, 0, 0, 0};
    table.m_size = 0.0;
    UInt64 cells = 0;

    for (TCell* cell : table.m_cells) {
        if (!cell) continue;
        ++cells;
        builder.m_current_cell = cell;
        while (!cell->m_parked.empty()) {
            ParkedRun& parked = cell->m_parked.front();
            if (const auto* run = dynamic_cast<const TRun*>(parked.m_block.get())) {
                const int d = QuarterTurnsOfOrientation(run->m_orientation);
                if (d >= 0 && run->m_glyph_count > 0) totals[d] += static_cast<UInt64>(run->m_glyph_count);
            }
            BlockPtr block = std::move(parked.m_block);
            builder.AddBlock(block, parked.m_state, parked.m_right_to_left, parked.m_in_actual_text);
            block.reset();  // a run the builder did not take
            cell->m_parked.pop_front();
        }
        builder.FlushOpenBlocks();
        builder.m_open_blocks.clear();
        builder.m_last_block = nullptr;
        builder.m_front_block = nullptr;
        builder.m_current_cell = nullptr;

        UInt64 blocks = 0;
        cell->m_size = 0.0;
        for (TextLayout* layout : cell->m_layouts.m_list) {
            if (!layout) continue;
            for (const Block* block : layout->m_blocks) {
                cell->m_size += block->m_size;
                ++blocks;
                const Rect r = block->BoundingRect().m_rect;
                if (have_text) {
                    text_box.Union(r);
                } else {
                    text_box = r;
                    have_text = true;
                }
            }
            layout->Regroup(cancel);
        }
        // A cell without text counts with size 0.
        cell->m_size = blocks ? cell->m_size / static_cast<double>(blocks) : 0.0;
        table.m_size += cell->m_size;
        if (FlowBuildCancelled(cancel)) {
            holder.reset();
            return false;
        }
    }
    if (cells) table.m_size /= static_cast<double>(cells);

    if ((text_box.x2 - text_box.x1) * (text_box.y2 - text_box.y1) != 0.0) TrimTableToText(builder, table, text_box);

    int d = 0;
    for (int i = 1; i < 4; ++i) {
        if (totals[i] > totals[d]) d = i;
    }
    AddTableToLayout(builder, holder, d);
    return true;
}

std::unique_ptr<TextFlow> LayoutBuilder::MakeFlowChain(const UInt8* cancel) {
    FlushOpenBlocks();
    std::unique_ptr<TextFlow> first;
    TextFlow* last = nullptr;
    for (const std::shared_ptr<TextLayout>& layout : m_layouts) {
        if (!layout) continue;
        layout->Regroup(cancel);
        if (m_right_to_left && layout.get() == m_layout_by_orientation[0] && layout->m_blocks.size() > 1)
            MergeSplitLines(*layout);
        if (FlowBuildCancelled(cancel)) break;
        std::unique_ptr<TextFlow> chain = TextLayout::ToFlows(*layout);
        if (chain) {
            TextFlow* tail = chain.get();
            while (tail->m_next) tail = tail->m_next;
            if (last) {
                last->m_next = chain.release();
            } else {
                first = std::move(chain);
            }
            last = tail;
        }
        if (FlowBuildCancelled(cancel)) break;
    }
    return first;
}

}  // namespace kzr::PDF
