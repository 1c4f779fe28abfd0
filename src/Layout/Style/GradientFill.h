#pragma once
// The gradient of borders and box backgrounds: a kind, a start point, a
// direction and colour stops. A plain record: copies are deep, and the first
// two stops live inside the record, so the common two-stop gradient needs no
// heap block of its own.
#include <memory>

#include "Common/Types.h"

namespace kzr::Layout {

struct GradientStop {
    double m_location = 0.0;
    UInt32 m_color = 0;  // 0xAARRGGBB
};

class GradientFill {
public:
    enum Kind : Int32 { eGradientTypeInvalid = 0, eLinear = 1, eRadial = 2 };
    static constexpr UInt32 kInlineStops = 2;

    GradientFill() = default;
    GradientFill(const GradientFill& other);
    GradientFill& operator=(const GradientFill& other);
    ~GradientFill() = default;

    Int32 m_kind = eGradientTypeInvalid;
    Int32 m_start_x = 0;
    Int32 m_start_y = 0;
    Int32 m_direction_x = 0;
    Int32 m_direction_y = 0;

    UInt32 StopCount() const noexcept { return m_count; }
    const GradientStop* Stops() const noexcept { return m_heap ? m_heap.get() : m_inline; }
    GradientStop* Stops() noexcept { return m_heap ? m_heap.get() : m_inline; }
    // Appends a stop; past Limits::kMaxGradientStops it throws
    // kzr::StorageCapacityException and the stops stay as they were.
    void AddStop(double location, UInt32 color);
    void ClearStops() noexcept;

    // The serialized name of a kind ("eGradientTypeInvalid", "Linear",
    // "Radial"); unknown kinds give the invalid name.
    static const char* KindName(Int32 kind) noexcept;

private:
    void Reserve(UInt64 count);

    GradientStop m_inline[kInlineStops];
    std::unique_ptr<GradientStop[]> m_heap;
    UInt32 m_count = 0;
    UInt32 m_capacity = kInlineStops;
};

// The same stops (count, exact locations, colours), start and direction; the
// kind is not compared.
bool SameGradient(const GradientFill& a, const GradientFill& b) noexcept;

}  // namespace kzr::Layout
