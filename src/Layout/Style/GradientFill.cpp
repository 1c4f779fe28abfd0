/*
 * Keeps a gradient's stops in a small array inside the object until they outgrow it, then in one
 * heap block. Stops() picks the block whenever there is one, so m_heap, m_capacity and m_count
 * have to change together. Adding and copying both go through Reserve, which does the growing and
 * enforces the limit.
 */
#include "Layout/Style/GradientFill.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"

namespace kzr::Layout {

GradientFill::GradientFill(const GradientFill& other)
    : m_kind(other.m_kind),
      m_start_x(other.m_start_x),
      m_start_y(other.m_start_y),
      m_direction_x(other.m_direction_x),
      m_direction_y(other.m_direction_y) {
    // m_count is still 0 here, so Reserve has no old stops to carry over; five stops give a
    // capacity of exactly 5, two stay inline.
    Reserve(other.m_count);
    std::copy(other.Stops(), other.Stops() + other.m_count, Stops());
    m_count = other.m_count;
}

GradientFill& GradientFill::operator=(const GradientFill& other) {
    if (this != &other) {
        GradientFill copy(other);  // a failed copy leaves this one unchanged
        m_kind = copy.m_kind;
        m_start_x = copy.m_start_x;
        m_start_y = copy.m_start_y;
        m_direction_x = copy.m_direction_x;
        m_direction_y = copy.m_direction_y;
        std::copy(copy.m_inline, copy.m_inline + kInlineStops, m_inline);
        m_heap = std::move(copy.m_heap);
        m_count = copy.m_count;
        m_capacity = copy.m_capacity;
    }
    return *this;
}

void GradientFill::Reserve(UInt64 count) {
    if (count <= m_capacity) return;
    if (count > Limits::kMaxGradientStops) {
        Common::ReportText<StorageCapacityException>(
            KZR_SITE("count <= Limits::kMaxGradientStops", KZR_FUNCTION),
            "required buffer exceeds maximum size");
    }
    // Stops added one by one take the capacity from the inline 2 to 4, 8 and so on; the clamp
    // cannot fall below count, which was checked above.
    UInt64 capacity = std::max<UInt64>(UInt64{m_capacity} * 2, 4);
    capacity = std::min<UInt64>(std::max(capacity, count), Limits::kMaxGradientStops);
    std::unique_ptr<GradientStop[]> fresh(new GradientStop[capacity]);
    std::copy(Stops(), Stops() + m_count, fresh.get());
    // The old block may be the source of the copy above, so it is released only now.
    m_heap = std::move(fresh);
    m_capacity = static_cast<UInt32>(capacity);
}

void GradientFill::AddStop(double location, UInt32 color) {
    Reserve(UInt64{m_count} + 1);
    Stops()[m_count] = GradientStop{location, color};
    ++m_count;
}

void GradientFill::ClearStops() noexcept {
    // Without the block Stops() means the inline array again, so the capacity must drop to its
    // size.
    m_heap.reset();
    m_count = 0;
    m_capacity = kInlineStops;
}

const char* GradientFill::KindName(Int32 kind) noexcept {
    switch (kind) {
        case eLinear: return "Linear";
        case eRadial: return "Radial";
        default: return "eGradientTypeInvalid";
    }
}

bool SameGradient(const GradientFill& a, const GradientFill& b) noexcept {
    // Equal counts come first, so that one index is valid in both lists.
    if (a.StopCount() != b.StopCount()) return false;
    for (UInt32 i = 0; i < a.StopCount(); ++i) {
        // Exact on purpose: a NaN location never matches.
        if (!(a.Stops()[i].m_location == b.Stops()[i].m_location)) return false;
        if (a.Stops()[i].m_color != b.Stops()[i].m_color) return false;
    }
    return a.m_start_x == b.m_start_x && a.m_start_y == b.m_start_y &&
           a.m_direction_x == b.m_direction_x && a.m_direction_y == b.m_direction_y;
}

}  // namespace kzr::Layout
