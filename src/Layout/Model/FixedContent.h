/*
 * Declares the abstract interface through which fixed content is read and changed, and the one
 * class here that implements it. The simple class keeps its own copies of content, margin, alias
 * and rectangle, and hands out views or pointers into them rather than copies. Such a view must
 * not be kept across a change to the member behind it. The element id is set at construction and
 * has no setter.
 */
#pragma once
// kzr::Layout::iFixedContentElement / SimpleFixedContentElement: drawing
// content recorded once (in layout units) and replayed wherever the element
// is placed, with a margin and justifications.
#include <optional>
#include <string>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Stream/StreamContent.h"

namespace kzr::Layout {

class iMutableElement;
class PaginationContext;

// An optional rectangle of four values.
struct FixedContentRect {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;
};

class iFixedContentElement : public iContentNode {
public:
    using iContentNode::iContentNode;

    // The recorded drawing elements, in layout units.
    virtual ElementSpan GetContent() const = 0;
    virtual void SetContent(ElementSpan content) = 0;
    virtual void ClearContent() = 0;
    // Flag word, margin, justifications, alias and rectangle; not the content.
    virtual void CopyProperties(const iFixedContentElement& source) = 0;
    // Directions follow the order Left, Up, Right, Down, so 0 is the left margin and 3 the bottom
    // one.
    virtual Int32 GetMargin(UInt8 direction) const = 0;
    virtual void SetMargin(UInt8 direction, Int32 units) = 0;
    virtual UInt8 GetHorizontalJustification() const = 0;
    virtual void SetHorizontalJustification(UInt8 value) = 0;
    virtual UInt8 GetVerticalJustification() const = 0;
    virtual void SetVerticalJustification(UInt8 value) = 0;
    virtual StringRef GetAlias() const = 0;
    virtual void SetAlias(StringRef alias) = 0;
    // Null when no rectangle is set.
    virtual const FixedContentRect* GetPlacementRect() const = 0;
    // The rectangle is copied; null removes the one that is set.
    virtual void SetPlacementRect(const FixedContentRect* rect) = 0;
    virtual UInt32 GetElementId() const = 0;
    // Gives direct write access to the margin; CopyProperties also reads its source's margin
    // through it.
    virtual PaddingX4* GetMarginContainer() = 0;
};

class SimpleFixedContentElement : public iFixedContentElement {
public:
    // The content node bits 0x7, the simple bit 0x10 and its own bit 0x800000. A test for
    // kContentNode therefore passes, and TypeNumber gives 24, as bit 23 is the highest one set.
    static constexpr ElementTypeId kTypeId = 0x800017;

    explicit SimpleFixedContentElement(iContentNodeBase& parent);
    // The parent must not be null, as it is dereferenced before the other constructor runs.
    explicit SimpleFixedContentElement(iContentNode* parent)
        : SimpleFixedContentElement(static_cast<iContentNodeBase&>(*parent)) {}
    ~SimpleFixedContentElement() override;

    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    iSettableProperties* GetNodePropertyTarget(UInt16 id) override;
    void WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    // A view of m_content, valid until the content is set or cleared.
    ElementSpan GetContent() const override { return {m_content.data(), m_content.size()}; }
    void SetContent(ElementSpan content) override;
    void ClearContent() override;
    void CopyProperties(const iFixedContentElement& source) override;
    Int32 GetMargin(UInt8 direction) const override { return m_margin[direction]; }
    void SetMargin(UInt8 direction, Int32 units) override { m_margin[direction] = units; }
    UInt8 GetHorizontalJustification() const override { return m_horizontal_justification; }
    void SetHorizontalJustification(UInt8 value) override { m_horizontal_justification = value; }
    UInt8 GetVerticalJustification() const override { return m_vertical_justification; }
    void SetVerticalJustification(UInt8 value) override { m_vertical_justification = value; }
    StringRef GetAlias() const override { return m_alias; }
    // Copies by length, so the alias does not depend on the caller's buffer or on a terminating
    // zero.
    void SetAlias(StringRef alias) override { m_alias.assign(alias.data(), alias.size()); }
    // Points into the element: a later SetPlacementRect overwrites the values seen through it, or
    // ends their life when given null.
    const FixedContentRect* GetPlacementRect() const override { return m_rect ? &*m_rect : nullptr; }
    void SetPlacementRect(const FixedContentRect* rect) override {
        if (rect) m_rect = *rect; else m_rect.reset();
    }
    UInt32 GetElementId() const override { return m_id; }
    PaddingX4* GetMarginContainer() override { return &m_margin; }

private:
    FlexVector<uStreamContent> m_content;
    PaddingX4 m_margin;
    // WriteNodeProperties omits a justification of 1, so this initial value and the one tested
    // there must change together, or files that leave it out would read back differently.
    UInt8 m_horizontal_justification = 1;
    UInt8 m_vertical_justification = 1;
    std::string m_alias;
    // Optional, so that no rectangle stays distinct from one whose four values are all zero.
    std::optional<FixedContentRect> m_rect;
    // Not touched by CopyProperties, so two elements with equal properties keep separate ids.
    UInt32 m_id = 0;
};

}  // namespace kzr::Layout
