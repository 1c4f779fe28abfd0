/*
 * Draws form widgets: the /MK background, border and bevels, a background-only form stream, and
 * the full appearance of a push button. DrawWidgetBackground works in a box that starts at the
 * origin and ends by setting a clip for the text that follows; BuildBackgroundOnlyAppearance wraps
 * it with an empty text section and fills in the form dictionary. RefreshPushButtonAppearance
 * takes another path: it draws its box through DrawBackgroundAndBorder, fits the caption by
 * repeated measuring, and passes the colours of the default appearance through
 * CaptionColourOperators before they reach the stream.
 */
#include "PDF/Annots/WidgetAppearance.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/AnnotsUtil.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Annots/LineEndings.h"
#include "PDF/Annots/ShapePaths.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontForRequest.h"
#include "PDF/Rect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

// Bevel shades of the lower-right side and of the inset upper-left side.
constexpr double kWidgetBevelLight = 0.75293;
constexpr double kWidgetInsetDark = 0.50195;
// Each step of the caption fit takes 5% off; this many steps take any size
// below every glyph a renderer can show, so a box no caption fits (empty,
// negative or not finite) ends the search.
constexpr int kWidgetCaptionFitSteps = 2000;

// The /MK colour under key in the space its count names; 2 or more than 4
// entries keep the state's space and set only the numbers.
void SetWidgetMKColour(GState& gs, SDF::Obj* dict, const char* key, bool stroke) {
    // The space is chosen before the numbers are set, because they are read in it: one entry is
    // gray, three are RGB, four are CMYK.
    const int count = GetMKColorComponentCount(dict, key);
    const bool known = count == 1 || count == 3 || count == 4;
    if (stroke) {
        if (known) gs.SetStrokeColorSpace(DeviceColorSpaceForComponents(count));
        gs.SetStrokeColor(GetMKColor(dict, key));
    } else {
        if (known) gs.SetFillColorSpace(DeviceColorSpaceForComponents(count));
        gs.SetFillColor(GetMKColor(dict, key));
    }
}

// Paints one closed polygon in a single gray, where 1 is white. It shares the caller's builder, so
// it resets the path and sets all three paint flags itself; otherwise an earlier border path or
// its stroke setting would carry over.
void FillWidgetPolygon(ElementBuilder& builder, ElementWriter& writer, const double (*points)[2], int count,
                       double gray) {
    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    b.MoveTo(points[0][0], points[0][1]);
    for (int i = 1; i < count; ++i) b.l(points[i][0], points[i][1]);
    b.h();
    b.SetPathFill(true);
    b.SetPathStroke(false);
    b.SetPathClip(false);
    b.MarkReady();
    GState& gs = b.GetGState();
    gs.SetFillColorSpace(ColorSpace::CreateDeviceGray());
    gs.SetFillColor(Common::ColorComponents(gray, 0, 0, 0));
    writer.WriteElement(b);
}

// The two bevels of a beveled or inset border of width bw on a w by h box.
void DrawWidgetBevels(ElementBuilder& builder, ElementWriter& writer, bool inset, double w, double h, double bw) {
    // An L-shaped band, one border width thick, just inside the border line along the left and
    // top. With w 100, h 20 and bw 1 it runs (1,1), (1,19), (99,19) and back through (98,18),
    // (2,18), (2,2).
    const double upper_left[6][2] = {{bw, bw},           {bw, h - bw},         {w - bw, h - bw},
                                     {w - 2 * bw, h - 2 * bw}, {2 * bw, h - 2 * bw}, {2 * bw, 2 * bw}};
    // The matching band along the right and bottom. The two share their slanted ends at the
    // lower-left and upper-right corners, which gives the mitred look.
    const double lower_right[6][2] = {{w - bw, h - bw},  {w - bw, bw},         {bw, bw},
                                      {2 * bw, 2 * bw},  {w - 2 * bw, 2 * bw}, {w - 2 * bw, h - 2 * bw}};
    if (inset) {
        FillWidgetPolygon(builder, writer, lower_right, 6, kWidgetBevelLight);
        FillWidgetPolygon(builder, writer, upper_left, 6, kWidgetInsetDark);
    } else {
        FillWidgetPolygon(builder, writer, upper_left, 6, 1);
        FillWidgetPolygon(builder, writer, lower_right, 6, kWidgetBevelLight);
    }
}

}  // namespace

