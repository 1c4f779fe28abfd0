/*
 * Copies, resizes and compares colour values that live either inside the object or in a heap
 * array. m_data tells the two forms apart: it points at m_inline for an inline value and at an
 * owned array otherwise, when m_inline[0] and m_inline[1] hold the count and the capacity.
 * Allocate makes the move to the heap and Release the move back, so these two keep the pointer and
 * the bookkeeping in step.
 */
#include "Common/ColorComponents.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Common/Exception.h"

namespace kzr::Common {

namespace {

constexpr double kComponentTolerance = 0.005;

[[noreturn]] void FailAllocation() {
    ReportText<BadAllocException>(KZR_SITE("false", "ColorComponents"), "Bad Allocation");
}

}  // namespace

bool ComponentNearlyEqual(double a, double b) noexcept {
    return std::fabs(a - b) < kComponentTolerance;
}

// m_data is set to m_inline first, so Allocate sees an inline value and deletes nothing.
ColorComponents::ColorComponents(const ColorComponents& other) : m_data(m_inline), m_inline{0, 0, 0, 0} {
    if (!other.IsHeap()) {
        std::memcpy(m_inline, other.m_inline, sizeof m_inline);
        return;
    }
    const int n = other.GetCount();
    Allocate(n);
    if (n > 0) std::memcpy(m_data, other.m_data, sizeof(double) * static_cast<std::size_t>(n));
}

void ColorComponents::Init4(double c0, double c1, double c2, double c3) noexcept {
    Release();
    Set4(c0, c1, c2, c3);
}

void ColorComponents::AssignSlow(const ColorComponents& other) {
    if (this == &other) return;
    if (!other.IsHeap()) {
        if (IsHeap()) {
            // A capacity of 5 takes the four slots in place and just changes the count; a capacity
            // of 2 needs a new array, since the copy below writes four doubles.
            if (GetCapacity() >= 4) {
                m_inline[0] = 4;
            } else {
                Allocate(4);
            }
        }
        std::memcpy(m_data, other.m_inline, sizeof m_inline);
        return;
    }
    const int n = other.GetCount();
    if (IsHeap()) {
        if (GetCapacity() < n) {
            Allocate(n);
        } else {
            m_inline[0] = n;
        }
    } else if (n > 4) {
        Allocate(n);
    }
    // An inline target given 3 heap components arrives here still inline: slot 3 keeps its old
    // value and GetCount goes on answering 4.
    if (n > 0) std::memcpy(m_data, other.m_data, sizeof(double) * static_cast<std::size_t>(n));
}

void ColorComponents::Set4(double c0, double c1, double c2, double c3) noexcept {
    m_data[0] = c0;
    m_data[1] = c1;
    m_data[2] = c2;
    m_data[3] = c3;
}

void ColorComponents::SetCountSlow(int n) {
    if (IsHeap()) {
        if (n < 0) FailAllocation();
        if (GetCapacity() >= n) {
            m_inline[0] = n;
        } else {
            Allocate(n);
        }
        return;
    }
    if (n >= 5) Allocate(n);
}

bool ColorComponents::Equals(const ColorComponents& other) const noexcept {
    if (IsHeap() != other.IsHeap()) return false;
    const int n = GetCount();
    if (n != other.GetCount()) return false;
    for (int i = 0; i < n; ++i) {
        // A NaN component makes two values unequal, even a value and its own copy.
        if (!(m_data[i] == other.m_data[i])) return false;
    }
    return true;
}

bool ColorComponents::ApproxEquals(const ColorComponents& other) const noexcept {
    if (IsHeap() != other.IsHeap()) return false;
    const int n = GetCount();
    if (n != other.GetCount()) return false;
    for (int i = 0; i < n; ++i) {
        if (!ComponentNearlyEqual(m_data[i], other.m_data[i])) return false;
    }
    return true;
}

void ColorComponents::Release() noexcept {
    if (!IsHeap()) return;
    delete[] m_data;
    m_data = m_inline;
    m_inline[0] = m_inline[1] = m_inline[2] = m_inline[3] = 0;
}

void ColorComponents::Allocate(int n) {
    if (n < 0) FailAllocation();
    // At least one slot, so that a heap value of count 0 still owns an array.
    double* fresh = new (std::nothrow) double[n > 0 ? static_cast<std::size_t>(n) : 1];
    if (fresh == nullptr) FailAllocation();
    // The old array goes after the new one exists, so a failed allocation leaves the value as it
    // was.
    if (IsHeap()) delete[] m_data;
    m_data = fresh;
    m_inline[0] = n;
    m_inline[1] = n;
}

}  // namespace kzr::Common
