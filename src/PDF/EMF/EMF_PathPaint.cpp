// The path bracket and the painting every drawing, text, bitmap and region
// record shares: the converter's path builder collects the geometry of the
// current figure (or of a whole EMR_BEGINPATH bracket), and a finished
// figure is painted with the selected pen and brush, each colour taken
// through the device context's ROP2 first.
#include <cmath>
#include <utility>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/PatternColor.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::EMF {

namespace {

// ResetElement keeps the arrays of a path that was never completed; a new
// figure must not inherit them.
void ClearBuilder(ElementBuilderImpl& builder) {
    builder.ResetElement();
    builder.SetPathPoints(nullptr, 0);
    builder.SetPathTypes(nullptr, 0);
}

// A dash array PDF accepts: every entry finite and not negative, and not
// all of them 0. Anything else strokes solid.
bool UsableDashes(const std::vector<double>& dashes) {
    // An empty array leaves the sum at 0 and so counts as unusable, as does {0, 0}, while {3, 0}
    // sums to 3 and is kept.
    double sum = 0;
    for (double d : dashes) {
        // The finite test also catches NaN, which the comparison with 0 would let through.
        if (!std::isfinite(d) || d < 0) return false;
        sum += d;
    }
    // Finite entries can still add up to infinity: two of 1e308 exceed the range of a double.
    return sum > 0 && std::isfinite(sum);
}

// The stroke of a colour, with the line attributes of a pen entry when one
// is given.
void StrokeWith(EMF_ConvertBase& conv, ElementBuilderImpl& builder, Common::ColorComponents colour,
                const EMF_ObjectEntry* pen) {
    // This runs before the blend mode is read, because the raster operator may set that mode as
    // well as change the colour. The colour is a by-value parameter, so the pen entry keeps its
    // own.
    const bool draw = conv.ApplyRop2ToColour(colour);
    // For R2_NOP the stroke is switched off here, yet the rest of the graphics state is still
    // filled in.
    builder.SetPathStroke(draw);
    builder.SetPathClip(false);
    const EMF_DeviceContext& dc = conv.CurrentDC();
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetBlendMode(dc.m_blendMode);
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    // Without a pen, width, join, cap, miter limit and dashes stay as the graphics state already
    // has them.
    if (pen) {
        // A negative, infinite or NaN width becomes 0, which PDF draws as the thinnest line the
        // device can show.
        gs.SetLineWidth(std::isfinite(pen->line_width) && pen->line_width >= 0 ? pen->line_width : 0);
        // PDF knows the joins 0 to 2 and the caps 0 to 2; other values fall back to 0, the miter
        // join and the butt cap.
        gs.SetLineJoin(pen->line_join >= 0 && pen->line_join <= 2 ? pen->line_join : 0);
        gs.SetLineCap(pen->line_cap >= 0 && pen->line_cap <= 2 ? pen->line_cap : 0);
        // PDF's miter limit is at least 1.
        gs.SetMiterLimit(dc.m_miterLimit >= 1 ? double(dc.m_miterLimit) : 1.0);
        if (UsableDashes(pen->dash_array)) {
            gs.SetDashPattern(pen->dash_array, std::isfinite(pen->dash_phase) ? pen->dash_phase : 0);
        } else {
            // An empty array is PDF's solid line. It is set explicitly so that dashes from an
            // earlier pen do not stay in the graphics state.
            gs.SetDashPattern({}, 0);
        }
    }
    // The colour follows its colour space, the order PDF itself needs, where choosing a space
    // resets the colour to that space's initial one.
    gs.SetStrokeColor(colour);
}

}  // namespace

ElementBuilderImpl& EMF_ConvertBase::PathBuilder() noexcept { return mp_builder->GetBuilder(); }

// The result tells whether a new figure was started. False means that a bracket is already open on
// the converter's own builder and the caller's geometry joins it. Other builders are cleared at
// each call and leave m_inPath alone.
bool EMF_ConvertBase::BeginPathIfNeeded(ElementBuilderImpl& builder) {
    if (&builder == &PathBuilder()) {
        // Returning before the clear keeps what the open bracket has gathered so far.
        if (m_inPath) return false;
        ClearBuilder(builder);
        m_inPath = true;
        return true;
    }
    ClearBuilder(builder);
    return true;
}

