/*
 * Draws a free text annotation's appearance in one pass through a shared writer: first the filled
 * or stroked border, then the callout line, then the text. RefreshAppearanceImpl drives this and
 * gathers font, size and colour from the annotation's entries into a RichTextDefaults that the
 * text step reads. The text goes to an installed layout provider if there is one, else to the box
 * layout, inside a frame turned by the annotation's rotation. The text step ends the writer, so
 * the border and callout have to be written before it. The finished stream is then read back and
 * rewritten to align lines and to move the text towards the edge where it starts, because the real
 * extents are known only after layout.
 */
#include "PDF/Annots/FreeTextAppearance.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/XMLUtils.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/FreeTextStyle.h"
#include "PDF/Annots/LineEndings.h"
#include "PDF/Annots/RichTextLayoutHook.h"
#include "PDF/Annots/ShapePaths.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/AppearanceFonts.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFLimits.h"
#include "PDF/Quad.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kFreeTextAppearanceFile[] = "PDF/Annots/FreeText";
// Thinner borders are not stroked.
constexpr double kFreeTextThinnest = 0.0001220703125;
// The box layout sets text at this size; the CTM scales it.
constexpr double kFreeTextLayoutSize = 16;
// Custom data entry holding line breaks worked out earlier. RefreshAppearanceImpl reads it, and
// deletes it once converted if the drawing is for the annotation's own document.
constexpr char kFreeTextWrappedLinesKey[] = "kzr-wrapped-text-lines";

// Negative amounts grow the rectangle, which several callers rely on. Nothing stops the edges from
// crossing when the amounts exceed half a side, so callers check the size first where that
// matters.
Rect FreeTextShrink(const Rect& r, double dx, double dy) { return Rect(r.x1 + dx, r.y1 + dy, r.x2 - dx, r.y2 - dy); }

Rect FreeTextNormalized(Rect r) {
    r.Normalize();
    return r;
}

// A width the drawing can use: NaN, infinite and negative widths draw none.
double FreeTextBorderWidth(const BorderStyle& border) {
    return std::isfinite(border.m_width) && border.m_width > 0 ? border.m_width : 0;
}

// A string entry's text, empty for another kind or an absent entry.
UString FreeTextEntryText(SDF::Obj* dict, const char* key) {
    SDF::Obj* obj = dict->FindObj(SDF::Name(key));
    UString text;
    if (obj && obj->IsString()) obj->GetAsPDFText(text);
    return text;
}

// The rotation as a quarter turn in 0, 90, 180 or 270; other angles as
// they are (they have no offsets of their own).
int FreeTextQuarterTurn(SDF::Obj* annot) {
    // The second remainder brings negative angles into range: -90 % 360 is -90, plus 360 is 270.
    // An angle of 450 becomes 90, and 45 stays 45.
    const int rotation = Annot(annot).GetRotation();
    const int turn = ((rotation % 360) + 360) % 360;
    return turn;
}

// Maps a 0..1 component to a byte by truncation, so 0.5 gives 127.5 and then 127. The negated test
// also sends NaN to 0, which keeps the cast within range.
UInt8 FreeTextColorByte(double component) {
    const double scaled = component * 255;
    if (!(scaled > 0)) return 0;
    if (scaled >= 255) return 255;
    return static_cast<UInt8>(scaled);
}

// The DA's font, size and text-state numbers into the defaults.
void FreeTextDAIntoDefaults(const DAParser& parser, RichTextDefaults& defaults) {
    // This is the DA's resource name for the font, not a font family; RefreshAppearanceImpl
    // replaces it with the BaseFont when it finds the resource. The text colour is not taken here.
    defaults.m_font_name = parser.GetFontName();
    defaults.m_font_size = parser.GetFontSize();
    defaults.m_char_spacing = parser.GetCharSpacing();
    defaults.m_leading = parser.GetLeading();
    defaults.m_horiz_scale = parser.GetHorizScale();
}

// Reads every element of the stream and writes it back through writer,
// letting edit change each element first (returns nothing). The stream's
// own resources are kept.
template <typename Edit>
void RewriteFreeTextStream(SDF::Obj* stream, ElementWriter& writer, Edit edit) {
    SDF::Obj* resources = stream->FindObj(SDF::Name("Resources"));
    ElementReader reader;
    reader.Begin(stream, resources);
    ElementReaderGuard level(&reader);
    writer.Begin(stream, resources);
    for (Element* element = reader.Next(); element; element = reader.Next()) {
        // The callback sees elements of all kinds, paths and state changes included, so it has to
        // test the type itself. Whatever it leaves alone is written back as read.
        edit(*element);
        writer.WriteElement(*element);
    }
    writer.End();
}

