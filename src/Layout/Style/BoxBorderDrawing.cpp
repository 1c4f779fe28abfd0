/*
 * Draws a box's background, clip, side borders and diagonals as relative pen moves around a
 * reference point, to which each drawing step returns. DrawBoxBorder splits the output over two
 * handlers: one takes the background and the opening clip, offset and transform calls, the other
 * the matching closing calls and then the lines. Lines are drawn in passes by line number, so a
 * double border takes two passes over the sides. A pass strokes one closed outline when the four
 * sides agree and the style allows it, and otherwise four separate edges.
 */
#include "Layout/Style/BoxBorderDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Common/Random.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Stream/iContentHandler.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {
namespace {

// Rectangle arithmetic runs in 64 bits and saturates to int32 where it meets
// the handler: sizes and offsets come from property streams.
Int32 Clamp32(Int64 v) noexcept {
    return static_cast<Int32>(std::clamp<Int64>(v, std::numeric_limits<Int32>::min(),
                                                std::numeric_limits<Int32>::max()));
}

// The four values are distances outwards from the reference point, so the top left corner is (-l,
// -t) and the bottom right (r, b): l 10 and r 90 give a width of 100. Negative paddings can turn
// the rectangle inside out; Width and Height then still return its positive size, and the sign of
// l + r or t + b carries the direction.
struct Rect64 {
    Int64 l, t, r, b;
    explicit Rect64(const PaddingX4& p) : l(p.m_left), t(p.m_up), r(p.m_right), b(p.m_down) {}
    Int64 Width() const noexcept { return std::llabs(l + r); }
    Int64 Height() const noexcept { return std::llabs(t + b); }
    PaddingX4 ToPadding() const { return PaddingX4(Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)); }
};

bool HasAlpha(UInt32 color) noexcept { return (color >> 24) != 0; }

// Clip and transformation names pair an opening call with its closing one.
// They come from the rectangle and the kind of name (clip or transform), not
// from the clock, so that the same border gives the same output every time.
struct NameMaker {
    char text[24];
    NameMaker(const Rect64& rect, UInt32 salt, const char* suffix) {
        // The salt keeps the clip and transformation names of one rectangle from starting at the
        // same seed.
        UInt64 mix = 0x9E3779B97F4A7C15ull ^ salt;
        for (Int64 v : {rect.l, rect.t, rect.r, rect.b}) {
            mix ^= static_cast<UInt64>(v) + 0x9E3779B97F4A7C15ull + (mix << 6) + (mix >> 2);
        }
        // Folds the upper half into the lower, so that all 64 mixed bits influence the 32-bit
        // seed.
        UInt32 seed = static_cast<UInt32>(mix ^ (mix >> 32));
        if (seed == 0) seed = 1;  // 0 would seed from the clock
        XorShiftRandom random(seed);
        // At most 8 hex digits plus a suffix such as "_clip" and the terminator fit in 24
        // characters.
        std::snprintf(text, sizeof text, "%x%s", static_cast<unsigned>(random.Next()), suffix);
    }
    StringRef Ref() const { return StringRef(text); }
};

void DrawImage(const ImageDescription& source, const Rect64& rect, iContentHandler& handler) {
    // Works on a copy, since the size and tile counts are overwritten below and the box's own
    // description must stay as it is.
    ImageDescription image(source);
    const Int64 w = rect.Width();
    const Int64 h = rect.Height();
    const bool tiled = std::llabs(Int64{image.m_num_tiles_x}) >= 2;
    // A tile without a size cannot be repeated: it is stretched instead.
    if (!tiled || image.m_width == 0 || image.m_height == 0) {
        handler.MoveTo(Clamp32(-rect.l), Clamp32(-rect.t));
        image.m_width = Clamp32(w);
        image.m_height = Clamp32(h);
        handler.OnImage(image);
        handler.MoveTo(Clamp32(rect.l), Clamp32(rect.t));
        return;
    }
    static const char kPatternClip[] = "bg_pattern_clip";
    image.m_content_flags |= ImageDescription::kTiledFlag;
    // One tile more than fits, so the area is covered to its end: width 100 with tiles of 30 gives
    // 4 tiles, or 120. The overhang is cut by the clip pushed next.
    image.m_num_tiles_x = Clamp32(std::llabs(w / image.m_width + 1));
    image.m_num_tiles_y = Clamp32(std::llabs(h / image.m_height + 1));
    PushClipRect(rect.ToPadding(), handler, kPatternClip);
    handler.MoveTo(Clamp32(-rect.l), Clamp32(-rect.t));
    handler.OnImage(image);
    handler.MoveTo(Clamp32(rect.l), Clamp32(rect.t));
    handler.PopClip(kPatternClip);
}

