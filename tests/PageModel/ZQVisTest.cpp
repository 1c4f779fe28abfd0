// Visual objects: creation by kind, the hidden test, line-end marks, freeing.
#include "PageModel/ZQVis.h"

#include "PageModel/ZQCharArray.h"

#include <string>

#include "ZQVisFixture.h"

namespace zqvis_test {

namespace {

// A request may be stored under another kind. Zero in stored can serve as "not created" because 0
// is itself no valid kind; subkind is compared only when the result is a group.
struct KindCase {
    std::uint8_t requested;
    const char* name;
    std::uint8_t stored;  // 0: not created
    std::uint8_t subkind;
};

// The name belongs to the number asked for, not to what is stored: 15 is named TextGalley but
// gives kind 14 with the galley subkind. Rows 19 and 255 probe just past the last known kind and
// the top of the byte range.
const KindCase kKinds[] = {
    {0, "Unknown", 0, 0},
    {1, "Text", 1, 0},
    {2, "Path", 2, 0},
    {3, "Image", 3, 0},
    {4, "Unknown", 0, 0},
    {5, "Unknown", 0, 0},
    {6, "InlineImage", 6, 0},
    // Requests for the larger group records are stored as groups.
    {7, "FormStart", 14, kZQGroupForm},
    {8, "FormEnd", 8, 0},
    {9, "BDC", 9, 0},
    {10, "BMC", 10, 0},
    {11, "MP", 11, 0},
    {12, "DP", 12, 0},
    {13, "EMC", 13, 0},
    {14, "Group", 14, kZQGroupOpened},
    {15, "TextGalley", 14, kZQGroupGalley},
    {16, "Interactive Form", 14, kZQGroupInteractiveForm},
    {17, "GSave", 17, 0},
    {18, "GRestore", 18, 0},
    {19, "Unknown", 0, 0},
    {255, "Unknown", 0, 0},
};

class ZQVisTest : public PageFixture {};

TEST_F(ZQVisTest, EachKindIsMadeAsItsTableSays) {
    ZQDict* oc = Dict();
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.requested);
        EXPECT_STREQ(zqVisKindName(c.requested), c.name);
        ZQVis* vis = zqVisCreate(m_page->pool, c.requested, oc);
        if (!c.stored) {
            EXPECT_EQ(vis, nullptr);
            continue;
        }
        ASSERT_NE(vis, nullptr);
        EXPECT_EQ(zqVisKind(vis), c.stored);
        EXPECT_EQ(vis->opacity, 1.0f);
        EXPECT_EQ(vis->extGStateIndex, -1);
        EXPECT_EQ(vis->ocObject, oc);
        EXPECT_EQ(vis->next, nullptr);
        EXPECT_EQ(vis->prev, nullptr);
        EXPECT_EQ(vis->group, nullptr);
        EXPECT_EQ(vis->blendMode, 0);
        if (c.stored == kZQVisGroup) {
            auto* group = static_cast<ZQGroup*>(vis);
            EXPECT_EQ(group->subkind, c.subkind);
            EXPECT_EQ(group->matrix.a, 1.0f);
            EXPECT_EQ(group->matrix.d, 1.0f);
            EXPECT_EQ(group->firstChild, nullptr);
        }
    }
    // A null visual still gets answers, and its quad and box must come back as readable zeros,
    // since the results are dereferenced here.
    EXPECT_STREQ(zqVisName(nullptr), "(null)");
    EXPECT_EQ(zqVisKind(nullptr), 0);
    EXPECT_EQ(zqVisQuad(nullptr)->x2, 0.0f);
    EXPECT_EQ(zqVisBox(nullptr)->right, 0.0f);
}

TEST_F(ZQVisTest, FormGroupsStartWithFullOpacityAndIdentity) {
    // The cast to the form record holds only because a form start was requested; the stored kind
    // is the same 14 that a plain group has. The form matrix is separate from the group's own.
    auto* form = static_cast<ZQFormGroup*>(Make(kZQVisFormStart));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->formOpacity, 1.0f);
    EXPECT_EQ(form->formMatrix.a, 1.0f);
    EXPECT_EQ(form->formMatrix.b, 0.0f);
    EXPECT_EQ(form->formMatrix.d, 1.0f);
}

TEST_F(ZQVisTest, ImagesAndGalleysAreRecognised) {
    ZQVis* image = Make(kZQVisImage);
    ZQVis* inlineImage = Make(kZQVisInlineImage);
    ZQVis* path = Make(kZQVisPath);
    ZQVis* galley = Make(kZQVisTextGalley);
    EXPECT_EQ(zqVisAsImage(image), image);
    EXPECT_EQ(zqVisAsImage(inlineImage), inlineImage);
    EXPECT_EQ(zqVisAsImage(path), nullptr);
    EXPECT_EQ(zqVisAsImage(nullptr), nullptr);
    EXPECT_EQ(zqVisAsGalley(galley), static_cast<ZQGroup*>(galley));
    EXPECT_EQ(zqVisAsGalley(path), nullptr);
    // A plain group is stored under the same kind as a galley, so the answer must rest on the
    // subkind.
    EXPECT_EQ(zqVisAsGalley(Make(kZQVisGroup)), nullptr);
    EXPECT_EQ(zqVisAsGalley(nullptr), nullptr);
}

