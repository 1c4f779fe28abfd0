/*
 * Emits the explicit AggCombineShapes instantiations that the header's extern templates rely on.
 */
#include "PDF/Render/PDFAGG/AggClippedCopyDrivers.h"

namespace kzr { namespace PDF {

KZR_AGG_CLIPPED_COPY_KINDS(KZR_AGG_CLIPPED_COPY_DRIVER)

}}  // namespace kzr::PDF
