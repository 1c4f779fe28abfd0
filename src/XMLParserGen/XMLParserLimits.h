#pragma once
// Bounds of the XML pull parser: every document it reads is untrusted.
#include "Common/Types.h"

namespace kzr::XML {

// Elements open at once. The parser itself keeps no stack, but its readers
// walk levels with recursion or per-level state.
constexpr Int32 kMaxXmlDepth = 256;
// Bytes of one document. The parser gives Expat the document whole (fed in
// blocks, Expat scans a token that spans blocks again with every block, so a
// long attribute took quadratic time), so the document is held in memory.
constexpr UInt64 kMaxXmlDocumentBytes = UInt64(256) << 20;

}  // namespace kzr::XML
