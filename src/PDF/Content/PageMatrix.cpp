/*
 * Orders the box's corners first, since the rotation matrix is built from them.
 */
#include "PDF/Content/PageMatrix.h"

namespace kzr::PDF {

Common::Matrix2D GetDefaultMatrix(const Page& page, int box_kind) {
    Rect box = page.GetBox(box_kind);
    box.Normalize();
    return Page::GetRotationMatrix(page.GetRotation(), false, box, 0);
}

}  // namespace kzr::PDF
