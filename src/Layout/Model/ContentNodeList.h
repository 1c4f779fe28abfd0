#pragma once
// Positions in a node's child list and the child iterator.
#include "Common/Types.h"

namespace kzr::Layout {

class iContentElement;

// Where a child goes or is looked up: kind 0 an index (negative counts from
// the end: -1 is after the last child), kind 1 just before a child, kind 2
// just after a child (at the front when the child is null). Other kinds are
// refused: nothing is inserted and nothing found.
struct ChildPosition {
    enum Kind : UInt8 { eIndex = 0, eBefore = 1, eAfter = 2 };

    UInt8 kind = eIndex;
    Int32 index = -1;
    const iContentElement* element = nullptr;

    static ChildPosition At(Int32 index) noexcept { return {eIndex, index, nullptr}; }
    static ChildPosition End() noexcept { return {eIndex, -1, nullptr}; }
    static ChildPosition Before(const iContentElement* element) noexcept { return {eBefore, 0, element}; }
    static ChildPosition After(const iContentElement* element) noexcept { return {eAfter, 0, element}; }
    bool IsValid() const noexcept { return kind <= eAfter; }
};

// Walks a sibling chain from a first child. Dereferencing past the end raises
// LayoutAssertException ("m_current").
class iContentNodeIterator {
public:
    explicit iContentNodeIterator(iContentElement* first) noexcept : m_current(first) {}

    bool AtEnd() const noexcept { return m_current == nullptr; }
    explicit operator bool() const noexcept { return m_current != nullptr; }
    iContentElement* Get() const noexcept { return m_current; }
    iContentElement* operator->() const;
    iContentElement& operator*() const { return *operator->(); }
    iContentNodeIterator& operator++();

private:
    iContentElement* m_current;
};

}  // namespace kzr::Layout
