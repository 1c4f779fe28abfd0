/*
 * Works out every coordinate of a line annotation from its end points, leader values and caption
 * measurements, without drawing. ComputeLineLayout first sets the direction and normal that later
 * offsets are multiples of, then shifts the end points, then places the caption or pulls in closed
 * endings. The mode and start fraction left by PlaceLineCaption decide how the line is cut into
 * steps. A separate text search locates style attributes in rich text.
 */
#include "PDF/Annots/LineLayout.h"

#include <algorithm>
#include <cmath>

#include "Common/FloatCompare.h"
#include "PDF/Annots/Line.h"

namespace kzr::PDF::Annots {

namespace {

// The caption baseline's distance above a line it sits on.
constexpr double kLineCaptionLift = 1.894;
// Length of the outer stubs that carry the arrows of a caption too long
// for its line.
constexpr double kLineOuterStub = 20;
// Room the line needs beside an inline caption, in border widths.
constexpr double kLineInlineRoom = 26;

Point LinePlus(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y}; }
Point LineMinus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }
Point LineScaled(const Point& a, double k) { return {a.x * k, a.y * k}; }
bool LineFinite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Square to ClosedArrow: endings whose stroke would reach past the end
// point unless it is pulled in.
bool IsClosedLineEnding(int style) { return style >= Line::e_Square && style <= Line::e_ClosedArrow; }

// Reads length, u, n, p1, p2 and the sign-adjusted leader values from out, so they must be set
// first, with length above 0 for the division below.
void PlaceLineCaption(const LineLayoutInput& in, LineLayout& out) {
    const LineCaptionMetrics& cap = in.caption;
    const double bw = in.border_width;
    const double length = out.length;
    const double h = in.h_offset;
    const double v = in.v_offset;
    // A caption 60 wide on a line of 100 starts at 0.2; one 120 wide starts at -0.1, before p1.
    out.caption_start = 0.5 * (length - cap.width) / length;
    const Point start = LinePlus(out.p1, LineScaled(LineMinus(out.p2, out.p1), out.caption_start));
    double b = 0;
    if (in.caption_top) {
        // Offsets under 4 either way count as none. An offset of 10 gives 5.5 and a baseline of
        // 7.394; exactly 4.5 gives 0 and takes the default below.
        const double lifted = std::fabs(v) < 4 ? 0 : v - 4.5;
        if (lifted != 0) {
            b = lifted + kLineCaptionLift;
        } else {
            b = cap.width >= length || bw >= 4 ? kLineCaptionLift + 2 * bw : kLineCaptionLift;
        }
        out.mode = LineCaptionMode::e_top;
    } else {
        const double b0 = v - 0.4 * cap.ink_height;
        // The line must run through the text block and keep room beside it: length 100, width 60,
        // h 5 and border 1 leave 30, which is enough, while h 8 leaves 24. The floor of 1 also
        // avoids dividing by a zero width.
        const bool fits = cap.width < length &&
                          (length - cap.width - 2 * std::fabs(h)) / std::max(bw, 1.0) >= kLineInlineRoom && b0 <= 0 &&
                          cap.height + b0 >= 0;
        if (fits) {
            out.mode = LineCaptionMode::e_inline;
            const double dl = cap.line_height - cap.size;
            if (dl <= 0) {
                b = b0;
            } else if (dl <= 3) {
                b = b0 + 0.5 * std::ceil(dl);
            } else {
                // The correction climbs to 1.5 at a surplus of 3, then falls again: a surplus of 5
                // adds 0.5.
                b = b0 + 1.5 - 0.5 * (dl - 3);
            }
        } else if (v != 0 || h != 0) {
            out.mode = LineCaptionMode::e_top;
            b = b0;
        } else {
            // A negative leader length puts the caption below the line, lower by its font size:
            // border 1, extension 0 and size 9 give -9.106 instead of 3.894.
            b = out.leader_length >= 0 ? 2 * bw + out.leader_extension + kLineCaptionLift
                                       : -2 * bw + out.leader_extension - cap.size + kLineCaptionLift;
            const bool arrows = in.start_style == in.end_style &&
                                (in.start_style == Line::e_OpenArrow || in.start_style == Line::e_ClosedArrow);
            out.mode = arrows ? LineCaptionMode::e_top_arrows_outside : LineCaptionMode::e_top;
        }
    }
    out.baseline = b;
    out.origin = LinePlus(LinePlus(start, LineScaled(out.n, b)), LineScaled(out.u, h));
}

}  // namespace