TEST_F(ZQVisTest, QuadAndBoxStayInStep) {
    ZQVis* vis = Make(kZQVisPath);
    // The corners are (0,0), (-1,2), (3,4) and (4,2): x runs from -1 to 4 and y from 0 to 4, and
    // top is the larger y.
    const VqnQuad turned{0, 0, -1, 2, 3, 4, 4, 2};
    zqVisSetQuad(vis, &turned);
    EXPECT_EQ(vis->box.top, 4.0f);
    EXPECT_EQ(vis->box.left, -1.0f);
    EXPECT_EQ(vis->box.bottom, 0.0f);
    EXPECT_EQ(vis->box.right, 4.0f);
}

// An OCG whose "State" is off hides what it is attached to.
TEST_F(ZQVisTest, HiddenByOptionalContentThroughTheCache) {
    ZQDict* off = Dict();
    PutName(off, "Type", "OCG");
    PutBool(off, "State", 0);
    ZQDict* on = Dict();
    PutName(on, "Type", "OCG");
    PutBool(on, "State", 1);

    ZQVis* a = zqVisCreate(m_page->pool, kZQVisPath, off);
    ZQVis* b = zqVisCreate(m_page->pool, kZQVisPath, off);
    EXPECT_EQ(zqVisIsHidden(m_page, a), 1);
    EXPECT_EQ(m_parse->ocCacheDict, off);
    // The second visual of the same object takes the cached answer: a
    // forged answer shows it was not evaluated again.
    m_parse->ocCacheVisible = 1;
    EXPECT_EQ(zqVisIsHidden(m_page, b), 0);
    // Another object is evaluated and replaces the cache.
    ZQVis* c = zqVisCreate(m_page->pool, kZQVisPath, on);
    EXPECT_EQ(zqVisIsHidden(m_page, c), 0);
    EXPECT_EQ(m_parse->ocCacheDict, on);
    // The cache holds a single object: now that it holds on, off is evaluated afresh and the
    // forged answer is gone.
    EXPECT_EQ(zqVisIsHidden(m_page, b), 1);

    // Groups answer with their hidden byte only.
    ZQVis* group = zqVisCreate(m_page->pool, kZQVisGroup, off);
    EXPECT_EQ(zqVisIsHidden(m_page, group), 0);
    group->hidden = 1;
    EXPECT_EQ(zqVisIsHidden(m_page, group), 1);
    EXPECT_EQ(zqVisIsHidden(nullptr, group), 0);
    EXPECT_EQ(zqVisIsHidden(m_page, nullptr), 0);
}

TEST_F(ZQVisTest, LineEndMarkReachesEveryMemberAndRaisesGalleys) {
    ZQGroup* outer = Group(kZQGroupPlain);
    auto* galley = static_cast<ZQGroup*>(Make(kZQVisTextGalley));
    ZQGroup* inner = Group(kZQGroupPlain);
    ZQVis* t1 = Make(kZQVisText);
    ZQVis* t2 = Make(kZQVisText);
    ZQVis* p = Make(kZQVisPath);
    ZQVis* outside = Make(kZQVisPath);
    // The tree is outer(galley(t1, inner(t2)), p) with outside as a sibling, so t2 lies three
    // groups deep and the galley is itself nested.
    Children(outer, {galley, p});
    Children(galley, {t1, inner});
    Children(inner, {t2});
    Append({outer, outside});

    zqVisSetLineEnd(outer, 1);
    for (ZQVis* v : {static_cast<ZQVis*>(outer), static_cast<ZQVis*>(galley), t1, static_cast<ZQVis*>(inner), t2, p})
        EXPECT_EQ(zqVisLineEnd(v), 1);
    EXPECT_EQ(zqVisLineEnd(outside), 0);
    EXPECT_EQ(galley->changed, 1);
    // Clearing the mark counts as a change too: the galley's changed field goes on from 1 to 2 and
    // does not return to 0.
    zqVisSetLineEnd(outer, 0);
    EXPECT_EQ(zqVisLineEnd(t2), 0);
    EXPECT_EQ(galley->changed, 2);
    EXPECT_EQ(zqVisLineEnd(nullptr), 0);
}

