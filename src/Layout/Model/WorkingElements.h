#pragma once
// The small working elements of pagination: the copies of images, references
// and content streams (their data stays with the source), flexible space, and
// the three that have no node: meta nodes (position markers), callback
// elements (run a callback when placed) and the null element (stands for
// nothing; an element hidden in the context yields one).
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

class NullElement : public MutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x10000000;
    static constexpr UInt32 kPlacedResult = 4;

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsNonContent() const override { return true; }
    // "Type" = "NullElement".
    void WriteDebugTree(KeyValueSerializerBase& out) const override;
};

class MutableMetaNode : public MutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x1000000009;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsMarker() const override { return true; }
};

class MutableCallbackElement : public MutableElement {
public:
    void SetCallback(iContentPlacementCallback* callback) noexcept { m_callback = callback; }
    iContentPlacementCallback* GetCallback() const noexcept { return m_callback; }

private:
    iContentPlacementCallback* m_callback = nullptr;  // not owned
};

class FlexibleSpace : public MutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x200000000009;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool IsInline() const override { return true; }

private:
    PaddingX4 m_first;
    PaddingX4 m_second;
};

// Working copies that forward to their source and write its properties with
// flags 0, whatever flags they are given.
class MutableImage : public MutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x400000009;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    const SimpleImage* GetSource() const noexcept { return m_source; }
    void WriteSource(iTreeSerializer& out, UInt32 flags) const;

protected:
    const SimpleImage* m_source = nullptr;
};

class MutableReference : public MutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x40000000000009;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    const SimpleReference* GetSource() const noexcept { return m_source; }
    void WriteSource(iTreeSerializer& out, UInt32 flags) const;

protected:
    const SimpleReference* m_source = nullptr;
};

class MutableIndirectContentStream : public MutableElement {
public:
    static constexpr ElementTypeId kTypeId = 0x200000009;
    ElementTypeId GetTypeId() const override { return kTypeId; }
    const IndirectContentStream* GetSource() const noexcept { return m_source; }
    void WriteSource(iTreeSerializer& out, UInt32 flags) const;

protected:
    const IndirectContentStream* m_source = nullptr;
};

}  // namespace kzr::Layout
