/*
 * Implements the content tree: elements linked as siblings under nodes that own most of them, with
 * cloning, splitting, property writing, text dumps and destruction. Nodes reach their allocator,
 * style manager and change notifications through one resource provider, which children take from
 * their parent and which must outlive them. Elements live in allocator blocks and must be freed
 * through DestroyContentElement, which finds the block's start from the recorded offset. Recursive
 * walks share a per-thread depth count, while destruction and the text search use explicit stacks.
 * A text dump also shares per-thread state: a map of text-bearing nodes and a flag passed from
 * parent to child.
 */
#include "Layout/Model/ContentNode.h"

#include <unordered_map>
#include <vector>

#include "Common/Allocators.h"
#include "Common/SlabPool.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/FixedContent.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/IndirectContentStream.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleFloatingBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {

namespace {

// Depth of the recursive walks (clone, property and structure writing) on
// this thread: a tree deeper than the layout's nesting limit is refused
// rather than run off the stack.
thread_local UInt32 t_node_walk_depth = 0;

// Counts one level for as long as it lives, so early returns and exceptions restore the count.
// Clone and write walks share it, so a walk started inside another adds to the same depth.
class NodeWalkDepth {
public:
    explicit NodeWalkDepth(const char* what) {
        // The check comes before the increment because no destructor runs for an object whose
        // constructor threw; a count raised first would stay raised on this thread.
        if (t_node_walk_depth >= Limits::kMaxNesting) {
            Common::Report<LayoutException>(KZR_SITE("t_node_walk_depth < Limits::kMaxNesting", KZR_FUNCTION),
                                            "content nested deeper than %u levels: cannot %s it",
                                            unsigned(Limits::kMaxNesting), what);
        }
        ++t_node_walk_depth;
    }
    ~NodeWalkDepth() { --t_node_walk_depth; }
    NodeWalkDepth(const NodeWalkDepth&) = delete;
    NodeWalkDepth& operator=(const NodeWalkDepth&) = delete;
};

bool NodeIsTextBearing(const iConstElement& element) { return element.IsKind(TypeId::kTextBearing); }

// Which nodes of the tree being dumped hold text, found once per dump so
// that the per-node checks stay linear in the size of the tree.
thread_local const std::unordered_map<const iContentElement*, bool>* t_text_nodes = nullptr;
// Set by a parent that found text in the child or after it, so that a child
// does not walk its later siblings again (quadratic in a long list).
thread_local bool t_text_found_by_parent = false;

// True when the element or anything inside it bears text. Walks with an
// explicit stack: no recursion however deep the tree.
bool NodeSubtreeHasText(const iContentElement* element) {
    if (NodeIsTextBearing(*element)) return true;
    // During a dump the answer normally comes from the map; an element that is not in it is walked
    // instead.
    if (t_text_nodes) {
        const auto found = t_text_nodes->find(element);
        if (found != t_text_nodes->end()) return found->second;
    }
    std::vector<const iContentElement*> pending{element};
    while (!pending.empty()) {
        const iContentElement* e = pending.back();
        pending.pop_back();
        if (NodeIsTextBearing(*e)) return true;
        if (const iContentNode* node = e->AsContentNode()) {
            for (const iContentElement* c = node->FirstChild(); c; c = c->NextElement()) pending.push_back(c);
        }
    }
    return false;
}

// Every node below `top` (and `top`) mapped to whether it holds text:
// children after parents in an explicit pre-order, then filled bottom up.
std::unordered_map<const iContentElement*, bool> NodeTextMap(const iContentElement& top) {
    std::vector<const iContentElement*> order{&top};
    // The list grows while it is read, so it is walked by index: a push may move the storage and
    // would invalidate an iterator.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (const iContentNode* node = order[i]->AsContentNode()) {
            for (const iContentElement* c = node->FirstChild(); c; c = c->NextElement()) order.push_back(c);
        }
    }
    std::unordered_map<const iContentElement*, bool> text;
    text.reserve(order.size());
    // Going backwards, children are settled before their parent. For P with children A and B the
    // order is P, A, B, and the map is filled B, A, P, so text[c] is already there when P asks for
    // it.
    for (std::size_t i = order.size(); i-- > 0;) {
        const iContentElement* e = order[i];
        bool has = NodeIsTextBearing(*e);
        if (const iContentNode* node = e->AsContentNode()) {
            for (const iContentElement* c = node->FirstChild(); c && !has; c = c->NextElement()) has = text[c];
        }
        text[e] = has;
    }
    return text;
}

