#include "Common/icu/CanonicalCompose.h"

#include <unicode/unorm2.h>

namespace kzr {

UInt32 ComposeCanonicalPair(UInt32 base, UInt32 mark) noexcept {
    UErrorCode error = U_ZERO_ERROR;
    // The instance is ICU's own, shared and never closed.
    const UNormalizer2* nfc = unorm2_getNFCInstance(&error);
    if (U_FAILURE(error) || !nfc) return 0;
    const UChar32 composed = unorm2_composePair(nfc, static_cast<UChar32>(base), static_cast<UChar32>(mark));
    return composed < 0 ? 0 : static_cast<UInt32>(composed);
}

}  // namespace kzr
