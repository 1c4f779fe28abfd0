// The two looks of a redaction: before it is applied, the areas to remove
// outlined in the annotation colour (the normal appearance); afterwards,
// the areas filled with the interior colour and carrying /OverlayText (/RO,
// also shown on rollover and press).
#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotColorState.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/FreeTextAppearance.h"
#include "PDF/Annots/LineEndings.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFLimits.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kRedactionAppearanceFile[] = "PDF/Annots/Redaction";

// Colours, line width and opacity once, on a path that paints nothing, so
// that every area drawn after it shares them.
void WriteRedactionSharedState(const Redaction& annot, double border_width, ElementWriter& writer,
                               ElementBuilder& builder) {
    ElementBuilderImpl& path = builder.GetBuilder();
    path.MoveTo(0, 0);
    path.l(0, 0);
    path.n();
    GState& gs = path.GetGState();
    gs.SetLineWidth(border_width);
    SetStrokeColorOfAnnot(gs, annot);
    SetFillColorOfInterior(gs, annot);
    annot.ApplyOpacity(gs);
    WriteElementGStateChanges(writer, path);
}

// A box taken by minimum and maximum would pass over a NaN corner.
bool RedactionQuadIsFinite(const Quad& quad) {
    for (int k = 0; k < 4; ++k) {
        if (!std::isfinite(quad[k].x) || !std::isfinite(quad[k].y)) return false;
    }
    return true;
}

// The areas of the look in quadrilateral order, each drawn and, from
// /QuadPoints or /Rect standing for it, included in the rectangle.
std::vector<Rect> DrawRedactionMarks(Redaction& annot, SDF::Obj* target, bool mark, double border_width,
                                     ElementWriter& writer, ElementBuilder& builder) {
    std::vector<Rect> marks;
    const int count = annot.GetQuadPointCount();
    if (count <= 0) {
        // A /QuadPoints array too short for one quadrilateral.
        Rect rect = annot.GetRect();
        if (mark) rect.Inflate(-border_width / 2);
        rect.mp_rect = nullptr;
        marks.push_back(rect);
        DrawRectangle(rect, !mark, writer, builder);
        return marks;
    }
    const UInt64 limit = std::min<UInt64>(UInt64(count), kMaxRedactionMarks);
    marks.reserve(std::size_t(limit));
    for (UInt64 i = 0; i < limit; ++i) {
        const Quad quad = annot.GetQuadPoint(int(i));
        if (!RedactionQuadIsFinite(quad)) continue;
        const Rect box = quad.BoundingRect();
        marks.push_back(box);
        DrawRectangle(box, !mark, writer, builder);
        annot.IncludeRectangle(box, target);
    }
    return marks;
}

// The text settings of the overlay text and its colour as RGB: /C, then
// the font, size, spacings and fill colour of /DA. Without /DA, or with
// one that does not parse, the size is 12 and the rest stays; so is a size
// that no text can be set in (0 and below, not finite, or beyond
// kMaxAppearanceFontSize), on which the repetition would divide.
RichTextDefaults ReadRedactionOverlayDefaults(const Redaction& annot, Common::ColorComponents& color) {
    RichTextDefaults record;
    record.m_font_size = 0;
    color = annot.GetColorAsRGB();
    try {
        SDF::Obj* da = annot.GetSDFObj()->FindObj(SDF::Name(SDF::BuiltinName::kDA));
        if (!da) {
            Common::ReportText({"da_obj", __LINE__, kRedactionAppearanceFile, "GenerateAppearance"},
                               "Default appearance must be defined when an overlay text is present in a "
                               "redaction annotation");
        }
        ElementBuilder scratch;
        DAParser parser(da);
        parser.Parse(scratch.GetBuilder(), nullptr, da, nullptr, nullptr);
        const GState& gs = scratch.GetBuilder().GetGState();
        Common::ColorComponents rgb;
        gs.GetFillColorSpace().Convert2RGB(gs.GetFillColor(), rgb);
        record.m_font_name = parser.GetFontName();
        const double size = parser.GetFontSize();
        record.m_font_size = size > 0 && size <= kMaxAppearanceFontSize ? size : 12;
        record.m_char_spacing = parser.GetCharSpacing();
        record.m_leading = parser.GetLeading();
        record.m_horiz_scale = parser.GetHorizScale();
        color = rgb;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        record.m_font_size = 12;
    }
    return record;
}

