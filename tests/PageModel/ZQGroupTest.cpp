// Groups: the child relation, opening and closing on the group stack,
// group quads, form groups and the page's insertion point.
#include "PageModel/ZQGroup.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "PageModel/ZQText.h"

#include "Support/Command.h"
#include "Support/Missing.h"
#include "ZQVisFixture.h"

namespace zqvis_test {

namespace {

// Adds two helpers to PageFixture's page m_page: one opens groups as content does, the other makes
// text at a chosen angle, since a group's quad depends on the angles of its children.
class ZQGroupTest : public PageFixture {
protected:
    // ASSERT cannot be used in a function that returns a value, so a failed open is reported here
    // and comes back as null.
    ZQGroup* Open(int push, std::uint8_t subkind, const ZQObj* properties = nullptr) {
        ZQGroup* group = nullptr;
        EXPECT_EQ(zqGroupOpen(m_page, push, subkind, properties, &group), 0);
        return group;
    }
    // A text visual whose quad is a w x h box at the origin turned by degrees.
    ZQVis* Turned(float degrees, float w = 10, float h = 2, float x = 0, float y = 0) {
        ZQVis* text = Make(kZQVisText);
        // The corners run bottom left, top left, top right, bottom right. Turning about the first
        // one keeps it at (x, y) whatever the angle.
        VqnQuad quad{x, y, x, y + h, x + w, y + h, x + w, y};
        const VqnPoint origin{x, y};
        zqQuadRotate(&quad, degrees, &origin);
        zqVisSetQuad(text, &quad);
        return text;
    }
};

TEST_F(ZQGroupTest, LastChildAndPushFirst) {
    ZQVis* text = Make(kZQVisText);
    ZQGroup* empty = Group(kZQGroupPlain);
    // Anything without children, be it a plain visual or an empty group, is its own last element,
    // so a caller can insert after the result without a null check.
    EXPECT_EQ(zqGroupLastOrSelf(text), text);
    EXPECT_EQ(zqGroupLastOrSelf(empty), empty);
    EXPECT_EQ(zqGroupLastChild(nullptr), nullptr);
    // A null group reads as sub-kind 1 instead of being followed.
    EXPECT_EQ(zqGroupSubkind(nullptr), 1);

    ZQGroup* g = Group(kZQGroupPlain);
    ZQVis* a = Make(kZQVisPath);
    ZQVis* b = Make(kZQVisPath);
    ZQVis* c = Make(kZQVisPath);
    zqVisSetSeq(a, 1);
    // The new first child gets the larger number on purpose: the group must take 9 from its first
    // child, not the smallest number among its children, which is 1.
    zqVisSetSeq(c, 9);
    Append({g});
    Children(g, {a, b});
    zqGroupPushFirst(g, c);
    EXPECT_EQ(Chain(g->firstChild), (std::vector<ZQVis*>{c, a, b}));
    for (ZQVis* v : {a, b, c}) EXPECT_EQ(v->group, g);
    EXPECT_EQ(g->seqFirst, 9u);
    EXPECT_EQ(zqGroupLastChild(g), b);
    EXPECT_TRUE(TreeConsistent());

    ZQVis* r1 = Make(kZQVisPath);
    ZQVis* r2 = Make(kZQVisPath);
    // The run is linked both ways beforehand, because zqGroupPushFirstRun is given its two ends
    // and nothing in between.
    zqVisSetNext(r1, r2);
    zqVisSetPrev(r2, r1);
    zqGroupPushFirstRun(g, r1, r2);
    EXPECT_EQ(Chain(g->firstChild), (std::vector<ZQVis*>{r1, r2, c, a, b}));
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQGroupTest, MarkingFormGroupsChangedReachesEveryEnclosingOne) {
    // The nesting is outerForm, plain, innerForm, galley, text. The walk up from the text has to
    // pass the plain group to reach the outer form and must leave the groups that are not forms
    // unmarked.
    auto* outerForm = static_cast<ZQGroup*>(Make(kZQVisFormStart));
    auto* innerForm = static_cast<ZQGroup*>(Make(kZQVisFormStart));
    ZQGroup* plain = Group(kZQGroupPlain);
    auto* galley = static_cast<ZQGroup*>(Make(kZQVisTextGalley));
    ZQVis* text = Make(kZQVisText);
    Append({outerForm});
    Children(outerForm, {plain});
    Children(plain, {innerForm});
    Children(innerForm, {galley});
    Children(galley, {text});
    EXPECT_EQ(zqVisFormGroup(text), innerForm);

    // While this switch in the global record is set, marking does nothing. It is cleared again
    // below for the second half.
    zqGetGlobal()->noGroupDirty = 1;
    zqMarkFormGroupsChanged(text);
    EXPECT_EQ(outerForm->changed, 0);
    EXPECT_EQ(innerForm->changed, 0);
    zqGetGlobal()->noGroupDirty = 0;
    zqMarkFormGroupsChanged(text);
    EXPECT_EQ(outerForm->changed, 1);
    EXPECT_EQ(innerForm->changed, 1);
    EXPECT_EQ(plain->changed, 0);
    EXPECT_EQ(galley->changed, 0);
}

TEST_F(ZQGroupTest, DissolvingPutsTheSiblingsInTheGroupsPlace) {
    ZQVis* p = Make(kZQVisPath);
    ZQGroup* g = Group(kZQGroupPlain);
    ZQVis* after = Make(kZQVisPath);
    ZQVis* x = Make(kZQVisPath);
    ZQVis* y = Make(kZQVisPath);
    ZQVis* z = Make(kZQVisPath);
    Append({p, g, after});
    Children(g, {x, y, z});
    // The argument is a child, not the group. It ends up alone, its siblings y and z move between
    // p and after, and the emptied group leaves the chain.
    zqGroupDissolve(m_page, x);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{p, y, z, after}));
    EXPECT_EQ(x->next, nullptr);
    EXPECT_EQ(g->firstChild, nullptr);
    EXPECT_TRUE(TreeConsistent());

