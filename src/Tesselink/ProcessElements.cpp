// The element loop, the dispatch by kind, forms, and the bookkeeping that
// keeps the written canvases balanced against the PDF nesting.
#include <cmath>
#include <cstdio>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/FixedPage.h"
#include "XPS/VisualData.h"

namespace kzr::tesselink {

namespace {

// Beyond this many open canvases elements are dropped.
constexpr Int64 kMaxNestingDepth = 100;

template <typename T>
void PushCopyOfTop(std::vector<T>& stack) {
    // The stack must not be empty, as back() needs an element. The new level starts from the outer
    // value, and changes made to it leave the outer one as it was.
    T top = stack.back();
    stack.push_back(std::move(top));
}

template <typename T>
void PopKeepingBase(std::vector<T>& stack) {
    // The bottom entry stays even when pops outnumber pushes, so the many unchecked back() calls
    // on these stacks remain valid.
    if (stack.size() > 1) stack.pop_back();
}

}  // namespace

// Runs again from within itself: ProcessForm and TranslateMaskGroup first point the reader at the
// inner stream. A Common::Exception is caught at the innermost loop, so it ends that stream only
// and the caller still gets to close its levels.
void TesselinkImpl::ProcessElements() {
    try {
        while (PDF::Element* element = mp_reader->Next()) {
            // The limit is exclusive: at a depth of 100 elements are still handled, at 101 they
            // are dropped.
            if (NestingDepth() > kMaxNestingDepth) {
                ReportError("Too many nested canvases.  This may be caused by an error in the PDF File");
                // A restore still unwinds the nesting.
                if (element->GetType() != PDF::Element::e_group_end) continue;
            }
            // State changes come before the dispatch because visibility and drawing read the tops
            // of the stacks.
            ProcessGStateChanges(*element);
            mp_reader->ClearChangeList();
            DispatchElement(*element);
        }
    } catch (const Common::Exception& e) {
        // The report names the page the stream belongs to.
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "Page %u ", m_pdf_page_number);
        ReportException(prefix, e.GetMessage());
    }
}

void TesselinkImpl::DispatchElement(PDF::Element& element) {
    const int type = element.GetType();
    // This relies on the order of the enum: a kind numbered above e_group_end is ignored without
    // asking for its visibility.
    if (type > PDF::Element::e_group_end || !IsElementVisible(element)) return;
    switch (type) {
        case PDF::Element::e_path:
            ++m_element_count;
            ProcessPath(element);
            break;
        case PDF::Element::e_text_begin: ProcessText(); break;
        // Damaged content shows text with no BT before it; it is drawn
        // where the text state puts it.
        case PDF::Element::e_text: ProcessText(&element); break;
        case PDF::Element::e_image:
        case PDF::Element::e_inline_image:
            ++m_element_count;
            ProcessImage(element);
            break;
        case PDF::Element::e_shading:
            ++m_element_count;
            ProcessShadingElement(element);
            break;
        case PDF::Element::e_form: ProcessForm(element); break;
        case PDF::Element::e_group_begin:
            PushGraphicsLevel();
            mp_reader->ClearChangeList();
            break;
        case PDF::Element::e_group_end:
            PopGraphicsLevel();
            mp_reader->ClearChangeList();
            break;
        default: break;
    }
}

bool TesselinkImpl::AddsToClip(PDF::Element& element) {
    const int type = element.GetType();
    if (type == PDF::Element::e_path) return element.IsClippingPath();
    // Text render modes 4 to 7 add the glyphs to the clip. Mode 7 paints nothing and still counts
    // here, while mode 3, invisible text, does not.
    if (type == PDF::Element::e_text) {
        const int mode = element.GetGState().GetTextRenderMode();
        return mode >= 4 && mode <= 7;
    }
    return false;
}

