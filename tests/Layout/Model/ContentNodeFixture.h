/*
 * Supplies what a content node asks of its document, reduced so that a test can observe
 * allocations and notices. Elements take their memory from the provider's CountingAllocator and
 * give it back when destroyed, so a test destroys its tree first and then reads Live and BadFrees,
 * both zero when ownership was kept. Several provider calls throw, which turns an unexpected
 * dependency into a failed test. The destruction counters of the two element classes are static
 * and run on across tests, so only the difference between two readings means anything.
 */
#pragma once
// A document stand-in for content-node tests: an allocator that hands out
// separate heap blocks and counts them (so a block freed twice or never is
// seen), the change counter and the deletion notices, and two small element
// classes: a node and a leaf whose type ids the test chooses.
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "Common/SlabPool.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/iResourceProvider.h"

namespace kzr::Layout::NodeFixture {

class CountingAllocator : public SlabAllocator {
public:
    CountingAllocator() : SlabAllocator(4096) {}
    // Frees leftover blocks without running destructors on what they hold; leaks have to be read
    // from Live before this.
    ~CountingAllocator() override {
        for (void* block : m_live) std::free(block);
    }

    void* Allocate(std::size_t size, const char*, int) override {
        // malloc(0) may return null, which the next line would take for exhausted memory.
        void* block = std::malloc(size ? size : 1);
        if (!block) throw std::bad_alloc();
        m_live.insert(block);
        ++m_allocations;
        return block;
    }
    void Deallocate(void* block, const char*, int) override {
        if (!block) return;
        // A block not in the set was freed before or came from elsewhere. It is counted and kept
        // from std::free, where a second free would be undefined, so the test can go on and report
        // it.
        if (m_live.erase(block) == 0) {
            ++m_bad_frees;
            return;
        }
        std::free(block);
    }

    std::size_t Live() const { return m_live.size(); }
    UInt32 BadFrees() const { return m_bad_frees; }
    UInt32 Allocations() const { return m_allocations; }

private:
    std::set<void*> m_live;
    UInt32 m_bad_frees = 0;
    UInt32 m_allocations = 0;
};

class TestProvider : public iResourceProvider {
public:
    iFlowDocument* Owner() override { return nullptr; }
    FrugalStyleManager& StyleManager() override { throw std::logic_error("no style manager in this test"); }
    UInt32 NextId() override { return m_next_id++; }
    UInt32 NextNoteNumber() override { return m_next_note++; }
    ContentRootRef RegisterContentRoot(iContentNode*) override { return nullptr; }
    ContentRootRef FindObjectById(UInt32) const override { return nullptr; }
    Int64 ObjectId(const iContentNode*) const override { return -1; }
    SlabAllocator& Allocator() override { return m_allocator; }
    void NotifyChanged() override { ++m_changes; }
    UInt32 ChangeCount() const override { return m_changes; }
    SimpleTrackChangesManager& TrackChangesManager() override {
        // Built on first use, so a test that never touches tracked changes runs without a manager;
        // later calls return the same one.
        if (!mp_tracked) mp_tracked = std::make_unique<SimpleTrackChangesManager>(this);
        return *mp_tracked;
    }
    SimpleCommentManager& CommentManager() override { throw std::logic_error("none"); }
    iPaginationDescription& PaginationDescription() override { throw std::logic_error("none"); }
    const ResourcePolicy& Policy() const override { throw std::logic_error("none"); }
    void NotifyNodeDeleted(iContentNode*) override { ++m_deleted; }
    void NotifyPropertyChanged(iContentNode*, UInt32) override {}
    void NotifyNodeChanged(iContentNode*) override {}

    // Before the allocator: the manager forgets elements, it frees none.
    std::unique_ptr<SimpleTrackChangesManager> mp_tracked;
    // Declared after mp_tracked, so it is destroyed first; any tree built on it must be gone by
    // then.
    CountingAllocator m_allocator;
    UInt32 m_changes = 0;
    UInt32 m_deleted = 0;
    UInt32 m_next_id = 1;
    UInt32 m_next_note = 0;
};

// A node whose type id and name the test sets; it clones as itself.
class TestNode : public iContentNode {
public:
    TestNode(iResourceProvider& provider, ElementTypeId id = TypeId::kContentNode)
        : iContentNode(provider), m_id(id) {}
    TestNode(iContentNodeBase& parent, ElementTypeId id = TypeId::kContentNode, std::string label = {})
        : iContentNode(parent), m_id(id), m_label(std::move(label)) {}
    ~TestNode() override { ++s_destroyed; }

    ElementTypeId GetNodeTypeId() const override { return m_id; }
    iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
    // Empty unless a test sets it; WriteTree then leaves the node out and writes its children in
    // its place.
    std::string GetTypeName() const override { return m_structure_type; }
    iContentNode* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override {
        // The copy is linked first, so a refused position ends the clone with null. The structure
        // type is no constructor argument and is set by hand; the flags go to FinishClone, which
        // settles the children.
        TestNode* copy = target.AddChild<TestNode>(at, m_id, m_label);
        if (!copy) return nullptr;
        copy->m_structure_type = m_structure_type;
        FinishClone(*copy, flags);
        return copy;
    }

    ElementTypeId m_id;
    std::string m_label;
    std::string m_structure_type;
    static inline UInt32 s_destroyed = 0;
};

// A leaf: a text run by default (its id holds the text-bearing bits).
class TestLeaf : public iContentElement {
public:
    TestLeaf(iContentNodeBase* parent, std::string label, ElementTypeId id = TypeId::kTextRun)
        : iContentElement(parent), m_label(std::move(label)), m_id(id) {}
    ~TestLeaf() override { ++s_destroyed; }

    ElementTypeId GetTypeId() const override { return m_id; }
    const iTextStyle* GetTextStyle() const override { return mp_style; }
    iMutableElement* AsMutable(iMutableElement*, PaginationContext&) override { return nullptr; }
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override {
        out.PutStringAtIndex(Prop::Text, m_label);
        WriteElementProperties(out, flags);
    }
    void WriteDebugTree(iTreeSerializer& out) const override {
        out.StartObject(StringRef());
        out.PutString("Type", "TextRun");
        out.PutString("Text", m_label);
        out.EndObject();
    }
    // The copy takes label and id; its style pointer stays null.
    iContentElement* CloneInto(iContentNode& target, UInt32, const ChildPosition& at) override {
        return target.AddChild<TestLeaf>(at, m_label, m_id);
    }

    std::string m_label;
    ElementTypeId m_id;
    const iTextStyle* mp_style = nullptr;
    static inline UInt32 s_destroyed = 0;
};

// The labels of a node's children, in list order, joined by spaces.
inline std::string Labels(const iContentNodeBase& node) {
    std::string out;
    for (const iContentElement* e = node.FirstChild(); e; e = e->NextElement()) {
        if (!out.empty()) out += ' ';
        if (auto* leaf = dynamic_cast<const TestLeaf*>(e)) {
            out += leaf->m_label;
        } else if (auto* inner = dynamic_cast<const TestNode*>(e)) {
            // Unlabelled nodes read as "node"; an empty list gives an empty string.
            out += inner->m_label.empty() ? std::string("node") : inner->m_label;
        }
    }
    return out;
}

}  // namespace kzr::Layout::NodeFixture