    // As the first child of a parent group the siblings become its first children.
    ZQGroup* parent = Group(kZQGroupPlain);
    ZQGroup* g2 = Group(kZQGroupPlain);
    ZQVis* u = Make(kZQVisPath);
    ZQVis* v = Make(kZQVisPath);
    ZQVis* w = Make(kZQVisPath);
    Append({parent});
    Children(parent, {g2, w});
    Children(g2, {u, v});
    // No visual precedes g2, so there is no next pointer to mend; parent's firstChild itself has
    // to move from g2 to v.
    zqGroupDissolve(m_page, u);
    EXPECT_EQ(Chain(parent->firstChild), (std::vector<ZQVis*>{v, w}));
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQGroupTest, DictionaryCopySkipsTheGroupKey) {
    ZQDict* from = Dict();
    PutName(from, "MorwenGroup", "X");
    PutName(from, "Type", "Arrow");
    ZQDict* to = Dict();
    // The enumeration calls the copier for the entries and passes it the target dictionary. Of the
    // two entries just Type arrives, and the skipped one does not count as a failure.
    EXPECT_EQ(zqDictEnumContents(from, zqDictCopyUnlessGroupKey, to), 0);
    EXPECT_EQ(to->count, 1);
    EXPECT_NE(zqDictGetObj(to, "Type", kZQName), nullptr);
    vqnClearError();
}

TEST_F(ZQGroupTest, OpeningRecordsTheGroupAtTheDepthBelowTheSave) {
    // One save puts the page at depth 1. The entry records 0, the depth that the matching restore
    // returns to, and that is how the restore knows which groups to close.
    ASSERT_EQ(zqGStateSave(m_page), 0);
    ZQDict* props = Dict();
    PutName(props, "Type", "Border");
    ZQObj value;
    zqObjMakeDict(&value, props);
    ZQGroup* g = Open(1, kZQGroupPlain, &value);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(m_page->groupStack.top, 0);
    EXPECT_EQ(m_page->groupStack.entries[0].group, g);
    EXPECT_EQ(m_page->groupStack.entries[0].depth, 0);
    // The group was asked for as plain; the Type entry of its properties decides the sub-kind
    // instead.
    EXPECT_EQ(g->subkind, kZQGroupBorder);
    ASSERT_NE(g->properties, nullptr);
    // The group holds a dictionary of its own, not the caller's.
    EXPECT_NE(g->properties, props);
    EXPECT_EQ(m_page->insertion, g);

    // Without push it only joins the tree.
    ZQGroup* loose = Open(0, kZQGroupPlain);
    EXPECT_EQ(m_page->groupStack.top, 0);
    // With no properties to name a sub-kind, a group asked for as plain comes out as
    // kZQGroupOpened.
    EXPECT_EQ(loose->subkind, kZQGroupOpened);
    // The first group is still open, yet the second stands beside it: opening adds a sibling, and
    // nesting comes about when a group closes.
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{g, loose}));
}