// The text laid out in the box (0, 0, width, height) of the current CTM,
// top down: the box layout sets 16-unit text, so the CTM is scaled by
// size / 16 for the duration. Answers whether a text run was written.
bool LayoutFreeTextPlain(SDF::SDFDoc& doc, const UString& text, const RichTextDefaults& defaults,
                         ElementWriter& writer, ElementBuilder& builder, double width, double height) {
    // On false nothing has been written, so the caller has no group to close and skips the
    // alignment pass.
    if (text.Empty()) return false;
    const double size = defaults.m_font_size;
    if (!(size > 0) || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return false;
    const std::string family = BoxLayoutFamily(defaults);
    const Font font = Fnt::FindSubstituteFont(doc, family.c_str(), &text, 0);
    const bool unicode = !font.IsSimple();
    const double s = size / kFreeTextLayoutSize;
    // The box is divided by the same factor the CTM multiplies by, so it covers width x height on
    // the page. At size 12, s is 0.75 and a width of 150 becomes 200 layout units.
    const Rect box(0, 0, width / s, height / s);

    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    // The scale, colour and spacing set below stay inside this q/Q pair and do not reach content
    // written later.
    b.q();
    writer.WriteElement(b);
    b.ResetElement();
    GState& gs = b.GetGState();
    gs.SetLocalTransform(s, 0, 0, s, 0, 0);
    writer.WriteGStateOnly(b);
    const UInt32 argb = defaults.m_text_color;
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    // Unpacks 0xAARRGGBB: 0xFFFF0000 gives red 1, green 0, blue 0, and an alpha of 1 two lines on.
    gs.SetFillColor(Common::ColorComponents(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                                            (argb & 0xFF) / 255.0, 0));
    gs.SetFillAlpha(((argb >> 24) & 0xFF) / 255.0);
    // Spacing from the DA counts only without a default style string. It is divided by s because
    // the CTM scales it again: 1.5 at s = 0.75 is set as 2.
    if (defaults.m_default_style.empty() && defaults.m_char_spacing > 0 && std::isfinite(defaults.m_char_spacing)) {
        gs.SetCharSpacing(defaults.m_char_spacing / s);
    }

    writer.WriteElement(builder.CreateTextBeginWithFont(font, kFreeTextLayoutSize));
    // Words that do not fit the width break between characters.
    UString remaining;
    // A trial run into a writer that is thrown away. Its result decides whether the real run below
    // may break inside words; text that still does not fit ends up in remaining and is not drawn.
    ElementWriter probe;
    const bool words_fit =
        LayoutTextInBox(box, text, font, probe, builder, unicode, false, false, remaining);
    LayoutTextInBox(box, text, font, writer, builder, unicode, true, !words_fit, remaining);
    writer.WriteElement(builder.CreateTextEnd());
    b.ResetElement();
    b.Q();
    writer.WriteElement(b);
    return true;
}

// The effective size of a text element: its font size through the
// vertical scale of its text matrix and CTM.
double FreeTextElementSize(const Element& element) {
    // The length of the transformed vertical unit vector is the scale, so a rotation does not
    // change the result. A font size of 16 under a CTM scale of 0.75 gives 12, upright or turned
    // by 90 degrees. A scale of zero or a non-finite one counts as 1.
    const Common::Matrix2D m = element.GetCTM() * element.GetTextMatrix();
    const double scale = std::hypot(m.c, m.d);
    const double size = element.GetGState().GetFontSize() * (std::isfinite(scale) && scale > 0 ? scale : 1);
    return std::fabs(size);
}

}  // namespace

// Gives two boxes for one text run after its text matrix and CTM. The corners keep their
// text-space order: glyph_box starts at the glyph top and ends on the baseline, and ascent_box
// goes from the baseline to 0.8 of the font size. GetNeededShiftDistance depends on that order, as
// under a rotation x1 or y1 still means the top and x2 or y2 the baseline. Normalizing the boxes
// here would break it.
bool GetTextElementBoxes(const Element& element, Rect& glyph_box, Rect& ascent_box) {
    if (element.GetType() != Element::e_text) return false;
    const GState& gs = const_cast<Element&>(element).GetGState();
    const Font font = gs.GetFont();
    const double size = gs.GetFontSize();
    // Glyph tops from the outlines, in text space.
    double top = 0;
    double x1 = 0;
    double x2 = element.GetTextLength();
    if (!font.IsEmpty()) {
        const double upem = font.GetUnitsPerEm() > 0 ? font.GetUnitsPerEm() : 1000;
        // Scales font units to text space and turns y over, so the largest y found below is the
        // glyph top. With 1000 units per em and size 12, 700 units measure 8.4.
        const Common::Matrix2D to_text(size / upem, 0, 0, -size / upem, 0, 0);
        std::vector<UInt8> ops;
        std::vector<double> points;
        for (CharIterator it = element.GetCharIterator(); !it.IsEnd(); it.Next()) {
            ops.clear();
            points.clear();
            try {
                if (!font.GetGlyphPath(it.GetCharCode(), ops, points, &to_text, false)) continue;
            } catch (const Common::Exception& e) {
                // Running out of resources has to reach the caller. Other errors cost just this
                // glyph's height, and the remaining glyphs are still measured.
                if (Common::IsResourceFailure(e)) throw;
                continue;
            }
            // The points are x, y pairs, so odd indexes hold the y values. As top starts at 0, a
            // run wholly below the baseline keeps its top on the baseline.
            for (std::size_t i = 1; i < points.size(); i += 2) {
                if (std::isfinite(points[i])) top = std::max(top, points[i]);
            }
        }
    }
    if (!std::isfinite(x2)) x2 = 0;
    const Common::Matrix2D m = element.GetCTM() * element.GetTextMatrix();
    double ax = x1, ay = top, bx = x2, by = 0;
    m.Mult(ax, ay);
    m.Mult(bx, by);
    glyph_box = Rect(ax, ay, bx, by);
    double cx = 0, cy = 0, dx = 0, dy = 0.8 * size;
    m.Mult(cx, cy);
    m.Mult(dx, dy);
    ascent_box = Rect(cx, cy, dx, dy);
    return true;
}