// Styles that need each edge drawn by itself: dashes run along single edges, and the two shaded
// styles change colour from side to side.
bool IsPatternedStyle(Int32 style) noexcept {
    return (style >= eBorderDotted && style <= eBorderDashedGap) || style == eBorderInset ||
           style == eBorderOutset;
}

}  // namespace

void PushClipRect(const PaddingX4& padding, iContentHandler& handler, const StringRef& name) {
    const Rect64 rect(padding);
    // The path is the rectangle operator, then its origin, then its size. It lives on the stack,
    // so the handler may use the span only during the call.
    uStreamContent path[3] = {};
    path[0].m_op_and_int.m_element_type = eRect;
    path[0].m_op_and_int.m_int = 0;
    path[1].m_pair.lo = Clamp32(-rect.l);
    path[1].m_pair.hi = Clamp32(-rect.t);
    path[2].m_pair.lo = Clamp32(rect.Width());
    path[2].m_pair.hi = Clamp32(rect.Height());
    handler.PushClip(name, ElementSpan{path, 3});
}

void DrawRoundedRect(const iBoxBorder& box, const PaddingX4& padding, iContentHandler& handler) {
    const Rect64 rect(padding);
    const Int64 w = rect.Width();
    const Int64 h = rect.Height();
    const double f = box.GetRelativeArcSize();
    if (f == 0.0) {
        handler.Rect(Clamp32(-rect.l), Clamp32(-rect.t), Clamp32(w), Clamp32(h));
        return;
    }
    handler.MoveTo(Clamp32(-rect.l), Clamp32(-rect.t));
    // The radius is a fraction of the shorter side: 200 by 100 with 0.1 gives a radius of 10, a
    // top line of 180 and a right line of 80. NaN is caught and the range clamped before the
    // integer cast, which would otherwise be undefined.
    const double scaled = f * static_cast<double>(std::min(w, h));
    const Int64 a = std::isnan(scaled) ? 0 : Clamp32(static_cast<Int64>(std::clamp(scaled, -2147483648.0, 2147483647.0)));
    // Each corner arc spans exactly a on both axes, so the outline closes
    // and the pen comes back to where it started for odd a too.
    auto arc = [&](Int64 dx, Int64 dy) {
        ArcSegment segment;
        segment.m_rx = Clamp32(a);
        segment.m_ry = Clamp32(a);
        segment.m_dx = Clamp32(dx);
        segment.m_dy = Clamp32(dy);
        segment.m_rotation = 0.0;
        segment.m_flags = 4;
        handler.ArcTo(segment);
    };
    // The outline starts past the top left corner and runs along top, right, bottom and left. Its
    // moves sum to zero, so the pen is back at this point before the last two moves return it to
    // the reference point.
    handler.MoveTo(Clamp32(a), 0);
    handler.LineTo(Clamp32(w - 2 * a), 0);
    arc(a, a);
    handler.LineTo(0, Clamp32(h - 2 * a));
    arc(-a, a);
    handler.LineTo(Clamp32(2 * a - w), 0);
    arc(-a, -a);
    handler.LineTo(0, Clamp32(2 * a - h));
    arc(a, -a);
    handler.ClosePath();
    handler.MoveTo(Clamp32(-a), 0);
    handler.MoveTo(Clamp32(rect.l), Clamp32(rect.t));
}

void DrawBackground(const iBoxBorder& box, const PaddingX4& padding, iContentHandler& handler) {
    // Colour 0 has no alpha, so the background shape gets no visible outline; the border lines
    // come later from another step.
    handler.SetStrokeColor(0);
    handler.SetFillColor(box.GetBackground());
    if (const GradientFill* gradient = box.GetBackgroundGradient()) handler.SetFillGradient(*gradient);
    DrawRoundedRect(box, padding, handler);
    if (const ImageDescription* image = box.GetBackgroundImage()) DrawImage(*image, Rect64(padding), handler);
}