TEST_F(ZQGroupTest, The1024thGroupIsClosedByTheRestoreOfItsSave) {
    // These fill entries 0 to 1022 ahead of the save, so the group opened after it takes the last
    // entry, 1023.
    for (int i = 0; i < 1023; ++i) ASSERT_NE(Open(1, kZQGroupPlain), nullptr);
    ASSERT_EQ(zqGStateSave(m_page), 0);
    ZQGroup* last = Open(1, kZQGroupPlain);
    EXPECT_EQ(m_page->groupStack.top, 1023);
    EXPECT_EQ(m_page->groupStack.entries[1023].group, last);
    ZQVis* inside = Make(kZQVisPath);
    static_cast<ZQPathVis*>(inside)->paintKind = 5;
    // The path goes in behind the open group as its sibling; the close during the restore is what
    // moves it inside.
    zqVisInsertAfter(m_page, m_page->insertion, inside);
    ASSERT_EQ(zqGStateRestore(m_page), 0);
    // The top falls by exactly one: the 1023 groups opened before the save are not this restore's
    // to close.
    EXPECT_EQ(m_page->groupStack.top, 1022);
    EXPECT_EQ(last->firstChild, inside);
    EXPECT_TRUE(TreeConsistent());
}

// Content can open any number of groups in one q. The stack holds 1024:
// before, the top went on rising past the last entry and the restore read
// the entries beyond it. Groups past the limit stay in the tree, unrecorded,
// and the restore ends with every recorded group closed.
TEST_F(ZQGroupTest, GroupsPastTheStackJoinTheTreeAndRestoreEnds) {
    ASSERT_EQ(zqGStateSave(m_page), 0);
    // Noted to show that groups beyond the limit are not booked as dropped text clips.
    const std::int32_t dropped = m_page->droppedTextClips;
    std::vector<ZQGroup*> groups;
    for (int i = 0; i < 1100; ++i) {
        ZQGroup* g = Open(1, kZQGroupPlain);
        ASSERT_NE(g, nullptr);
        groups.push_back(g);
        // Checked on every round, since the top is used as an index and must stay within 0 to 1023
        // even while more groups open.
        ASSERT_LE(m_page->groupStack.top, kZQGroupStackSize - 1);
    }
    EXPECT_EQ(m_page->groupStack.top, kZQGroupStackSize - 1);
    EXPECT_EQ(m_page->droppedTextClips, dropped);
    // Nothing is closed yet, so all 1100 are siblings, recorded or not.
    EXPECT_EQ(TopChain().size(), 1100u);
    // Closing runs from the top entry down, and each group takes in what follows it: groups[1023]
    // gets the 76 unrecorded ones, groups[1022] gets groups[1023], and so on until groups[0] is
    // alone at the top level.
    ASSERT_EQ(zqGStateRestore(m_page), 0);
    EXPECT_EQ(m_page->groupStack.top, -1);
    EXPECT_EQ(m_page->gstateDepth, 0);
    // Each recorded group holds the ones opened after it.
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{groups[0]}));
    for (int i = 0; i + 1 < kZQGroupStackSize; ++i) ASSERT_EQ(groups[i]->firstChild, groups[i + 1]) << i;
    // 1100 opened less 1024 recorded leaves 76 in the innermost recorded group.
    EXPECT_EQ(Chain(groups[kZQGroupStackSize - 1]->firstChild).size(), 1100u - kZQGroupStackSize);
    EXPECT_TRUE(TreeConsistent());
}

