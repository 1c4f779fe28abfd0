#pragma once
// The free inline intervals of a line beside floats, and what the line
// builder does to them: mirroring for right-to-left lines, clipping to the
// indents, the first-line indent, the alignment shift of a finished line and
// the spreading of room over the gaps of a justified one. Lengths are layout
// units (1/40 point); sums are taken in 64 bits and saturated.
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

// One free inline interval of a line.
struct LineRange {
    Int32 m_start = 0;
    Int32 m_length = 0;
    bool operator==(const LineRange& other) const { return m_start == other.m_start && m_length == other.m_length; }
};

// Shorter free intervals are not used for text (18 points).
inline constexpr Int32 kMinLineRangeLength = 720;

// A length snapped to the float raster of the given scale (cells per unit);
// unchanged for a scale that is not positive and finite.
Int32 SnapToFloatGrid(Int32 value, double scale);

// The line's geometry the range operations read.
struct LineRangeFrame {
    Int32 m_line_start = 0;
    Int32 m_line_width = 0;
    Int32 m_left_indent = 0;
    Int32 m_right_indent = 0;
    bool m_rtl = false;
    bool m_mirror_suppressed = false;
    // The first-line indent is taken from the end of the first range.
    bool m_indent_at_end = false;
    double m_snap_scale = 0.0;
};

// The free runs of a band as ranges: the runs after the first one (the band
// itself), without those shorter than kMinLineRangeLength; reversed for a
// right-to-left line.
std::vector<LineRange> SelectLineRanges(const std::vector<LineRange>& free_runs, bool rtl);
// After the indents: ranges left without room.
void DropEmptyRanges(std::vector<LineRange>& ranges);

// Whether ranges recomputed for other line extents are those the line has:
// `full_length` (indents plus line length) makes a single recomputed range
// count as none; a recomputation that had to move the line down while the
// line itself was not moved differs, unless clear-all is in force.
bool SameLineRanges(const std::vector<LineRange>& current, const std::vector<LineRange>& recomputed,
                    Int64 full_length, Int32 recomputed_shift, Int32 current_shift, bool clear_all);

void MirrorRanges(const LineRangeFrame& frame, std::vector<LineRange>& ranges);
void ClipRangesStart(const LineRangeFrame& frame, Int32 indent, std::vector<LineRange>& ranges);
void ClipRangesEnd(const LineRangeFrame& frame, Int32 indent, std::vector<LineRange>& ranges);
void ApplyFirstLineIndent(const LineRangeFrame& frame, Int32 indent, std::vector<LineRange>& ranges);

// Appends `count` amounts that sum to `amount`, the remainder one each on
// the first entries.
void DistributeEvenly(Int32 amount, UInt32 count, std::vector<Int32>& out);

// Room spread over the gaps of justified lines: one amount per gap, earlier
// lines' amounts first; the per-line fields describe the line being built.
struct JustifyRecord {
    std::vector<Int32> m_amounts;
    UInt32 m_line_entries = 0;  // amounts appended for the current line
    UInt32 m_gaps = 0;          // gaps of the current line
    Int32 m_used = 0;           // width the current line uses
    bool m_justified = false;
    bool m_ready = false;
};

// Spreads free_space - used over the line's gaps when there are gaps and the
// room is negative (always compressed) or justification is allowed; returns
// whether it did. The per-line fields are reset in every case.
bool JustifyLine(JustifyRecord& record, Int32 free_space, bool allow);

// Paragraph alignment codes.
enum LineAlignCode : Int32 { AlignStart = 1, AlignEnd = 2, AlignCentre = 3, AlignJustify = 4 };

struct LineAlignInput {
    Int32 m_code = AlignStart;
    bool m_rtl = false;
    Int32 m_layout_mode = 0;
    Int32 m_free_space = 0;
    bool m_justified = false;
    bool m_last_line = true;
    UInt32 m_direction = 2;  // the line's direction: left 0, up 1, right 2, down 3
    Int32 m_items_placed = 0;
};

struct LineAlignShift {
    Int32 m_amount = 0;  // the extent the line box grows by on the side opposite its direction
    Int32 m_move = 0;    // signed move along the line's axis
};

LineAlignShift ComputeLineAlignment(const LineAlignInput& in);

}  // namespace kzr::Layout