bool TesselinkImpl::IsElementVisible(PDF::Element& element) {
    const int type = element.GetType();
    // Saves and restores must get through even in hidden content or under an empty clip, or pushes
    // and pops would no longer match.
    if (type == PDF::Element::e_group_begin || type == PDF::Element::e_group_end) return true;
    if (!element.IsOCVisible()) return false;
    const PDF::Rect& clip = m_clip_box_stack.back();
    // A clip box without width or height hides everything, including elements that would add to
    // the clip, since this test comes before AddsToClip.
    if (std::fabs(clip.x2 - clip.x1) <= 2.2e-16 || std::fabs(clip.y2 - clip.y1) <= 2.2e-16) return false;
    if (!m_soft_mask_stack.back().empty()) {
        const PDF::Rect& bounds = m_soft_mask_bounds_stack.back();
        // An empty mask box masks everything out. Only an e_image that is a stencil or has a soft
        // mask of its own goes on to the remaining tests.
        if (bounds.x2 - bounds.x1 == 0 || bounds.y2 - bounds.y1 == 0) {
            if (type != PDF::Element::e_image || (!element.IsImageMask() && !element.GetSoftMask())) return false;
        }
    }
    PDF::Rect bbox;
    // With no box to judge by, the element is kept rather than lost.
    if (!element.GetBBox(bbox)) return true;
    // A clipping element outside the clip box must still be handled: skipping it would leave the
    // clip too wide for what follows.
    if (AddsToClip(element)) return true;
    // One corner inside, edges included, is enough. A vertical line with box (10, 10, 10, 50) in a
    // clip of (0, 0, 100, 100) passes here although its box has no area.
    if (bbox.x1 >= clip.x1 && bbox.x1 <= clip.x2 && bbox.y1 >= clip.y1 && bbox.y1 <= clip.y2) return true;
    PDF::Rect meet;
    return PDF::Rect::IntersectRect(meet, bbox, clip);
}

void TesselinkImpl::ProcessForm(PDF::Element& element) {
    SDF::Obj* form = element.GetXObject();
    if (!form) return;
    Common::Matrix2D form_matrix;
    if (double v[6]; ReadNumbers(form->FindObj(SDF::Name("Matrix")), 6, v))
        form_matrix.Set(v[0], v[1], v[2], v[3], v[4], v[5]);
    // The product takes a point through the form's matrix first and then through the pending
    // transform. It is read before PushFormLevel, which puts a fresh matrix on top.
    Common::Matrix2D m = m_transform_stack.back();
    m *= form_matrix;
    PDF::Rect bbox;
    double v[4];
    const bool has_bbox = ReadNumbers(form->FindObj(SDF::Name("BBox")), 4, v);
    if (has_bbox) {
        bbox = PDF::Rect(v[0], v[1], v[2], v[3]);
        bbox.Normalize();
    }

    bool plain_group = false;
    const bool is_group = CheckPageGroup(form, plain_group);
    const double fill_opacity = m_fill_opacity_stack.back();
    // A group takes opacity and mask once, as a whole. Two overlapping shapes at 0.5 each would
    // cover 0.75 where they meet; on a canvas of opacity 0.5 they cover 0.5. When is_group is
    // false, the values stay on the stacks for the form's own elements.
    const bool opacity = is_group && DefinitelyLessThan(fill_opacity, 1.0);
    const bool mask = is_group && !m_soft_mask_stack.back().empty();
    const bool parent_group = m_group_flag_stack.back() != 0;

    // The level is opened before the canvas, so that CountCanvas books the canvas on it and
    // PopFormLevel writes its end.
    PushFormLevel(false);
    m_group_flag_stack.back() = (parent_group || plain_group) ? 1 : 0;
    if (has_bbox || !IsIdentity(m) || opacity || mask) {
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        CountCanvas();
        canvas.SetRenderTransform(m);
        if (opacity) canvas.SetOpacity(fill_opacity);
        Common::Matrix2D to_page = element.GetCTM();
        to_page *= form_matrix;
        if (has_bbox) {
            // The clip boxes take the BBox carried through the CTM, whereas the canvas clip below
            // stays in form space, because the canvas's render transform already applies.
            IntersectClipBoxes(TransformRectBBox(to_page, bbox));
            mp_factory->SetRectangle(xps::Rect{bbox.x1, bbox.y1, bbox.x2, bbox.y2}, false);
            canvas.SetClip(&mp_factory->GetPathDataBuilder());
        }
        // The mask box is not in form space, so the inverse brings it there. This must follow the
        // narrowing of the visible area, which limits the mask's tile, and precede the clearing of
        // the mask reference below.
        if (mask) ApplySoftMask(canvas, to_page.Inverse());
        EmitElement(canvas, owner);
    }
    if (is_group) {
        // The canvas carries them.
        m_fill_opacity_stack.back() = 1.0;
        m_stroke_opacity_stack.back() = 1.0;
        m_soft_mask_stack.back().clear();
        m_blend_mode_stack.back().clear();
    }
    {
        PDF::ElementReaderGuard guard = mp_reader->ScopedFormBegin();
        ProcessElements();
    }
    PopFormLevel();
}