// Drops the tags of a rich text string and keeps its line structure: "<p>a</p><p>b<br/>c</p>"
// becomes a, b and c on three lines. An opening p or div starts a new line unless the text is
// empty or already ends in one, while br adds one whenever some text precedes it. Tag names are
// compared in lower case.
UString RichTextToPlainText(const UString& rich_text) {
    const std::string rich = rich_text.ConvertToUtf8();
    std::string plain;
    std::size_t at = 0;
    while (at < rich.size()) {
        const std::size_t open = rich.find('<', at);
        plain.append(rich, at, (open == std::string::npos ? rich.size() : open) - at);
        if (open == std::string::npos) break;
        const std::size_t close = rich.find('>', open);
        // A "<" without a matching ">" ends the conversion, and the text after it is dropped.
        if (close == std::string::npos) break;
        // The tag's name, without "/" and attributes.
        std::size_t name = open + 1;
        if (name < close && rich[name] == '/') ++name;
        std::size_t end = name;
        while (end < close && std::isalpha(static_cast<unsigned char>(rich[end]))) ++end;
        const std::string tag = rich.substr(name, end - name);
        const bool closing = rich[open + 1] == '/';
        if (tag == "br" || ((tag == "p" || tag == "div") && !closing)) {
            if (!plain.empty() && (tag == "br" || plain.back() != '\n')) plain += '\n';
        }
        at = close + 1;
    }
    // Entities are decoded last, so an escaped "&lt;" in the text is not mistaken for the start of
    // a tag.
    return UString::FromStdStringUtf8(XMLUnescape(StringRef(plain)));
}

void FreeText::GenerateBorderAppearance(const Rect& rect, ElementWriter& writer, ElementBuilder& builder,
                                        const GState* da_state, SDF::SDFDoc& doc,
                                        const AppearanceRefreshOptions& options) {
    // The border needs neither the DA state nor the document: the callout
    // reads the one and the text the other.
    (void)da_state;
    (void)doc;
    if (!IsValid()) {
        Common::ReportText({"IsValid()", __LINE__, kFreeTextAppearanceFile, "GenerateBorderAppearance"},
                           "operation on invalid object");
    }
    const BorderStyle border = GetBorderStyle();
    const double bw = FreeTextBorderWidth(border);
    const int fill_count = GetColorCompNum();
    const bool fill = fill_count > 0;
    const bool stroke = bw > kFreeTextThinnest;
    // Returns before the q is written, so an annotation with neither fill nor visible border adds
    // nothing to the stream.
    if (!fill && !stroke) return;

    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    b.q();
    writer.WriteElement(b);
    b.ResetElement();
    const bool cloudy = GetBorderEffect() == e_Cloudy;
    // Both branches leave a finished path in the builder. The paint flags and graphics state are
    // set on that same element afterwards, so one path carries both fill and stroke.
    if (cloudy) {
        Rect r = rect;
        AddCloudyRect(builder, r);
        b.h();
        b.MarkReady();
    } else {
        CreateBorderRectPath(rect, border, builder, options);
    }
    b.SetPathFill(fill);
    b.SetPathStroke(stroke);
    GState& gs = b.GetGState();
    gs.SetLineWidth(bw);
    if (border.m_style == BorderStyle::e_dashed) gs.SetDashPattern(border.m_dash, 0);
    if (stroke) {
        // Join style 1 is round, which suits the many corners where the cloud's arcs meet.
        if (cloudy) gs.SetLineJoin(1);
        Common::ColorComponents line;
        int count = 1;
        GetLineColor(line, count);
        gs.SetStrokeColorSpace(DeviceColorSpaceForComponents(count));
        gs.SetStrokeColor(line);
        gs.SetStrokeAlpha(GetStrokeOpacity());
    }
    if (fill) {
        gs.SetFillColorSpace(DeviceColorSpaceForComponents(fill_count));
        gs.SetFillColor(GetColor());
        // Fill and stroke take separate opacities, so a translucent background can sit behind an
        // opaque border.
        gs.SetFillAlpha(GetFillOpacity());
    }
    writer.WriteElement(b);
    b.ResetElement();
    b.Q();
    writer.WriteElement(b);
}