// Closes the bracket and puts its geometry into m_currentPath, where it stays when the builder is
// cleared for the next figure. The builder is returned so that the caller can paint it; null means
// no bracket was open, and then nothing changes.
ElementBuilderImpl* EMF_ConvertBase::EndPathBracket() {
    if (!m_inPath) return nullptr;
    ElementBuilderImpl& builder = PathBuilder();
    builder.MarkReady();
    EMF_SavedPath saved;
    CopyBuilderPath(saved, &builder);
    m_currentPath.coords = std::move(saved.points);
    m_currentPath.ops = std::move(saved.types);
    m_inPath = false;
    return &builder;
}

ElementBuilderImpl* EMF_ConvertBase::FinishPathAndPaint(bool fill) {
    ElementBuilderImpl* builder = EndPathBracket();
    if (!builder) return nullptr;
    // The stroke flag settled here survives the brush: the background pass in ApplyColourAsFill
    // switches it off and puts it back afterwards.
    ApplyPenAsStroke(*builder);
    if (fill) ApplyBrushAsFill(*builder);
    else builder->SetPathFill(false);
    mp_writer->WriteElement(*builder);
    return builder;
}

// On the converter's own builder the quad joins an open bracket or starts one, and then ends it,
// so its corners also reach m_currentPath. On another builder the quad replaces the earlier path,
// and neither m_inPath nor m_currentPath is touched.
ElementBuilderImpl* EMF_ConvertBase::AddClosedQuad(ElementBuilderImpl& builder, double x0, double y0, double x1,
                                                   double y1, double x2, double y2, double x3, double y3) {
    const bool on_path = &builder == &PathBuilder();
    if (!on_path || !m_inPath) BeginPathIfNeeded(builder);
    builder.MoveTo(x0, y0);
    builder.l(x1, y1);
    builder.l(x2, y2);
    builder.l(x3, y3);
    builder.h();
    if (on_path) return EndPathBracket();
    builder.MarkReady();
    return &builder;
}

// Maps the colour in place and may also store a blend mode in the current device context, so
// callers read m_blendMode after this call. False, returned for R2_NOP, means that nothing is to
// be drawn.
bool EMF_ConvertBase::ApplyRop2ToColour(Common::ColorComponents& colour) {
    EMF_DeviceContext& dc = *mp_currentDc;
    auto invert = [&colour] {
        // Only the first three components turn: (0.2, 0.5, 1) becomes (0.8, 0.5, 0), and the
        // fourth is kept.
        for (int i = 0; i < 3; ++i) colour[i] = 1 - colour[i];
    };
    switch (dc.m_penRasterOperator) {
        case 1:  // R2_BLACK
            colour.Init4(0, 0, 0, colour[3]);
            dc.m_blendMode = 1;
            break;
        case 3:  // R2_MASKNOTPEN
            // Inverting the pen first lets this operator share the blend mode of R2_MASKPEN;
            // R2_MERGENOTPEN shares that of R2_MERGEPEN in the same way.
            invert();
            dc.m_blendMode = 2;
            break;
        case 4: invert(); break;  // R2_NOTCOPYPEN
        case 9: dc.m_blendMode = 2; break;  // R2_MASKPEN
        case 11: return false;  // R2_NOP
        case 12:  // R2_MERGENOTPEN
            invert();
            dc.m_blendMode = 3;
            break;
        case 13: dc.m_blendMode = 1; break;  // R2_COPYPEN
        case 15: dc.m_blendMode = 3; break;  // R2_MERGEPEN
        case 16:  // R2_WHITE
            colour.Init4(1, 1, 1, colour[3]);
            dc.m_blendMode = 1;
            break;
        case 2:
        case 5:
        case 6:
        case 7:
        case 8:
        case 10:
        case 14: break;
        default:
            // An unknown operator, 0 or 17 for instance, is replaced in the device context itself,
            // so later calls take the R2_COPYPEN case directly.
            dc.m_penRasterOperator = 13;
            dc.m_blendMode = 1;
            break;
    }
    return true;
}