// Graphics and form levels.

void TesselinkImpl::PushGraphicsLevel() {
    // The counter stack holds one list per form level, with one counter per graphics level in it.
    // The stacks pushed here must match those popped in DropGraphicsLevel.
    m_canvas_counter_stack.back().push_back(0);
    PushCopyOfTop(m_transform_stack);
    PushCopyOfTop(m_stroke_opacity_stack);
    PushCopyOfTop(m_fill_opacity_stack);
    PushCopyOfTop(m_soft_mask_stack);
    PushCopyOfTop(m_soft_mask_bounds_stack);
    PushCopyOfTop(m_blend_mode_stack);
    PushCopyOfTop(m_group_flag_stack);
    PushCopyOfTop(m_clip_box_stack);
    PushCopyOfTop(m_visible_area_stack);
}

void TesselinkImpl::PopGraphicsLevel() {
    // A restore never closes the level that a form or the page opened.
    if (m_canvas_counter_stack.back().size() <= 1) return;
    for (Int32 c = m_canvas_counter_stack.back().back(); c > 0; --c) WriteCanvasEnd();
    DropGraphicsLevel();
}

// Writes nothing: the caller must first write the canvas ends, as the counter that tells how many
// is discarded here.
void TesselinkImpl::DropGraphicsLevel() {
    std::vector<Int32>& counters = m_canvas_counter_stack.back();
    if (!counters.empty()) counters.pop_back();
    PopKeepingBase(m_transform_stack);
    PopKeepingBase(m_stroke_opacity_stack);
    PopKeepingBase(m_fill_opacity_stack);
    PopKeepingBase(m_soft_mask_stack);
    PopKeepingBase(m_soft_mask_bounds_stack);
    PopKeepingBase(m_blend_mode_stack);
    PopKeepingBase(m_group_flag_stack);
    PopKeepingBase(m_clip_box_stack);
    PopKeepingBase(m_visible_area_stack);
}

// With allow_last false the form's or page's first level stays open, as in PopGraphicsLevel; with
// true it is closed too.
void TesselinkImpl::CloseGraphicsLevel(bool allow_last) {
    const std::vector<Int32>& counters = m_canvas_counter_stack.back();
    if (counters.empty() || (counters.size() == 1 && !allow_last)) return;
    for (Int32 c = counters.back(); c > 0; --c) WriteCanvasEnd();
    DropGraphicsLevel();
}

void TesselinkImpl::PushFormLevel(bool open_visible_area) {
    // The depth is taken before the new counter list goes on. With a base of 3 and counters {1, 2}
    // the new base is 6, and the inner level counts on from there.
    m_form_canvas_base_stack.push_back(NestingDepth());
    m_canvas_counter_stack.push_back(std::vector<Int32>(1, 0));
    m_transform_stack.push_back(Common::Matrix2D());
    PushCopyOfTop(m_stroke_opacity_stack);
    PushCopyOfTop(m_fill_opacity_stack);
    PushCopyOfTop(m_soft_mask_stack);
    PushCopyOfTop(m_soft_mask_bounds_stack);
    PushCopyOfTop(m_blend_mode_stack);
    PushCopyOfTop(m_group_flag_stack);
    // The clip box starts afresh for the form, while the visible area keeps the outer limits
    // unless the caller asks for an open one.
    m_clip_box_stack.push_back(UnboundedBox());
    if (open_visible_area)
        m_visible_area_stack.push_back(UnboundedBox());
    else
        PushCopyOfTop(m_visible_area_stack);
}

void TesselinkImpl::PopFormLevel() {
    PopKeepingBase(m_form_canvas_base_stack);
    std::vector<Int32>& counters = m_canvas_counter_stack.back();
    // Going on until the list is empty also closes levels that the content saved and never
    // restored.
    while (!counters.empty()) {
        for (Int32 c = counters.back(); c > 0; --c) WriteCanvasEnd();
        DropGraphicsLevel();
    }
    PopKeepingBase(m_canvas_counter_stack);
}

Int64 TesselinkImpl::NestingDepth() const {
    Int64 depth = m_form_canvas_base_stack.empty() ? 0 : m_form_canvas_base_stack.back();
    if (!m_canvas_counter_stack.empty())
        for (Int32 c : m_canvas_counter_stack.back()) depth += c;
    return depth;
}