// The same through clips: each clip opens its group and becomes its first
// visual, text clips and path clips taking turns in one q.
TEST_F(ZQGroupTest, ClipGroupsPastTheStackJoinTheTreeAndRestoreEnds) {
    ASSERT_EQ(zqGStateSave(m_page), 0);
    std::vector<ZQGroup*> groups;
    for (int i = 0; i < 1100; ++i) {
        ZQGroup* g = nullptr;
        ASSERT_EQ(zqGroupOpenClip(m_page, &g), 0);
        groups.push_back(g);
        ZQVis* clip;
        if (i % 2) {
            clip = Turned(0, 10, 10, static_cast<float>(i), 0);
            // Render mode 7 in PDF adds text to the clip without painting it, which makes this
            // visual a text clip.
            static_cast<ZQText*>(clip)->render = 7;
        } else {
            // The box is given as top, left, bottom, right, so this is a 10 by 10 square whose
            // left edge is at i.
            clip = Path(18, {10, static_cast<float>(i), 0, static_cast<float>(i + 10)});
        }
        // The open has just made its group the insertion point, so the clip lands directly behind
        // it and becomes its first child on closing.
        zqVisInsertAfter(m_page, m_page->insertion, clip);
        // The clip was put in by hand, so the graphics state has to be pointed at it too.
        m_page->gstate->clip = clip;
        ASSERT_LE(m_page->groupStack.top, kZQGroupStackSize - 1);
    }
    ASSERT_EQ(zqGStateRestore(m_page), 0);
    EXPECT_EQ(m_page->groupStack.top, -1);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{groups[0]}));
    // A group starting with its clip gets no unit square of its own.
    for (int i = 0; i < kZQGroupStackSize; ++i) {
        ZQVis* first = groups[i]->firstChild;
        // Even groups were given path clips and odd ones text clips; finding the same kind first
        // shows that no other clip was put ahead of it.
        ASSERT_TRUE(i % 2 ? zqVisIsClipText(first) : zqVisIsClipPath(first)) << i;
    }
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQGroupTest, ClosingPutsAUnitClipAheadOfTextOnlyWhereNeeded) {
    struct CloseCase {
        std::uint8_t subkind;
        bool clipAdded;
    };
    const CloseCase cases[] = {{kZQGroupOpened, true}, {kZQGroupPlain, false}, {kZQGroupArrow, false},
                               {kZQGroupNoOpacity, true}, {kZQGroupStopsClose, false}};
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.subkind));
        ZQGroup* g = Group(c.subkind);
        ZQVis* text = Turned(0, 10, 2, 5, 5);
        // The text follows the group as a sibling; closing has to pull it in.
        Append({g, text});
        ASSERT_EQ(zqGroupClose(m_page, g), 0);
        EXPECT_EQ(g->next, nullptr);
        EXPECT_EQ(m_page->insertion, g);
        // This sub-kind does not outlast the close: the group takes in its text and is plain from
        // then on.
        if (c.subkind == kZQGroupStopsClose) EXPECT_EQ(g->subkind, kZQGroupPlain);
        ZQVis* first = g->firstChild;
        if (c.clipAdded) {
            // The close decides by sub-kind: for kZQGroupOpened and kZQGroupNoOpacity a clip path
            // with top and right at 1 goes in front of the text, while for the other three the
            // text itself stays first.
            ASSERT_EQ(zqVisIsClipPath(first), 1);
            auto* clip = static_cast<ZQPathVis*>(first);
            EXPECT_EQ(clip->paintKind, 18);
            EXPECT_EQ(clip->box.top, 1.0f);
            EXPECT_EQ(clip->box.right, 1.0f);
            EXPECT_EQ(first->next, text);
        } else {
            EXPECT_EQ(first, text);
        }
        EXPECT_TRUE(TreeConsistent());
    }
}

