// Text objects: consecutive text elements of one font, size and state become
// one Glyphs run; stroked text adds an outline path, clipping text a clip
// canvas at the text end, and Type3 glyphs are converted as nested content.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/GStateShadow.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "Tesselink/ConvertFont.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/Brushes.h"
#include "XPS/Color.h"
#include "XPS/Element.h"
#include "XPS/FixedPage.h"

namespace kzr::tesselink {

namespace {

constexpr const char* kSourceFile = "ProcessText.cpp";
// Start of a run that has no glyph yet.
constexpr double kNoOrigin = 1.01e100;
// Units of the Unicode text of one glyph read when the font's buffer was
// filled: a ToUnicode entry may stand for a longer text.
constexpr Int32 kMaxGlyphText = 512;

// The graphics-state attributes whose change ends a run.
constexpr int kRunEndingCodes[] = {
    PDF::GState::e_transform,        PDF::GState::e_rendering_intent, PDF::GState::e_stroke_cs,
    PDF::GState::e_stroke_color,     PDF::GState::e_fill_cs,          PDF::GState::e_fill_color,
    PDF::GState::e_horizontal_scale, PDF::GState::e_font,             PDF::GState::e_font_size,
    PDF::GState::e_text_render_mode, PDF::GState::e_blend_mode,       PDF::GState::e_fill_alpha,
    PDF::GState::e_stroke_alpha,     PDF::GState::e_soft_mask};

bool IsPatternSpace(const PDF::ColorSpace& cs) { return !cs.IsEmpty() && cs.GetType() == PDF::ColorSpace::e_pattern; }

void ToRGB(const PDF::ColorSpace& cs, const Common::ColorComponents& color, double rgb[3]) {
    Common::ColorComponents out;
    if (!cs.IsEmpty()) cs.Convert2RGB(color, out);
    for (int i = 0; i < 3; ++i) rgb[i] = out[i];
}

void UniteInto(PDF::Rect& box, const PDF::Rect& add) {
    box.x1 = std::min(box.x1, add.x1);
    box.y1 = std::min(box.y1, add.y1);
    box.x2 = std::max(box.x2, add.x2);
    box.y2 = std::max(box.y2, add.y2);
}

// A box that any union replaces.
PDF::Rect EmptyUnionBox() { return PDF::Rect(kNoOrigin, kNoOrigin, -kNoOrigin, -kNoOrigin); }

bool HasArea(const PDF::Rect& box) { return box.x1 <= box.x2 && box.y1 <= box.y2; }

// A glyph's negative advance is absorbed by the carry: the glyph gets no
// advance and the following glyph's offset and advance make up for it.
double AbsorbCarry(double advance, double& carry) {
    if (advance < 0) {
        carry += advance;
        return 0;
    }
    if (carry < 0 && advance < -carry) {
        carry += advance;
        return 0;
    }
    if (carry < 0) {
        const double a = advance + carry;
        carry = 0;
        return a;
    }
    return advance;
}

bool HasDrawingSegment(const std::vector<UInt8>& ops) {
    for (UInt8 op : ops)
        if (op == PDF::Element::e_lineto || op == PDF::Element::e_cubicto || op == PDF::Element::e_rect) return true;
    return false;
}

}  // namespace

struct GlyphRun {
    double prev_origin = 0;
    double pen = 0;
    // Start of the run in em units, y pointing down as in the Glyphs.
    double origin_x = kNoOrigin;
    double origin_y = kNoOrigin;
    PDF::Font font;
    double font_size = 0;
    double h_scale = 1;
    // The state of the element that started the run: the reader reuses
    // the element's own for the next element.
    PDF::GStateImpl gstate_copy;
    PDF::GState* gstate = nullptr;
    Common::Matrix2D ctm;
    Common::Matrix2D start_text_matrix;
    Common::Matrix2D em_matrix;
    std::vector<xps::GlyphIndexEntry> entries;
    std::vector<UInt32> codes;
    std::vector<Unicode> text;
    PDF::Rect bbox;
    double carry = 0;
    bool clip = false;
    bool stroke = false;
    bool fill = false;
    bool vertical = false;
    // The font part the run's glyphs live in; null when there is none.
    XPSFont* part = nullptr;
    // The font gives no part that draws: the glyphs are drawn from outlines.
    bool outlines = false;

