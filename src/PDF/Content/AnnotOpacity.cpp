// Annot::ApplyOpacity lives with the graphics state it writes to: the
// annotation handle sits in the layer below the content layer.
#include "PDF/Annot.h"
#include "PDF/Content/GState.h"

namespace kzr::PDF {

void Annot::ApplyOpacity(GState& gs) const {
    CheckValid("ApplyOpacity");
    gs.SetStrokeAlpha(GetStrokeOpacity());
    gs.SetFillAlpha(GetFillOpacity());
}

}  // namespace kzr::PDF
