// The visual-list service: links and their group rule, inserting and
// unlinking, the walks, the predicates, removing fill and stroke, angles.
#include "PageModel/ZQVisList.h"

#include <cmath>
#include <functional>

#include "ZQVisFixture.h"

namespace zqvis_test {

namespace {

class ZQVisListTest : public PageFixture {
protected:
    std::vector<std::int32_t> RemovedIndices() const {
        std::vector<std::int32_t> out;
        if (!m_page->removedIndices) return out;
        const auto* data = static_cast<const std::int32_t*>(vqnBufferData(m_page->removedIndices));
        out.assign(data, data + vqnBufferLength(m_page->removedIndices) / 4);
        return out;
    }
};

TEST_F(ZQVisListTest, InsertingAfterTheLastVisualMovesItToTheEndOfTheChain) {
    ZQVis* a = Make(kZQVisPath);
    Append({a});
    EXPECT_EQ(m_page->insertion, a);
    // b arrives heading a chain of its own (b, c): the last visual is c.
    ZQVis* b = Make(kZQVisPath);
    ZQVis* c = Make(kZQVisPath);
    zqVisInsertAfter(nullptr, b, c);
    b->next = c;
    zqVisInsertAfter(m_page, a, b);
    // b is inserted alone: its own next is dropped.
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(m_page->insertion, b);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{a, b}));
    EXPECT_TRUE(TreeConsistent());

    // In the middle of a chain the last visual stays.
    ZQVis* mid = Make(kZQVisPath);
    zqVisInsertAfter(m_page, a, mid);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{a, mid, b}));
    EXPECT_EQ(m_page->insertion, b);
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQVisListTest, EveryLinkOperationRaisesTheSerial) {
    ZQVis* a = Make(kZQVisPath);
    ZQVis* b = Make(kZQVisPath);
    ZQVis* c = Make(kZQVisPath);
    Append({a});
    struct Op {
        const char* name;
        std::function<void()> run;
    };
    const Op ops[] = {
        {"SetNext", [&] { zqVisSetNext(a, b); }},
        {"SetPrev", [&] { zqVisSetPrev(b, a); }},
        {"Link3", [&] { zqVisLink3(a, b, c); }},
        {"InsertAfter", [&] { zqVisInsertAfter(m_page, b, Make(kZQVisPath)); }},
        {"ClearLinks", [&] { zqVisClearLinks(Make(kZQVisPath)); }},
        {"Unlink", [&] { zqVisUnlink(m_page, c, 0); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        const std::int64_t before = zqGetGlobal()->serial;
        op.run();
        EXPECT_GT(zqGetGlobal()->serial, before);
    }
}

TEST_F(ZQVisListTest, SetPrevGivesTheWholeRestOfTheChainItsGroup) {
    ZQGroup* g = Group(kZQGroupPlain);
    ZQVis* x = Make(kZQVisPath);
    ZQVis* y = Make(kZQVisPath);
    ZQVis* z = Make(kZQVisPath);
    Append({g});
    zqVisSetNext(x, y);
    zqVisSetPrev(y, x);
    zqVisSetNext(y, z);
    zqVisSetPrev(z, y);
    g->firstChild = x;
    zqVisSetPrev(x, g);
    for (ZQVis* v : {x, y, z}) EXPECT_EQ(v->group, g);
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQVisListTest, TextBeforeAGalleysFirstChildBecomesItsFirstChild) {
    auto* galley = static_cast<ZQGroup*>(Make(kZQVisTextGalley));
    ZQVis* first = Make(kZQVisText);
    zqVisSetSeq(first, 40);
    Append({galley});
    Children(galley, {first});
    ZQVis* typed = Make(kZQVisText);
    zqVisSetSeq(typed, kZQVisNewSeq);
    zqVisInsertBefore(m_page, nullptr, typed, first);
    EXPECT_EQ(galley->firstChild, typed);
    EXPECT_EQ(Chain(galley->firstChild), (std::vector<ZQVis*>{typed, first}));
    EXPECT_EQ(galley->seqFirst, kZQVisNewSeq);
    EXPECT_TRUE(zqVisIsNew(galley));
    EXPECT_TRUE(TreeConsistent());

    // A path goes after whatever precedes g in document order: here the
    // galley's last character.
    ZQVis* p = Make(kZQVisPath);
    ZQVis* q = Make(kZQVisPath);
    Append({p});
    zqVisInsertBefore(m_page, nullptr, q, p);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{galley, p}));
    EXPECT_EQ(Chain(galley->firstChild), (std::vector<ZQVis*>{typed, first, q}));
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQVisListTest, UnlinkedTextRecordsItsIndexUnlessInsideAFormGroup) {
    auto* form = static_cast<ZQGroup*>(Make(kZQVisFormStart));
    ZQVis* inside1 = Make(kZQVisText);
    ZQVis* inside2 = Make(kZQVisText);
    ZQVis* outside = Make(kZQVisText);
    zqVisSetSeq(inside1, 7);
    zqVisSetSeq(inside2, 8);
    zqVisSetSeq(outside, 9);
    Append({form, outside});
    Children(form, {inside1, inside2});

    EXPECT_EQ(zqVisUnlink(m_page, inside1, 0), 0);
    EXPECT_TRUE(RemovedIndices().empty());
    EXPECT_EQ(form->firstChild, inside2);
    EXPECT_EQ(form->seqFirst, 8u);
    EXPECT_EQ(zqVisRemove(m_page, inside2), 0);
    EXPECT_EQ(RemovedIndices(), (std::vector<std::int32_t>{8}));
    EXPECT_EQ(form->firstChild, nullptr);
    EXPECT_EQ(zqVisUnlink(m_page, outside, 0), 0);
    EXPECT_EQ(RemovedIndices(), (std::vector<std::int32_t>{8, 9}));
    EXPECT_EQ(m_page->insertion, form);
    EXPECT_TRUE(TreeConsistent());
}