// For each child, whether it or a later sibling (or anything inside them)
// bears text.
std::vector<bool> NodeTextFromHere(const iContentNodeBase& node) {
    std::vector<const iContentElement*> children;
    for (const iContentElement* c = node.FirstChild(); c; c = c->NextElement()) children.push_back(c);
    std::vector<bool> from_here(children.size(), false);
    bool seen = false;
    // A backward pass carries the answer forward: for an image, a text and an image the result is
    // true, true, false.
    for (size_t i = children.size(); i-- > 0;) {
        seen = seen || NodeSubtreeHasText(children[i]);
        from_here[i] = seen;
    }
    return from_here;
}

}  // namespace

// ---- Elements ------------------------------------------------------------

bool iConstElement::CollectPlainRuns(ElementMessages*) { return true; }

bool iConstElement::IsSkipped(const PaginationContext*) const { return false; }

void iConstElement::WriteDebugTree(iTreeSerializer&) const {}

// Only the outermost dump builds the text map; a dump started inside it reuses the one in place.
// The map is a snapshot, so the tree must not change while it is being written.
void iConstElement::WriteTree(StringRef name, KeyValueSerializerBase& target) const {
    TreeSerializer tree(target);
    // A dump that ended in an exception may have left this set on the thread.
    t_text_found_by_parent = false;
    tree.PutString("Type", name);
    tree.StartArray("Children");
    const auto* element = IsKind(TypeId::kContentElement) ? static_cast<const iContentElement*>(this) : nullptr;
    if (element && !t_text_nodes) {
        const std::unordered_map<const iContentElement*, bool> text = NodeTextMap(*element);
        t_text_nodes = &text;
        try {
            WriteDebugTree(tree);
        } catch (...) {
            // The map is a local of this block, so the pointer to it has to be cleared on the
            // failing path as well as the normal one.
            t_text_nodes = nullptr;
            throw;
        }
        t_text_nodes = nullptr;
    } else {
        WriteDebugTree(tree);
    }
    tree.EndArray();
    tree.Finish();
}

// The hidden flags decide even without a context. Tracked changes are consulted only when a
// context is given, and not for elements of the kParagraphTest kind.
bool iContentElement::IsSkipped(const PaginationContext* context) const {
    if (m_flags & (ElementFlags::kHidden | ElementFlags::kHiddenToo)) return true;
    if (!context) return false;
    if (IsKind(TypeId::kParagraphTest)) return false;
    return IsSkippedInContext(*context);
}

// Inserted content is gone in the original view, deleted content in the
// final one; the marked view shows both.
bool iContentElement::IsSkippedInContext(const PaginationContext&) const { return IsHiddenByTrackedChange(*this); }

bool iContentElement::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
        case Prop::Flags:
            // Who owns the element is not the stream's to say: a stream bit
            // would leave it undestroyed, or freed while a change keeps it.
            m_flags = UInt16((value.AsUInt16() & ~ElementFlags::kNotOwned) | (m_flags & ElementFlags::kNotOwned));
            return true;
        case Prop::TrackedInsertion:
        case Prop::TrackedDeletion:
        case Prop::TrackedStyleChange:
            // A plain value here drops what was recorded; the marks themselves
            // arrive as objects through the property target.
            if (SimpleTrackChangesManager* manager = TrackChangesManagerOf(*this)) {
                manager->RemoveChange(this, e_change_none);
            }
            return true;
        default: return false;
    }
}

