/*
 * Turns loosely typed property values into stored fields without failing on a wrong kind or an
 * extreme number. A setter maps the property id to a side, reads the value through a checked
 * reader and stores it; an id that names no side returns false and changes nothing. All narrowing
 * of numbers runs through one saturating conversion.
 */
#include "Layout/Model/SettableProperties.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace kzr::Layout {

namespace {

// The four ids must stay consecutive and in direction order, because the side is found by
// subtraction: id 13 gives 2, the right side.
constexpr UInt16 kSettablePropLeft = 11;
constexpr UInt16 kSettablePropUp = 12;
constexpr UInt16 kSettablePropRight = 13;
constexpr UInt16 kSettablePropDown = 14;

// The direction a side property names, or -1.
int SettableSideOf(UInt16 id) noexcept {
    return (id >= kSettablePropLeft && id <= kSettablePropDown) ? int(id - kSettablePropLeft) : -1;
}

template <class I>
I SettableSaturatingFrom(double value) noexcept {
    // NaN fails both range tests below, so it has to be caught before the cast.
    if (std::isnan(value)) return 0;
    constexpr double lo = double(std::numeric_limits<I>::min());
    // For Int64 this rounds up to 2^63, which the type cannot hold; testing with >= keeps that
    // value away from the cast.
    constexpr double hi = double(std::numeric_limits<I>::max());
    if (value <= lo) return std::numeric_limits<I>::min();
    if (value >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(value);
}

}  // namespace

bool PropertyValue::AsBool() const noexcept {
    return m_kind == eBool && mp_data && *static_cast<const bool*>(mp_data);
}

double PropertyValue::AsNumber() const noexcept {
    return (m_kind == eNumber && mp_data) ? *static_cast<const double*>(mp_data) : 0.0;
}

StringRef PropertyValue::AsString() const noexcept {
    return (m_kind == eString && mp_data) ? StringRef(static_cast<const char*>(mp_data), m_size) : StringRef();
}

StringRef PropertyValue::AsBinary() const noexcept {
    return (m_kind == eBinary && mp_data) ? StringRef(static_cast<const char*>(mp_data), m_size) : StringRef();
}

void* PropertyValue::AsObject() const noexcept {
    return m_kind == eObject ? const_cast<void*>(mp_data) : nullptr;
}

Int64 PropertyValue::AsInt64() const noexcept { return SettableSaturatingFrom<Int64>(std::trunc(AsNumber())); }

Int32 PropertyValue::AsInt32() const noexcept { return SaturatingTruncate(AsNumber()); }

// 3e9 fits here but saturates to 2147483647 in AsInt32(); -5 gives 0.
UInt32 PropertyValue::AsUInt32() const noexcept { return SettableSaturatingFrom<UInt32>(std::trunc(AsNumber())); }

Int32 SaturatingTruncate(double value) noexcept { return SettableSaturatingFrom<Int32>(std::trunc(value)); }

// 0.3125 points are 12.5 units and give 12, while 0.4375 points are 17.5 units and give 18.
Int32 PointsToLength(double points) noexcept {
    // nearbyint rounds ties to even in the default rounding mode.
    return SettableSaturatingFrom<Int32>(std::nearbyint(points * kLengthUnitsPerPoint));
}

bool iSettableProperties::SetProperty(UInt16, const PropertyValue&, Int32) { return false; }

iSettableProperties* iSettableProperties::GetPropertyTarget(UInt16) { return nullptr; }

bool iSettableProperties::EndProperties() { return true; }

template <class T>
bool DirectionContainerSz<T>::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    const int side = SettableSideOf(id);
    if (side < 0) return false;
    if constexpr (std::is_same_v<T, bool>) {
        this->m_values[side] = value.AsBool();
    } else {
        this->m_values[side] = value.AsNumber();
    }
    return true;
}

// The header declares these two instances extern and the setter's body is visible only here, so
// another T needs its own line.
template class DirectionContainerSz<bool>;
template class DirectionContainerSz<double>;

Int32& PaddingX4::operator[](UInt8 direction) {
    switch (direction) {
        case eLeftDir: return m_left;
        case eUpDir: return m_up;
        case eRightDir: return m_right;
        case eDownDir: return m_down;
        default: DirectionDetail::ReportBadDirection(direction);
    }
}

Int32 PaddingX4::operator[](UInt8 direction) const { return const_cast<PaddingX4&>(*this)[direction]; }

bool PaddingX4::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    const int side = SettableSideOf(id);
    if (side < 0) return false;
    (*this)[UInt8(side)] = value.AsInt32();
    return true;
}

}  // namespace kzr::Layout
