#pragma once
// Bounds of the XML parsers: every document they read is untrusted.
#include "Common/Types.h"

namespace kzr::XML {

// Elements open at once. The parser itself keeps no stack, but its readers
// walk levels with recursion or per-level state.
constexpr Int32 kMaxXmlDepth = 256;
// Bytes of one document. The parser gives Expat the document whole (fed in
// blocks, Expat scans a token that spans blocks again with every block, so a
// long attribute took quadratic time), so the document is held in memory.
constexpr UInt64 kMaxXmlDocumentBytes = UInt64(256) << 20;
// Attributes on one start tag, for readers that keep a record per attribute.
constexpr UInt32 kMaxXmlAttributesPerTag = 4096;

// The bounds one parser keeps to.
struct ParseLimits {
    Int32 max_depth = kMaxXmlDepth;
    UInt64 max_bytes = kMaxXmlDocumentBytes;
    UInt32 max_attributes = kMaxXmlAttributesPerTag;
};

}  // namespace kzr::XML
