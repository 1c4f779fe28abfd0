/*
 * Holds small helpers of the page pass that map boxes, classify elements, shift positions and
 * recognise watermarks. Two of them change the extractor: one raises m_skip_depth, which makes
 * ProcessTextElement pass over the content that follows, and the other shrinks the latest clip
 * entry, which ProcessText tests glyphs against.
 */
#include "PDF/Text/TextExtractorFilters.h"

#include <string_view>

#include "Common/UString.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

// Maps all four corners, since under rotation two opposite ones do not give the bounds in general.
// The box 0, 0, 10, 20 turned by 90 degrees has corners (0, 0), (0, 10), (-20, 10) and (-20, 0),
// so the result is -20, 0, 0, 10.
Rect MapRectBounds(const Common::Matrix2D& m, const Rect& rect) {
    double xs[4] = {rect.x1, rect.x2, rect.x2, rect.x1};
    double ys[4] = {rect.y1, rect.y1, rect.y2, rect.y2};
    Rect out;
    for (int i = 0; i < 4; ++i) {
        m.Mult(xs[i], ys[i]);
        if (i == 0) {
            out.Set(xs[0], ys[0], xs[0], ys[0]);
        } else {
            out.IncludePoint(xs[i], ys[i]);
        }
    }
    return out;
}


bool AddsToClip(const Element& element) {
    switch (element.GetType()) {
        case Element::e_path: return element.IsClippingPath();
        case Element::e_text: {
            const int mode = element.GetGState().GetTextRenderMode();
            return mode == 4 || mode == 6 || mode == 7;
        }
        default: return false;
    }
}

bool PaintsSomething(const Element& element) {
    switch (element.GetType()) {
        case Element::e_path: return element.IsStroked() || element.IsFilled();
        case Element::e_text: {
            const int mode = element.GetGState().GetTextRenderMode();
            // Mode 3 neither fills nor strokes, and mode 7 only adds to the clip.
            return mode != 3 && mode != 7;
        }
        case Element::e_image:
        case Element::e_inline_image:
        case Element::e_shading:
        case Element::e_form: return true;
        default: return false;
    }
}

void ApplyPosAdjustment(double* x, double* y, const GState& gs, bool horizontal, double horizontal_scale,
                        const Element& element) {
    const double n = element.GetPosAdjustment();
    if (n == 0) return;
    // The adjustment is in thousandths of the font size and is subtracted: -250 at size 12 gives d
    // = -3, which moves x forward by 3 at full horizontal scale.
    const double d = n * 0.001 * gs.GetFontSize();
    if (horizontal) {
        *x -= d * horizontal_scale;
    } else {
        *y -= d;
    }
}

namespace {

// The /OC /OCGs /Name answer: 1 or 0 when the name string is there, -1
// when any step of the way is missing.
int WatermarkByOptionalContent(SDF::Obj* form) {
    SDF::Obj* oc = form->FindObj(SDF::Name("OC"));
    if (!oc || !oc->IsDict()) return -1;
    SDF::Obj* groups = oc->FindObj(SDF::Name("OCGs"));
    if (!groups || groups->IsFree() || !groups->IsDict()) return -1;
    SDF::Obj* name = groups->FindObj(SDF::Name("Name"));
    if (!name || !name->IsString()) return -1;
    UString text;
    name->GetAsPDFText(text);
    // The whole name must match, letter case included; a different name is a definite 0, not -1.
    return text == UString("Watermark") ? 1 : 0;
}

}  // namespace

bool IsWatermarkForm(const TextExtractorImpl& extractor, SDF::Obj* form) {
    if (extractor.m_flags & e_text_no_watermark_skip) return false;
    if (!form || !form->IsStream()) return false;
    const int by_name = WatermarkByOptionalContent(form);
    // A group name that could be read decides alone. The form's own mark is consulted only for -1,
    // so a form in a group named otherwise is no watermark even when marked.
    if (by_name >= 0) return by_name == 1;
    SDF::Obj* mark = form->FindObj(SDF::Name("KZR"));
    return mark && mark->IsBool() && mark->GetBool();
}

void NoteWatermarkMarkedContent(TextExtractorImpl& extractor, const Element& element) {
    if (extractor.m_flags & e_text_no_watermark_skip) return;
    SDF::Obj* props = element.GetMCPropertyDict();
    if (!props || !props->IsDict()) return;
    SDF::Obj* subtype = props->FindObj(SDF::Name("Subtype"));
    if (!subtype || subtype->IsFree() || !subtype->IsName()) return;
    // Raising the depth starts the skipping; ProcessTextElement lowers it again at the matching
    // end.
    if (std::string_view(subtype->GetName()) == "Watermark") ++extractor.m_skip_depth;
}

void NarrowClipToPathBox(TextExtractorImpl& extractor, const Element& element) {
    Rect box;
    if (!element.GetBBox(box)) return;
    if (!element.IsClippingPath() || extractor.m_clip_rects.empty()) return;
    // The clip is narrowed by the path's bounding box, not its outline, so text inside the box but
    // outside a curved path still passes.
    Rect& current = extractor.m_clip_rects.back().m_rect;
    Rect::IntersectRect(current, current, box);
}

}  // namespace kzr::PDF
