// What the content changed in the graphics state since the last element,
// folded into the converter's per-level state.
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/FixedPage.h"

namespace kzr::tesselink {

namespace {

// Beyond this depth transforms join the pending transform instead of
// opening canvases.
constexpr Int64 kMaxTransformDepth = 10;

bool IsNormalBlendMode(int mode) {
    return mode == PDF::GState::e_bl_compatible || mode == PDF::GState::e_bl_normal;
}

// dict must not be null. A missing entry, or one that is not a boolean, counts as false.
bool TrueEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* value = dict->FindObj(SDF::Name(key));
    return value && value->IsBool() && value->GetBool();
}

}  // namespace

// Takes the changes in the order the reader lists them and writes to the top of each stack, so
// outer levels keep their values. The page state only goes from 1 to 2 here; nothing lowers it
// again, not even a return to a normal blend mode.
void TesselinkImpl::ProcessGStateChanges(PDF::Element& element) {
    PDF::GState& gs = element.GetGState();
    for (auto it = mp_reader->ChangesBegin(), end = mp_reader->ChangesEnd(); it != end; ++it) {
        switch (*it) {
            case PDF::GState::e_transform: {
                const Common::Matrix2D t = gs.GetLocalTransform();
                if (IsIdentity(t)) break;
                Common::Matrix2D& pending = m_transform_stack.back();
                // The transform joins the pending one when the innermost counter is no longer 0 or
                // the nesting is past the limit: at depth 10 a canvas can still be opened, at 11
                // it cannot.
                if (m_canvas_counter_stack.back().back() != 0 || NestingDepth() > kMaxTransformDepth) {
                    pending *= t;
                    break;
                }
                Common::Matrix2D p = pending;
                p *= t;
                // The pending transform moves into the canvas, so it is reset here or it would be
                // applied a second time. The reference into the stack is not used again once
                // NewCanvas and EmitElement run.
                pending = Common::Matrix2D();
                // A change that cancels the pending transform, such as a shift by 5 followed by
                // one by -5, needs no canvas.
                if (!IsIdentity(p)) {
                    std::unique_ptr<xps::Element> owner;
                    xps::Element& canvas = NewCanvas(owner);
                    canvas.SetRenderTransform(p);
                    CountCanvas();
                    EmitElement(canvas, owner);
                }
                break;
            }
            case PDF::GState::e_blend_mode:
                if (IsNormalBlendMode(gs.GetBlendMode())) break;
                if (m_group_flag_stack.back()) m_blend_in_group = true;
                if (m_context.GetPageState() == 1) m_context.SetPageState(2);
                break;
            case PDF::GState::e_fill_alpha: m_fill_opacity_stack.back() = gs.GetFillAlpha(); break;
            case PDF::GState::e_stroke_alpha: m_stroke_opacity_stack.back() = gs.GetStrokeAlpha(); break;
            case PDF::GState::e_soft_mask:
                if (const PDF::SoftMask* mask = gs.GetSoftMask(); mask && !mask->IsEmpty()) {
                    ProcessSoftMask(*mask, gs.GetSoftMaskMatrix());
                } else {
                    m_soft_mask_stack.back().clear();
                    m_soft_mask_bounds_stack.back() = PDF::Rect(0, 0, 0, 0);
                }
                break;
            case PDF::GState::e_stroke_overprint:
                if (m_overprint_simulation && gs.GetStrokeOverprint() && m_context.GetPageState() == 1)
                    m_context.SetPageState(2);
                break;
            case PDF::GState::e_fill_overprint:
                if (m_overprint_simulation && gs.GetFillOverprint() && m_context.GetPageState() == 1)
                    m_context.SetPageState(2);
                break;
            default: break;
        }
    }
}

// Stops at the first change that matters and alters nothing. It has to be asked before
// ProcessGStateChanges handles the same changes: that call stores the new alphas on the stack
// tops, and the comparisons here would then find no difference.
bool TesselinkImpl::GStateChangesNeedCanvas(PDF::Element& element) {
    PDF::GState& gs = element.GetGState();
    for (auto it = mp_reader->ChangesBegin(), end = mp_reader->ChangesEnd(); it != end; ++it) {
        switch (*it) {
            case PDF::GState::e_transform:
                if (!IsIdentity(gs.GetLocalTransform())) return true;
                break;
            // These count whatever their new value is, even a return to a normal blend mode or to
            // no mask, whereas an alpha equal to the current one does not.
            case PDF::GState::e_blend_mode:
            case PDF::GState::e_soft_mask:
            case PDF::GState::e_stroke_overprint:
            case PDF::GState::e_fill_overprint: return true;
            case PDF::GState::e_fill_alpha:
                if (gs.GetFillAlpha() != m_fill_opacity_stack.back()) return true;
                break;
            case PDF::GState::e_stroke_alpha:
                if (gs.GetStrokeAlpha() != m_stroke_opacity_stack.back()) return true;
                break;
            default: break;
        }
    }
    return false;
}

bool TesselinkImpl::CheckPageGroup(SDF::Obj* dict, bool& plain_group) {
    plain_group = false;
    if (!dict || !(dict->IsDict() || dict->IsStream())) return false;
    SDF::Obj* group = dict->FindObj(SDF::Name("Group"));
    if (!group || !group->IsDict()) return false;
    SDF::Obj* subtype = group->FindObj(SDF::Name("S"));
    if (!subtype || !subtype->IsName() || std::string(subtype->GetName()) != "Transparency") return false;
    if (TrueEntry(group, "I") || TrueEntry(group, "K")) {
        if (m_context.GetPageState() == 1) m_context.SetPageState(2);
        return true;
    }
    plain_group = true;
    return true;
}

}  // namespace kzr::tesselink
