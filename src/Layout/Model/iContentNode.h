#pragma once
// The interfaces of the flow layout's elements: every element (immutable
// content and working copies) is an iConstElement; members of the document
// tree are iContentElements, linked into their parent's child list; nodes
// that own children are iContentNodes, an iContentNodeBase (the child list)
// followed by an iContentElement part.
//
// Elements are allocated from their document's allocator. Each records the
// distance from the start of its allocated object to its element part, so it
// can be freed through that part alone.
#include <memory>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ContentNodeList.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr {
class BasicAllocator;
class KeyValueSerializerBase;
}  // namespace kzr

namespace kzr::Layout {

class iBoxBorder;
class iContentNode;
class iContentNodeBase;
class iMutableElement;
class iResourceProvider;
class iTextStyle;
class iTreeSerializer;
class PaginationContext;

// Element flag bits.
namespace ElementFlags {
constexpr UInt16 kHidden = 0x2;
constexpr UInt16 kContentChanged = 0x20;
// The parent does not own the element: removal unlinks it and never frees it.
constexpr UInt16 kNotOwned = 0x40;
constexpr UInt16 kHiddenToo = 0x400;
// A change of any of these bits advances the document's change counter.
constexpr UInt16 kNotifyMask = 0xF3DD;
}  // namespace ElementFlags

// Flags of WriteProperties.
namespace WriteFlags {
constexpr UInt32 kWriteAll = 0x1;
constexpr UInt32 kNoBorders = 0x2;
constexpr UInt32 kNoChildren = 0x4;
constexpr UInt32 kNoFlags = 0x20;
constexpr UInt32 kNoTrackedChanges = 0x40;
}  // namespace WriteFlags

// Flags of CloneInto and CloneChildrenInto.
namespace CloneFlags {
constexpr UInt32 kSkipText = 0x1;
constexpr UInt32 kNoChildren = 0x2;
constexpr UInt32 kNested = 0x4;
// The clone shares the source's style entry instead of one of its own store.
constexpr UInt32 kSameStyle = 0x8;
constexpr UInt32 kOneLevel = 0x10;
// The flags a node passes to its children's clones.
constexpr UInt32 ForChildren(UInt32 flags) noexcept {
    return ((flags & kOneLevel) ? ((flags & ~kOneLevel) | kNoChildren) : flags) | kNested;
}
}  // namespace CloneFlags

// Flags of SplitAfter: kForce splits even when one side stays empty.
namespace SplitFlags {
constexpr UInt32 kForce = 0x1;
}

// Messages collected by CollectPlainRuns; may be null.
using ElementMessages = std::vector<std::string>;

class iConstElement : public iSettableProperties {
public:
    ~iConstElement() override = default;

    virtual const iConstElement* Next() const = 0;
    virtual ElementTypeId GetTypeId() const { return TypeId::kConstElement; }
    // True when the element (a node: every child) is sound; problems are
    // appended to the messages when given.
    virtual bool CollectPlainRuns(ElementMessages* messages);
    virtual iBoxBorder* GetBorders() const { return nullptr; }
    // The element's working copy for the context, linked after `previous`.
    virtual iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) = 0;
    virtual bool IsSkipped(const PaginationContext* context) const;
    virtual iMutableElement* TryMutable() { return nullptr; }
    // Writes the element's properties by numeric id (flags: WriteFlags).
    virtual void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const = 0;
    // Writes the element's structure (nodes: type, structure id, children).
    virtual void WriteDebugTree(iTreeSerializer& serializer) const;
    // Writes "Type" = name and the structure under "Children" into `target`.
    virtual void WriteTree(StringRef name, KeyValueSerializerBase& target) const;
    virtual bool IsMutable() const { return false; }
    virtual const iContentNode* AsContentNode() const { return nullptr; }
    virtual iContentNode* AsContentNode() { return nullptr; }
    virtual bool AnchorsToLastElement() const { return false; }
    virtual bool IsNonContent() const { return IsMarker(); }
    virtual bool IsMarker() const { return false; }
    virtual bool HasFloat() const { return false; }
    virtual bool IsInline() const { return false; }
    virtual bool IsPageBreak() const { return false; }
    virtual bool IsCarriageReturn() const { return false; }
    virtual const iTextStyle* GetTextStyle() const { return nullptr; }
    // True when the element presents content it does not own (a reference).
    virtual bool SharesContent() const { return false; }

