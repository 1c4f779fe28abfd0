#include "Layout/Model/Group.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingElements.h"

namespace kzr::Layout {

bool SimpleGroup::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        case Prop::NumColumns: m_num_columns = value.AsUInt32(); return true;
        case Prop::HorizontalDirection: m_horizontal_direction = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::VerticalDirection: m_vertical_direction = static_cast<UInt8>(value.AsUInt32()); return true;
        case Prop::HorizontalPlacement: m_horizontal_placement = value.AsInt32(); return true;
        case Prop::VerticalPlacement: m_vertical_placement = value.AsInt32(); return true;
        case Prop::ColumnSpacing: {
            // Taken as unsigned, kept in a signed length: a value past the
            // signed range stays at its top instead of turning negative,
            // which would read back as 0.
            const UInt32 spacing = value.AsUInt32();
            m_column_spacing = spacing > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<Int32>(spacing);
            return true;
        }
        case Prop::AdvancedParagraphBreakingEnabled: m_advanced_paragraph_breaking = value.AsBool(); return true;
        default: return iGroup::SetProperty(id, value, index);
    }
}

void SimpleGroup::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    if (all || m_horizontal_direction != 2) out.PutInt32AtIndex(Prop::HorizontalDirection, m_horizontal_direction);
    if (all || m_vertical_direction != 3) out.PutInt32AtIndex(Prop::VerticalDirection, m_vertical_direction);
    if (all || m_horizontal_placement != 1) out.PutInt32AtIndex(Prop::HorizontalPlacement, m_horizontal_placement);
    // Always written: a default group writes its 5 as stored files have it,
    // and a placement of 1, which the test against 1 would leave out, must
    // not read back as the default 5.
    out.PutInt32AtIndex(Prop::VerticalPlacement, m_vertical_placement);
    if (all || m_num_columns != 1) out.PutUInt32AtIndex(Prop::NumColumns, m_num_columns);
    if (all || m_column_spacing != 0) out.PutInt32AtIndex(Prop::ColumnSpacing, m_column_spacing);
    if (all || m_advanced_paragraph_breaking)
        out.PutBoolAtIndex(Prop::AdvancedParagraphBreakingEnabled, m_advanced_paragraph_breaking);
    iGroup::WriteNodeProperties(out, 0);
}

void SimpleGroup::CopyProperties(const iGroup& source) {
    if (&source == this) return;
    m_flags = source.GetFlags();
    m_horizontal_direction = source.GetHorizontalDirection();
    m_vertical_direction = source.GetVerticalDirection();
    m_horizontal_placement = source.GetHorizontalPlacement();
    m_vertical_placement = source.GetVerticalPlacement();
    m_num_columns = source.GetNumColumns();
    m_column_spacing = source.GetColumnSpacing();
    m_advanced_paragraph_breaking = source.GetAdvancedParagraphBreakingEnabled();
}

iContentNode* SimpleGroup::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    SimpleGroup* clone = target.AddChild<SimpleGroup>(at);
    if (!clone) return nullptr;
    clone->CopyProperties(*this);
    FinishClone(*clone, flags);
    clone->m_flags = m_flags;  // the children may have marked the clone changed
    return clone;
}

iMutableElement* SimpleGroup::AsMutable(iMutableElement* previous, PaginationContext& context) {
    if (iMutableElement* hidden = HiddenElementStandIn(*this, previous, context)) return hidden;
    return MutableElementGroup::Make(context, previous, *this);
}

}  // namespace kzr::Layout
