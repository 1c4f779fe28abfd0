/*
 * Derives the geometry of a border's lines from its thickness and style, and draws one line or one
 * edge into a content handler. GetLineCount gives the number of parallel lines; offsets, widths
 * and dashes follow as multiples of the thickness, saturated to int32. DrawEdge adjusts the pen
 * for the extensions and passes the stroke to DrawLine, which asks the border for the line's
 * values and sets the stroke state before drawing. Pen moves are relative, so both leave the pen
 * at the edge's end even when nothing is drawn, and callers chain edges on that.
 */
#include "Layout/Style/Border.h"

#include <cmath>
#include <limits>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {
namespace {

// Every length a style derives from the thickness saturates instead of
// wrapping: a huge thickness from a property stream must not overflow.
Int32 Saturate(double v) noexcept {
    // NaN fails both range tests below, and casting it or an out-of-range double to an integer is
    // undefined, so all three cases are settled before the cast.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<Int32>::max();
    if (v <= -2147483648.0) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(v);
}

// Nearest, halves to even (the default rounding mode).
Int32 RoundEven(double v) noexcept { return Saturate(std::nearbyint(v)); }

// The product is formed in double, so negating the smallest int32 gives 2147483648.0 and saturates
// to 2147483647 instead of overflowing.
Int32 Times(Int32 w, Int64 k) noexcept { return Saturate(static_cast<double>(w) * static_cast<double>(k)); }

UInt8 Channel(UInt32 color, int shift) noexcept { return static_cast<UInt8>(color >> shift); }

// Colours are packed as 0xAARRGGBB: 0x80FF4000 is written as Red 255, Green 64, Blue 0, Alpha 128.
void WriteColorChannels(UInt32 color, KeyValueSerializerBase& out) {
    out.PutInt32("Red", Channel(color, 16));
    out.PutInt32("Green", Channel(color, 8));
    out.PutInt32("Blue", Channel(color, 0));
    out.PutInt32("Alpha", Channel(color, 24));
}

// A value of another kind reads as 0, so a mistyped property resets the field rather than keeping
// its old value.
Int32 ToInt32(const PropertyValue& value) noexcept {
    return value.GetKind() == PropertyValue::eNumber ? SaturatingTruncate(value.AsNumber()) : 0;
}

}  // namespace

// ---- iBorder ----

iBorder& iBorder::CopyFrom(const iBorder& other) {
    // Copying goes through the virtual getters and setters, so source and target may be different
    // iBorder implementations.
    if (&other == this) return *this;
    SetThickness(other.GetThickness());
    SetOffset(other.GetOffset());
    SetColor(other.GetColor());
    SetGradient(other.GetGradient());
    SetStyle(other.GetStyle());
    return *this;
}

// Because a missing gradient matches any other, this equality is not transitive: a plain border
// can equal two borders whose gradients differ from each other.
bool iBorder::SameValues(const iBorder& other) const {
    const GradientFill* mine = GetGradient();
    const GradientFill* theirs = other.GetGradient();
    // A gradient on one side only does not make two borders differ.
    if (mine && theirs && mine != theirs && !SameGradient(*mine, *theirs)) return false;
    return GetColor() == other.GetColor() && GetThickness() == other.GetThickness() &&
           GetStyle() == other.GetStyle();
}

void iBorder::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & 0x1) != 0;
    if (GetThickness() != 0 || all) out.PutInt32AtIndex(Prop::Thickness, GetThickness());
    if (GetOffset() != 0 || all) out.PutInt32AtIndex(Prop::Offset, GetOffset());
    if (GetColor() != 0 || all) out.PutUInt32AtIndex(Prop::Color, GetColor());
    // A gradient is written whenever there is one, whatever the flags; the flag matters only for
    // recording its absence as null.
    if (const GradientFill* gradient = GetGradient()) {
        out.StartObjectAtIndex(Prop::GradientColor);
        WriteGradient(*gradient, out);
        out.EndObject();
    } else if (all) {
        out.PutNullAtIndex(Prop::GradientColor);
    }
    if (GetStyle() != 0 || all) out.PutInt32AtIndex(Prop::Style, GetStyle());
}

// ---- SimpleBorder ----

SimpleBorder::SimpleBorder(const SimpleBorder& other)
    : iBorder(other),
      m_thickness(other.m_thickness),
      m_offset(other.m_offset),
      m_color(other.m_color),
      m_gradient(other.m_gradient ? new GradientFill(*other.m_gradient) : nullptr),
      m_style(other.m_style) {}