    bool IsKind(ElementTypeId kind) const { return IsKindOf(GetTypeId(), kind); }
};

class iContentElement : public iConstElement {
public:
    // A new element belongs to `parent` (null for a detached one) but is not
    // linked into its list yet.
    explicit iContentElement(iContentNodeBase* parent) noexcept : mp_parent(parent) {}
    iContentElement(const iContentElement&) = delete;
    iContentElement& operator=(const iContentElement&) = delete;
    ~iContentElement() override = default;

    using iConstElement::Next;
    const iConstElement* Next() const override { return mp_next; }
    // The element-level setter: 7 "Flags", 165-167 (drops the element's
    // tracked changes); other ids are not taken.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    bool IsSkipped(const PaginationContext* context) const override;

    virtual iContentElement* Next() { return mp_next; }
    // True when a tracked change hides the element in the view of its
    // document (the paragraph answers for its own mark).
    virtual bool IsSkippedInContext(const PaginationContext& context) const;
    // Links `element` right after this one; null changes nothing.
    virtual iContentElement* InsertAfter(iContentElement* element);
    virtual void SetNext(iContentElement* next) { mp_next = next; }
    virtual void SetParent(iContentNodeBase* parent) { mp_parent = parent; }
    // Copies the element into `target` at the position; returns the copy.
    virtual iContentElement* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) = 0;
    virtual UInt16 SetFlags(UInt16 mask);
    virtual UInt16 ClearFlags(UInt16 mask);
    virtual void OnLinked() {}
    virtual void OnUnlinked() {}

    const iContentElement* NextElement() const noexcept { return mp_next; }
    iContentNodeBase* GetParent() const noexcept { return mp_parent; }
    UInt16 GetFlags() const noexcept { return m_flags; }
    bool IsOwnedByParent() const noexcept { return (m_flags & ElementFlags::kNotOwned) == 0; }
    Int16 GetAllocationOffset() const noexcept { return m_alloc_offset; }
    void SetAllocationOffset(Int16 offset) noexcept { m_alloc_offset = offset; }

protected:
    // The last step of every content element's WriteProperties: "Flags" and
    // the tracked changes.
    void WriteElementProperties(iTreeSerializer& serializer, UInt32 flags) const;

    iContentElement* mp_next = nullptr;
    iContentNodeBase* mp_parent = nullptr;
    Int16 m_alloc_offset = 0;
    UInt16 m_flags = 0;

    friend class iContentNodeBase;
    friend class iContentNode;
};

// Runs an element's destructor and returns its memory to `allocator`, found
// through its allocation offset.
void DestroyContentElement(iContentElement* element, BasicAllocator& allocator) noexcept;

class iElementBorders {
public:
    virtual ~iElementBorders() = default;
    virtual iBoxBorder* GetBorders() const = 0;
    virtual iBoxBorder* GetBorders() = 0;
    virtual iElementBorders* EnsureBorders(const iBoxBorder* source) = 0;
    virtual iBoxBorder* GetOrCreateBorders(const iBoxBorder* source) = 0;
    virtual iBoxBorder* GetMutableBorders() = 0;
    virtual BasicAllocator& GetAllocator() const = 0;
    // Writes the border set under 81 "Borders" when there is one.
    virtual void WriteBordersById(iTreeSerializer& serializer, UInt32 flags) const;
};

class OptionalElementBorders : public iElementBorders {};

// One entry of a node's structure properties: 122 "Id", 123 "Alias".
class ElementStructureProps : public iSettableProperties {
public:
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;