// Changes the bits silently; SetFlagsNotify is the variant that reports a change. Both return the
// flags after the update.
UInt16 iContentElement::SetFlags(UInt16 mask) { return m_flags |= mask; }

UInt16 iContentElement::ClearFlags(UInt16 mask) { return m_flags &= UInt16(~mask); }

void iContentElement::WriteElementProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool write_all = (flags & WriteFlags::kWriteAll) != 0;
    // Zero flags are written only when everything is asked for, and kNoFlags suppresses them even
    // then.
    if (!(flags & WriteFlags::kNoFlags) && (m_flags != 0 || write_all)) out.PutInt32AtIndex(Prop::Flags, m_flags);
    WriteTrackedChanges(*this, out, flags);
}

// The element must come from this same allocator. Its parent pointer must still be set if it is a
// leaf, because that is the way to the provider that is told of the deletion.
void DestroyContentElement(iContentElement* element, BasicAllocator& allocator) noexcept {
    if (!element) return;
    // Nodes tell their document from their own destructor; leaves are told of here.
    if (!element->AsContentNode()) {
        if (const iContentNodeBase* parent = element->GetParent()) {
            if (iResourceProvider* provider = parent->GetResourceProvider()) provider->NotifyElementDeleted(element);
        }
    }
    // The element may sit inside its block rather than at its start: with an offset of 120 the
    // block begins 120 bytes before it. This is worked out before the destructor runs, since the
    // offset is read from the element.
    char* block = reinterpret_cast<char*>(element) - element->GetAllocationOffset();
    element->~iContentElement();
    allocator.Deallocate(block, __FILE__, __LINE__);
}

bool ElementStructureProps::SetProperty(UInt16 id, const PropertyValue& value, Int32) {
    switch (id) {
        case Prop::Id: m_id = value.AsUInt32(); return true;
        case Prop::Alias: {
            const StringRef alias = value.AsString();
            // An empty string may carry a null data pointer, which std::string::assign does not
            // accept.
            m_alias.assign(alias.data() ? alias.data() : "", alias.size());
            return true;
        }
        default: return false;
    }
}

// ---- Node base -------------------------------------------------------------

iContentNodeBase::iContentNodeBase(iResourceProvider& provider) noexcept : mp_provider(&provider) {}

// A child node starts with its parent's provider and text style.
iContentNodeBase::iContentNodeBase(iContentNodeBase& parent)
    : mp_provider(parent.mp_provider), m_text_style(parent.m_text_style) {}

iContentNodeBase::~iContentNodeBase() {
    // Children first, deepest first, with an explicit stack of the nodes
    // being emptied: each node destroyed here has no children left, so no
    // destructor recurses.
    if (mp_first) {
        BasicAllocator& allocator = Allocator();
        std::vector<iContentNodeBase*> emptying{this};
        while (!emptying.empty()) {
            iContentNodeBase* x = emptying.back();
            // A node stays on the stack until its list is empty, so a node with children is met
            // twice: first to be pushed, then, once emptied, to be destroyed by its parent's turn.
            iContentElement* e = x->mp_first;
            if (!e) {
                x->mp_last = nullptr;
                emptying.pop_back();
                continue;
            }
            if (!e->IsOwnedByParent()) {
                // Not ours to free: its owner destroys it.
                x->mp_first = e->mp_next;
                e->mp_next = nullptr;
                e->mp_parent = nullptr;
                continue;
            }
            iContentNode* node = e->AsContentNode();
            if (node && node->mp_first) {
                emptying.push_back(node);
                continue;
            }
            // The element leaves the list before it is destroyed, so the list never points at
            // freed memory. Only mp_next is cleared: DestroyContentElement still needs mp_parent
            // to report a leaf.
            x->mp_first = e->mp_next;
            e->mp_next = nullptr;
            DestroyContentElement(e, allocator);
        }
    }
    mp_first = mp_last = nullptr;
    if (mp_provider) mp_provider->NotifyChanged();
    DestroyBorders();
    m_text_style.Reset();
    if (mp_struct_props) {
        while (!mp_struct_props->empty()) mp_struct_props->pop_back();
    }
}

