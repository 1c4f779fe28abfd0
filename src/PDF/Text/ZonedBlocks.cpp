// Zoned blocks: the placeholder run of a zone, its join cost, the text that
// zones take out of the page layouts, and the anchors of inline zones.
#include "PDF/Text/ZonedBlocks.h"

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Text/GlyphContext.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/LayoutStats.h"
#include "PDF/Text/RunJoin.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

namespace {

// A cost that never joins.
constexpr double kZoneNoJoin = 1000000.0;

// The placeholder character and content offset of a zone's glyph.
constexpr UInt16 kZoneGlyphChar = 0xFFFF;
constexpr Int32 kZoneGlyphOffset = -3;

using ZoneLinePtr = std::unique_ptr<TLine, BlockDeleter>;
using ZoneParaPtr = std::unique_ptr<TPara, BlockDeleter>;

double ZoneBlockHeight(const Block& block) noexcept { return std::fabs(block.m_rect.y2 - block.m_rect.y1); }
double ZoneBlockWidth(const Block& block) noexcept { return std::fabs(block.m_rect.x2 - block.m_rect.x1); }

// Runs handed to the builder one after the other are likelier neighbours.
double ZoneNeighbourFactor(const TRun& a, const TRun& b) noexcept {
    return (a.m_prev_run == &b || b.m_prev_run == &a) ? 2.0 : 1.0;
}

// The work one collection of zone text may still do (kMaxZoneSteps).
struct ZoneStepBudget {
    UInt64 m_used = 0;
    bool m_out = false;

    bool Take(UInt64 steps = 1) noexcept {
        if (m_out) return false;
        if (kMaxZoneSteps - m_used < steps) {
            m_out = true;
            return false;
        }
        m_used += steps;
        return true;
    }
};

// A line moved into a split-off paragraph is added to it with its quad
// united: some times the work of testing a line.
constexpr UInt64 kZoneMoveSteps = 4;

// The rectangle TPara::EraseLine leaves: the union of the lines left, all
// zero without lines. Recomputed once after many lines left, since one
// recomputation per line would cost the square of the paragraph's length.
void ZoneParaRecomputeRect(TPara& para) noexcept {
    if (para.m_lines.empty()) {
        para.m_rect = Rect();
        para.m_rect_tag = 0;
        return;
    }
    auto it = para.m_lines.begin();
    para.m_rect = (*it)->m_rect;
    para.m_rect_tag = (*it)->m_rect_tag;
    for (++it; it != para.m_lines.end(); ++it) para.m_rect.Union((*it)->m_rect);
}

// Unlinks from para the lines mostly inside zone, in order, into
// collected. A line taken from the paragraph's middle ends the scan: the
// lines after it move, in order, into tail. A line taken from either end
// lets the scan go on (after the first line the next one is first; after
// the last, every line before it was already found outside).
void ZoneCollectParaLines(TPara& para, const Figure& zone, std::vector<ZoneLinePtr>& collected, ZoneParaPtr& tail,
                          ZoneStepBudget& budget) {
    auto& lines = para.m_lines;
    std::size_t index = 0;  // of it among the lines left
    for (auto it = lines.begin(); it != lines.end();) {
        if (!budget.Take()) return;
        if (!BlockMostlyInside(**it, zone)) {
            ++it;
            ++index;
            continue;
        }
        const bool at_an_end = it == lines.begin() || std::next(it) == lines.end();
        // The lines after a middle one move; without the work left for
        // that, the line stays too.
        if (!at_an_end && !budget.Take(kZoneMoveSteps * (lines.size() - index - 1))) return;
        collected.emplace_back();
        collected.back().reset(*it);
        it = lines.erase(it);
        if (at_an_end) continue;

        tail.reset(new TPara());
        while (it != lines.end()) {
            tail->AddLine(*it);  // on failure the line stays in para
            it = lines.erase(it);
        }
        return;
    }
}

// The text of one layout mostly inside zone goes to zone's own layouts
// (keep) or is destroyed.
void ZoneCollectLayout(TextLayout& layout, const Figure& figure, ZonedBlock& zone, bool keep, ZoneStepBudget& budget) {
    const Int8 code = layout.m_orientation;
    auto& blocks = layout.m_blocks;
    for (auto it = blocks.begin(); it != blocks.end();) {
        if (!budget.Take()) return;
        Block* block = *it;
        if (!block) {
            ++it;
            continue;
        }
        // The geometric test first: most blocks of a page lie outside a
        // zone, and only a paragraph must be looked into then.
        const bool inside = BlockMostlyInside(*block, figure);
        auto* para = dynamic_cast<TPara*>(block);
        if (!inside && !para) {
            ++it;
            continue;
        }
        if (para) {
            std::vector<ZoneLinePtr> collected;
            ZoneParaPtr tail;
            ZoneCollectParaLines(*para, figure, collected, tail, budget);
            if (collected.empty()) {
                ++it;
                continue;
            }
            ZoneParaRecomputeRect(*para);
            for (ZoneLinePtr& line : collected) {
                if (!keep) continue;
                BlockPtr moved(line.release());
                ZonedBlock::AddToLayout(zone, moved, code);
            }
            collected.clear();
            if (tail) {
                blocks.insert(std::next(it), tail.get());
                (void)tail.release();
                ++it;  // the split-off lines are scanned next
            } else if (para->m_lines.empty()) {
                // Its lines went one by one; the empty paragraph would only
                // stretch the zone's text box to the origin.
                it = blocks.erase(it);
                DeleteBlock(para);
            } else {
                ++it;
            }
            continue;
        }
        auto* run = dynamic_cast<TRun*>(block);
        if ((run && !dynamic_cast<ZonedBlock*>(run)) || dynamic_cast<TLine*>(block)) {
            BlockPtr moved(block);
            it = blocks.erase(it);
            if (keep) ZonedBlock::AddToLayout(zone, moved, code);
            continue;
        }
        ++it;
    }
}

void ZoneCollectText(LayoutBuilder& builder, const Figure& figure, ZonedBlock& zone, bool keep,
                     ZoneStepBudget& budget) {
    for (auto it = builder.m_layouts.begin(); it != builder.m_layouts.end();) {
        TextLayout* layout = it->get();
        if (!layout) {
            ++it;
            continue;
        }
        ZoneCollectLayout(*layout, figure, zone, keep, budget);
        if (!layout->m_blocks.empty()) {
            ++it;
        } else {
            const Int8 code = layout->m_orientation;
            if (code >= 0 && code < kOrientationCount && builder.m_layout_by_orientation[code] == layout)
                builder.m_layout_by_orientation[code] = nullptr;
            it = builder.m_layouts.erase(it);
        }
        if (budget.m_out) return;
    }
}

}  // namespace

