/*
 * Follows the pen by summing relative moves and lines, and notes its flow-axis position at each
 * break signal; a pop signal removes the latest note. Every call is still forwarded to the target.
 */
#include "Layout/Paginate/ParaBreakPositionsCollector.h"

#include "Common/StringRef.h"
#include "Layout/Model/BoxGeometry.h"

namespace kzr::Layout {

// The mask keeps the axis a valid index into the two pen coordinates.
ParaBreakPositionsCollector::ParaBreakPositionsCollector(iContentHandler* target, IntVec2 origin, UInt8 flow_axis)
    : PassThroughContentHandler(target), m_pen{origin.x, origin.y}, m_axis(flow_axis & 1) {
    m_positions.reserve(32);
}

void ParaBreakPositionsCollector::MoveTo(Int32 dx, Int32 dy) {
    m_pen[0] += dx;
    m_pen[1] += dy;
    PassThroughContentHandler::MoveTo(dx, dy);
}

void ParaBreakPositionsCollector::LineTo(Int32 dx, Int32 dy) {
    m_pen[0] += dx;
    m_pen[1] += dy;
    PassThroughContentHandler::LineTo(dx, dy);
}

void ParaBreakPositionsCollector::Signal(const StringRef& text) {
    if (text == StringRef(kBreakSignal)) {
        // The pen runs in 64 bits and is clamped only here.
        m_positions.push_back(SaturateToInt32(m_pen[m_axis]));
    } else if (text == StringRef(kPopSignal)) {
        if (!m_positions.empty()) m_positions.pop_back();
    }
    PassThroughContentHandler::Signal(text);
}

}  // namespace kzr::Layout
