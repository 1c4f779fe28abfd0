#pragma once
// kzr::Common::ColorComponents: the component values of one colour, as
// every colour space, graphics state and shading passes them.
//
// Up to four components live inline; more move to a heap array. The inline
// form keeps no count: it always shows four slots, and its user knows from
// the colour space how many of them matter. In the heap form the first two
// inline doubles hold the count and the capacity of the array. A value in
// the heap form stays there (it may later hold four or fewer components).
//
// Nothing is bounds-checked on Get/Set: callers size the value first
// (SetCount). Only allocation fails: a negative count on a heap value and
// an exhausted heap raise kzr::Common::BadAllocException.
#include <cstring>

#include "Common/Types.h"

namespace kzr::Common {

// True when two components differ by less than 0.005.
bool ComponentNearlyEqual(double a, double b) noexcept;

class ColorComponents {
public:
    // Inline, four components.
    ColorComponents() noexcept : ColorComponents(0, 0, 0, 0) {}
    ColorComponents(double c0, double c1, double c2, double c3) noexcept
        : m_data(m_inline), m_inline{c0, c1, c2, c3} {}
    // An inline source gives an inline copy; a heap source a heap array of
    // exactly its count.
    ColorComponents(const ColorComponents& other);
    ColorComponents& operator=(const ColorComponents& other) { Assign(other); return *this; }
    ~ColorComponents() {
        if (IsHeap()) Release();
    }

    // Back to the inline form with these four components.
    void Init4(double c0, double c1, double c2, double c3) noexcept;
    // An inline source: four slots (a heap destination keeps its array when
    // it holds four). A heap source of count n: a heap destination grows to
    // n when smaller, an inline one moves to the heap only when n is above
    // four (and otherwise keeps its slots from n on).
    void Assign(const ColorComponents& other) {
        // Two inline values, the common case, in line: colours are copied
        // per pixel by the shadings.
        if (!IsHeap() && !other.IsHeap()) {
            if (this != &other) std::memcpy(m_inline, other.m_inline, sizeof m_inline);
            return;
        }
        AssignSlow(other);
    }

    // Writes storage slots 0 to 3 (a heap value needs capacity four).
    void Set4(double c0, double c1, double c2, double c3) noexcept;
    void Set(int index, double value) noexcept { m_data[index] = value; }
    double Get(int index) const noexcept { return m_data[index]; }
    double& operator[](int index) noexcept { return m_data[index]; }
    double operator[](int index) const noexcept { return m_data[index]; }
    double* GetData() noexcept { return m_data; }
    const double* GetData() const noexcept { return m_data; }

    // Room for n components. Inline below five: nothing changes. Otherwise
    // a heap array of at least n (kept when its capacity suffices, with only
    // the count changed). A new array is not filled: the old components are
    // not carried over.
    void SetCount(int n) {
        if (!IsHeap() && n < 5) return;
        SetCountSlow(n);
    }

    bool IsHeap() const noexcept { return m_data != m_inline; }
    // The heap count, or 4 for an inline value.
    int GetCount() const noexcept { return IsHeap() ? static_cast<int>(m_inline[0]) : 4; }
    // The heap capacity, or 4 for an inline value.
    int GetCapacity() const noexcept { return IsHeap() ? static_cast<int>(m_inline[1]) : 4; }

    // Exact: both inline and all four slots equal, or both heap with equal
    // counts and components. An inline and a heap value never are equal.
    bool Equals(const ColorComponents& other) const noexcept;
    // The same with every component within 0.005.
    bool ApproxEquals(const ColorComponents& other) const noexcept;
    // Colours compare with the tolerance.
    bool operator==(const ColorComponents& other) const noexcept { return ApproxEquals(other); }
    bool operator!=(const ColorComponents& other) const noexcept { return !ApproxEquals(other); }

    // Frees the heap array; the value is then inline with four zeros.
    void Release() noexcept;

private:
    void AssignSlow(const ColorComponents& other);
    void SetCountSlow(int n);
    // Makes this a heap value of count = capacity = n (n >= 0), dropping
    // any old array.
    void Allocate(int n);

    double* m_data;
    double m_inline[4];
};

}  // namespace kzr::Common