// Paints in a fixed order, background, border, bevels, so that later parts lie on top, and sets
// the text clip last. Without /Rect or an /MK dictionary it writes nothing, not even the clip.
void DrawWidgetBackground(const Widget& widget, ElementWriter& writer, const AppearanceRefreshOptions& options) {
    SDF::Obj* dict = widget.GetSDFObj();
    SDF::Obj* mk = GetMKDict(dict, false);
    if (!dict->FindObj(SDF::Name("Rect")) || !mk || !mk->IsDict()) return;

    Rect r = widget.GetRect();
    r.Normalize();
    const double turn = GetMKRotation(dict);
    const bool turned = turn == 90 || turn == 270;
    // Width and height as the turned content sees them: a 200 by 50 widget turned by 90 is drawn
    // as 50 by 200.
    const double w = turned ? r.Height() : r.Width();
    const double h = turned ? r.Width() : r.Height();
    const BorderStyle border = widget.GetBorderStyle();
    const double bw = border.m_width;
    const BorderStyle::Style style = border.m_style;
    const bool boxed = style == BorderStyle::e_solid || style == BorderStyle::e_beveled ||
                       style == BorderStyle::e_inset;
    const bool bevelled = style == BorderStyle::e_beveled || style == BorderStyle::e_inset;

    ElementBuilder builder;
    ElementBuilderImpl& b = builder.GetBuilder();

    if (GetMKColorComponentCount(dict, "BG") > 0) {
        if (boxed) {
            // Same path as the border line: half a width in, so that the stroke's outer edge meets
            // the box. A border of 2 on a 100 by 20 box gives a 98 by 18 path at (1,1).
            CreateBorderRectPath(border, builder, options, bw / 2, bw / 2, w - bw, h - bw);
        } else {
            CreateBorderRectPath(border, builder, options, 0, 0, w, h);
        }
        b.SetPathFill(true);
        b.SetPathStroke(false);
        SetWidgetMKColour(b.GetGState(), dict, "BG", false);
        writer.WriteElement(b);
    }

    if (mk->FindObj(SDF::Name("BC"))) {
        if (style == BorderStyle::e_underline) {
            b.ResetElement();
            // Raised by half the line width, so the stroke covers 0 to bw and stays inside the
            // box.
            b.MoveTo(0, bw / 2);
            b.l(w, bw / 2);
            b.MarkReady();
        } else {
            CreateBorderRectPath(border, builder, options, bw / 2, bw / 2, w - bw, h - bw);
        }
        GState& gs = b.GetGState();
        // A single dash entry means 3 units on and 3 off.
        if (style == BorderStyle::e_dashed) gs.SetDashPattern(std::vector<double>{3}, 0);
        // An empty /BC array gives no line. The bevels below depend only on the key being present,
        // so they are drawn even then.
        if (GetMKColorComponentCount(dict, "BC") > 0) {
            b.SetPathFill(false);
            b.SetPathStroke(true);
            gs.SetLineWidth(bw);
            SetWidgetMKColour(gs, dict, "BC", true);
            writer.WriteElement(b);
        }
        if (bevelled) DrawWidgetBevels(builder, writer, style == BorderStyle::e_inset, w, h, bw);
    }

    // Text goes inside the border: past the bevels, or one border width in.
    const double inset = bevelled ? 2 * bw : bw;
    b.ResetElement();
    // With a bevelled border of 2 the inset is 4, which leaves 92 by 12 of a 100 by 20 box. The
    // path is neither filled nor stroked; it only clips.
    b.re(inset, inset, w - 2 * inset, h - 2 * inset);
    b.SetPathFill(false);
    b.SetPathStroke(false);
    b.SetPathClip(true);
    b.MarkReady();
    writer.WriteElement(b);
}