BasicAllocator& iContentNodeBase::GetAllocator() const { return mp_provider->Allocator(); }

// A null source creates nothing, so the node may still have no borders afterwards.
iElementBorders* iContentNodeBase::EnsureBorders(const iBoxBorder* source) {
    if (source) GetOrCreateBorders(source);
    return this;
}

iBoxBorder* iContentNodeBase::GetOrCreateBorders(const iBoxBorder* source) {
    if (!mp_borders) {
        void* block = AllocateBlock(sizeof(SimpleBoxBorder));
        // Until construction succeeds nothing owns the block, so it is handed back here if the
        // constructor throws.
        try {
            mp_borders = ::new (block) SimpleBoxBorder();
        } catch (...) {
            FreeBlock(block);
            throw;
        }
    }
    // Borders passed back as their own source are left as they are.
    if (source && source != mp_borders) mp_borders->CopyFrom(*source);
    return mp_borders;
}

void iContentNodeBase::DestroyBorders() noexcept {
    if (!mp_borders) return;
    // The cast yields the start of the complete object, which is the address that was allocated,
    // even if the interface sits elsewhere in it. It needs a live object, so it comes before the
    // destructor.
    void* block = dynamic_cast<void*>(mp_borders);
    mp_borders->~iBoxBorder();
    mp_borders = nullptr;
    FreeBlock(block);
}

void iElementBorders::WriteBordersById(iTreeSerializer& out, UInt32 flags) const {
    if (const iBoxBorder* border = GetBorders()) {
        out.BeginNamedObjectAtIndex(PropertyName(Prop::Borders), Prop::Borders);
        border->WriteProperties(out, flags);
        out.EndNamedObject();
    }
}

void* iContentNodeBase::AllocateBlock(std::size_t size) const {
    return mp_provider->Allocator().Allocate(size, __FILE__, __LINE__);
}

void iContentNodeBase::FreeBlock(void* block) const noexcept {
    mp_provider->Allocator().Deallocate(block, __FILE__, __LINE__);
}

FrugalStyleManager& iContentNodeBase::GetStyleManager() { return mp_provider->StyleManager(); }

const FrugalStyleManager& iContentNodeBase::GetStyleManager() const { return mp_provider->StyleManager(); }

// Reading creates nothing: a node without a style of its own shows the manager's default.
// GetOrCreateTextStyle stores a new style, which later reads then return.
const iTextStyle* iContentNodeBase::GetTextStyle() const {
    if (m_text_style) return m_text_style.TextStyle();
    return &mp_provider->StyleManager().GetDefaultTextStyle();
}

iTextStyle* iContentNodeBase::GetOrCreateTextStyle() {
    if (!m_text_style) m_text_style = mp_provider->StyleManager().NewTextStyle();
    return m_text_style.TextStyle();
}

void iContentNodeBase::OnContentChanged() {
    if (mp_provider) mp_provider->NotifyChanged();
}

iMutableElement* iContentNodeBase::GetMutableFirstChild(PaginationContext& context) {
    return mp_first ? mp_first->AsMutable(nullptr, context) : nullptr;
}

UInt32 iContentNodeBase::StructurePropsCount() const noexcept {
    return mp_struct_props ? UInt32(mp_struct_props->size()) : 0;
}

// The returned reference points into a vector, so adding another entry may move it. Finish with
// one entry before asking for the next.
ElementStructureProps& iContentNodeBase::AddStructureProps() {
    if (!mp_struct_props) mp_struct_props = std::make_unique<std::vector<ElementStructureProps>>();
    if (mp_struct_props->size() >= Limits::kMaxElements) {
        Common::ReportText<LayoutException>(KZR_SITE("size < Limits::kMaxElements", KZR_FUNCTION),
                                            "too many structure properties on one node");
    }
    return mp_struct_props->emplace_back();
}