SimpleBorder& SimpleBorder::operator=(const SimpleBorder& other) {
    if (this != &other) {
        // If copying the gradient throws, the plain fields have not been touched yet and this
        // border keeps its old state.
        SetGradient(other.m_gradient.get());  // the one step that may throw goes first
        m_thickness = other.m_thickness;
        m_offset = other.m_offset;
        m_color = other.m_color;
        m_style = other.m_style;
    }
    return *this;
}

bool SimpleBorder::SetProperty(UInt16 id, const PropertyValue& value, Int32 /*index*/) {
    switch (id) {
        case Prop::Thickness: SetThickness(ToInt32(value)); return true;
        case Prop::Offset: SetOffset(ToInt32(value)); return true;
        case Prop::Color:
            // The low 32 bits are kept instead of saturating. An opaque colour such as 0xFF000000
            // (4278190080) exceeds int32 and would be cut to 0x7FFFFFFF by ToInt32; a signed -1
            // becomes 0xFFFFFFFF.
            SetColor(value.GetKind() == PropertyValue::eNumber
                         ? static_cast<UInt32>(static_cast<UInt64>(value.AsInt64()))
                         : 0u);
            return true;
        case Prop::Style: SetStyle(ToInt32(value)); return true;
        // The written gradient has no reader: the id only removes it.
        case Prop::GradientColor: SetGradient(nullptr); return true;
        // False tells the caller that the id is not a border property; nothing was changed.
        default: return false;
    }
}

SimpleBorder& SimpleBorder::SetThickness(Int32 thickness) {
    m_thickness = thickness;
    return *this;
}
SimpleBorder& SimpleBorder::SetOffset(Int32 offset) {
    m_offset = offset;
    return *this;
}
SimpleBorder& SimpleBorder::SetColor(UInt32 color) {
    m_color = color;
    return *this;
}
SimpleBorder& SimpleBorder::SetStyle(Int32 style) {
    m_style = style;
    return *this;
}

SimpleBorder& SimpleBorder::SetGradient(const GradientFill* gradient) {
    if (!gradient) {
        m_gradient.reset();
    } else if (gradient != m_gradient.get()) {
        // The copy is complete before reset drops the old gradient, so a throwing copy leaves the
        // old one in place. Passing this border's own gradient is a no-op.
        m_gradient.reset(new GradientFill(*gradient));
    }
    return *this;
}

Int32 SimpleBorder::GetLineCount() const {
    switch (m_style) {
        case eBorderDouble:
        case eBorderDashDotStroked:
        case eBorderThinThick:
        case eBorderThickThin:
        case eBorderThinThickMedium:
        case eBorderThickThinMedium: return 2;
        case eBorderTriple:
        case eBorderThinThickThin:
        case eBorderThinThickThinMedium: return 3;
        default: return 1;
    }
}

Int32 SimpleBorder::GetLineOffset(Int32 line) const {
    if (line < 0 || line >= GetLineCount()) return 0;
    const Int32 w = m_thickness;
    const double dw = w;
    switch (m_style) {
        // The two centres lie two thicknesses apart, which leaves a gap of one thickness between
        // the strokes.
        case eBorderDouble: return line == 0 ? w : Times(w, -1);
        case eBorderTriple: return line == 0 ? Times(w, 2) : line == 1 ? 0 : Times(w, -2);
        case eBorderDashDotStroked:
            // The half offsets make the two strokes touch at the centre: thickness 10 gives 5 and
            // -5. Negation happens in 64 bits because the smallest int32 has no positive int32
            // counterpart.
            return line == 0 ? w / 2 : static_cast<Int32>(-static_cast<Int64>(w) / 2);
        case eBorderThinThick: return RoundEven(line == 0 ? 0.625 * dw : -0.25 * dw);
        case eBorderThickThin: return RoundEven(line == 0 ? 0.25 * dw : -0.625 * dw);
        case eBorderThinThickThin:
            return line == 1 ? 0 : RoundEven(line == 0 ? 0.875 * dw : -0.875 * dw);
        case eBorderThinThickMedium: return RoundEven(line == 0 ? 0.75 * dw : -0.5 * dw);
        case eBorderThickThinMedium: return RoundEven(line == 0 ? 0.5 * dw : -0.75 * dw);
        case eBorderThinThickThinMedium:
            return line == 1 ? 0 : RoundEven(line == 0 ? 1.25 * dw : -1.25 * dw);
        default: return 0;
    }
}