// Draws one line around all four sides as a single shape. It does not check the line number: the
// caller gets here only when the four styles are equal, so the largest line count of the sides is
// also this border's own.
void DrawUniformOutline(const iBoxBorder& box, const PaddingX4& padding, iContentHandler& handler,
                        const iBorder& border, Int32 line) {
    Rect64 rect(padding);
    const Int64 grow = border.GetLineOffset(line);
    // Growing all sides by the line's offset gives concentric outlines: a double border of
    // thickness 10 has one 10 units outside the given rectangle and one 10 inside.
    rect.l += grow;
    rect.t += grow;
    rect.r += grow;
    rect.b += grow;
    handler.SetLineJoin(2);
    handler.SetLineWidth(border.GetLineThickness(line));
    handler.SetStrokeColor(border.GetColor());
    Int32 dash[iBorder::kMaxDashLengths];
    const DashPattern pattern = border.GetDashPattern(dash, iBorder::kMaxDashLengths, line);
    handler.SetDash(pattern.m_lengths, pattern.m_count);
    if (const GradientFill* gradient = border.GetGradient()) handler.SetStrokeGradient(*gradient);
    handler.SetFillColor(0);
    DrawRoundedRect(box, rect.ToPadding(), handler);
}

void DrawEdgesForLine(const iBoxBorder& box, const PaddingX4& padding, iContentHandler& handler,
                      Int32 line) {
    const iBorder& s0 = box.GetSide(eBorderLeft);
    const iBorder& s1 = box.GetSide(eBorderTop);
    const iBorder& s2 = box.GetSide(eBorderRight);
    const iBorder& s3 = box.GetSide(eBorderBottom);
    // SameValues ignores offsets, which the caller has already added to the padding, so sides with
    // different offsets can still share one outline.
    if (s1.SameValues(s2) && s2.SameValues(s3) && s3.SameValues(s0) && s0.SameValues(s1)) {
        const Int32 thickness = s1.GetThickness();
        if (thickness == 0) return;
        if (!IsPatternedStyle(s1.GetStyle()) && thickness > 0 && HasAlpha(s1.GetColor())) {
            DrawUniformOutline(box, padding, handler, s1, line);
            return;
        }
    }
    handler.SetLineStartCap(2);
    handler.SetLineEndCap(2);
    Rect64 rect(padding);
    // A side without this line gets offset 0, and DrawEdge then only moves the pen along it, so
    // sides with different line counts can share a pass.
    rect.l += s0.GetLineOffset(line);
    rect.t += s1.GetLineOffset(line);
    rect.r += s2.GetLineOffset(line);
    rect.b += s3.GetLineOffset(line);
    const Int32 width = Clamp32(rect.Width());
    const Int32 height = Clamp32(rect.Height());
    const double half0 = s0.GetThickness() * 0.5;
    const double half1 = s1.GetThickness() * 0.5;
    const double half2 = s2.GetThickness() * 0.5;
    const double half3 = s3.GetThickness() * 0.5;
    handler.MoveTo(Clamp32(-rect.l), Clamp32(-rect.t));
    // Top and bottom are lengthened by half the left and right thicknesses to fill the corners,
    // while left and right are shortened by half the top and bottom ones so that corners are not
    // painted twice. With thickness 20 all round and width 100, the top runs from -10 to 110. The
    // direction is 1 or -1 even for a zero width, because DrawEdge rejects a zero direction.
    DrawEdge(s1, rect.l + rect.r < 0 ? -1 : 1, 0, width, handler, line, eBorderTop, half0, half2);
    DrawEdge(s2, 0, rect.t + rect.b < 0 ? -1 : 1, height, handler, line, eBorderRight, -half1, -half3);
    // Top and right have brought the pen to the bottom right corner; this goes back to the top
    // left, from where left and bottom lead to the same corner again.
    handler.MoveTo(Clamp32(-(rect.r + rect.l)), Clamp32(-(rect.b + rect.t)));
    DrawEdge(s0, 0, rect.t + rect.b > 0 ? 1 : -1, height, handler, line, eBorderLeft, -half1, -half3);
    DrawEdge(s3, rect.l + rect.r > 0 ? 1 : -1, 0, width, handler, line, eBorderBottom, half0, half2);
    handler.MoveTo(Clamp32(-rect.r), Clamp32(-rect.b));
}

void DrawDiagonalsForLine(const iBoxBorder& box, const PaddingX4& padding, iContentHandler& handler,
                          Int32 line) {
    for (UInt8 diagonal : {UInt8{1}, UInt8{0}}) {
        const iBorder& border = box.GetDiagonal(diagonal);
        // An unused diagonal still reports at least one line through SimpleBorder, so it has to be
        // skipped by its thickness.
        if (border.GetThickness() == 0) continue;
        Rect64 rect(padding);
        const Int64 o = border.GetLineOffset(line);
        const bool wide = rect.Width() > rect.Height();
        if (o > 0) {
            (wide ? rect.t : rect.l) -= 3 * o;
        } else if (o < 0) {
            (wide ? rect.b : rect.r) += 3 * o;
        }
        const Int32 dx = Clamp32(rect.r + rect.l);
        if (diagonal == 1) {
            handler.MoveTo(Clamp32(-rect.l), Clamp32(-rect.t));
            DrawLine(border, dx, Clamp32(rect.b + rect.t), handler, line, eBorderBottom);
            handler.MoveTo(Clamp32(-rect.r), Clamp32(-rect.b));
        } else {
            // The other diagonal rises from bottom left to top right, so its vertical moves have
            // the opposite signs.
            handler.MoveTo(Clamp32(-rect.l), Clamp32(rect.b));
            DrawLine(border, dx, Clamp32(-rect.t - rect.b), handler, line, eBorderTop);
            handler.MoveTo(Clamp32(-rect.r), Clamp32(rect.t));
        }
    }
}

