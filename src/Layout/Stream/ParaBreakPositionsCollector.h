#pragma once
// kzr::Layout::ParaBreakPositionsCollector: replayed content goes nowhere;
// the collector keeps the pen's position along the flow axis (y unless told
// otherwise) at every "{{PotentialParaBreak}}" signal that a later
// "{{PopPotentialParaBreak}}" does not withdraw. Column balancing reads the
// list to find where a laid-out block may be split.
#include <vector>

#include "Common/Types.h"
#include "Layout/Stream/PositionTrackingHandler.h"

namespace kzr::Layout {

class ParaBreakPositionsCollector final : public PositionTrackingHandler {
public:
    // The list stays the caller's and must outlive the collector.
    // `flow_axis` 0 keeps x (a horizontal flow), anything else y.
    explicit ParaBreakPositionsCollector(std::vector<Int32>* positions = nullptr, UInt8 flow_axis = 1) noexcept
        : m_positions(positions), m_horizontal(flow_axis == 0) {}

    // Every signal is consumed; the two break signals edit the list.
    void Signal(const StringRef& text) override;

    void SetPositions(std::vector<Int32>* positions) noexcept { m_positions = positions; }

private:
    std::vector<Int32>* m_positions;
    bool m_horizontal;
};

}  // namespace kzr::Layout