// The thick line has the full thickness; its thin partners get a quarter, or half in the medium
// styles. Halves round to even, so thickness 10 gives a thin line of 2, and thickness 1 or 2 gives
// 0. The line number is not checked, so callers compare it with GetLineCount first.
Int32 SimpleBorder::GetLineThickness(Int32 line) const {
    const Int32 w = m_thickness;
    const double dw = w;
    switch (m_style) {
        case eBorderThinThick: return line == 0 ? RoundEven(0.25 * dw) : w;
        case eBorderThickThin: return line == 0 ? w : RoundEven(0.25 * dw);
        case eBorderThinThickThin: return line == 1 ? w : RoundEven(0.25 * dw);
        case eBorderThinThickMedium: return line == 0 ? RoundEven(0.5 * dw) : w;
        case eBorderThickThinMedium: return line == 0 ? w : RoundEven(0.5 * dw);
        case eBorderThinThickThinMedium: return line == 1 ? w : RoundEven(0.5 * dw);
        default: return w;
    }
}

UInt32 SimpleBorder::GetColorForSide(UInt8 side) const {
    // Inset darkens right and bottom, outset left and top. The result depends on the side, so
    // these styles cannot be drawn as one outline in one colour.
    if ((m_style == eBorderInset && (side == eBorderRight || side == eBorderBottom)) ||
        (m_style == eBorderOutset && (side == eBorderLeft || side == eBorderTop))) {
        return DarkenedColor(m_color);
    }
    return m_color;
}

// Lengths are factors times the thickness, so a pattern scales with its line: dash-dot at
// thickness 20 gives 180, 60, 60, 60. The result points into the caller's buffer and is valid only
// as long as that is. A solid style, a null buffer or too little room gives an empty pattern.
DashPattern SimpleBorder::GetDashPattern(Int32* buffer, UInt32 capacity, Int32 line) const {
    static constexpr Int32 kDotted[] = {1};
    static constexpr Int32 kLarge[] = {3};
    static constexpr Int32 kDashed[] = {2};
    static constexpr Int32 kDashDot[] = {9, 3, 3, 3};
    static constexpr Int32 kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    // Both stroked patterns add up to 18 thicknesses, so the outer and the inner line repeat in
    // step.
    static constexpr Int32 kStrokedOuter[] = {10, 2, 4, 2};
    static constexpr Int32 kStrokedInner[] = {11, 1, 5, 1};
    static constexpr Int32 kGap[] = {4, 1};
    const Int32* factors = nullptr;
    UInt32 count = 0;
    auto pick = [&](const Int32* f, UInt32 n) {
        factors = f;
        count = n;
    };
    switch (m_style) {
        case eBorderDotted: pick(kDotted, 1); break;
        case eBorderDashedLarge: pick(kLarge, 1); break;
        case eBorderDashed: pick(kDashed, 1); break;
        case eBorderDashDot: pick(kDashDot, 4); break;
        case eBorderDashDotDot: pick(kDashDotDot, 6); break;
        case eBorderDashDotStroked:
            if (line == 0) pick(kStrokedOuter, 4);
            else if (line == 1) pick(kStrokedInner, 4);
            break;
        case eBorderDashedGap: pick(kGap, 2); break;
        default: break;
    }
    if (!factors || !buffer || capacity < count) return {};
    for (UInt32 i = 0; i < count; ++i) buffer[i] = Times(m_thickness, factors[i]);
    return {buffer, count};
}

// ---- helpers ----

bool IsEmptyBorder(const iBorder& border) {
    return border.GetThickness() == 0 && border.GetOffset() == 0 && border.GetColor() == 0 &&
           !border.GetGradient() && border.GetStyle() == 0;
}

void ResetBorder(iBorder& border) {
    border.SetThickness(0);
    border.SetOffset(0);
    border.SetColor(0);
    border.SetGradient(nullptr);
    border.SetStyle(0);
}

// CopyFrom rather than operator=, because the source may be any iBorder, not just a SimpleBorder.
void AssignBorder(SimpleBorder& target, const iBorder& source) { target.CopyFrom(source); }

bool SameForCollapse(const iBorder& a, const iBorder& b) {
    // The two cells see their shared edge from opposite sides, so a thin-thick pair and its mirror
    // image count as one style. Colour, offset and gradient play no part.
    auto collapsed = [](Int32 code) {
        return code == eBorderThinThick ? eBorderThickThin
             : code == eBorderThinThickMedium ? eBorderThickThinMedium
             : code;
    };
    return a.GetThickness() == b.GetThickness() && collapsed(a.GetStyle()) == collapsed(b.GetStyle());
}

