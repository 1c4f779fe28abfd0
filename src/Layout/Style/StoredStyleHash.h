#pragma once
// The hashes under which the style store keeps its distinct stored styles.
// Stored styles are equal only with the same parent objects, so a parent
// enters by identity (its handle's kind and index in the store) rather than
// by content as in GetHash: hashed by content, the children of distinct
// but equal parents (one label style per list, say) all fell on one hash
// and every new one was compared with all of them.
#include "Common/Types.h"

namespace kzr::Layout {

class InheritableParagraphStyle;
class InheritableTextStyle;

UInt32 StoreHashOf(const InheritableTextStyle& style);
UInt32 StoreHashOf(const InheritableParagraphStyle& style);

}  // namespace kzr::Layout