TEST_F(ZQGroupTest, AClippedImageAloneIsWrapped) {
    ZQGroup* g = Group(kZQGroupOpened);
    ZQPathVis* clip = Path(18, {50, 0, 0, 50});
    ZQPathVis* empty = Path(10);
    ZQVis* image = Make(kZQVisImage);
    // In the order top, left, bottom, right this is a 30 by 30 box, well inside the 50 by 50 clip.
    const VqnRect box{40, 10, 10, 40};
    VqnQuad quad;
    vqnQuadFromRect(&quad, &box);
    zqVisSetQuad(image, &quad);
    ZQVis* p = Make(kZQVisPath);
    // p stands in front so that the wrapping group can be found as p->next, the place g had.
    Append({p, g, clip, empty, image});
    ASSERT_EQ(zqGroupClose(m_page, g), 0);
    ZQVis* wrap = p->next;
    ASSERT_TRUE(zqVisIsGroup(wrap));
    EXPECT_EQ(static_cast<ZQGroup*>(wrap)->subkind, kZQGroupPlain);
    EXPECT_EQ(static_cast<ZQGroup*>(wrap)->closedByWrap, 1u);
    EXPECT_EQ(static_cast<ZQGroup*>(wrap)->firstChild, g);
    EXPECT_EQ(g->next, nullptr);
    // The insertion point is the wrapper, not g: what comes next must follow the outer group and
    // not end up inside it.
    EXPECT_EQ(m_page->insertion, wrap);
    EXPECT_EQ(Chain(g->firstChild), (std::vector<ZQVis*>{clip, empty, image}));
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQGroupTest, QuadsOfChildrenAtNearlyOneAngleAreJoinedTurned) {
    ZQGroup* g = Group(kZQGroupPlain);
    ZQVis* a = Turned(30.0f, 10, 2, 0, 0);
    ZQVis* b = Turned(30.04f, 10, 2, 20, 0);
    // The two angles differ by 0.04 degrees, close enough to count as one, so the joined quad
    // stays turned.
    Children(g, {a, b});
    zqGroupComputeQuad(g, 0);
    // Joined turned by the last angle: the group's bottom edge runs at 30.04.
    EXPECT_NEAR(vqnQuadAngle(&g->quad), 30.04f, 0.01f);

    // A third child at 45 degrees, and one more at 30.
    ZQGroup* h = Group(kZQGroupPlain);
    a = Turned(30.0f, 10, 2, 0, 0);
    b = Turned(30.04f, 10, 2, 20, 0);
    ZQVis* c = Turned(45.0f, 10, 2, 40, 0);
    // The fourth child is back at 30 degrees to show that one odd angle settles the matter: the
    // join does not turn again after it.
    ZQVis* d = Turned(30.0f, 10, 2, 60, 0);
    Children(h, {a, b, c, d});
    g = h;
    zqGroupComputeQuad(g, 0);
    // From the 45-degree child on, everything is joined upright.
    EXPECT_NEAR(vqnQuadAngle(&g->quad), 0.0f, 0.01f);
    VqnRect all = a->box;
    // The group's box has to cover the union of the children's upright boxes; the 1e-3 below
    // allows for float rounding.
    for (ZQVis* v : {b, c, d}) vqnRectUnion(&all, &all, &v->box);
    EXPECT_LE(g->box.left, all.left + 1e-3f);
    EXPECT_GE(g->box.right, all.right - 1e-3f);
    EXPECT_GE(g->box.top, all.top - 1e-3f);
    // The box is taken from the quad itself, so its top equals the highest of the four corners
    // exactly.
    EXPECT_EQ(g->box.top, std::fmax(g->quad.y1, std::fmax(g->quad.y2, std::fmax(g->quad.y0, g->quad.y3))));
}

std::string QuadText(const VqnQuad& q) {
    std::ostringstream out;
    // Nine significant digits bring any float back unchanged, so the checking script works on the
    // same values as the code.
    out.precision(9);
    out << q.x0 << ' ' << q.y0 << ' ' << q.x1 << ' ' << q.y1 << ' ' << q.x2 << ' ' << q.y2 << ' ' << q.x3 << ' '
        << q.y3;
    return out.str();
}

std::string SourceFile(const std::string& relative) {
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    // The test data folder lies two levels below the source root. An empty variable counts as
    // unset, and then the current folder is taken as the root.
    const std::filesystem::path root = data && *data ? std::filesystem::path(data) / ".." / ".." : ".";
    return (root / relative).string();
}

