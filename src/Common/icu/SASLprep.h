#pragma once
// SASLprep (RFC 4013 stringprep profile) over ICU, for passwords. The
// allowed-unassigned (query) form is used: a password typed by a user is
// compared with what a writer prepared, never stored as a new identity.
#include "Common/Types.h"
#include "Common/UnicodeFwd.h"

namespace kzr {

// Prepares count UTF-16 units into out (capacity units). Answers the length
// of the prepared text, or -1 when the text is refused (prohibited or
// bidirectionally malformed characters, or ICU cannot run the profile). When
// the result is longer than capacity nothing useful is written and the
// needed length is answered: call again with a larger buffer. ICU's own
// buffers are not under our control; the caller wipes out.
Int32 SASLprepQuery(const Unicode* units, Int32 count, Unicode* out, Int32 capacity) noexcept;

}  // namespace kzr
