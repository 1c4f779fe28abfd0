#pragma once
// Working elements that resize after their children are placed (groups,
// boxes) answer this: the parent calls it once the extent on an axis is
// known.
#include "Common/Types.h"

namespace kzr::Layout {

class PaginationContext;
class ResultBox;

class iPostSizer {
public:
    virtual ~iPostSizer() = default;
    virtual void PostResizeNode(UInt8 direction, PaginationContext& context, ResultBox& result) = 0;
};

}  // namespace kzr::Layout