// Cloning children A and B into this same node appends A' and B' to the list being walked. The
// loop ends after B, the last child at the start; without that bound it would go on cloning its
// own copies.
void iContentNodeBase::CloneChildrenInto(iContentNode& target, UInt32 flags) const {
    NodeWalkDepth depth("clone");
    // Stop at the child that was last when we started: cloning into the own
    // subtree appends children that must not be cloned again.
    const iContentElement* last = mp_last;
    for (iContentElement* e = mp_first; e; e = e->Next()) {
        // The copy being filled may sit in this very list.
        if (e == static_cast<const iContentElement*>(&target)) {
            // The skipped target may itself be the last original child, so the end test is needed
            // here too.
            if (e == last) break;
            continue;
        }
        if (!((flags & CloneFlags::kSkipText) && e->IsKind(TypeId::kTextBearing))) {
            e->CloneInto(target, flags, ChildPosition::End());
        }
        if (e == last) break;
    }
}

// The flags shape this node's own output. Children are written with flags 0, so neither write-all
// nor a suppression reaches below the first level.
void iContentNodeBase::WritePropertiesById(iTreeSerializer& out, UInt32 flags) const {
    const bool write_all = (flags & WriteFlags::kWriteAll) != 0;
    if (!(flags & WriteFlags::kNoBorders)) {
        if (const iBoxBorder* border = mp_borders) {
            out.BeginNamedObjectAtIndex(PropertyName(Prop::Borders), Prop::Borders);
            border->WriteProperties(out, flags);
            out.EndNamedObject();
        } else if (write_all) {
            out.PutNullAtIndex(Prop::Borders);
        }
    }
    if (mp_struct_props) {
        out.BeginNamedObject("StructPropArray", "NestedStructProps");
        out.StartArray("NestedStructProps");
        for (const ElementStructureProps& entry : *mp_struct_props) {
            out.StartObject(StringRef());
            out.PutUInt32AtIndex(Prop::Id, entry.m_id);
            if (!entry.m_alias.empty()) out.PutStringAtIndex(Prop::Alias, entry.m_alias);
            out.EndObject();
        }
        out.EndArray();
        out.EndNamedObject();
    }
    if (flags & WriteFlags::kNoChildren) return;
    // An empty child list is left out unless everything is asked for. The depth guard comes after
    // this, so only nodes that write a child array count as a level.
    if (!write_all && !mp_first) return;
    NodeWalkDepth depth("write");
    out.StartArrayAtIndex(Prop::Children);
    for (const iContentElement* e = mp_first; e; e = e->NextElement()) {
        out.StartObject(StringRef());
        out.PutInt32AtIndex(Prop::Type, Int32(TypeNumber(e->GetTypeId())));
        e->WriteProperties(out, 0);
        out.EndObject();
    }
    out.EndArray();
}

void iContentNodeBase::WriteDebugTree(iTreeSerializer& out) const {
    NodeWalkDepth depth("write the structure of");
    const std::vector<bool> text_from_here = NodeTextFromHere(*this);
    size_t i = 0;
    for (const iContentElement* e = mp_first; e; e = e->NextElement(), ++i) {
        if (text_from_here[i] || NodeIsTextBearing(*e)) {
            // The child is known to have text in it or after it, so it need not search again. The
            // flag is cleared afterwards because a child that is not a node does not consume it.
            t_text_found_by_parent = true;
            e->WriteDebugTree(out);
            t_text_found_by_parent = false;
        }
    }
}

// ---- Nodes -----------------------------------------------------------------

iContentNode::iContentNode(iResourceProvider& provider) noexcept
    : iContentNodeBase(provider), iContentElement(nullptr) {}

iContentNode::iContentNode(iContentNodeBase& parent) : iContentNodeBase(parent), iContentElement(&parent) {}

// Parts added by derived classes are already destroyed here, so the provider cannot rely on them
// while handling this call.
iContentNode::~iContentNode() {
    if (mp_provider) mp_provider->NotifyNodeDeleted(this);
}

// SetFlagsNotify can call back into this method, but only when it changes the flags. On a second
// pass the bit is already set, so the recursion ends.
void iContentNode::OnContentChanged() {
    iContentNodeBase::OnContentChanged();
    SetFlagsNotify(ElementFlags::kContentChanged);
}