void EMF_ConvertBase::ApplyBrushAsFill(ElementBuilderImpl& builder) {
    // Switching the fill off first makes the early returns below, and the brush kinds not handled,
    // leave the path unfilled.
    builder.SetPathFill(false);
    const UInt32 index = mp_currentDc->m_selection.brush;
    // Index 0 stands for no selected brush.
    if (index == 0 || !mp_objectTable) return;
    const EMF_ObjectEntry* brush = mp_objectTable->Entry(index);
    if (!brush) return;
    if (brush->kind == e_emf_solid_brush) {
        ApplyColourAsFill(builder, true, brush->brush_colour, nullptr, brush);
    } else if (brush->kind == e_emf_pattern_brush) {
        if (brush->brush_pattern.IsValid()) {
            ApplyColourAsFill(builder, true, brush->brush_colour, &brush->brush_pattern, brush);
        } else if (brush->brush_bitmap.hatch >= 0 || brush->brush_bitmap.stencil) {
            // A hatch or stencil whose pattern was not made: its colour
            // stands for it.
            ReportNotConverted("A pattern brush without its pattern is filled with its colour");
            ApplyColourAsFill(builder, true, brush->brush_colour, nullptr, brush);
        } else {
            ReportNotConverted("A bitmap brush without its pattern is not converted");
        }
    }
}

void EMF_ConvertBase::ApplyColourAsFill(ElementBuilderImpl& builder, bool enabled,
                                        const Common::ColorComponents& colour, const PatternColor* pattern,
                                        const EMF_ObjectEntry* brush) {
    if (!enabled) {
        builder.SetPathFill(false);
        return;
    }
    // The operator works on a fresh copy at each painting, so an inverting one starts from the
    // recorded colour instead of turning its own result back.
    Common::ColorComponents mapped = colour;
    const bool draw = ApplyRop2ToColour(mapped);
    builder.SetPathFill(draw);
    builder.SetPathClip(false);
    const EMF_DeviceContext& dc = *mp_currentDc;
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetBlendMode(dc.m_blendMode);
    // 2 is GDI's WINDING; other modes fill by the even-odd rule.
    builder.SetWindingFill(dc.m_polyFillMode == 2);
    const double opacity = brush ? brush->brush_opacity : 1.0;
    // Opacity is clamped to 0..1: 1.7 gives 1 and -0.2 gives 0. NaN is tested first because
    // std::fmax(0.0, NaN) returns 0, which would make the fill vanish instead of opaque.
    gs.SetFillAlpha(std::isfinite(opacity) ? std::fmin(1.0, std::fmax(0.0, opacity)) : 1.0);
    if (pattern && pattern->IsValid()) {
        // 2 is GDI's OPAQUE background mode. When the operator draws nothing, the background is
        // left out too.
        if (draw && dc.m_backgroundMode == 2) {
            // The opaque background under the pattern, filled once; the
            // outline comes with the pattern's pass.
            Common::ColorComponents background = dc.m_backgroundColor;
            // The background passes through the same operator as the brush colour. The result is
            // not needed: it depends on the operator alone, and draw already holds it.
            ApplyRop2ToColour(background);
            gs.SetBlendMode(mp_currentDc->m_blendMode);
            gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
            gs.SetFillColor(background);
            // This pass writes the element once without its outline; the caller then writes it
            // again with the pattern. Leaving the stroke on would paint the outline twice, which
            // shows with a blend mode that is not opaque.
            const bool stroke = builder.IsStroked();
            builder.SetPathStroke(false);
            mp_writer->WriteElement(builder);
            builder.SetPathStroke(stroke);
        }
        // A coloured pattern has no base colour; a space with one would ask
        // for components it does not take.
        if (pattern->GetType() == PatternColor::e_uncolored_tiling_pattern) {
            gs.SetFillColorSpace(ColorSpace(UncolouredPatternSpace()));
        } else {
            gs.SetFillColorSpace(ColorSpace::CreatePattern());
        }
        // An uncoloured pattern carries no colour of its own and is painted with the mapped one.
        gs.SetFillPattern(*pattern, mapped);
    } else {
        gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
        gs.SetFillColor(mapped);
    }
}

void EMF_ConvertBase::ApplyPenAsStroke(ElementBuilderImpl& builder) {
    builder.SetPathStroke(false);
    const UInt32 index = mp_currentDc->m_selection.pen;
    if (index == 0 || !mp_objectTable) return;
    const EMF_ObjectEntry* pen = mp_objectTable->Entry(index);
    // An index whose entry is missing or is not a pen leaves the path unstroked, as index 0 does.
    if (!pen || !pen->IsPen()) return;
    StrokeWith(*this, builder, pen->pen_colour, pen);
}

