/*
 * Defines the settings of a group node and keeps them in plain members. SimpleGroup takes values
 * from its typed setters and, by property id, from SetProperty, and WriteNodeProperties puts out
 * the same members. A property left out there has the default value below, so a group read back
 * gets it from the member initialisers. CopyProperties and CloneInto carry the settings to another
 * group, and AsMutable gives the element that pagination works on.
 */
#pragma once
// kzr::Layout::iGroup / SimpleGroup: a plain container that places its
// children one after another along a direction, optionally in columns.
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

class iMutableElement;
class PaginationContext;

class iGroup : public iContentNode {
public:
    using iContentNode::iContentNode;

    // The flag word and every group setting.
    virtual void CopyProperties(const iGroup& source) = 0;
    virtual bool SetGroupProperty(UInt16 id, const PropertyValue& value, Int32 index) = 0;
    virtual UInt8 GetHorizontalDirection() const = 0;
    virtual void SetHorizontalDirection(UInt8 direction) = 0;
    virtual UInt8 GetVerticalDirection() const = 0;
    virtual void SetVerticalDirection(UInt8 direction) = 0;
    virtual Int32 GetHorizontalPlacement() const = 0;
    virtual void SetHorizontalPlacement(Int32 placement) = 0;
    virtual Int32 GetVerticalPlacement() const = 0;
    virtual void SetVerticalPlacement(Int32 placement) = 0;
    virtual UInt32 GetNumColumns() const = 0;
    virtual void SetNumColumns(UInt32 columns) = 0;
    virtual Int32 GetColumnSpacing() const = 0;
    virtual void SetColumnSpacing(Int32 spacing) = 0;
    virtual bool GetAdvancedParagraphBreakingEnabled() const = 0;
    virtual void SetAdvancedParagraphBreakingEnabled(bool enabled) = 0;
};

class SimpleGroup : public iGroup {
public:
    static constexpr ElementTypeId kTypeId = 0x97;

    explicit SimpleGroup(iContentNodeBase& parent) : iGroup(parent) {}
    // The pointer is dereferenced at once, so it must not be null.
    explicit SimpleGroup(iContentNode* parent) : iGroup(static_cast<iContentNodeBase&>(*parent)) {}
    explicit SimpleGroup(iResourceProvider& provider) : iGroup(provider) {}

    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    void WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    // Reads the source through its getters, so the source can be another kind of iGroup. Children
    // are not touched, and copying a group to itself does nothing.
    void CopyProperties(const iGroup& source) override;
    bool SetGroupProperty(UInt16 id, const PropertyValue& value, Int32 index) override {
        return SetProperty(id, value, index);
    }
    UInt8 GetHorizontalDirection() const override { return m_horizontal_direction; }
    void SetHorizontalDirection(UInt8 direction) override { m_horizontal_direction = direction; }
    UInt8 GetVerticalDirection() const override { return m_vertical_direction; }
    void SetVerticalDirection(UInt8 direction) override { m_vertical_direction = direction; }
    Int32 GetHorizontalPlacement() const override { return m_horizontal_placement; }
    void SetHorizontalPlacement(Int32 placement) override { m_horizontal_placement = placement; }
    Int32 GetVerticalPlacement() const override { return m_vertical_placement; }
    void SetVerticalPlacement(Int32 placement) override { m_vertical_placement = placement; }
    UInt32 GetNumColumns() const override { return m_num_columns; }
    void SetNumColumns(UInt32 columns) override { m_num_columns = columns; }
    Int32 GetColumnSpacing() const override { return m_column_spacing; }
    // Stores the length as given. The cap for large unsigned values is in SetProperty alone:
    // 0x80000000 read as a property becomes 0x7FFFFFFF.
    void SetColumnSpacing(Int32 spacing) override { m_column_spacing = spacing; }
    bool GetAdvancedParagraphBreakingEnabled() const override { return m_advanced_paragraph_breaking; }
    void SetAdvancedParagraphBreakingEnabled(bool enabled) override { m_advanced_paragraph_breaking = enabled; }

private:
    // WriteNodeProperties repeats this 1 as a number and leaves the property out when it matches.
    // Change both together, or a group written with 1 reads back with the new default. The
    // directions, the column count and the spacing below are tied to it in the same way.
    Int32 m_horizontal_placement = 1;
    Int32 m_vertical_placement = 5;
    UInt8 m_horizontal_direction = 2;
    UInt8 m_vertical_direction = 3;
    UInt32 m_num_columns = 1;
    Int32 m_column_spacing = 0;
    bool m_advanced_paragraph_breaking = false;
};

}  // namespace kzr::Layout
