#pragma once
// Render-time culling: whether an element can touch the area being rendered,
// and, for a clipping path that cannot, the skip of everything up to the end
// of its q/Q group (nothing in it can show).
//
// The areas are device-space rectangles the page renderer keeps; an
// intersection counts when it has a width and a height (SDF::Rect::
// IntersectRect). The element's area is its device bounding box, computed by
// the caller.

#include "Common/Types.h"
#include "PDF/Rect.h"

namespace kzr::PDF {

class Element;
class PageRenderContext;

struct CullAreas {
    // The element's device bounding box.
    Rect element;
    // The innermost clip area, or the base area while no clip area is kept.
    Rect clip;
    // The innermost area of the progressive stack; null while it is empty.
    const Rect* progressive = nullptr;
    // Border mode: only strips of these widths along the output's edges are
    // rendered.
    bool border_mode = false;
    double border_left = 0, border_top = 0, border_right = 0, border_bottom = 0;
    Int32 width = 0;
    Int32 height = 0;
    bool progressive_mode = false;
    // Elements at most a pixel wide or high are tested against the clip
    // area grown by one pixel.
    bool thin_elements = false;
};

// kind is the element's Element::Type.
bool IsElementVisible(const CullAreas& areas, int kind);

// The element when it is visible. An invisible element other than a
// clipping path gives null. An invisible clipping path skips, through the
// context's element reader, to the Q that closes its group and gives that
// element, its kind written into kind (the kind of every element skipped is
// written as it is read); null when the reader ends first. In progressive
// mode, unless no_z_ids, the skipped elements get the ids they would get when
// drawn (forms with their content), and a skipped text run's element state
// becomes -2 through MarkElement (an id past the state array, or a state
// already decided, is left).
Element* CullElement(PageRenderContext& ctx, const CullAreas& areas, Element* element, Int32& kind, bool no_z_ids);

}  // namespace kzr::PDF
