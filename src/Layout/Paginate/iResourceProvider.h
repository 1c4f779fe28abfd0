#pragma once
// What a content node sees of the document that owns it: the allocator its
// storage comes from, the shared managers, identifiers and the change
// notifications that keep tracked changes and page caches in step.
#include <memory>

#include "Common/Types.h"

namespace kzr {
class SlabAllocator;
}  // namespace kzr

namespace kzr::Layout {

class iContentElement;
class iContentNode;
class iFlowDocument;
class iPaginationDescription;
class FrugalStyleManager;
class SimpleTrackChangesManager;
class SimpleCommentManager;
class SimpleListManager;
class ResourcePolicy;

// Told about every change of the content tree, in registration order.
class iResourceChangeListener {
public:
    virtual ~iResourceChangeListener() = default;
    // The node is about to be destroyed.
    virtual void NodeDeleted(iContentNode* node) = 0;
    // One property of the node was set.
    virtual void PropertyChanged(iContentNode* node, UInt32 property_id) = 0;
    // The node changed in some other way (children, flags).
    virtual void NodeChanged(iContentNode* node) = 0;
};

// Something its maker attaches to the document's nodes (the document lists
// it and never owns, copies or writes it).
class iNodeAttachment {
public:
    virtual ~iNodeAttachment() = default;
};

// A parentless content node registered with the document under an
// identifier, so that headers, footers and references can name it in a
// property stream; the record owns the node.
struct ContentRoot;
using ContentRootRef = std::shared_ptr<ContentRoot>;

class iResourceProvider {
public:
    virtual ~iResourceProvider() = default;

    virtual iFlowDocument* Owner() = 0;
    virtual FrugalStyleManager& StyleManager() = 0;
    // Post-increment counters that live as long as the document: the first
    // identifier is 1, the first note number 0.
    virtual UInt32 NextId() = 0;
    virtual UInt32 NextNoteNumber() = 0;

    // The registered root of a parentless node: the same one again for a node
    // already registered, else a new one under the largest identifier plus 1.
    // None for the document's root group.
    virtual ContentRootRef RegisterContentRoot(iContentNode* node) = 0;
    // None for 0 and for identifiers never handed out.
    virtual ContentRootRef FindObjectById(UInt32 id) const = 0;
    // -1 for a node with a parent or without identifier, 0 for the root group.
    virtual Int64 ObjectId(const iContentNode* node) const = 0;

    // Every node, section and reference of the document comes from here and
    // goes back here.
    virtual SlabAllocator& Allocator() = 0;

    virtual void NotifyChanged() = 0;
    virtual UInt32 ChangeCount() const = 0;

    // Created on first request; the tracked-change manager is registered as a
    // change listener then.
    virtual SimpleTrackChangesManager& TrackChangesManager() = 0;
    virtual SimpleCommentManager& CommentManager() = 0;
    // The document's lists, made on first request; none where a provider
    // keeps no lists.
    virtual SimpleListManager* GetListManager() { return nullptr; }

    virtual iPaginationDescription& PaginationDescription() = 0;

    // What images, style sheets and fonts of the document may be read from;
    // nothing from files or the network until the caller allows it.
    virtual const ResourcePolicy& Policy() const = 0;

    virtual void NotifyNodeDeleted(iContentNode* node) = 0;
    // A leaf element (a text run, image or signal: no node) is about to be
    // destroyed. Records keyed by its address must go with it, or an element
    // allocated later at the same place inherits them.
    virtual void NotifyElementDeleted(iContentElement* element) { (void)element; }
    virtual void NotifyPropertyChanged(iContentNode* node, UInt32 property_id) = 0;
    virtual void NotifyNodeChanged(iContentNode* node) = 0;

    // The node attachments, in the order added; a provider without a
    // document keeps none.
    virtual void AddNodeAttachment(iNodeAttachment* attachment) { (void)attachment; }
    virtual UInt64 NodeAttachmentCount() const { return 0; }
    // Null past the end.
    virtual iNodeAttachment* NodeAttachmentAt(UInt64 index) const {
        (void)index;
        return nullptr;
    }

    virtual iResourceProvider& ResourceProvider() { return *this; }
};

}  // namespace kzr::Layout