// numpy bounds the children's corners itself: children at one angle give the
// smallest box along that angle, children whose first two angles differ an
// upright box.
TEST_F(ZQGroupTest, GroupQuadsAgreeWithNumpysBoxes) {
    // Importing numpy on its own first tells a missing package, which skips the test, from a wrong
    // result, which fails it.
    const auto probe = kzr::support::RunCommand({kzr::support::Python(), "-c", "import numpy"});
    if (!probe.ran || probe.status != 0) KZR_SKIP_MISSING("numpy (python3-numpy)");
    // The fixed seed repeats the same 40 cases on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(0.0f, 179.0f), pos(-200.0f, 200.0f), size(1.0f, 60.0f);
    std::vector<std::string> cases;
    for (int n = 0; n < 40; ++n) {
        const bool upright = n % 2 == 1;
        const float common = angle(rng);
        ZQGroup* g = Group(kZQGroupPlain);
        std::vector<ZQVis*> children;
        // From 2 to 6 children: there are always the two that the upright cases need at 10 and 50
        // degrees.
        const int count = 2 + n % 5;
        for (int k = 0; k < count; ++k) {
            float a = common;
            // The first two differ by a clear margin: every join is upright.
            if (upright) a = k == 0 ? 10.0f : (k == 1 ? 50.0f : angle(rng));
            children.push_back(Turned(a, size(rng), size(rng), pos(rng), pos(rng)));
        }
        ZQVis* last = nullptr;
        for (ZQVis* c : children) {
            if (!last) zqGroupSetFirstChild(g, c);
            else zqVisInsertAfter(nullptr, last, c);
            last = c;
        }
        zqGroupComputeQuad(g, 0);
        // A case is three fields parted by bars: the common angle or "up", the group's quad, and
        // the children's quads parted by semicolons.
        std::string text = (upright ? std::string("up") : std::to_string(common)) + "|" + QuadText(g->quad) + "|";
        for (std::size_t k = 0; k < children.size(); ++k) text += (k ? ";" : "") + QuadText(children[k]->quad);
        cases.push_back(text);
    }
    std::vector<std::string> argv{kzr::support::Python(), SourceFile("tests/PageModel/group_quad_peer.py")};
    argv.insert(argv.end(), cases.begin(), cases.end());
    const std::vector<std::string> results = kzr::support::RunCaseChecks(argv, cases.size());
    // An empty result means agreement; otherwise it is the script's text, shown along with the
    // case that caused it.
    for (std::size_t k = 0; k < results.size(); ++k) EXPECT_EQ(results[k], "") << cases[k];
}

TEST_F(ZQGroupTest, QuadsCountOnlyWhatIsDrawn) {
    ZQGroup* g = Group(kZQGroupPlain);
    // This box spans 200 units each way, so counting the undrawn path even once would swamp the
    // fill's 4, 1, 2, 3.
    ZQPathVis* empty = Path(10, {100, -100, -100, 100});
    ZQPathVis* fill = Path(5, {4, 1, 2, 3});
    ZQVis* marker = Make(kZQVisBMC);
    Children(g, {empty, marker, fill});
    zqGroupComputeQuad(g, 0);
    EXPECT_EQ(g->box.top, 4.0f);
    EXPECT_EQ(g->box.left, 1.0f);
    EXPECT_EQ(g->box.bottom, 2.0f);
    EXPECT_EQ(g->box.right, 3.0f);

    // First-child groups take the first child's box; sub-kind 2 only when asked.
    ZQGroup* firstOnly = Group(kZQGroupNoOpacity);
    ZQPathVis* big = Path(5, {10, 0, 0, 10});
    ZQPathVis* small = Path(5, {20, 15, 15, 20});
    Children(firstOnly, {big, small});
    // The second argument makes the difference: with 0 the box is that of big, right edge 10; with
    // 1 small is joined in and the edge moves to 20.
    zqGroupComputeQuad(firstOnly, 0);
    EXPECT_EQ(firstOnly->box.right, 10.0f);
    zqGroupComputeQuad(firstOnly, 1);
    EXPECT_EQ(firstOnly->box.right, 20.0f);

    // No child: the quad stays.
    ZQGroup* none = Group(kZQGroupFirstChildQuad);
    // The sevens stand for any earlier box; a group without children must not have it reset to
    // zero.
    none->box = VqnRect{7, 7, 7, 7};
    zqGroupComputeQuad(none, 0);
    EXPECT_EQ(none->box.top, 7.0f);
}