// /Repeat: each area gets a form of its own with the text, grown to fill
// it, laid out in it.
void DrawRepeatedOverlayText(const Redaction& annot, const std::vector<Rect>& marks, UString text,
                             const RichTextDefaults& record, const Common::ColorComponents& color,
                             SDF::SDFDoc& doc, ElementWriter& writer, ElementBuilder& builder) {
    UInt64 total = 0;
    for (const Rect& r : marks) {
        GrowRepeatedOverlayText(text, r, record.m_font_size, kMaxRedactionOverlayTextUnits);
        total += UInt64(text.GetLength());
        if (total > kMaxRedactionOverlayTotalUnits) break;
        ElementWriter form_writer;
        form_writer.Begin(doc, true);
        ElementBuilder form_builder;
        SDF::Obj* form = GenerateTextAppearanceWithDefaults(annot.GetSDFObj(), r, text, form_writer, form_builder,
                                                            doc, record, color);
        AddDefaultApp(form, r);
        writer.WriteElement(builder.CreateXObject(form));
    }
}

}  // namespace

SDF::Obj* Redaction::GenerateAppearance(const AppearanceRefreshOptions& options, bool mark) {
    CheckValid(kRedactionAppearanceFile, "GenerateAppearance");
    SDF::Obj* target = mark ? options.GetRefreshTarget() : nullptr;
    ElementWriter writer;
    if (target) {
        writer.Begin(target, nullptr);
    } else {
        SDF::SDFDoc* doc = GetSDFObj()->GetDoc();
        if (!doc) {
            Common::ReportText({"doc", __LINE__, kRedactionAppearanceFile, "GenerateAppearance"},
                               "Annotation is not in a document");
        }
        writer.Begin(*doc, true);
    }
    ElementBuilder builder;
    const double border_width = GetBorderStyle().m_width;
    WriteRedactionSharedState(*this, border_width, writer, builder);
    const std::vector<Rect> marks =
        DrawRedactionMarks(*this, options.GetRefreshTarget(), mark, border_width, writer, builder);
    const UString text = mark ? UString() : GetOverlayText();
    if (text.Empty() || marks.empty()) return writer.End();

    Common::ColorComponents color;
    const RichTextDefaults record = ReadRedactionOverlayDefaults(*this, color);
    SDF::SDFDoc& doc = *GetSDFObj()->GetDoc();
    SDF::Obj* repeat = GetSDFObj()->FindObj(SDF::Name(SDF::BuiltinName::kRepeat));
    if (repeat && repeat->IsBool() && repeat->GetBool()) {
        DrawRepeatedOverlayText(*this, marks, text, record, color, doc, writer, builder);
        return writer.End();
    }
    // Laid out into this look's own writer, which the layout ends.
    return FreeText::GenerateTextAppearance(GetSDFObj(), marks.front(), text, writer, builder, doc, record, color);
}

void Redaction::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    const AppearanceRefreshOptions defaults;
    const AppearanceRefreshOptions& opts = options ? *options : defaults;
    SDF::Obj* target = opts.GetRefreshTarget();
    SDF::Obj* normal = GenerateAppearance(opts, true);
    AddDefaultApp(normal, GetTargetRect(target));
    if (target && target != GetAppearance(e_normal)) return;

    SDF::Obj* dict = GetSDFObj();
    SDF::Obj* overlay = dict->FindObj(SDF::Name(SDF::BuiltinName::kRO));
    // An /RO that is no stream cannot be shown: it is made anew.
    if (!overlay || !overlay->IsStream()) {
        overlay = GenerateAppearance(opts, false);
        const Rect rect = GetTargetRect(target);
        AddDefaultApp(overlay, rect);
        // Drawn with its lower-left corner at the origin of the space it is
        // placed in.
        Common::Matrix2D matrix;
        matrix.PostTranslate(-rect.x1, -rect.y1);
        SDF::PutMatrix(*overlay, SDF::BuiltinName::kMatrix, matrix);
        dict->Put(SDF::Name(SDF::BuiltinName::kRO), overlay);
    }
    SetAppearance(overlay, e_rollover);
    SetAppearance(overlay, e_down);
    if (!target) SetAppearance(normal, e_normal);
}

void GrowRepeatedOverlayText(UString& text, const Rect& rect, double font_size, int max_units) {
    if (text.Empty() || !(font_size > 0) || !std::isfinite(font_size) || !rect.IsFinite()) return;
    const double w = 4 * rect.Width() / font_size;
    const double k = std::floor(2 * w * rect.Height() / font_size);
    while (text.GetLength() < k && text.GetLength() <= (max_units - 1) / 2) {
        UString doubled = text;
        doubled.PushBack(' ');
        doubled += text;
        text.Swap(doubled);
    }
}

}  // namespace kzr::PDF::Annots