// Swaps the asymmetric pairs and leaves all other codes alone, so applying it twice gives the
// original code back.
Int32 MirrorStyleCode(Int32 code) noexcept {
    switch (code) {
        case eBorderThinThick: return eBorderThickThin;
        case eBorderThickThin: return eBorderThinThick;
        case eBorderThinThickMedium: return eBorderThickThinMedium;
        case eBorderThickThinMedium: return eBorderThinThickMedium;
        default: return code;
    }
}

void WriteGradient(const GradientFill& gradient, KeyValueSerializerBase& out) {
    out.PutString("Type", GradientFill::KindName(gradient.m_kind));
    out.PutInt32("Start.x", gradient.m_start_x);
    out.PutInt32("Start.y", gradient.m_start_y);
    out.PutInt32("Direction.x", gradient.m_direction_x);
    out.PutInt32("Direction.y", gradient.m_direction_y);
    // The key "Stop" repeats for each stop, so their order in the output is what carries the
    // sequence.
    for (UInt32 i = 0; i < gradient.StopCount(); ++i) {
        const GradientStop& stop = gradient.Stops()[i];
        out.StartObject("Stop");
        out.PutDouble("location", stop.m_location);
        WriteColorChannels(stop.m_color, out);
        out.EndObject();
    }
}

// Halves the colour channels and moves alpha halfway to 255: 0xFF804020 becomes 0xFF402010, and
// alpha 0 becomes 128. No result exceeds 255, so the shifted channels cannot overlap.
UInt32 DarkenedColor(UInt32 color) noexcept {
    const UInt32 alpha = static_cast<UInt32>(RoundEven(127.5 + Channel(color, 24) * 0.5));
    const UInt32 red = static_cast<UInt32>(RoundEven(Channel(color, 16) * 0.5));
    const UInt32 green = static_cast<UInt32>(RoundEven(Channel(color, 8) * 0.5));
    const UInt32 blue = static_cast<UInt32>(RoundEven(Channel(color, 0) * 0.5));
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// ---- drawing ----

void DrawLine(const iBorder& border, Int32 dx, Int32 dy, iContentHandler& handler, Int32 line,
              UInt8 side) {
    // The pen still moves, because the caller places the next edge relative to where this one
    // ends.
    if (border.GetThickness() < 1 || line >= border.GetLineCount()) {
        handler.MoveTo(dx, dy);
        return;
    }
    handler.SetLineWidth(border.GetLineThickness(line));
    handler.SetStrokeColor(border.GetColorForSide(side));
    Int32 dash[iBorder::kMaxDashLengths];
    const DashPattern pattern = border.GetDashPattern(dash, iBorder::kMaxDashLengths, line);
    // A solid line passes null and 0 here, which replaces the pattern set for an earlier line.
    handler.SetDash(pattern.m_lengths, pattern.m_count);
    if (const GradientFill* gradient = border.GetGradient()) handler.SetStrokeGradient(*gradient);
    handler.LineTo(dx, dy);
}

void DrawEdge(const iBorder& border, Int32 dir_x, Int32 dir_y, Int32 length,
              iContentHandler& handler, Int32 line, UInt8 side, double start_extension,
              double end_extension) {
    const double length_sq = double(dir_x) * dir_x + double(dir_y) * dir_y;
    if (!(length_sq > 0.0)) {
        Common::ReportText<LayoutAssertException>(KZR_SITE("dir.LengthSq() > 0.0", "DrawEdge"),
                                                  "dir.LengthSq() > 0.0");
    }
    // Products go through doubles and saturate, so a huge length or
    // direction cannot overflow.
    auto along = [](Int64 n, Int32 d) { return Saturate(static_cast<double>(n) * d); };
    if (border.GetThickness() < 1 || line >= border.GetLineCount()) {
        handler.MoveTo(along(length, dir_x), along(length, dir_y));
        return;
    }
    const Int64 s = RoundEven(start_extension);
    // The sum is rounded, not each part, so the drawn length is off by at most one rounding. With
    // length 100 and extensions of 2.5, s is 2 and e is 5: the pen goes back 2, draws 105 and
    // returns 3, ending at exactly 100.
    const Int64 e = RoundEven(start_extension + end_extension);
    if (start_extension != 0.0) handler.MoveTo(along(-s, dir_x), along(-s, dir_y));
    const Int64 drawn = Int64{length} + e;
    DrawLine(border, along(drawn, dir_x), along(drawn, dir_y), handler, line, side);
    if (end_extension != 0.0) handler.MoveTo(along(-(e - s), dir_x), along(-(e - s), dir_y));
}

}  // namespace kzr::Layout
