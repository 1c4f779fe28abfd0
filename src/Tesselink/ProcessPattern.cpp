// Pattern fills and strokes. A tiling pattern becomes a visual brush whose
// visual is the pattern cell translated like page content; a coloured one is
// drawn once per package into its dictionary part and referred to by key, an
// uncoloured one is drawn again in the colour of every use. Shading patterns
// go to the shading translation.
#include <cmath>
#include <cstdio>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/PatternColor.h"
#include "SDF/Obj.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/TesselinkImpl.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/Brushes.h"
#include "XPS/Canvas.h"
#include "XPS/Color.h"
#include "XPS/Element.h"
#include "XPS/FixedPage.h"
#include "XPS/ResourceDictionary.h"
#include "XPS/VisualData.h"

namespace kzr::tesselink {

namespace {

// Keeps an exact fit of the box to one step from counting as two.
constexpr double kStepMargin = 1e-6;

std::unique_ptr<xps::Brush> ClearBrush() {
    return std::make_unique<xps::SolidColorBrush>(xps::Color(xps::Color::e_srgb, 0, 0, 0, 0));
}

void SetBrush(xps::Element& target, std::unique_ptr<xps::Brush> brush, bool fill) {
    if (fill)
        target.SetFill(std::move(brush));
    else
        target.SetStroke(std::move(brush));
}

// The normalised box around the rectangle's corners under the matrix.
PDF::Rect MapBox(const Common::Matrix2D& m, const PDF::Rect& r) {
    const double corners[4][2] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
    PDF::Rect out;
    for (int i = 0; i < 4; ++i) {
        const auto p = m.Mult({corners[i][0], corners[i][1]});
        out.x1 = i == 0 ? p.first : std::fmin(out.x1, p.first);
        out.x2 = i == 0 ? p.first : std::fmax(out.x2, p.first);
        out.y1 = i == 0 ? p.second : std::fmin(out.y1, p.second);
        out.y2 = i == 0 ? p.second : std::fmax(out.y2, p.second);
    }
    return out;
}

bool IsFiniteMatrix(const Common::Matrix2D& m) {
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
           std::isfinite(m.h) && std::isfinite(m.v);
}

// An inverse that exists and is finite.
bool Invert(const Common::Matrix2D& m, Common::Matrix2D& out) {
    const double det = m.Determinant();
    if (!std::isfinite(det) || det == 0) return false;
    out = m.Inverse();
    return IsFiniteMatrix(out);
}

// The one tile whose box can meet c along an axis, when tiles are further
// apart than c and the box together: its index, or false when none meets c.
bool VisibleTile(double box1, double box2, double step, double c1, double c2, double& k) {
    k = std::floor((c1 - box2) / step) + 1;
    if (!std::isfinite(k)) return false;
    return box1 + k * step < c2;
}

xps::Rect ToXps(const PDF::Rect& r) { return xps::Rect{r.x1, r.y1, r.x2, r.y2}; }

}  // namespace

void TesselinkImpl::FillWithPattern(xps::Element& target, PDF::Element& element, const Common::Matrix2D& extra) {
    PDF::Rect bbox;
    const bool has_bbox = element.GetBBox(bbox);
    ProcessPattern(target, element.GetGState(), element.GetCTM(), bbox, has_bbox, extra, true);
}

void TesselinkImpl::StrokeWithPattern(xps::Element& target, PDF::Element& element, const Common::Matrix2D& extra) {
    PDF::Rect bbox;
    const bool has_bbox = element.GetBBox(bbox);
    ProcessPattern(target, element.GetGState(), element.GetCTM(), bbox, has_bbox, extra, false);
}

void TesselinkImpl::ProcessPattern(xps::Element& target, PDF::GState& gs, const Common::Matrix2D& ctm,
                                   const PDF::Rect& bbox, bool has_bbox, const Common::Matrix2D& extra, bool fill) {
    try {
        ConvertPattern(target, gs, ctm, bbox, has_bbox, extra, fill);
    } catch (const Common::Exception& error) {
        if (Common::IsResourceFailure(error)) throw;
        // The conversion restores what it changed on the way out.
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "Page %u: pattern left out. ", CurrentPdfPageNumber());
        ReportException(m_text_buffer, error.GetMessage());
        SetBrush(target, ClearBrush(), fill);
    }
}

