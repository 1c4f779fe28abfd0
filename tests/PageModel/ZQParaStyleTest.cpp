// Paragraph styles: inherited lookups through "Parent" and "ListStyle"
// (which come from files and may loop), derived styles, the document's
// lists and the colour arrays of styles.
#include "PageModel/ZQParaStyle.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQColour.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace kzr::PageModel;

namespace para_style_test {

// Tests paragraph styles, which are dictionaries linked by keys, and the lists the document files
// them in. The base fixture uses a bare ZQDoc with nothing but a memory pool; tests make styles in
// that pool, link them, and check lookups, derivation and registration. StyleHandlerTest adds two
// hand-made pages with a pool and parse contexts of their own, and passes dictionaries to
// zqStyleHandleDict as a content reader would. What the lists keep must then live in the
// document's pool, since the page pool is freed first.
class ParaStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(zqdInit(), 0);
        // Styles and arrays come out of this pool, so the tests free none of them singly; TearDown
        // drops the pool whole.
        m_doc.pool = vqnChainCreate(1 << 16);
        ASSERT_NE(m_doc.pool, nullptr);
    }
    void TearDown() override { vqnChainFree(m_doc.pool, __FILE__, __LINE__); }

    // The style is made but not registered, so the document's lists do not know it until a test
    // calls zqStyleRegister. Without a name it has no "Name" entry at all.
    ZQDict* Style(const char* name = nullptr) {
        ZQDict* d = zqDictCreate(&m_doc, m_doc.pool);
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(zqStylePutName(d, "Type", "Para"), 0);
        if (name) {
            EXPECT_EQ(zqStylePutName(d, "Name", name), 0);
        }
        return d;
    }
    // The target dictionary is stored by pointer, which lets tests compare a lookup's owner with
    // the style they made. A failed assertion here returns from this helper, not from the test
    // that called it.
    static void Link(ZQDict* from, const char* key, ZQDict* to) {
        ZQObj v{};
        ASSERT_EQ(zqStylePutObj(from, key, zqObjMakeDict(&v, to)), 0);
    }
    static std::int32_t Int(ZQDict* d, const char* key) { return zqStyleGetInheritedInt(d, key); }

    ZQDoc m_doc{};
};

TEST_F(ParaStyleTest, LookupsWalkTheChain) {
    ZQDict* base = Style("Base");
    ZQDict* list = Style();
    ZQDict* mid = Style();
    ZQDict* leaf = Style();
    // The chain is leaf, then mid, then base, with list hanging from leaf alone. Keys set at
    // several levels show which link a lookup took.
    Link(mid, "Parent", base);
    Link(leaf, "Parent", mid);
    Link(leaf, "ListStyle", list);
    ASSERT_EQ(zqStylePutInt(base, "SoftHyphen", 1), 0);
    ASSERT_EQ(zqStylePutInt(base, "ListLevel", 1), 0);
    ASSERT_EQ(zqStylePutInt(list, "ListLevel", 3), 0);
    ASSERT_EQ(zqStylePutInt(list, "SuperScript", 7), 0);
    ASSERT_EQ(zqStylePutInt(mid, "SuperScript", 2), 0);
    ASSERT_EQ(zqStylePutReal(mid, "Leading", 1.5f), 0);

    // Receives the style that supplied the value: leaf and mid lack "SoftHyphen", so the search
    // ends at base.
    ZQDict* owner = nullptr;
    ASSERT_NE(zqStyleGetInherited(leaf, "SoftHyphen", &owner), nullptr);
    EXPECT_EQ(owner, base);
    // A "List" key the style lacks is found in its list style before its parent.
    EXPECT_EQ(Int(leaf, "ListLevel"), 3);
    // The style mid has no list style, so the same key comes from its parent and reads 1.
    EXPECT_EQ(Int(mid, "ListLevel"), 1);
    // Other keys never look into the list style.
    EXPECT_EQ(Int(leaf, "SuperScript"), 2);
    // The stored 1.5 read as an integer loses its fraction; the next line reads the same entry in
    // full.
    EXPECT_EQ(Int(leaf, "Leading"), 1);
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(leaf, "Leading"), 1.5f);
    // An entry that is no number reads as zero, so the result alone does not tell a wrong type
    // from a stored 0.
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(leaf, "Name"), 0.0f);
    EXPECT_EQ(zqStyleGetInherited(leaf, "Missing", &owner), nullptr);
    // A miss overwrites the owner left by the earlier lookup, so callers cannot pick up a stale
    // style.
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(zqStyleGetParent(leaf), mid);
    EXPECT_EQ(zqStyleHasParent(base), 0);
}