namespace {

// The callout line p3 -> p2 -> midpoint of p1 and p2, and the rest of it
// with the line ending at p1; answers the box of both.
Rect DrawFreeTextCallout(FreeText& annot, const Rect& content, double bw, const BorderStyle& border,
                         const GState* da_state, ElementWriter& writer, ElementBuilder& builder) {
    Point p1, p2, p3;
    annot.GetCalloutLinePoints(p1, p2, p3);
    Rect grown = content;
    // The box is grown by a tenth of the larger distance between p2 and p3, so a point just
    // outside its edge still counts as touching it. With p2 (100, 50) and p3 (140, 50) it grows by
    // 4 on each side.
    const double grow = std::max(std::fabs(p2.x - p3.x), std::fabs(p2.y - p3.y)) / 10;
    if (std::isfinite(grow)) grown = FreeTextShrink(content, -grow, -grow);
    // The line is drawn from the box outwards, so p3 has to be the point at the box. If p2 is the
    // one near it and p3 is not, they trade places; a callout whose two points coincide is left as
    // it is.
    if (!ApproxEqualPoints(p2, p3) && grown.Contains(p2.x, p2.y) && !grown.Contains(p3.x, p3.y)) std::swap(p2, p3);
    const Point m((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);

    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    b.MoveTo(p3.x, p3.y);
    b.l(p2.x, p2.y);
    b.l(m.x, m.y);
    b.SetPathStroke(true);
    b.SetPathFill(false);
    b.MarkReady();
    GState& gs = b.GetGState();
    gs.SetLineWidth(bw);
    gs.SetDashPattern(border.m_style == BorderStyle::e_dashed ? border.m_dash : std::vector<double>(), 0);
    gs.SetLineJoin(0);
    // Without a visible border there is no border colour to match, so the line takes the DA's fill
    // colour, the one its text is painted with. This needs a DA that parsed.
    if (bw < kFreeTextThinnest && da_state) {
        gs.SetStrokeColorSpace(da_state->GetFillColorSpace());
        gs.SetStrokeColor(da_state->GetFillColor());
    } else {
        // The line colour the border is stroked with.
        Common::ColorComponents line;
        int count = 1;
        annot.GetLineColor(line, count);
        gs.SetStrokeColorSpace(DeviceColorSpaceForComponents(count));
        gs.SetStrokeColor(line);
    }
    annot.ApplyOpacity(gs);
    writer.WriteElement(b);

    const Point points[] = {p3, p2, p1};
    // Covers the full line to p1, although the stroke above stops at the midpoint, and then adds
    // the box of the ending. The caller uses the result to extend the annotation's rectangle.
    Rect box = StrokedPolylineBBox(points, 3, 0, bw, 10);
    box.Union(DrawCalloutLineEnding(annot.GetEndingStyle(), builder, writer, false, m.x, m.y, p1.x, p1.y, bw));
    return box;
}

}  // namespace

// Puts the annotation's own DA over the given defaults and passes them on. If the DA does not
// parse, the defaults remain in force, because they are overwritten after Parse has returned.
SDF::Obj* FreeText::GenerateTextAppearance(SDF::Obj* annot, const Rect& rect, const UString& text,
                                           ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                           const RichTextDefaults& defaults, const Common::ColorComponents& color) {
    RichTextDefaults copy = defaults;
    SDF::Obj* da = annot->FindObj(SDF::Name("DA"));
    if (!da) {
        copy.m_font_size = 12;
    } else {
        try {
            // The parser needs a builder to apply the operators to. Its state is discarded, as the
            // values are read from the parser.
            ElementBuilderImpl scratch;
            DAParser parser(da);
            parser.Parse(scratch, nullptr, da, nullptr, annot->FindObj(SDF::Name("DR")));
            FreeTextDAIntoDefaults(parser, copy);
            // A size of 0 (auto), below 0 or beyond any page sets no text.
            const double size = copy.m_font_size;
            if (!(size > 0 && size <= kMaxAppearanceFontSize)) copy.m_font_size = defaults.m_font_size;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kFreeTextAppearanceFile, "GenerateTextAppearance"}, "Bad DA string");
        }
    }
    return GenerateTextAppearanceWithDefaults(annot, rect, text, writer, builder, doc, copy, color);
}

