/*
 * Draws a button's background, border and symbol into an appearance stream for each state.
 * GenerateCheckAppearance works out one CheckLayout from the widget and its field, and
 * WriteCheckState draws from it for "Off", for the on state, or for both, so the two appearances
 * share their geometry and colour. The layout has to be complete before the first write. Symbol
 * corners are fractions of a square; they are first centred on the origin, then turned and moved
 * into the rectangle by the layout's matrix. The check mark is text in a standard symbol font, the
 * other symbols are paths.
 */
#include "PDF/Annots/CheckAppearance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Annots/LineEndings.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/WidgetOnState.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Field.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Rect.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

namespace {

struct CheckPoint {
    double x, y;
};

// Corners as fractions of the symbol square's side, from its lower-left
// corner, in drawing order.
constexpr CheckPoint kCheckStar4[] = {{0.5, 0.2}, {0.6, 0.4}, {0.8, 0.5}, {0.6, 0.6},
                                      {0.5, 0.8}, {0.4, 0.6}, {0.2, 0.5}, {0.4, 0.4}};
constexpr CheckPoint kCheckSquare[] = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
// Each line skips a corner of the pentagon, so the edges cross each other. The filled result
// therefore depends on the winding rule that DrawCheckSymbol sets.
constexpr CheckPoint kCheckStar5[] = {{0.3, 0.2}, {0.5, 0.8}, {0.7, 0.2}, {0.2, 0.6}, {0.8, 0.6}};

// Everything one appearance of the button is drawn from.
struct CheckLayout {
    Rect r;                  // the rectangle shrunk by half the border
    Rect square;             // the symbol square, centred in r
    double s;                // its side
    Common::Matrix2D place;  // symbol coordinates (about the origin) to r
    CheckSymbol symbol;
    BorderStyle border;
    ColorSpace ink_space;          // the DA's fill colour: the symbol's colour
    Common::ColorComponents ink;
};

// The turn by minus the rotation in degrees; quarter turns are exact so
// that the points of a turned symbol come out as the unturned ones do.
Common::Matrix2D CheckTurn(double degrees) {
    double turns = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its first argument: -90 stays -90 here and becomes 270, which lets
    // negative quarter turns reach the exact matrices too.
    if (turns < 0) turns += 360.0;
    if (turns == 0) return Common::Matrix2D::IdentityMatrix();
    // The same numbers as cos, sin, -sin, cos of minus 90 degrees, without their rounding: (1, 0)
    // goes to (0, -1), a clockwise quarter turn.
    if (turns == 90) return Common::Matrix2D(0, -1, 1, 0, 0, 0);
    if (turns == 180) return Common::Matrix2D(-1, 0, 0, -1, 0, 0);
    if (turns == 270) return Common::Matrix2D(0, 1, -1, 0, 0, 0);
    const double t = -degrees * 3.14159265358979323846 / 180.0;
    return Common::Matrix2D(std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0);
}

void DrawCheckPolygon(ElementBuilderImpl& b, const CheckLayout& layout, const CheckPoint* points,
                      std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Subtracting 0.5 puts the square's centre at the origin, which place expects. With a side
        // of 20 the corner (0.75, 0.25) becomes (5, -5) before it is turned and moved.
        double x = (points[i].x - 0.5) * layout.s;
        double y = (points[i].y - 0.5) * layout.s;
        layout.place.Mult(x, y);
        if (i == 0) {
            b.MoveTo(x, y);
        } else {
            b.l(x, y);
        }
    }
    b.h();
}

// Starts a subpath of its own, so the two bars of the cross can follow each other in one path
// without a line joining them.
void DrawCheckSegment(ElementBuilderImpl& b, const CheckLayout& layout, CheckPoint from, CheckPoint to) {
    double x0 = (from.x - 0.5) * layout.s, y0 = (from.y - 0.5) * layout.s;
    double x1 = (to.x - 0.5) * layout.s, y1 = (to.y - 0.5) * layout.s;
    layout.place.Mult(x0, y0);
    layout.place.Mult(x1, y1);
    b.MoveTo(x0, y0);
    b.l(x1, y1);
}