// A visual taken out of the tree must not lead back into it: before, only
// text and galleys lost their links, and a walk from an unlinked path,
// image or group ran on through its old neighbours.
TEST_F(ZQVisListTest, UnlinkedVisualsKeepNoLinks) {
    const std::uint8_t kinds[] = {kZQVisPath, kZQVisImage, kZQVisInlineImage, kZQVisGroup, kZQVisBDC,
                                  kZQVisGSave, kZQVisText, kZQVisTextGalley};
    for (std::uint8_t kind : kinds) {
        SCOPED_TRACE(zqVisKindName(kind));
        ZQGroup* g = Group(kZQGroupPlain);
        ZQVis* before = Make(kZQVisPath);
        ZQVis* v = Make(kind);
        ZQVis* after = Make(kZQVisPath);
        // A path is a clip, which the current state also lets go of.
        if (kind == kZQVisPath) {
            static_cast<ZQPathVis*>(v)->paintKind = 18;
            m_page->gstate->clip = v;
        }
        Append({g});
        Children(g, {before, v, after});
        ASSERT_EQ(zqVisUnlink(m_page, v, 0), 0);
        EXPECT_EQ(v->next, nullptr);
        EXPECT_EQ(v->prev, nullptr);
        EXPECT_EQ(v->group, nullptr);
        EXPECT_EQ(zqVisWalkNext(v), zqGroupFirstChild(v));
        EXPECT_EQ(zqVisDocPrev(v), nullptr);
        EXPECT_EQ(Chain(g->firstChild), (std::vector<ZQVis*>{before, after}));
        EXPECT_EQ(m_page->gstate->clip, nullptr);
        EXPECT_TRUE(TreeConsistent());
    }
}