void EMF_ConvertBase::ApplyStrokeSource(ElementBuilderImpl& builder, int source) {
    Common::ColorComponents colour;
    const EMF_ObjectEntry* entry = nullptr;
    if (source == 0 || !GetPaintSource(source, colour, nullptr, &entry)) {
        builder.SetPathStroke(false);
        return;
    }
    // Line attributes are taken from pens alone; a source of another kind gives just its colour.
    StrokeWith(*this, builder, colour, entry && entry->IsPen() ? entry : nullptr);
}

SDF::Obj* EMF_ConvertBase::UncolouredPatternSpace() {
    // The array [/Pattern /DeviceRGB] is made at the first use and then shared, as one indirect
    // object of the document, by later uncoloured pattern fills.
    if (!mp_uncolouredPatternSpace) {
        SDF::Indirect* space = SDF::SDFDoc::CreateIndirectArray(m_doc);
        SDF::CreateNameObj(*space, "Pattern");
        SDF::CreateNameObj(*space, "DeviceRGB");
        mp_uncolouredPatternSpace = space;
    }
    return mp_uncolouredPatternSpace;
}

// Sets an open path aside while other content goes through the same builder, and puts it back at
// the end of the scope. With in_path false, both ends do nothing.
OpenPathKept::OpenPathKept(EMF_ConvertBase& c, bool in_path) : m_builder(c.PathBuilder()), m_kept(in_path) {
    if (!m_kept) return;
    CopyBuilderPath(m_path, &m_builder);
    Clear();
}

OpenPathKept::~OpenPathKept() {
    if (!m_kept) return;
    // Geometry left by the content written in between is dropped first; otherwise it would come
    // before the replayed path.
    Clear();
    ElementBuilderImpl::ReplayPath(m_builder, m_path.types.data(), static_cast<Int32>(m_path.types.size()),
                                   m_path.points.data(), static_cast<Int32>(m_path.points.size()));
}

void OpenPathKept::Clear() {
    m_builder.ResetElement();
    m_builder.SetPathPoints(nullptr, 0);
    m_builder.SetPathTypes(nullptr, 0);
}

void EMF_ConvertBase::WriteSaveState() {
    // The guard needs a name: it then lives to the end of the function, after the group is
    // written. An unnamed temporary would restore the path before that.
    const OpenPathKept kept(*this, m_inPath);
    WriteSaveGroup();
    ++m_DebugGroupDepth;
}

void EMF_ConvertBase::WriteRestoreState() {
    const OpenPathKept kept(*this, m_inPath);
    WriteRestoreGroup();
    // A restore without a matching save leaves the depth at 0.
    if (m_DebugGroupDepth > 0) --m_DebugGroupDepth;
}

void EMF_ConvertBase::PaintWithSources(bool in_path, ElementWriter& writer, ElementBuilderImpl& builder,
                                       int stroke_source, int fill_source) {
    // Inside a path bracket the outlines are collected and nothing is painted yet, so both sources
    // are ignored.
    if (in_path) {
        AppendTextOutlinesToPath(builder);
        return;
    }
    builder.SetPathClip(false);
    if (fill_source == 2) {
        // The brush as every other fill takes it, a pattern brush whose
        // pattern is missing included.
        ApplyBrushAsFill(builder);
    } else {
        Common::ColorComponents colour;
        // Starts without a pattern; it is handed on below only if GetPaintSource has made it
        // valid.
        PatternColor pattern(nullptr, -1);
        const EMF_ObjectEntry* entry = nullptr;
        const bool has_fill = fill_source != 0 && GetPaintSource(fill_source, colour, &pattern, &entry);
        ApplyColourAsFill(builder, has_fill, colour, pattern.IsValid() ? &pattern : nullptr, entry);
    }
    // The stroke flag is decided after the fill, replacing whatever flag the builder brought
    // along.
    ApplyStrokeSource(builder, stroke_source);
    writer.WriteElement(builder);
}

void EMF_ConvertBase::PaintTextRun(bool in_path, ElementWriter& writer, ElementBuilderImpl& builder,
                                   int fill_source) {
    // Stroke source 0 means no outline, so a run of text is filled only.
    PaintWithSources(in_path, writer, builder, 0, fill_source);
}

}  // namespace kzr::PDF::EMF