    // The text object's clip outlines, made on first use.
    std::unique_ptr<xps::ElementFactory> clip_builder;
    PDF::Rect clip_box = EmptyUnionBox();
    bool clip_pending = false;

    std::vector<UInt8> scratch_ops;
    std::vector<double> scratch_values;
};

void TesselinkImpl::ResetGlyphRun(GlyphRun& run) {
    run.text.clear();
    run.entries.clear();
    run.codes.clear();
    run.clip = run.stroke = run.fill = run.vertical = false;
    run.outlines = false;
    run.part = nullptr;
    run.origin_x = run.origin_y = kNoOrigin;
    run.start_text_matrix = Common::Matrix2D();
    run.em_matrix = Common::Matrix2D();
    run.carry = 0;
}

XPSFont* TesselinkImpl::FontResourceFor(const PDF::Font& font, std::string& failure) {
    try {
        return mp_fonts->GetFont(font);
    } catch (const Common::Exception& e) {
        // No memory or room is no defect of the font: drawing its text as
        // outlines would hide it.
        if (Common::IsResourceFailure(e)) throw;
        failure = e.GetMessage();
        return nullptr;
    }
}

void TesselinkImpl::ReportSubstitutedDescendant(const PDF::Font& font) {
    SDF::Obj* key = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
    if (!m_substitute_fonts_reported.insert(key).second) return;
    const PDF::Font descendant = font.GetDescendant();
    // The font layer draws such a CIDFont with a substitute: its text and
    // widths stay, its glyphs are another font's.
    if (descendant.IsEmpty() || descendant.GetDescriptor()) return;
    const std::string message =
        std::string("the font ") + font.GetName() + " has no font descriptor; its glyphs come from a substitute";
    ReportWarning(message.c_str());
}

bool TesselinkImpl::StartGlyphRun(GlyphRun& run, PDF::Element& element, const Common::Matrix2D& ctm, double x,
                                  double y) {
    PDF::GState& gs = element.GetGState();
    PDF::GState* state = &gs;
    if (auto* shadow = dynamic_cast<PDF::GStateShadow*>(state)) state = shadow->GetUnderlying();
    if (state && state->IsGStateImpl()) {
        run.gstate_copy = *static_cast<PDF::GStateImpl*>(state);
        run.gstate = &run.gstate_copy;
    } else {
        run.gstate = &gs;
    }
    run.font = gs.GetFont();
    run.font_size = gs.GetFontSize();
    run.h_scale = gs.GetHorizontalScale() / 100.0;
    run.vertical = !run.font.IsEmpty() && !run.font.IsHorizontalMode();
    if (run.h_scale == 0 || run.font_size == 0) return false;
    run.em_matrix = Common::Matrix2D(1 / (run.h_scale * run.font_size), 0, 0, 1 / run.font_size, 0, 0);
    // (x, y) is the first character's position with y negated.
    double ox = x, oy = -y;
    run.em_matrix.Mult(ox, oy);
    run.origin_x = ox;
    run.origin_y = -oy;
    run.carry = 0;
    run.prev_origin = run.pen = run.origin_x;
    run.start_text_matrix = element.GetTextMatrix();
    run.entries.clear();
    run.codes.clear();
    run.text.clear();
    run.ctm = ctm;
    if (!element.GetBBox(run.bbox)) run.bbox = EmptyUnionBox();
    return true;
}

bool TesselinkImpl::CanExtendGlyphRun(GlyphRun& run, PDF::GState& gs, const Common::Matrix2D& text_matrix, double x,
                                      double y) {
    bool ok = run.origin_x != kNoOrigin && !run.vertical;
    if (ok) {
        Common::Matrix2D m = run.start_text_matrix.Inverse() * text_matrix;
        m.Translate(x, -y);
        double px = m.h, py = m.v;
        run.em_matrix.Mult(px, py);
        ok = ApproximatelyEqual(m.a, 1) && ApproximatelyEqual(m.b, 0) && ApproximatelyEqual(m.c, 0) &&
             ApproximatelyEqual(m.d, 1) && std::fabs(run.origin_y + py) < 0.0001 &&
             !DefinitelyLessThan(px, run.prev_origin);
        for (int code : kRunEndingCodes) ok = ok && !gs.IsChanged(code);
    }
    gs.ClearChangeList();
    return ok;
}

void TesselinkImpl::AddHorizontalGlyph(GlyphRun& run, XPSFont* font, PDF::Element& element,
                                       const PDF::CharIterator& chr, double font_size) {
    const UInt32 code = chr.GetCharCode();
    const int length = chr.GetCodeLength();
    XPSFont::Glyph glyph;
    if (font) {
        glyph = font->MapCharCode(code, length);
        XPSFont* part = glyph.part ? glyph.part : font;
        if (!run.entries.empty() && part != run.part) {
            // Glyphs of another part of the font start a run of their own.
            const bool clip = run.clip, fill = run.fill, stroke = run.stroke, outlines = run.outlines;
            const Common::Matrix2D ctm = run.ctm;
            FlushPendingRun(run);
            if (!StartGlyphRun(run, element, ctm, chr.GetGlyphX(), -chr.GetGlyphY())) return;
            run.clip = clip;
            run.fill = fill;
            run.stroke = stroke;
            run.outlines = outlines;
        }
        run.part = part;
    }
    run.codes.push_back(code);

    double width = run.font.GetWidth(code) / 1000.0;
    const double nominal = 100 * width;
    // Spacing does not end a run: it is the element's own.
    PDF::GState& gs = element.GetGState();
    double advance = 100 * gs.GetCharSpacing() / font_size + nominal;
    if (code == 32 && length == 1) advance += 100 * gs.GetWordSpacing() / font_size;

    xps::GlyphIndexEntry entry;
    entry.hasIndex = glyph.has_index ? 1 : 0;
    entry.glyphIndex = static_cast<UInt16>(glyph.glyph_index);
    entry.uOffset = run.carry;
    entry.vOffset = 0;
    entry.advance = AbsorbCarry(advance, run.carry);
    entry.hasAdvance = ApproximatelyEqual(entry.advance, nominal) ? 0 : 1;
    entry.glyphCount = 1;

    if (font) {
        // The part keeps at most kMaxUnits units of a glyph's text; a glyph
        // that filled them may stand for more, which the text keeps whole.
        // Most glyphs append their units straight; only a full one is read again.
        const Unicode* units = glyph.units;
        Int32 unit_count = glyph.unit_count;
        std::vector<Unicode> full;
        if (glyph.unit_count >= XPSFont::kMaxUnits) {
            full.resize(kMaxGlyphText);
            Int32 count = 0;
            if (run.font.MapToUnicode(code, full.data(), kMaxGlyphText, &count, true) && count > glyph.unit_count &&
                count <= kMaxGlyphText && full[0] == glyph.units[0]) {
                units = full.data();
                unit_count = count;
            }
        }
        entry.codeUnits = static_cast<UInt16>(unit_count);
        run.text.insert(run.text.end(), units, units + unit_count);
    } else {
        entry.codeUnits = 0;
    }
    run.entries.push_back(entry);
    run.prev_origin = run.pen;
    run.pen += advance / 100;
}

void TesselinkImpl::AddVerticalGlyph(GlyphRun& run, XPSFont* font, const PDF::CharIterator& chr, double x, double y,
                                     double font_size) {
    const UInt32 code = chr.GetCharCode();
    XPSFont::Glyph glyph;
    if (font) {
        glyph = font->MapCharCode(code, chr.GetCodeLength());
        XPSFont* part = glyph.part ? glyph.part : font;
        // A vertical run is one element: a glyph of another part than the
        // run's is left to the outlines.
        if (!run.entries.empty() && part != run.part) glyph = XPSFont::Glyph();
        else run.part = part;
    }
    run.codes.push_back(code);
    xps::GlyphIndexEntry entry;
    entry.hasIndex = glyph.has_index ? 1 : 0;
    entry.glyphIndex = static_cast<UInt16>(glyph.glyph_index);
    entry.hasAdvance = 1;
    entry.advance = 0;
    entry.uOffset = (chr.GetGlyphX() - x) * 100 / (font_size * run.h_scale);
    entry.vOffset = (chr.GetGlyphY() - y) * 100 / font_size;
    entry.codeUnits = static_cast<UInt16>(glyph.unit_count);
    entry.glyphCount = 1;
    run.entries.push_back(entry);
    run.text.insert(run.text.end(), glyph.units, glyph.units + glyph.unit_count);
}

void TesselinkImpl::SetGlyphsAttributes(xps::Element& glyphs, GlyphRun& run, const Common::Matrix2D& render_transform,
                                        double origin_x, double origin_y) {
    glyphs.SetRenderTransform(render_transform);
    glyphs.SetFontRenderingEmSize(1);
    glyphs.SetFontUri(m_context.GetFontsFolder() + run.part->m_part_name);
    if (run.fill && !run.outlines) ApplyFill(glyphs, *run.gstate);
    else glyphs.SetFill(std::make_unique<xps::SolidColorBrush>(xps::Color(xps::Color::e_srgb, 0, 0, 0, 0)));
    glyphs.SetFontOrigin(xps::Point{origin_x, origin_y});
    if (!run.entries.empty()) glyphs.SetIndices(run.entries);
    if (!run.text.empty()) glyphs.SetText(UString(run.text.data(), static_cast<int>(run.text.size())));
    if (!m_blend_mode_stack.back().empty()) glyphs.SetBlendMode(m_blend_mode_stack.back());
}

bool TesselinkImpl::AddGlyphOutlines(GlyphRun& run, xps::ElementFactory& builder, bool nonzero) {
    const double upem = run.font.GetUnitsPerEm() > 0 ? run.font.GetUnitsPerEm() : 1000;
    const Common::Matrix2D unit_flip(1 / upem, 0, 0, -1 / upem, 0, 0);
    Common::Matrix2D base = run.start_text_matrix;
    base *= Common::Matrix2D(run.h_scale * run.font_size, 0, 0, run.font_size, 0, 0);
    bool added = false;
    double x = run.origin_x, y = -run.origin_y;
    for (size_t j = 0; j < run.codes.size(); ++j) {
        const xps::GlyphIndexEntry& e = run.entries[j];
        Common::Matrix2D m = base;
        m.Translate(x + e.uOffset / 100, y + e.vOffset / 100);
        m *= unit_flip;
        x += e.advance / 100;
        run.scratch_ops.clear();
        run.scratch_values.clear();
        try {
            if (!run.font.GetGlyphPath(run.codes[j], run.scratch_ops, run.scratch_values, &m, false)) continue;
        } catch (const Common::Exception&) {
            continue;  // a glyph without a readable outline adds nothing
        }
        if (!HasDrawingSegment(run.scratch_ops)) continue;
        AddPathData(builder, run.scratch_values.data(), static_cast<Int64>(run.scratch_values.size()),
                    run.scratch_ops.data(), static_cast<Int64>(run.scratch_ops.size()), nonzero);
        added = true;
    }
    return added;
}

bool TesselinkImpl::FlushGlyphRun(GlyphRun& run, xps::PathGeometry&) { return FlushGlyphRun(run); }

bool TesselinkImpl::FlushGlyphRun(GlyphRun& run) {
    if (run.codes.empty() || !run.gstate) return false;
    PDF::GState& gs = *run.gstate;
    // A copy: pattern fills push levels onto the stack, which may move it.
    const Common::Matrix2D pending = m_transform_stack.back();
    const bool fill_pattern = run.fill && IsPatternSpace(gs.GetFillColorSpace());
    const bool stroke_pattern = run.stroke && IsPatternSpace(gs.GetStrokeColorSpace());

    Common::Matrix2D render = pending * run.start_text_matrix * run.em_matrix.Inverse();
    render *= Common::Matrix2D(1, 0, 0, -1, 0, 0);

    // A group canvas for a soft mask, or one opacity for a run that fills
    // and strokes with two. It belongs to a graphics level of its own, so
    // an exception on the way still leaves the canvases balanced.
    const bool masked = !m_soft_mask_stack.back().empty() && (run.fill || run.stroke);
    const bool folded = run.fill && run.stroke && DefinitelyLessThan(m_fill_opacity_stack.back(), 1.0) &&
                        DefinitelyLessThan(m_stroke_opacity_stack.back(), 1.0);
    const bool group = masked || folded;
    if (group) {
        PushGraphicsLevel();
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        if (folded) {
            const double m = std::max(m_fill_opacity_stack.back(), m_stroke_opacity_stack.back());
            canvas.SetOpacity(m);
            if (m > 0) {
                m_fill_opacity_stack.back() /= m;
                m_stroke_opacity_stack.back() /= m;
            }
        }
        if (masked) ApplySoftMask(canvas, pending * run.ctm.Inverse());
        EmitElement(canvas, owner);
        CountCanvas();
    }

    bool added_clip = false;
    const bool draw_glyphs = run.part != nullptr;
    if (draw_glyphs) {
        BeginPatternResources(gs, fill_pattern && !run.outlines, false);
        AddUsedResource(run.part);
        std::unique_ptr<xps::Element> owner;
        xps::Element& glyphs = NewGlyphs(0, owner);
        SetGlyphsAttributes(glyphs, run, render, run.origin_x, run.origin_y);
        if (fill_pattern && !run.outlines)
            ProcessPattern(glyphs, gs, run.ctm, run.bbox, HasArea(run.bbox), pending.Inverse() * render, true);
        EmitElement(glyphs, owner);
        EndPatternResources(gs, fill_pattern && !run.outlines, false);
    }

    double fill_rgb[3] = {}, stroke_rgb[3] = {};
    ToRGB(gs.GetFillColorSpace(), gs.GetFillColor(), fill_rgb);
    ToRGB(gs.GetStrokeColorSpace(), gs.GetStrokeColor(), stroke_rgb);
    const bool same_colour = run.fill && run.stroke && !fill_pattern && !stroke_pattern &&
                             fill_rgb[0] == stroke_rgb[0] && fill_rgb[1] == stroke_rgb[1] &&
                             fill_rgb[2] == stroke_rgb[2];

    // The outlines stand in for the glyphs of a font without a part.
    if (run.outlines && run.fill) {
        mp_factory->Clear();
        if (AddGlyphOutlines(run, *mp_factory, true)) {
            BeginPatternResources(gs, fill_pattern, false);
            std::unique_ptr<xps::Element> owner;
            xps::Element& path = NewPath(owner);
            path.SetPathData(&mp_factory->GetPathDataBuilder());
            path.SetRenderTransform(pending);
            ApplyFill(path, gs);
            if (fill_pattern) ProcessPattern(path, gs, run.ctm, run.bbox, HasArea(run.bbox), Common::Matrix2D(), true);
            EmitElement(path, owner);
            EndPatternResources(gs, fill_pattern, false);
        }
    }
    if (run.stroke && (!same_colour || run.outlines)) {
        mp_factory->Clear();
        if (AddGlyphOutlines(run, *mp_factory, false)) {
            BeginPatternResources(gs, false, stroke_pattern);
            std::unique_ptr<xps::Element> owner;
            xps::Element& path = NewPath(owner);
            path.SetPathData(&mp_factory->GetPathDataBuilder());
            path.SetRenderTransform(pending);
            ApplyStroke(path, gs, run.ctm);
            if (stroke_pattern)
                ProcessPattern(path, gs, run.ctm, run.bbox, HasArea(run.bbox), Common::Matrix2D(), false);
            if (!m_blend_mode_stack.back().empty()) path.SetBlendMode(m_blend_mode_stack.back());
            EmitElement(path, owner);
            EndPatternResources(gs, false, stroke_pattern);
        }
    }
    if (run.clip) {
        if (!run.clip_builder) run.clip_builder = std::make_unique<xps::ElementFactory>();
        if (AddGlyphOutlines(run, *run.clip_builder, true)) {
            if (HasArea(run.bbox)) UniteInto(run.clip_box, run.bbox);
            added_clip = true;
        }
    }
    if (group) CloseGraphicsLevel(false);
    return added_clip;
}

void TesselinkImpl::FlushPendingRun(GlyphRun& run) {
    if (!run.codes.empty() && FlushGlyphRun(run)) run.clip_pending = true;
    ResetGlyphRun(run);
}

void TesselinkImpl::ProcessType3Text(PDF::Element& element) {
    PDF::GState& gs = element.GetGState();
    if (gs.GetTextRenderMode() == 3) return;
    const PDF::Font font = gs.GetFont();
    const double size = gs.GetFontSize();
    Common::Matrix2D fs(size * gs.GetHorizontalScale() / 100.0, 0, 0, size, 0, 0);
    fs *= font.GetType3FontMatrix();
    const Common::Matrix2D text_matrix = element.GetTextMatrix();
    // The glyph procedures read elements through the same reader: what the
    // element holds is taken before the first one runs.
    std::vector<PDF::Type3GlyphRecord> glyphs;
    for (PDF::CharIterator it = element.GetCharIterator(); !it.IsEnd(); it.Next())
        glyphs.push_back({it.GetCharCode(), it.GetGlyphX(), it.GetGlyphY()});
    mp_reader->ClearChangeList();
    if (m_type3_depth >= kMaxType3Depth) {
        ReportError("Type3 glyphs nested too deeply are not drawn.");
        return;
    }
    SDF::Obj* resources = m_current_page.GetSDFObj() ? m_current_page.GetResourceDict() : nullptr;
    for (const PDF::Type3GlyphRecord& glyph : glyphs) {
        Common::Matrix2D g = m_transform_stack.back() * text_matrix;
        g.Translate(glyph.m_x, glyph.m_y);
        g *= fs;
        PushFormLevel(false);
        ++m_type3_depth;
        try {
            if (!IsIdentity(g)) {
                std::unique_ptr<xps::Element> owner;
                xps::Element& canvas = NewCanvas(owner);
                canvas.SetRenderTransform(g);
                EmitElement(canvas, owner);
                CountCanvas();
            }
            PDF::ElementReaderGuard guard = mp_reader->ScopedType3FontBegin(glyph, resources);
            ProcessElements();
        } catch (...) {
            --m_type3_depth;
            PopFormLevel();
            throw;
        }
        --m_type3_depth;
        PopFormLevel();
    }
    // The reader shows every level through one element: point it back at
    // the text element that the procedures interrupted.
    mp_reader->Current();
}

void TesselinkImpl::ProcessTextElement(GlyphRun& run, PDF::Element& element) {
    PDF::GState& gs = element.GetGState();
    const int mode = gs.GetTextRenderMode();
    const double size = gs.GetFontSize();
    const Common::Matrix2D text_matrix = element.GetTextMatrix();
    const PDF::Font font = gs.GetFont();
    PDF::CharIterator chr = element.GetCharIterator();
    if (element.GetTextDataSize() <= 0 || std::fabs(size) < 0.00001 || text_matrix.IsZero() || chr.IsEnd() ||
        font.IsEmpty()) {
        return;
    }
    if (font.GetType() == PDF::Font::e_Type3) {
        ProcessType3Text(element);
        return;
    }
    if (font.GetType() == PDF::Font::e_Type0) ReportSubstitutedDescendant(font);
    std::string failure;
    XPSFont* xps_font = FontResourceFor(font, failure);
    const double x = chr.GetGlyphX(), y = chr.GetGlyphY();

    if (CanExtendGlyphRun(run, gs, text_matrix, x, -y)) {
        Common::Matrix2D m = run.start_text_matrix.Inverse() * text_matrix;
        m.Translate(x, y);
        double px = m.h, py = m.v;
        run.em_matrix.Mult(px, py);
        PDF::Rect bbox;
        if (element.GetBBox(bbox)) UniteInto(run.bbox, bbox);
        xps::GlyphIndexEntry& last = run.entries.back();
        last.hasAdvance = 1;
        last.advance = AbsorbCarry((px - run.pen) * 100 + last.advance, run.carry);
        run.pen = px;
    } else {
        FlushPendingRun(run);
        if (!StartGlyphRun(run, element, element.GetCTM(), x, -y)) return;
        run.clip = mode >= 4 && mode <= 7;
        run.fill = IsFillVisible(element);
        run.stroke = IsStrokeVisible(element);
        // A font without a part that draws is drawn from its outlines.
        run.outlines = !xps_font || !xps_font->CanBuild();
        if (run.outlines) {
            SDF::Obj* key = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
            if (m_outline_fonts_reported.insert(key).second) {
                if (xps_font) failure = xps_font->GetBuildFailure();
                std::string message = std::string("Warning: the font ") + font.GetName() + " cannot be embedded";
                if (!failure.empty()) message += " (" + failure + ")";
                message += "; its text is drawn as outlines";
                ReportError(message.c_str());
            }
        }
    }
    for (; !chr.IsEnd(); chr.Next()) {
        if (run.vertical)
            AddVerticalGlyph(run, xps_font, chr, x, y, size);
        else
            AddHorizontalGlyph(run, xps_font, element, chr, size);
    }
}

void TesselinkImpl::ProcessText(PDF::Element* stray_run) {
    GlyphRun run;
    ResetGlyphRun(run);
    // A text begin inside the text object opens no second one: the reader
    // has reset the text state and the clip outlines so far stay pending up
    // to the next text end. Counted rather than nested (no stack per
    // begin): runs up to the text end that balances it are still text.
    UInt64 open_begins = 0;
    // Reading from a run outside any text object, up to the first begin.
    bool implicit = stray_run != nullptr;
    auto end_text = [this, &run] {
        FlushPendingRun(run);
        mp_reader->ClearChangeList();
        if (!run.clip_pending || !run.clip_builder) return;
        if (HasArea(run.clip_box)) IntersectClipBoxes(run.clip_box);
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        ApplyPendingTransform(canvas);
        canvas.SetClip(&run.clip_builder->GetPathDataBuilder());
        EmitElement(canvas, owner);
        CountCanvas();
        // The canvas keeps its own copy of the outlines; a later text end
        // clips with what comes after this one.
        run.clip_builder.reset();
        run.clip_box = EmptyUnionBox();
        run.clip_pending = false;
    };
    for (PDF::Element* first = stray_run;; first = nullptr) {
        PDF::Element* element = first ? first : mp_reader->Next();
        if (!element) {
            FlushPendingRun(run);
            // The reader has warned of the text outside a text object.
            if (implicit) return;
            Common::Warn({"false", __LINE__, kSourceFile, "ProcessText"},
                         "The PDF Content stream is invalid.  A begin text element was not matched with a end text "
                         "element.");
            return;
        }
        // The caller has applied the changes of the run it passes.
        if (!first && GStateChangesNeedCanvas(*element)) {
            FlushPendingRun(run);
            ProcessGStateChanges(*element);
            // Applied: the next element must not apply them again.
            mp_reader->ClearChangeList();
        }
        const int type = element->GetType();
        // Text begins and ends pair up whatever their visibility: the text
        // object ends at its ET also when the ET lies in hidden content.
        if (type == PDF::Element::e_text_end) {
            end_text();
            if (open_begins == 0) return;
            --open_begins;
            continue;
        }
        if (type == PDF::Element::e_text_begin) {
            if (IsElementVisible(*element)) FlushPendingRun(run);
            if (implicit && open_begins == 0)
                implicit = false;
            else
                ++open_begins;
            continue;
        }
        if (type == PDF::Element::e_text_new_line || !IsElementVisible(*element)) continue;
        if (type == PDF::Element::e_text) {
            ProcessTextElement(run, *element);
            continue;
        }
        // Whatever else draws or closes canvases comes after the run so far.
        if (type >= PDF::Element::e_path && type <= PDF::Element::e_group_end) FlushPendingRun(run);
        DispatchElement(*element);
    }
}

}  // namespace kzr::tesselink