// Expects a writer that is already open, and ends it on both layout paths; the returned stream is
// the finished appearance. The colour is read as three RGB components, so a grey has to be spread
// over all three beforehand.
SDF::Obj* GenerateTextAppearanceWithDefaults(SDF::Obj* annot, const Rect& rect, const UString& text,
                                             ElementWriter& writer, ElementBuilder& builder, SDF::SDFDoc& doc,
                                             const RichTextDefaults& defaults,
                                             const Common::ColorComponents& color) {
    RichTextDefaults f = defaults;
    if (SDF::Obj* ds = annot->FindObj(SDF::Name("DS")); ds && ds->IsString()) {
        f.m_default_style = FreeTextEntryText(annot, "DS").ConvertToUtf8();
    }
    // Starts opaque; opacity replaces the top byte further down. A colour of (1, 0.5, 0) packs to
    // 0xFFFF7F00.
    f.m_text_color = 0xFF000000u | (UInt32{FreeTextColorByte(color[0])} << 16) |
                     (UInt32{FreeTextColorByte(color[1])} << 8) | FreeTextColorByte(color[2]);
    if (SDF::Obj* q = annot->FindObj(SDF::Name("Q")); q && q->IsNumber()) {
        const double quadding = q->GetNumber();
        // The range test comes before the cast, so NaN and huge values end as 0 and are never
        // converted to an integer.
        f.m_quadding = quadding >= -1 && quadding <= 2 ? static_cast<Int32>(quadding) : 0;
    }
    if (SDF::Obj* ca = annot->FindObj(SDF::Name("CA")); ca && ca->IsNumber()) f.m_opacity = ca->GetNumber();
    // An opacity of 0.5 gives an alpha byte of 127. Values of 1 and above, and negative ones,
    // leave the text opaque.
    if (f.m_opacity < 1 && f.m_opacity >= 0) {
        f.m_text_color = (f.m_text_color & 0x00FFFFFFu) | (UInt32{FreeTextColorByte(f.m_opacity)} << 24);
    }
    // A layout installed above this layer sets the text, with the rich
    // text's markup; else the box layout, on the text between the tags.
    const bool markup = !text.Empty() && text == FreeTextEntryText(annot, "RC");
    const RichTextLayoutHook* hook = GetRichTextLayoutHook();
    std::unique_ptr<iRichTextProvider> provider =
        hook && hook->make_provider ? hook->make_provider(text, f, markup) : nullptr;
    // In the code below, 1 leaves lines at the left, 3 centres them and 2 sets them at the right.
    const int alignment = provider ? provider->GetFirstParagraphAlignment() : BoxLayoutAlignment(f);
    // Text the layout aligns in the height itself (a middle or bottom
    // "text-valign"): its page is the text box, without the room above and
    // below that the move of the first line to the top needs, and it is not
    // moved.
    const bool aligned = provider && provider->AlignsVertically();

    const double fs = f.m_font_size > 0 && f.m_font_size <= kMaxAppearanceFontSize ? f.m_font_size : 12;
    // One more font size of height for the layout box. The offsets chosen by rotation put it past
    // the last line, so the edge where the text starts does not move for it.
    const double extra = f.m_wrapped_lines_given && !aligned ? fs : 0;
    const double bw = FreeTextBorderWidth(Annot(annot).GetBorderStyle());
    Rect t = FreeTextNormalized(rect);
    if (t.Width() > bw && t.Height() > bw) {
        // Insets the box by 1.5 border widths a side, but tries to keep 1.2 font sizes and leaves
        // at least half a border width at each edge. A width of 100 with border 2 gives 94. A
        // width of 10 with size 12 wants 14.4 and is capped at 8.
        const double inset = 1.5 * bw;
        const double least = fs > 0 ? 1.2 * fs : 0;
        const double w = std::min(std::max(t.Width() - 2 * inset, least), t.Width() - bw);
        const double h = std::min(std::max(t.Height() - 2 * inset, least), t.Height() - bw);
        t = FreeTextShrink(t, (t.Width() - w) / 2, (t.Height() - h) / 2);
    }

    const int rotation = FreeTextQuarterTurn(annot);
    // Quarter turns exactly: no 6e-17 where a 0 belongs.
    Common::Matrix2D r = Common::Matrix2D::RotationMatrixDegrees(-rotation);
    switch (rotation) {
        case 0: r = Common::Matrix2D(1, 0, 0, 1, 0, 0); break;
        case 90: r = Common::Matrix2D(0, 1, -1, 0, 0, 0); break;
        case 180: r = Common::Matrix2D(-1, 0, 0, -1, 0, 0); break;
        case 270: r = Common::Matrix2D(0, -1, 1, 0, 0, 0); break;
        default: break;
    }
    // The rotated vector of the box's width and height.
    double vx = t.Width(), vy = t.Height();
    r.Mult(vx, vy);
    // Removes the matrix's translation, since a size is a vector and not a position. For 200 x 50
    // turned by 90 degrees the result is 50 wide and 200 high: lines run along the short side and
    // stack along the long one.
    vx -= r.h;
    vy -= r.v;
    const double abs_w = std::fabs(vx);
    const double abs_h = std::fabs(vy);
    double box_w = abs_w;
    const double box_h = abs_h + extra;
    double x = 0, y = 0;
    // Turning the box about its origin swings it out of place, and these offsets bring it back. At
    // 90 degrees it spans x from minus its height to 0, so it moves right by that height. At 0
    // degrees, y + box_h is abs_h + 0.2 * fs: extra cancels out and the top sits 2.4 above the box
    // at size 12.
    switch (rotation) {
        case 0: x = 0; y = aligned ? 0 : 0.2 * fs - extra; break;
        case 90: x = abs_h + extra; y = 0; break;
        case 180: x = abs_w; y = abs_h + extra; break;
        case 270: x = -extra; y = abs_w; break;
        default: break;
    }
    if (!f.m_wrapped_lines.empty() || abs_h < 2 * fs) {
        // Given line breaks, or a box under two font sizes high, get half a font size more width.
        // The x offsets keep the alignment point in place at 0 degrees: at size 12 the box gains
        // 6, so a centred one moves by 3 and a right-aligned one by 6.
        box_w += fs / 2;
        if (alignment == 3) x -= fs / 4;
        if (alignment == 2) x -= fs / 2;
    }

    // The text box's frame: the rotation, then the move to the box.
    const Common::Matrix2D frame = Common::Matrix2D(1, 0, 0, 1, t.x1 + x, t.y1 + y) * r;
    ElementBuilderImpl& b = builder.GetBuilder();
    b.ResetElement();
    // This q is closed on both paths below before writer.End, so the stream's groups stay
    // balanced.
    b.q();
    writer.WriteElement(b);
    b.ResetElement();
    b.GetGState().SetLocalTransform(frame);
    writer.WriteGStateOnly(b);

    if (provider) {
        const double first_run_size = provider->LayoutIntoAppearance(doc, writer, box_w, box_h);
        provider.reset();
        b.ResetElement();
        b.Q();
        writer.WriteElement(b);
        SDF::Obj* stream = writer.End();
        if (aligned) return stream;
        // Gets the annotation's full rectangle, not the inset box; the border is allowed for by
        // the margin worked out from bw.
        return FreeText::AdjustVerticalTextPosition(annot, stream, rect, writer, rotation, bw, first_run_size);
    }

    // Stored line breaks win over the text itself. Without them, rich text loses its tags, and
    // plain text is used unchanged.
    const UString lines = !f.m_wrapped_lines.empty() ? UString::FromStdStringUtf8(f.m_wrapped_lines)
                          : markup                    ? RichTextToPlainText(text)
                                                      : text;
    const bool wrote = LayoutFreeTextPlain(doc, lines, f, writer, builder, box_w, box_h);
    b.ResetElement();
    b.Q();
    writer.WriteElement(b);
    SDF::Obj* stream = writer.End();

    if (wrote && alignment != 1) {
        // The box layout sets lines from the left: move each line over by
        // its share of the room it leaves.
        const double s = fs / kFreeTextLayoutSize;
        // The room in layout units, the space the text matrix works in. A box 150 wide at size 12
        // has 200 units, so a line of 120 moves by 40 when centred and by 80 when set right. A
        // line longer than the room stays where it is.
        const double room = box_w / s;
        const double part = alignment == 3 ? 0.5 : 1.0;
        RewriteFreeTextStream(stream, writer, [&](Element& element) {
            if (element.GetType() != Element::e_text || element.GetTextDataSize() <= 0) return;
            const double advance = element.GetTextLength();
            if (!std::isfinite(advance)) return;
            Common::Matrix2D tm = element.GetTextMatrix();
            tm.h += part * std::max(0.0, room - advance);
            element.SetTextMatrix(tm);
        });
    }
    // A negative size tells the shift calculation that there is no first run to allow for.
    const double first_run_size = wrote ? fs : -1;
    return FreeText::AdjustVerticalTextPosition(annot, stream, rect, writer, rotation, bw, first_run_size);
}

