#include "Layout/Model/MutableElement.h"

#include <new>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

iMutableElement::iMutableElement(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev)
    : iMutableElement(pool, context) {
    if (!prev) return;
    KZR_LAYOUT_ASSERT(!prev || prev->TryMutable());
    prev->TryMutable()->SetSibling(static_cast<iConstElement*>(this));
}

iMutableElement::iMutableElement(MutableObjectPool* pool, PaginationContext& context)
    : m_serial(context.Core().m_element_counter++), m_pool_of_tears(pool) {
    if (m_pool_of_tears) m_pool_of_tears->OnElementCreated();
}

// The state bits stay in the slot after destruction: a released element
// still reads as released until its slot is reused.
iMutableElement::~iMutableElement() = default;

iMutableElement* iMutableElement::AsMutable(iMutableElement*, PaginationContext&) { return this; }

void iMutableElement::WriteProperties(iTreeSerializer&, UInt32) const {}

iConstElement* iMutableElement::HandleOOBContent(PaginationContext&, ResultBox&, ResultBox&, UInt32) {
    KZR_LAYOUT_ASSERT_FAIL("!\"This element does not handle OOB content\"");
}

iConstElement* iMutableElement::HandleNonPlacement(PaginationContext&, ResultBox&, ResultBox&, UInt32) {
    KZR_LAYOUT_ASSERT_FAIL("!\"This element does not handle non placement\"");
}

iMutableElement* iMutableElement::SetSibling(iMutableElement* sibling) {
    return SetSibling(static_cast<iConstElement*>(sibling));
}

iMutableElement* iMutableElement::SetSibling(iConstElement* sibling) {
    KZR_LAYOUT_ASSERT(IsValid());
    KZR_LAYOUT_ASSERT(sibling != this);
    iMutableElement* const sibling_mutable = sibling ? sibling->TryMutable() : nullptr;
    if (sibling == m_next) {
        if (!sibling || !sibling_mutable || sibling_mutable->m_prev == this) return this;
        KZR_LAYOUT_ASSERT_FAIL("!sibling || !sibling->TryMutable() || sibling->TryMutable()->m_prev == this");
    }
    if (m_next) {
        if (iMutableElement* next = m_next->TryMutable()) {
            KZR_LAYOUT_ASSERT(next->m_prev == this);
            next->m_prev = nullptr;
        }
    }
    if (!sibling) {
        m_next = nullptr;
        return this;
    }
    m_next = sibling;
    if (iMutableElement* next = sibling_mutable) {
        KZR_LAYOUT_ASSERT(!next->m_prev);
        next->m_prev = this;
    }
    return this;
}

void iMutableElement::BreakBonds() {
    KZR_LAYOUT_ASSERT(IsValid());
    if (m_next) {
        if (iMutableElement* next = m_next->TryMutable()) {
            KZR_LAYOUT_ASSERT(next->m_prev == this);
            next->m_prev = nullptr;
        }
    }
    m_next = nullptr;
    if (iMutableElement* prev = m_prev) {
        KZR_LAYOUT_ASSERT(prev->m_next == this);
        prev->m_next = nullptr;
    }
    m_prev = nullptr;
}

iMutableElement* iMutableElement::MutableNext(PaginationContext& context) {
    if (!m_next) return nullptr;
    if (iMutableElement* next = m_next->TryMutable()) return next;
    return m_next->AsMutable(this, context);
}