namespace {

// Accepts an optional sign, digits and at most one point, with at least one digit: "-.5" passes,
// while "+", "1.2.3" and "1e5" do not.
bool IsWidgetDANumber(const std::string& word) {
    std::size_t i = word[0] == '+' || word[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < word.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(word[i]))) {
            digits = true;
        } else if (word[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

// Colour and text-state operators that take only numbers. The whole word must match, case
// included, since "g" and "G" set different colours.
bool IsWidgetDAOperator(const std::string& word) {
    static const char* const kOperators[] = {"g", "G", "rg", "RG", "k", "K", "Tc", "Tw", "Tz", "TL", "Tr", "Ts"};
    for (const char* op : kOperators) {
        if (word == op) return true;
    }
    return false;
}

}  // namespace

// All or nothing: one word that is neither a number nor a listed operator gives an empty string,
// because the result is copied into a content stream as it stands. "/Helv 0 Tf 1 0 0 rg" becomes "
// 1 0 0 rg ", but "0 g (x) Tj" becomes empty.
std::string CaptionColourOperators(const std::string& da) {
    std::string text = da;
    // Fonts go first, as "/Helv" and "Tf" would both fail the word check.
    StripFontFromDA(text);
    std::size_t at = 0;
    while (at < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0) {
            ++at;
            continue;
        }
        // The word ends at the same characters that are skipped above, so it holds at least one
        // character and the scan moves on.
        std::size_t end = at;
        while (end < text.size() && !std::strchr(" \t\r\n\f", text[end]) && text[end] != 0) ++end;
        const std::string word = text.substr(at, end - at);
        if (!IsWidgetDANumber(word) && !IsWidgetDAOperator(word)) return std::string();
        at = end;
    }
    return text;
}

// Expects a writer that has already begun, and ends it. An invalid widget still yields a stream,
// but one with just the empty text section and no form entries.
SDF::Obj* BuildBackgroundOnlyAppearance(const Widget& widget, ElementWriter& writer,
                                        const AppearanceRefreshOptions& options) {
    const bool valid = widget.IsValid();
    if (valid) DrawWidgetBackground(widget, writer, options);
    // An empty /Tx section, the marked content in which form software keeps a field's text.
    writer.GetImpl().WriteVerbatim(StringRef(" /Tx BMC\nEMC\n "));
    SDF::Obj* stream = writer.End();
    if (valid && stream) {
        SDF::PutBool(*stream, "_norvance_default_AP", true);
        Rect r = widget.GetRect();
        r.Normalize();
        // The size is the rectangle's own, not swapped for a quarter turn as in
        // DrawWidgetBackground.
        InitWidgetFormDict(*stream, widget.GetSDFObj(), r.Width(), r.Height());
    }
    return stream;
}

SDF::Obj* BuildBackgroundOnlyAppearance(const Widget& widget, SDF::SDFDoc& doc,
                                        const AppearanceRefreshOptions& options) {
    ElementWriter writer;
    writer.Begin(doc);
    return BuildBackgroundOnlyAppearance(widget, writer, options);
}

// Needs a valid widget and field. It returns before the appearance stream is opened when there is
// no border colour, background colour or caption, so such a button keeps what it has.
void RefreshPushButtonAppearance(const Widget& widget, const AppearanceRefreshOptions& options) {
    if (!widget.IsValid() || !widget.GetField().IsValid()) return;
    const UString caption = widget.GetNormalCaption();
    SDF::Obj* dict = widget.GetSDFObj();
    const int stroke_count = GetMKColorComponentCount(dict, "BC");
    const int fill_count = GetMKColorComponentCount(dict, "BG");
    if (stroke_count == 0 && fill_count == 0 && caption.Empty()) return;

    AppearanceStream frame(widget, options);
    SDF::Obj* target = frame.GetTarget();
    // The font made below needs a document: the target's when it has one, else the widget's.
    SDF::SDFDoc* doc = target && target->GetDoc() ? target->GetDoc() : dict->GetDoc();
    ElementBuilder& builder = frame.GetBuilder();
    ElementWriter& writer = frame.GetWriter();

    // Quarter turns only; -90 is 270.
    int turn = widget.GetRotation() % 360;
    // The remainder keeps the sign, so -450 arrives here as -90 and becomes 270.
    if (turn < 0) turn += 360;
    const Rect form_rect = widget.GetTargetRect(target);
    Rect r = form_rect;
    r.Normalize();
    // The box and the caption fit both use this smaller rectangle.
    r.Inflate(-0.5);

    DrawBackgroundAndBorder(builder, writer, widget.GetBorderStyle(), r, r, 0, options, widget);

    if (!options.GetBackgroundOnly() && !caption.Empty()) {
        FontRequest request;
        request.SetFamilyName(StringRef("Helvetica"));
        request.AddStyle(6);
        // The request carries the caption's characters, so that the font can be picked to suit
        // them.
        request.GetCodepoints().AddText(caption);
        Font font;
        Fnt::CreateFontForRequest(font, *doc, request, StringRef(""), 0);

        const bool turned = turn == 90 || turn == 270;
        // The loop shrinks before it measures, so for a height of 20 the first size tried is 18.81
        // and the next about 17.87. It stops once the caption takes at most 90% of each side.
        double size = 0.99 * r.Height();
        double tw = 0, th = 0;
        for (int step = 0; step < kWidgetCaptionFitSteps; ++step) {
            size *= 0.95;
            const Rect block = MeasureTextBlock(font, caption, nullptr, size);
            // On a quarter turn the text's length lies along the height of the box, so the
            // measured sides change places.
            tw = turned ? block.Height() : block.Width();
            th = turned ? block.Width() : block.Height();
            if (tw <= 0.9 * r.Width() && th <= 0.9 * r.Height()) break;
        }

        Element& begin = builder.CreateTextBeginWithFont(font, size);
        begin.GetGState().SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        writer.WriteElement(begin);

        std::string da = widget.GetDefaultAppearance().ConvertToAscii(false);
        // Written between the text begin and the run, so that the colours apply to the caption. An
        // empty result leaves the colour state of the text begin.
        writer.GetImpl().WriteVerbatim(StringRef(CaptionColourOperators(da)));

        const double x0 = (r.Width() - tw) / 2, y0 = (r.Height() - th) / 2;
        double x = r.x1 + x0, y = r.y1 + y0;
        // The origin moves to the corner where the turned text starts. In a box from (0,0) to
        // (100,40) with tw 20 and th 30, the margins are 40 and 5; a turn of 90 starts at (60,5),
        // and the text climbs to y 35.
        if (turn == 90) {
            x = r.x2 - x0;
        } else if (turn == 180) {
            x = r.x2 - x0;
            y = r.y2 - y0;
        } else if (turn == 270) {
            y = r.y2 - y0;
        }
        // The rotation by -turn of the toolkit's clockwise convention, in
        // exact numbers (the sines of quarter turns are not).
        const double cosine = turn == 0 ? 1 : turn == 180 ? -1 : 0;
        const double sine = turn == 90 ? 1 : turn == 270 ? -1 : 0;
        // For a turn of 90 this is (0, 1, -1, 0): the baseline runs upwards and the tops of the
        // glyphs point left.
        const Common::Matrix2D matrix(cosine, sine, -sine, cosine, x, y);
        Element& run = builder.CreateUnicodeTextRun(caption.CGetBuffer(), caption.GetLength());
        run.SetTextMatrix(matrix);
        writer.WriteElement(run);
        writer.WriteElement(builder.CreateTextEnd());
    }
    // Reached without a caption too, so a button with only a box is completed as well.
    frame.Finish();
}

}  // namespace kzr::PDF::Annots
