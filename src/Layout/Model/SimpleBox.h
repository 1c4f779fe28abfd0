#pragma once
// kzr::Layout::iBox / SimpleBox: a content node with a size, inner padding,
// justification, gravity and scalability on both axes, a background kept in
// its border set and an optional transformation. Table cells are boxes too.
// Lengths are stored in layout units (1/40 pt); the accessors that speak of
// points convert (x 0.025 out, x 40 rounded half to even in).
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Layout {

class GradientFill;
class IndirectContentStream;
class iBoxBorder;
class iMutableElement;
class PaginationContext;
class SimpleTransformation;

struct ImageDescription;

class iBox : public iContentNode {
public:
    using iContentNode::iContentNode;

    // |Left + Right| and |Up + Down| of the size, in points.
    virtual double GetWidth() const = 0;
    virtual double GetHeight() const = 0;
    // Stored as the Right (Up) extent; the other side stays.
    virtual void SetWidth(double points) = 0;
    virtual void SetHeight(double points) = 0;
    // Gives `target` a stream that continues this box's content (the box
    // first gets the head of the chain when it has none).
    virtual void AddContentContinuation(iContentNode& target) = 0;
    virtual void CopyProperties(const iBox& source) = 0;
    virtual bool SetBoxProperty(UInt16 id, const PropertyValue& value, Int32 index) = 0;

    virtual double GetSize(UInt8 direction) const = 0;
    virtual void SetSize(UInt8 direction, double points) = 0;
    virtual UInt8 GetHorizontalJustification() const = 0;
    virtual void SetHorizontalJustification(UInt8 value) = 0;
    virtual UInt8 GetVerticalJustification() const = 0;
    virtual void SetVerticalJustification(UInt8 value) = 0;
    virtual UInt8 GetHorizontalGravity() const = 0;
    virtual void SetHorizontalGravity(UInt8 value) = 0;
    virtual UInt8 GetVerticalGravity() const = 0;
    virtual void SetVerticalGravity(UInt8 value) = 0;
    virtual UInt8 GetHorizontalScalability() const = 0;
    virtual void SetHorizontalScalability(UInt8 value) = 0;
    virtual UInt8 GetVerticalScalability() const = 0;
    virtual void SetVerticalScalability(UInt8 value) = 0;
    virtual double GetInnerPadding(UInt8 direction) const = 0;
    virtual void SetInnerPadding(UInt8 direction, double points) = 0;
    // 0 (and none) without a border set; the setters make the set.
    virtual UInt32 GetBackground() const = 0;
    virtual void SetBackground(UInt32 argb) = 0;
    virtual const GradientFill* GetBackgroundGradient() const = 0;
    // Null removes the gradient.
    virtual void SetBackgroundGradient(const GradientFill* gradient) = 0;
    // The second background record of the border set, copied by value.
    virtual const ImageDescription* GetBackgroundImage() const = 0;
    virtual void SetBackgroundImage(const ImageDescription* image) = 0;
    // Made from the document allocator on first use: identity, centred.
    virtual SimpleTransformation* GetOrCreateTransformation() = 0;
    virtual void ClearTransformation() = 0;
    virtual const SimpleTransformation* GetTransformation() const = 0;
    virtual SimpleTransformation* GetTransformation() = 0;
    // ORs `mask` in unless it is 0 or all its bits are set already; returns
    // the new flags in the low and the old ones in the high 16 bits.
    virtual UInt32 SetBoxFlags(UInt16 mask) = 0;
    virtual void ClearBoxFlags(UInt16 mask) = 0;
    // Mask 0: no flag is set; otherwise every bit of the mask is set.
    virtual bool HasBoxFlags(UInt16 mask) const = 0;
    virtual PaddingX4* GetSizeContainer() = 0;
    virtual PaddingX4* GetInnerPaddingContainer() = 0;
};

class SimpleBox : public iBox {
public:
    static constexpr ElementTypeId kTypeId = 0x817;
    static constexpr UInt8 kDefaultHorizontalJustification = 1;
    static constexpr UInt8 kDefaultVerticalJustification = 1;
    static constexpr UInt8 kDefaultHorizontalScalability = 1;
    static constexpr UInt8 kDefaultVerticalScalability = 1;
    static constexpr UInt8 kDefaultHorizontalGravity = 3;
    static constexpr UInt8 kDefaultVerticalGravity = 1;

    explicit SimpleBox(iContentNodeBase& parent) : iBox(parent) {}
    explicit SimpleBox(iContentNode* parent) : iBox(static_cast<iContentNodeBase&>(*parent)) {}
    explicit SimpleBox(iResourceProvider& provider) : iBox(provider) {}
    ~SimpleBox() override;

    // Node and element operations.
    ElementTypeId GetNodeTypeId() const override { return kTypeId; }
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetNodePropertyTarget(UInt16 id) override;
    void WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;

    // iBox.
    double GetWidth() const override;
    double GetHeight() const override;
    void SetWidth(double points) override;
    void SetHeight(double points) override;
    void AddContentContinuation(iContentNode& target) override;
    void CopyProperties(const iBox& source) override;
    bool SetBoxProperty(UInt16 id, const PropertyValue& value, Int32 index) override {
        return SetProperty(id, value, index);
    }
    double GetSize(UInt8 direction) const override;
    void SetSize(UInt8 direction, double points) override;
    UInt8 GetHorizontalJustification() const override { return m_horizontal_justification; }
    void SetHorizontalJustification(UInt8 value) override { m_horizontal_justification = value; }
    UInt8 GetVerticalJustification() const override { return m_vertical_justification; }
    void SetVerticalJustification(UInt8 value) override { m_vertical_justification = value; }
    UInt8 GetHorizontalGravity() const override { return m_horizontal_gravity; }
    void SetHorizontalGravity(UInt8 value) override { m_horizontal_gravity = value; }
    UInt8 GetVerticalGravity() const override { return m_vertical_gravity; }
    void SetVerticalGravity(UInt8 value) override { m_vertical_gravity = value; }
    UInt8 GetHorizontalScalability() const override { return m_horizontal_scalability; }
    void SetHorizontalScalability(UInt8 value) override { m_horizontal_scalability = value; }
    UInt8 GetVerticalScalability() const override { return m_vertical_scalability; }
    void SetVerticalScalability(UInt8 value) override { m_vertical_scalability = value; }
    double GetInnerPadding(UInt8 direction) const override;
    void SetInnerPadding(UInt8 direction, double points) override;
    UInt32 GetBackground() const override;
    void SetBackground(UInt32 argb) override;
    const GradientFill* GetBackgroundGradient() const override;
    void SetBackgroundGradient(const GradientFill* gradient) override;
    const ImageDescription* GetBackgroundImage() const override;
    void SetBackgroundImage(const ImageDescription* image) override;
    SimpleTransformation* GetOrCreateTransformation() override;
    void ClearTransformation() override;
    const SimpleTransformation* GetTransformation() const override { return m_transformation; }
    SimpleTransformation* GetTransformation() override { return m_transformation; }
    UInt32 SetBoxFlags(UInt16 mask) override;
    void ClearBoxFlags(UInt16 mask) override { m_box_flags = static_cast<UInt16>(m_box_flags & ~mask); }
    bool HasBoxFlags(UInt16 mask) const override;
    PaddingX4* GetSizeContainer() override { return &m_size; }
    PaddingX4* GetInnerPaddingContainer() override { return &m_inner_padding; }
    const PaddingX4& Size() const noexcept { return m_size; }
    const PaddingX4& InnerPadding() const noexcept { return m_inner_padding; }
    // The outer margins the working copy takes over; nothing here sets them.
    const PaddingX4& Margins() const noexcept { return m_margins; }
    UInt16 BoxFlags() const noexcept { return m_box_flags; }

    // The box's working copy for `context`, linked after `previous`.
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

private:
    // The head of a new chain, holding the box's former children.
    IndirectContentStream* EnsureContentStream();

    PaddingX4 m_size;
    PaddingX4 m_inner_padding;
    PaddingX4 m_margins;
    SimpleTransformation* m_transformation = nullptr;  // owned, from the document allocator
    UInt8 m_horizontal_justification = kDefaultHorizontalJustification;
    UInt8 m_vertical_justification = kDefaultVerticalJustification;
    UInt8 m_horizontal_scalability = kDefaultHorizontalScalability;
    UInt8 m_vertical_scalability = kDefaultVerticalScalability;
    UInt8 m_horizontal_gravity = kDefaultHorizontalGravity;
    UInt8 m_vertical_gravity = kDefaultVerticalGravity;
    UInt16 m_box_flags = 0;
};

// A padding as a nested object under `id`, the sides under 11..14: nothing
// when every side is 0, and every side with `all`.
void WritePadding(KeyValueSerializerBase& out, UInt16 id, const PaddingX4& padding, bool all);

}  // namespace kzr::Layout