void iContentNode::WriteDebugTree(iTreeSerializer& out) const {
    // Nothing without text here or in a later sibling.
    bool has_text = t_text_found_by_parent || NodeSubtreeHasText(this);
    // The parent's answer covers this node only, so it is cleared before the walk goes down into
    // the children.
    t_text_found_by_parent = false;
    for (const iContentElement* s = NextElement(); s && !has_text; s = s->NextElement()) {
        has_text = NodeSubtreeHasText(s);
    }
    if (!has_text) return;
    const std::string type = GetTypeName();
    // A node without a type name opens no object of its own, and its children appear directly in
    // the parent's list.
    if (type.empty()) {
        iContentNodeBase::WriteDebugTree(out);
        return;
    }
    out.StartObject(StringRef());
    out.PutString("Type", type);
    const std::string id = GetStructureId();
    if (!id.empty()) out.PutString("StructureID", id);
    out.StartArray("Children");
    iContentNodeBase::WriteDebugTree(out);
    out.EndArray();
    out.EndObject();
}

// The walk does not stop at the first failure, so that every child gets the chance to add its
// messages.
bool iContentNode::AllChildrenPass(ElementMessages* messages) {
    bool all = true;
    for (iContentElement* e = mp_first; e; e = e->Next()) {
        if (!e->CollectPlainRuns(messages)) all = false;
    }
    return all;
}

bool iContentNode::AnyChildHasFloat() const {
    for (const iContentElement* e = mp_first; e; e = e->NextElement()) {
        if (e->HasFloat()) return true;
    }
    return false;
}

// Notifies only if some bit really changed. The test looks at the whole mask, so a mask holding a
// notifying bit that was already set still notifies when another of its bits changes.
UInt16 iContentNode::SetFlagsNotify(UInt16 mask) {
    const UInt16 before = m_flags;
    m_flags = UInt16(m_flags | mask);
    if (m_flags != before && (mask & ElementFlags::kNotifyMask)) OnContentChanged();
    return m_flags;
}

UInt16 iContentNode::ClearFlagsNotify(UInt16 mask) {
    const UInt16 before = m_flags;
    m_flags = UInt16(m_flags & ~mask);
    if (m_flags != before && (mask & ElementFlags::kNotifyMask)) OnContentChanged();
    return m_flags;
}

// Follows first children while they are indirect streams and returns the innermost. A node that
// begins with a stream, which itself begins with a stream, resolves to the second stream; a node
// with any other first child, or none, resolves to itself. The hop limit also stops a chain that
// loops.
iContentNode* iContentNode::ResolveContentNode() {
    iContentNode* node = this;
    for (UInt32 hops = 0; hops < Limits::kMaxNesting; ++hops) {
        iContentNode* first = AsNode(node->mp_first);
        if (!first || !first->IsKind(TypeId::kIndirectContentStream)) return node;
        node = first;
    }
    Common::ReportText<LayoutException>(KZR_SITE("hops < Limits::kMaxNesting", KZR_FUNCTION),
                                        "content streams continue each other too deeply");
}

// Asking is not free of effects: each StructProps request adds an entry. Borders gives null until
// borders have been created, so create them first.
iSettableProperties* iContentNode::GetNodePropertyTarget(UInt16 id) {
    switch (id) {
        case Prop::Borders: return mp_borders;
        // Each request is the next entry of the list.
        case Prop::StructProps: return &AddStructureProps();
        case Prop::TrackedInsertion:
        case Prop::TrackedDeletion:
        case Prop::TrackedStyleChange: return NewTrackedChangeTarget(*this, id);
        default: return nullptr;
    }
}

bool iContentNode::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    return iContentElement::SetProperty(id, value, index);
}

void iContentNode::WriteNodeProperties(iTreeSerializer& out, UInt32 flags) const {
    WritePropertiesById(out, flags);
    WriteElementProperties(out, flags);
}

