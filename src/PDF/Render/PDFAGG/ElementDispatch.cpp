// The dispatch of each element to the renderer of its kind, and forms
// drawn inline.
#include <string>

#include "Common/Exception.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/FormXObj.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr::PDF {

namespace {

// A form's content drawn inline: its matrix after the element's, its box as
// a clip level, the reader's level, the transform and the clip depth undone
// however the content ends.
bool DrawForm(PageRenderContext& ctx, std::set<SDF::Obj*>& forms, Element& element, const Common::Matrix2D& m,
              bool nested) {
    SDF::Obj* form = element.GetXObject();
    if (forms.count(form)) return false;
    const FormXObj info = element.GetFormXObj();
    bool isolated = false;
    bool knockout = false;
    if (info.GetTransparencyGroup(isolated, knockout)) {
        ++ctx.m_skipped_elements;
        return false;
    }
    forms.insert(form);
    struct Erase {
        std::set<SDF::Obj*>& set;
        SDF::Obj* form;
        ~Erase() { set.erase(form); }
    } erase{forms, form};

    ClipLevelScope box_level(ctx.m_clip_stack, ctx.m_ras);
    Rect box = info.GetBBox();
    if (box.Width() != 0 || box.Height() != 0) {
        const Common::Matrix2D t = m * element.GetCTM() * info.GetMatrix();
        ctx.TransformRect(box, t);
        if (DeviceQuadIsAxisAligned(ctx.m_device_quad)) {
            box.Normalize();
            if (!ctx.m_clip_stack.IntersectTopRect(ctx.m_ras, box)) return false;
        } else {
            ClipToDeviceQuad(ctx);
        }
    }

    ctx.m_pixf.PushState();
    struct PopPixf {
        PixFmt& pixf;
        ~PopPixf() { pixf.PopState(); }
    } pop_pixf{ctx.m_pixf};
    if (!ctx.mp_reader) return false;
    FormScope scope(ctx);
    ctx.mp_reader->FormBegin();
    PushRenderTfmMatrix(ctx, m);
    return ctx.RenderElements(forms, m, false, nested);
}

}  // namespace

bool PageRenderContext::DrawElement(std::set<SDF::Obj*>& forms, Element& element, const Common::Matrix2D& page_mtx,
                                    bool /*cull*/, bool nested) {
    const int kind = element.GetType();
    if (!element.IsOCVisible() && kind != Element::e_text_begin && kind != Element::e_group_begin &&
        kind != Element::e_group_end) {
        return false;
    }
    try {
        switch (kind) {
            case Element::e_path: {
                SetBlendMode(element.GetGState().GetBlendMode());
                // Soft masks are not drawn yet: such a path only clips.
                const bool masked = element.GetGState().GetSoftMask() != nullptr;
                if (masked) ++m_skipped_elements;
                RenderPathElement(*this, page_mtx, element, masked, false, false);
                return true;
            }
            case Element::e_group_begin:
                m_clip_stack.Push();
                return true;
            case Element::e_group_end:
                m_clip_stack.Pop(m_ras);
                return true;
            case Element::e_form:
                return DrawForm(*this, forms, element, page_mtx, nested);
            case Element::e_text:
            case Element::e_text_end:
                ReportRenderError("Bad text block");
                return false;
            case Element::e_text_begin: {
                // Text is not drawn yet; its object is read to its end so
                // the elements after it stay in step.
                ++m_skipped_elements;
                while (Element* inner = mp_reader ? mp_reader->Next() : nullptr) {
                    if (inner->GetType() == Element::e_text_end) break;
                }
                return false;
            }
            case Element::e_image:
            case Element::e_inline_image:
            case Element::e_shading:
                ++m_skipped_elements;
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
