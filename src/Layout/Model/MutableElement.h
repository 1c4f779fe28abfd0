#pragma once
// Working elements: the pooled, short-lived copies that pagination makes of
// immutable content nodes when it has to change something (how much of a
// paragraph is placed, the children of a group that did not fit).
//
// A working element lives in a slot of a 12-slot pool block, is linked with
// its siblings into a chain whose tail may still be the shared immutable
// tree, can be cloned so that a placement can be tried and rolled back, and
// is freed by the mark-and-sweep of its pools. Every broken chain invariant
// throws LayoutAssertException with the check's text; nothing is repaired.
// One pagination run, one thread.
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

class MutableObjectPool;
class PaginationContext;
class ResultBox;
class iTreeSerializer;

// Bits of iMutableElement::m_state; the rest belong to derived classes.
enum MutableStateFlags : UInt32 {
    e_mutable_alive_mark = 0x2,  // marked by the current collection
    e_mutable_destroyed = 0x4,   // released: no longer valid
};

class iMutableElement : public iConstElement {
public:
    // Serial from the context's element counter; linked after `prev` (which
    // must be a working element) when one is given.
    iMutableElement(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev);
    iMutableElement(MutableObjectPool* pool, PaginationContext& context);
    iMutableElement(const iMutableElement&) = delete;
    iMutableElement& operator=(const iMutableElement&) = delete;
    ~iMutableElement() override;

    // iConstElement
    const iConstElement* Next() const override { return m_next; }
    ElementTypeId GetTypeId() const override { return TypeId::kMutableElement; }
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    iMutableElement* TryMutable() override { return this; }
    bool IsMutable() const override { return true; }
    // Working copies write nothing of their own.
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;

    iConstElement* NextElement() const { return m_next; }

    // Own operations, in slot order.
    // Head of the element's own child chain (null for leaves).
    virtual iConstElement* FirstChild() = 0;
    virtual UInt32 IndexQuery() const { return 0xFFFFFFFFu; }
    virtual const void* PointerQuery() const { return nullptr; }
    // The value the line builder collects along a chain (0 unless an element has one).
    virtual Int64 ValueQuery() const { return 0; }
    // A copy of this element in a fresh slot of its pool, linked after prev.
    virtual iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) = 0;
    // Content the child left for later: the child to go on with; the base
    // refuses.
    virtual iConstElement* HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                            UInt32 child_index);
    // Marks the chains the element owns (nothing by default).
    virtual void KeepChildrenAlive() {}
    virtual ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) = 0;
    // A child that cannot be placed: the child to go on with; the base
    // refuses (groups override).
    virtual iConstElement* HandleNonPlacement(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                              UInt32 child_index);
    // Markers of conditional content: 0 opens a region, 1 tests the
    // nesting, 2 closes one; -1 for every other element.
    virtual Int32 ConditionalMarkerKind() const { return -1; }

    bool IsValid() const { return (m_state & e_mutable_destroyed) == 0; }
    UInt32 GetSerial() const { return m_serial; }
    UInt32 GetState() const { return m_state; }
    const iMutableElement* ConstPrev() const { return m_prev; }
    iMutableElement* Prev() { return m_prev; }
    MutableObjectPool* GetPool() const { return m_pool_of_tears; }
    // For the pools' sweep.
    bool IsMarkedAlive() const { return (m_state & e_mutable_alive_mark) != 0; }
    void ClearAliveMark() { m_state &= ~UInt32(e_mutable_alive_mark); }

    // Sets m_next, keeping the back links right; returns this element.
    iMutableElement* SetSibling(iConstElement* sibling);
    iMutableElement* SetSibling(iMutableElement* sibling);
    // Cuts the element out of its chain on both sides (the neighbours are
    // not joined).
    void BreakBonds();
    // The next sibling as a working element, made mutable when needed.
    iMutableElement* MutableNext(PaginationContext& context);
    // Marks the element released and hands it to its pool, once; the slot
    // then holds a released stand-in, so a second call, or a chain walk that
    // still meets the element, sees a released element and not freed memory.
    void DestroySelf();

protected:
    // The stand-in that keeps a released slot reading as a released
    // working element until the slot is reused.
    struct ReleasedSlot {};
    iMutableElement(MutableObjectPool* pool, ReleasedSlot) noexcept
        : m_state(e_mutable_destroyed), m_pool_of_tears(pool) {}

    // For the pool's sweep and for derived classes that keep marks.
    void SetStateBits(UInt32 bits) { m_state |= bits; }
    void ClearStateBits(UInt32 bits) { m_state &= ~bits; }

private:
    friend void MarkChainAlive(iConstElement* element);
    friend void KeepSingleAlive(iMutableElement* element);
    friend void DetachFromPrev(iConstElement* element);

    void Link(iConstElement* sibling, iMutableElement* sibling_mutable);

    UInt32 m_serial = 0;
    UInt32 m_state = 0;
    iConstElement* m_next = nullptr;
    iMutableElement* m_prev = nullptr;
    MutableObjectPool* m_pool_of_tears = nullptr;
    void* m_reserved = nullptr;
};

// The working-element base under the name the working classes derive from.
using MutableElement = iMutableElement;

// Copies the mutable prefix of a chain and shares its immutable tail.
iMutableElement* CloneMutablePart(iMutableElement* element, PaginationContext& context);
// Null for null, an immutable element unchanged, else the head's clone (only
// the head of a chain may be cloned).
iConstElement* CloneList(iConstElement* element, PaginationContext& context);
// Marks along m_next up to the first immutable or destroyed element.
void MarkChainAlive(iConstElement* element);
// Marks one element and its children, not its siblings.
void KeepSingleAlive(iMutableElement* element);
// Unlinks a working element from its working predecessor.
void DetachFromPrev(iConstElement* element);
// The last element of a chain; with a context the immutable ones met on the
// way are made mutable, without one the walk stops at the first of them.
iConstElement* WalkToChainEnd(iConstElement* element, PaginationContext* context);
// Destroys the working elements along Next up to the first immutable one.
void DestroyChain(iConstElement* element);

// The conditional-content test: whether pagination may pass over the
// element without placing it (the context is skipping a false condition and
// the element does not hold that region's end).
bool CanSkipInContext(const iConstElement& element, PaginationContext& context);

// A working copy that keeps a pointer to the immutable node it was made
// from; the node stays untouched and shared.
template <class Source>
class COWElement : public iMutableElement {
public:
    COWElement(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev, Source* source)
        : iMutableElement(pool, context, prev), m_source(source) {}
    COWElement(MutableObjectPool* pool, PaginationContext& context, Source* source)
        : iMutableElement(pool, context), m_source(source) {}

    Source* GetSource() const { return m_source; }

protected:
    Source* m_source;
};

}  // namespace kzr::Layout