void TesselinkImpl::ConvertPattern(xps::Element& target, PDF::GState& gs, const Common::Matrix2D& ctm,
                                   const PDF::Rect& bbox, bool has_bbox, const Common::Matrix2D& extra, bool fill) {
    const PDF::PatternColor pattern = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
    const int type = pattern.GetType();
    if (type == PDF::IPatternColor::e_null || !pattern.IsValid()) return;

    const Common::Matrix2D p = mp_reader->GetPatternLevelMatrix(gs, fill) * pattern.GetMatrix();
    const Common::Matrix2D e = ctm * extra;
    Common::Matrix2D e_inverse, p_inverse;
    if (!Invert(e, e_inverse) || !Invert(p, p_inverse)) {
        // A degenerate space shows nothing of the pattern.
        SetBrush(target, ClearBrush(), fill);
        return;
    }

    if (type == PDF::IPatternColor::e_shading) {
        if (has_bbox) {
            PushClipBoxes(false, false);
            IntersectClipBoxes(bbox);
        }
        try {
            ProcessShading(&target, pattern.GetShading(), p, e_inverse, fill);
        } catch (...) {
            if (has_bbox) PopClipBoxes();
            throw;
        }
        if (has_bbox) PopClipBoxes();
        return;
    }

    // Tiling parameters. A broken pattern costs this element only.
    double xs = 0, ys = 0;
    PDF::Rect box;
    try {
        xs = std::fabs(pattern.GetXStep());
        ys = std::fabs(pattern.GetYStep());
        box = pattern.GetBBox();
    } catch (const Common::Exception& error) {
        if (Common::IsResourceFailure(error)) throw;
        ReportException("Tiling pattern left out. ", error.GetMessage());
        SetBrush(target, ClearBrush(), fill);
        return;
    }
    box.Normalize();
    const char* invalid = nullptr;
    if (!(xs > 0) || !std::isfinite(xs))
        invalid = "Invalid XStep in Tiling pattern.";
    else if (!(ys > 0) || !std::isfinite(ys))
        invalid = "Invalid YStep in Tiling pattern.";
    else if (!box.IsFinite())
        invalid = "Invalid BBox in Tiling pattern.";
    if (invalid) {
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "Page %u: %s", m_pdf_page_number, invalid);
        ReportError(m_text_buffer);
        SetBrush(target, ClearBrush(), fill);
        return;
    }

    // Copies of the box that overlap into one cell.
    double fnx = std::floor((box.Width() - kStepMargin) / xs);
    double fny = std::floor((box.Height() - kStepMargin) / ys);
    if (!(fnx > 0)) fnx = 0;
    if (!(fny > 0)) fny = 0;
    bool cut_to_step = false;
    if ((2 * fnx + 1) * (2 * fny + 1) > static_cast<double>(kMaxCellCopies)) {
        // Too many overlapping copies: each tile shows its own step only.
        PDF::Rect step(box.x1, box.y1, box.x1 + xs, box.y1 + ys);
        IntersectInto(box, step);
        fnx = fny = 0;
        cut_to_step = true;
        std::snprintf(m_text_buffer, sizeof m_text_buffer,
                      "Page %u: a tiling pattern cell overlapping more than %d copies is cut to one step",
                      m_pdf_page_number, static_cast<int>(kMaxCellCopies));
        ReportError(m_text_buffer);
    }
    const Int32 nx = static_cast<Int32>(fnx), ny = static_cast<Int32>(fny);

    PDF::Rect viewbox(box.x1, box.y1, box.x1 + (nx + 1) * xs, box.y1 + (ny + 1) * ys);
    PDF::Rect viewport = viewbox;
    int tile_mode = xps::e_Tile;

    PDF::Rect c = MapBox(p_inverse, m_visible_area_stack.back());
    if (xs > c.Width() + box.Width() && ys > c.Height() + box.Height()) {
        // At most one tile shows: it is placed alone.
        double kx = 0, ky = 0;
        viewbox = viewport = PDF::Rect();
        if (VisibleTile(box.x1, box.x2, xs, c.x1, c.x2, kx) && VisibleTile(box.y1, box.y2, ys, c.y1, c.y2, ky)) {
            viewport = PDF::Rect(box.x1 + kx * xs, box.y1 + ky * ys, box.x2 + kx * xs, box.y2 + ky * ys);
            IntersectInto(viewport, c);
            viewbox = PDF::Rect(viewport.x1 - kx * xs, viewport.y1 - ky * ys, viewport.x2 - kx * xs,
                                viewport.y2 - ky * ys);
        }
        tile_mode = xps::e_TileNone;
    }
    if (!(viewbox.Width() > 0 && viewbox.Height() > 0 && viewport.Width() > 0 && viewport.Height() > 0)) {
        SetBrush(target, ClearBrush(), fill);
        return;
    }

    // Nested patterns multiply: the work below one outermost use is bounded.
    if (m_pattern_depth == 0) m_pattern_work = 0;
    if (++m_pattern_work > kMaxPatternWork) {
        if (m_pattern_work == kMaxPatternWork + 1) {
            std::snprintf(m_text_buffer, sizeof m_text_buffer,
                          "Page %u: tiling patterns nested too often; the rest are left out", m_pdf_page_number);
            ReportError(m_text_buffer);
        }
        SetBrush(target, ClearBrush(), fill);
        return;
    }

    SDF::Obj* object = pattern.GetSDFObj();
    XPSPattern* shared = nullptr;
    if (type == PDF::IPatternColor::e_colored_tiling_pattern) {
        if (m_patterns_drawing.count(object)) {
            // Content that paints with the pattern whose cell it draws.
            std::snprintf(m_text_buffer, sizeof m_text_buffer,
                          "Page %u: a tiling pattern used inside its own cell is left out", m_pdf_page_number);
            ReportError(m_text_buffer);
            SetBrush(target, ClearBrush(), fill);
            return;
        }
        shared = mp_images->GetPattern(object);
    }

    auto brush = std::make_unique<xps::VisualBrush>();
    brush->SetViewBox(ToXps(viewbox));
    brush->SetViewPort(ToXps(viewport));
    brush->SetOpacity(fill ? m_fill_opacity_stack.back() : m_stroke_opacity_stack.back());
    brush->SetTransform(e_inverse * p);
    brush->SetTileMode(tile_mode);

    const PDF::Rect* cell_box = cut_to_step ? &box : nullptr;
    const bool was_capturing = m_capture_elements;
    m_capture_elements = true;
    // Draws the cell into the list with the pattern's content open.
    auto draw_cell = [&](xps::VisualData* list) {
        m_element_list_stack.push_back(list);
        ++m_pattern_depth;
        bool form_open = false;
        try {
            PDF::ElementReaderGuard content = mp_reader->ScopedPatternBegin(&gs, fill, false);
            PushFormLevel(false);
            form_open = true;
            m_fill_opacity_stack.back() = 1.0;
            m_stroke_opacity_stack.back() = 1.0;
            m_soft_mask_stack.back().clear();
            DrawPatternCell(pattern, p, nx, ny, cell_box);
        } catch (...) {
            mp_reader->Current();
            if (form_open) PopFormLevel();
            --m_pattern_depth;
            m_element_list_stack.pop_back();
            throw;
        }
        // The reader hands out one element object for every level: pointed
        // at the using element again, it answers for that element (and its
        // graphics state) instead of the cell's last one.
        mp_reader->Current();
        PopFormLevel();
        --m_pattern_depth;
        m_element_list_stack.pop_back();
    };

    try {
        if (!shared) {
            auto visual = std::make_unique<xps::VisualData>();
            xps::VisualData* list = visual.get();
            brush->SetVisualData(std::move(visual));
            draw_cell(list);
        } else {
            if (!shared->mp_visual) {
                auto visual = std::make_unique<xps::VisualData>();
                visual->SetKey(shared->m_key_name);
                shared->mp_visual = visual.get();
                shared->m_dictionary.Add(std::move(visual));
                const bool was_in_cell = m_in_colored_cell;
                m_in_colored_cell = true;
                m_patterns_drawing.insert(object);
                m_used_resource_stack.push_back(&shared->m_resources);
                auto restore = [&] {
                    if (m_used_resource_stack.size() > 1) m_used_resource_stack.pop_back();
                    m_patterns_drawing.erase(object);
                    m_in_colored_cell = was_in_cell;
                };
                try {
                    draw_cell(shared->mp_visual);
                } catch (...) {
                    restore();
                    throw;
                }
                restore();
            }
            if (shared->mp_visual->GetElements().empty()) {
                // A cell that failed to draw has nothing to refer to.
                m_capture_elements = was_capturing;
                SetBrush(target, ClearBrush(), fill);
                return;
            }
            if (m_in_colored_cell) {
                // Inside another coloured cell: a copy of the cell travels
                // inline, and what it uses goes with the outer cell.
                m_pattern_work += static_cast<Int64>(shared->mp_visual->GetElements().size());
                std::unique_ptr<xps::ResourceElement> copy = shared->mp_visual->Clone();
                std::unique_ptr<xps::VisualData> inline_visual(static_cast<xps::VisualData*>(copy.release()));
                inline_visual->SetKey("");
                brush->SetVisualData(std::move(inline_visual));
                for (XPSResource* used : shared->m_resources) AddUsedResource(used);
            } else if (m_inline_visuals && m_inlined_pattern_elements + shared->mp_visual->GetElements().size() <=
                                                  kMaxInlinedPatternElements) {
                // Inline while the page's budget lasts: some readers resolve
                // no visual referred to by key. What the cell uses goes with
                // the page.
                m_inlined_pattern_elements += shared->mp_visual->GetElements().size();
                std::unique_ptr<xps::ResourceElement> copy = shared->mp_visual->Clone();
                std::unique_ptr<xps::VisualData> inline_visual(static_cast<xps::VisualData*>(copy.release()));
                inline_visual->SetKey("");
                brush->SetVisualData(std::move(inline_visual));
                m_page_resources.insert(shared->m_resources.begin(), shared->m_resources.end());
            } else {
                brush->SetVisualData(shared->mp_visual);
                m_page_resources.insert(shared);
                m_page_resources.insert(shared->m_resources.begin(), shared->m_resources.end());
            }
        }
    } catch (...) {
        m_capture_elements = was_capturing;
        throw;
    }
    m_capture_elements = was_capturing;
    // A single cell filling a path that its caller writes next is drawn
    // before the path, in canvases clipped to the path and the cell, as
    // tessellated shading fills are: libgxps draws an untiled visual brush
    // inside clips in part or not at all.
    xps::VisualData* const cell_visual = brush->GetVisualData();
    if (fill && tile_mode == xps::e_TileNone && !m_capture_elements && CanFillBeforePath(target) && cell_visual &&
        cell_visual->GetKey().empty()) {
        OpenPathFillCanvases(target, brush->GetOpacity());
        std::unique_ptr<xps::Element> cell_space = mp_factory->NewCanvas();
        cell_space->SetRenderTransform(static_cast<const Common::Matrix2D&>(brush->GetTransformationMatrix()));
        std::unique_ptr<xps::Element> cell_clip = mp_factory->NewCanvas();
        mp_factory->SetRectangle(ToXps(viewport), true);
        cell_clip->SetClip(&mp_factory->GetPathDataBuilder());
        std::unique_ptr<xps::Element> placed = mp_factory->NewCanvas();
        placed->SetRenderTransform(
            Common::Matrix2D(1, 0, 0, 1, viewport.x1 - viewbox.x1, viewport.y1 - viewbox.y1));
        EmitOwned(std::move(cell_space));
        EmitOwned(std::move(cell_clip));
        EmitOwned(std::move(placed));
        cell_visual->Write(m_context, *mp_current_writer);
        for (int i = 0; i < 5; ++i) WriteCanvasEnd();
        target.SetFill(std::unique_ptr<xps::Brush>());
        return;
    }
    SetBrush(target, std::move(brush), fill);
}