TEST_F(ZQVisListTest, UnlinkingAFlaggedPathZeroesItsNumberObject) {
    ZQPathVis* path = Path(15);
    ZQObj number;
    zqObjMakeInt(&number, 12);
    path->numberObj = &number;
    path->keepColours = 1;
    Append({path});
    zqVisUnlink(m_page, path, 0);
    EXPECT_EQ(number.kind, kZQReal);
    EXPECT_EQ(number.val.r, 0.0f);
}

TEST_F(ZQVisListTest, InsertingARunKeepsGroupsAndTheLastVisual) {
    ZQVis* a = Make(kZQVisPath);
    Append({a});
    auto* galley = static_cast<ZQGalley*>(Make(kZQVisTextGalley));
    galley->stateFlag = 1;
    ZQVis* x = Make(kZQVisPath);
    ZQVis* y = Make(kZQVisPath);
    zqVisSetNext(x, galley);
    zqVisSetPrev(galley, x);
    zqVisSetNext(galley, y);
    zqVisSetPrev(y, galley);
    zqVisInsertRun(m_page, a, x, y);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{a, x, galley, y}));
    EXPECT_EQ(m_page->insertion, y);
    EXPECT_EQ(galley->stateFlag, 0);
    EXPECT_TRUE(TreeConsistent());
}

// Document order over P, G(X, H(Y), E()), Z where E is an empty group.
TEST_F(ZQVisListTest, WalksFollowDocumentOrder) {
    ZQVis* p = Make(kZQVisPath);
    ZQGroup* g = Group(kZQGroupPlain);
    ZQVis* x = Make(kZQVisPath);
    ZQGroup* h = Group(kZQGroupPlain);
    ZQVis* y = Make(kZQVisPath);
    ZQGroup* e = Group(kZQGroupPlain);
    ZQVis* z = Make(kZQVisPath);
    Append({p, g, z});
    Children(g, {x, h, e});
    Children(h, {y});
    ASSERT_TRUE(TreeConsistent());

    std::vector<ZQVis*> order;
    for (ZQVis* v = p; v; v = zqVisWalkNext(v)) order.push_back(v);
    const std::vector<ZQVis*> expected{p, g, x, h, y, e, z};
    EXPECT_EQ(order, expected);
    // Backwards: the deepest last descendant before each visual; an empty
    // group is itself the visual before the next one.
    EXPECT_EQ(zqVisDocPrev(z), e);
    EXPECT_EQ(zqVisDocPrev(e), y);
    EXPECT_EQ(zqVisDocPrev(h), x);
    EXPECT_EQ(zqVisDocPrev(x), g);
    EXPECT_EQ(zqVisDocPrev(g), p);
    EXPECT_EQ(zqVisNextUp(y), e);
    EXPECT_EQ(zqVisNextUp(x), z);
    EXPECT_EQ(zqVisNextUp(z), nullptr);
}

struct StrokeCase {
    std::uint16_t code;
    std::uint16_t expected;
    bool marksForm;
};

// Removing the stroke of a filled and stroked path keeps its fill: code 1
// gave 10 before, an empty path.
const StrokeCase kRemoveStroke[] = {
    {1, 5, true}, {3, 6, true}, {15, 10, true}, {20, 22, true}, {21, 19, true},
    // Fill only: unchanged, and the form groups are marked.
    {5, 5, true}, {6, 6, true},
    // Neither fills nor strokes: an empty path.
    {18, 10, true}, {0, 10, true},
};

TEST_F(ZQVisListTest, RemovingTheStrokeOfAPath) {
    for (const StrokeCase& c : kRemoveStroke) {
        SCOPED_TRACE(c.code);
        auto* form = static_cast<ZQGroup*>(Make(kZQVisFormStart));
        ZQPathVis* path = Path(c.code);
        Append({form});
        Children(form, {path});
        zqVisRemoveStroke(path);
        EXPECT_EQ(path->paintKind, c.expected);
        EXPECT_EQ(form->changed != 0, c.marksForm);
    }
}