    UInt32 m_id = 0;
    std::string m_alias;
};

class iContentNodeBase : public OptionalElementBorders {
public:
    // A root node of a document.
    explicit iContentNodeBase(iResourceProvider& provider) noexcept;
    // A node made under `parent`: its provider and a counted copy of its
    // text style handle.
    explicit iContentNodeBase(iContentNodeBase& parent);
    iContentNodeBase(const iContentNodeBase&) = delete;
    iContentNodeBase& operator=(const iContentNodeBase&) = delete;
    // Destroys the children without recursion, however deep the tree.
    ~iContentNodeBase() override;

    iBoxBorder* GetBorders() const override { return mp_borders; }
    iBoxBorder* GetBorders() override { return mp_borders; }
    iElementBorders* EnsureBorders(const iBoxBorder* source) override;
    iBoxBorder* GetOrCreateBorders(const iBoxBorder* source) override;
    iBoxBorder* GetMutableBorders() override { return GetOrCreateBorders(nullptr); }
    BasicAllocator& GetAllocator() const override;
    BasicAllocator& Allocator() const { return GetAllocator(); }
    // Destroys and frees the border set; the node has none afterwards.
    void DestroyBorders() noexcept;

    // Borders, structure properties and children (flags: WriteFlags).
    virtual void WritePropertiesById(iTreeSerializer& serializer, UInt32 flags) const;
    virtual void AppendChild(iContentElement* element);
    virtual iResourceProvider* GetResourceProvider() const { return mp_provider; }
    virtual FrugalStyleManager& GetStyleManager();
    virtual const FrugalStyleManager& GetStyleManager() const;
    // The node's text style, or the style manager's default without one.
    virtual const iTextStyle* GetTextStyle() const;
    virtual iTextStyle* GetOrCreateTextStyle();
    const StyleHandle& GetTextStyleHandle() const noexcept { return m_text_style; }
    void SetTextStyleHandle(const StyleHandle& handle) { m_text_style = handle; }
    // Unlinks the child (whose predecessor is `previous`) and destroys it
    // unless the node does not own it.
    virtual void DestroyChild(iContentElement* child, iContentElement* previous);
    virtual void RemoveChild(iContentElement* child);
    // Moves the child to `target` (null: only unlinks it). Refused with
    // LayoutException when `target` lies inside the child.
    virtual void MoveChildTo(iContentElement* child, iContentNode* target, const ChildPosition& at);
    virtual UInt32 IndexOfChild(const iContentElement* child, bool count_all, const PaginationContext* context) const;
    // Makes `new_parent` the only child and moves every former child, in
    // order, to its end; their parent links follow. Refused with
    // LayoutException when `new_parent` is this node, one of its ancestors
    // or lies inside one of its children. Returns the last moved child.
    virtual iContentElement* WrapChildren(iContentNode& new_parent);
    virtual bool IsImmutableNode() const { return true; }
    virtual iContentElement* FirstChild() { return mp_first; }
    virtual bool HasVisibleChildren(bool count_all, const PaginationContext* context) const;
    virtual const iContentElement* FirstChild() const { return mp_first; }
    virtual iContentElement* Navigate(const ChildPosition& at) const;
    virtual const iContentElement* LastChild() const { return mp_last; }
    virtual iContentElement* LastChild() { return mp_last; }
    virtual iMutableElement* GetMutableFirstChild(PaginationContext& context);
    virtual void WriteDebugTree(iTreeSerializer& serializer) const;
    virtual std::string GetTypeName() const { return {}; }
    virtual std::string GetStructureId() const { return {}; }
    // Clones every child in order to the end of `target` (flags:
    // CloneFlags; kSkipText leaves out text runs).
    virtual void CloneChildrenInto(iContentNode& target, UInt32 flags) const;
    virtual void OnContentChanged();
    virtual bool OwnsChildren() const { return true; }
    virtual const iContentNode* AsContentNode() const { return nullptr; }
    virtual iContentNode* AsContentNode() { return nullptr; }

