#pragma once
// Directions of the flow layout and the helpers that pick a member by axis.
// Side-indexed values keep the order Left, Up, Right, Down.
#include "Common/Types.h"

namespace kzr::Layout {

enum Direction : UInt8 { eLeftDir = 0, eUpDir = 1, eRightDir = 2, eDownDir = 3 };

constexpr bool IsHorizontalDirection(UInt8 direction) noexcept { return direction == eLeftDir || direction == eRightDir; }
constexpr bool IsVerticalDirection(UInt8 direction) noexcept { return direction == eUpDir || direction == eDownDir; }

// A value per axis: the horizontal member first.
template <class T>
struct AxisPair {
    T horizontal{};
    T vertical{};
};

namespace DirectionDetail {
// Raises LayoutAssertException for a direction outside 0..3.
[[noreturn]] void ReportBadDirection(UInt8 direction);
}  // namespace DirectionDetail

// The horizontal member for Left and Right, the vertical one for Up and Down.
template <class T>
T& SelectOnAxis(UInt8 direction, AxisPair<T>& value) {
    if (IsHorizontalDirection(direction)) return value.horizontal;
    if (IsVerticalDirection(direction)) return value.vertical;
    DirectionDetail::ReportBadDirection(direction);
}

template <class T>
const T& SelectOnAxis(UInt8 direction, const AxisPair<T>& value) {
    if (IsHorizontalDirection(direction)) return value.horizontal;
    if (IsVerticalDirection(direction)) return value.vertical;
    DirectionDetail::ReportBadDirection(direction);
}

// Four values indexed by direction. An index outside 0..3 raises
// LayoutAssertException rather than reading past the array.
template <class T>
class DirectionContainer {
public:
    DirectionContainer() = default;
    DirectionContainer(T left, T up, T right, T down) : m_values{left, up, right, down} {}

    T& operator[](UInt8 direction) { return m_values[Checked(direction)]; }
    const T& operator[](UInt8 direction) const { return m_values[Checked(direction)]; }

    bool operator==(const DirectionContainer& other) const {
        for (int i = 0; i < 4; ++i) {
            if (!(m_values[i] == other.m_values[i])) return false;
        }
        return true;
    }
    bool operator!=(const DirectionContainer& other) const { return !(*this == other); }

protected:
    static UInt8 Checked(UInt8 direction) {
        if (direction > eDownDir) DirectionDetail::ReportBadDirection(direction);
        return direction;
    }

    T m_values[4]{};
};

}  // namespace kzr::Layout
