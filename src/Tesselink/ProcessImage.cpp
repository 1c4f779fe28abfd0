// Images: not translated yet; each one is counted and reported with the page.
#include "PDF/Content/Element.h"
#include "Tesselink/TesselinkImpl.h"

namespace kzr::tesselink {

void TesselinkImpl::ProcessImage(PDF::Element&) { NotConvertedYet(e_pending_image); }

}  // namespace kzr::tesselink
