#pragma once
// What the Emit operations of the layout blocks need of the page besides the
// blocks: the selection boxes of the page's fonts and the image regions
// (figures) that hide text drawn before them. Also the region record itself.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Page;

// A region of the page: an image drawn on it, or a recognised zone.
struct Figure {
    // The count of content elements at which the image was drawn; -1 for a
    // recognised zone. Compared as unsigned with a run's element index.
    Int64 m_id = -1;
    RectRecord m_rect;  // page space, not normalised for zones
    // The region hides nothing (an image drawn with transparency).
    bool m_skip = false;
    Int32 m_kind = 0;
    double m_confidence = 0.0;
};

// The document's per-font selection boxes (glyph space), looked up by the
// font's COS object.
class iSelectionBoxes {
public:
    virtual ~iSelectionBoxes() = default;
    // True and box set when a box is stored for the font.
    virtual bool Find(const SDF::Obj* font, Rect& box) const = 0;
};

struct GlyphContext {
    Page* m_page = nullptr;                             // not owned, may be null
    const iSelectionBoxes* m_selection_boxes = nullptr;  // not owned; null: none
    // The page's image regions in drawing order.
    std::vector<std::shared_ptr<Figure>> m_figures;
};

// Writes each flow of the chain from first on into out (see the Emit
// operations of the blocks); stops when *cancel becomes non-zero.
void EmitFlows(TextFlow* first, ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel);

}  // namespace kzr::PDF