// Works out how far the text has to move, in its own upward direction, for its top to meet the
// rectangle's edge less the margin. A positive result moves towards the edge where the text
// starts. Which page edge that is depends on the rotation: y2 at 0, x1 at 90, y1 at 180 and x2 at
// 270 degrees.
double FreeText::GetNeededShiftDistance(SDF::Obj* annot, SDF::Obj* stream, const Rect& rect, int rotation,
                                        double border_width, double first_run_size) {
    // Rounds down to a quarter turn, so 100 counts as 90 and 45 as 0. At 90 and 180 the text's up
    // direction points to smaller coordinates, so the search for the highest top looks for a
    // minimum.
    const int a = (rotation / 90) * 90;
    const bool flipped = a == 90 || a == 180;
    double best = flipped ? DBL_MAX : -DBL_MAX;
    // DBL_MAX stands for no run read yet and switches off the stop tests for the first one.
    double previous = DBL_MAX;
    double shift = 0;
    double size = -1;
    double margin = 1.5 * border_width;
    bool margin_grown = false;
    try {
        ElementReader reader;
        reader.Begin(stream, stream->FindObj(SDF::Name("Resources")));
        ElementReaderGuard level(&reader);
        for (Element* element = reader.Next(); element; element = reader.Next()) {
            Rect d, asc;
            // Empty runs (a font set on its own) show nothing.
            if (element->GetType() == Element::e_text && element->GetTextDataSize() <= 0) continue;
            if (!GetTextElementBoxes(*element, d, asc)) continue;
            size = FreeTextElementSize(*element);
            // For sideways text the margin is corrected once, from the first measured run. With
            // border 1 and both sizes 12 it is 1.5 + 12 - 14.4 = -0.9.
            if (first_run_size > 0 && (a == 90 || a == 270) && !margin_grown) {
                margin += first_run_size - 1.2 * size;
                margin_grown = true;
            }
            // A break inside the switch leaves just the switch, so the flag carries the decision
            // out to the loop.
            bool stop = false;
            switch (a) {
                case 180: {
                    // Upside down, the top is the smallest y and is measured from the rectangle's
                    // lower edge. With a top at 20, an edge at 10 and a margin of 1.5, the shift
                    // is 8.5.
                    const double g = std::min(best, d.y1);
                    if (previous != DBL_MAX && g > previous - (g - d.y2) / 5) {
                        stop = true;
                        break;
                    }
                    best = g;
                    previous = d.y2;
                    shift = std::min(g, asc.y2) - rect.y1 - margin;
                    break;
                }
                case 270: {
                    const double g = std::max(best, d.x1);
                    best = g;
                    // Both values are glyph tops here, so a run set lower than the highest one can
                    // end the scan. With the best and previous top at 100 and the next at 86, 100
                    // + 14 / 5 exceeds 100.
                    if (previous != DBL_MAX && previous + (g - d.x1) / 5 > g) {
                        stop = true;
                        break;
                    }
                    // Glyphs taller than the 0.8 ascent can just pull the text back, when they
                    // stick out past the edge. Otherwise the ascent is brought to the edge less
                    // the margin, unless an earlier run already asked for a move back.
                    if (g > asc.x2) {
                        shift = std::min(shift, rect.x2 - g);
                    } else if (shift >= 0 && rect.x2 > margin + asc.x2) {
                        shift = std::max(shift, rect.x2 - asc.x2 - margin);
                    }
                    previous = d.x1;
                    break;
                }
                case 90: {
                    const double g = std::min(best, d.x1);
                    best = g;
                    if (previous != DBL_MAX && g > previous - (g - d.x1) / 5) {
                        stop = true;
                        break;
                    }
                    // The same choice with the signs turned round: the top is the smallest x, and
                    // the edge is x1.
                    if (asc.x2 > g) {
                        shift = std::min(shift, g - rect.x1);
                    } else if (shift >= 0 && margin + asc.x2 > rect.x1) {
                        shift = std::max(shift, asc.x2 - rect.x1 - margin);
                    }
                    previous = d.x1;
                    break;
                }
                default: {
                    const double g = std::max(best, d.y1);
                    // Ends the scan when a baseline lies over five times as far below the highest
                    // top as the previous one. With a top at 100 and a previous baseline at 91, a
                    // run on 54 stops it and one on 56 does not.
                    if (previous != DBL_MAX && previous + (g - d.y2) / 5 > g) {
                        stop = true;
                        break;
                    }
                    best = g;
                    previous = d.y2;
                    // The higher of glyph top and ascent counts, so a line of low letters is
                    // placed like one with capitals. With an upper edge at 700, a margin of 1.5
                    // and a top at 690, the text moves up by 8.5.
                    shift = rect.y2 - margin - std::max(g, asc.y2);
                    break;
                }
            }
            if (stop) break;
        }
        if (!(size > 0)) return 0;
        const UString contents = FreeTextEntryText(annot, "Contents");
        int n = 0;
        while (n < contents.GetLength() && (contents.GetAt(n) == '\r' || contents.GetAt(n) == '\n')) ++n;
        // Each leading line break character in Contents holds the text back by one size: two of
        // them at size 12 take 24 off the shift. A "\r\n" pair counts as two.
        shift -= n * size;
    } catch (const Common::Exception& e) {
        // For other errors the shift found from the runs read so far is still used.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kFreeTextAppearanceFile, "GetNeededShiftDistance"}, "%s", e.what());
    }
    return std::isfinite(shift) ? shift : 0;
}