// The fill colour of the field's DA when it is a device colour (other
// readers draw the symbol in it), else black.
void ReadCheckInk(const Field& field, CheckLayout& layout) {
    // Black is set before the DA is parsed, so every early way out of the try block leaves a
    // usable colour and space.
    layout.ink_space = ColorSpace::CreateDeviceRGB();
    layout.ink = Common::ColorComponents(0, 0, 0, 0);
    try {
        FieldDA da(field);
        GState& gs = da.GetDAGraphicsState();
        const ColorSpace space = gs.GetFillColorSpace();
        const int kind = space.GetType();
        const Common::ColorComponents& c = gs.GetFillColor();
        // Black stays the RGB black the symbol has without a DA colour.
        if (kind == ColorSpace::e_device_gray && c[0] == 0) return;
        if (kind == ColorSpace::e_device_gray || kind == ColorSpace::e_device_rgb ||
            kind == ColorSpace::e_device_cmyk) {
            // Space and components are replaced together, since the components have meaning only
            // in their own space. Fill spaces of other kinds, such as patterns, keep the black set
            // above.
            layout.ink_space = space;
            layout.ink = gs.GetFillColor();
        }
    } catch (const Common::Exception& e) {
        // A resource failure says nothing about the DA string, so it goes on to the caller; other
        // library exceptions end in a warning and black ink.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, "PDF/Annots/CheckAppearance", "GenerateCheckAppearance"}, "Bad DA string");
    }
}

void SetCheckSymbolState(GState& gs, const CheckLayout& layout, const Annot& annot) {
    gs.SetStrokeColorSpace(layout.ink_space);
    gs.SetFillColorSpace(layout.ink_space);
    gs.SetStrokeColor(layout.ink);
    gs.SetFillColor(layout.ink);
    // The cross is the one symbol drawn as stroked lines, an eighth of the side wide: 2 for a side
    // of 16.
    gs.SetLineWidth(layout.symbol == CheckSymbol::e_cross ? layout.s * 0.125 : 0);
    gs.SetFillAlpha(annot.GetFillOpacity());
    gs.SetStrokeAlpha(annot.GetStrokeOpacity());
}

void DrawCheckSymbol(AppearanceStream& frame, const CheckLayout& layout, const Annot& annot, SDF::SDFDoc& doc) {
    ElementBuilder& builder = frame.GetBuilder();
    ElementWriter& writer = frame.GetWriter();
    const auto [cx, cy] = layout.r.Center();
    if (layout.symbol == CheckSymbol::e_check) {
        const Font font = Font::Create(doc, Font::e_zapf_dingbats, false);
        const double size = 0.87 * layout.s;
        writer.WriteElement(builder.CreateTextBeginWithFont(font, size));
        Element& run = builder.CreateTextRunWithFont("4", 1, font, size);
        Common::Matrix2D tm = layout.place;
        // A glyph extends right and up from its text origin, so the origin is moved left and down
        // from the centre to bring the mark to the middle. For a side of 20 the shift is -7.4 and
        // -6.
        tm.Translate(-0.37 * layout.s, -0.3 * layout.s);
        run.SetTextMatrix(tm);
        SetCheckSymbolState(run.GetGState(), layout, annot);
        writer.WriteElement(run);
        writer.WriteElement(builder.CreateTextEnd());
        return;
    }
    ElementBuilderImpl& b = frame.GetPath();
    b.ResetElement();
    switch (layout.symbol) {
        case CheckSymbol::e_circle:
            // The circle does without place: a turn does not change it, so the centre is enough.
            builder.Ellipse(cx, cy, layout.s / 4, layout.s / 4);
            break;
        case CheckSymbol::e_cross:
            DrawCheckSegment(b, layout, {0.25, 0.25}, {0.75, 0.75});
            DrawCheckSegment(b, layout, {0.25, 0.75}, {0.75, 0.25});
            break;
        case CheckSymbol::e_star4:
            DrawCheckPolygon(b, layout, kCheckStar4, std::size(kCheckStar4));
            break;
        case CheckSymbol::e_square:
            DrawCheckPolygon(b, layout, kCheckSquare, std::size(kCheckSquare));
            break;
        default:
            DrawCheckPolygon(b, layout, kCheckStar5, std::size(kCheckStar5));
            break;
    }
    // The cross consists of open segments that enclose no area, so it is stroked; the closed
    // shapes are filled and not stroked.
    const bool stroke = layout.symbol == CheckSymbol::e_cross;
    b.SetPathStroke(stroke);
    b.SetPathFill(!stroke);
    // Non-zero winding: the pentagram's middle is part of the star.
    b.SetWindingFill(true);
    b.MarkReady();
    SetCheckSymbolState(b.GetGState(), layout, annot);
    writer.WriteElement(b);
}