TEST_F(ZQGroupTest, FormGroupsWrapARunUpToTheStopVisual) {
    ZQVis* p = Make(kZQVisPath);
    ZQPathVis* a = Path(5, {2, 0, 0, 2});
    ZQPathVis* b = Path(5, {4, 3, 3, 4});
    ZQVis* stop = Make(kZQVisPath);
    zqVisSetSeq(a, 11);
    Append({p, a, b, stop});

    // A stop that does not follow the first visual gives nothing.
    EXPECT_EQ(zqGroupCreateFormGroup(m_page, b, p, 1), nullptr);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{p, a, b, stop}));
    EXPECT_EQ(zqGroupCreateFormGroup(nullptr, a, stop, 1), nullptr);

    ZQFormGroup* form = zqGroupCreateFormGroup(m_page, a, stop, 1);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->subkind, kZQGroupForm);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{p, form, stop}));
    // The stop visual is not part of the run: a and b move in, and stop stays behind the new
    // group.
    EXPECT_EQ(Chain(form->firstChild), (std::vector<ZQVis*>{a, b}));
    // The form takes its number from the run's first visual, a, and its right edge of 4 from
    // joining in b.
    EXPECT_EQ(form->seqFirst, 11u);
    EXPECT_EQ(form->box.right, 4.0f);
    EXPECT_EQ(form->formOpacity, 1.0f);
    EXPECT_TRUE(TreeConsistent());

    // Without keep the form group leaves the page with its run.
    ZQFormGroup* loose = zqGroupCreateFormGroup(m_page, stop, nullptr, 0);
    ASSERT_NE(loose, nullptr);
    // A null stop lets the run go on to the end of the chain, here the one visual, stop. With keep
    // 0 the new group is not linked in its place, so the caller is left holding it.
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{p, form}));
    EXPECT_EQ(loose->next, nullptr);
    EXPECT_EQ(loose->prev, nullptr);
    EXPECT_EQ(loose->firstChild, stop);
    // The visual that ended the page has gone with the loose group, so the insertion point must be
    // on form, the last one still there.
    EXPECT_EQ(m_page->insertion, form);
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQGroupTest, ReplacingAVisualByARun) {
    ZQGroup* g = Group(kZQGroupPlain);
    ZQVis* v = Make(kZQVisPath);
    ZQVis* w = Make(kZQVisPath);
    Append({g});
    Children(g, {v, w});
    ZQVis* r1 = Make(kZQVisPath);
    ZQVis* r2 = Make(kZQVisPath);
    ZQVis* run[] = {r1, r2};
    // The run comes as an array of unlinked visuals, and the call links them. v was the first
    // child, so g's firstChild must move to r1 and w must follow r2.
    EXPECT_EQ(zqGroupReplaceByRun(m_page, v, run, 2), 0);
    EXPECT_EQ(Chain(g->firstChild), (std::vector<ZQVis*>{r1, r2, w}));
    EXPECT_TRUE(TreeConsistent());
    ZQVis* r3 = Make(kZQVisPath);
    ZQVis* one[] = {r3};
    EXPECT_EQ(zqGroupReplaceByRun(m_page, w, one, 1), 0);
    EXPECT_EQ(Chain(g->firstChild), (std::vector<ZQVis*>{r1, r2, r3}));
    // Replacing a visual by itself and replacing it by an empty run both succeed and change
    // nothing; unlinking r3 first would lose it.
    EXPECT_EQ(zqGroupReplaceByRun(m_page, r3, one, 1), 0);
    EXPECT_EQ(zqGroupReplaceByRun(m_page, r3, one, 0), 0);
    EXPECT_EQ(Chain(g->firstChild), (std::vector<ZQVis*>{r1, r2, r3}));
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQGroupTest, TheInsertionPointRisesToTheOutermostGroup) {
    ZQGroup* outer = Group(kZQGroupPlain);
    ZQGroup* inner = Group(kZQGroupPlain);
    ZQVis* deep = Make(kZQVisPath);
    ZQVis* tail = Make(kZQVisPath);
    Append({outer, tail});
    Children(outer, {inner});
    Children(inner, {deep});
    zqPageSetInsertAfter(m_page, deep);
    // deep lies two groups down. The point climbs to outer's level and goes on to the end of that
    // chain, which is tail; starting from the root leads to the same place.
    EXPECT_EQ(m_page->insertion, tail);
    zqPageSetInsertAfter(m_page, m_page->root);
    EXPECT_EQ(m_page->insertion, tail);

    // Set directly, this leaves the point inside a group, which the call above would not do.
    // Appending then climbs to outer but does not run on to the end, so the new visual lands
    // between outer and tail.
    m_page->insertion = deep;
    m_page->contentLoaded = 1;
    ZQVis* added = Make(kZQVisPath);
    zqPageAppendVis(m_page, added);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{outer, added, tail}));
    EXPECT_TRUE(TreeConsistent());
}

}  // namespace

}  // namespace zqvis_test