// The zoned block

ZonedBlock::ZonedBlock(UInt32 flags, const RectRecord& rect, Int64 identifier, Int32 kind, bool use_layouts,
                       double confidence)
    : TRun(kNoLastIndex) {
    const Rect& r = rect.m_rect;
    m_rect = r;
    m_rect_tag = rect.m_tag;
    m_size = 0.0;
    m_axis_aligned = true;
    m_quad.Set(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2);

    GlyphRecord glyph;
    glyph.m_rect = r;
    glyph.m_rect_tag = rect.m_tag;
    glyph.m_quad = m_quad;
    glyph.m_sel_quad = m_quad;
    glyph.m_char = kZoneGlyphChar;
    glyph.m_offset = kZoneGlyphOffset;
    glyph.m_glyph_index = 0;
    m_frags.emplace_back();
    WordFrag& word = m_frags.back();
    word.m_glyphs.push_back(glyph);
    word.m_rect = r;
    word.m_rect_tag = rect.m_tag;
    word.m_quad = m_quad;

    m_element_index = static_cast<UInt64>(identifier);
    m_glyph_count = 1;
    m_zone_kind = kind;
    m_confidence = confidence;
    m_use_layouts = use_layouts;
    m_layout_flags = flags;
}

bool ZoneKindKeepsText(Int32 kind) noexcept { return kind >= 8 && kind <= 11; }

double ZonedBlock::JoinCost(const TRun& other, UInt32) const {
    // Tables, headers, footers and footnotes, and zones laid out through
    // their own text, stand apart from lines.
    if (m_use_layouts || (m_zone_kind >= 7 && m_zone_kind <= 10)) return kZoneNoJoin;
    const double gy = IntervalGap(m_rect.y1, m_rect.y2, other.m_rect.y1, other.m_rect.y2);
    if (!(gy < 0.0)) return kZoneNoJoin;
    const double ha = ZoneBlockHeight(*this);
    const double hb = ZoneBlockHeight(other);
    if (!(-gy > 0.6 * std::fmin(ha, hb))) return kZoneNoJoin;
    if (dynamic_cast<const ZonedBlock*>(&other)) {
        if (std::fmax(ha, hb) >= 2.0 * std::fmin(ha, hb)) return kZoneNoJoin;
    } else if (ha >= 2.0 * hb) {
        return kZoneNoJoin;
    }
    const double c = (gy - 100000.0) * ZoneNeighbourFactor(*this, other);
    return c < 0.0 ? SideCost(*this, other, c) : kZoneNoJoin;
}