struct FillCase {
    std::uint16_t code;
    std::uint16_t expected;
};

const FillCase kRemoveFill[] = {{1, 15}, {3, 15}, {5, 10}, {6, 10}, {15, 15}, {20, 15}, {21, 15}, {22, 10}};

TEST_F(ZQVisListTest, RemovingTheFillOfAPath) {
    for (const FillCase& c : kRemoveFill) {
        SCOPED_TRACE(c.code);
        ZQPathVis* path = Path(c.code);
        path->fill.kind = kZQColourRGB;
        Append({path});
        zqVisRemoveFill(path);
        EXPECT_EQ(path->paintKind, c.expected);
        EXPECT_EQ(path->fill.kind, 0);
    }
}

struct TextModeCase {
    std::uint8_t mode;
    std::uint8_t afterStroke;
    std::uint8_t afterFill;
};

// Render modes 0 fill, 1 stroke, 2 both, 3 invisible, 4 to 7 with clipping.
// Stroke-only text whose stroke goes shows nothing (it gained a fill before).
const TextModeCase kTextModes[] = {
    {0, 0, 3}, {1, 3, 1}, {2, 0, 1}, {3, 3, 3}, {4, 4, 3}, {5, 3, 3}, {6, 4, 1}, {7, 3, 3},
};

TEST_F(ZQVisListTest, RemovingTheStrokeOrFillOfText) {
    for (const TextModeCase& c : kTextModes) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto* form = static_cast<ZQGroup*>(Make(kZQVisFormStart));
        ZQText* stroked = Text(c.mode);
        ZQText* filled = Text(c.mode);
        Append({form});
        Children(form, {stroked, filled});
        zqVisRemoveStroke(stroked);
        EXPECT_EQ(stroked->render & kZQTextRenderMask, c.afterStroke);
        EXPECT_EQ(form->changed, 1);
        zqVisRemoveFill(filled);
        EXPECT_EQ(filled->render & kZQTextRenderMask, c.afterFill);
    }
}

TEST_F(ZQVisListTest, TextPredicatesFollowTheRenderMode) {
    ZQText* fill = Text(0);
    ZQText* both = Text(2);
    ZQText* clip = Text(7);
    EXPECT_EQ(zqVisHasFill(fill), 1);
    EXPECT_EQ(zqVisHasStroke(fill), 0);
    EXPECT_EQ(zqVisHasStroke(both), 1);
    EXPECT_EQ(zqVisIsClipText(clip), 1);
    EXPECT_EQ(zqVisIsClipText(fill), 0);
    auto* galley = static_cast<ZQGroup*>(Make(kZQVisTextGalley));
    Children(galley, {clip, fill});
    EXPECT_EQ(zqVisIsClipText(galley), 1);
    EXPECT_EQ(zqVisIsMarking(fill), 1);
    fill->matrix = ZQMatrix{0.8660254f, 0.5f, -0.5f, 0.8660254f, 0, 0};
    EXPECT_NEAR(zqVisAngle(fill), 30.0f, 1e-3);
    EXPECT_EQ(zqVisMatrix(fill), &fill->matrix);
}

struct PredicateCase {
    std::uint16_t code;
    int clip, marking, fill, stroke, empty;
};

