#include "Layout/Paginate/LineRanges.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    if (in.m_rtl && mirrored_mode) {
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
