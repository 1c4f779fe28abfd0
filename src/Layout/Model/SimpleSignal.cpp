/*
 * Keeps the control points of a paragraph in the content tree and turns them into the working
 * copies used in pagination. AsMutable joins the two sides: the pooled copy is made from the
 * stored signal and its kind, then given the style pointer. A stored signal owns its structure
 * properties and reaches its style through a handle, so copying a signal duplicates the former and
 * shares the latter. Two free functions sort working elements by type and kind.
 */
#include "Layout/Model/SimpleSignal.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

SimpleSignal::SimpleSignal(iContentNodeBase* parent, Int32 kind, StyleHandle style)
    : iSignal(parent), m_kind(kind), m_style(std::move(style)) {}

SimpleSignal::~SimpleSignal() = default;

bool SimpleSignal::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        case Prop::SignalType: m_kind = value.AsInt32(); return true;
        case Prop::StructProps: m_struct_props.reset(); return true;
        case Prop::Flags:
        case Prop::TrackedInsertion:
        case Prop::TrackedDeletion:
        case Prop::TrackedStyleChange: return iSignal::SetProperty(id, value, index);
        default: return false;
    }
}

iSettableProperties* SimpleSignal::GetPropertyTarget(UInt16 id) {
    switch (id) {
        // Asking for this target discards the current structure properties, so the caller fills a
        // fresh object and cannot edit the old one in place.
        case Prop::StructProps: return CreateStructureProps();
        case Prop::Style: return m_style.TextStyle();
        default: return NewTrackedChangeTarget(*this, id);
    }
}

const iTextStyle* SimpleSignal::GetTextStyle() const { return m_style.TextStyle(); }

iMutableElement* SimpleSignal::AsMutable(iMutableElement* previous, PaginationContext& context) {
    iConstElement* next = const_cast<iContentElement*>(NextElement());
    // A skipped signal still returns an element made with the same neighbours, not null.
    if (IsSkipped(&context)) return NullElement::Make(context, previous, next);
    PooledSignal* copy = PooledSignal::Make(context, previous, next, this, m_kind);
    // The style lives in the document's store as long as the signal does.
    if (copy && m_style.TextStyle()) copy->SetStyle(m_style.TextStyle());
    return copy;
}

void SimpleSignal::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    out.PutInt32AtIndex(Prop::SignalType, m_kind);
    if (m_struct_props) {
        out.BeginNamedObjectAtIndex("StructProps", Prop::StructProps);
        out.PutUInt32AtIndex(Prop::Id, m_struct_props->m_id);
        // An empty alias is left out unless everything is written, while the id is written
        // whenever the object exists.
        if (all || !m_struct_props->m_alias.empty()) out.PutStringAtIndex(Prop::Alias, m_struct_props->m_alias);
        out.EndNamedObject();
    } else if (all) {
        out.PutNullAtIndex(Prop::StructProps);
    }
    WriteStyledElementProperties(out, flags);
    WriteElementProperties(out, flags);
}

void SimpleSignal::CopySignal(const SimpleSignal& other) {
    if (&other == this) return;
    m_flags = other.GetFlags();
    m_kind = other.m_kind;
    SetStructureProps(other.m_struct_props.get());
    m_style = other.m_style;
}

void SimpleSignal::SetStructureProps(const ElementStructureProps* props) {
    if (!props) {
        m_struct_props.reset();
        return;
    }
    // The copy is complete before the old object is released, so props may be the signal's own
    // structure properties, and a failed allocation leaves them as they were.
    auto copy = std::make_unique<ElementStructureProps>();
    copy->m_id = props->m_id;
    copy->m_alias = props->m_alias;
    m_struct_props = std::move(copy);
}

ElementStructureProps* SimpleSignal::CreateStructureProps() {
    m_struct_props = std::make_unique<ElementStructureProps>();
    return m_struct_props.get();
}

iContentElement* SimpleSignal::CloneInto(iContentNode& target, UInt32, const ChildPosition& at) {
    // The clone starts with the kind and style; CopySignal below adds the structure properties and
    // the flags. The clone flags are ignored here, so the style handle is the source's even when
    // the target is elsewhere.
    SimpleSignal* clone = target.AddChild<SimpleSignal>(at, m_kind, m_style);
    // The marks first: the flag word copied last is the source's.
    CopyChangesToClone(*this, clone);
    if (clone) clone->CopySignal(*this);
    return clone;
}

// m_style is a bare pointer that holds no reference, so the style must outlive this working copy.
void MutableSignal::AssignTextStyle(const StyleHandle& style) { m_style = style.GetManager() ? style.TextStyle() : nullptr; }

bool IsLineEndingSignal(const iConstElement* element) noexcept {
    // The type test has to come before the cast below, because the kind can only be read from a
    // MutableSignal.
    if (!element || !IsKindOf(element->GetTypeId(), MutableSignal::kTypeId)) return false;
    switch (static_cast<const MutableSignal*>(element)->GetKind()) {
        case 3: case 4: case 5: case 11: case 12: case 13: case 14: case 19: return true;
        default: return false;
    }
}

bool IsTabLikeSignal(const iConstElement* element) noexcept {
    if (!element) return false;
    // Elements of this type pass whatever else they hold; they must be accepted before the
    // MutableSignal test, which would turn them away.
    if (IsKindOf(element->GetTypeId(), 0x80000009)) return true;
    if (!IsKindOf(element->GetTypeId(), MutableSignal::kTypeId)) return false;
    const Int32 kind = static_cast<const MutableSignal*>(element)->GetKind();
    return kind == SignalTab || kind == SignalTempTab;
}

}  // namespace kzr::Layout
