// Image elements: each becomes a path over the image's unit square, filled
// with an image brush of its image part. Stencils are painted in the fill
// colour or the fill pattern; soft masks, mask images and colour keys become
// the path's opacity mask, or are merged into one RGBA part where the sizes
// allow it, as is the opacity channel of a JPEG 2000 image (/SMaskInData).
#include <cstdio>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Image/Image.h"
#include "SDF/Obj.h"
#include "Tesselink/TesselinkImpl.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/Brushes.h"
#include "XPS/FixedPage.h"

namespace kzr::tesselink {

namespace {

// Maps the unit square so that the image's first row is at its top.
const Common::Matrix2D kFlipUnitSquare(1, 0, 0, -1, 0, 1);

std::unique_ptr<xps::ImageBrush> UnitImageBrush(const std::string& part_name, double width, double height) {
    auto brush = std::make_unique<xps::ImageBrush>();
    brush->SetImageSource(xps::URI(part_name));
    brush->SetViewBox(xps::Rect{0, 0, width, height});
    brush->SetViewPort(xps::Rect{0, 0, 1, 1});
    return brush;
}

bool IsStream(SDF::Obj* obj) { return obj && obj->IsStream(); }

}  // namespace

UInt32 TesselinkImpl::CurrentPdfPageNumber() const {
    const UInt32 n = m_context.GetPageCount();
    if (mp_page_map) {
        for (size_t i = 1; i < mp_page_map->size(); ++i)
            if ((*mp_page_map)[i] == static_cast<Int32>(n)) return static_cast<UInt32>(i);
    }
    return n;
}

bool TesselinkImpl::ChooseImageResources(PDF::Element& element, ImageResources& out) {
    const bool is_inline = element.GetType() == PDF::Element::e_inline_image;
    const int width = element.GetImageWidth();
    const int height = element.GetImageHeight();
    // A negative size from the dictionary is no more drawable than zero.
    if (width <= 0 || height <= 0) {
        Common::Warn(KZR_SITE("width > 0 && height > 0", "ProcessImage"), "Invalid Image. Width or Height is zero.");
        return false;
    }
    out.width = width;
    out.height = height;

    PDF::GState& gs = element.GetGState();
    const bool stencil = element.IsImageMask();
    Common::ColorComponents rgb;  // stays zero for a pattern mask
    if (stencil) {
        if (!IsFillVisible(element)) return false;
        const PDF::ColorSpace cs = gs.GetFillColorSpace();
        if (!cs.IsEmpty() && cs.GetType() == PDF::ColorSpace::e_pattern)
            out.pattern_mask = true;
        else if (!cs.IsEmpty())
            cs.Convert2RGB(gs.GetFillColor(), rgb);
        if (m_luminosity_paint && !out.pattern_mask) {
            // Black stencil, its luminosity as the brush opacity.
            out.paint_alpha = MaskLuminosity(rgb[0], rgb[1], rgb[2]);
            rgb = Common::ColorComponents();
        }
    } else if (m_luminosity_paint && ChooseLuminosityImage(element, out)) {
        return out.image != nullptr;
    }

    if (is_inline) {
        out.image = mp_images->GetInlineImage(element, stencil ? &rgb : nullptr, false, true);
    } else if (stencil) {
        out.image = mp_images->GetColoredImage(element, rgb, false);
    } else {
        double merged_width = width, merged_height = height;
        if (PDF::Image::GetMaskedImageSize(element, merged_width, merged_height)) {
            out.image = mp_images->GetRGBAImage(element.GetXObject());
            out.rgba = out.image != nullptr;
            out.width = merged_width;
            out.height = merged_height;
        } else if (PDF::Image(element.GetXObject()).HasSoftMaskInData()) {
            // The soft mask comes with the JPEG 2000 data: one RGBA part.
            out.image = mp_images->GetRGBAImage(element.GetXObject());
            out.rgba = out.image != nullptr;
        } else {
            out.image = mp_images->GetImage(element, false, true);
        }
    }
    if (!out.image) return false;

    SDF::Obj* const smask = is_inline ? nullptr : element.GetSoftMask();
    SDF::Obj* const mask = is_inline ? nullptr : element.GetMask();
    out.own_mask = smask != nullptr || mask != nullptr;
    // A pattern mask's stencil is the opacity mask; nothing else can be.
    if (is_inline || out.rgba || out.pattern_mask) return true;
    if (IsStream(smask)) {
        const PDF::Image soft(smask);
        out.mask = mp_images->GetSoftMaskImage(smask);
        out.mask_width = soft.GetImageWidth();
        out.mask_height = soft.GetImageHeight();
    } else if (IsStream(mask)) {
        const PDF::Image stencil_mask(mask);
        out.mask = mp_images->GetColoredImage(mask, Common::ColorComponents(), false);
        out.mask_width = stencil_mask.GetImageWidth();
        out.mask_height = stencil_mask.GetImageHeight();
    } else if (mask && mask->IsArray()) {
        out.mask = mp_images->GetColorKeyMask(mask, element.GetXObject());
        out.mask_width = out.width;
        out.mask_height = out.height;
    }
    return true;
}

// False (reported) when the image is to be drawn as it is.
bool TesselinkImpl::ChooseLuminosityImage(PDF::Element& element, ImageResources& out) {
    // Gray samples are their own luminosity: the soft-mask kind writes them
    // as the alpha of black.
    const bool gray = element.GetImageColorSpace().GetType() == PDF::ColorSpace::e_device_gray;
    const bool plain = element.GetType() == PDF::Element::e_image && !element.GetSoftMask() && !element.GetMask();
    if (gray && plain && !mp_mask_transfer) {
        out.image = mp_images->GetSoftMaskImage(element.GetXObject());
        return out.image != nullptr;
    }
    std::snprintf(m_text_buffer, sizeof m_text_buffer, "Page %u ", CurrentPdfPageNumber());
    ReportException(m_text_buffer, "An image in a luminosity soft mask is drawn without its luminosity.");
    return false;
}

void TesselinkImpl::ProcessImage(PDF::Element& element) {
    ImageResources chosen;
    try {
        if (!ChooseImageResources(element, chosen)) return;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        // One unreadable image costs that image, not the rest of the page.
        std::snprintf(m_text_buffer, sizeof m_text_buffer, "Page %u: image skipped. ", CurrentPdfPageNumber());
        ReportException(m_text_buffer, e.GetMessage());
        return;
    }

    PDF::GState& gs = element.GetGState();
    AddUsedResource(chosen.image);
    BeginPatternResources(gs, chosen.pattern_mask, false);

    // The group's soft mask, for an image that brings no mask of its own.
    // It wraps the image in a canvas of its own, so it stands beside the
    // image's own mask.
    const bool group_mask = !m_soft_mask_stack.back().empty();
    if (group_mask) {
        Common::Matrix2D to_mask = m_transform_stack.back();
        to_mask *= element.GetCTM().Inverse();
        PushGraphicsLevel();
        std::unique_ptr<xps::Element> owner;
        xps::Element& canvas = NewCanvas(owner);
        CountCanvas();
        ApplySoftMask(canvas, to_mask);
        EmitElement(canvas, owner);
    }

    std::unique_ptr<xps::Element> owner;
    xps::Element& path = NewPath(owner);
    mp_factory->SetRectangle(xps::Rect{0, 0, 1, 1}, false);
    path.SetPathData(&mp_factory->GetPathDataBuilder());
    Common::Matrix2D transform = m_transform_stack.back();
    transform *= kFlipUnitSquare;
    path.SetRenderTransform(transform);

    // A part written shrunk is seen through a viewbox of its own size.
    if (chosen.mask) {
        path.SetOpacityMask(UnitImageBrush(ResourcePartName(*chosen.mask, m_context),
                                           ImagePartSide(*chosen.mask, chosen.mask_width),
                                           ImagePartSide(*chosen.mask, chosen.mask_height)));
        AddUsedResource(chosen.mask);
    }

    auto brush = UnitImageBrush(ResourcePartName(*chosen.image, m_context), ImagePartSide(*chosen.image, chosen.width),
                                ImagePartSide(*chosen.image, chosen.height));
    brush->SetImageSmoothing(element.IsImageInterpolate());
    if (chosen.pattern_mask) {
        FillWithPattern(path, element, kFlipUnitSquare);
        path.SetOpacityMask(std::move(brush));
    } else {
        brush->SetOpacity(m_fill_opacity_stack.back() * chosen.paint_alpha);
        path.SetFill(std::move(brush));
    }

    path.SetBlendMode(m_blend_mode_stack.back());
    EmitElement(path, owner);
    if (group_mask) CloseGraphicsLevel(false);
    EndPatternResources(gs, chosen.pattern_mask, false);
}

}  // namespace kzr::tesselink
