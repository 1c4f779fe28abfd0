#pragma once
// What the Emit operations of the layout blocks need of the page besides the
// blocks: the selection boxes of the page's fonts and the image regions
// (figures) that hide text drawn before them. Also the region record itself.
#include <cstddef>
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

using FigureList = std::vector<std::shared_ptr<Figure>>;

// The figures that can hide a run, arranged so that the hidden-text test
// need not walk every figure for every run: a tree over the list's positions
// whose nodes keep the bounds that any figure below them could cover and
// the latest element count below them, so that whole ranges of figures are
// passed over at once. The answer is the linear walk's.
class FigureIndex {
public:
    void Build(const FigureList& figures);
    // Built for this list as it is now (same storage, same length).
    bool IsBuiltFor(const FigureList& figures) const noexcept {
        return m_count == figures.size() && m_data == figures.data();
    }
    // The first figure of figures, in list order, drawn after element (its
    // identifier compared as unsigned), not transparent, whose rectangle
    // contains box; null when none.
    const Figure* FindHider(const FigureList& figures, UInt64 element, const Rect& box) const noexcept;

private:
    struct Node {
        double m_x1, m_y1, m_x2, m_y2;  // least x1 and y1, greatest x2 and y2
        UInt64 m_last_id;               // greatest identifier
    };
    std::vector<Node> m_nodes;  // m_nodes[1] the root, leaves from m_leaves
    std::size_t m_leaves = 0;
    std::size_t m_count = ~std::size_t{0};
    const void* m_data = nullptr;
};

struct GlyphContext {
    Page* m_page = nullptr;                             // not owned, may be null
    const iSelectionBoxes* m_selection_boxes = nullptr;  // not owned; null: none
    // The page's image regions in drawing order.
    FigureList m_figures;
    // Built by EmitFlows for m_figures; runs emitted otherwise walk the list.
    FigureIndex m_figure_index;
};

// The figure that hides a run of element covering box (FigureIndex::FindHider),
// through the context's index when it is built for its figures.
const Figure* FindHidingFigure(const GlyphContext& context, UInt64 element, const Rect& box) noexcept;

// Writes each flow of the chain from first on into out (see the Emit
// operations of the blocks); stops when *cancel becomes non-zero.
void EmitFlows(TextFlow* first, ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel);

}  // namespace kzr::PDF