// Parent and ListStyle links come from the file: a loop through either must
// end the lookup at once and leave every style as it was.
TEST_F(ParaStyleTest, CyclesEndAtOnceAndChangeNothing) {
    ZQDict* a = Style("A");
    ZQDict* b = Style("B");
    ZQDict* c = Style("C");
    // Parent links run A to B and back to A, with C entering at A. ListStyle links run A to B to
    // C, and C points to itself, so both kinds of link loop and cross each other.
    Link(a, "Parent", b);
    Link(b, "Parent", a);
    Link(c, "ListStyle", c);
    Link(a, "ListStyle", b);
    Link(b, "ListStyle", c);
    Link(c, "Parent", a);
    // Set on C alone. A reaches it through its list style B and then C, so cutting a loop short
    // must not cut off a branch that has not been tried.
    ASSERT_EQ(zqStylePutInt(c, "ListIndent", 9), 0);
    // Taken before the lookups and compared afterwards: an unchanged remainder shows that nothing
    // was allocated from the pool, and unchanged entry counts that no visited marks were added to
    // the styles.
    const std::int64_t left = m_doc.pool->left;
    const std::int32_t counts[3] = {a->count, b->count, c->count};

    for (ZQDict* d : {a, b, c}) {
        // "FontSize" can follow parents only and runs into the A and B loop; "ListMissing" may
        // also take the list styles and meets both loops.
        EXPECT_EQ(zqStyleGetInherited(d, "FontSize", nullptr), nullptr);
        EXPECT_EQ(zqStyleGetInherited(d, "ListMissing", nullptr), nullptr);
        EXPECT_EQ(Int(d, "ListIndent"), 9);
    }
    EXPECT_EQ(m_doc.pool->left, left);
    EXPECT_EQ(a->count, counts[0]);
    EXPECT_EQ(b->count, counts[1]);
    EXPECT_EQ(c->count, counts[2]);
}

TEST_F(ParaStyleTest, NumbersAsIntegersAndReals) {
    ZQDict* d = Style();
    ZQObj v{};
    ASSERT_EQ(zqStylePutObj(d, "Flag", zqObjMakeBool(&v, 1)), 0);
    ASSERT_EQ(zqStylePutReal(d, "Big", 3.0e9f), 0);
    ASSERT_EQ(zqStylePutReal(d, "Neg", -2.75f), 0);
    ASSERT_EQ(zqStylePutInt(d, "Size", 12), 0);
    // A boolean counts as a number for the integer lookup but not for the real one, which gives 0
    // for the same entry below.
    EXPECT_EQ(Int(d, "Flag"), 1);
    // 3000000000 is above the largest 32-bit integer, so the result is held at 2147483647 and does
    // not wrap.
    EXPECT_EQ(Int(d, "Big"), 2147483647);
    // Converts toward zero: -2.75 gives -2, where rounding down would give -3.
    EXPECT_EQ(Int(d, "Neg"), -2);
    EXPECT_EQ(Int(d, "Type"), 0);
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(d, "Size"), 12.0f);
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(d, "Flag"), 0.0f);
}

