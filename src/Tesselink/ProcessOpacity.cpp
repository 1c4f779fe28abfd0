// Soft masks of the graphics state become opacity masks. An alpha mask's
// group is translated as vectors into a keyed visual that the elements
// drawn under the mask show through a visual brush. A luminosity mask is
// rendered after the last page into a gray-with-alpha image part that the
// elements show through an image brush; without rendering (--norender) it
// is translated like an alpha mask, with every paint of its content turned
// into black whose alpha is the paint's luminosity.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Common/Exception.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/Function/Function.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Tesselink/Helpers.h"
#include "Tesselink/TesselinkImpl.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/Brushes.h"
#include "XPS/Canvas.h"
#include "XPS/Color.h"
#include "XPS/FixedPage.h"
#include "XPS/Path.h"
#include "XPS/ResourceDictionary.h"
#include "XPS/VisualData.h"

namespace kzr::tesselink {

namespace {

// A mask box this wide or high is taken for a fault of the file.
constexpr double kMaxMaskExtent = 1e8;

// The rectangle spanned by the four corners of r under m.
PDF::Rect CornerBounds(const Common::Matrix2D& m, const PDF::Rect& r) {
    double x = r.x1, y = r.y1;
    m.Mult(x, y);
    PDF::Rect out(x, y, x, y);
    const double corners[3][2] = {{r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
    for (const auto& c : corners) {
        x = c[0];
        y = c[1];
        m.Mult(x, y);
        out.x1 = std::fmin(out.x1, x);
        out.x2 = std::fmax(out.x2, x);
        out.y1 = std::fmin(out.y1, y);
        out.y2 = std::fmax(out.y2, y);
    }
    return out;
}

double Area(const PDF::Rect& r) { return (r.x2 - r.x1) * (r.y2 - r.y1); }

bool IsEmptyBox(const PDF::Rect& r) { return r.x2 - r.x1 == 0 || r.y2 - r.y1 == 0; }

// The backdrop /BC as RGB, read by its number of components; false when
// there is none.
bool BackdropRGB(SDF::Obj* mask_dict, double rgb[3]) {
    SDF::Obj* bc = mask_dict->FindObj(SDF::Name("BC"));
    if (!bc || !bc->IsArray()) return false;
    const UInt32 n = bc->Size();
    if (n != 1 && n != 3 && n != 4) return false;
    double v[4] = {};
    for (UInt32 i = 0; i < n; ++i) {
        SDF::Obj* item = bc->GetAt(i);
        if (!item || !item->IsNumber()) return false;
        v[i] = item->GetNumber();
    }
    for (int i = 0; i < 3; ++i) rgb[i] = n == 1 ? v[0] : n == 3 ? v[i] : (1 - v[i]) * (1 - v[3]);
    for (int i = 0; i < 3; ++i) rgb[i] = std::fmin(1.0, std::fmax(0.0, rgb[i]));
    return true;
}

// The mask's transfer function; null for none, /Identity or one that is
// not a function of one value to one value.
std::shared_ptr<const PDF::Function> TransferOf(SDF::Obj* mask_dict) {
    SDF::Obj* tr = mask_dict->FindObj(SDF::Name("TR"));
    if (!tr || tr->IsName() || !(tr->IsDict() || tr->IsStream())) return nullptr;
    try {
        auto f = std::make_shared<const PDF::Function>(tr);
        if (f->GetInputCardinality() == 1 && f->GetOutputCardinality() == 1) return f;
    } catch (const Common::Exception&) {
        // Taken as the identity, like a function of the wrong shape.
    }
    Common::Warn(KZR_SITE("TR", "ProcessSoftMask"), "Invalid soft-mask transfer function.");
    return nullptr;
}

}  // namespace

void TesselinkImpl::ReportMaskFault(const char* message) {
    std::snprintf(m_text_buffer, sizeof m_text_buffer, "Page %u ", m_pdf_page_number);
    ReportException(m_text_buffer, message);
}

void TesselinkImpl::ProcessSoftMask(const PDF::SoftMask& mask, const Common::Matrix2D& matrix) {
    SDF::Obj* form = mask.GetGroupForm();
    if (mask.IsEmpty() || !form) {
        Common::Warn(KZR_SITE("false", "ProcessSoftMask"), "Invalid Soft Mask.");
        return;
    }
    std::string& reference = m_soft_mask_stack.back();
    PDF::Rect& bounds = m_soft_mask_bounds_stack.back();
    if (m_soft_mask_depth >= kMaxSoftMaskDepth) {
        ReportMaskFault("Soft masks nested too deeply; the innermost is left out.");
        reference.clear();
        return;
    }

    Common::Matrix2D m = matrix;
    PDF::Rect form_box;
    try {
        m *= PDF::MatrixFromArray(form->FindObj(SDF::Name("Matrix"))).matrix;
        form_box = PDF::Rect(form->FindObj(SDF::Name("BBox")));
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn(KZR_SITE("BBox", "ProcessSoftMask"), "Invalid Soft Mask.");
        return;
    }
    form_box.Normalize();
    PDF::Rect box = CornerBounds(m, form_box);
    box.Normalize();
    const PDF::Rect& clip = m_clip_box_stack.back();
    IntersectInto(box, Area(clip) > 1000000 ? m_visible_area_stack.back() : clip);
    // Not ending the page: the elements under the mask are drawn unmasked.
    if (!(box.x2 - box.x1 < kMaxMaskExtent && box.y2 - box.y1 < kMaxMaskExtent)) {
        ReportMaskFault("A conversion error has occurred. The soft mask is left out.");
        reference.clear();
        bounds = PDF::Rect(0, 0, 0, 0);
        return;
    }
    bounds = box;
    if (IsEmptyBox(box)) {
        reference = "empty";
        return;
    }

    SDF::Obj* subtype = mask.GetSubtype();
    const bool luminosity = !(subtype && subtype->IsName() && std::string(subtype->GetName()) == "Alpha");
    if (luminosity && m_context.m_rendering_allowed) {
        UInt32 width = 0, height = 0;
        MaskRasterSize(box, width, height);
        // Group space onto the pixels, the box's corner at the first one.
        Common::Matrix2D device(width / (box.x2 - box.x1), 0, 0, height / (box.y2 - box.y1), 0, 0);
        device *= Common::Matrix2D(1, 0, 0, 1, -box.x1, -box.y1);
        device *= m;
        XPSResource* made = mp_images->NewSoftMask(mask.GetSDFObj(), box, device, width, height);
        static_cast<XPSSoftMask*>(made)->mp_resources = mp_reader->GetResourceDict();
        reference = made->m_part_name;
        AddUsedResource(made);
        return;
    }
    if (luminosity) m_needs_rendering_reported = true;
    PushClipBoxes(false, false);
    IntersectClipBoxes(box);
    try {
        TranslateMaskGroup(mask, m, form_box, luminosity);
    } catch (...) {
        PopClipBoxes();
        throw;
    }
    PopClipBoxes();
}

void TesselinkImpl::MaskRasterSize(const PDF::Rect& box, UInt32& width, UInt32& height) const {
    m_context.GetRasterSize(box.x2 - box.x1, box.y2 - box.y1, width, height);
    const double bytes = 4.0 * width * height;
    if (bytes <= double(kMaxMaskRenderBytes)) return;
    // Both sides shrunk by the same factor, rounded down, so the product
    // stays within the bound.
    const double s = std::sqrt(double(kMaxMaskRenderBytes) / bytes);
    width = std::max<UInt32>(1, static_cast<UInt32>(width * s));
    height = std::max<UInt32>(1, static_cast<UInt32>(height * s));
}

void TesselinkImpl::TranslateMaskGroup(const PDF::SoftMask& mask, const Common::Matrix2D& m,
                                       const PDF::Rect& form_box, bool luminosity) {
    std::shared_ptr<const PDF::Function> transfer = TransferOf(mask.GetSDFObj());
    double backdrop[3] = {};
    if (luminosity) BackdropRGB(mask.GetSDFObj(), backdrop);

    std::snprintf(m_text_buffer, sizeof m_text_buffer, "x%d", ++m_soft_mask_counter);
    const std::string key = m_text_buffer;
    std::unique_ptr<xps::VisualData> visual = mp_factory->NewVisualData();
    visual->SetKey(key);

    // The switches, the transfer function and the capture target are
    // restored whatever the content throws.
    const bool saved_capture = m_capture_elements;
    const bool saved_paint = m_luminosity_paint;
    std::shared_ptr<const PDF::Function> saved_transfer = mp_mask_transfer;
    struct Restore {
        TesselinkImpl& impl;
        bool capture, paint;
        std::shared_ptr<const PDF::Function> transfer;
        ~Restore() {
            impl.m_capture_elements = capture;
            impl.m_luminosity_paint = paint;
            impl.mp_mask_transfer = std::move(transfer);
            impl.m_element_list_stack.pop_back();
            --impl.m_soft_mask_depth;
        }
    };
    m_element_list_stack.push_back(visual.get());
    ++m_soft_mask_depth;
    {
        Restore restore{*this, saved_capture, saved_paint, std::move(saved_transfer)};
        m_capture_elements = true;
        m_luminosity_paint = luminosity;
        mp_mask_transfer = luminosity ? transfer : nullptr;

        // The form level saves the reference that later elements refer to.
        m_soft_mask_stack.back() = key;
        PushFormLevel(false);
        IntersectClipBoxes(CornerBounds(m, form_box));
        m_fill_opacity_stack.back() = 1.0;
        m_stroke_opacity_stack.back() = 1.0;
        m_soft_mask_stack.back().clear();
        m_blend_mode_stack.back().clear();

        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        canvas.SetRenderTransform(m);
        mp_factory->SetRectangle(xps::Rect{form_box.x1, form_box.y1, form_box.x2, form_box.y2}, false);
        canvas.SetClip(&mp_factory->GetPathDataBuilder());
        EmitElement(canvas, owner);
        CountCanvas();

        // Outside what the group draws the mask has the backdrop's value
        // (black unless given), through the transfer function.
        if (luminosity && MaskLuminosity(backdrop[0], backdrop[1], backdrop[2]) > 0) {
            std::unique_ptr<xps::Element> path_owner;
            xps::Element& path = NewPath(path_owner);
            mp_factory->SetRectangle(xps::Rect{form_box.x1, form_box.y1, form_box.x2, form_box.y2}, false);
            path.SetPathData(&mp_factory->GetPathDataBuilder());
            path.SetFill(MaskPaint(std::make_unique<xps::SolidColorBrush>(
                xps::Color(xps::Color::e_srgb, 1.0, backdrop[0], backdrop[1], backdrop[2]))));
            EmitElement(path, path_owner);
        }

        try {
            {
                PDF::ElementReaderGuard guard = mp_reader->ScopedSoftMaskBegin(false);
                ProcessElements();
            }
            // The reader shows its elements through one shared element: point
            // it back at the element that set the mask.
            mp_reader->Current();
        } catch (...) {
            // No visual is written: nothing may refer to its key.
            mp_reader->Current();
            PopFormLevel();
            m_soft_mask_stack.back().clear();
            throw;
        }
        PopFormLevel();
    }

    m_mask_visuals[key] = std::make_unique<xps::VisualData>(*visual);
    m_mask_visuals[key]->SetKey(std::string());
    m_mask_inlined[key] = 0;
    std::unique_ptr<xps::Element> holder_owner;
    xps::Element& holder = NewCanvas(holder_owner);
    holder.GetResourceDictionary().Add(std::move(visual));
    EmitElement(holder, holder_owner);
    CountCanvas();
}

void TesselinkImpl::ApplySoftMask(xps::Element& target, const Common::Matrix2D& matrix) {
    const std::string& reference = m_soft_mask_stack.back();
    if (reference.empty()) return;
    const PDF::Rect& visible = m_visible_area_stack.back();
    if (ApproximatelyEqual(visible.x2 - visible.x1, 0) || ApproximatelyEqual(visible.y2 - visible.y1, 0)) return;
    // The visual paints nothing outside the mask box, so the tile need not
    // be larger; an element wholly outside it is masked out.
    const PDF::Rect& bounds = m_soft_mask_bounds_stack.back();
    PDF::Rect tile = visible;
    IntersectInto(tile, bounds);
    if (reference == "empty" || IsEmptyBox(tile)) {
        target.SetOpacityMask(std::make_unique<xps::SolidColorBrush>(xps::Color(xps::Color::e_srgb, 0, 0, 0, 0)));
        return;
    }
    if (reference[0] != 'x') {
        // The rendered mask: its pixels span the mask box exactly.
        UInt32 width = 0, height = 0;
        MaskRasterSize(bounds, width, height);
        auto brush = std::make_unique<xps::ImageBrush>();
        brush->SetImageSource(xps::URI(m_context.GetImagesFolder() + reference));
        brush->SetViewBox(xps::Rect{0, 0, double(width), double(height)});
        brush->SetViewPort(xps::Rect{bounds.x1, bounds.y1, bounds.x2, bounds.y2});
        brush->SetTransform(matrix);
        target.SetOpacityMask(std::move(brush));
        return;
    }
    std::unique_ptr<xps::VisualBrush> brush = mp_factory->NewVisualBrush();
    const xps::Rect r{tile.x1, tile.y1, tile.x2, tile.y2};
    brush->SetViewBox(r);
    brush->SetViewPort(r);
    brush->SetTransform(matrix);
    // Inline while the mask is small enough to repeat: readers that resolve
    // no keyed visual then still see the mask.
    const auto visual = m_mask_visuals.find(reference);
    size_t& inlined = m_mask_inlined[reference];
    if (m_inline_visuals && visual != m_mask_visuals.end() &&
        inlined + visual->second->GetElements().size() <= kMaxInlinedMaskElements) {
        inlined += visual->second->GetElements().size();
        brush->SetVisualData(std::make_unique<xps::VisualData>(*visual->second));
    } else {
        brush->SetVisualKey(reference);
    }
    target.SetOpacityMask(std::move(brush));
}

double TesselinkImpl::MaskLuminosity(double r, double g, double b) const {
    double l = std::fmin(1.0, std::fmax(0.0, 0.30 * r + 0.59 * g + 0.11 * b));
    if (mp_mask_transfer) {
        double out = l;
        mp_mask_transfer->Eval(&l, &out);
        l = std::isfinite(out) ? std::fmin(1.0, std::fmax(0.0, out)) : 0.0;
    }
    return l;
}

std::unique_ptr<xps::SolidColorBrush> TesselinkImpl::MaskPaint(std::unique_ptr<xps::SolidColorBrush> brush) const {
    if (!m_luminosity_paint) return brush;
    const xps::Color& c = brush->GetColor();
    const double alpha = brush->GetOpacity() * MaskLuminosity(c.GetComponent(0), c.GetComponent(1), c.GetComponent(2));
    return std::make_unique<xps::SolidColorBrush>(xps::Color(xps::Color::e_srgb, alpha, 0, 0, 0));
}

}  // namespace kzr::tesselink