const PredicateCase kPathPredicates[] = {
    {1, 0, 1, 1, 1, 0},  {3, 0, 1, 1, 1, 0},  {5, 0, 1, 1, 0, 0},  {6, 0, 1, 1, 0, 0},
    {10, 0, 1, 0, 0, 1}, {15, 0, 1, 0, 1, 0}, {17, 0, 1, 0, 0, 0}, {18, 1, 1, 0, 0, 0},
    {19, 1, 1, 0, 0, 0}, {20, 1, 1, 1, 1, 0}, {21, 1, 1, 1, 1, 0}, {22, 1, 1, 1, 0, 0},
    {23, 1, 1, 1, 0, 0}, {24, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
};

TEST_F(ZQVisListTest, PathPredicates) {
    for (const PredicateCase& c : kPathPredicates) {
        SCOPED_TRACE(c.code);
        ZQPathVis* path = Path(c.code);
        EXPECT_EQ(zqVisIsClipPath(path), c.clip);
        EXPECT_EQ(zqVisIsMarking(path), c.marking);
        EXPECT_EQ(zqVisHasFill(path), c.fill);
        EXPECT_EQ(zqVisHasStroke(path), c.stroke);
        EXPECT_EQ(zqVisIsEmptyPath(path), c.empty);
        // A group answers for what its children paint, at any depth.
        ZQGroup* outer = Group(kZQGroupPlain);
        ZQGroup* inner = Group(kZQGroupPlain);
        Children(outer, {inner});
        Children(inner, {path});
        EXPECT_EQ(zqVisHasFill(outer), c.fill);
        EXPECT_EQ(zqVisHasStroke(outer), c.stroke);
    }
    for (std::uint8_t sub = 0; sub <= 10; ++sub) {
        SCOPED_TRACE(sub);
        ZQGroup* g = Group(sub);
        const bool block = sub == 1 || sub == 3 || sub == 4 || sub == 5 || sub == 8 || sub == 9 || sub == 10;
        EXPECT_EQ(zqVisIsMarking(g), block ? 1 : 0);
        EXPECT_EQ(zqGroupIsBlock(g), block ? 1 : 0);
        EXPECT_EQ(zqVisIsGalley(g), sub == 5 ? 1 : 0);
        EXPECT_EQ(zqVisIsSubkind7Group(g), sub == 7 ? 1 : 0);
    }
    EXPECT_EQ(zqVisIsMarking(Make(kZQVisImage)), 1);
    EXPECT_EQ(zqVisIsMarking(Make(kZQVisBDC)), 0);
    EXPECT_EQ(zqVisIsImage(Make(kZQVisInlineImage)), 1);
}

// A path whose rotation lies only in its one straight segment; points
// computed for the angle, with the 90-degree snap applying within 0.01.
TEST_F(ZQVisListTest, AngleOfASingleLinePath) {
    struct AngleCase {
        double degrees;
        float expected;
    };
    const AngleCase cases[] = {{45.0, 45.0f}, {90.005, 0.0f}, {30.0, 30.0f}, {180.0, 0.0f}, {-60.0, -60.0f}};
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.degrees);
        ZQPathVis* path = Path(15);
        const double r = c.degrees / 57.29577951308232;
        const float move[2] = {10, 10};
        const float line[2] = {static_cast<float>(10 + 50 * std::cos(r)), static_cast<float>(10 + 50 * std::sin(r))};
        path->path = zqPathElemCreate(m_page->pool, kZQPathMove, move, 2);
        path->path->next = zqPathElemCreate(m_page->pool, kZQPathLine, line, 2);
        EXPECT_NEAR(zqVisAngle(path), c.expected, 1e-3);
    }
    // A matrix rotation wins over the segment.
    ZQPathVis* turned = Path(15);
    turned->matrix = ZQMatrix{0, 1, -1, 0, 0, 0};
    EXPECT_NEAR(zqVisAngle(turned), 90.0f, 1e-4);
    // Other kinds read their quad.
    ZQVis* image = Make(kZQVisImage);
    const VqnQuad quad{0, 0, -1, 1, 0, 2, 1, 1};
    zqVisSetQuad(image, &quad);
    EXPECT_NEAR(zqVisAngle(image), 45.0f, 1e-3);
}

