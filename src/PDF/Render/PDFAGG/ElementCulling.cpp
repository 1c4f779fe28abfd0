/*
 * Tests an element's box against the area being drawn and drops what cannot show there.
 * IsElementVisible only compares rectangles, while CullElement acts on its answer and may read
 * ahead. After a hidden clipping path it consumes the reader up to the end of the enclosing group,
 * so the element it returns, and kind with it, can differ from those passed in.
 */
#include "PDF/Render/PDFAGG/ElementCulling.h"

#include "PDF/Content/Element.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace kzr::PDF {

namespace {

bool Meets(const Rect& a, const Rect& b)
{
    Rect r;
    return Rect::IntersectRect(r, a, b);
}

// Each strip reaches one unit past its border: with width 100 and border_right 10 it spans x 89 to
// 100. A border of zero or less has no strip.
bool MeetsBorder(const CullAreas& a)
{
    const double w = a.width, h = a.height;
    // Bottom, top, right, left.
    if (a.border_bottom > 0 &&
        Meets(a.element, Rect(a.border_left, h - a.border_bottom - 1, w - a.border_right, h)))
        return true;
    if (a.border_top > 0 && Meets(a.element, Rect(a.border_left, 0, w - a.border_right, a.border_top + 1)))
        return true;
    if (a.border_right > 0 && Meets(a.element, Rect(w - a.border_right - 1, 0, w, h))) return true;
    if (a.border_left > 0 && Meets(a.element, Rect(0, 0, a.border_left + 1, h))) return true;
    return false;
}

}  // namespace

bool IsElementVisible(const CullAreas& a, int kind)
{
    if (a.border_mode) return MeetsBorder(a) && Meets(a.element, a.clip);
    if (a.progressive_mode) {
        if (kind == Element::e_form) return true;
        return Meets(a.element, a.progressive ? *a.progressive : a.clip);
    }
    if (Meets(a.element, a.clip)) return true;
    // Normalised first, since a flipped box would give negative sizes that pass the thin test
    // below. A box with no width or height is kept wherever it lies.
    Rect e = a.element;
    e.Normalize();
    const double w = e.x2 - e.x1, h = e.y2 - e.y1;
    if (w == 0 || h == 0) return true;
    if (a.thin_elements && (w <= 1 || h <= 1)) {
        // With a clip ending at x = 100, a box from 100.4 to 100.9 still meets the grown edge at
        // 101.
        Rect grown = a.clip;
        grown.Inflate(1);
        return Meets(a.element, grown);
    }
    return false;
}

Element* CullElement(PageRenderContext& ctx, const CullAreas& areas, Element* element, Int32& kind, bool no_z_ids)
{
    if (IsElementVisible(areas, kind)) return element;
    if (kind != Element::e_path || !element->IsClippingPath()) return nullptr;
    if (!ctx.mp_reader) return nullptr;
    IElementReader& reader = *ctx.mp_reader;
    // Starts at 1 for the group already open around the path: a nested begin and end go 2, 1, and
    // the enclosing end gives 0.
    Int64 depth = 1;
    for (;;) {
        Element* next = reader.Next();
        if (!next) return nullptr;
        const int type = next->GetType();
        // Skipped elements still use up z ids, the returned group end included.
        if (areas.progressive_mode && !no_z_ids) {
            ctx.IncrementZId();
            // A text run the clip hides whole is lost to the clip, as a
            // fill mostly outside it is (TestClipCoverage's -2).
            if (type == Element::e_text) ctx.MarkElement(ctx.m_z_id, -2);
            if (type == Element::e_form) ctx.AssignZIds(next->GetFormXObj().GetSDFObj());
        }
        kind = type;
        if (type == Element::e_group_begin)
            ++depth;
        else if (type == Element::e_group_end)
            --depth;
        if (depth == 0) return next;
    }
}

}  // namespace kzr::PDF
