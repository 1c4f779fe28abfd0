#include "Layout/Style/TabStops.h"

#include "Common/KeyValueSerializerBase.h"
#include "Layout/Style/StyleValueReaders.h"

#include <algorithm>

namespace kzr::Layout {

Tab::Tab(const Tab& other) : iSettableProperties(other) { CopyFrom(other); }

Tab& Tab::operator=(const Tab& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

bool Tab::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
    case kFillStringId:
        // Copied: the value's bytes belong to the reader and go with it.
        SetFillString(StyleValues::String(value));
        return true;
    case kPositionId:
        SetPosition(StyleValues::IntegerOfWidth<Int32>(value));
        return true;
    case kAlignmentId:
        SetAlignment(StyleValues::IntegerOfWidth<Int32>(value));
        return true;
    case kIsListIndentTabId:
        SetIsListIndentTab(StyleValues::Boolean(value));
        return true;
    default:
        return false;
    }
}

Tab& Tab::CopyFrom(const Tab& other) {
    if (&other == this) return *this;
    SetFillString(other.GetFillString());
    SetPosition(other.GetPosition());
    SetAlignment(other.GetAlignment());
    SetIsListIndentTab(other.GetIsListIndentTab());
    m_is_default_stop = other.m_is_default_stop;
    return *this;
}

bool Tab::Equals(const Tab& other) const {
    return GetFillString() == other.GetFillString() && GetAlignment() == other.GetAlignment() &&
           GetPosition() == other.GetPosition() && GetIsListIndentTab() == other.GetIsListIndentTab();
}

void Tab::Serialize(KeyValueSerializerBase& serializer, UInt32 flags) const {
    const bool all = (flags & 0x1) != 0;
    const StringRef fill = GetFillString();
    if (!fill.empty() || all) serializer.PutStringAtIndex(kFillStringId, fill);
    serializer.PutInt32AtIndex(kPositionId, GetPosition());
    if (GetAlignment() != 1 || all) serializer.PutInt32AtIndex(kAlignmentId, GetAlignment());
    if (GetIsListIndentTab() || all) serializer.PutBoolAtIndex(kIsListIndentTabId, GetIsListIndentTab());
}

StringRef Tab::GetFillString() const { return StringRef(m_fill_string); }

Tab& Tab::SetFillString(StringRef fill) {
    if (fill.empty())
        m_fill_string.clear();
    else
        m_fill_string.assign(fill.data(), fill.size());
    return *this;
}

Tab& Tab::SetPosition(Int32 position) {
    m_position = position;
    return *this;
}

Tab& Tab::SetAlignment(Int32 alignment) {
    m_alignment = alignment;
    return *this;
}

Tab& Tab::SetIsListIndentTab(bool value) {
    m_is_list_indent_tab = value;
    return *this;
}

void SortTabsByPosition(Tab* tabs, UInt32 count) {
    std::sort(tabs, tabs + count, [](const Tab& a, const Tab& b) { return a.GetPosition() < b.GetPosition(); });
}

}  // namespace kzr::Layout
