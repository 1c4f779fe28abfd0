// Content-node child lists, ownership, moves, splitting, cloning and the two
// serialisation entry points, on a document stand-in that counts every
// block of its allocator.
#include "Layout/Model/ContentNode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/ContentNodeFixture.h"
#include "Layout/Model/TreeSerializer.h"

namespace kzr::Layout {
namespace {

using NodeFixture::Labels;
using NodeFixture::TestLeaf;
using NodeFixture::TestNode;
using NodeFixture::TestProvider;

// Each test gets its own provider and root. TearDown destroys the root before it counts, so a test
// passes only if every block it caused, the root's included, was returned once; a test that makes
// a second root or an unowned element has to free it itself.
class ContentNodeTest : public ::testing::Test {
protected:
    void SetUp() override { root = NewRootNode<TestNode>(provider); }
    void TearDown() override {
        DestroyRootNode(root);
        EXPECT_EQ(provider.m_allocator.Live(), 0u) << "blocks left behind";
        EXPECT_EQ(provider.m_allocator.BadFrees(), 0u) << "blocks freed twice or never allocated";
    }

    TestLeaf* Leaf(iContentNode& node, const char* label, ElementTypeId id = TypeId::kTextRun) {
        return node.AddChild<TestLeaf>(ChildPosition::End(), label, id);
    }
    TestNode* Node(iContentNode& node, const char* label, ElementTypeId id = TypeId::kContentNode) {
        return node.AddChild<TestNode>(ChildPosition::End(), id, label);
    }
    // A chain of `depth` nodes below the root, each holding one text leaf.
    TestNode* Chain(UInt32 depth) {
        // The leaf goes in before the node, so the next level is the last child and can be
        // followed with LastChild. Chain(2) gives root: t n, n: t n, and returns the second n,
        // still empty.
        TestNode* at = root;
        for (UInt32 i = 0; i < depth; ++i) {
            Leaf(*at, "t");
            at = Node(*at, "n");
        }
        return at;
    }
    // Children appear under key "5" and the flag word under "7" in the strings the tests expect.
    std::string Json(const iConstElement& element, UInt32 flags) {
        JsonSerializer json(false, false, true);
        InliningTreeSerializer tree(json);
        element.WriteProperties(tree, flags);
        return json.GetJsonText().ToString();
    }