TEST_F(ParaStyleTest, ColourArrays) {
    // The colour kind follows from the number of components: one gives 1, three give 2, four give
    // 3. A kind of 0 in the table means that no colour is expected.
    struct Case {
        const char* what;
        std::vector<float> comps;
        bool number;
        int kind;
    } cases[] = {
        {"gray", {0.5f}, true, 1},
        {"rgb", {1, 0, 0.25f}, true, 2},
        {"cmyk", {0, 0.5f, 0.5f, 1}, true, 3},
        {"two numbers", {0.1f, 0.2f}, true, 0},
        {"five numbers", {1, 1, 1, 1, 1}, true, 0},
        {"not a number", {1, 1, 1}, false, 0},
        {"empty", {}, true, 0},
    };
    for (const Case& c : cases) {
        ZQDict* d = Style();
        // Built in place in the document's pool with no storage yet, so the first append has to
        // obtain it; the row without components stays in that state.
        ZQArray* array = static_cast<ZQArray*>(vqnChainAlloc(m_doc.pool, sizeof(ZQArray)));
        *array = ZQArray{&m_doc, m_doc.pool, 0, 0, 0, nullptr};
        for (float f : c.comps) {
            ZQObj v{};
            // The "not a number" row has three entries, which would pass for rgb by count, so its
            // refusal must come from the kind of the entries.
            ASSERT_EQ(zqArrayAppend(array, c.number ? zqObjMakeReal(&v, f) : zqObjMakeName(&v, "X")), 0);
        }
        ZQObj v{};
        ASSERT_EQ(zqStylePutObj(d, "Fill", zqObjMakeArray(&v, array)), 0);
        const ZQColour* colour = zqStyleGetColour(&m_doc, d, "Fill");
        if (!c.kind) {
            EXPECT_EQ(colour, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(colour, nullptr) << c.what;
        EXPECT_EQ(colour->kind, c.kind) << c.what;
        ASSERT_EQ(colour->count, c.comps.size()) << c.what;
        for (std::size_t k = 0; k < c.comps.size(); ++k) EXPECT_FLOAT_EQ(colour->comps[k], c.comps[k]) << c.what;
    }
    // A style without the key gives null too, just like an array that does not fit.
    EXPECT_EQ(zqStyleGetColour(&m_doc, Style(), "Stroke"), nullptr);
}

TEST_F(ParaStyleTest, ListsAreSearchedFromTheEnd) {
    ZQDict* first = Style("One");
    ZQDict* second = Style("Two");
    ZQDict* third = Style("One");
    // The first and third styles share the name "One", so a search by that name tells from which
    // end the list is read.
    for (ZQDict* d : {first, second, third}) ASSERT_EQ(zqStyleRegister(nullptr, &m_doc, d), 0);
    ZQArray* para = zqDocStyleList(&m_doc, "Para");
    ASSERT_EQ(zqArrayCount(para), 3);
    // Asking again returns the same array, so callers may hold on to it between requests.
    EXPECT_EQ(zqDocStyleList(&m_doc, "Para"), para);

    ZQObj one{};
    zqObjMakeName(&one, zqAtomIntern("One")->name);
    // Searching from the end meets the third style first; a forward search would have returned the
    // first one.
    EXPECT_EQ(zqDocFindInList(&m_doc, "Para", "Name", &one), third);
    ZQObj count{};
    // A value of another kind is a plain miss and no error, though the key exists in each listed
    // style.
    EXPECT_EQ(zqDocFindInList(&m_doc, "Para", "Name", zqObjMakeInt(&count, 1)), nullptr);

    // A derived style is found after the list, and registering it makes it
    // the last style and drops its edit counter.
    ZQDict* derived = zqStyleMakeDerived(second);
    ASSERT_NE(derived, nullptr);
    // Gives the style an edit counter, so its absence after registration proves that it was
    // removed.
    ASSERT_EQ(zqStylePutInt(derived, "EditCount", 4), 0);
    ASSERT_EQ(zqStylePutName(derived, "Name", "Three"), 0);
    ZQDict* last = nullptr;
    // The first argument receives the style now last in the list; the calls above passed null
    // because they did not need it.
    ASSERT_EQ(zqStyleRegister(&last, &m_doc, derived), 0);
    EXPECT_EQ(last, derived);
    EXPECT_EQ(zqStyleGetInherited(derived, "EditCount", nullptr), nullptr);
    ZQObj three{};
    zqObjMakeName(&three, zqAtomIntern("Three")->name);
    EXPECT_EQ(zqDocFindInList(&m_doc, "Para", "Name", &three), derived);
    // The searches above both hit and missed, and either way the searching state must be back at
    // 0.
    EXPECT_EQ(zqDocStyleLists(&m_doc)->searching, 0);
}

TEST_F(ParaStyleTest, DerivedStyles) {
    ZQStyleLists* lists = zqDocStyleLists(&m_doc);
    ASSERT_NE(lists, nullptr);
    ZQDict* named = Style("Body");
    ASSERT_EQ(zqStylePutReal(named, "FontSize", 10.0f), 0);

    // A named style is derived from; a derived one is copied.
    ZQDict* child = zqStyleMakeDerived(named);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(zqStyleGetParent(child), named);
    ASSERT_EQ(zqStylePutInt(child, "SuperScript", 1), 0);
    // Deriving from a style that is itself derived makes no third level. The result has the same
    // parent as child and starts with a copy of its entries, so "SuperScript" is already 1.
    ZQDict* sibling = zqStyleMakeDerived(child);
    ASSERT_NE(sibling, nullptr);
    EXPECT_NE(sibling, child);
    EXPECT_EQ(zqStyleGetParent(sibling), named);
    EXPECT_EQ(Int(sibling, "SuperScript"), 1);
    // The derived styles, child and sibling, are kept in a list apart from the registered ones.
    EXPECT_EQ(zqArrayCount(lists->derivedParas), 2);

    // The copy takes the style's own entries where the new one lacks them.
    ZQDict* copy = zqStyleMakeDerivedCopy(child);
    ASSERT_NE(copy, nullptr);
    // The copy hangs from named and not from child. Its "SuperScript" is a copied entry, while its
    // font size of 10 is still inherited.
    EXPECT_EQ(zqStyleGetParent(copy), named);
    EXPECT_EQ(Int(copy, "SuperScript"), 1);
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(copy, "FontSize"), 10.0f);

    // Other dictionaries: one with a parent stays, one without gets a child.
    ZQDict* attribs = zqDictCreate(&m_doc, m_doc.pool);
    ASSERT_EQ(zqStylePutName(attribs, "Type", "TextAttribs"), 0);
    ZQDict* other = zqStyleMakeDerived(attribs);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(zqStyleGetParent(other), attribs);
    // This dictionary already has a parent, so it comes back unchanged and the list below stays at
    // one entry.
    EXPECT_EQ(zqStyleMakeDerived(other), other);
    EXPECT_EQ(zqArrayCount(lists->derivedOthers), 1);
}

TEST_F(ParaStyleTest, FindOrMakeMatchesBySizeAndMakesFreshNames) {
    ZQDict* body = Style("Body");
    ASSERT_EQ(zqStylePutReal(body, "FontSize", 12.0f), 0);
    ASSERT_EQ(zqStyleRegister(nullptr, &m_doc, body), 0);
    // Occupies a name of the generated form, so the second style made below has to step over it.
    ZQDict* taken = Style("PStyle2");
    ASSERT_EQ(zqStyleRegister(nullptr, &m_doc, taken), 0);

    // Sizes match within a tolerance: 12.0004 is taken as 12 and the existing style is returned
    // without making another.
    EXPECT_EQ(zqParaStyleFindOrMake(&m_doc, nullptr, nullptr, 12.0004f), body);
    // Neither 10 nor 11 matches a listed style, so two new ones are made. The first takes PStyle1;
    // for the second, 1 and 2 are both in use, which gives PStyle3.
    ZQDict* first = zqParaStyleFindOrMake(&m_doc, nullptr, nullptr, 10.0f);
    ZQDict* second = zqParaStyleFindOrMake(&m_doc, nullptr, nullptr, 11.0f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Gives an empty text when the name is missing or not a name, so a bad style fails the
    // comparison and does not crash the test.
    const auto name = [](ZQDict* d) {
        ZQObj* v = zqStyleGetInherited(d, "Name", nullptr);
        return std::string(v && v->kind == kZQName ? v->val.name : "");
    };
    EXPECT_EQ(name(first), "PStyle1");
    EXPECT_EQ(name(second), "PStyle3");
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(first, "FontSizeRatio"), 10.0f);
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(first, "Leading"), 1.2f);
    // A name given by the caller skips the search.
    ZQDict* named = zqParaStyleFindOrMake(&m_doc, "Caption", nullptr, 12.0f);
    ASSERT_NE(named, nullptr);
    // Body has the same size of 12 and would have matched, so a different result shows that the
    // search was skipped.
    EXPECT_NE(named, body);
    EXPECT_EQ(name(named), "Caption");
    // Two styles were registered by hand and three were made; the call that found a match added
    // nothing.
    EXPECT_EQ(zqArrayCount(zqDocStyleList(&m_doc, "Para")), 5);
}