    // Child lists.
    // Inserts at an index: -1 appends, other negative indices count from
    // the end of the visible children, below 0 goes to the front.
    void InsertChildAt(iContentElement* child, Int32 index);
    // Returns the child, or null when nothing was inserted (bad kind, an
    // anchor that is not a child of this node).
    iContentElement* InsertChild(iContentElement* child, const ChildPosition& at);
    iContentElement* PreviousSibling(const iContentElement* child) const;
    bool Contains(const iContentElement* child) const;
    UInt32 CountChildren(bool count_all, const PaginationContext* context) const;
    UInt32 PositionToIndex(const ChildPosition& at, bool count_all, const PaginationContext* context) const;
    // Destroys every owned child; children the node does not own are
    // unlinked only.
    void RemoveAllChildren();
    iContentNodeIterator begin() const noexcept { return iContentNodeIterator(mp_first); }

    UInt32 StructurePropsCount() const noexcept;
    ElementStructureProps& AddStructureProps();
    const std::vector<ElementStructureProps>* GetStructureProps() const noexcept { return mp_struct_props.get(); }

protected:
    // True when the element sits in a child list already.
    static bool IsLinked(const iContentElement& element) noexcept;
    // Unlinks without destroying; tells the provider the child left.
    void UnlinkChild(iContentElement* child, iContentElement* previous);
    // Frees a block of the document allocator.
    void FreeBlock(void* block) const noexcept;
    void* AllocateBlock(std::size_t size) const;

    iBoxBorder* mp_borders = nullptr;
    iContentElement* mp_first = nullptr;
    iContentElement* mp_last = nullptr;
    iResourceProvider* mp_provider = nullptr;
    std::unique_ptr<std::vector<ElementStructureProps>> mp_struct_props;
    // The node's own text style in the document's style store; a counted
    // reference, released when replaced or destroyed.
    StyleHandle m_text_style;

    friend class iContentNode;
};

// Told by SplitAfter where a node is split, before anything moves.
class iSplitListener {
public:
    virtual ~iSplitListener() = default;
    virtual void OnSplit(iContentNode& node, UInt32 split_index) = 0;
};

class SimpleGroup;
class SimpleBox;
class SimpleReference;
class IndirectContentStream;
class SimpleFixedContentElement;
class SimpleFloatingBox;
class SimpleParagraph;
class SimpleImage;
class SimpleTable;

class iContentNode : public iContentNodeBase, public iContentElement {
public:
    // A root node.
    explicit iContentNode(iResourceProvider& provider) noexcept;
    // A node made under `parent` (not yet linked into its list).
    explicit iContentNode(iContentNodeBase& parent);
    ~iContentNode() override;

    // Node operations.
    bool IsImmutableNode() const override { return !IsMutable(); }
    void WriteDebugTree(iTreeSerializer& serializer) const override;
    void OnContentChanged() override;
    bool AllChildrenPass(ElementMessages* messages);
    iBoxBorder* GetBorders() const override { return mp_borders; }
    iBoxBorder* GetBorders() override { return mp_borders; }
    virtual ElementTypeId GetNodeTypeId() const { return TypeId::kContentNode; }
    const iContentNode* AsContentNode() const override { return this; }
    iContentNode* AsContentNode() override { return this; }
    // Exchanges child lists and flag words with `other`.
    virtual void SwapChildren(iContentNode& other);
    // Moves the children of the next sibling (when it is a node) to the end
    // of this node, then `parent` removes the emptied sibling.
    virtual void MergeNextSibling(iContentNodeBase& parent);
    // An empty node of the same class with the same properties, right after
    // this node in `target_parent`.
    virtual iContentNode* CreateSibling(iContentNode& target_parent);
    // Where new children go: into an indirect content stream that is the
    // first child, else here.
    virtual iContentNode* ResolveContentNode();
    virtual UInt16 SetFlagsNotify(UInt16 mask);
    virtual UInt16 ClearFlagsNotify(UInt16 mask);
    virtual bool AnyChildHasFloat() const;
    // Moves the children after the split point into a new sibling made in
    // `target_parent` (null: this node's parent) and returns it; returns
    // this node when nothing is split.
    virtual iContentNode* SplitAfter(const ChildPosition& at, iContentNode* target_parent, UInt32 split_flags,
                                     iSplitListener* listener);
    virtual iSettableProperties* GetNodePropertyTarget(UInt16 id);
    // The common part and then the element part.
    virtual void WriteNodeProperties(iTreeSerializer& serializer, UInt32 flags) const;