void TesselinkImpl::CountCanvas() {
    std::vector<Int32>& counters = m_canvas_counter_stack.back();
    // PopFormLevel can leave the bottom list empty, so a counter is made when a canvas is opened
    // after that.
    if (counters.empty()) counters.push_back(0);
    ++counters.back();
}

// Elements.

xps::Element& TesselinkImpl::NewCanvas(std::unique_ptr<xps::Element>& owner) {
    // Outside capture the owner stays null, which is how EmitElement knows to write the element at
    // once instead of handing it to the list.
    if (!m_capture_elements) return mp_factory->GetCanvas();
    owner = mp_factory->NewCanvas();
    return *owner;
}

xps::Element& TesselinkImpl::NewPath(std::unique_ptr<xps::Element>& owner) {
    if (!m_capture_elements) return mp_factory->GetPath();
    owner = mp_factory->NewPath();
    return *owner;
}

xps::Element& TesselinkImpl::NewGlyphs(int kind, std::unique_ptr<xps::Element>& owner) {
    if (!m_capture_elements) return mp_factory->GetGlyphs(kind);
    owner = mp_factory->NewGlyphs(kind);
    return *owner;
}

void TesselinkImpl::EmitElement(xps::Element& element, std::unique_ptr<xps::Element>& owner) {
    if (owner) {
        xps::VisualData* list = m_element_list_stack.back();
        KZR_VERIFY(list, "Captured element without an element list");
        list->AddElement(std::move(owner));
        return;
    }
    element.Write(m_context, *mp_current_writer);
}

void TesselinkImpl::WriteCanvasEnd() {
    // Unlike EmitElement, a null list is no error here: the end goes to the current writer.
    if (m_capture_elements && m_element_list_stack.back()) {
        m_element_list_stack.back()->AddCanvasEnd();
        return;
    }
    mp_factory->GetCanvasEnd().Write(m_context, *mp_current_writer);
}

void TesselinkImpl::WriteType3End() {
    if (m_capture_elements && m_element_list_stack.back()) {
        m_element_list_stack.back()->AddType3End();
        return;
    }
    mp_factory->GetType3End().Write(m_context, *mp_current_writer);
}

void TesselinkImpl::ApplyPendingTransform(xps::Element& element) {
    element.SetRenderTransform(m_transform_stack.back());
    // Reset once the element carries it, so that what is drawn inside is not transformed twice.
    m_transform_stack.back() = Common::Matrix2D();
}

bool TesselinkImpl::IsIdentity(const Common::Matrix2D& m) {
    // The tolerance is absolute: a scale of 1.000000001 passes as identity, 1.0000001 does not.
    return std::fabs(m.a - 1) <= 1e-8 && std::fabs(m.b) <= 1e-8 && std::fabs(m.c) <= 1e-8 &&
           std::fabs(m.d - 1) <= 1e-8 && std::fabs(m.h) <= 1e-8 && std::fabs(m.v) <= 1e-8;
}

// Clip boxes.

void TesselinkImpl::IntersectClipBoxes(const PDF::Rect& rect) {
    IntersectInto(m_visible_area_stack.back(), rect);
    IntersectInto(m_clip_box_stack.back(), rect);
}

void TesselinkImpl::IntersectClipBoxesWithElement(PDF::Element& element) {
    PDF::Rect bbox;
    // An element without a box leaves both clip boxes as they were.
    if (element.GetBBox(bbox)) IntersectClipBoxes(bbox);
}

void TesselinkImpl::PushClipBoxes(bool open_element_box, bool open_visible_area) {
    if (open_element_box)
        m_clip_box_stack.push_back(UnboundedBox());
    else
        PushCopyOfTop(m_clip_box_stack);
    if (open_visible_area)
        m_visible_area_stack.push_back(UnboundedBox());
    else
        PushCopyOfTop(m_visible_area_stack);
}

void TesselinkImpl::PushOpenVisibleArea() { m_visible_area_stack.push_back(UnboundedBox()); }

void TesselinkImpl::PopClipBoxes() {
    PopKeepingBase(m_clip_box_stack);
    PopKeepingBase(m_visible_area_stack);
}

void TesselinkImpl::AddUsedResource(XPSResource* resource) {
    if (resource) m_used_resource_stack.back()->insert(resource);
}

}  // namespace kzr::tesselink
