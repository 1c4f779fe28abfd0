#include "Layout/Paginate/LineRanges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Common/icu/BIDIwrap.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {


Int32 SnapToFloatGrid(Int32 value, double scale) {
    if (!(scale > 0.0) || !std::isfinite(scale)) return value;
    return RoundHalfEvenSaturated(double(RoundHalfEvenSaturated(double(value) * scale)) / scale);
}

std::vector<LineRange> SelectLineRanges(const std::vector<LineRange>& free_runs, bool rtl) {
    std::vector<LineRange> ranges;
    for (size_t i = 1; i < free_runs.size(); ++i) {
        if (free_runs[i].m_length < kMinLineRangeLength) continue;
        ranges.push_back(free_runs[i]);
    }
    if (rtl) std::reverse(ranges.begin(), ranges.end());
    return ranges;
}

void DropEmptyRanges(std::vector<LineRange>& ranges) {
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(), [](const LineRange& r) { return r.m_length <= 0; }),
                 ranges.end());
}

bool SameLineRanges(const std::vector<LineRange>& current, const std::vector<LineRange>& recomputed,
                    Int64 full_length, Int32 recomputed_shift, Int32 current_shift, bool clear_all) {
    const bool plain = recomputed.size() == 1 && Int64(recomputed[0].m_length) == full_length;
    const size_t count = plain ? 0 : recomputed.size();
    if (count != current.size()) return false;
    if (recomputed_shift > 0 && current_shift == 0 && !clear_all) return false;
    for (size_t i = 0; i < count; ++i) {
        if (!(current[i] == recomputed[i])) return false;
    }
    return true;
}

void MirrorRanges(const LineRangeFrame& frame, std::vector<LineRange>& ranges) {
    if (!frame.m_rtl || frame.m_mirror_suppressed) return;
    const Int64 left = Int64(frame.m_line_start) - frame.m_left_indent;
    const Int64 right = Int64(frame.m_line_start) + frame.m_line_width + frame.m_right_indent;
    for (LineRange& r : ranges) r.m_start = SaturateToInt32(left + right - (Int64(r.m_start) + r.m_length));
}

void ClipRangesStart(const LineRangeFrame& frame, Int32 indent, std::vector<LineRange>& ranges) {
    Int64 limit = frame.m_line_start;
    if (indent <= 0 && !frame.m_indent_at_end) limit += indent;
    const Int32 outer = SnapToFloatGrid(SaturateToInt32(Int64(frame.m_line_start) - frame.m_left_indent),
                                        frame.m_snap_scale);
    for (LineRange& r : ranges) {
        if (r.m_start < limit || outer >= r.m_start) {
            const Int64 end = Int64(r.m_start) + r.m_length;
            r.m_start = SaturateToInt32(limit);
            r.m_length = SaturateToInt32(std::max<Int64>(0, end - limit));
        }
    }
}

void ClipRangesEnd(const LineRangeFrame& frame, Int32 indent, std::vector<LineRange>& ranges) {
    Int64 limit = Int64(frame.m_line_start) + frame.m_line_width;
    if (indent <= 0 && frame.m_indent_at_end) limit -= indent;
    const Int32 outer = SnapToFloatGrid(
        SaturateToInt32(Int64(frame.m_line_start) + frame.m_line_width + frame.m_right_indent), frame.m_snap_scale);
    for (LineRange& r : ranges) {
        const Int64 end = Int64(r.m_start) + r.m_length;
        if (end > limit || end >= outer) r.m_length = SaturateToInt32(std::max<Int64>(0, limit - r.m_start));
    }
}

