#pragma once
// The default matrix of a page: between a page box turned to the page's
// display orientation and the page's default user space. The content
// writer uses it to place content written in rotated-page coordinates, and
// forms made from pages carry it as their /Matrix.
//
// The page's visible box is Page::GetCropBox (PDF/Page.h): the crop box
// clipped to the media box, or the media box.
#include "Common/Matrix2D.h"
#include "PDF/Page.h"

namespace kzr::PDF {

// The rotation matrix of the page's quarter turns (PDF/Page.h,
// Page::GetRotation: a /Rotate that is no multiple of 90 counts as 0) for
// the normalised box of that kind; every caller passes the crop box.
Common::Matrix2D GetDefaultMatrix(const Page& page, int box_kind = Page::e_crop);

}  // namespace kzr::PDF
