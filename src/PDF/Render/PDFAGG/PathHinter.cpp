/*
 * Ties each hinting pass to a scope object, which forwards flags to the hinter and ends the pass
 * on destruction, and implements the hinter that leaves paths unmoved.
 */
#include "PDF/Render/PDFAGG/PathHinter.h"

#include "PDF/Content/Element.h"

namespace kzr { namespace PDF {

PathHintScope::~PathHintScope()
{
    // Null after a move, so a moved-from scope does not end the pass its successor now holds.
    if (mp_hinter) mp_hinter->EndPass();
}

void PathHintScope::AddFlags(uint32_t flags)
{
    if (mp_hinter) mp_hinter->AddPassFlags(flags);
}

PathHinter::~PathHinter() = default;

PathHintScope PathHinter::BeginPath(const Element& element, bool non_zero)
{
    // Clears flags left by an earlier pass; the unhinted StartPass does not reset them.
    EndPass();
    StartPass(element, non_zero);
    return PathHintScope(*this);
}

bool UnhintedPathHinter::HasSegment(const uint8_t* ops, int64_t op_count, const double* points, int64_t point_count)
{
    if (!ops || !points) return false;
    int64_t used = 0;
    for (int64_t i = 0; i < op_count; ++i) {
        int64_t need;
        switch (ops[i]) {
        case 1: need = 2; break;
        case 2: need = 2; break;
        case 3: need = 6; break;
        case 4: need = 4; break;
        case 5: need = 4; break;
        default: need = 0; break;
        }
        // Counts single coordinates, not pairs: move-to plus line-to needs 4, so with 3 the line
        // is cut short and the path has no segment.
        if (used + need > point_count) return false;
        used += need;
        if (ops[i] >= 2 && ops[i] <= 5) return true;
    }
    return false;
}

void UnhintedPathHinter::StartPass(const Element& element, bool)
{
    m_empty = !HasSegment(element.GetPathTypes(), element.GetPathTypesCount(), element.GetPathPoints(),
                          element.GetPathPointCount());
    // Keeps a previous stroke's width from showing up in this pass.
    m_stroke_width = 0.0;
}

bool UnhintedPathHinter::HintFill(const Element&, const Common::Matrix2D&) { return false; }

bool UnhintedPathHinter::HintStroke(const Element&, const Common::Matrix2D&, double device_width)
{
    m_stroke_width = device_width;
    return false;
}

}}  // namespace kzr::PDF