Int32 GetMaxSideLineCount(const iBoxBorder& box) {
    Int32 count = 0;
    for (UInt8 side = 0; side < 4; ++side) count = std::max(count, box.GetSide(side).GetLineCount());
    return count;
}

Int32 GetMaxDiagonalLineCount(const iBoxBorder& box) {
    return std::max({0, box.GetDiagonal(0).GetLineCount(), box.GetDiagonal(1).GetLineCount()});
}

// Content sent between the two handlers' output lies inside the clip, offset and transformation.
// The background is sent before these open and the lines after they close, so neither is affected
// by them. Openings run clip, offset, transform and closings run in reverse; a new pair must keep
// that nesting.
void DrawBoxBorder(const iBoxBorder& box, const PaddingX4& area, iContentHandler& over,
                   iContentHandler& under) {
    Rect64 border_rect(area);
    border_rect.l += box.GetSideOffset(eBorderLeft);
    border_rect.t += box.GetSideOffset(eBorderTop);
    border_rect.r += box.GetSideOffset(eBorderRight);
    border_rect.b += box.GetSideOffset(eBorderBottom);
    const PaddingX4 border_padding = border_rect.ToPadding();

    if (HasAlpha(box.GetBackground()) || box.GetBackgroundGradient() || box.GetBackgroundImage()) {
        DrawBackground(box, border_padding, under);
    } else if (box.IsFloatingObstruction()) {
        // The box's own area: the side offsets move the lines, not the
        // obstruction.
        const Rect64 rect(area);
        under.OnBoundingBox(Clamp32(-rect.l), Clamp32(-rect.t), Clamp32(rect.Width()),
                            Clamp32(rect.Height()), 1);
    }

    const PaddingX4* clipping = box.GetClipping();
    Rect64 clip_rect(area);
    if (clipping) {
        clip_rect.l += clipping->m_left;
        clip_rect.t += clipping->m_up;
        clip_rect.r += clipping->m_right;
        clip_rect.b += clipping->m_down;
    }
    // Built once and kept until the end, so that the push on one handler and the pop on the other
    // use the same name.
    const NameMaker clip_name(clip_rect, 1, "_clip");
    if (clipping) PushClipRect(clip_rect.ToPadding(), under, clip_name.Ref());

    const SimpleBoxBorder* simple = dynamic_cast<const SimpleBoxBorder*>(&box);
    if (const BoxBorderExtras* extras = simple ? simple->GetExtras() : nullptr) {
        // A relative level of 0 changes nothing and is left out, but an absolute 0 is a real
        // position and is sent. The same flag guards push and pop, which keeps them paired.
        const bool depth = extras->m_depth_level != 0.0 || !extras->m_depth_level_is_relative;
        if (depth) under.PushOffset(extras->m_depth_level_is_relative, extras->m_depth_level);
        if (extras->m_has_transformation) {
            const NameMaker transform_name(Rect64(area), 2, "_tf");
            under.PushTransform(transform_name.Ref(), extras->m_transformation);
            over.PopTransform(transform_name.Ref());
        }
        if (depth) over.PopOffset(extras->m_depth_level_is_relative, extras->m_depth_level);
    }
    if (clipping) over.PopClip(clip_name.Ref());

    over.SetFillColor(0);
    const Int32 side_lines = GetMaxSideLineCount(box);
    // The bound is the largest count among the sides, and sides with fewer lines only move the pen
    // in the later passes.
    for (Int32 line = 0; line < side_lines; ++line) DrawEdgesForLine(box, border_padding, over, line);
    const Int32 diagonal_lines = GetMaxDiagonalLineCount(box);
    for (Int32 line = 0; line < diagonal_lines; ++line) DrawDiagonalsForLine(box, border_padding, over, line);
    // Clears the pattern left by the last line, so that it does not carry over into strokes drawn
    // later.
    over.SetDash(nullptr, 0);
}

}  // namespace kzr::Layout
