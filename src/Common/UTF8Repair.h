#pragma once
// Text that must be UTF-8 on the way out (JSON, which a reader refuses
// otherwise) but may hold any bytes, from documents or callers: checked, and
// what is not UTF-8 replaced by U+FFFD.
#include <cstddef>
#include <string>

#include "Common/StringRef.h"

namespace kzr {

// Bytes of the well-formed UTF-8 sequence that starts at p (1 to 4; no
// surrogates, nothing above U+10FFFF, shortest form only), or 0.
std::size_t UTF8SequenceLength(const unsigned char* p, std::size_t available) noexcept;

// Offset of the first byte that starts no well-formed sequence, or the
// text's size when it is all UTF-8.
std::size_t FirstInvalidUTF8(StringRef text) noexcept;

// The text with U+FFFD (EF BF BD) for each byte that cannot lead and for
// each start of a sequence that breaks off (one for its longest part that
// was right so far), as common decoders replace them.
std::string RepairUTF8(StringRef text);

}  // namespace kzr