SDF::Obj* FreeText::AdjustVerticalTextPosition(SDF::Obj* annot, SDF::Obj* stream, const Rect& rect,
                                               ElementWriter& writer, int rotation, double border_width,
                                               double first_run_size) {
    const double shift = GetNeededShiftDistance(annot, stream, rect, rotation, border_width, first_run_size);
    // A move of under one unit is not worth rewriting the stream for.
    if (shift > -1 && shift < 1) return stream;
    try {
        bool first = true;
        // A downward move as large as the rectangle's height would push the text out of it. With a
        // height of 20 and a shift of -24 the text stays where it was laid out.
        const bool room = FreeTextNormalized(rect).Height() > -shift;
        // The move goes before the text object that holds the first text:
        // no cm may stand inside BT and ET.
        RewriteFreeTextStream(stream, writer, [&](Element& element) {
            const int type = element.GetType();
            // The flag limits the move to one place. Later text in the same group inherits it
            // through the CTM, and applying it again would add up.
            if (!first || (type != Element::e_text_begin && type != Element::e_text)) return;
            first = false;
            if (!room) return;
            // After a cm read with this element: the shift is in the space
            // the stream was in before it.
            GState& gs = element.GetGState();
            const Common::Matrix2D local = gs.GetLocalTransform();
            gs.SetLocalTransform(Common::Matrix2D(1, 0, 0, 1, 0, shift) * local);
        });
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kFreeTextAppearanceFile, "AdjustVerticalTextPosition"}, "%s", e.what());
    }
    return stream;
}