// Dictionaries met in a page's content, filed by the handler.
class StyleHandlerTest : public ParaStyleTest {
protected:
    void SetUp() override {
        ParaStyleTest::SetUp();
        m_pagePool = vqnChainCreate(1 << 14);
        for (int k = 0; k < 2; ++k) {
            // The pages are bare zeroed records with just the fields set here, not opened through
            // the document, so TearDown frees them with std::free.
            m_pages[k] = static_cast<ZQPage*>(std::calloc(1, sizeof(ZQPage)));
            // Numbered from one; the same numbers come back as "Pg" in the filed galleys.
            m_pages[k]->index = k + 1;
            m_pages[k]->doc = &m_doc;
            m_pages[k]->pool = m_pagePool;
            m_contexts[k].page = m_pages[k];
            m_contexts[k].doc = &m_doc;
        }
    }
    void TearDown() override {
        for (ZQPage* p : m_pages) std::free(p);
        // Freed ahead of the document's pool, so whatever the document keeps must not point into
        // it.
        vqnChainFree(m_pagePool, __FILE__, __LINE__);
        ParaStyleTest::TearDown();
    }
    // A dictionary as read with a page: in the page's pool.
    ZQDict* PageDict(const char* type) {
        ZQDict* d = zqDictCreate(&m_doc, m_pagePool);
        ZQObj v{};
        EXPECT_EQ(zqDictPut(d, m_pagePool, "Type", zqObjMakeName(&v, zqAtomIntern(type)->name)), 0);
        return d;
    }
    static void PutInt(ZQDict* d, const char* key, int value) {
        ZQObj v{};
        ASSERT_EQ(zqDictPut(d, d->doc->pool, key, zqObjMakeInt(&v, value)), 0);
    }
    // Answers -999 when the item is no dictionary or has no such integer; none of the tests stores
    // that number, so it marks a missing entry.
    static std::int64_t IntIn(ZQArray* list, int k, const char* key) {
        ZQObj* item = zqArrayGet(list, k);
        ZQObj* v = item && item->kind == kZQDict ? zqDictGetObj(item->val.dict, key, kZQInt) : nullptr;
        return v ? zqObjGetInt(v) : -999;
    }