void ApplyFirstLineIndent(const LineRangeFrame& frame, Int32 indent, std::vector<LineRange>& ranges) {
    if (indent <= 0 || ranges.empty()) return;
    const size_t n = ranges.size();
    for (size_t k = 0; k < n; ++k) {
        LineRange& r = ranges[frame.m_rtl ? n - 1 - k : k];
        if (frame.m_indent_at_end) {
            if (r.m_length < indent) {
                r.m_length = 0;
                continue;
            }
            r.m_length -= indent;
            return;
        }
        r.m_start = SaturateToInt32(Int64(r.m_start) + indent);
        if (r.m_length >= indent) {
            r.m_length -= indent;
            return;
        }
        r.m_length = 0;
    }
}

void DistributeEvenly(Int32 amount, UInt32 count, std::vector<Int32>& out) {
    if (count == 0) return;
    const Int64 q = Int64(amount) / Int64(count);
    const Int64 r = Int64(amount) % Int64(count);
    const UInt64 extra = UInt64(r < 0 ? -r : r);
    out.reserve(out.size() + count);
    for (UInt32 i = 0; i < count; ++i) {
        Int64 v = q;
        if (i < extra) v += r > 0 ? 1 : -1;
        out.push_back(Int32(v));
    }
}

bool JustifyLine(JustifyRecord& record, Int32 free_space, bool allow) {
    const Int32 room = SaturateToInt32(Int64(free_space) - record.m_used);
    bool spread = false;
    if (record.m_gaps > 0 && (room < 0 || allow)) {
        record.m_justified = true;
        const size_t kept = record.m_amounts.size() - std::min<size_t>(record.m_line_entries, record.m_amounts.size());
        record.m_amounts.resize(kept);
        DistributeEvenly(room, record.m_gaps, record.m_amounts);
        spread = true;
    }
    record.m_line_entries = 0;
    record.m_gaps = 0;
    record.m_used = 0;
    record.m_ready = true;
    return spread;
}

LineAlignShift ComputeLineAlignment(const LineAlignInput& in) {
    Int32 code = in.m_code;
    const bool mirrored_mode = in.m_layout_mode == 1 || in.m_layout_mode == 3;
    // Lines run left to right in mode 0 too: a right-to-left paragraph
    // starts at the right there as well.
    if (in.m_rtl && (mirrored_mode || in.m_layout_mode == 0)) {
        if (code == AlignStart || code == AlignJustify) code = AlignEnd;
        else if (code == AlignEnd) code = AlignStart;
    }
    Int32 b = 0;
    if (in.m_justified && !in.m_last_line) {
        if (in.m_rtl && mirrored_mode) b = in.m_free_space;
    } else if (code == AlignEnd) {
        b = in.m_free_space;
    } else if (code == AlignCentre) {
        b = in.m_free_space / 2;
    }
    LineAlignShift out;
    if (b < 0 && in.m_items_placed == 1) return out;
    out.m_amount = b;
    const bool forward = (in.m_direction & 3) == 2 || (in.m_direction & 3) == 3;
    out.m_move = forward ? b : SaturateToInt32(-Int64(b));
    return out;
}

}  // namespace kzr::Layout

// ---- the line builder's ranges --------------------------------------------------------------------------

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/LineBuilder.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/ContentBlock.h"