    // Element part, forwarded to the node.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override { return GetNodePropertyTarget(id); }
    ElementTypeId GetTypeId() const override { return GetNodeTypeId(); }
    bool CollectPlainRuns(ElementMessages* messages) override { return AllChildrenPass(messages); }
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override {
        WriteNodeProperties(serializer, flags);
    }
    bool HasFloat() const override { return AnyChildHasFloat(); }
    UInt16 SetFlags(UInt16 mask) override { return SetFlagsNotify(mask); }
    UInt16 ClearFlags(UInt16 mask) override { return ClearFlagsNotify(mask); }
    const iTextStyle* GetTextStyle() const override { return iContentNodeBase::GetTextStyle(); }
    bool OwnsChildren() const override { return !SharesContent(); }
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override = 0;

    // Factories: each makes the element in ResolveContentNode(), inserts it
    // at the position and returns it; null for a refused position.
    SimpleGroup* AddGroup(const ChildPosition& at);
    SimpleBox* AddBox(const ChildPosition& at);
    // Form 1 shows another node's content, form 2 its own.
    SimpleReference* AddReference(const ChildPosition& at, Int32 form = 2);
    // Removes the target's children first when it owns them.
    IndirectContentStream* AddIndirectContentStream(IndirectContentStream& source, const ChildPosition& at);
    SimpleFixedContentElement* AddFixedContentElement(const ChildPosition& at);
    SimpleFloatingBox* AddFloatingBox(const ChildPosition& at);
    // With the target's text style handle, or with `style`.
    SimpleParagraph* AddParagraph(const ChildPosition& at);
    SimpleParagraph* AddParagraph(const StyleHandle& style, const ChildPosition& at);
    SimpleImage* AddImage(const ChildPosition& at);
    // An empty table (Tables/SimpleTable.h).
    SimpleTable* AddTable(const ChildPosition& at);

    // Makes a T (a node constructed as T(iContentNodeBase& parent, args...),
    // a leaf as T(iContentNodeBase* parent, args...)) from
    // the document allocator in ResolveContentNode() and inserts it; null
    // for a refused position. Defined in ContentNode.h.
    template <class T, class... Args>
    T* AddChild(const ChildPosition& at, Args&&... args);

    // The first step of every node kind's CloneInto once the copy is made:
    // clones the children (unless kNoChildren) and tells the listeners.
    // Refused with LayoutException beyond the layout's nesting limit.
    void FinishClone(iContentNode& clone, UInt32 flags) const;
    // Writes the element part ("Flags", tracked changes).
    void WriteNodeElementPart(iTreeSerializer& serializer, UInt32 flags) const {
        WriteElementProperties(serializer, flags);
    }

    using iContentElement::Next;

protected:
    // Destroys a new element that could not be inserted.
    void DiscardNew(iContentElement* element) noexcept;
    static Int16 OffsetOf(const void* block, const iContentElement* element);
};

// Element view to node and back.
inline iContentNode* AsNode(iContentElement* element) { return element ? element->AsContentNode() : nullptr; }
inline const iContentNode* AsNode(const iContentElement* element) {
    return element ? element->AsContentNode() : nullptr;
}

}  // namespace kzr::Layout