namespace {

// What a released slot holds until it is handed out again: every element
// type is at least this large, and it answers as released.
class ReleasedElement final : public iMutableElement {
public:
    explicit ReleasedElement(MutableObjectPool* pool) noexcept : iMutableElement(pool, ReleasedSlot{}) {}
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

}  // namespace

void iMutableElement::DestroySelf() {
    KZR_LAYOUT_ASSERT(m_pool_of_tears != 0);
    if (!IsValid()) return;
    m_state = (m_state & ~UInt32(e_mutable_alive_mark)) | e_mutable_destroyed;
    // Live neighbours must not keep naming the slot: a later element may take
    // it, and the chain would then lead into that one.
    if (m_prev != nullptr && m_prev->IsValid() && m_prev->m_next == this) m_prev->m_next = nullptr;
    if (iMutableElement* next = m_next ? m_next->TryMutable() : nullptr) {
        if (next->m_prev == this) next->m_prev = nullptr;
    }
    m_prev = nullptr;
    m_next = nullptr;
    MutableObjectPool* const pool = m_pool_of_tears;
    void* const slot = this;
    pool->Free(this);
    ::new (slot) ReleasedElement(pool);
}

iMutableElement* CloneMutablePart(iMutableElement* element, PaginationContext& context) {
    if (!element->IsValid()) KZR_LAYOUT_ASSERT_FAIL("IsValid()");
    const UInt32 serial_before = context.Core().m_element_counter;
    iMutableElement* const first = element->Clone(context, nullptr);
    iMutableElement* last = first;
    iMutableElement* current = element;
    for (;;) {
        iConstElement* sibling = current->NextElement();
        iMutableElement* sibling_mutable = sibling ? sibling->TryMutable() : nullptr;
        if (!sibling_mutable) break;
        // An element made since the copy began is one of the copies (or took
        // the slot of one): following it would copy the copies for ever.
        if (UInt32(sibling_mutable->GetSerial() - serial_before) < UInt32(context.Core().m_element_counter - serial_before))
            KZR_LAYOUT_ASSERT_FAIL("the chain leads into its own copy");
        last = sibling_mutable->Clone(context, last);
        current = sibling_mutable;
    }
    // The copy goes on with the same immutable element (or ends) where the
    // copied chain does.
    last->SetSibling(current->NextElement());
    return first;
}

iConstElement* CloneList(iConstElement* element, PaginationContext& context) {
    if (!element) return nullptr;
    iMutableElement* const mut_el = element->TryMutable();
    if (!mut_el) return element;
    KZR_LAYOUT_ASSERT(mut_el->ConstPrev() == 0);
    return CloneMutablePart(mut_el, context);
}

void MarkChainAlive(iConstElement* element) {
    for (iMutableElement* current = element ? element->TryMutable() : nullptr; current && current->IsValid();) {
        current->m_state |= e_mutable_alive_mark;
        current->KeepChildrenAlive();
        iConstElement* next = current->m_next;
        current = next ? next->TryMutable() : nullptr;
    }
}

void KeepSingleAlive(iMutableElement* head) {
    if (!head) return;
    KZR_LAYOUT_ASSERT(head->IsValid());
    head->m_state |= e_mutable_alive_mark;
    head->KeepChildrenAlive();
}

void DetachFromPrev(iConstElement* element) {
    iMutableElement* const mut = element ? element->TryMutable() : nullptr;
    if (!mut || !mut->m_prev) return;
    KZR_LAYOUT_ASSERT(mut->m_prev->TryMutable());
    mut->m_prev->m_next = nullptr;
    mut->m_prev = nullptr;
}

iConstElement* WalkToChainEnd(iConstElement* element, PaginationContext* context) {
    iConstElement* current = element;
    while (current) {
        iMutableElement* const current_mutable = current->TryMutable();
        iConstElement* next = current_mutable ? current_mutable->NextElement()
                                              : const_cast<iConstElement*>(current->Next());
        if (!next) break;
        if (next->TryMutable()) {
            current = next;
        } else if (context) {
            current = next->AsMutable(current_mutable, *context);
        } else {
            break;
        }
    }
    return current;
}

void DestroyChain(iConstElement* element) {
    iMutableElement* current = element ? element->TryMutable() : nullptr;
    while (current) {
        iConstElement* const next = current->NextElement();
        current->DestroySelf();
        current = next ? next->TryMutable() : nullptr;
    }
}

// ---- conditional content ----------------------------------------------------------

namespace {

// The first child of an element for the skip test: a node's child list, a
// working element's own chain.
iConstElement* FirstChildOf(const iConstElement& element) {
    if (iMutableElement* mut = const_cast<iConstElement&>(element).TryMutable()) return mut->FirstChild();
    if (const iContentNode* node = element.AsContentNode())
        return const_cast<iContentNode*>(node)->iContentNodeBase::FirstChild();
    return nullptr;
}

Int32 MarkerKindOf(const iConstElement& element) {
    if (iMutableElement* mut = const_cast<iConstElement&>(element).TryMutable()) return mut->ConditionalMarkerKind();
    return -1;
}

// Whether the element passes the examination with the counter; children are
// examined in order. Deeper than the nesting limit the region's end cannot
// be seen, so the element is placed rather than skipped.
bool PassesSkip(const iConstElement& element, Int32& counter, UInt32 depth) {
    if (depth > Limits::kMaxNesting) return false;
    switch (MarkerKindOf(element)) {
    case 0: ++counter; return true;
    case 1: return counter != 0;
    case 2:
        if (counter == 0) return false;
        --counter;
        return true;
    case -1: break;
    default: return true;
    }
    if (!element.AsContentNode() && !element.IsMutable()) return true;
    for (const iConstElement* child = FirstChildOf(element); child; child = child->Next()) {
        if (!PassesSkip(*child, counter, depth + 1)) return false;
    }
    return true;
}

}  // namespace

bool CanSkipInContext(const iConstElement& element, PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    if (core.m_skip_all) return true;
    if (!core.m_skipping) return false;
    Int32 counter = core.m_skip_nesting;
    const Int32 kind = MarkerKindOf(element);
    if (kind >= 0) {
        if (core.m_last_marker == &element) return true;
        if (!PassesSkip(element, counter, 0)) return false;
        if (kind == 0) ++core.m_skip_nesting;
        if (kind == 2) --core.m_skip_nesting;
        core.m_last_marker = &element;
        return true;
    }
    for (const iConstElement* child = FirstChildOf(element); child; child = child->Next()) {
        if (!PassesSkip(*child, counter, 1)) return false;
    }
    return true;
}

}  // namespace kzr::Layout
