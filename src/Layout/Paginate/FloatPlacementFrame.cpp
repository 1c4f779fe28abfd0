/*
 * Binds a placement to its float manager through a plain pointer, so the manager has to outlive
 * the frame.
 */
#include "Layout/Paginate/FloatPlacementFrame.h"

#include <utility>

#include "Layout/Paginate/FloatManager.h"

namespace kzr::Layout {

// The tag stays empty here, so BeginFrameTag returns without touching the manager.
FloatPlacementFrame::FloatPlacementFrame(FloatManager& floats) : m_floats(&floats) {}

FloatPlacementFrame::FloatPlacementFrame(FloatManager& floats, const PaddingX4& box, UInt64 value, std::string tag)
    : m_floats(&floats), m_value(value), m_box(box), m_tag(std::move(tag)) {}

FloatPlacementFrame::~FloatPlacementFrame() = default;

void FloatPlacementFrame::BeginFrameTag() {
    if (m_tag.empty()) return;
    m_floats->CreateFilterBuffer().BeginTag(StringRef(m_tag));
}

}  // namespace kzr::Layout