TEST_F(ZQVisListTest, ChangesAreFoundThroughFormGroups) {
    auto* form = static_cast<ZQGroup*>(Make(kZQVisFormStart));
    ZQGroup* inner = Group(kZQGroupPlain);
    ZQPathVis* a = Path(5);
    ZQPathVis* b = Path(5);
    ZQVis* text = Make(kZQVisText);
    for (ZQVis* v : {static_cast<ZQVis*>(a), static_cast<ZQVis*>(b), text}) zqVisSetSeq(v, 3);
    Append({form});
    Children(form, {a, inner});
    Children(inner, {b, text});

    EXPECT_EQ(zqVisIsModified(text), 0);
    EXPECT_EQ(zqVisIsModified(form), 0);
    b->changed = 1;
    EXPECT_EQ(zqVisIsModified(text), 1);
    // The walk marked the form group it started from.
    EXPECT_EQ(form->changed, 1);
    // A visual standing for several elements is modified as such.
    ZQVis* several = Make(kZQVisText);
    several->seqFirst = 3;
    several->seqLast = 5;
    EXPECT_EQ(zqVisIsModified(several), 1);
    // A line-end mark hides a change from the walk.
    form->changed = 0;
    b->lineEnd = 1;
    EXPECT_EQ(zqVisChangedInRange(form, zqGroupLastChild(form)), 0);
    EXPECT_EQ(form->changed, 0);
}

// Decoded data is freed and uncounted; an inline image keeps its samples
// (the leak checker judges what is left).
TEST_F(ZQVisListTest, ReleasingImageDataUncountsIt) {
    auto image = [&](std::uint8_t kind) {
        auto* img = static_cast<ZQImage*>(Make(kind));
        img->picInfo = static_cast<ZQPicInfo*>(vqnChainAlloc(m_doc->pool, sizeof(ZQPicInfo)));
        *img->picInfo = ZQPicInfo{std::malloc(100), 100, std::malloc(10), 10, 1, 1};
        m_doc->decodedImageBytes += 110;
        return img;
    };
    ZQImage* xobject = image(kZQVisImage);
    ZQImage* masked = image(kZQVisImage);
    xobject->nextImage = masked;
    ZQImage* inlined = image(kZQVisInlineImage);
    ZQGroup* g = Group(kZQGroupPlain);
    Append({xobject, g});
    Children(g, {Path(5), inlined});
    zqImageReleaseAll(m_doc, m_page->root->next);
    EXPECT_EQ(m_doc->decodedImageBytes, 100);
    EXPECT_EQ(xobject->picInfo->decoded, nullptr);
    EXPECT_EQ(masked->picInfo->mask, nullptr);
    EXPECT_EQ(inlined->picInfo->mask, nullptr);
    ASSERT_NE(inlined->picInfo->decoded, nullptr);
    std::free(inlined->picInfo->decoded);
}

TEST_F(ZQVisListTest, SequenceNumbersAndBufferLists) {
    ZQVis* a = Make(kZQVisPath);
    ZQVis* b = Make(kZQVisPath);
    zqVisSetSeq(a, 17);
    EXPECT_EQ(zqVisSeqFirst(a), 17u);
    EXPECT_EQ(a->seqLast, 17u);
    zqVisCopySeq(b, a);
    EXPECT_EQ(b->seqFirst, 17u);
    EXPECT_EQ(zqVisSeqFirst(nullptr), 0u);
    EXPECT_EQ(zqVisIsNew(a), 0);
    zqVisSetSeq(a, kZQVisNewSeq);
    EXPECT_EQ(zqVisIsNew(a), 1);
    EXPECT_EQ(zqDebugLog(__FILE__, __LINE__, "%s", "nothing"), 1);

    // Each node and its buffer go (the leak checker judges).
    ZQBufferNode* list = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* node = static_cast<ZQBufferNode*>(std::malloc(sizeof(ZQBufferNode)));
        node->buffer = vqnBufferCreate();
        vqnBufferAddInt32(node->buffer, i);
        node->next = list;
        list = node;
    }
    zqBufferListFree(list);
    zqBufferListFree(nullptr);
}

}  // namespace

}  // namespace zqvis_test
