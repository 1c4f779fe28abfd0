// Zoned blocks going onto the page: their own text laid out first, then
// into a line or into the layout of the page's dominant direction.
#include "PDF/Text/ZonedBlockPlacement.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "Common/Exception.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/RunJoin.h"
#include "PDF/Text/TextLimits.h"
#include "PDF/Text/ZoneGeometry.h"

namespace kzr::PDF {

namespace {

int PlacementQuarterTurns(int value) noexcept { return ((value % 4) + 4) % 4; }

// Zone kinds that never go into a line: table, header, footer, footnote.
bool PlacementStandsApart(const ZonedBlock& zone) noexcept { return zone.m_zone_kind >= 7 && zone.m_zone_kind <= 10; }

// The zone's quad from its page rectangle with the corners ordered for the
// rotation between the page and the zone's reading frame.
void PlacementOrientQuad(ZonedBlock& zone, const Rect& page_rect, int page_rotation, int to_page) noexcept {
    Rect r = page_rect;
    OrientForRotation(r, page_rotation, to_page);
    zone.m_quad.Set(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2);
}

// The zone's rectangle in the reading frame of direction: turned, with
// the companion value cleared, or, unturned, normalised with its own.
RectRecord PlacementFrameRect(const RectRecord& page, int direction) noexcept {
    RectRecord r = page;
    if (direction != 0) {
        r.m_rect = RotateRectByQuarterTurns(page.m_rect, direction);
        r.m_tag = 0;
    } else {
        r.m_rect.Normalize();
    }
    return r;
}

// Takes steps from the page's budget for trying zones against lines; false,
// with one warning for the page, once it is spent.
bool PlacementTakeSteps(UInt64& used, UInt64 steps) {
    if (used > kMaxZoneSteps) return false;
    if (kMaxZoneSteps - used < steps) {
        used = kMaxZoneSteps + 1;
        KZR_WARN("steps <= kMaxZoneSteps", "Zones placed as blocks of their own after %llu steps",
                 static_cast<unsigned long long>(kMaxZoneSteps));
        return false;
    }
    used += steps;
    return true;
}

// Puts the holder's zone between two runs of the line, before the run
// after its left edge: the pair (r, s) is the last one whose r starts at
// or before the zone; the zone goes between them when it starts past r's
// end or ends within s. Taking the first pair that passes that test, as a
// plain walk would, puts every zone right of the first run's end after
// that run, tearing words apart on real pages. Never at either end; the
// zone's first fragment gets the break flags. The line's rectangle and
// sizes are left as they are.
bool PlacementInsertBetweenRuns(BlockPtr& holder, TLine& line) {
    auto* zone = dynamic_cast<ZonedBlock*>(holder.get());
    if (!zone || line.m_runs.size() < 2) return false;
    const Rect& z = zone->m_rect;
    auto place = line.m_runs.end();
    for (auto s = std::next(line.m_runs.begin()); s != line.m_runs.end(); ++s) {
        if (z.x1 >= (*std::prev(s))->m_rect.x1) place = s;
    }
    if (place == line.m_runs.end()) return false;
    const TRun& r = **std::prev(place);
    if (!(z.x1 >= r.m_rect.x2 || (*place)->m_rect.x2 >= z.x2)) return false;
    if (!zone->m_frags.empty()) zone->m_frags.front().m_flags |= WordFrag::e_break_before | WordFrag::e_break_after;
    line.m_runs.insert(place, zone);
    (void)holder.release();
    return true;
}

// Puts the holder's zone into the first page line, in layout order, that it
// overlaps by most of its height or the line's and that it does not dwarf.
// True when a line took it; otherwise the zone is as it came.
bool PlacementIntoLine(LayoutBuilder& builder, BlockPtr& holder, ZonedBlock& zone, const RectRecord& page) {
    const int page_rotation = PlacementQuarterTurns(builder.m_page_rotation);
    for (const std::shared_ptr<TextLayout>& layout : builder.m_layouts) {
        if (!layout) continue;
        const int dir = LayoutDirection(layout->m_orientation);
        const RectRecord r = PlacementFrameRect(page, dir);
        const int to_page = PlacementQuarterTurns(page_rotation - dir);
        const double rw = r.m_rect.x2 - r.m_rect.x1;
        const double rh = r.m_rect.y2 - r.m_rect.y1;
        for (Block* block : layout->m_blocks) {
            if (!PlacementTakeSteps(builder.m_zone_steps, 1)) return false;
            if (!block) continue;
            // The overlap first: most blocks of a page are far from a zone.
            const double gx = IntervalGap(block->m_rect.x1, block->m_rect.x2, r.m_rect.x1, r.m_rect.x2);
            const double gy = IntervalGap(block->m_rect.y1, block->m_rect.y2, r.m_rect.y1, r.m_rect.y2);
            if (!(gx < 0.0 && gy < 0.0)) continue;
            auto* line = dynamic_cast<TLine*>(block);
            if (!line) continue;
            const double lh = std::fabs(line->m_rect.y2 - line->m_rect.y1);
            if (!(rh < 2.0 * lh)) continue;
            if (!(-gy > 0.6 * rh || -gy > 0.6 * lh)) continue;
            // Either insertion walks the line's runs.
            if (!PlacementTakeSteps(builder.m_zone_steps, line->m_runs.size())) return false;

            zone.m_rect = r.m_rect;
            zone.m_rect_tag = r.m_tag;
            zone.m_page_rotation = to_page;
            // A zone within the line's extent goes between two of its runs.
            const bool took =
                -gx != rw ? TLine::InsertZoneAtStart(holder, *line) : PlacementInsertBetweenRuns(holder, *line);
            if (took) {
                if (page_rotation != 0 || dir != 0) PlacementOrientQuad(zone, page.m_rect, page_rotation, to_page);
                return true;
            }
            zone.m_rect = page.m_rect;
            zone.m_rect_tag = page.m_tag;
        }
    }
    return false;
}

}  // namespace

void FreeTextLayout(TextLayout* layout) noexcept { delete layout; }

std::shared_ptr<TextLayout> MakeSharedTextLayout(TextLayout* layout) {
    // The shared pointer's constructor frees the layout through the deleter
    // when it cannot allocate its control block.
    return std::shared_ptr<TextLayout>(layout, FreeTextLayout);
}

void OrientForRotation(Rect& rect, int a, int b) noexcept {
    const double min_x = std::min(rect.x1, rect.x2);
    const double max_x = std::max(rect.x1, rect.x2);
    const double min_y = std::min(rect.y1, rect.y2);
    const double max_y = std::max(rect.y1, rect.y2);
    const int k = PlacementQuarterTurns(a - b);
    const bool swap_x = k == 1 || k == 2;
    const bool swap_y = k == 2 || k == 3;
    rect.x1 = swap_x ? max_x : min_x;
    rect.x2 = swap_x ? min_x : max_x;
    rect.y1 = swap_y ? max_y : min_y;
    rect.y2 = swap_y ? min_y : max_y;
}

int LayoutDirection(Int8 orientation) noexcept {
    switch (orientation) {
        case 10: return 1;
        case 20: return 2;
        case 30: return 3;
        default: return 0;
    }
}

void LayoutBuilder::PlaceZonedBlock(BlockPtr& holder, int direction) {
    auto* zone = dynamic_cast<ZonedBlock*>(holder.get());
    if (!zone) return;
    if (zone->m_use_layouts) {
        // The parked runs go through the normal grouping; the flush delivers
        // their paragraphs into the zone's own layouts.
        struct CurrentZoneReset {
            LayoutBuilder& m_builder;
            ~CurrentZoneReset() { m_builder.m_current_zone = nullptr; }
        } reset{*this};
        m_current_zone = zone;
        while (!zone->m_parked.empty()) {
            ParkedRun& record = zone->m_parked.front();
            BlockPtr run = std::move(record.m_block);
            AddBlock(run, record.m_state, record.m_right_to_left, record.m_in_actual_text);
            run.reset();
            zone->m_parked.pop_front();
        }
        FlushOpenBlocks();
        m_open_blocks.clear();
        m_last_block = nullptr;
        m_front_block = nullptr;
        m_current_zone = nullptr;

        UInt64 count = 0;
        bool first = true;
        for (TextLayout* layout : zone->m_layouts.m_list) {
            if (!layout || layout->m_blocks.empty()) continue;
            for (const Block* block : layout->m_blocks) {
                ++count;
                zone->m_size += block->m_size;
                if (first) {
                    zone->m_text_rect = block->m_rect;
                    first = false;
                } else {
                    zone->m_text_rect.Union(block->m_rect);
                }
            }
            layout->Regroup(nullptr);
        }
        // A zone whose layouts stayed empty keeps its size of 0.
        if (count > 0) zone->m_size /= static_cast<double>(count);
    }
    AddZonedBlock(holder, direction);
}

void LayoutBuilder::AddZonedBlock(BlockPtr& holder, int direction) {
    auto* zone = dynamic_cast<ZonedBlock*>(holder.get());
    if (!zone) return;
    if (direction < 0 || direction > 3) direction = 0;
    const int page_rotation = PlacementQuarterTurns(m_page_rotation);
    const RectRecord page{zone->m_rect, zone->m_rect_tag};

    if (!zone->m_use_layouts && !PlacementStandsApart(*zone) && PlacementIntoLine(*this, holder, *zone, page))
        return;

    // A block of its own in the layout of the dominant direction.
    const Int8 code = static_cast<Int8>(direction * 10);
    TextLayout* target = m_layout_by_orientation[code];
    if (!target) {
        std::shared_ptr<TextLayout> made = MakeSharedTextLayout(new TextLayout(m_flags, code, true));
        m_layouts.push_back(made);
        target = made.get();
        m_layout_by_orientation[code] = target;
    }
    const RectRecord r = PlacementFrameRect(page, direction);
    zone->m_rect = r.m_rect;
    zone->m_rect_tag = r.m_tag;
    zone->m_page_rotation = PlacementQuarterTurns(page_rotation - direction);
    if (page_rotation != 0 || direction != 0)
        PlacementOrientQuad(*zone, page.m_rect, page_rotation, zone->m_page_rotation);
    target->m_blocks.push_back(zone);
    (void)holder.release();
}

}  // namespace kzr::PDF