// With a target in the options, the results go to that object; without one, they go to the
// annotation itself. The rectangle may grow on the way, for the cloud's overhang or for the
// callout, so it is read again when the stream is completed.
void FreeText::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    const AppearanceRefreshOptions defaults_options;
    const AppearanceRefreshOptions& opts = options ? *options : defaults_options;
    SDF::Obj* dict = GetSDFObj();
    SDF::Obj* target = opts.GetRefreshTarget();
    SDF::SDFDoc* own_doc = dict->GetDoc();
    SDF::SDFDoc* target_doc = target && target->GetDoc() ? target->GetDoc() : own_doc;
    if (!target_doc) return;
    SDF::SDFDoc& doc = *target_doc;

    const BorderStyle border = GetBorderStyle();
    const double bw = FreeTextBorderWidth(border);
    const Rect rect = GetRect();
    Rect c = GetInnerRect();
    const double pad = GetFontSize() / 6.5 + bw;
    const bool cloudy = GetBorderEffect() == e_Cloudy;
    if (cloudy) {
        const double e = GetCloudyBorderOverhang(*this, c);
        // The cloud bulges past the inner rectangle, so the annotation's rectangle has to hold the
        // overhang, the padding and half the stroke. With e = 4, pad = 3 and bw = 1, dx is 8 and
        // dy is 6.5. The union means the rectangle can grow here but not shrink.
        const double dx = e + pad + bw * 0.5 + 0.5;
        const double dy = pad * 0.5 + e + bw * 0.5 + 0.5;
        Rect a = rect;
        a.Union(FreeTextShrink(c, -dx, -dy));
        if (!a.ApproxEquals(rect) && a.IsFinite()) {
            SetTargetRect(a, target);
            SetInnerRectForTarget(c, target);
        }
    } else {
        // An inner rectangle smaller than the border leaves nothing to draw. Leaving before the
        // stream is created keeps the present appearance.
        if (c.Width() < bw || c.Height() < bw) return;
        // A stroke is centred on its path, so the path is moved in by half the border width to
        // keep the outer half inside.
        c = FreeTextShrink(c, bw / 2, bw / 2);
    }

    AppearanceStream frame(*this, opts);
    ElementWriter& writer = frame.GetWriter();
    ElementBuilder& builder = frame.GetBuilder();

    RichTextDefaults f;
    // Has to outlive da_state, which points into this builder's graphics state and is used by the
    // callout drawing.
    ElementBuilderImpl da_builder;
    const GState* da_state = nullptr;
    if (SDF::Obj* da = dict->FindObj(SDF::Name("DA"))) {
        try {
            SDF::Obj* dr = dict->FindObj(SDF::Name("DR"));
            DAParser parser(da);
            parser.Parse(da_builder, nullptr, da, nullptr, dr);
            FreeTextDAIntoDefaults(parser, f);
            if (SDF::Obj* font = FindDAFontResource(dr, f.m_font_name)) {
                if (SDF::Obj* base = font->FindObj(SDF::Name("BaseFont"))) {
                    UString base_text;
                    if (base->IsName()) base_text = UString(base->GetName());
                    else base->GetAsPDFText(base_text);
                    f.m_font_name = base_text.ConvertToUtf8();
                    f.m_font_given = true;
                    SDF::Obj* descriptor = font->FindObj(SDF::Name("FontDescriptor"));
                    if (descriptor && descriptor->IsDict()) {
                        f.m_descriptor_info = true;
                        if (SDF::Obj* family = descriptor->FindObj(SDF::Name("FontFamily")); family && family->IsString()) {
                            f.m_family = FreeTextEntryText(descriptor, "FontFamily").ConvertToUtf8();
                        }
                        // Read after FontFamily, so when both are strings FontName decides the
                        // family.
                        if (SDF::Obj* name = descriptor->FindObj(SDF::Name("FontName")); name && name->IsString()) {
                            f.m_family = FreeTextEntryText(descriptor, "FontName").ConvertToUtf8();
                        }
                        if (SDF::Obj* flags = descriptor->FindObj(SDF::Name("Flags")); flags && flags->IsNumber()) {
                            // The value 64 is the Italic bit of the font descriptor's Flags.
                            f.m_italic = (static_cast<Int64>(flags->GetNumber()) & 64) != 0;
                        }
                        if (SDF::Obj* weight = descriptor->FindObj(SDF::Name("FontWeight")); weight && weight->IsNumber()) {
                            const double w = weight->GetNumber();
                            f.m_weight = w >= 0 && w <= 10000 ? static_cast<Int32>(w) : -1;
                        }
                    }
                }
            }
            // Set after everything above has succeeded, so a DA that fails part way leaves the
            // callout with the line colour.
            da_state = &da_builder.GetGState();
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kFreeTextAppearanceFile, "RefreshAppearanceImpl"}, "Bad DA string");
            da_state = nullptr;
        }
    }

    Rect g = FreeTextNormalized(rect);
    if (!cloudy) g = FreeTextShrink(g, bw / 2, bw / 2);
    Rect::IntersectRect(g, g, c);
    GenerateBorderAppearance(g, writer, builder, da_state, doc, opts);

    if (GetIntentName() == e_FreeTextCallout) {
        const Rect box = DrawFreeTextCallout(*this, c, bw, border, da_state, writer, builder);
        // Has to come before complete, which hands the rectangle to AddDefaultApp; otherwise the
        // callout would lie outside the box used there.
        IncludeRectangle(box, target);
    }

    // The closing step for all ways out below. The default style and the normal appearance are set
    // just when drawing for the annotation itself, so a refresh into a target leaves them alone.
    auto complete = [&](SDF::Obj* stream) {
        AddDefaultApp(stream, GetTargetRect(target));
        if (!target) {
            GetOrGenerateDefaultStyle();
            SetAppearance(stream, e_normal);
        }
    };
    if (opts.GetBackgroundOnly()) {
        complete(writer.End());
        return;
    }
    // Rich text comes first. GenerateTextAppearanceWithDefaults compares the text with RC again to
    // tell whether it holds markup.
    UString text = FreeTextEntryText(dict, "RC");
    if (text.Empty()) text = FreeTextEntryText(dict, "Contents");
    if (text.Empty()) {
        complete(writer.End());
        return;
    }

    std::string wrapped;
    const UString data = GetCustomData(UString(kFreeTextWrappedLinesKey));
    if (!data.Empty()) {
        try {
            wrapped = CreateContentsFromKzrWrappedTextLines(data.ConvertToUtf8());
            // The stored breaks are used up by a drawing for the own document. A drawing into
            // another document keeps them for the annotation's next refresh.
            if (target_doc == own_doc) DeleteCustomData(UString(kFreeTextWrappedLinesKey));
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            // Breaks that cannot be converted are ignored, and the annotation's text is wrapped
            // afresh.
            wrapped.clear();
        }
    }
    f.m_wrapped_lines = wrapped;
    // Set even when there are no stored breaks, because this flag is also what adds the extra
    // height to the layout box.
    f.m_wrapped_lines_given = true;

    Common::ColorComponents color;
    int count = 1;
    GetTextColor(color, count);
    // A grey of 0.4 becomes (0.4, 0.4, 0.4), as the text step reads three components.
    if (count == 1) color.Init4(color[0], color[0], color[0], 0);
    f.m_color_given = true;
    // Replaces the size taken from the DA string above.
    f.m_font_size = GetFontSize();
    f.m_size_given = true;
    if (cloudy) {
        Rect k = g;
        // Keeps the text clear of the cloud when there is height for it. Otherwise g stays as it
        // is for the text, and the clip k is brought to a height of exactly 1: at height 5, grow
        // is -2, which takes 2 off each side.
        if (g.Height() > 2 * pad + 1) {
            g = FreeTextShrink(g, pad / 2, pad);
            k = g;
        } else {
            const double grow = 0.5 - k.Height() / 2;
            k = FreeTextShrink(k, -grow, -grow);
        }
        ElementBuilderImpl& b = builder.GetBuilder();
        b.ResetElement();
        b.re(k.x1, k.y1, k.Width(), k.Height());
        // A path that is neither filled nor stroked, so it paints nothing and serves as the clip.
        // No Q follows it here, so it holds for the text written next.
        b.SetPathClip(true);
        b.SetPathStroke(false);
        b.SetPathFill(false);
        b.MarkReady();
        writer.WriteElement(b);
    }
    complete(GenerateTextAppearanceWithDefaults(dict, g, text, writer, builder, doc, f, color));
}

}  // namespace kzr::PDF::Annots