TEST_F(ZQVisTest, TextVisualsShareTheDefaultColour) {
    ZQDict* oc = Dict();
    ZQText* a = zqTextVisCreate(m_doc, m_page->pool, oc);
    ZQText* b = zqTextVisCreate(m_doc, m_page->pool, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->kind, kZQVisText);
    EXPECT_EQ(a->ocObject, oc);
    EXPECT_EQ(a->extGStateIndex, -1);
    EXPECT_EQ(a->opacity, 1.0f);
    // Fill and stroke of both texts point at one colour record, so writing through shared would
    // alter all four. The table's length of one pointer shows that the second text added no entry.
    EXPECT_EQ(a->fill.shared, a->stroke.shared);
    EXPECT_EQ(a->fill.shared, b->fill.shared);
    EXPECT_EQ(a->fill.shared->kind, kZQColourGray);
    EXPECT_EQ(a->fill.doc, m_doc);
    EXPECT_EQ(vqnBufferLength(m_doc->colourTable), static_cast<std::int64_t>(sizeof(ZQColour*)));
    EXPECT_EQ(zqVisAsText(a), a);
    EXPECT_EQ(zqTextAsVis(a), static_cast<ZQVis*>(a));
    // The line-end mark of text falls back to its invisible flag.
    EXPECT_EQ(zqVisLineEnd(a), 0);
    a->textFlags |= kZQTextInvisible;
    EXPECT_EQ(zqVisLineEnd(a), 1);
}

// Copies out of a page live on the heap; freeing one frees its subtree and
// nothing else (the leak checker and the address checker judge).
TEST_F(ZQVisTest, FreeingHeapCopiesReleasesTheirSubtrees) {
    // A null pool puts the visual on the heap, where no pool release collects it; each one must
    // reach zqVisFree or zqVisFreeChain, directly or through its group.
    auto make = [](std::uint8_t kind) { return zqVisCreate(nullptr, kind, nullptr); };
    auto* outer = static_cast<ZQGroup*>(make(kZQVisGroup));
    auto* inner = static_cast<ZQGroup*>(make(kZQVisGroup));
    auto* galley = static_cast<ZQGalley*>(make(kZQVisTextGalley));
    // The block passes to the galley and is freed with it, so it must come from malloc.
    galley->extra = std::malloc(16);
    ZQVis* image = make(kZQVisImage);
    ZQVis* marker = make(kZQVisBDC);
    ZQVis* sibling = make(kZQVisGSave);
    Children(outer, {inner, image});
    Children(inner, {galley, marker});
    zqVisInsertAfter(nullptr, outer, sibling);
    // Takes inner, galley, marker and image along with outer, but must not follow outer's own next
    // link, which leads to sibling.
    zqVisFree(outer);
    // The sibling is not part of the group.
    EXPECT_EQ(sibling->kind, kZQVisGSave);
    zqVisFreeChain(sibling);

    // A deep nest frees without recursing.
    ZQGroup* top = static_cast<ZQGroup*>(make(kZQVisGroup));
    // The pointer steps down one level per round, giving a single branch of 20001 groups; a
    // recursive free would need a stack frame for each level.
    ZQGroup* at = top;
    for (int i = 0; i < 20000; ++i) {
        auto* g = static_cast<ZQGroup*>(make(kZQVisGroup));
        zqGroupSetFirstChild(at, g);
        at = g;
    }
    zqVisFree(top);

    // Text goes with its characters, its decoration and its split chain.
    ZQText* text = zqTextVisCreate(m_doc, nullptr, nullptr);
    // This text hangs from text->split and not from the sibling chain, so a free that followed
    // next links alone would miss it.
    ZQText* split = zqTextVisCreate(m_doc, nullptr, nullptr);
    ASSERT_TRUE(text && split);
    text->chars = zqCharArrayNew(nullptr, 3);
    split->chars = zqCharArrayNew(nullptr, 2);
    text->decoration = std::malloc(848);
    text->split = split;
    auto* path = static_cast<ZQPathVis*>(make(kZQVisPath));
    // A copied path keeps its elements on the heap.
    auto heapElem = [](std::uint8_t type) {
        auto* e = static_cast<ZQPathElem*>(std::calloc(1, sizeof(ZQPathElem) + 2 * sizeof(float)));
        // The type sits in the top byte and the count of floats below it: type 1 would give
        // 0x01000002. The allocation leaves room for those two floats.
        e->header = (static_cast<std::uint32_t>(type) << 24) | 2u;
        return e;
    };
    path->path = heapElem(kZQPathMove);
    path->path->next = heapElem(kZQPathLine);
    auto* holder = static_cast<ZQGroup*>(make(kZQVisGroup));
    Children(holder, {text, path});
    // One call has to release the text, its split and both path elements; the colours the texts
    // share stay in the document's table until TearDown.
    zqVisFree(holder);
    zqVisFree(nullptr);
    zqVisFreeChain(nullptr);
}

}  // namespace

}  // namespace zqvis_test
