// The appearance of a line annotation: the line between the points of /L,
// moved sideways by its leader lines, with its endings, its leader lines
// and its caption, inline in a gap of the line or on top of it.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Annots/FreeTextStyle.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/LineEndings.h"
#include "PDF/Annots/LineLayout.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/AppearanceFonts.h"
#include "PDF/PDFLimits.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

namespace {

constexpr double kLineCaptionDefaultSize = 9;

// The caption's font and colour as the rich text's style gives them.
struct LineCaptionStyle {
    std::string family = "Helv";
    double size = kLineCaptionDefaultSize;
    double line_height = kLineCaptionDefaultSize;
    Common::ColorComponents color;
    ColorSpace space = ColorSpace::CreateDeviceGray();
};

// The caption: /Contents without its trailing NULs, cut to the longest
// caption drawn (never inside a surrogate pair).
UString LineCaptionText(const Line& line) {
    UString text = line.GetContents();
    int length = text.GetLength();
    while (length > 0 && text.GetAt(length - 1) == 0) --length;
    if (static_cast<UInt64>(length) > kMaxLineCaptionUnits) {
        length = static_cast<int>(kMaxLineCaptionUnits);
        const Unicode last = text.GetAt(length - 1);
        if (last >= 0xD800 && last <= 0xDBFF) --length;
    }
    if (length != text.GetLength()) text.Resize(length);
    return text;
}

// Reads the caption's style from the rich text of /RC. A font size that
// cannot be drawn (none, 0, negative, NaN, huge) keeps the default size;
// a line height of that kind follows the size.
LineCaptionStyle ReadLineCaptionStyle(SDF::Obj& annot) {
    LineCaptionStyle style;
    SDF::Obj* rc = annot.FindObj(SDF::Name("RC"));
    if (rc && rc->IsString()) {
        const std::string rich = rc->Resolve(true)->GetAsPDFText();
        std::array<std::size_t, 2> starts{};
        const int count = FindLineCaptionStyleStarts(rich, starts);
        for (int i = 0; i < count; ++i) {
            ReadStyleAttribute(StringRef(rich), static_cast<UInt32>(starts[i]), style.family, style.size, style.color,
                               style.space, style.line_height);
        }
    }
    const auto usable = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxAppearanceFontSize; };
    if (!usable(style.size)) style.size = kLineCaptionDefaultSize;
    if (!usable(style.line_height)) style.line_height = style.size;
    if (style.family.empty()) style.family = "Helv";
    return style;
}

}  // namespace

