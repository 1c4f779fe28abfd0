#pragma once
// The document's element-id counter, as the nodes that keep an id (floating
// boxes, references, fixed content, content-stream chains) draw from it.
#include "Common/Types.h"

namespace kzr::Layout {

class iContentNodeBase;

// The next id of the document `node` belongs to (post-increment).
UInt32 NextElementId(const iContentNodeBase& node);

}  // namespace kzr::Layout
