#pragma once
// The state every placement of one pagination shares: here only the parts
// the working elements read and count (their serial counter, the
// conditional-content skip state, reference nesting, the carry-over and
// direction settings). The pagination driver owns the core.
#include "Common/Types.h"

namespace kzr::Layout {

class iConstElement;
class PoolManagerSet;

struct PaginationContextCore {
    // Where the working elements live (not owned); none in a measuring
    // context without pools.
    PoolManagerSet* m_pools = nullptr;
    // Serial of the next working element (read, then incremented).
    UInt32 m_element_counter = 0;
    // Conditional content: skip everything, or skip while inside a false
    // condition, with the nesting of the regions and the last marker seen.
    bool m_skip_all = false;
    bool m_skipping = false;
    Int32 m_skip_nesting = 0;
    const iConstElement* m_last_marker = nullptr;
    Int32 m_reference_nesting = 0;
    Int32 m_reference_level = 0;
};

class PaginationContext {
public:
    explicit PaginationContext(PaginationContextCore& core) : m_core(&core) {}

    PaginationContextCore& Core() const { return *m_core; }
    // Either flag forbids carrying content over to a later page.
    bool ForbidsCarryOver() const { return m_no_carry_over[0] || m_no_carry_over[1]; }

    PaginationContextCore* m_core;
    bool m_no_carry_over[2] = {false, false};
    // The side toward which content advances, and the one across it.
    UInt8 m_flow_side = 3;
    UInt8 m_cross_side = 2;
};

}  // namespace kzr::Layout