void Line::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid() || !options || GetColorCompNum() == 0) return;

    LineLayoutInput in;
    in.start = GetStartPoint();
    in.end = GetEndPoint();
    in.leader_length = GetLeaderLineLength();
    in.leader_extension = GetLeaderLineExtensionLength();
    in.leader_offset = GetLeaderLineOffset();
    in.start_style = GetStartStyle();
    in.end_style = GetEndStyle();
    const BorderStyle border = GetBorderStyle();
    // A negative width is no line width a content stream may carry: it
    // draws as the thinnest line.
    in.border_width = std::max(0.0, border.m_width);
    in.show_caption = GetShowCaption();
    in.caption_top = GetCaptionPosition() == e_Top;
    in.h_offset = GetTextHOffset();
    in.v_offset = GetTextVOffset();
    LineLayout layout;
    // Coinciding or unusable end points: no appearance.
    if (!ComputeLineLayout(in, layout)) return;

    AppearanceStream frame(*this, *options);
    ElementBuilder& builder = frame.GetBuilder();
    ElementWriter& writer = frame.GetWriter();
    ElementBuilderImpl& path = frame.GetPath();
    SDF::SDFDoc* doc = frame.GetTarget() ? frame.GetTarget()->GetDoc() : nullptr;
    if (!doc) doc = GetSDFObj()->GetDoc();

    UString text;
    LineCaptionStyle style;
    Font font;
    if (in.show_caption) {
        if (!doc)
            Common::ReportText({"doc", __LINE__, "PDF/Annots/Line", "RefreshAppearanceImpl"},
                               "Annotation is not in a document");
        text = LineCaptionText(*this);
        style = ReadLineCaptionStyle(*GetSDFObj());
        font = Fnt::FindSubstituteFont(*doc, style.family.c_str(), &text, 0);
        in.caption.ink_height = 0;
        const Rect block = MeasureTextBlock(font, text, &in.caption.ink_height, style.size);
        in.caption.width = block.Width();
        in.caption.height = block.Height();
        in.caption.size = style.size;
        in.caption.line_height = style.line_height;
        in.caption.empty = text.Empty();
        if (!ComputeLineLayout(in, layout)) return;
    }

    Rect box(layout.p1.x, layout.p1.y, layout.p1.x, layout.p1.y);
    const auto grow = [&box](const Rect& part) {
        if (part.IsFinite()) box.Union(part);
    };

    if (in.show_caption) {
        writer.WriteElement(builder.CreateSaveState());
        writer.WriteElement(builder.CreateTextBeginWithFont(font, style.size));
        Element& run = builder.CreateUnicodeTextRun(text.CGetBuffer(), text.GetLength());
        run.SetTextMatrix(layout.u.x, layout.u.y, -layout.u.y, layout.u.x, layout.origin.x, layout.origin.y);
        GState& gs = run.GetGState();
        gs.SetFillColorSpace(style.space);
        gs.SetFillColor(style.color);
        gs.SetLeading(1.2 * style.size);
        ApplyOpacity(gs);
        writer.WriteElement(run);
        Rect run_box;
        if (run.GetBBox(run_box)) grow(run_box);
        writer.WriteElement(builder.CreateTextEnd());
        path.ResetElement();
        path.Q();
        writer.WriteElement(path);
    }

    // The line state, written once for the segments, endings and leader
    // lines.
    writer.WriteElement(builder.CreateSaveState());
    const ColorSpace stroke_space = DeviceColorSpaceForComponents(GetColorCompNum());
    const Common::ColorComponents stroke_color = GetColor();
    const auto set_stroke = [&](GState& gs) {
        gs.SetLineWidth(in.border_width);
        gs.SetDashPattern(border.DrawnDash(), 0);
        gs.SetStrokeColorSpace(stroke_space);
        gs.SetStrokeColor(stroke_color);
        ApplyOpacity(gs);
    };
    path.ResetElement();
    const bool fill = GetInteriorColorCompNum() > 0;
    if (fill) {
        path.GetGState().SetFillColorSpace(InteriorDeviceColorSpace(*this));
        path.GetGState().SetFillColor(GetInteriorColor());
    }
    set_stroke(path.GetGState());
    WriteElementGStateChanges(writer, path);

    for (int i = 0; i < layout.step_count; ++i) {
        const LineEndingStep& step = layout.steps[i];
        grow(DrawLineEnding(step.draw_segment, step.style, builder, writer, fill, step.from.x, step.from.y, step.to.x,
                            step.to.y, in.border_width));
    }

    if (layout.leaders) {
        // An ending may have left its own dash or width behind.
        path.ResetElement();
        set_stroke(path.GetGState());
        path.MoveTo(layout.leader[0].x, layout.leader[0].y);
        path.l(layout.leader[1].x, layout.leader[1].y);
        path.MoveTo(layout.leader[2].x, layout.leader[2].y);
        path.l(layout.leader[3].x, layout.leader[3].y);
        path.S();
        writer.WriteElement(path);
        Rect leader_box;
        if (path.GetBBox(leader_box)) grow(leader_box);
    }
    // Balances the line state's q.
    path.ResetElement();
    path.Q();
    writer.WriteElement(path);

    SetTargetRect(box, frame.GetTarget());
    frame.Finish();
}

}  // namespace kzr::PDF::Annots