void TesselinkImpl::DrawPatternCell(const PDF::PatternColor& pattern, const Common::Matrix2D& pattern_matrix,
                                    Int32 nx, Int32 ny, const PDF::Rect* step_clip) {
    PDF::Rect box = step_clip ? *step_clip : pattern.GetBBox();
    box.Normalize();
    const double xs = std::fabs(pattern.GetXStep());
    const double ys = std::fabs(pattern.GetYStep());
    const PDF::Rect on_page = MapBox(pattern_matrix, box);

    std::unique_ptr<xps::Element> cell_owner;
    xps::Element& cell = NewCanvas(cell_owner);
    IntersectClipBoxes(on_page);

    if (nx != 0 || ny != 0) {
        CountCanvas();
        auto tile = std::make_unique<xps::VisualBrush>();
        tile->SetKey("tvb");
        tile->SetViewBox(ToXps(box));
        tile->SetViewPort(ToXps(box));
        auto visual = std::make_unique<xps::VisualData>();
        xps::VisualData* list = visual.get();
        tile->SetVisualData(std::move(visual));
        list->AddElement(mp_factory->NewCanvas());
        xps::Brush* shared_tile = tile.get();
        cell.GetResourceDictionary().Add(std::move(tile));

        // The content's own canvases close inside the tile's canvas.
        m_element_list_stack.push_back(list);
        PushFormLevel(false);
        IntersectClipBoxes(on_page);
        try {
            ProcessElements();
        } catch (...) {
            PopFormLevel();
            m_element_list_stack.pop_back();
            throw;
        }
        PopFormLevel();
        list->AddCanvasEnd();
        m_element_list_stack.pop_back();
        EmitElement(cell, cell_owner);

        for (Int32 j = 0; j <= 2 * ny; ++j) {
            for (Int32 i = 0; i <= 2 * nx; ++i) {
                std::unique_ptr<xps::Element> owner;
                xps::Element& copy = NewPath(owner);
                mp_factory->SetRectangle(ToXps(box), false);
                copy.SetPathData(&mp_factory->GetPathDataBuilder());
                copy.SetFill(shared_tile);
                copy.SetBlendMode(m_blend_mode_stack.back());
                copy.SetRenderTransform(Common::Matrix2D(1, 0, 0, 1, (i - nx) * xs, (j - ny) * ys));
                EmitElement(copy, owner);
            }
        }
        return;
    }

    if (step_clip || (xs - kStepMargin > box.Width() && ys - kStepMargin > box.Height())) {
        // The gaps between tiles stay empty.
        mp_factory->SetRectangle(ToXps(box), false);
        cell.SetClip(&mp_factory->GetPathDataBuilder());
    }
    CountCanvas();
    EmitElement(cell, cell_owner);
    ProcessElements();
}