    VqnChainBlock* m_pagePool = nullptr;
    ZQPage* m_pages[2] = {};
    ZQParseContext m_contexts[2]{};
};

TEST_F(StyleHandlerTest, GalleysKeepUniqueNumbersAcrossPages) {
    // The next free number is the counter plus one, so the first galley to be renumbered gets 41.
    m_doc.numberCounter = 40;
    ZQDict* first = PageDict("Galley");
    ZQObj v{};
    ASSERT_EQ(zqDictPut(first, m_pagePool, "ID", zqObjMakeInt(&v, 7)), 0);
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[0], first), 0);
    ZQDict* second = PageDict("Galley");
    ASSERT_EQ(zqDictPut(second, m_pagePool, "ID", zqObjMakeInt(&v, 7)), 0);
    ASSERT_EQ(zqDictPut(second, m_pagePool, "NextID", zqObjMakeInt(&v, 8)), 0);
    ASSERT_EQ(zqDictPut(second, m_pagePool, "PrevID", zqObjMakeInt(&v, 6)), 0);
    // Number 7 is already taken by page 1, so this galley becomes 41. Its "NextID" and "PrevID"
    // are removed along with the old number, as the checks below show.
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[1], second), 0);
    ZQDict* third = PageDict("Galley");
    ASSERT_EQ(zqDictPut(third, m_pagePool, "ID", zqObjMakeInt(&v, -12)), 0);
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[1], third), 0);

    ZQArray* galleys = zqDocStyleList(&m_doc, "Galley");
    ASSERT_EQ(zqArrayCount(galleys), 3);
    EXPECT_EQ(IntIn(galleys, 0, "ID"), 7);
    EXPECT_EQ(IntIn(galleys, 0, "Pg"), 1);
    EXPECT_EQ(IntIn(galleys, 1, "ID"), 41);
    EXPECT_EQ(IntIn(galleys, 1, "Pg"), 2);
    EXPECT_EQ(IntIn(galleys, 1, "NextID"), -999);
    EXPECT_EQ(IntIn(galleys, 1, "PrevID"), -999);
    // The last galley had the ID -12, and the context remembers it without the sign.
    EXPECT_EQ(m_contexts[1].galleyNumber, 12u);
    EXPECT_EQ(zqDocStyleLists(&m_doc)->largestGalley, 41u);
    EXPECT_EQ(m_pages[1]->stylesPresent, 1);
    // What the lists hold outlives the page.
    ZQObj* kept = zqArrayGet(galleys, 1);
    ASSERT_NE(kept, nullptr);
    // The list holds a copy, so a later change to the dictionary read with the page would not
    // reach it.
    EXPECT_NE(kept->val.dict, second);
    EXPECT_TRUE(vqnChainContains(m_doc.pool, kept->val.dict));
}

