#pragma once
// kzr::Layout::ParaBreakPositionsCollector: passes recorded content on and
// notes where it could break between paragraphs. The line builder signals
// a potential break ("{{PotentialParaBreak}}", taken back by
// "{{PopPotentialParaBreak}}") while its context collects breaks; the
// collector records the pen's position along the flow axis at each one,
// relative to the origin it is given. Column balancing reads them.
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class ParaBreakPositionsCollector final : public PassThroughContentHandler {
public:
    static constexpr const char* kBreakSignal = "{{PotentialParaBreak}}";
    static constexpr const char* kPopSignal = "{{PopPotentialParaBreak}}";

    // The pen starts at `origin` (minus the column's position, so that the
    // positions are relative to the column top); `flow_axis` 1 is vertical.
    ParaBreakPositionsCollector(iContentHandler* target, IntVec2 origin, UInt8 flow_axis);

    void MoveTo(Int32 dx, Int32 dy) override;
    void LineTo(Int32 dx, Int32 dy) override;
    void Signal(const StringRef& text) override;

    const std::vector<Int32>& Positions() const { return m_positions; }

private:
    Int64 m_pen[2];
    UInt8 m_axis;
    std::vector<Int32> m_positions;
};

}  // namespace kzr::Layout