// A canvas whose resources are a coloured pattern's dictionary part, around
// what is painted with that pattern; inside a coloured cell the pattern is
// inlined instead. The count is kept because drawing a cell can leave the
// element's graphics state read anew.
void TesselinkImpl::BeginPatternResources(PDF::GState& gs, bool fill_is_pattern, bool stroke_is_pattern) {
    Int32 opened = 0;
    for (int pass = 0; pass < 2 && !m_in_colored_cell; ++pass) {
        if (!(pass == 0 ? fill_is_pattern : stroke_is_pattern)) continue;
        const PDF::PatternColor& pattern = pass == 0 ? gs.GetFillPattern() : gs.GetStrokePattern();
        if (pattern.GetType() != PDF::IPatternColor::e_colored_tiling_pattern) continue;
        XPSPattern* shared = mp_images->GetPattern(pattern.GetSDFObj());
        if (!shared) continue;
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        canvas.GetResourceDictionary().SetRemote(&shared->m_dictionary);
        // The page names every dictionary part its canvases load.
        m_page_resources.insert(shared);
        EmitElement(canvas, owner);
        ++opened;
    }
    m_pattern_resource_canvases.push_back(opened);
}

void TesselinkImpl::EndPatternResources(PDF::GState&, bool, bool) {
    if (m_pattern_resource_canvases.empty()) return;
    for (Int32 n = m_pattern_resource_canvases.back(); n > 0; --n) WriteCanvasEnd();
    m_pattern_resource_canvases.pop_back();
}

}  // namespace kzr::tesselink
