// Text objects into pixels. Each glyph of a run becomes a small path that
// the path renderer fills and/or strokes as the render mode says (a glyph
// whose paint fails is reported and left out); the outlines of the
// clipping modes are collected and applied as one clip at the text end;
// Type3 glyphs are their own content streams, drawn nested. Glyphs wholly
// outside the clip are not handed to the path renderer.
#include <cmath>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/GlyphPathElement.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/GlyphOutline.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/SoftMaskRender.h"
#include "PDF/Render/PDFAGG/SolidFill.h"

namespace kzr::PDF {

namespace {

// Type3 glyphs drawn inside Type3 glyphs: deeper ones are not drawn, so a
// chain of fonts that draw each other stays bounded in stack and time.
constexpr Int32 kMaxType3Depth = 32;

// Fill and stroke of the render modes 0 to 7; mode 3 and modes above 7 are
// handled by the caller.
struct ModeFlags {
    bool fill;
    bool stroke;
};
constexpr ModeFlags kModeFlags[8] = {{true, false}, {false, true}, {true, true},  {false, false},
                                     {true, false}, {false, true}, {true, true},  {false, false}};

// The box of the path's points (curves by their control points); false
// without a finite point.
bool OutlineBox(const std::vector<UInt8>& ops, const std::vector<double>& coords, Rect& box) {
    double b[4];
    if (!Fnt::GetPathBBox(ops, coords, b)) return false;
    box.Set(b[0], b[1], b[2], b[3]);
    return true;
}

// One Type3 glyph's content under the reader, with the hinter's offset,
// the reader's level, the render transform and the clip depth undone
// however it ends.
void DrawType3Glyph(PageRenderContext& ctx, const Type3GlyphRecord& glyph, std::set<SDF::Obj*>& forms,
                    const Common::Matrix2D& page_mtx) {
    if (!ctx.TakeNestedDraw()) return;
    if (ctx.mp_hinter) ctx.mp_hinter->PushOffset(0, 0);
    try {
        ctx.mp_reader->Type3FontBegin(glyph, nullptr);
    } catch (...) {
        // A begin that throws opened no level.
        if (ctx.mp_hinter) ctx.mp_hinter->PopOffset();
        throw;
    }
    struct Depth {
        Int32& depth;
        explicit Depth(Int32& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(ctx.m_type3_depth);
    FormScope scope(ctx);
    HinterClipBalance balance(ctx);
    PushRenderTfmMatrix(ctx, page_mtx);
    ctx.RenderElements(forms, page_mtx, false, true);
}

// One glyph through the path renderer. A failure of its paint (a pattern
// that cannot be drawn) costs that glyph alone: it is reported as the
// dispatch reports a failed element, and the text object goes on. A glyph
// known to be drawn whole skips the search for shapes to draw apart.
void PaintGlyph(PageRenderContext& ctx, const Common::Matrix2D& page_mtx, GlyphPathElement& glyph, bool whole) {
    try {
        RenderPathElement(ctx, page_mtx, glyph, false, true, whole);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        ctx.ReportRenderError((std::string("Error: ") + e.GetMessage()).c_str());
    }
}

}  // namespace

void PageRenderContext::DrawText(const Common::Matrix2D& page_mtx, std::set<SDF::Obj*>& forms, bool cull,
                                 bool nested, Element* stray_run) {
    PixFmtStateScope paint_scope(m_pixf);
    if (!mp_reader) return;
    // What a text object cut short by the end of its content collected.
    m_text_clip_ops.clear();
    m_text_clip_coords.clear();
    bool clip_pending = false;
    // Flags of the last run with a mode up to 7; later runs of other modes
    // keep them.
    bool fill = false;
    bool stroke = false;
    std::vector<UInt32> codes;
    std::vector<Type3GlyphRecord> type3_glyphs;
    // A text begin inside the text object opens no second one: the reader
    // has reset the text state and the clip collected so far stays pending
    // up to the next text end. Counted rather than nested (no stack per
    // begin): runs up to the text end that balances it are still text.
    UInt64 open_begins = 0;
    // Drawing from a run outside any text object, up to the first begin.
    bool implicit = stray_run != nullptr;
    // The caller has counted the run it passes.
    bool counted = stray_run != nullptr;

    for (Element* element = stray_run; element || (element = mp_reader->Next()); element = nullptr, counted = false) {
        const int kind = element->GetType();
        if (m_flattener_mode && !nested) {
            if (!counted) IncrementZId();
            if (kind == Element::e_text && m_z_id >= 0 && UInt64(m_z_id) < m_element_state_count &&
                mp_element_states) {
                mp_element_states[m_z_id] = 1;
            }
        }
        if (kind == Element::e_text_new_line) continue;
        // Begins and ends pair up whatever their visibility.
        if (kind == Element::e_text_begin) {
            if (implicit && open_begins == 0)
                implicit = false;
            else
                ++open_begins;
            continue;
        }
        if (kind != Element::e_text_end && !element->IsOCVisible()) continue;
        if (kind == Element::e_text_end) {
            if (clip_pending) {
                clip_pending = false;
                // A clip of no outline covers nothing.
                if (m_text_clip_coords.empty() && m_text_clip_ops.empty())
                    m_text_clip_ops.push_back(Element::e_closepath);
                GlyphPathElement clip(*element);
                clip.SetPath(m_text_clip_ops.data(), Int32(m_text_clip_ops.size()), m_text_clip_coords.data(),
                             Int32(m_text_clip_coords.size()));
                clip.SetFlags(true, false, false);
                struct Empty {
                    PageRenderContext& ctx;
                    ~Empty() {
                        ctx.m_text_clip_ops.clear();
                        ctx.m_text_clip_coords.clear();
                    }
                } empty{*this};
                RenderPathElement(*this, page_mtx, clip, false, true, false);
            }
            if (open_begins == 0) return;
            --open_begins;
            continue;
        }
        if (kind != Element::e_text) {
            std::set<SDF::Obj*> inner_forms;
            DrawElement(inner_forms, *element, page_mtx, true, nested);
            if (IsRenderCancelled()) return;
            continue;
        }

        // A text run.
        CharIterator chars = element->GetCharIterator();
        if (chars.IsEnd()) continue;
        const GState& gs = element->GetGState();
        Font font = gs.GetFont();
        SetBlendMode(gs.GetBlendMode());
        // A mask that leaves nothing of the run paints nothing; its clip
        // modes still clip.
        const bool masked_out = !PrepareElementSoftMask(*this, *element, page_mtx);
        const int mode = gs.GetTextRenderMode();
        if (mode == 3) continue;

        if (font.GetType() == Font::e_Type3) {
            if (masked_out) continue;
            if (m_type3_depth >= kMaxType3Depth) {
                ReportRenderError("Type3 glyphs nested too deeply are not drawn");
                continue;
            }
            // The glyph procedures read through the same reader: what the
            // run holds is taken before the first one runs.
            type3_glyphs.clear();
            for (; !chars.IsEnd(); chars.Next())
                type3_glyphs.push_back({chars.GetCharCode(), chars.GetGlyphX(), chars.GetGlyphY()});
            for (const Type3GlyphRecord& glyph : type3_glyphs) {
                DrawType3Glyph(*this, glyph, forms, page_mtx);
                if (IsRenderCancelled()) return;
            }
            if (m_flattener_mode && !gs.GetSoftMask() && m_z_id >= 0 && UInt64(m_z_id) < m_element_state_count &&
                mp_element_states) {
                mp_element_states[m_z_id] = 1;
            }
            continue;
        }

        if (mode >= 0 && mode <= 7) {
            fill = kModeFlags[mode].fill;
            stroke = kModeFlags[mode].stroke;
            if (mode >= 4) clip_pending = true;
        }
        if (!clip_pending && masked_out) continue;
        const bool paint = (fill || stroke) && !masked_out;

        const double size = gs.GetFontSize();
        const double h = gs.GetHorizontalScale();
        codes.clear();
        for (CharIterator it = chars; !it.IsEnd(); it.Next()) codes.push_back(it.GetCharCode());
        font.PrepareToRenderText(codes.data(), codes.size());
        UInt16 units = font.GetUnitsPerEm();
        if (units == 0) units = 1000;
        // Glyph units (y down) to text space.
        const Common::Matrix2D glyph_scale =
            Common::Matrix2D(h / 100 * size, 0, 0, size, 0, 0) * Common::Matrix2D(1.0 / units, 0, 0, -1.0 / units, 0, 0);
        const Common::Matrix2D text_matrix = element->GetTextMatrix();
        const Common::Matrix2D device = page_mtx * element->GetCTM();
        GlyphOutlineCache* cache = nullptr;
        if (m_caching) {
            m_glyph_outlines.SelectFont(font, units);
            cache = m_glyph_outlines.GetCurrent();
        }
        const bool cull_glyphs = cull && !clip_pending && !stroke;

        GlyphPathElement glyph_path(*element);
        glyph_path.SetFlags(false, stroke, fill);
        // The run's glyphs share their paint: converted once.
        RunColourScope run_colour(*this);
        for (; !chars.IsEnd(); chars.Next()) {
            Common::Matrix2D g = text_matrix;
            g.Translate(chars.GetGlyphX(), chars.GetGlyphY());
            g *= glyph_scale;
            Rect box;
            bool has_box = false;
            bool whole = false;
            // The glyph's path: a cached outline's operators are used where
            // the cache keeps them (nothing below reaches this context's
            // cache before the next glyph), its points mapped into scratch
            // that only grows.
            const UInt8* ops = nullptr;
            size_t op_count = 0;
            size_t coord_count = 0;
            if (cache) {
                const CachedGlyphOutline& entry = cache->GetGlyph(font, chars.GetCharCode());
                if (!entry.m_valid) continue;
                ops = entry.m_oprs.data();
                op_count = entry.m_oprs.size();
                coord_count = entry.m_data.size();
                if (m_glyph_coords.size() < coord_count) m_glyph_coords.resize(coord_count);
                double* const out = m_glyph_coords.data();
                const double* const in = entry.m_data.data();
                for (size_t i = 0; i + 1 < coord_count; i += 2) {
                    double x = in[i];
                    double y = in[i + 1];
                    g.Mult(x, y);
                    out[i] = x;
                    out[i + 1] = y;
                }
                // Every point equal to the first in glyph units was mapped by
                // the same operations, so it equals the first here too unless
                // that is NaN: no close-path before the last cuts a shape off.
                whole = entry.m_closes_on_first_point && coord_count >= 2 && !std::isnan(out[0]) &&
                        !std::isnan(out[1]);
                if (cull_glyphs && coord_count != 0) {
                    box.Set(entry.m_bbox[0], entry.m_bbox[1], entry.m_bbox[2], entry.m_bbox[3]);
                    TransformRect(box, device * g);
                    has_box = true;
                }
            } else {
                m_glyph_ops.clear();
                m_glyph_coords.clear();
                if (!font.GetGlyphPath(chars.GetCharCode(), m_glyph_ops, m_glyph_coords, &g, false)) continue;
                if (cull_glyphs && OutlineBox(m_glyph_ops, m_glyph_coords, box)) {
                    TransformRect(box, device);
                    has_box = true;
                }
                ops = m_glyph_ops.data();
                op_count = m_glyph_ops.size();
                coord_count = m_glyph_coords.size();
            }
            if (coord_count == 0) continue;
            if (cull_glyphs && has_box) {
                Rect common;
                if (!Rect::IntersectRect(common, box, m_clip_stack.TopRect())) continue;
            }
            const double* const coords = m_glyph_coords.data();
            glyph_path.SetPath(ops, Int32(op_count), coords, Int32(coord_count));
            if (paint) PaintGlyph(*this, page_mtx, glyph_path, whole);
            if (clip_pending) {
                m_text_clip_ops.insert(m_text_clip_ops.end(), ops, ops + op_count);
                m_text_clip_coords.insert(m_text_clip_coords.end(), coords, coords + coord_count);
            }
        }
        if (IsRenderCancelled()) return;
    }
}

}  // namespace kzr::PDF
