// The graphics-state stack, ExtGState lists, opacity and blend modes.
#include "PageModel/ZQGState.h"

#include "ZQVisFixture.h"

namespace zqvis_test {

namespace {

class ZQGStateTest : public PageFixture {
protected:
    ZQDict* ExtGState(float ca, float CA, const char* bm) {
        ZQDict* dict = Dict();
        if (ca >= 0) PutReal(dict, "ca", ca);
        if (CA >= 0) PutReal(dict, "CA", CA);
        if (bm) PutName(dict, "BM", bm);
        return dict;
    }
    // A visual with the given ExtGState list, oldest first.
    void Attach(ZQVis* vis, std::initializer_list<ZQDict*> list) {
        m_page->gstate->extGStateIndex = -1;
        for (ZQDict* d : list) ASSERT_EQ(zqGStatePushExtGState(m_page, d), 0);
        ASSERT_EQ(zqGStateAttach(m_page, vis), 0);
    }
};

TEST_F(ZQGStateTest, ResetGivesTheStartingValues) {
    m_page->initialMatrix[0] = 2;
    m_page->initialMatrix[3] = 3;
    m_page->initialMatrix[5] = 7;
    zqGStateReset(m_page);
    const ZQGState* s = m_page->gstate;
    EXPECT_EQ(s->ctm.a, 2.0f);
    EXPECT_EQ(s->ctm.d, 3.0f);
    EXPECT_EQ(s->ctm.v, 7.0f);
    EXPECT_EQ(s->extGStateIndex, -1);
    EXPECT_EQ(s->listChanged, 1);
    EXPECT_EQ(s->lineWidth, 1.0f);
    EXPECT_EQ(s->miterLimit, 10.0f);
    EXPECT_EQ(s->horizontalScaling, 100.0f);
    EXPECT_EQ(s->fillColour.kind, kZQColourGray);
    EXPECT_EQ(s->textMatrix.a, 1.0f);
    // An all-zero initial matrix means the identity.
    for (float& f : m_page->initialMatrix) f = 0;
    zqGStateReset(m_page);
    EXPECT_EQ(m_page->gstate->ctm.a, 1.0f);
    EXPECT_EQ(m_page->gstate->ctm.d, 1.0f);
    EXPECT_EQ(zqGStateFillColour(nullptr)->kind, kZQColourGray);
}

TEST_F(ZQGStateTest, The257thSaveFailsAndChangesNothing) {
    for (int i = 0; i < 256; ++i) ASSERT_EQ(zqGStateSave(m_page), 0) << i;
    EXPECT_EQ(m_page->gstateDepth, 256);
    m_page->gstate->lineWidth = 5;
    EXPECT_EQ(zqGStateSave(m_page), kVqnStackOverflow);
    EXPECT_EQ(vqnGetError(), kVqnStackOverflow);
    EXPECT_STREQ(vqnGetErrorMessage(), "ZQGState stack");
    EXPECT_EQ(m_page->gstateDepth, 256);
    EXPECT_EQ(m_page->gstate->lineWidth, 5.0f);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(zqGStateRestore(m_page), 0);
    EXPECT_EQ(m_page->gstateDepth, 0);
    EXPECT_EQ(m_page->gstate->lineWidth, 1.0f);
    // Nothing saved: nothing happens.
    EXPECT_EQ(zqGStateRestore(m_page), 0);
    EXPECT_EQ(m_page->gstateDepth, 0);
}

TEST_F(ZQGStateTest, SavingDropsATextClipFromTheCurrentState) {
    ZQVis* textClip = Make(kZQVisText);
    m_page->gstate->clip = textClip;
    ASSERT_EQ(zqGStateSave(m_page), 0);
    EXPECT_EQ(m_page->gstate->clip, nullptr);
    EXPECT_EQ(m_page->droppedTextClips, 1);
    ASSERT_EQ(zqGStateRestore(m_page), 0);
    EXPECT_EQ(m_page->gstate->clip, textClip);
    // A path clip stays.
    ZQPathVis* pathClip = Path(18);
    m_page->gstate->clip = pathClip;
    ASSERT_EQ(zqGStateSave(m_page), 0);
    EXPECT_EQ(m_page->gstate->clip, pathClip);
    EXPECT_EQ(m_page->droppedTextClips, 1);
}

TEST_F(ZQGStateTest, RestoreClosesTheGroupsOpenedAtItsDepthNewestFirst) {
    ZQGroup* outside = nullptr;
    ASSERT_EQ(zqGroupOpen(m_page, 1, kZQGroupPlain, nullptr, &outside), 0);
    ASSERT_EQ(zqGStateSave(m_page), 0);
    ZQGroup* a = nullptr;
    ZQGroup* b = nullptr;
    ASSERT_EQ(zqGroupOpen(m_page, 1, kZQGroupPlain, nullptr, &a), 0);
    ASSERT_EQ(zqGroupOpen(m_page, 1, kZQGroupPlain, nullptr, &b), 0);
    ZQPathVis* p = Path(5);
    zqVisInsertAfter(m_page, m_page->insertion, p);
    ASSERT_EQ(zqGStateRestore(m_page), 0);
    // b closed first (taking p), then a (taking b); the group opened before
    // the save stays open.
    EXPECT_EQ(b->firstChild, p);
    EXPECT_EQ(a->firstChild, b);
    EXPECT_EQ(m_page->groupStack.top, 0);
    EXPECT_EQ(m_page->groupStack.entries[0].group, outside);
    EXPECT_TRUE(TreeConsistent());
}

TEST_F(ZQGStateTest, AGroupThatStopsClosingStopsTheRestore) {
    ASSERT_EQ(zqGStateSave(m_page), 0);
    ZQGroup* a = nullptr;
    ZQGroup* stopper = nullptr;
    ASSERT_EQ(zqGroupOpen(m_page, 1, kZQGroupPlain, nullptr, &a), 0);
    ASSERT_EQ(zqGroupOpen(m_page, 1, kZQGroupStopsClose, nullptr, &stopper), 0);
    ASSERT_EQ(zqGStateRestore(m_page), 0);
    EXPECT_EQ(m_page->groupStack.top, 1);
    EXPECT_EQ(a->firstChild, nullptr);
}

// The list holds 256 entries: a 257th "gs" is refused, never written past it.
TEST_F(ZQGStateTest, TheExtGStateListIsBounded) {
    ZQDict* d = ExtGState(0.5f, -1, nullptr);
    for (int i = 0; i < kZQExtGStateMax; ++i) ASSERT_EQ(zqGStatePushExtGState(m_page, d), 0);
    const float widthAfterList = m_page->gstate->fillColour.comps[0];
    EXPECT_EQ(zqGStatePushExtGState(m_page, d), kVqnOutOfRange);
    EXPECT_STREQ(vqnGetErrorMessage(), "ExtGStack Overflow");
    EXPECT_EQ(m_page->gstate->extGStateIndex, kZQExtGStateMax - 1);
    EXPECT_EQ(m_page->gstate->fillColour.comps[0], widthAfterList);

    ZQVis* v = Make(kZQVisImage);
    ASSERT_EQ(zqGStateAttach(m_page, v), 0);
    EXPECT_EQ(v->extGStateIndex, kZQExtGStateMax - 1);
    // An index past the list (a damaged state) attaches nothing.
    m_page->gstate->extGStateIndex = 300;
    ZQVis* w = Make(kZQVisImage);
    EXPECT_EQ(zqGStateAttach(m_page, w), kVqnOutOfRange);
    EXPECT_EQ(w->extGStates, nullptr);
    EXPECT_EQ(w->extGStateIndex, -1);
}

TEST_F(ZQGStateTest, VisualsMadeUnderOneListShareIt) {
    m_page->gstate->stateTag = 0x1234;
    ZQDict* d = ExtGState(0.5f, -1, nullptr);
    ASSERT_EQ(zqGStatePushExtGState(m_page, d), 0);
    ZQVis* a = Make(kZQVisImage);
    ZQVis* b = Make(kZQVisImage);
    ASSERT_EQ(zqGStateAttach(m_page, a), 0);
    ASSERT_EQ(zqGStateAttach(m_page, b), 0);
    EXPECT_EQ(a->extGStates, b->extGStates);
    EXPECT_EQ(a->stateTag, 0x1234u);
    // A changed list gives a new array; the old one is kept by its visuals.
    ASSERT_EQ(zqGStatePushExtGState(m_page, ExtGState(0.2f, -1, nullptr)), 0);
    ZQVis* c = Make(kZQVisImage);
    ASSERT_EQ(zqGStateAttach(m_page, c), 0);
    EXPECT_NE(c->extGStates, a->extGStates);
    EXPECT_EQ(c->extGStateIndex, 1);
    EXPECT_EQ(a->extGStateIndex, 0);
    EXPECT_EQ(a->extGStates[0], d);
    // An empty list attaches none.
    m_page->gstate->extGStateIndex = -1;
    ZQVis* e = Make(kZQVisImage);
    ASSERT_EQ(zqGStateAttach(m_page, e), 0);
    EXPECT_EQ(e->extGStates, nullptr);
}

struct OpacityCase {
    const char* name;
    std::uint16_t code;
    float ca, CA;
    float opacity;
    std::uint16_t codeAfter;
};

const OpacityCase kPathOpacity[] = {
    {"fill and stroke take the larger", 1, 0.5f, 0.8f, 0.8f, 1},
    {"fill only reads ca", 5, 0.3f, 0.9f, 0.3f, 5},
    {"stroke only reads CA", 15, 0.3f, 0.9f, 0.9f, 15},
    {"ca 0 stops the fill", 1, 0.0f, 0.6f, 1.0f, 15},
    {"CA 0 stops the stroke", 1, 0.4f, 0.0f, 1.0f, 5},
    {"no opacity keys", 5, -1, -1, 1.0f, 5},
};

TEST_F(ZQGStateTest, OpacityOfPaths) {
    for (const OpacityCase& c : kPathOpacity) {
        SCOPED_TRACE(c.name);
        ZQPathVis* p = Path(c.code);
        Attach(p, {ExtGState(c.ca, c.CA, nullptr)});
        EXPECT_FLOAT_EQ(zqVisOpacity(p), c.opacity);
        EXPECT_FLOAT_EQ(p->opacity, c.opacity);
        EXPECT_EQ(p->paintKind, c.codeAfter);
    }
}

TEST_F(ZQGStateTest, ZeroOpacityOnTextSwitchesThatPaintOff) {
    struct TextCase {
        std::uint8_t mode;
        float ca, CA;
        std::uint8_t after;
    };
    const TextCase cases[] = {{0, 0.0f, -1, 3}, {2, 0.0f, -1, 1}, {2, -1, 0.0f, 0}, {1, -1, 0.0f, 3}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ZQText* text = Text(c.mode);
        Attach(text, {ExtGState(c.ca, c.CA, nullptr)});
        EXPECT_FLOAT_EQ(zqVisOpacity(text), 1.0f);
        EXPECT_EQ(text->render & kZQTextRenderMask, c.after);
    }
}

TEST_F(ZQGStateTest, TheNewestEntryWithAnOpacityWins) {
    ZQPathVis* p = Path(5);
    Attach(p, {ExtGState(0.2f, -1, nullptr), ExtGState(-1, -1, "Multiply"), ExtGState(0.7f, -1, nullptr)});
    EXPECT_FLOAT_EQ(zqVisOpacity(p), 0.7f);
    // The walk ended at the newest entry: the older "BM" was not read.
    EXPECT_EQ(p->blendMode, kZQBlendNormal);

    ZQPathVis* q = Path(5);
    Attach(q, {ExtGState(0.2f, -1, nullptr), ExtGState(-1, -1, "Multiply")});
    EXPECT_FLOAT_EQ(zqVisOpacity(q), 0.2f);
    EXPECT_EQ(q->blendMode, kZQBlendMultiply);

    // A fixed opacity is answered as stored.
    q->opacityFixed = 1;
    q->opacity = 0.33f;
    EXPECT_FLOAT_EQ(zqVisOpacity(q), 0.33f);
    // Without a list the opacity is 1.
    ZQPathVis* r = Path(5);
    EXPECT_FLOAT_EQ(zqVisOpacity(r), 1.0f);
}

TEST_F(ZQGStateTest, BlendModesAndWhichOnesAnOlderEntryCanReplace) {
    struct BlendCase {
        const char* newer;
        const char* older;
        std::uint8_t expected;
    };
    const BlendCase cases[] = {
        {"Screen", "Multiply", kZQBlendMultiply},
        {"Multiply", "Screen", kZQBlendMultiply},
        {"Darken", nullptr, kZQBlendDarken},
        {"Overlay", "Hue", kZQBlendHue},
        {"Lighten", "Darken", kZQBlendDarken},
        {"Luminosity", "Screen", kZQBlendLuminosity},
        {"Difference", "Multiply", kZQBlendNormal},
        {"ColorBurn", nullptr, kZQBlendMultiply},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.newer);
        ZQVis* image = Make(kZQVisImage);
        if (c.older) Attach(image, {ExtGState(-1, -1, c.older), ExtGState(-1, -1, c.newer)});
        else Attach(image, {ExtGState(-1, -1, c.newer)});
        zqVisOpacity(image);
        EXPECT_EQ(image->blendMode, c.expected);
    }
    const std::pair<const char*, std::uint8_t> names[] = {
        {"Normal", 0},     {"Compatible", 0}, {"Multiply", 1},   {"Darken", 2},    {"Screen", 3},
        {"Lighten", 4},    {"Overlay", 5},    {"SoftLight", 6},  {"HardLight", 7}, {"ColorDodge", 8},
        {"ColorBurn", 1},  {"Color", 11},     {"Hue", 12},       {"Saturation", 13}, {"Luminosity", 14},
        {"multiply", 0},   {"Difference", 0}, {"Exclusion", 0},
    };
    for (const auto& [name, number] : names) EXPECT_EQ(zqBlendModeFromName(name), number) << name;
}

TEST_F(ZQGStateTest, GroupsOfSubkind2TakeNoOpacityButImagesAndFormsDo) {
    ZQGroup* noOpacity = Group(kZQGroupNoOpacity);
    Children(noOpacity, {Path(5)});
    Attach(noOpacity, {ExtGState(0.4f, 0.4f, nullptr)});
    EXPECT_FLOAT_EQ(zqVisOpacity(noOpacity), 1.0f);

    ZQGroup* plain = Group(kZQGroupPlain);
    Children(plain, {Path(5)});
    Attach(plain, {ExtGState(0.4f, -1, nullptr)});
    EXPECT_FLOAT_EQ(zqVisOpacity(plain), 0.4f);

    auto* form = static_cast<ZQGroup*>(Make(kZQVisFormStart));
    Attach(form, {ExtGState(0.25f, -1, nullptr)});
    EXPECT_FLOAT_EQ(zqVisOpacity(form), 0.25f);
    ZQVis* image = Make(kZQVisImage);
    Attach(image, {ExtGState(0.6f, -1, nullptr)});
    EXPECT_FLOAT_EQ(zqVisOpacity(image), 0.6f);
}

TEST_F(ZQGStateTest, ResettingThePageDropsClipsInItsPool) {
    ZQPathVis* clip = Path(18);
    Append({clip});
    m_page->gstate->clip = clip;
    ASSERT_EQ(zqGStateSave(m_page), 0);
    ZQGState* saved = &m_page->savedStates[0];
    EXPECT_EQ(saved->clip, clip);
    // A clip held elsewhere is left alone.
    VqnChainBlock* other = vqnChainCreate(1024);
    zqGStateDropDanglingClips(m_page, other);
    EXPECT_EQ(saved->clip, clip);
    zqGStateDropDanglingClips(m_page, m_page->pool);
    EXPECT_EQ(saved->clip, nullptr);
    EXPECT_EQ(m_page->gstate->clip, nullptr);
    vqnChainFree(other, __FILE__, __LINE__);

    ZQGroup* g = nullptr;
    ASSERT_EQ(zqGroupOpen(m_page, 1, kZQGroupPlain, nullptr, &g), 0);
    zqGStateResetPage(m_page, 0);
    EXPECT_EQ(m_page->gstateDepth, 0);
    EXPECT_EQ(m_page->groupStack.top, -1);
    EXPECT_EQ(m_page->stackIndex2, -1);
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{clip, g}));
}

// Clearing the content resets the pool the root visual lives in: the root
// must not be handed out again as a new visual.
TEST_F(ZQGStateTest, ClearingTheContentKeepsAUsableRoot) {
    ASSERT_EQ(zqGStatePushExtGState(m_page, ExtGState(0.5f, -1, nullptr)), 0);
    ZQPathVis* old = Path(5);
    Append({old});
    ASSERT_EQ(zqGStateAttach(m_page, old), 0);
    ASSERT_EQ(zqGStateSave(m_page), 0);
    zqGStateResetPage(m_page, 1);
    EXPECT_EQ(m_page->gstateDepth, 0);
    EXPECT_EQ(m_page->insertion, m_page->root);
    EXPECT_TRUE(TopChain().empty());
    EXPECT_EQ(m_parse->extGStateCache, nullptr);
    ZQPathVis* fresh = Path(5);
    EXPECT_NE(static_cast<ZQVis*>(fresh), m_page->root);
    Append({fresh});
    EXPECT_EQ(TopChain(), (std::vector<ZQVis*>{fresh}));
    EXPECT_EQ(m_page->root->kind, kZQVisFormEnd);
    EXPECT_TRUE(TreeConsistent());
}

}  // namespace

}  // namespace zqvis_test