namespace kzr::Layout {

namespace {

UInt8 RangesInlineDir(const PaginationContext& context) { return context.m_cross_side & 3; }
UInt8 RangesBlockDir(const PaginationContext& context) { return context.m_flow_side & 3; }

// The band of a line in page units: the inline extent around the cursor and,
// from the cursor on in the block direction, the line's height.
LayoutRect RangesBandRect(const PaginationContext& context, const BoxExtent& band) {
    const UInt8 sd = RangesBlockDir(context);
    const Int64 height = Int64(band.m_extent[sd]) + band.m_extent[Opposite(sd)];
    Int64 x = Int64(context.m_x) - band.m_extent[eLeftDir];
    Int64 y = Int64(context.m_y) - band.m_extent[eUpDir];
    Int64 w = Int64(band.m_extent[eLeftDir]) + band.m_extent[eRightDir];
    Int64 h = Int64(band.m_extent[eUpDir]) + band.m_extent[eDownDir];
    if (sd == eDownDir) {
        y = context.m_y;
        h = height;
    } else if (sd == eUpDir) {
        y = Int64(context.m_y) - height;
        h = height;
    } else if (sd == eRightDir) {
        x = context.m_x;
        w = height;
    } else {
        x = Int64(context.m_x) - height;
        w = height;
    }
    return LayoutRect{SaturateToInt32(x), SaturateToInt32(y), SaturateToInt32(w), SaturateToInt32(h)};
}

// The free runs of a band beside the page's floats, the band first (as SelectLineRanges takes them). A band
// that no float meets has none: the band is the line.
std::vector<LineRange> RangesFreeRunsOfBand(PaginationContext& context, const LayoutRect& rect) {
    std::vector<LineRange> out;
    FloatManager* floats = context.Core().m_float_manager.get();
    // Floats carried over a restart leave no records but keep their area.
    if (floats == nullptr || (floats->StoredFloats().empty() && floats->FloatArea().Empty()) || rect.width <= 0)
        return out;
    std::vector<FloatRun> runs;
    floats->FreeRunsOfRect(rect, runs);
    // The manager answers the free spans, after a leading empty run when it has one; a single span over the
    // whole band means nothing is in the way.
    size_t first = 0;
    if (!runs.empty() && runs[0].length == 0) first = 1;
    if (runs.size() - first == 1 && runs[first].x == rect.x && runs[first].length == rect.width) return out;
    out.reserve(runs.size() - first + 1);
    out.push_back(LineRange{rect.x, rect.width});
    for (size_t i = first; i < runs.size(); ++i) out.push_back(LineRange{runs[i].x, runs[i].length});
    return out;
}

// The nearest edge, past the band's leading side in the block direction, of
// an active stored float the band meets: a bottom edge for lines that stack
// downwards, a top edge upwards, a right or left edge for vertical lines.
// `edge` is the distance to move the band by.
bool RangesNextFloatEdge(PaginationContext& context, const LayoutRect& rect, UInt8 block_dir, Int64& distance) {
    FloatManager* floats = context.Core().m_float_manager.get();
    if (floats == nullptr) return false;
    const Int64 top = rect.y;
    const Int64 bottom = Int64(rect.y) + std::max(1, rect.height);
    const Int64 left = rect.x;
    const Int64 right = Int64(rect.x) + std::max(1, rect.width);
    bool found = false;
    Int64 best = 0;
    for (const PlacedFloatRecord& f : floats->StoredFloats()) {
        if ((f.m_flags & PlacedFloatRecord::eActive) == 0) continue;
        const Int64 f_top = f.m_rect.y;
        const Int64 f_bottom = Int64(f.m_rect.y) + f.m_rect.height;
        const Int64 f_left = f.m_rect.x;
        const Int64 f_right = Int64(f.m_rect.x) + f.m_rect.width;
        if (f_bottom <= top || f_top >= bottom || f_right <= left || f_left >= right) continue;
        Int64 d = 0;
        switch (block_dir) {
            case eDownDir: d = f_bottom - top; break;
            case eUpDir: d = bottom - f_top; break;
            case eRightDir: d = f_right - left; break;
            default: d = right - f_left; break;
        }
        if (d <= 0) continue;
        if (!found || d < best) best = d;
        found = true;
    }
    if (found) distance = best;
    return found;
}

// Floats carried over a restart keep their area but not their records, so
// no edge is known: the band steps on by its own depth while it stays on the
// page (the caller bounds the rounds).
bool RangesStepPastCarriedArea(PaginationContext& context, const LayoutRect& rect, UInt8 block_dir, Int64& distance) {
    FloatManager* floats = context.Core().m_float_manager.get();
    if (floats == nullptr || !floats->StoredFloats().empty() || floats->FloatArea().Empty()) return false;
    const LayoutRect page = floats->PageRect();
    const bool vertical = (block_dir & 1) == 0;
    const Int64 depth = std::max<Int64>(1, vertical ? rect.width : rect.height);
    const Int64 start = vertical ? rect.x : rect.y;
    const Int64 low = vertical ? page.x : page.y;
    const Int64 high = low + (vertical ? page.width : page.height);
    const bool forward = (block_dir & 2) != 0;
    if (forward ? start + depth >= high : start - depth < low) return false;
    distance = depth;
    return true;
}

// Layout mode 1 of a layout version below 15 keeps rules of its own.
bool RangesLegacyMode1(const PaginationContext& context) {
    const PaginationContextCore& core = context.Core();
    return core.m_document && core.m_document->LayoutMode() == 1 && !(core.m_layout_version >= 15.0);
}

}  // namespace

void LineBuilder::SetupLineRanges(PaginationContext& context, const BoxExtent& extents, Int32 first_line_offset) {
    m_current_range = m_next_range = m_range_count = 0;
    m_ranges_narrowed = false;
    BoxExtent band;
    const UInt8 sd = RangesBlockDir(context);
    const Int64 margin = std::max(0, context.m_available.m_margin[Opposite(sd)]);
    const Int32 shift = ComputeLineRanges(context, extents, first_line_offset, m_ranges, band);
    m_float_shift = shift;
    if (shift != 0) {
        // The band was looked for below the pending margin: moved past the floats, the line's top is
        // the band's, the margin spent. The acceptance adds the space before itself.
        const Int64 total = Int64(shift) + margin;
        m_float_shift = SaturateToInt32(std::max<Int64>(1, total - m_line_space_before));
        BoxExtent& a = context.m_available;
        a.m_extent[sd] = SaturateToInt32(Int64(a.m_extent[sd]) - total);
        Int32& cursor = (sd & 1) ? context.m_y : context.m_x;
        cursor = SaturateToInt32(Int64(cursor) + ((sd & 2) ? total : -total));
        a.m_extent[Opposite(sd)] = 0;
        a.m_margin[Opposite(sd)] = 0;
    }
    const Int64 full = Int64(m_start_indent) + m_end_indent + m_line_length;
    if (!m_ranges.empty() && Int64(m_ranges[0].m_length) != full) {
        m_ranges_narrowed = true;
        m_range_count = UInt32(m_ranges.size());
        m_next_range = m_right_to_left ? m_range_count - 1 : 0;
        NextRange(context, true);
    } else {
        m_range_count = 0;
    }
}

Int32 LineBuilder::ComputeLineRanges(PaginationContext& context, const BoxExtent& extents, Int32 first_line_offset,
                                     std::vector<LineRange>& ranges, BoxExtent& band) {
    ranges.clear();
    const UInt8 id = RangesInlineDir(context);
    const UInt8 sd = RangesBlockDir(context);
    band = BoxExtent{};
    band.m_extent[id] = context.m_available.m_extent[id];
    band.m_extent[Opposite(id)] = context.m_available.m_extent[Opposite(id)];
    band.m_extent[sd] = extents.m_extent[sd];
    band.m_extent[Opposite(sd)] = extents.m_extent[Opposite(sd)];
    const bool legacy = RangesLegacyMode1(context);
    if (legacy) {
        // Older documents of this mode measure the band with the spacing
        // around the line.
        band.m_extent[sd] = SaturateToInt32(Int64(band.m_extent[sd]) + extents.m_margin[sd]);
        band.m_extent[Opposite(sd)] =
            SaturateToInt32(Int64(band.m_extent[Opposite(sd)]) + extents.m_margin[Opposite(sd)]);
    }
    const UInt32 either = context.m_flags[0] | context.m_flags[1];
    if ((either & 0x1020u) != 0) return 0;
    if (legacy && (either & 0x400u) != 0) return 0;
    Int64 moved = 0;
    LayoutRect rect = RangesBandRect(context, band);
    // The line lands below the margin still pending before it (space before, the gap above).
    if (const Int32 margin = std::max(0, context.m_available.m_margin[Opposite(sd)]); margin > 0) {
        if (sd & 1) rect.y = SaturateToInt32(Int64(rect.y) + ((sd & 2) ? margin : -Int64(margin)));
        else rect.x = SaturateToInt32(Int64(rect.x) + ((sd & 2) ? margin : -Int64(margin)));
    }
    // Bounded: every round moves the band below one more float edge.
    for (int round = 0; round < 4096; ++round) {
        const std::vector<LineRange> runs = RangesFreeRunsOfBand(context, rect);
        if (runs.empty()) break;
        ranges.clear();
        // The runs come in page order. A right-to-left line fills them from the last, so from the right;
        // laid again in display order it fills them from the left.
        if (!m_clear_all) ranges = SelectLineRanges(runs, m_right_to_left && m_reordering_pass);
        AdjustRanges(context, ranges, first_line_offset);
        if (!legacy) DropEmptyRanges(ranges);
        if (!ranges.empty()) break;
        Int64 step = 0;
        if (!RangesNextFloatEdge(context, rect, sd, step) && !RangesStepPastCarriedArea(context, rect, sd, step)) break;
        moved += step;
        // The band moves along the block direction, past the float.
        if (sd & 1) rect.y = SaturateToInt32(Int64(rect.y) + ((sd & 2) ? step : -step));
        else rect.x = SaturateToInt32(Int64(rect.x) + ((sd & 2) ? step : -step));
    }
    return SaturateToInt32(moved);
}

void LineBuilder::AdjustRanges(PaginationContext& context, std::vector<LineRange>& ranges, Int32 first_line_offset) {
    LineRangeFrame frame;
    frame.m_line_start = m_line_start;
    frame.m_line_width = m_line_length;
    frame.m_left_indent = m_start_indent;
    frame.m_right_indent = m_end_indent;
    // The first range of a right-to-left line is the last of the runs in page order, the first once
    // they are reversed for the line laid again; its first-line indent comes off its right end.
    frame.m_rtl = m_right_to_left && !m_reordering_pass;
    frame.m_indent_at_end = m_right_to_left;
    // The free runs lie where the line is drawn: mirrored, a float's side would swap.
    frame.m_mirror_suppressed = true;
    MirrorRanges(frame, ranges);
    ClipRangesStart(frame, first_line_offset, ranges);
    ClipRangesEnd(frame, first_line_offset, ranges);
    ApplyFirstLineIndent(frame, first_line_offset, ranges);
}

bool LineBuilder::RangesUnchanged(const BoxExtent& extents) {
    if (!m_parent_context) return true;
    PaginationContext scratch = *m_parent_context;
    scratch.m_depth = m_parent_context->m_depth + 1;
    std::vector<LineRange> recomputed;
    BoxExtent band;
    const Int32 shift = ComputeLineRanges(scratch, extents, m_first_line_offset, recomputed, band);
    const std::vector<LineRange> current(m_ranges.begin(), m_ranges.begin() + std::min<size_t>(m_range_count, m_ranges.size()));
    return SameLineRanges(current, recomputed, Int64(m_start_indent) + m_end_indent + m_line_length, shift,
                          m_float_shift, m_clear_all);
}

void LineBuilder::StartRange(PaginationContext& context, const LineRange& range, UInt32 index) {
    m_range_rect = range;
    m_range_origin = m_range_advance;
    m_range_decoration_start = m_decoration_runs.size();
    m_last_placed = nullptr;
    m_range_box.DiscardContentBlock();
    m_range_box = ResultBox();
    m_range_box.Reset(&m_line_bb);
    m_range_box.Block().SetHeaderInt(6);

    const UInt8 id = RangesInlineDir(context);
    BoxExtent& a = context.m_available;
    const Int64 cursor = (id & 1) ? context.m_y : context.m_x;
    const UInt8 low = (id & 1) ? eUpDir : eLeftDir;
    const UInt8 high = (id & 1) ? eDownDir : eRightDir;
    a.m_margin[low] = 0;
    a.m_margin[high] = 0;
    // The area relative to the cursor: negative behind it when the range starts ahead.
    a.m_extent[low] = SaturateToInt32(cursor - range.m_start);
    a.m_extent[high] = SaturateToInt32(Int64(range.m_start) + range.m_length - cursor);

    if (m_range_counters.size() < size_t(index) + 1) m_range_counters.resize(size_t(index) + 1, 0);
    // A line laid in visual order tells the output its visual runs, from the last to the first, a
    // right-to-left run's length negated.
    // Each range was reordered by itself: its own runs.
    if (!m_reordering_pass) m_range_texts.StartRangeRecord(index);
    if (m_reordering_pass && m_range_box.IsValid()) {
        std::string text = "{{R2LLineLen}}";
        if (const std::vector<BidiVisualRun>* runs = m_range_texts.RunsOfRange(FirstPassRange(index))) {
            for (size_t r = runs->size(); r-- > 0;) {
                const BidiVisualRun& run = (*runs)[r];
                text += std::to_string(run.m_direction != 0 ? -Int64(run.m_length) : Int64(run.m_length));
                text += ',';
            }
        }
        m_range_box.Block().Signal(StringRef(text));
    }
    if (m_rebuild_pass) {
        m_range_slice.clear();
        bool in_run = false;
        for (const MarkedSpan& span : m_marked_spans) {
            if (span.m_range == m_next_range) {
                m_range_slice.push_back(span);
                in_run = true;
            } else if (in_run) {
                break;
            }
        }
    }
}

bool LineBuilder::NextRange(PaginationContext& context, bool first_range) {
    UInt32 index = m_next_range;
    while (index < m_range_count && m_reordering_pass && index < m_range_skip.size() && m_range_skip[index] != 0)
        index = m_right_to_left ? index - 1 : index + 1;
    if (index >= m_range_count || index >= m_ranges.size()) return false;
    m_current_range = index;
    m_next_range = m_right_to_left ? index - 1 : index + 1;
    if (!first_range) {
        CloseRange(context);
        if (!m_justification_pass && m_justified) JustifySegment(context, m_hard_break);
    }
    StartRange(context, m_ranges[index], index);
    return true;
}

void LineBuilder::CloseRange(PaginationContext& context) {
    if (!m_current_el) m_hard_break = true;
    if (!m_range_box.IsValid()) return;
    const UInt8 id = RangesInlineDir(context);
    // A segment behind a tab still open when the range ends ends with it.
    FinishTabSegment(context);
    FlushPostResizeBoxes(context);
    MarkLineEnd(context);
    if (m_last_placed) TrimTrailingAdvance(context, m_last_placed);
    // Comments still open cover this range up to its end; before the
    // alignment, whose shift is not the range's text.
    EmitOpenCommentAreas(context);
    AlignRange(context);
    m_line_bb.m_flags |= m_range_box.m_flags;
    m_line_bb.MergeChildExtent(m_range_box, IntVec2{});
    const Int32 d = SaturateToInt32(Int64(m_range_advance) - std::max(0, m_range_origin));
    const Int32 back = (id & 2) ? -d : d;
    if (id & 1) {
        m_range_box.Block().MoveTo(0, back);
    } else {
        m_range_box.Block().MoveTo(back, 0);
    }
    m_range_box.FinalizeContent();
    m_line_bb.AddChildContent(m_range_box);
    if (m_range_box.m_content.IsValid()) m_range_box.ReleaseContent();
    if (id & 1) {
        m_line_bb.Block().MoveTo(0, -back);
    } else {
        m_line_bb.Block().MoveTo(-back, 0);
    }
}

}  // namespace kzr::Layout