// The copy has no children. It goes right after this node when the target holds this node,
// otherwise at the target's end.
iContentNode* iContentNode::CreateSibling(iContentNode& target_parent) {
    const iContentElement* self = this;
    const ChildPosition at = target_parent.Contains(self) ? ChildPosition::After(self) : ChildPosition::End();
    return CloneInto(target_parent, CloneFlags::kNoChildren, at);
}

void iContentNode::FinishClone(iContentNode& clone, UInt32 flags) const {
    if (!(flags & CloneFlags::kNoChildren)) CloneChildrenInto(clone, CloneFlags::ForChildren(flags));
}

// Moves the children after the split point into a new sibling. With children A, B and C, eBefore B
// leaves A here and moves B and C, while eAfter B moves only C. Getting this same node back means
// that no split took place, as when the named element is not a child of this node.
iContentNode* iContentNode::SplitAfter(const ChildPosition& at, iContentNode* target_parent, UInt32 split_flags,
                                       iSplitListener* listener) {
    iContentElement* split = nullptr;
    switch (at.kind) {
        case ChildPosition::eIndex: {
            iContentElement* child = Navigate(at);
            // The indexed child becomes the first one to move. If the index names no child, the
            // split point is the last child and nothing is left to move.
            split = child ? PreviousSibling(child) : mp_last;
            break;
        }
        case ChildPosition::eBefore:
            if (at.element && !Contains(at.element)) return this;
            split = at.element ? PreviousSibling(at.element) : mp_last;
            break;
        case ChildPosition::eAfter:
            if (at.element && !Contains(at.element)) return this;
            split = const_cast<iContentElement*>(at.element);
            break;
        default: return this;
    }
    iContentElement* first_moved = split ? split->mp_next : mp_first;
    const bool force = (split_flags & SplitFlags::kForce) != 0;
    // Without kForce a split that would leave either half empty is declined. With it, an empty
    // first or second half is allowed.
    if (!force && (!split || !first_moved)) return this;

    if (!target_parent && GetParent()) target_parent = GetParent()->AsContentNode();
    if (!target_parent) {
        Common::ReportText<LayoutException>(KZR_SITE("target_parent", KZR_FUNCTION),
                                            "a node without a parent cannot be split");
    }
    // The listener is told before any child moves, so the index refers to the undivided list.
    if (listener) listener->OnSplit(*this, split ? IndexOfChild(split, true, nullptr) : 0);
    iContentNode* second = CreateSibling(*target_parent);
    if (!second) return this;
    if (first_moved) {
        // The children are relinked, not cloned, so pointers to them stay valid. Each needs its
        // parent changed, because Contains and the provider lookup depend on it.
        for (iContentElement* e = first_moved; e; e = e->mp_next) e->mp_parent = second;
        if (second->mp_last) {
            second->mp_last->mp_next = first_moved;
        } else {
            second->mp_first = first_moved;
        }
        // The old tail has to be handed over before mp_last is overwritten below.
        second->mp_last = mp_last;
        if (split) {
            split->mp_next = nullptr;
            mp_last = split;
        } else {
            mp_first = mp_last = nullptr;
        }
        OnContentChanged();
        second->OnContentChanged();
    }
    return second;
}

void iContentNode::DiscardNew(iContentElement* element) noexcept { DestroyContentElement(element, Allocator()); }

// The offset is kept in 16 bits, so the element must begin within the first 32767 bytes of its
// block. DestroyContentElement subtracts it again to find the block.
Int16 iContentNode::OffsetOf(const void* block, const iContentElement* element) {
    const auto offset = reinterpret_cast<const char*>(element) - static_cast<const char*>(block);
    KZR_LAYOUT_ASSERT(offset >= 0 && offset <= 0x7fff);
    return Int16(offset);
}

// ---- Factories -------------------------------------------------------------

SimpleGroup* iContentNode::AddGroup(const ChildPosition& at) { return AddChild<SimpleGroup>(at); }

