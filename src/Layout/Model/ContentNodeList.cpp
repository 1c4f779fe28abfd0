/*
 * Keeps the children of a layout node as a singly linked list: an element holds its next sibling
 * and its parent, and the node holds both ends. Inserting, removing, moving, wrapping and merging
 * re-tie these links so that the last child has a null mp_next and an empty list has both ends
 * null. Removing or moving a single child goes through UnlinkChild, while insertion turns away
 * elements that IsLinked finds in a list, so a child must be unlinked before it goes in elsewhere.
 * Where nodes are inserted, moved, wrapped or swapped, the parent chain is checked for cycles
 * before a link changes.
 */
#include "Layout/Model/ContentNodeList.h"

#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/iResourceProvider.h"

namespace kzr::Layout {

namespace {

// True when `node` is `ancestor` or lies anywhere below it. Parent chains
// are bounded by the element limit so that a damaged tree cannot hang us.
bool ListIsWithin(const iContentNodeBase* node, const iContentNodeBase* ancestor) {
    UInt64 hops = 0;
    while (node) {
        // Comparing before stepping up makes a node count as lying within itself.
        if (node == ancestor) return true;
        const iContentNode* as_node = node->AsContentNode();
        // The climb also ends at a base that is no content node. Running over the limit gives the
        // same false as never meeting the ancestor.
        if (!as_node || ++hops > Limits::kMaxElements) return false;
        node = as_node->GetParent();
    }
    return false;
}

// A detached node linked below itself would make the tree a cycle. Nodes
// made by a factory carry their parent already and need no walk.
void ListRefuseAncestor(const iContentNodeBase& node, const iContentElement& child) {
    const iContentNode* as_node = child.AsContentNode();
    // A plain element holds no children and cannot close a cycle. For a node, the climb starts at
    // the receiving node and looks for the child among its ancestors.
    if (as_node && !child.GetParent() && ListIsWithin(&node, as_node)) {
        Common::ReportText<LayoutException>(KZR_SITE("!ListIsWithin(this, child)", KZR_FUNCTION),
                                            "a node cannot be linked below itself");
    }
}

// Tables and rows keep grids that point at their rows and cells: their
// children leave them only through the table's own operations.
void RefuseGridOwner(const iContentNode* node) {
    if (!node) return;
    const ElementTypeId id = node->GetTypeId();
    if (id == TypeId::kTable || id == TypeId::kTableRow) {
        Common::ReportText<LayoutException>(KZR_SITE("!HoldsTableGrid(node)", KZR_FUNCTION),
                                            "the children of a table or row move only through the table");
    }
}

}  // namespace

iContentElement* iContentNodeIterator::operator->() const {
    KZR_LAYOUT_ASSERT(m_current);
    return m_current;
}

// Steps through operator->, so advancing past the end meets the same assertion as dereferencing
// there.
iContentNodeIterator& iContentNodeIterator::operator++() {
    m_current = operator->()->Next();
    return *this;
}

// Changes only the two next links; the caller keeps mp_last and mp_parent right. The element's old
// mp_next is overwritten, so it must not have followers of its own.
iContentElement* iContentElement::InsertAfter(iContentElement* element) {
    if (!element) return this;
    element->mp_next = mp_next;
    mp_next = element;
    return this;
}

// The last child has a null mp_next just like a free element, so the parent's ends are consulted
// too. A newly made element that already names its parent but is not yet in its list counts as
// unlinked.
bool iContentNodeBase::IsLinked(const iContentElement& element) noexcept {
    const iContentNodeBase* parent = element.mp_parent;
    return element.mp_next || (parent && (parent->mp_last == &element || parent->mp_first == &element));
}

// Uses mp_last to add at the end without a walk. It does not set mp_parent itself: factory-made
// nodes bring theirs, and MoveChildTo sets it beforehand.
void iContentNodeBase::AppendChild(iContentElement* element) {
    // Linking an element twice would tie two lists together.
    if (!element || IsLinked(*element)) return;
    ListRefuseAncestor(*this, *element);
    if (mp_last) {
        mp_last->InsertAfter(element);
    } else {
        mp_first = element;
    }
    element->mp_next = nullptr;
    mp_last = element;
    OnContentChanged();
}

// Walks from the head because there are no back links. Null means the child is the first one or is
// not in this list, and callers must tell the two apart. A null child would match the tail, so
// callers test for null first.
iContentElement* iContentNodeBase::PreviousSibling(const iContentElement* child) const {
    for (iContentElement* e = mp_first; e; e = e->mp_next) {
        if (e->mp_next == child) return e;
    }
    return nullptr;
}

bool iContentNodeBase::Contains(const iContentElement* child) const {
    if (!child) return false;
    for (const iContentElement* e = mp_first; e; e = e->mp_next) {
        if (e == child) return true;
    }
    return false;
}

UInt32 iContentNodeBase::CountChildren(bool count_all, const PaginationContext* context) const {
    UInt32 count = 0;
    for (const iContentElement* e = mp_first; e; e = e->mp_next) {
        if (count_all || !e->IsSkipped(context)) ++count;
    }
    return count;
}

// Counts the children ahead of the given one; without count_all, skipped ones do not count. With
// A, a skipped S and B, the visible index of B is 1. A child that is not found gives 0, the same
// answer as for the first child.
UInt32 iContentNodeBase::IndexOfChild(const iContentElement* child, bool count_all,
                                      const PaginationContext* context) const {
    if (!mp_first || child == mp_first) return 0;
    UInt32 index = 0;
    for (const iContentElement* e = mp_first; e; e = e->mp_next) {
        if (e == child) return index;
        if (count_all || !e->IsSkipped(context)) ++index;
    }
    return 0;
}

bool iContentNodeBase::HasVisibleChildren(bool count_all, const PaginationContext* context) const {
    if (!mp_first) return false;
    if (count_all) return true;
    for (const iContentElement* e = mp_first; e; e = e->mp_next) {
        if (!e->IsSkipped(context)) return true;
    }
    return false;
}

UInt32 iContentNodeBase::PositionToIndex(const ChildPosition& at, bool count_all,
                                         const PaginationContext* context) const {
    switch (at.kind) {
        case ChildPosition::eBefore: return IndexOfChild(at.element, count_all, context);
        case ChildPosition::eAfter: {
            if (!at.element) return 0;
            const UInt32 index = IndexOfChild(at.element, count_all, context);
            // A skipped anchor takes up no visible index, so nothing is added for it: with A, a
            // skipped S and B, "after S" gives 1, the same as "after A".
            return (count_all || !at.element->IsSkipped(context)) ? index + 1 : index;
        }
        case ChildPosition::eIndex: {
            if (at.index >= 0) return UInt32(at.index);
            // Negative indexes count from the end, where -1 is the place behind the last child.
            // With three children, -1 gives 3, -2 gives 2, and -5 gives -1, which is clamped to 0.
            // The 64-bit sum keeps the unsigned count from wrapping.
            const Int64 index = Int64(CountChildren(count_all, context)) + at.index + 1;
            return index < 0 ? 0 : UInt32(index);
        }
        default: return 0;
    }
}

// Finds an existing element rather than an insertion place: eBefore and eAfter give the anchor's
// neighbours. Negative indexes and indexes past the end give null.
iContentElement* iContentNodeBase::Navigate(const ChildPosition& at) const {
    switch (at.kind) {
        case ChildPosition::eIndex: {
            if (at.index < 0) return nullptr;
            iContentElement* e = mp_first;
            for (Int32 i = 0; e && i < at.index; ++i) e = e->mp_next;
            return e;
        }
        case ChildPosition::eBefore: return at.element ? PreviousSibling(at.element) : nullptr;
        case ChildPosition::eAfter:
            return at.element ? const_cast<iContentElement*>(at.element)->mp_next : nullptr;
        default: return nullptr;
    }
}

void iContentNodeBase::InsertChildAt(iContentElement* child, Int32 index) {
    // IsLinked needs mp_parent to recognise a last child, so this list's own ends are compared as
    // well.
    if (!child || IsLinked(*child) || child == mp_last || child == mp_first) return;
    ListRefuseAncestor(*this, *child);
    if (index == -1) {
        AppendChild(child);
        return;
    }
    if (index < 0) {
        // With three children, none skipped, -2 becomes 2 and the new child lands between the
        // second and the third.
        const Int64 converted = Int64(CountChildren(false, nullptr)) + index + 1;
        index = converted < 0 ? 0 : Int32(converted);
    }
    iContentElement* previous = nullptr;
    if (index > 0) {
        previous = mp_first;
        // Stops at the element that will precede the new one: for index 2 it takes one step and
        // ends on the second child.
        for (Int32 i = 1; previous && i < index; ++i) previous = previous->mp_next;
        // Past the end: append.
        if (!previous) previous = mp_last;
    }
    // Reached for index 0 and for any index into an empty list, where the child becomes the tail
    // too.
    if (!previous) {
        child->mp_next = mp_first;
        mp_first = child;
        if (!mp_last) mp_last = child;
    } else {
        previous->InsertAfter(child);
        if (previous == mp_last) mp_last = child;
    }
    OnContentChanged();
}

iContentElement* iContentNodeBase::InsertChild(iContentElement* child, const ChildPosition& at) {
    if (!child || !at.IsValid()) return nullptr;
    // An element already in a list would be linked twice.
    if (IsLinked(*child) || child == mp_last || child == mp_first) return nullptr;
    ListRefuseAncestor(*this, *child);
    if (at.kind == ChildPosition::eIndex) {
        // The checks above cover the cases in which InsertChildAt returns without inserting, so
        // the child can be reported as placed.
        InsertChildAt(child, at.index);
        return child;
    }
    // An anchor in another list would splice this child into it.
    if (at.element && !Contains(at.element)) return nullptr;
    iContentElement* previous = nullptr;
    if (at.kind == ChildPosition::eBefore) {
        previous = at.element ? PreviousSibling(at.element) : nullptr;
    } else {
        previous = const_cast<iContentElement*>(at.element);
    }
    // No predecessor means the front: the anchor is the first child for eBefore, or no anchor was
    // given.
    if (!previous) {
        child->mp_next = mp_first;
        mp_first = child;
        if (!mp_last) mp_last = child;
    } else {
        previous->InsertAfter(child);
        if (previous == mp_last) mp_last = child;
    }
    OnContentChanged();
    return child;
}

// Takes the child out without freeing it. The caller must pass the true predecessor, null only for
// the head, since nothing is checked here, and must call OnContentChanged itself. Clearing mp_next
// lets the child pass IsLinked when it is inserted again.
void iContentNodeBase::UnlinkChild(iContentElement* child, iContentElement* previous) {
    if (previous) {
        previous->mp_next = child->mp_next;
    } else {
        mp_first = child->mp_next;
    }
    // Removing the only child leaves previous null, so both ends become null together.
    if (mp_last == child) mp_last = previous;
    child->mp_next = nullptr;
    if (mp_provider) mp_provider->NotifyNodeChanged(AsContentNode());
    if (!child->IsOwnedByParent()) child->mp_parent = nullptr;
}

void iContentNodeBase::DestroyChild(iContentElement* child, iContentElement* previous) {
    // A wrong predecessor would cut the list apart.
    if (!child || (previous ? previous->mp_next != child : child != mp_first)) return;
    UnlinkChild(child, previous);
    // A child the node does not own is only detached and stays alive.
    if (child->IsOwnedByParent()) DestroyContentElement(child, Allocator());
    OnContentChanged();
}

void iContentNodeBase::RemoveChild(iContentElement* child) {
    if (!child || !mp_first) return;
    if (child == mp_first) {
        DestroyChild(child, nullptr);
        return;
    }
    if (iContentElement* previous = PreviousSibling(child)) DestroyChild(child, previous);
}

// The checks come before the unlinking, so a refused move leaves both lists as they were. With a
// null target the child is only taken out.
void iContentNodeBase::MoveChildTo(iContentElement* child, iContentNode* target, const ChildPosition& at) {
    if (!child || !mp_first) return;
    iContentElement* previous = nullptr;
    if (child != mp_first) {
        previous = PreviousSibling(child);
        if (!previous) return;
    }
    if (target) {
        const iContentNode* moved = child->AsContentNode();
        if (moved && ListIsWithin(target, moved)) {
            Common::ReportText<LayoutException>(KZR_SITE("!ListIsWithin(target, moved)", KZR_FUNCTION),
                                                "a node cannot be moved into itself or one of its descendants");
        }
        // Positions that would insert nothing leave the child where it is.
        if (!at.IsValid() || at.element == child) return;
        if (at.kind != ChildPosition::eIndex && at.element && !target->Contains(at.element)) return;
    }
    // Unlinking comes before the position is applied, so within one list an index counts the
    // remaining children: moving A in A, B, C to index 2 gives B, C, A.
    UnlinkChild(child, previous);
    OnContentChanged();
    if (!target) return;
    // With a parent set, ListRefuseAncestor skips its walk during the insertion; the descent check
    // above has already done that work.
    child->mp_parent = target;
    // Appending is the fallback when the position is refused, so the unlinked child is not lost.
    if (!target->InsertChild(child, at)) target->AppendChild(child);
}

void iContentNodeBase::RemoveAllChildren() {
    if (!IsImmutableNode() || !mp_first) {
        mp_first = mp_last = nullptr;
        OnContentChanged();
        return;
    }
    iContentElement* e = mp_first;
    mp_first = mp_last = nullptr;
    while (e) {
        // The next link is read first because the element may be destroyed below.
        iContentElement* next = e->mp_next;
        e->mp_next = nullptr;
        // Children the node does not own belong to someone who frees them.
        if (e->IsOwnedByParent()) {
            DestroyContentElement(e, Allocator());
        } else {
            e->mp_parent = nullptr;
        }
        e = next;
    }
    OnContentChanged();
}

// Puts the wrapper in place of the whole child list and hands it the children, behind any it
// already has. The wrapper may itself be a child: wrapping A, W, B into W leaves W alone here,
// holding A and B, and returns B. With nothing to move the result is null.
iContentElement* iContentNodeBase::WrapChildren(iContentNode& new_parent) {
    iContentNodeBase& wrapper = new_parent;
    if (ListIsWithin(this, &wrapper)) {
        Common::ReportText<LayoutException>(KZR_SITE("!ListIsWithin(this, &new_parent)", KZR_FUNCTION),
                                    "a node cannot be wrapped into itself or one of its ancestors");
    }
    // A wrapper below one of the children would end up inside itself.
    for (const iContentElement* e = mp_first; e; e = e->mp_next) {
        const iContentNode* child = e->AsContentNode();
        if (child && child != &new_parent && ListIsWithin(&wrapper, child)) {
            Common::ReportText<LayoutException>(KZR_SITE("!ListIsWithin(&new_parent, child)", KZR_FUNCTION),
                                        "a node cannot be wrapped into one of its descendants");
        }
    }
    // Take the wrapper out of wherever it is linked now.
    if (iContentNodeBase* old_parent = new_parent.GetParent()) {
        iContentElement* element = &new_parent;
        if (old_parent->Contains(element)) {
            // The wrapper must leave its list before the children are moved, or it would be moved
            // into itself.
            old_parent->UnlinkChild(element, element == old_parent->mp_first ? nullptr
                                                                              : old_parent->PreviousSibling(element));
            // This node reports its own change once, at the end.
            if (old_parent != this) old_parent->OnContentChanged();
        }
    }
    iContentElement* moved = mp_first;
    iContentElement* last_moved = nullptr;
    mp_first = mp_last = nullptr;
    while (moved) {
        iContentElement* next = moved->mp_next;
        moved->mp_next = nullptr;
        // The moved children belong to the wrapper now.
        moved->mp_parent = &wrapper;
        if (wrapper.mp_last) {
            wrapper.mp_last->mp_next = moved;
        } else {
            wrapper.mp_first = moved;
        }
        wrapper.mp_last = moved;
        last_moved = moved;
        moved = next;
    }
    iContentElement* element = &new_parent;
    element->mp_next = nullptr;
    element->mp_parent = this;
    mp_first = mp_last = element;
    OnContentChanged();
    new_parent.OnContentChanged();
    return last_moved;
}

void iContentNode::SwapChildren(iContentNode& other) {
    if (&other == this) return;
    RefuseGridOwner(this);
    RefuseGridOwner(&other);
    // If this node held X and X held the other node, a swap would put X below the other node while
    // X still contained it, closing a cycle.
    if (ListIsWithin(&other, this) || ListIsWithin(this, &other)) {
        Common::ReportText<LayoutException>(KZR_SITE("!ListIsWithin(&other, this)", KZR_FUNCTION),
                                    "a node cannot swap children with its own ancestor or descendant");
    }
    std::swap(mp_first, other.mp_first);
    std::swap(mp_last, other.mp_last);
    // The flags go with the child lists, so each set stays with the children it was held beside.
    std::swap(m_flags, other.m_flags);
    for (iContentElement* e = mp_first; e; e = e->mp_next) e->mp_parent = this;
    for (iContentElement* e = other.mp_first; e; e = e->mp_next) e->mp_parent = &other;
    OnContentChanged();
}

// Appends the next sibling's children to this node, then removes the emptied sibling from the
// parent. Nothing happens when AsNode yields no node for the next element.
void iContentNode::MergeNextSibling(iContentNodeBase& parent) {
    iContentNode* sibling = AsNode(mp_next);
    if (!sibling) return;
    RefuseGridOwner(this);
    RefuseGridOwner(sibling);
    iContentElement* moved = sibling->mp_first;
    if (moved) {
        for (iContentElement* e = moved; e; e = e->mp_next) e->mp_parent = this;
        if (mp_last) {
            mp_last->mp_next = moved;
        } else {
            mp_first = moved;
        }
        mp_last = sibling->mp_last;
        // The sibling must let go of the children before it is destroyed, because they now belong
        // to this node.
        sibling->mp_first = sibling->mp_last = nullptr;
        sibling->OnContentChanged();
        OnContentChanged();
    }
    // This node is the sibling's direct predecessor, which is what DestroyChild requires. If the
    // given parent does not hold the sibling, it stays linked but empty.
    if (parent.Contains(sibling)) parent.DestroyChild(sibling, this);
}

}  // namespace kzr::Layout
