/*
 * Emits one explicit AggCombineShapes instantiation for each Gouraud or solid functor.
 */
#include "PDF/Render/PDFAGG/AggClippedSpanDrivers.h"

namespace kzr { namespace PDF {

KZR_AGG_CLIPPED_SPAN_KINDS(KZR_AGG_CLIPPED_SPAN_DRIVER)

}}  // namespace kzr::PDF
