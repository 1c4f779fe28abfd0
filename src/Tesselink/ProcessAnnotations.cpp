// Annotations: each shown annotation is drawn from its appearance as a
// canvas of the page, and each link becomes a clickable area.
#include <memory>

#include "Common/Exception.h"
#include "PDF/Annot.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/Optimizer.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Tesselink/DocumentOutline.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/Element.h"
#include "XPS/FixedPage.h"
#include "XPS/Path.h"

namespace kzr::tesselink {

bool TesselinkImpl::IsAnnotationShown(const PDF::Annot& annot) const {
    // Hidden annotations are shown in neither mode.
    if (annot.GetFlag(PDF::Annot::e_hidden)) return false;
    return m_print_mode ? annot.GetFlag(PDF::Annot::e_print) : !annot.GetFlag(PDF::Annot::e_no_view);
}

void TesselinkImpl::ProcessAnnotations(const PDF::Page& page, int pass) {
    static_assert(kAnnotPassHighlights == PDF::Annot::e_Highlight && kAnnotPassAll == PDF::Annot::e_Unknown,
                  "the passes are annotation types");
    SDF::Obj* annots = page.GetSDFObj() ? page.GetSDFObj()->FindObj(SDF::Name("Annots")) : nullptr;
    if (!annots || !annots->IsArray()) return;
    const Int64 count = annots->Size();
    for (Int64 i = 0; i < count; ++i) {
        try {
            const PDF::Annot annot(annots->GetAt(static_cast<UInt32>(i)));
            if (!annot.IsValid()) continue;
            const int type = annot.GetType();
            if (!IsAnnotationShown(annot)) continue;
            if (type != pass && pass != kAnnotPassAll) continue;
            if (pass == kAnnotPassAll && type == PDF::Annot::e_Highlight && !RendersAnnotations()) continue;
            DrawAnnotation(page, annot);
        } catch (const Common::Exception& e) {
            ReportException("Annotation ", e.GetMessage());
        }
    }
}

void TesselinkImpl::DrawAnnotation(const PDF::Page& page, const PDF::Annot& annot) {
    if (!mp_scratch_doc) mp_scratch_doc = Common::CountedRef<SDF::SDFDoc>(new SDF::SDFDoc());
    Common::Matrix2D matrix;
    PDF::Rect box;
    SDF::Obj* form = PDF::ProcessAnnotation(page, annot, matrix, box, mp_scratch_doc.Get());
    if (form) DrawAppearance(annot, form, matrix, box);
    if (annot.GetType() == PDF::Annot::e_Link) EmitLink(annot);
}

void TesselinkImpl::DrawAppearance(const PDF::Annot& annot, SDF::Obj* form, const Common::Matrix2D& matrix,
                                   const PDF::Rect& box) {
    // The element clip box in the appearance's space, where its elements'
    // bounding boxes are.
    const PDF::Rect clip = TransformRectBBox(matrix.Inverse(), m_clip_box_stack.back());
    PushClipBoxes(true, true);
    IntersectClipBoxes(clip);

    const size_t form_levels = m_canvas_counter_stack.size();
    const size_t graphics_levels = m_canvas_counter_stack.back().size();
    PushGraphicsLevel();
    // The appearance starts from a fresh graphics state: what the page's
    // content left pending does not reach it.
    m_transform_stack.back() = Common::Matrix2D();
    m_stroke_opacity_stack.back() = 1.0;
    m_fill_opacity_stack.back() = 1.0;
    m_soft_mask_stack.back().clear();
    m_blend_mode_stack.back().clear();
    CountCanvas();
    {
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        canvas.SetRenderTransform(matrix);
        mp_factory->SetRectangle(xps::Rect{box.x1, box.y1, box.x2, box.y2}, false);
        canvas.SetClip(&mp_factory->GetPathDataBuilder());
        EmitElement(canvas, owner);
    }
    try {
        // The matrix above already holds the appearance's own /Matrix.
        PDF::ElementReaderGuard guard = mp_reader->ScopedBegin(form, nullptr, mp_ocg.get(), true);
        // The reader starts from the page's state of optional content; the
        // annotation's own membership then shows or hides all it draws.
        if (mp_ocg) {
            SDF::Obj* oc = annot.GetSDFObj()->FindObj(SDF::Name("OC"));
            if (oc && oc->IsDict()) mp_ocg->PushMembership(oc);
        }
        ProcessElements();
    } catch (...) {
        CloseAppearance(form_levels, graphics_levels);
        throw;
    }
    CloseAppearance(form_levels, graphics_levels);
}

void TesselinkImpl::CloseAppearance(size_t form_levels, size_t graphics_levels) {
    // Levels the appearance's content left open end with its canvas.
    while (m_canvas_counter_stack.size() > form_levels) PopFormLevel();
    while (m_canvas_counter_stack.back().size() > graphics_levels) CloseGraphicsLevel(true);
    PopClipBoxes();
    if (mp_ocg) mp_ocg->Reset();
}

void TesselinkImpl::EmitLink(const PDF::Annot& annot) {
    // The link's active area is its rectangle on the page; one that could
    // not be read (no array of four finite numbers) is bound to no array.
    const PDF::Rect rect = annot.GetRect();
    if (!rect.mp_rect) return;
    std::unique_ptr<xps::Element> owner;
    xps::Element& path = NewPath(owner);
    bool into_package = false;
    if (!ConvertLinkAnnotation(annot.GetSDFObj(), xps::Rect{rect.x1, rect.y1, rect.x2, rect.y2}, mp_page_map,
                               *mp_factory, static_cast<xps::Path&>(path), &into_package))
        return;
    if (into_package) m_has_page_links = true;
    EmitElement(path, owner);
}

}  // namespace kzr::tesselink
