#pragma once
// The locale names that number and date format requests carry ("de",
// "de-CH", "en_GB" ...) mapped to the positions of the data formatter's
// locale table.
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Common {

// The formatter's locale number (0 to 35) for a two-letter language code,
// optionally followed by a separator and a two-letter region code, in any
// case. A name that matches nothing gives 0, the default locale. Throws
// kzr::Uni::UnicodeException for a name that is not valid UTF-8.
Int32 LocaleIndexFromName(StringRef name);

}  // namespace kzr::Common
