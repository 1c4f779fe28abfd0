#include "Common/DataFormatter.h"

#include "Common/Exception.h"

namespace kzr::Common {

// ---- placeholders, replaced by the date and time file ----
#define KZR_DFD_TODO KZR_FAIL("data formatter dates: not built yet")
void DataFormatter::FormatAsDateTimeNormal(DataFormatter&) { KZR_DFD_TODO; }
DataFormatter::DateTimeParts DataFormatter::ToDateTimeParts(Int64) { KZR_DFD_TODO; }

}  // namespace kzr::Common