bool ComputeLineLayout(const LineLayoutInput& in, LineLayout& out) {
    out = LineLayout();
    for (const double v :
         {in.leader_length, in.leader_extension, in.leader_offset, in.border_width, in.h_offset, in.v_offset}) {
        if (!std::isfinite(v)) return false;
    }
    if (!LineFinite(in.start) || !LineFinite(in.end)) return false;
    if (ApproximatelyEqual(in.start.x, in.end.x) && ApproximatelyEqual(in.start.y, in.end.y)) return false;
    const Point d = LineMinus(in.end, in.start);
    out.length = std::hypot(d.x, d.y);
    if (!std::isfinite(out.length) || out.length <= 0) return false;
    out.u = LineScaled(d, 1 / out.length);
    out.n = {-out.u.y, out.u.x};

    out.leader_length = in.leader_length;
    out.leader_extension = in.leader_extension;
    out.leader_offset = in.leader_offset;
    // Offset and extension follow the sign of the length, so a length of -10 with offset 3 shifts
    // the line by -13 along n.
    if (out.leader_length < 0) {
        out.leader_offset = -out.leader_offset;
        out.leader_extension = -out.leader_extension;
    }
    out.p1 = in.start;
    out.p2 = in.end;
    if (std::fabs(out.leader_length) > 0.01 || std::fabs(out.leader_offset) > 0.01) {
        const Point shift = LineScaled(out.n, out.leader_length + out.leader_offset);
        out.p1 = LinePlus(out.p1, shift);
        out.p2 = LinePlus(out.p2, shift);
    }

    const double bw = in.border_width;
    if (in.show_caption) {
        PlaceLineCaption(in, out);
    } else if (out.length >= 2 * bw) {
        // Closed endings are stroked around their end point: pull those ends
        // in by the border width so that the drawing stays on the line.
        const Point pull = LineScaled(out.u, bw);
        if (IsClosedLineEnding(in.start_style)) out.p1 = LinePlus(out.p1, pull);
        if (IsClosedLineEnding(in.end_style)) out.p2 = LineMinus(out.p2, pull);
    }

    const Point along = LineScaled(LineMinus(out.p2, out.p1), out.caption_start);
    if (out.mode == LineCaptionMode::e_inline && out.caption_start >= 0 && !in.caption.empty) {
        const Point inward = LineScaled(out.u, bw);
        const Point shift = LineScaled(out.u, in.h_offset);
        // With length 100, caption start 0.2, border 1 and h 5, the halves stop at 24 and resume
        // at 86: the gap is the caption plus a border width on each side.
        const Point g1 = LinePlus(LineMinus(LinePlus(out.p1, along), inward), shift);
        const Point g2 = LinePlus(LinePlus(LineMinus(out.p2, along), inward), shift);
        out.steps[0] = {true, in.start_style, g1, out.p1};
        out.steps[1] = {true, in.end_style, g2, out.p2};
    } else if (out.mode == LineCaptionMode::e_top_arrows_outside) {
        const Point stub = LineScaled(out.u, kLineOuterStub);
        out.steps[0] = {true, in.start_style, LineMinus(out.p1, stub), out.p1};
        out.steps[1] = {true, in.end_style, LinePlus(out.p2, stub), out.p2};
    } else {
        // One stroke covers the line; the second step swaps the points only to aim the start
        // ending outward.
        out.steps[0] = {true, in.end_style, out.p1, out.p2};
        out.steps[1] = {false, in.start_style, out.p2, out.p1};
    }
    out.step_count = 2;

    out.leaders = std::fabs(out.leader_length) > 0.01 || std::fabs(out.leader_extension) > 0.01;
    if (out.leaders) {
        // Stepping back by the length alone leaves the leader's foot at the offset from the
        // original end: length 10 and offset 3 put it 3 away.
        const Point back = LineScaled(out.n, out.leader_length);
        const Point past = LineScaled(out.n, out.leader_extension);
        out.leader = {LineMinus(out.p1, back), LinePlus(out.p1, past), LineMinus(out.p2, back), LinePlus(out.p2, past)};
    }

    // Large finite input can overflow on the way, so the results are tested too; after false, out
    // is only partly meaningful.
    bool finite = LineFinite(out.origin) && std::isfinite(out.baseline);
    for (const LineEndingStep& step : out.steps) finite = finite && LineFinite(step.from) && LineFinite(step.to);
    for (const Point& p : out.leader) finite = finite && LineFinite(p);
    return finite;
}

// Starts that are not found stay untouched in the array, so read only as many as the returned
// count.
int FindLineCaptionStyleStarts(const std::string& rich_text, std::array<std::size_t, 2>& starts) {
    static const std::string kOpener = "style=\"";
    const std::size_t paragraph = rich_text.find("<p");
    if (paragraph == std::string::npos) return 0;
    const std::size_t first = rich_text.find(kOpener);
    if (first == std::string::npos || first > paragraph) return 0;
    starts[0] = first + kOpener.size();
    const std::size_t second = rich_text.find(kOpener, paragraph);
    if (second == std::string::npos) return 1;
    starts[1] = second + kOpener.size();
    return 2;
}

}  // namespace kzr::PDF::Annots