// One appearance: background and border, then the symbol when asked.
void WriteCheckState(const Widget& widget, const AppearanceRefreshOptions& options, SDF::Obj* target,
                     const CheckLayout& layout, const char* state, bool symbol) {
    AppearanceStream frame(widget, target);
    // The flag follows the symbol and not the field type: a check box captioned "l" passes 1, a
    // radio button captioned "4" passes 0.
    DrawBackgroundAndBorder(frame.GetBuilder(), frame.GetWriter(), layout.border, layout.r, layout.square,
                            layout.symbol == CheckSymbol::e_circle ? 1 : 0, options, widget);
    if (symbol && !options.GetBackgroundOnly()) {
        SDF::Obj* target = frame.GetTarget();
        // The check mark's font is created in the document that holds the stream being written,
        // which can be another one than the widget's when a target is given.
        SDF::SDFDoc* doc = target && target->GetDoc() ? target->GetDoc() : widget.GetSDFObj()->GetDoc();
        DrawCheckSymbol(frame, layout, widget, *doc);
    }
    frame.Finish(widget.GetTargetRect(frame.GetTarget()), state);
}

}  // namespace

CheckSymbol GetCheckSymbol(const char* caption, bool radio) noexcept {
    // A null caption counts as empty and so falls through to the default for the field type.
    const std::string text = caption ? caption : "";
    if (text == "4") return CheckSymbol::e_check;
    if (text == "l") return CheckSymbol::e_circle;
    if (text == "8") return CheckSymbol::e_cross;
    if (text == "u") return CheckSymbol::e_star4;
    if (text == "n") return CheckSymbol::e_square;
    if (text == "H") return CheckSymbol::e_star5;
    return radio ? CheckSymbol::e_circle : CheckSymbol::e_check;
}

void GenerateCheckAppearance(const Widget& widget, const AppearanceRefreshOptions& options) {
    const Field field(widget.GetSDFObj());
    if (!field.IsValid()) return;
    const bool active_only = options.GetActiveOnly();
    // Both states are written as the widget's own appearances; only a
    // refresh of the one state goes into the target.
    SDF::Obj* target = active_only ? options.GetRefreshTarget() : nullptr;

    CheckLayout layout;
    layout.border = widget.GetBorderStyle();
    double bw = layout.border.m_width;
    // A negative, infinite or NaN width counts as 0, which keeps the inset below finite and never
    // outward.
    if (!std::isfinite(bw) || bw < 0) bw = 0;
    Rect r = widget.GetTargetRect(target);
    r.Normalize();
    // Nothing sensible is drawn in a rectangle without finite corners.
    if (!std::isfinite(r.x1) || !std::isfinite(r.y1) || !std::isfinite(r.x2) || !std::isfinite(r.y2)) return;
    // The inset stops at half the shorter side, so the corners cannot pass each other. A 10 by 4
    // rectangle with a border of 6 gives min(3, 5, 2) = 2, hence a height and symbol side of 0.
    const double half = std::min({bw / 2, r.Width() / 2, r.Height() / 2});
    layout.r = Rect(r.x1 + half, r.y1 + half, r.x2 - half, r.y2 - half);
    layout.s = std::min(layout.r.Width(), layout.r.Height());
    const auto [cx, cy] = layout.r.Center();
    layout.square = Rect(cx - layout.s / 2, cy - layout.s / 2, cx + layout.s / 2, cy + layout.s / 2);
    layout.place = CheckTurn(widget.GetRotationInternal());
    // The move has to come after the turn; the other way round the symbol would swing about the
    // page origin and leave the rectangle.
    layout.place.PostTranslate(cx, cy);
    const std::string caption = widget.GetNormalCaption().ConvertToUtf8();
    layout.symbol = GetCheckSymbol(caption.c_str(), field.GetType() == Field::e_radio);
    ReadCheckInk(field, layout);

    std::string state;
    const StringRef asked = options.GetStateToRefresh();
    // The option wins whenever its key is present, even with an empty value; the widget's current
    // state is asked only without it. If neither gives a name, state stays empty.
    if (options.HasKey("StateToRefresh")) {
        state.assign(asked.data() ? asked.data() : "", asked.size());
    } else if (const char* current = widget.GetCurrentAppearanceStateName()) {
        state = current;
    }
    const std::string on = GetCheckOnStateName(widget.GetSDFObj());

    // Without active_only both lines run. With it exactly one does, and each state other than the
    // on name counts as "Off": if on is "Yes", a state of "1" redraws "Off".
    if (!active_only || state != on) WriteCheckState(widget, options, target, layout, "Off", false);
    if (!active_only || state == on) WriteCheckState(widget, options, target, layout, on.c_str(), true);
}

// Builds from the font bytes the face already holds, so no file is opened here.
Font CreateCIDTrueTypeFontFromFace(SDF::SDFDoc& doc, const FT::FreeTypeFace& face, bool embed, bool subset,
                                   bool glyph_index_cids) {
    return Fnt::CreateCIDTrueTypeFont(doc, face.GetFontData(), face.GetFontDataLength(), embed, subset,
                                      glyph_index_cids ? Fnt::kCIDModeGlyphIndex : 0);
}

}  // namespace kzr::PDF::Annots
