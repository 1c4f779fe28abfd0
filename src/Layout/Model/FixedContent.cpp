/*
 * Stores, copies and writes an element that carries recorded drawing content. Properties arrive by
 * id through SetProperty or, for the margin, through a nested target; whatever is not handled here
 * goes on to the base class. Cloning builds a new child and then fills it with the properties and
 * the content in separate steps.
 */
#include "Layout/Model/FixedContent.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/ElementIds.h"

namespace kzr::Layout {

SimpleFixedContentElement::SimpleFixedContentElement(iContentNodeBase& parent) : iFixedContentElement(parent) {
    // Drawn from the document's counter, so a clone made through this constructor gets an id of
    // its own.
    m_id = NextElementId(parent);
}

SimpleFixedContentElement::~SimpleFixedContentElement() = default;

iSettableProperties* SimpleFixedContentElement::GetNodePropertyTarget(UInt16 id) {
    if (id == Prop::Margin) return &m_margin;
    return iFixedContentElement::GetNodePropertyTarget(id);
}

bool SimpleFixedContentElement::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        case Prop::HorizontalJustification: m_horizontal_justification = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::VerticalJustification: m_vertical_justification = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::Alias: SetAlias(value.AsString()); return true;
        default: return iFixedContentElement::SetProperty(id, value, index);
    }
}

void SimpleFixedContentElement::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    // Without kWriteAll, a justification of 1 or an empty alias is left out. These are the
    // members' initial values, so a newly made element already holds them.
    WritePadding(out, Prop::Margin, m_margin, all);
    if (all || m_horizontal_justification != 1) out.PutInt32AtIndex(Prop::HorizontalJustification, m_horizontal_justification);
    if (all || m_vertical_justification != 1) out.PutInt32AtIndex(Prop::VerticalJustification, m_vertical_justification);
    if (all || !m_alias.empty()) out.PutStringAtIndex(Prop::Alias, m_alias);
    iFixedContentElement::WriteNodeProperties(out, flags);
}

void SimpleFixedContentElement::ClearContent() { m_content.Clear(); }

void SimpleFixedContentElement::SetContent(ElementSpan content) {
    // Copied before the old content is released, because the span may point into m_content itself.
    // An empty span leaves the element without content.
    FlexVector<uStreamContent> copy;
    if (content.m_count) copy.AppendRange(content.m_data, content.m_data + content.m_count);
    m_content.Swap(copy);
}

void SimpleFixedContentElement::CopyProperties(const iFixedContentElement& source) {
    if (&source == this) return;
    m_flags = source.GetFlags();
    // The cast is needed only because GetMarginContainer is not const; the source is read, not
    // changed.
    m_margin = *const_cast<iFixedContentElement&>(source).GetMarginContainer();
    m_horizontal_justification = source.GetHorizontalJustification();
    m_vertical_justification = source.GetVerticalJustification();
    SetAlias(source.GetAlias());
    SetPlacementRect(source.GetPlacementRect());
}

iContentNode* SimpleFixedContentElement::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    SimpleFixedContentElement* clone = target.AddChild<SimpleFixedContentElement>(at);
    // AddChild gives null when the position is refused, and then nothing is copied.
    if (!clone) return nullptr;
    clone->CopyProperties(*this);
    // CopyProperties leaves the content out, so it is copied here.
    clone->SetContent(GetContent());
    FinishClone(*clone, flags);
    return clone;
}

}  // namespace kzr::Layout