SimpleBox* iContentNode::AddBox(const ChildPosition& at) { return AddChild<SimpleBox>(at); }

SimpleReference* iContentNode::AddReference(const ChildPosition& at, Int32 form) {
    return AddChild<SimpleReference>(at, form);
}

// The position is checked first, so that an invalid one does not cost the node its existing
// children. If this node already begins with a stream, the new one goes into the innermost stream
// instead.
IndirectContentStream* iContentNode::AddIndirectContentStream(IndirectContentStream& source, const ChildPosition& at) {
    if (!at.IsValid()) return nullptr;
    iContentNode& target = *ResolveContentNode();
    if (target.OwnsChildren()) target.RemoveAllChildren();
    return target.AddChild<IndirectContentStream>(at, source);
}

SimpleFixedContentElement* iContentNode::AddFixedContentElement(const ChildPosition& at) {
    return AddChild<SimpleFixedContentElement>(at);
}

SimpleFloatingBox* iContentNode::AddFloatingBox(const ChildPosition& at) { return AddChild<SimpleFloatingBox>(at); }

SimpleImage* iContentNode::AddImage(const ChildPosition& at) { return AddChild<SimpleImage>(at); }

// ---- Roots and paths -------------------------------------------------------

void* AllocateFromProvider(iResourceProvider& provider, std::size_t size) {
    return provider.Allocator().Allocate(size, __FILE__, __LINE__);
}

void FreeToProvider(iResourceProvider& provider, void* block) noexcept {
    provider.Allocator().Deallocate(block, __FILE__, __LINE__);
}

// The shared pointer takes over the root, and a null root gives a null pointer. The release uses
// the allocator captured here, as the root is gone by the time the record is freed, so the
// allocator must outlive the last holder.
std::shared_ptr<ContentRoot> MakeContentRoot(iContentNode* root) {
    if (!root) return nullptr;
    BasicAllocator* allocator = &root->GetAllocator();
    void* block = allocator->Allocate(sizeof(ContentRoot), __FILE__, __LINE__);
    auto* record = ::new (block) ContentRoot{root};
    auto release = [allocator](ContentRoot* held) noexcept {
        if (held->mp_root) DestroyContentElement(held->mp_root, *allocator);
        held->~ContentRoot();
        allocator->Deallocate(held, __FILE__, __LINE__);
    };
    // On failure the shared pointer runs the release itself.
    return std::shared_ptr<ContentRoot>(record, release);
}

void DestroyRootNode(iContentNode* root) noexcept {
    if (!root) return;
    // The provider is fetched first because it cannot be asked of a destroyed node.
    iResourceProvider* provider = root->GetResourceProvider();
    DestroyContentElement(root, provider->Allocator());
}

// Collects the chain from the element upwards, then reverses it. With three entries only the first
// and third are exchanged; an empty path, from a null element, exchanges none. The hop limit turns
// a looping parent chain into an error instead of an endless walk.
ElementPath::ElementPath(const iContentElement* element) {
    UInt64 hops = 0;
    for (const iContentElement* e = element; e;) {
        if (++hops > Limits::kMaxElements) {
            Common::ReportText<LayoutException>(KZR_SITE("hops <= Limits::kMaxElements", KZR_FUNCTION),
                                                "the parent chain of an element does not end");
        }
        m_path.PushBack(e);
        const iContentNodeBase* parent = e->GetParent();
        // A parent that is not itself a content element ends the path and is not part of it.
        e = parent ? parent->AsContentNode() : nullptr;
    }
    // Root first.
    for (UInt32 i = 0, j = m_path.size(); i + 1 < j; ++i, --j) std::swap(m_path[i], m_path[j - 1]);
}

// Paths are equal when they name the very same elements in the same order; equal content in
// different elements does not count.
bool ElementPath::operator==(const ElementPath& other) const {
    if (m_path.size() != other.m_path.size()) return false;
    for (UInt32 i = 0; i < m_path.size(); ++i) {
        if (m_path[i] != other.m_path[i]) return false;
    }
    return true;
}

}  // namespace kzr::Layout
