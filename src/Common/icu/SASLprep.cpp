/*
 * Runs UTF-16 text through ICU's SASLprep profile in one call, holding the profile only for that
 * call and folding each ICU failure other than a short buffer into -1.
 */
#include "Common/icu/SASLprep.h"

#include <unicode/usprep.h>

namespace kzr {

Int32 SASLprepQuery(const Unicode* units, Int32 count, Unicode* out, Int32 capacity) noexcept {
    if (count < 0 || capacity < 0 || (count > 0 && !units)) return -1;
    UErrorCode error = U_ZERO_ERROR;
    // The profile object is cached by ICU and shared; closing it only drops a
    // reference.
    UStringPrepProfile* profile = usprep_openByType(USPREP_RFC4013_SASLPREP, &error);
    if (U_FAILURE(error) || !profile) return -1;
    static const UChar kEmpty = 0;
    error = U_ZERO_ERROR;
    const int32_t length = usprep_prepare(profile, count ? reinterpret_cast<const UChar*>(units) : &kEmpty,
                                          count, reinterpret_cast<UChar*>(out), capacity,
                                          USPREP_ALLOW_UNASSIGNED, nullptr, &error);
    usprep_close(profile);
    // Overflow has to be tested before U_FAILURE, which is true for it as well: otherwise the
    // caller would get -1 instead of the length to allocate.
    if (error == U_BUFFER_OVERFLOW_ERROR) return length;
    if (U_FAILURE(error) && error != U_STRING_NOT_TERMINATED_WARNING) return -1;
    return length;
}

}  // namespace kzr
