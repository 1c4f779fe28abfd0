// The dispatch of each element to the renderer of its kind, and forms
// drawn inline.
#include <algorithm>
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/FormXObj.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/ElementCulling.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"
#include "PDF/Render/PDFAGG/ParallelImageRenderer.h"
#include "PDF/Render/PDFAGG/PathHinter.h"
#include "PDF/Render/PDFAGG/ShadingRender.h"
#include "PDF/Render/PDFAGG/SoftMaskRender.h"
#include "PDF/Shading/Shading.h"

namespace kzr::PDF {

namespace {

// The four corners of the device quadrilateral in the hinter's order.
void HintDeviceQuad(PageRenderContext& ctx) {
    if (!ctx.mp_hinter) return;
    double corners[8];
    for (int i = 0; i < 4; ++i) {
        corners[2 * i] = ctx.m_device_quad[i][0];
        corners[2 * i + 1] = ctx.m_device_quad[i][1];
    }
    ctx.mp_hinter->HintQuad(corners);
    for (int i = 0; i < 4; ++i) {
        ctx.m_device_quad[i][0] = corners[2 * i];
        ctx.m_device_quad[i][1] = corners[2 * i + 1];
    }
}

// The quadrilateral is an upright rectangle: its first edge horizontal,
// its second vertical (exact comparisons).
bool DeviceQuadIsUpright(const double (&q)[4][2]) {
    return q[0][0] == q[3][0] && q[1][0] == q[2][0] && q[0][1] == q[1][1] && q[2][1] == q[3][1];
}

// A form's content drawn inline: its box as a clip level, its matrix after
// the element's, the reader's level, the hinter's offset, the transform and
// the clip depth undone however the content ends.
bool DrawForm(PageRenderContext& ctx, std::set<SDF::Obj*>& forms, Element& element, const Common::Matrix2D& m,
              bool nested) {
    SDF::Obj* form = element.GetXObject();
    if (forms.count(form)) return false;
    const FormXObj info = element.GetFormXObj();
    bool isolated = false;
    bool knockout = false;
    const bool group = info.GetTransparencyGroup(isolated, knockout);
    if (group) {
        if (!ctx.mp_reader || ctx.mp_reader->IsFormEmpty()) return false;
        if (ctx.m_group_flags_off) isolated = knockout = false;
    }
    forms.insert(form);
    struct Erase {
        std::set<SDF::Obj*>& set;
        SDF::Obj* form;
        ~Erase() { set.erase(form); }
    } erase{forms, form};

    std::unique_ptr<HintedClipLevel> box_level;
    Rect box = info.GetBBox();
    if (box.Width() != 0 || box.Height() != 0) {
        box_level = std::make_unique<HintedClipLevel>(ctx);
        const Common::Matrix2D t = m * element.GetCTM() * info.GetMatrix();
        ctx.TransformRect(box, t);
        HintDeviceQuad(ctx);
        const double (&q)[4][2] = ctx.m_device_quad;
        if (DeviceQuadIsUpright(q)) {
            Rect upright(q[0][0], q[0][1], q[2][0], q[2][1]);
            upright.Normalize();
            if (!ctx.m_clip_stack.IntersectTopRect(ctx.m_ras, upright)) return false;
        } else {
            ClipToDeviceQuad(ctx);
            const Rect& top = ctx.m_clip_stack.TopRect();
            if (!(top.Width() > 0 && top.Height() > 0)) return false;
        }
    }

    if (!ctx.TakeNestedDraw()) return false;
    if (group) {
        const Int32 page_ps = Int32(ctx.m_pixf.m_pix_width);
        // An isolated group blends in its own space: RGB or CMYK pixels.
        const Int32 layer_ps = isolated ? info.GetBlendSpaceKind(page_ps) : page_ps;
        return ctx.RenderGroupForm(forms, element, isolated, knockout, layer_ps, m);
    }

    ctx.m_target_boxed = false;
    ctx.m_pixf.PushState();
    struct PopPixf {
        PixFmt& pixf;
        ~PopPixf() { pixf.PopState(); }
    } pop_pixf{ctx.m_pixf};
    if (!ctx.mp_reader) return false;
    // The scope pops the hinter's offset pushed here.
    if (ctx.mp_hinter) ctx.mp_hinter->PushOffset(0, 0);
    FormScope scope(ctx);
    // The hinter's mirrors of the levels the content leaves open go before
    // the scope pops the levels themselves.
    HinterClipBalance balance(ctx);
    ctx.mp_reader->FormBegin();
    PushRenderTfmMatrix(ctx, m);
    return ctx.RenderElements(forms, m, false, nested);
}

// The areas the culling of one element tests, from the clip stack: its top
// rectangle, and in the flattener's analysis its innermost bounds.
CullAreas ElementCullAreas(const PageRenderContext& ctx) {
    CullAreas areas;
    areas.element = ctx.m_element_box;
    const ClipStack& clip = ctx.m_clip_stack;
    areas.clip = clip.TopRect();
    areas.progressive_mode = ctx.m_flattener_mode;
    if (ctx.m_flattener_mode && clip.BoundsCount() > 0) areas.progressive = &clip.BoundsAt(clip.BoundsCount() - 1);
    return areas;
}

}  // namespace

void ResetSoftMask(PixFmt& pixf) noexcept {
    pixf.m_mask = nullptr;
    pixf.m_mask_x = 0;
    pixf.m_mask_y = 0;
    pixf.m_mask_width = 0;
    pixf.m_mask_height = 0;
    pixf.m_mask_stride = 0;
    pixf.m_mask_outside = 0;
}

bool PageRenderContext::DrawElement(std::set<SDF::Obj*>& forms, Element& first, const Common::Matrix2D& page_mtx,
                                    bool cull, bool nested) {
    Element* element = &first;
    Int32 kind = element->GetType();
    // Whatever may paint takes the blank target back, before it is known
    // whether it paints.
    const bool over_blank = m_target_blank;
    if (kind != Element::e_group_begin && kind != Element::e_group_end) {
        m_target_blank = false;
        // A group form widens the box by what it composites; any other
        // form ends it once it draws inline.
        if (kind != Element::e_form) m_target_boxed = false;
    }
    // Text objects are still read and clip levels kept balanced.
    if (!element->IsOCVisible() && kind != Element::e_text_begin && kind != Element::e_group_begin &&
        kind != Element::e_group_end) {
        return false;
    }
    try {
        // Only the clip stack's rectangle levels are culled against.
        if (cull && m_clip_stack.RectCount() > 0) {
            Rect box;
            if (element->GetBBox(box)) {
                TransformRect(box, page_mtx);
                m_element_box = box;
                element = CullElement(*this, ElementCullAreas(*this), element, kind, nested);
                if (!element) return false;
            }
        }

        // A non-isolated group's backdrop is copied into its layer before
        // the group's first painting element.
        switch (kind) {
            case Element::e_path:
            case Element::e_text_begin:
            case Element::e_text:  // shown with no text begin: drawn too
            case Element::e_image:
            case Element::e_inline_image:
            case Element::e_shading:
            case Element::e_form:
                if (!m_group_layers.empty() && m_group_layers.back().m_pending) m_group_layers.back().InitFromBackdrop();
                break;
            default:
                break;
        }

        bool paint = true;
        switch (kind) {
            case Element::e_path:
            case Element::e_image:
            case Element::e_inline_image:
            case Element::e_shading: {
                const GState& gs = element->GetGState();
                SetBlendMode(gs.GetBlendMode());
                // A mask that leaves nothing visible: paths only clip.
                paint = PrepareElementSoftMask(*this, *element, page_mtx);
                break;
            }
            default:
                break;
        }

        switch (kind) {
            case Element::e_path:
                RenderPathElement(*this, page_mtx, *element, !paint, false, false);
                return true;
            case Element::e_image:
            case Element::e_inline_image:
                if (!paint) return true;
                // Without a slice pipeline the renderer cannot draw.
                if (!mp_own_image_renderer || !mp_own_image_renderer->HasSlicePipeline() ||
                    mp_image_renderer != mp_own_image_renderer.get()) {
                    ++m_skipped_elements;
                    return false;
                }
                return RenderImageClipped(page_mtx, *element);
            case Element::e_shading: {
                if (!paint) return false;
                const GState& gs = element->GetGState();
                PixFmtStateScope state(m_pixf);
                const double ca = gs.GetFillAlpha();
                m_pixf.m_const_alpha = ca < 1 ? UInt8(std::max(ca, 0.0) * 255) : 255;
                // The shading's colours come at full coverage: the pixel
                // format applies the alpha.
                m_pixf.m_alpha_in_colour = false;
                m_pixf.m_shape_from_alpha = m_pixf.m_shape != nullptr && gs.GetAlphaIsShape();
                const Shading shading = element->GetShading();
                const ColorSpace cs = shading.GetColorSpace();
                RenderShading(*this, shading, page_mtx * element->GetCTM(), nullptr, true, gs.GetFillOverprint(),
                              &gs, &cs, nullptr);
                return true;
            }
            case Element::e_form: {
                m_form_over_blank = over_blank;
                struct Reset {
                    bool& flag;
                    ~Reset() { flag = false; }
                } reset{m_form_over_blank};
                return DrawForm(*this, forms, *element, page_mtx, nested);
            }
            case Element::e_group_begin:
                m_clip_stack.Push();
                if (mp_hinter) mp_hinter->PushClip();
                return true;
            case Element::e_group_end:
                m_clip_stack.Pop(m_ras);
                if (mp_hinter) mp_hinter->PopClip();
                return true;
            case Element::e_text_begin:
                DrawText(page_mtx, forms, cull, nested);
                return true;
            case Element::e_text:
                // Damaged content shows text with no BT before it; it is
                // drawn where the text state puts it.
                ReportRenderError("Bad text block");
                DrawText(page_mtx, forms, cull, nested, element);
                return true;
            case Element::e_text_end:
                ReportRenderError("Bad text block");
                return false;
            default:
                return false;
        }
    } catch (const Common::Exception& e) {
        ReportRenderError((std::string("Error: ") + e.GetMessage()).c_str());
        return false;
    }
}

}  // namespace kzr::PDF
