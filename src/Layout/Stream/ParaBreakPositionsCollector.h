#pragma once
// kzr::Layout::ParaBreakPositionsCollector: replayed content goes nowhere;
// the collector keeps the pen's y at every "{{PotentialParaBreak}}" signal
// that a later "{{PopPotentialParaBreak}}" does not withdraw. Section layout
// reads the list to find where a laid-out block may be split.
#include <vector>

#include "Common/Types.h"
#include "Layout/Stream/PositionTrackingHandler.h"

namespace kzr::Layout {

class ParaBreakPositionsCollector final : public PositionTrackingHandler {
public:
    // The list stays the caller's and must outlive the collector.
    explicit ParaBreakPositionsCollector(std::vector<Int32>* positions = nullptr) noexcept
        : m_positions(positions) {}

    // Every signal is consumed; the two break signals edit the list.
    void Signal(const StringRef& text) override;

    void SetPositions(std::vector<Int32>* positions) noexcept { m_positions = positions; }

private:
    std::vector<Int32>* m_positions;
};

}  // namespace kzr::Layout