    TestProvider provider;
    TestNode* root = nullptr;
};

// All cases start from a, b, c. A negative index counts from behind the last child: -1 is the end,
// -2 is index 2, and -4 and -9 both land at the front; an index past the end appends. eAfter
// without an anchor means the front. An unknown kind or an anchor from another list is refused.
TEST_F(ContentNodeTest, InsertionPositions) {
    enum Anchor { kNone, kA, kC, kForeign };
    const struct {
        ChildPosition::Kind kind;
        Int32 index;
        Anchor anchor;
        const char* expected;  // null: refused
    } cases[] = {
        {ChildPosition::eIndex, -1, kNone, "a b c x"},
        {ChildPosition::eIndex, -2, kNone, "a b x c"},
        {ChildPosition::eIndex, -4, kNone, "x a b c"},
        {ChildPosition::eIndex, -9, kNone, "x a b c"},
        {ChildPosition::eIndex, 0, kNone, "x a b c"},
        {ChildPosition::eIndex, 1, kNone, "a x b c"},
        {ChildPosition::eIndex, 10, kNone, "a b c x"},
        {ChildPosition::eBefore, 0, kA, "x a b c"},
        {ChildPosition::eBefore, 0, kC, "a b x c"},
        {ChildPosition::eAfter, 0, kNone, "x a b c"},
        {ChildPosition::eAfter, 0, kC, "a b c x"},
        {ChildPosition::Kind(3), 0, kNone, nullptr},
        {ChildPosition::eAfter, 0, kForeign, nullptr},
        {ChildPosition::eBefore, 0, kForeign, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected ? c.expected : "refused") + " kind " + std::to_string(c.kind) +
                     " index " + std::to_string(c.index));
        TestNode* node = Node(*root, "list");
        TestNode* other = Node(*root, "other");
        TestLeaf* a = Leaf(*node, "a");
        Leaf(*node, "b");
        TestLeaf* c_leaf = Leaf(*node, "c");
        TestLeaf* foreign = Leaf(*other, "f");
        const iContentElement* anchors[] = {nullptr, a, c_leaf, foreign};
        const std::size_t live = provider.m_allocator.Live();
        TestLeaf* x = node->AddChild<TestLeaf>(ChildPosition{UInt8(c.kind), c.index, anchors[c.anchor]}, "x");
        if (c.expected) {
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(Labels(*node), c.expected);
            EXPECT_EQ(x->GetParent(), node);
        } else {
            EXPECT_EQ(x, nullptr);
            EXPECT_EQ(Labels(*node), "a b c");
            EXPECT_EQ(Labels(*other), "f");
            // The refused element went back to the allocator.
            EXPECT_EQ(provider.m_allocator.Live(), live);
        }
        // The tail pointer follows every insertion.
        EXPECT_EQ(node->LastChild()->NextElement(), nullptr);
        root->RemoveAllChildren();
    }
}

// The Boolean argument of the counting calls says whether hidden children count: with b hidden, c
// has index 2 among all and 1 among the visible.
TEST_F(ContentNodeTest, LookupsCountingAndRemoval) {
    TestLeaf* a = Leaf(*root, "a");
    TestLeaf* b = Leaf(*root, "b");
    TestLeaf* c = Leaf(*root, "c");
    b->SetFlags(ElementFlags::kHiddenToo);
    EXPECT_TRUE(b->IsSkipped(nullptr));
    EXPECT_EQ(root->CountChildren(true, nullptr), 3u);
    EXPECT_EQ(root->CountChildren(false, nullptr), 2u);
    EXPECT_EQ(root->IndexOfChild(c, true, nullptr), 2u);
    EXPECT_EQ(root->IndexOfChild(c, false, nullptr), 1u);
    EXPECT_EQ(root->IndexOfChild(a, true, nullptr), 0u);
    // Sits two levels below root, so it is no child of it. IndexOfChild answers 0 for it, the same
    // as for the first child, and a caller cannot tell the two apart.
    TestNode* stranger = Node(*Node(*root, "o"), "s");
    EXPECT_EQ(root->IndexOfChild(stranger, true, nullptr), 0u);
    EXPECT_EQ(root->Navigate(ChildPosition::At(1)), b);
    EXPECT_EQ(root->Navigate(ChildPosition::At(9)), nullptr);
    EXPECT_EQ(root->Navigate(ChildPosition::Before(c)), b);
    EXPECT_EQ(root->Navigate(ChildPosition::After(a)), b);
    // Hidden children count as one past for positions counted visibly.
    EXPECT_EQ(root->PositionToIndex(ChildPosition::After(b), false, nullptr), 1u);
    EXPECT_EQ(root->PositionToIndex(ChildPosition::After(b), true, nullptr), 2u);
    // root has four children by now (a, b, c, o), so -1 gives 4, one past the last.
    EXPECT_EQ(root->PositionToIndex(ChildPosition::At(-1), true, nullptr), 4u);

    root->RemoveChild(stranger);  // not a child: nothing
    root->DestroyChild(c, a);     // not its predecessor: nothing
    // A null predecessor claims that b is the first child; a precedes it, so nothing happens.
    root->DestroyChild(b, nullptr);
    root->InsertChildAt(b, 0);    // linked already: nothing
    // The only child of another node is linked too.
    EXPECT_EQ(root->InsertChild(stranger, ChildPosition::End()), nullptr);
    root->AppendChild(stranger);
    EXPECT_EQ(Labels(*root), "a b c o");
    root->RemoveChild(root->LastChild());
    // Removing the tail must move LastChild back to the predecessor, or a later append would hang
    // on a freed element.
    EXPECT_EQ(root->LastChild(), c);
    root->RemoveChild(c);
    EXPECT_EQ(root->LastChild(), b);
    EXPECT_EQ(b->NextElement(), nullptr);
    EXPECT_EQ(Labels(*root), "a b");
    root->RemoveChild(a);
    root->RemoveChild(b);
    EXPECT_EQ(root->FirstChild(), nullptr);
    EXPECT_EQ(root->LastChild(), nullptr);
    EXPECT_FALSE(root->HasVisibleChildren(true, nullptr));
}

// kNotOwned separates linking from lifetime: RemoveChild, RemoveAllChildren and the holder's
// destructor clear the element's links but leave its memory alone.
TEST_F(ContentNodeTest, ChildrenNotOwnedAreUnlinkedNeverFreed) {
    TestNode* node = Node(*root, "holder");
    // An element whose memory belongs to someone else, linked with 0x40.
    void* block = provider.m_allocator.Allocate(sizeof(TestLeaf), __FILE__, __LINE__);
    // Constructing it with a parent does not link it; InsertChild below does, and would return
    // null for an element already linked.
    auto* shared = ::new (block) TestLeaf(node, "shared");
    shared->SetFlags(ElementFlags::kNotOwned);
    const UInt32 destroyed = TestLeaf::s_destroyed;

    ASSERT_TRUE(node->InsertChild(shared, ChildPosition::End()));
    node->RemoveChild(shared);
    EXPECT_EQ(shared->GetParent(), nullptr);
    EXPECT_EQ(shared->NextElement(), nullptr);

    // The removal cleared the parent, so it is set again before each new insertion.
    shared->SetParent(node);
    Leaf(*node, "own");
    ASSERT_TRUE(node->InsertChild(shared, ChildPosition::At(0)));
    node->RemoveAllChildren();
    EXPECT_EQ(shared->GetParent(), nullptr);

    shared->SetParent(node);
    Leaf(*node, "own");
    ASSERT_TRUE(node->InsertChild(shared, ChildPosition::At(0)));
    root->RemoveChild(node);  // the holder's destructor
    // One "own" leaf went with RemoveAllChildren, the second with the holder.
    EXPECT_EQ(TestLeaf::s_destroyed, destroyed + 2) << "only the two owned leaves go";
    EXPECT_EQ(shared->GetParent(), nullptr);

    // Its owner frees it once.
    DestroyContentElement(shared, provider.m_allocator);
    EXPECT_EQ(TestLeaf::s_destroyed, destroyed + 3);
}

// One stack frame per level would overflow the stack at this depth, so the release has to walk the
// tree with a loop.
TEST_F(ContentNodeTest, DestroyingAVeryDeepTreeDoesNotRecurse) {
    const UInt32 depth = 200000;
    Chain(depth);
    const UInt32 nodes = TestNode::s_destroyed;
    const UInt32 leaves = TestLeaf::s_destroyed;
    root->RemoveAllChildren();
    EXPECT_EQ(TestNode::s_destroyed - nodes, depth);
    EXPECT_EQ(TestLeaf::s_destroyed - leaves, depth);
    EXPECT_EQ(provider.m_allocator.Live(), 1u);  // the root
    // And again through the destructor of the root itself.
    Chain(depth);
}

// Cloning and writing are bounded by Limits::kMaxNesting and throw on a deeper tree, unlike
// destruction, which has no way to refuse and must accept any depth.
TEST_F(ContentNodeTest, CloneAndWriteRefuseTreesDeeperThanTheLimit) {
    TestNode* target = NewRootNode<TestNode>(provider);
    Chain(200000);
    auto* top = static_cast<TestNode*>(root->LastChild());
    EXPECT_THROW(top->CloneInto(*target, 0, ChildPosition::End()), LayoutException);
    EXPECT_THROW(Json(*root, 0), LayoutException);
    JsonSerializer json(false, false, true);
    EXPECT_THROW(root->WriteTree("Document", json), LayoutException);
    // A fresh target follows for the second half, so nothing the refused clone may have left
    // counts as a level.
    DestroyRootNode(target);

    // Within the limit all three work.
    root->RemoveAllChildren();
    target = NewRootNode<TestNode>(provider);
    // With root above and the leaf below, the tree is exactly kMaxNesting levels deep.
    TestNode* deepest = Chain(Limits::kMaxNesting - 2);
    Leaf(*deepest, "end");
    static_cast<TestNode*>(root->LastChild())->CloneInto(*target, 0, ChildPosition::End());
    UInt32 levels = 0;
    // Counts target and the cloned nodes: 1 + (kMaxNesting - 2). AsNode gives null for the final
    // leaf and ends the walk.
    for (iContentNode* at = target; at; at = AsNode(at->LastChild())) ++levels;
    EXPECT_EQ(levels, Limits::kMaxNesting - 1);
    EXPECT_NE(Json(*root, 0).find("\"end\""), std::string::npos);
    DestroyRootNode(target);
}

// The tree is one line, root > a > b > c > leaf, so each node is an ancestor of those after it.
// Linking an ancestor below its descendant would close a loop that no walk could leave, so each
// attempt must throw before any pointer changes.
TEST_F(ContentNodeTest, MovesThatWouldMakeCyclesAreRefused) {
    TestNode* a = Node(*root, "a");
    TestNode* b = Node(*a, "b");
    TestNode* c = Node(*b, "c");
    TestLeaf* leaf = Leaf(*c, "leaf");
    auto expect_tree_unchanged = [&] {
        EXPECT_EQ(Labels(*root), "a");
        EXPECT_EQ(Labels(*a), "b");
        EXPECT_EQ(Labels(*b), "c");
        EXPECT_EQ(Labels(*c), "leaf");
        EXPECT_EQ(a->GetParent(), root);
        EXPECT_EQ(c->GetParent(), b);
    };
    EXPECT_THROW(root->MoveChildTo(a, c, ChildPosition::End()), LayoutException);
    EXPECT_THROW(root->MoveChildTo(a, a, ChildPosition::End()), LayoutException);
    expect_tree_unchanged();
    // In both directions c would receive b, its own parent.
    EXPECT_THROW(a->SwapChildren(*c), LayoutException);
    EXPECT_THROW(c->SwapChildren(*a), LayoutException);
    expect_tree_unchanged();
    // Wrapping puts the wrapper under the node, so a would become b's child while it holds b. In
    // the next call c would have to take in a, which lies above it.
    EXPECT_THROW(b->WrapChildren(*a), LayoutException);
    EXPECT_THROW(root->WrapChildren(*c), LayoutException);
    EXPECT_THROW(c->WrapChildren(*c), LayoutException);
    expect_tree_unchanged();
    // The detached root linked below its own descendant.
    EXPECT_THROW(c->AppendChild(root), LayoutException);
    // root has no parent, so it does not count as linked already; it is its place above c that
    // makes these calls fail.
    EXPECT_THROW(c->InsertChild(root, ChildPosition::At(0)), LayoutException);
    EXPECT_THROW(root->AppendChild(root), LayoutException);
    expect_tree_unchanged();

    // A move elsewhere is fine and relinks.
    c->MoveChildTo(leaf, a, ChildPosition::At(0));
    EXPECT_EQ(Labels(*a), "leaf b");
    EXPECT_EQ(leaf->GetParent(), a);
    EXPECT_EQ(c->FirstChild(), nullptr);
}

// Both calls move whole lists without copying elements, so each moved child's parent pointer has
// to follow; a and c are the same objects before and after.
TEST_F(ContentNodeTest, SwapAndMergeRelinkTheChildren) {
    TestNode* x = Node(*root, "x");
    TestNode* y = Node(*root, "y");
    TestLeaf* a = Leaf(*x, "a");
    Leaf(*x, "b");
    TestLeaf* c = Leaf(*y, "c");
    x->SetFlags(0x1);
    x->SwapChildren(*y);
    EXPECT_EQ(Labels(*x), "c");
    EXPECT_EQ(Labels(*y), "a b");
    EXPECT_EQ(c->GetParent(), x);
    EXPECT_EQ(a->GetParent(), y);
    EXPECT_TRUE(y->GetFlags() & 0x1) << "the flag words go with the lists";

    Leaf(*root, "after");
    // y is the next sibling: its children go to the end of x and y itself leaves root, which is
    // passed as the list holding both.
    x->MergeNextSibling(*root);
    EXPECT_EQ(Labels(*root), "x after");
    EXPECT_EQ(Labels(*x), "c a b");
    EXPECT_EQ(a->GetParent(), x);
    EXPECT_EQ(x->LastChild()->NextElement(), nullptr);
    // The next sibling is no node: nothing happens.
    x->MergeNextSibling(*root);
    EXPECT_EQ(Labels(*root), "x after");
}

TEST_F(ContentNodeTest, WrapChildrenRelinksTheMovedChildren) {
    TestLeaf* a = Leaf(*root, "a");
    TestNode* n = Node(*root, "n");
    TestLeaf* b = Leaf(*root, "b");
    // Already a child of root, so the wrapping must leave it out of its own contents; the result
    // is the last child moved, here b.
    TestNode* box = Node(*root, "box");
    EXPECT_EQ(root->WrapChildren(*box), b);
    EXPECT_EQ(Labels(*root), "box");
    EXPECT_EQ(Labels(*box), "a n b");
    EXPECT_EQ(box->LastChild(), b);
    for (const iContentElement* e : {static_cast<iContentElement*>(a), static_cast<iContentElement*>(n),
                                     static_cast<iContentElement*>(b)}) {
        EXPECT_EQ(e->GetParent(), box);
    }
    const ElementPath path(a);
    ASSERT_EQ(path.Size(), 3u);
    EXPECT_EQ(path[0], root);
    EXPECT_EQ(path[1], box);

    // A wrapper linked in another node leaves it.
    TestNode* other = Node(*root, "other");
    TestNode* wrapper = Node(*other, "wrapper");
    Leaf(*other, "o");
    box->WrapChildren(*wrapper);
    EXPECT_EQ(Labels(*other), "o");
    EXPECT_EQ(Labels(*box), "wrapper");
    EXPECT_EQ(wrapper->GetParent(), box);
    EXPECT_EQ(a->GetParent(), wrapper);
}

class ContentNodeSplitRecorder : public iSplitListener {
public:
    void OnSplit(iContentNode&, UInt32 split_index) override { indices.push_back(split_index); }
    std::vector<UInt32> indices;
};

// Index n keeps the first n children, so index 2 and eAfter b are the same split. A split that
// would leave one half empty is not made unless kForce asks for it, and a position of unknown kind
// stays refused even then.
TEST_F(ContentNodeTest, SplitAfterMovesTheTailIntoANewSibling) {
    const struct {
        ChildPosition::Kind kind;
        Int32 index;
        int anchor;  // -1: none, else the index of a child
        UInt32 split_flags;
        const char* first;
        const char* second;  // null: nothing split
        // The index passed to OnSplit is that of the last child that stays: 1 for "a b" and "c d".
        // A forced split with nothing left in front reports 0 as well, so 0 alone does not say
        // whether a child stayed. Here -1 marks no call.
        Int32 listener_index;
    } cases[] = {
        {ChildPosition::eAfter, 0, 1, 0, "a b", "c d", 1},
        {ChildPosition::eIndex, 2, -1, 0, "a b", "c d", 1},
        {ChildPosition::eBefore, 0, 3, 0, "a b c", "d", 2},
        {ChildPosition::eAfter, 0, 3, 0, "a b c d", nullptr, -1},
        {ChildPosition::eIndex, 0, -1, 0, "a b c d", nullptr, -1},
        {ChildPosition::eIndex, 99, -1, 0, "a b c d", nullptr, -1},
        {ChildPosition::eAfter, 0, 3, SplitFlags::kForce, "a b c d", "", 3},
        {ChildPosition::eIndex, 0, -1, SplitFlags::kForce, "", "a b c d", 0},
        {ChildPosition::Kind(5), 0, -1, SplitFlags::kForce, "a b c d", nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " | " + (c.second ? c.second : "none"));
        TestNode* p = Node(*root, "p");
        Leaf(*root, "after");
        std::vector<TestLeaf*> kids;
        for (const char* label : {"a", "b", "c", "d"}) kids.push_back(Leaf(*p, label));
        ContentNodeSplitRecorder listener;
        const ChildPosition at{UInt8(c.kind), c.index, c.anchor < 0 ? nullptr : kids[c.anchor]};
        iContentNode* second = p->SplitAfter(at, nullptr, c.split_flags, &listener);
        EXPECT_EQ(Labels(*p), c.first);
        if (!c.second) {
            // An unsplit node is returned itself, so a caller compares the result with the node to
            // see whether a split took place.
            EXPECT_EQ(second, p);
            EXPECT_EQ(Labels(*root), "p after");
            EXPECT_TRUE(listener.indices.empty());
        } else {
            ASSERT_NE(second, p);
            EXPECT_EQ(Labels(*root), "p p after") << "placed right after the node";
            EXPECT_EQ(Labels(*second), c.second);
            for (const iContentElement* e = second->FirstChild(); e; e = e->NextElement()) {
                EXPECT_EQ(e->GetParent(), second);
            }
            ASSERT_EQ(listener.indices.size(), 1u);
            EXPECT_EQ(Int32(listener.indices[0]), c.listener_index);
            // The first half must end at its new last child; after a forced split at 0 it has
            // none.
            EXPECT_EQ(p->LastChild() ? p->LastChild()->NextElement() : nullptr, nullptr);
        }
        root->RemoveAllChildren();
    }
}

// g holds a leaf and a node with two leaves, so copies of one level and of two look different.
// kOneLevel clones h without its contents; kSkipText drops text leaves at both levels and keeps
// the image, whose type id is not a text one.
TEST_F(ContentNodeTest, CloneFlagsSelectWhatIsCopied) {
    TestNode* g = Node(*root, "g");
    Leaf(*g, "t");
    TestNode* h = Node(*g, "h");
    Leaf(*h, "u");
    Leaf(*h, "img", TypeId::kImage);
    const struct {
        UInt32 flags;
        const char* children;
        const char* grandchildren;  // of the cloned h; null when h is not cloned
    } cases[] = {
        {0, "t h", "u img"},
        {CloneFlags::kNoChildren, "", nullptr},
        {CloneFlags::kOneLevel, "t h", ""},
        {CloneFlags::kSkipText, "h", "img"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        TestNode* target = NewRootNode<TestNode>(provider);
        iContentNode* copy = g->CloneInto(*target, c.flags, ChildPosition::End());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetParent(), target);
        EXPECT_EQ(Labels(*copy), c.children);
        iContentNode* h_copy = AsNode(copy->LastChild());
        if (c.grandchildren) {
            ASSERT_NE(h_copy, nullptr);
            EXPECT_EQ(Labels(*h_copy), c.grandchildren);
        }
        DestroyRootNode(target);
    }
    // Into its own list: the clone is not cloned again.
    iContentNode* copy = g->CloneInto(*g, 0, ChildPosition::End());
    EXPECT_EQ(Labels(*g), "t h g");
    EXPECT_EQ(Labels(*copy), "t h");
}

// The counter moves only when a counted bit changes its value; setting 0x1 a second time adds
// nothing.
TEST_F(ContentNodeTest, FlagsNotifyOnlyForTheCountedBits) {
    TestNode* n = Node(*root, "n");
    const UInt32 start = provider.m_changes;
    n->SetFlags(ElementFlags::kContentChanged);
    EXPECT_EQ(provider.m_changes, start);
    n->SetFlags(0x1);
    EXPECT_EQ(provider.m_changes, start + 1);
    n->SetFlags(0x1);
    EXPECT_EQ(provider.m_changes, start + 1);
    n->ClearFlags(0x1);
    EXPECT_EQ(provider.m_changes, start + 2);
    // A structural change marks the node changed.
    n->ClearFlags(ElementFlags::kContentChanged);
    Leaf(*n, "x");
    EXPECT_TRUE(n->GetFlags() & ElementFlags::kContentChanged);
    // The flag word set as a property.
    const double word = 0x402;
    EXPECT_TRUE(n->SetProperty(Prop::Flags, PropertyValue::Number(word), 0));
    // The property replaces the whole word: the change bit left by adding x is gone.
    EXPECT_EQ(n->GetFlags(), 0x402);
    EXPECT_TRUE(n->IsSkipped(nullptr));
    EXPECT_FALSE(n->SetProperty(Prop::Text, PropertyValue::Number(word), 0));
}

// An iterator may rest at the end, but using it there throws instead of reading through a null
// pointer.
TEST_F(ContentNodeTest, IteratorPastTheEndIsAnAssertion) {
    Leaf(*root, "a");
    iContentNodeIterator it = root->begin();
    EXPECT_EQ(static_cast<TestLeaf*>(it.Get())->m_label, "a");
    ++it;
    EXPECT_TRUE(it.AtEnd());
    try {
        (void)it->GetFlags();
        FAIL() << "dereferenced past the end";
    } catch (const LayoutAssertException& e) {
        EXPECT_STREQ(e.GetConditionalExpression(), "(m_current)");
    }
}

TEST_F(ContentNodeTest, PropertiesOfNodesAndChildren) {
    TestNode* empty = Node(*root, "empty");
    // Flags 0 leaves out what is empty or zero; kWriteAll writes each such property as null, [] or
    // 0, and the exclusion flags win over kWriteAll.
    EXPECT_EQ(Json(*empty, 0), "{}");
    EXPECT_EQ(Json(*empty, WriteFlags::kWriteAll),
              R"({"81":null,"5":[],"7":0,"165":null,"166":null,"167":null})");
    EXPECT_EQ(Json(*empty, WriteFlags::kWriteAll | WriteFlags::kNoBorders | WriteFlags::kNoChildren |
                               WriteFlags::kNoFlags | WriteFlags::kNoTrackedChanges),
              "{}");

    TestNode* n = Node(*root, "n");
    Leaf(*n, "a");
    Node(*n, "inner", TypeId::kGroup);
    // Adding the two children has already set the change bit 32, so the word becomes 33, the value
    // under key "7" below.
    n->SetFlags(0x1);
    // Structure properties as a reader feeds them: one target per entry.
    iSettableProperties* props = n->GetPropertyTarget(Prop::StructProps);
    ASSERT_NE(props, nullptr);
    const double id = 5;
    EXPECT_TRUE(props->SetProperty(Prop::Id, PropertyValue::Number(id), 0));
    EXPECT_TRUE(props->SetProperty(Prop::Alias, PropertyValue::String("P"), 0));
    EXPECT_FALSE(props->SetProperty(Prop::Name, PropertyValue::String("P"), 0));
    // Asking for the target again opens a second entry instead of returning to the first, which is
    // why the written array ends with an entry that has only an id.
    n->GetPropertyTarget(Prop::StructProps)->SetProperty(Prop::Id, PropertyValue::Number(id), 0);
    EXPECT_EQ(n->StructurePropsCount(), 2u);
    // Children are written with flags 0 whatever the node was given.
    EXPECT_EQ(Json(*n, 0),
              R"({"NestedStructProps":{"NestedStructProps":[{"122":5,"123":"P"},{"122":5}]},)"
              R"("5":[{"1":7,"4":"a"},{"1":8}],"7":33})");
}

TEST_F(ContentNodeTest, TrackedChangesOfANodeComeAndGoThroughItsProperties) {
    TestNode* n = Node(*root, "n");
    EXPECT_EQ(n->GetPropertyTarget(Prop::Borders), nullptr);
    iSettableProperties* insertion = n->GetPropertyTarget(Prop::TrackedInsertion);
    ASSERT_NE(insertion, nullptr);
    insertion->SetProperty(Prop::Author, PropertyValue::String("Ann"), 0);
    // A mark needs its date as well as its author.
    const double date = 1;
    insertion->SetProperty(Prop::Date, PropertyValue::Number(date), 0);
    // The fields arrive one at a time at the target; after this call the mark is found in the
    // tracked-changes manager under the node.
    insertion->EndProperties();
    ASSERT_NE(provider.TrackChangesManager().GetInsertionChange(n), nullptr);
    const std::string written = Json(*n, 0);
    EXPECT_NE(written.find("\"165\":{"), std::string::npos) << written;
    // The mark also flags the node changed.
    EXPECT_EQ(Json(*n, WriteFlags::kNoTrackedChanges), R"({"7":32})");

    // A plain value drops the recorded marks.
    EXPECT_TRUE(n->SetProperty(Prop::TrackedDeletion, PropertyValue(), 0));
    // The plain value was set on the deletion property, yet the insertion mark is gone: the node's
    // marks are dropped together, not by kind.
    EXPECT_EQ(provider.TrackChangesManager().GetInsertionChange(n), nullptr);
    EXPECT_EQ(Json(*n, WriteFlags::kNoFlags), "{}");
}

// A named node is written once text is reached in it or after it: Empty appears because "world"
// follows, Table does not because only an image comes. The unnamed t adds no level, so "hello"
// sits directly in Section.
TEST_F(ContentNodeTest, StructureIsWrittenWhereTextIs) {
    TestNode* section = Node(*root, "s");
    section->m_structure_type = "Section";
    TestNode* transparent = Node(*section, "t");
    Leaf(*transparent, "hello");
    TestNode* before_text = Node(*root, "b");
    before_text->m_structure_type = "Empty";
    TestNode* text_after = Node(*root, "x");
    text_after->m_structure_type = "Part";
    Leaf(*text_after, "world");
    TestNode* no_text = Node(*root, "n");
    no_text->m_structure_type = "Table";
    Leaf(*no_text, "img", TypeId::kImage);

    JsonSerializer json(false, false, true);
    root->WriteTree("Document", json);
    EXPECT_EQ(json.GetJsonText().ToString(),
              R"({"Type":"Document","Children":[)"
              R"({"Type":"Section","Children":[{"Type":"TextRun","Text":"hello"}]},)"
              R"({"Type":"Empty","Children":[]},)"
              R"({"Type":"Part","Children":[{"Type":"TextRun","Text":"world"}]}]})");
}

// Random edits (insert, move, wrap, split, swap, merge, clone, remove) keep
// a tree: every list ends at its last child, every child names its parent,
// nothing is reached twice, and when it goes every block returns to the
// allocator once.
// The tree's elements in pre-order; fails the test on a broken invariant.
std::vector<iContentElement*> RandomTreeCheck(iContentNode& root) {
    // An explicit stack keeps deep trees from recursing. The children of one node are listed
    // together, and the inner node found last is opened next.
    std::vector<iContentElement*> all;
    std::unordered_set<const iContentElement*> seen;
    std::vector<iContentNode*> pending{&root};
    while (!pending.empty()) {
        iContentNode* node = pending.back();
        pending.pop_back();
        const iContentElement* last = nullptr;
        for (iContentElement* e = node->FirstChild(); e; e = e->Next()) {
            // A second visit means a loop or a shared child; the walk stops at once, since a loop
            // would never end.
            if (!seen.insert(e).second) {
                ADD_FAILURE() << "an element is reached twice";
                return all;
            }
            EXPECT_EQ(e->GetParent(), static_cast<iContentNodeBase*>(node));
            all.push_back(e);
            if (iContentNode* inner = e->AsContentNode()) pending.push_back(inner);
            last = e;
        }
        EXPECT_EQ(node->LastChild(), last);
    }
    return all;
}

// The seed fixes the sequence of random numbers, and the trace names the seed of a failure. The
// provider is new for each seed, so the counts at the end belong to one tree.
TEST(ContentNodeRandomTest, EditsKeepATree) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        TestProvider provider;
        {
            TestNode* root = NewRootNode<TestNode>(provider);
            std::mt19937 random(seed);
            auto pick = [&](const std::vector<iContentElement*>& from) -> iContentElement* {
                return from.empty() ? nullptr : from[random() % from.size()];
            };
            auto pick_node = [&](const std::vector<iContentElement*>& from) -> iContentNode* {
                // root is in the list from the start, so there is a node to pick even in an empty
                // tree.
                std::vector<iContentNode*> nodes{root};
                for (iContentElement* e : from) {
                    if (iContentNode* n = e->AsContentNode()) nodes.push_back(n);
                }
                return nodes[random() % nodes.size()];
            };
            for (int step = 0; step < 1000; ++step) {
                // Collected anew at each step: an earlier edit may have destroyed elements, and
                // pointers kept from before would dangle.
                std::vector<iContentElement*> all = RandomTreeCheck(*root);
                if (::testing::Test::HasFailure()) break;
                // Clones can double the tree in one step; dropping root's first child with all
                // below it keeps the walk short. This uses up the step.
                if (all.size() > 400) {
                    root->RemoveChild(root->FirstChild());
                    continue;
                }
                iContentNode* node = pick_node(all);
                iContentElement* element = pick(all);
                // Mostly usable positions, sometimes a refused kind.
                const UInt32 kind = random() % 16;
                // Kinds 0 to 14 map evenly to 0, 1 and 2; 15 becomes the refused 3, one time in
                // 16. The index lies in -3..3, and the anchor can be any element of the tree, so
                // it need not be a child of the chosen node.
                const ChildPosition at =
                    ChildPosition{UInt8(kind < 15 ? kind % 3 : 3), Int32(random() % 7) - 3, pick(all)};
                try {
                    const UInt32 op = random() % 100;
                    // Of 100 values, 25 add a leaf and 25 a node; the 49 from 50 to 98 fall on
                    // cases 2 to 8, seven each (50 % 7 = 1 gives case 3); 99 alone empties a node.
                    switch (op < 25 ? 0 : op < 50 ? 1 : op < 99 ? 2 + op % 7 : 9) {
                        case 0: node->AddChild<TestLeaf>(at, "t"); break;
                        case 1: node->AddChild<TestNode>(at, TypeId::kContentNode, "n"); break;
                        case 2:
                            if (element) element->GetParent()->MoveChildTo(element, node, at);
                            break;
                        case 3:
                            if (iContentNode* inner = AsNode(element)) node->WrapChildren(*inner);
                            break;
                        case 4:
                            // The second half needs a parent to hold it, which root lacks.
                            if (node != root) node->SplitAfter(at, nullptr, random() % 2, nullptr);
                            break;
                        case 5: node->SwapChildren(*pick_node(all)); break;
                        case 6:
                            if (node != root) node->MergeNextSibling(*node->GetParent());
                            break;
                        case 7:
                            if (node != root) node->CloneInto(*pick_node(all), UInt32(random() % 32), at);
                            break;
                        case 8:
                            if (element) element->GetParent()->RemoveChild(element);
                            break;
                        default: node->RemoveAllChildren(); break;
                    }
                } catch (const LayoutException&) {
                    // Refused edits (cycles, depth) leave the tree as it was.
                }
            }
            RandomTreeCheck(*root);
            // The tree goes before the counts are read and before the provider leaves its scope.
            DestroyRootNode(root);
        }
        EXPECT_EQ(provider.m_allocator.Live(), 0u);
        EXPECT_EQ(provider.m_allocator.BadFrees(), 0u);
    }
}

}  // namespace
}  // namespace kzr::Layout
