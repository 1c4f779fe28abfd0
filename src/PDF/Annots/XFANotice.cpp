/*
 * Lays out a fixed heading, a rule and a message inside a rectangle and can wrap that drawing as a
 * form stream or a stamp. CreateXFANoticeStamp relies on BuildXFANoticeAppearance, which opens a
 * writer on a new stream, lets DrawXFANotice fill it and closes it before the stream gets its form
 * entries. DrawXFANotice needs a writer that has already begun and leaves ending it to the caller.
 * Vertical positions of the heading and rule are measured down from the top edge, so the notice
 * keeps its place at the top of a taller rectangle.
 */
#include "PDF/Annots/XFANotice.h"

#include "Common/ColorComponents.h"
#include "Common/UString.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/TextBoxLayout.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/Font.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots {

const char kXFANoticeHeading[] = "Attention";
const char kXFANoticeMessage[] =
    "While this file has a PDF file extension, it is not an actual PDF file.\n\n"
    "Instead, this file is a wrapper for a XML Forms Architecture (XFA) document. XFA is a proprietary file "
    "format, used by another vendor, and is not a real PDF.\n\n"
    "There is no PDF content to display.";

namespace {

// The margin applies at the left, right and bottom; the drops run from the top edge. For a 612 by
// 792 rectangle at the origin the heading's baseline is at 692, the rule at 667, and the message
// box spans (72, 72) to (540, 617).
constexpr double kXFANoticeMargin = 72;
constexpr double kXFANoticeHeadingSize = 32;
constexpr double kXFANoticeMessageSize = 16;
constexpr double kXFANoticeHeadingDrop = 100;
constexpr double kXFANoticeRuleDrop = 125;
constexpr double kXFANoticeMessageDrop = 175;

}  // namespace

void DrawXFANotice(ElementWriter& writer, SDF::SDFDoc& doc, const Rect& rect) {
    // Normalizing a copy makes x1, y1 the lower-left corner whichever corners the caller gave; the
    // offsets below depend on that.
    Rect r = rect;
    r.Normalize();
    const double x0 = r.x1;
    const double y0 = r.y1;
    const double w = r.Width();
    const double h = r.Height();

    const Font bold = Font::Create(doc, Font::e_helvetica_bold, false);
    const Font regular = Font::Create(doc, Font::e_helvetica, false);
    ElementBuilder builder;

    writer.WriteElement(builder.CreateTextBeginWithFont(bold, kXFANoticeHeadingSize));
    // The length leaves out the terminating zero that sizeof counts.
    Element& heading = builder.CreateTextRunWithFont(kXFANoticeHeading, static_cast<Int32>(sizeof(kXFANoticeHeading) - 1),
                                                     bold, kXFANoticeHeadingSize);
    heading.SetTextMatrix(1, 0, 0, 1, x0 + kXFANoticeMargin, y0 + h - kXFANoticeHeadingDrop);
    writer.WriteElement(heading);
    writer.WriteElement(builder.CreateTextEnd());

    ElementBuilderImpl& path = builder.GetBuilder();
    // The rule reuses the builder's own element, so it is reset after the heading, and its width
    // and colour are set before the path is stroked.
    path.ResetElement();
    GState& gs = path.GetGState();
    gs.SetLineWidth(2);
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(Common::ColorComponents(0, 0, 0, 0));
    path.MoveTo(x0 + kXFANoticeMargin, y0 + h - kXFANoticeRuleDrop);
    path.l(x0 + w - kXFANoticeMargin, y0 + h - kXFANoticeRuleDrop);
    path.S();
    writer.WriteElement(path);

    // This box has an area only if the rectangle is wider than 144 and taller than 247.
    const Rect box(x0 + kXFANoticeMargin, y0 + kXFANoticeMargin, x0 + w - kXFANoticeMargin,
                   y0 + h - kXFANoticeMessageDrop);
    const UString message(kXFANoticeMessage);
    writer.WriteElement(builder.CreateTextBeginWithFont(regular, kXFANoticeMessageSize));
    UString remaining;
    // A word wider than the box breaks between characters.
    if (!LayoutTextInBox(box, message, regular, writer, builder, false, true, false, remaining)) {
        // Runs only when the first layout returns false; the one argument that differs is the flag
        // permitting breaks inside a word.
        LayoutTextInBox(box, message, regular, writer, builder, false, true, true, remaining);
    }
    writer.WriteElement(builder.CreateTextEnd());
}

SDF::Obj* BuildXFANoticeAppearance(SDF::SDFDoc& doc, const Rect& rect) {
    ElementWriter writer;
    writer.Begin(doc, true);
    DrawXFANotice(writer, doc, rect);
    // End hands over the finished stream, so the form entries can be added only after it.
    SDF::Obj* stream = writer.End();
    AddDefaultApp(stream, rect);
    return stream;
}

Annot CreateXFANoticeStamp(SDF::SDFDoc& doc, const Rect& rect) {
    Annot annot = Annot::Create(doc, Annot::e_Stamp, rect);
    RubberStamp(annot).SetIcon(RubberStamp::e_Draft);
    annot.SetAppearance(BuildXFANoticeAppearance(doc, rect), Annot::e_normal);
    return annot;
}

}  // namespace kzr::PDF::Annots
