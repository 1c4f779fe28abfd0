#pragma once
// The small working elements of pagination: the copies of images, references
// and content streams (their data stays with the source), flexible space, and
// the three that have no node: meta nodes (position markers), callback
// elements (run a callback when placed) and the null element (stands for
// nothing; an element hidden in the context yields one). Their placement and
// pool slots come with pagination, which derives the placed kinds.
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SettableProperties.h"

namespace kzr::Layout {

class IndirectContentStream;
class PaginationContext;
class ResultBox;
class SimpleImage;
class SimpleReference;

// Runs when its callback element is placed.
class iContentPlacementCallback {
public:
    virtual ~iContentPlacementCallback() = default;
    virtual void Place(PaginationContext* context, iConstElement* next, ResultBox& result) = 0;
};

class NullElement : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x10000000;
    // The result code of placing one.
    static constexpr UInt32 kPlacedResult = 4;

    using iMutableElement::iMutableElement;

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsNonContent() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }
    // "Type" = "NullElement".
    void WriteDebugTree(iTreeSerializer& out) const override;
};

class MutableMetaNode : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x1000000009;
    using iMutableElement::iMutableElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsMarker() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }
};

class MutableCallbackElement : public iMutableElement {
public:
    using iMutableElement::iMutableElement;
    iConstElement* FirstChild() override { return nullptr; }
    void SetCallback(iContentPlacementCallback* callback) noexcept { m_callback = callback; }
    iContentPlacementCallback* GetCallback() const noexcept { return m_callback; }

private:
    iContentPlacementCallback* m_callback = nullptr;  // not owned
};

// How a fill string covers a length: the copies laid end to end and where
// the first one starts. A copy that advances by nothing, or backward, fills
// nothing (and is never divided by).
struct FillPlan {
    Int32 m_copies = 0;
    Int32 m_start_offset = 0;  // length modulo advance
};
FillPlan PlanFill(Int32 length, Int32 advance, Int32 minimum_count);

class FlexibleSpace : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x200000000009;
    using iMutableElement::iMutableElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsInline() const override { return true; }
    iConstElement* FirstChild() override { return nullptr; }

protected:
    PaddingX4 m_first;
    PaddingX4 m_second;
};

// Working copies that forward to their source. Asked to write themselves,
// they write their source's properties with flags 0, whatever flags they get.
class MutableImage : public COWElement<const SimpleImage> {
public:
    static constexpr ElementTypeId kTypeId = 0x400000009;
    using COWElement<const SimpleImage>::COWElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override { return nullptr; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
};

class MutableReference : public COWElement<const SimpleReference> {
public:
    static constexpr ElementTypeId kTypeId = 0x40000000000009;
    using COWElement<const SimpleReference>::COWElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
};

class MutableIndirectContentStream : public COWElement<const IndirectContentStream> {
public:
    static constexpr ElementTypeId kTypeId = 0x200000009;
    using COWElement<const IndirectContentStream>::COWElement;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
};

}  // namespace kzr::Layout