double ZonedBlock::SideCost(const ZonedBlock& a, const TRun& b, double) noexcept {
    const double gx = IntervalGap(a.m_rect.x1, a.m_rect.x2, b.m_rect.x1, b.m_rect.x2);
    const double s = b.m_size;
    if (dynamic_cast<const ZonedBlock*>(&b)) {
        if (std::trunc(gx) < 1.0) {
            const bool past_right = b.m_rect.x1 > a.m_rect.x1 && a.m_rect.x2 < b.m_rect.x2;
            const bool past_left = b.m_rect.x1 <= a.m_rect.x1 && a.m_rect.x2 > b.m_rect.x2;
            return (past_right || past_left) ? gx - kZoneNoJoin : kZoneNoJoin;
        }
    } else if (gx < 0.03 * s) {
        // Overprinted by more than a glyph's fraction: the more, the less
        // it is one line.
        if (gx < 0.0 && -gx > 0.3 * s) return (-gx - 0.3 * s) * 10000.0 + 1000.0;
        return gx - kZoneNoJoin;
    }
    // The glyph width comes from the other run alone; a run without glyphs
    // has only the floor.
    double glyph_width = 0.3 * s;
    if (b.m_glyph_count > 0) glyph_width = std::fmax(glyph_width, ZoneBlockWidth(b) / b.m_glyph_count);
    const double w = 1.5 * glyph_width;
    if (gx > w) return std::fabs(w - gx) * 10.0;
    return (gx - 100000.0) * ZoneNeighbourFactor(a, b);
}

bool TLine::InsertZoneAtStart(BlockPtr& holder, TLine& line) {
    auto* zone = dynamic_cast<ZonedBlock*>(holder.get());
    if (!zone || line.m_runs.empty()) return false;
    TRun* first = line.m_runs.front();
    if (!(first->m_rect.x1 > zone->m_rect.x1)) return false;
    if (first->m_rect.x1 > zone->m_rect.x2) {
        if (!(ZonedBlock::SideCost(*zone, *first, first->m_rect.x1) < 0.0)) return false;
    } else if (!(zone->m_rect.x2 < line.m_rect.x2)) {
        return false;
    }
    if (!zone->m_frags.empty())
        zone->m_frags.front().m_flags |= WordFrag::e_break_before | WordFrag::e_break_after;
    line.m_runs.push_front(zone);
    (void)holder.release();
    return true;
}

// Collecting the text in zones

void BuildZonedBlocks(LayoutBuilder& builder, const std::list<std::shared_ptr<Figure>>& zones,
                      std::list<BlockPtr>& out, bool discard_zone_text) {
    ZoneStepBudget budget;
    for (const std::shared_ptr<Figure>& figure : zones) {
        if (!figure) continue;
        const bool keep = !discard_zone_text && ZoneKindKeepsText(figure->m_kind);
        BlockPtr made(new ZonedBlock(builder.m_flags, figure->m_rect, figure->m_id, figure->m_kind, keep,
                                     figure->m_confidence));
        auto& zone = static_cast<ZonedBlock&>(*made);
        out.push_back(std::move(made));
        if (!budget.m_out) ZoneCollectText(builder, *figure, zone, keep, budget);
    }
    if (budget.m_out) {
        KZR_WARN("steps <= kMaxZoneSteps", "Text of %zu zones collected only in part after %llu steps", zones.size(),
                 static_cast<unsigned long long>(kMaxZoneSteps));
    }
}

void RemoveTextInZones(LayoutBuilder& builder, const std::list<std::shared_ptr<Figure>>& zones) {
    // Text a zone would keep goes with the zone, so discarding it at once
    // leaves the same layouts.
    std::list<BlockPtr> made;
    BuildZonedBlocks(builder, zones, made, true);
}

// Anchors

void RecordZoneAnchors(TLine& line, const UInt8* cancel) {
    const ZonedBlock* first_zone = nullptr;
    bool any_text = false;
    double ref = 0.0;
    for (const TRun* run : line.m_runs) {
        if (auto* zone = dynamic_cast<const ZonedBlock*>(run)) {
            if (!first_zone) first_zone = zone;
        } else if (!any_text || run->m_baseline > ref) {
            ref = run->m_baseline;
            any_text = true;
        }
    }
    if (!first_zone) return;
    if (!any_text) ref = first_zone->m_rect.y1;

    enum : Int32 { e_from_left = 0, e_to_right = 2, e_over_baseline = 3 };
    const TRun* prev = nullptr;
    for (auto it = line.m_runs.begin(); it != line.m_runs.end(); prev = *it, ++it) {
        if (cancel && *cancel) return;
        auto* zone = dynamic_cast<ZonedBlock*>(*it);
        if (!zone) continue;
        const auto after = std::next(it);
        const TRun* next = after == line.m_runs.end() ? nullptr : *after;
        const bool next_is_text = next && !dynamic_cast<const ZonedBlock*>(next);
        if (!prev) {
            if (next_is_text) {
                zone->m_anchors.emplace_back(e_to_right, next->m_rect.x1 - zone->m_rect.x2);
                zone->m_anchors.emplace_back(e_over_baseline, zone->m_rect.y1 - ref);
            }
        } else if (next) {
            zone->m_anchors.emplace_back(e_from_left, zone->m_rect.x1 - prev->m_rect.x2);
            zone->m_anchors.emplace_back(e_over_baseline, zone->m_rect.y1 - ref);
            if (next_is_text) zone->m_anchors.emplace_back(e_to_right, next->m_rect.x1 - zone->m_rect.x2);
        }
    }
}

}  // namespace kzr::PDF
