#pragma once
// A float manager of a 6000 x 6000 page with tracking on, and a rectangle
// float's registration: what the float manager's tests start from.
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

constexpr IntVec2 kFloatsPage{6000, 6000};

struct FloatsPage {
    PaginationContextCore core;
    FloatManager& floats = core.Floats();
    FloatsPage() {
        floats.SetTracking(true);
        floats.StartPage(&kFloatsPage);
    }
};

inline FloatRegistration FloatsRect(UInt32 id, Int32 x, Int32 y, Int32 w, Int32 h, UInt32 flags = 0) {
    FloatRegistration reg;
    reg.id = id;
    reg.position = IntVec2{x, y};
    reg.placed_size = IntVec2{w, h};
    reg.flags = flags;
    return reg;
}

}  // namespace kzr::Layout