// Many galleys, numbers reused across pages: only those whose number is on
// another page already are renumbered, however many there are.
TEST_F(StyleHandlerTest, ManyGalleysAreRenumberedOnlyWhenTheirNumberIsTaken) {
    m_doc.numberCounter = 5000;
    ZQObj v{};
    // The first 2000 galleys go on page 1 and use each number twice; the last 1000 go on page 2,
    // where all their numbers are already taken by page 1.
    for (int k = 0; k < 3000; ++k) {
        ZQDict* g = PageDict("Galley");
        ASSERT_EQ(zqDictPut(g, m_pagePool, "ID", zqObjMakeInt(&v, k % 1000)), 0);
        // The same number twice on one page is not renumbered.
        ASSERT_EQ(zqStyleHandleDict(&m_contexts[k < 2000 ? 0 : 1], g), 0) << k;
    }
    ZQArray* galleys = zqDocStyleList(&m_doc, "Galley");
    ASSERT_EQ(zqArrayCount(galleys), 3000);
    for (int k = 0; k < 3000; k += 250) {
        // Galley 2250 is the 251st on page 2, so it becomes 5001 + 250 = 5251, while galley 1250
        // keeps 1250 % 1000 = 250.
        const std::int64_t want = k < 2000 ? k % 1000 : 5001 + (k - 2000);
        EXPECT_EQ(IntIn(galleys, k, "ID"), want) << k;
    }
    // Exactly 1000 numbers were drawn, from 5001 to 6000, so galleys that kept their number used
    // none up.
    EXPECT_EQ(m_doc.numberCounter, 6000u);
}

TEST_F(StyleHandlerTest, ParagraphsFieldsAttributesAndOtherTypes) {
    ZQDict* unnamed = PageDict("Para");
    // A paragraph without a name cannot be looked up, which is an error and is counted as a read
    // reset.
    EXPECT_EQ(zqStyleHandleDict(&m_contexts[0], unnamed), kVqnNoSuchObject);
    EXPECT_EQ(zqDocStyleLists(&m_doc)->readResets, 1u);

    // A named paragraph is taken from the page's resources.
    ZQDict* body = Style("Body");
    ZQDict* paras = zqDictCreate(&m_doc, m_doc.pool);
    ZQDict* resources = zqDictCreate(&m_doc, m_doc.pool);
    ZQDict* pageDict = zqDictCreate(&m_doc, m_doc.pool);
    Link(paras, "Body", body);
    Link(resources, "Para", paras);
    Link(pageDict, "Resources", resources);
    // The name is resolved from the page dictionary through "Resources" and "Para" to the entry
    // "Body", so the three levels have to be in place before the handler runs.
    m_pages[0]->pageDict = pageDict;
    ZQDict* named = PageDict("Para");
    ZQObj v{};
    ASSERT_EQ(zqDictPut(named, m_pagePool, "Name", zqObjMakeName(&v, zqAtomIntern("Body")->name)), 0);
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[0], named), 0);
    ASSERT_EQ(zqArrayCount(zqDocStyleList(&m_doc, "Para")), 1);
    // The list holds the dictionary from the resources itself, not the small one met in the
    // content that merely names it.
    EXPECT_EQ(zqArrayGet(zqDocStyleList(&m_doc, "Para"), 0)->val.dict, body);
    ASSERT_EQ(zqDictPut(named, m_pagePool, "Name", zqObjMakeName(&v, zqAtomIntern("Missing")->name)), 0);
    // A name the resources do not have is passed over with status 0, unlike a missing name, and
    // the list does not grow.
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[0], named), 0);
    EXPECT_EQ(zqArrayCount(zqDocStyleList(&m_doc, "Para")), 1);

    ASSERT_EQ(zqStyleHandleDict(&m_contexts[0], PageDict("Field")), 0);
    EXPECT_EQ(zqArrayCount(zqDocStyleList(&m_doc, "Field")), 1);
    ZQDict* attribs = PageDict("TextAttribs");
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[0], attribs), 0);
    ASSERT_NE(m_contexts[0].lastTextAttribs, nullptr);
    // The context goes on using these attributes after the call, so it holds a copy in the
    // document's pool.
    EXPECT_TRUE(vqnChainContains(m_doc.pool, m_contexts[0].lastTextAttribs));
    // A type without rules of its own is still filed, in a list under its own type name.
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[0], PageDict("Arrow")), 0);
    EXPECT_EQ(zqArrayCount(zqDocStyleList(&m_doc, "Arrow")), 1);
    // Without a type nothing is filed.
    ASSERT_EQ(zqStyleHandleDict(&m_contexts[0], zqDictCreate(&m_doc, m_pagePool)), 0);
    EXPECT_EQ(zqArrayCount(zqDocStyleList(&m_doc, "Galley")), 0);
}

}  // namespace para_style_test
