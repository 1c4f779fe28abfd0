// Cache identifiers: which changes make a page's display cache or the
// page-number cache invalid, what an identifier depends on, roots that go
// away, and the page-number lookups.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF {
namespace {

// A document: catalog -> page tree root (Kids [p0 p1 p2], Count 3,
// inherited Resources), each page with its own content dictionary, p0 with
// a font in its resources and a direct Annots array of one annotation.
struct PdfFixture {
    PdfFixture() : impl(*doc.GetImpl()) {
        catalog = SDFDoc::CreateIndirectDict(doc);
        catalog->Put(Name("Type"), new Name("Catalog"));
        outlines = SDFDoc::CreateIndirectDict(doc);
        catalog->Put(Name("Outlines"), outlines);
        root = SDFDoc::CreateIndirectDict(doc);
        root->Put(Name("Type"), new Name("Pages"));
        catalog->Put(Name("Pages"), root);
        // Put answers with the stored pair, and its second is the array now held by the root. Kids
        // stays direct, so adding a page is a change inside the root's entry that names the array
        // as the changed object.
        kids = static_cast<Array*>(root->Put(Name("Kids"), new Array())->second);
        root->Put(Name("Count"), new Number(3));
        shared_res = SDFDoc::CreateIndirectDict(doc);
        root->Put(Name("Resources"), shared_res);
        for (int i = 0; i < 3; ++i) {
            Indirect* page = SDFDoc::CreateIndirectDict(doc);
            page->Put(Name("Type"), new Name("Page"));
            page->Put(Name("Parent"), root);
            Indirect* content = SDFDoc::CreateIndirectDict(doc);
            page->Put(Name("Contents"), content);
            kids->PushBack(page);
            pages.push_back(page);
            contents.push_back(content);
        }
        font = SDFDoc::CreateIndirectDict(doc);
        // Page 0 has Resources of its own, held directly in the page. The inherited ones can still
        // be reached through Parent, and a change of shared_res is expected to make this page's
        // display cache invalid all the same.
        auto* res = new Dict();
        auto* fonts = new Dict();
        fonts->Put(Name("F1"), font);
        res->Put(Name("Font"), fonts);
        pages[0]->Put(Name("Resources"), res);
        annot = SDFDoc::CreateIndirectDict(doc);
        annot->Put(Name("P"), pages[0]);
        auto* annots = new Array();
        annots->PushBack(annot);
        pages[0]->Put(Name("Annots"), annots);
        pages[0]->Put(Name("Rotate"), new Number(0));
        // Page lookups start from the trailer's Root, so without this line they would find no
        // page; the identifiers are handed their root object directly.
        impl.GetTrailer()->Put(Name("Root"), catalog);
    }

    Indirect* NewPage() {
        Indirect* page = SDFDoc::CreateIndirectDict(doc);
        page->Put(Name("Type"), new Name("Page"));
        page->Put(Name("Parent"), root);
        return page;
    }

    // Has to stay declared before impl: members are initialised in this order, and impl is bound
    // to what doc.GetImpl() gives.
    SDFDoc doc;
    SDFDocImpl& impl;
    Indirect* catalog;
    Indirect* outlines;
    Indirect* root;
    Array* kids;
    Indirect* shared_res;
    std::vector<Indirect*> pages;
    std::vector<Indirect*> contents;
    Indirect* font;
    Indirect* annot;
};

struct ChangeCase {
    const char* what;
    std::function<void(PdfFixture&)> change;
    bool display_invalid;  // the display cache of page 0
    bool numbers_invalid;  // the page-number cache
};

// The changed entry alone does not decide: Annots, Rotate and MediaBox lie in page 0's entry, yet
// of these only MediaBox makes the display invalid. In the same way new Kids and Count in the root
// leave the display valid, while the root marked dirty with no object named makes both caches
// invalid.
const ChangeCase kChanges[] = {
    {"annotation added to the page's Annots", [](PdfFixture& f) { f.pages[0]->FindObj(Name("Annots"))->PushBack(SDFDoc::CreateIndirectDict(f.doc)); }, false, false},
    {"the page's Annots replaced", [](PdfFixture& f) { f.pages[0]->Put(Name("Annots"), new Array()); }, false, false},
    {"an annotation's own dictionary", [](PdfFixture& f) { f.annot->Put(Name("Contents"), new Number(1)); }, false, false},
    {"the page's Rotate replaced", [](PdfFixture& f) { f.pages[0]->Put(Name("Rotate"), new Number(90)); }, false, false},
    {"the page's Rotate set in place", [](PdfFixture& f) { f.pages[0]->FindObj(Name("Rotate"))->SetNumber(180); }, false, false},
    {"a page inserted into Kids", [](PdfFixture& f) { f.kids->PushBack(f.NewPage()); f.root->Put(Name("Count"), new Number(4)); }, false, true},
    {"the content of the page", [](PdfFixture& f) { f.contents[0]->Put(Name("Length"), new Number(5)); }, true, false},
    {"a font the page uses", [](PdfFixture& f) { f.font->Put(Name("BaseFont"), new Name("Courier")); }, true, false},
    {"the page's own MediaBox", [](PdfFixture& f) { f.pages[0]->Put(Name("MediaBox"), new Array()); }, true, false},
    {"resources inherited from the page tree", [](PdfFixture& f) { f.shared_res->Put(Name("X"), new Number(1)); }, true, true},
    {"another page's content", [](PdfFixture& f) { f.contents[1]->Put(Name("Length"), new Number(5)); }, false, false},
    {"another page's dictionary", [](PdfFixture& f) { f.pages[1]->Put(Name("MediaBox"), new Array()); }, false, false},
    {"the catalog's outlines", [](PdfFixture& f) { f.outlines->Put(Name("Count"), new Number(2)); }, false, false},
    {"the catalog itself", [](PdfFixture& f) { f.catalog->Put(Name("PageMode"), new Name("UseNone")); }, false, true},
    {"the page tree root as a whole", [](PdfFixture& f) { f.root->SetDirty(true, nullptr); }, true, true},
};

TEST(CacheIdentifier, ChangesThatCountAndChangesThatDoNot) {
    for (const ChangeCase& c : kChanges) {
        SCOPED_TRACE(c.what);
        PdfFixture f;
        // Each case gets a new fixture, with both identifiers made before the change, since only
        // changes after their making count and no case may see another's.
        DispCacheIdentifier display(f.pages[0]);
        SkipPagesCacheIdentifier numbers(f.catalog);
        EXPECT_FALSE(display.IsInvalid());
        EXPECT_FALSE(numbers.IsInvalid());
        c.change(f);
        EXPECT_EQ(display.IsInvalid(), c.display_invalid);
        EXPECT_EQ(numbers.IsInvalid(), c.numbers_invalid);
    }
}

// The change of page 1's content may be forgotten once display has answered valid. The change of
// page 0's own content must stay on record: if the invalid answer dropped it, the next question
// would call a stale cache valid.
TEST(CacheIdentifier, AValidAnswerForgetsTheChangesAnInvalidOneKeepsThem) {
    PdfFixture f;
    DispCacheIdentifier display(f.pages[0]);
    f.contents[1]->Put(Name("Length"), new Number(1));
    EXPECT_FALSE(display.IsInvalid());
    f.contents[0]->Put(Name("Length"), new Number(2));
    EXPECT_TRUE(display.IsInvalid());
    EXPECT_TRUE(display.IsInvalid());  // until its owner makes a new one
    DispCacheIdentifier rebuilt(f.pages[0]);
    EXPECT_FALSE(rebuilt.IsInvalid());
    // The first one judged its changes once: a later change elsewhere does
    // not make the judged one come back.
    DispCacheIdentifier other(f.pages[2]);
    f.contents[1]->Put(Name("Length"), new Number(3));
    EXPECT_FALSE(other.IsInvalid());
    EXPECT_FALSE(other.IsInvalid());
}

TEST(CacheIdentifier, DependenciesSkipOtherPagesAnnotationsAndTheTreesKids) {
    PdfFixture f;
    DispCacheIdentifier display(f.pages[0]);
    // The root gets in through page 0's Parent, but its Kids are not followed; otherwise page 1
    // and its content would count, and an edit of one page would make the display cache of another
    // invalid. The annotation stays out although Annots leads to it.
    const ObjSet deps = f.impl.m_caches.m_cache_invalidator.GetDependencies(display);
    for (const Obj* in : {static_cast<Obj*>(f.pages[0]), static_cast<Obj*>(f.contents[0]),
                          static_cast<Obj*>(f.font), static_cast<Obj*>(f.root), static_cast<Obj*>(f.shared_res)}) {
        EXPECT_EQ(deps.count(in), 1u);
    }
    for (const Obj* out : {static_cast<Obj*>(f.pages[1]), static_cast<Obj*>(f.contents[1]),
                           static_cast<Obj*>(f.annot), static_cast<Obj*>(f.catalog)}) {
        EXPECT_EQ(deps.count(out), 0u);
    }
    // The whole set is compared here: with the outlines or a page in it, edits that cannot move a
    // page number would count. The inherited Resources are in it, which is why their change sets
    // both flags in kChanges.
    SkipPagesCacheIdentifier numbers(f.catalog);
    EXPECT_EQ(f.impl.m_caches.m_cache_invalidator.GetDependencies(numbers),
              (ObjSet{f.catalog, f.root, f.shared_res}));
}

TEST(CacheIdentifier, NothingIsRecordedWhileNoIdentifierIsRegistered) {
    PdfFixture f;
    CacheInvalidator& inv = f.impl.m_caches.m_cache_invalidator;
    EXPECT_FALSE(inv.IsListening());
    EXPECT_EQ(f.impl.m_caches.m_invalidator.RecordingCount(), 0u);
    f.contents[0]->Put(Name("Length"), new Number(5));
    {
        DispCacheIdentifier display(f.pages[0]);
        EXPECT_TRUE(inv.IsListening());
        EXPECT_EQ(inv.RegisteredCount(), 1u);
        EXPECT_FALSE(display.IsInvalid());  // the change before it is no concern
    }
    EXPECT_FALSE(inv.IsListening());
    EXPECT_EQ(inv.RegisteredCount(), 0u);
    // Identifiers found valid together share one state.
    DispCacheIdentifier a(f.pages[0]);
    DispCacheIdentifier b(f.pages[1]);
    f.contents[2]->Put(Name("Length"), new Number(5));
    EXPECT_FALSE(a.IsInvalid());
    EXPECT_FALSE(b.IsInvalid());
    EXPECT_LE(inv.LiveStateCount(), 2u);
}

TEST(CacheIdentifier, ARootThatGoesAwayLeavesTheIdentifierInvalid) {
    // The fallback-font kind ignores every change, but not its root going.
    PdfFixture f;
    // The root of this identifier is the dictionary itself and not its entry, so freeing the
    // font's object destroys the root while the entry f.font remains.
    Obj* dict = f.font->Resolve(false);
    DummyObjectIdentifier dummy(dict);
    f.font->Put(Name("BaseFont"), new Name("Courier"));
    EXPECT_FALSE(dummy.IsInvalid());
    f.impl.FreeObj(f.font);  // releases the dictionary
    EXPECT_EQ(dummy.GetRoot(), nullptr);
    EXPECT_TRUE(dummy.IsInvalid());

    // An identifier that outlives its document.
    auto doc = std::make_unique<SDFDoc>();
    // Held by pointer so that the document can go first and the identifier after it. Both
    // IsInvalid and the destructor then run without the document and must not reach into it.
    auto id = std::make_unique<DispCacheIdentifier>(SDFDoc::CreateIndirectDict(*doc));
    EXPECT_FALSE(id->IsInvalid());
    doc.reset();
    EXPECT_TRUE(id->IsInvalid());
    id.reset();

    // A root outside any document registers nowhere.
    Dict loose;
    // With no document there is nobody to tell of changes, so the answer has to be invalid from
    // the start: a valid one could not be backed.
    CacheIdentifier none(&loose);
    EXPECT_TRUE(none.IsInvalid());
}

TEST(CacheIdentifier, AReleasedObjectCountsAsAChangeOfItsEntry) {
    PdfFixture f;
    DispCacheIdentifier display(f.pages[0]);
    // The release of the old dictionary is the only sign of this change. Were it not counted for
    // the entry, the cache would go on showing the old content.
    f.contents[0]->SetRefObj(new Dict());  // replaced without marking dirty
    EXPECT_TRUE(display.IsInvalid());
}

TEST(CacheIdentifier, AFailedJudgementAnswersInvalid) {
    PdfFixture f;
    // An entry without object in a document without file: reading it fails.
    Indirect* unreadable = f.impl.AddObj(nullptr);
    f.pages[0]->Put(Name("Thumb"), unreadable);
    DispCacheIdentifier display(f.pages[0]);
    f.contents[1]->Put(Name("Length"), new Number(5));  // no concern of page 0
    // The same change leaves page 0 valid in the tests above. Here the answer is invalid and no
    // exception comes out: that costs a rebuild at most, while a wrong valid would keep a stale
    // cache.
    EXPECT_TRUE(display.IsInvalid());
}

// Page-number lookups -------------------------------------------------------------

UInt32 NumberOf(SDFDocImpl& impl, Obj* page) {
    // NumberOf and PageOf make the same call with the same argument types; what is unset tells the
    // direction. A page with n 0 asks for the number, a null page with n set asks for the page.
    // Numbers start at 1, so 0 can stand for not found.
    UInt32 n = 0;
    return impl.m_caches.m_page_cache.Lookup(page, n) ? n : 0;
}

Obj* PageOf(SDFDocImpl& impl, UInt32 n) {
    Obj* page = nullptr;
    return impl.m_caches.m_page_cache.Lookup(page, n) ? page : nullptr;
}

TEST(PageNumberCache, FindsNumbersAndPagesAndFollowsChangesOfTheTree) {
    PdfFixture f;
    EXPECT_EQ(PageOf(f.impl, 1), f.pages[0]);
    EXPECT_EQ(PageOf(f.impl, 2), f.pages[1]);  // the walk goes on
    EXPECT_EQ(NumberOf(f.impl, f.pages[2]), 3u);
    EXPECT_EQ(NumberOf(f.impl, f.pages[0]), 1u);
    EXPECT_EQ(PageOf(f.impl, 4), nullptr);
    Indirect* stray = f.NewPage();
    EXPECT_EQ(NumberOf(f.impl, stray), 0u);

    f.contents[1]->Put(Name("Length"), new Number(1));  // not the tree
    EXPECT_EQ(PageOf(f.impl, 3), f.pages[2]);

    // Kids becomes [stray p0 p1 p2], so p2 moves from 3 to 4. The test resets nothing: the lookup
    // has to notice the change of the tree by itself.
    f.kids->Insert(0, stray);
    f.root->Put(Name("Count"), new Number(4));
    EXPECT_EQ(NumberOf(f.impl, stray), 1u);
    EXPECT_EQ(PageOf(f.impl, 4), f.pages[2]);

    // A trailer that names another catalog.
    Indirect* other = SDFDoc::CreateIndirectDict(f.doc);
    Indirect* lone = f.NewPage();
    other->Put(Name("Pages"), lone);
    f.impl.GetTrailer()->Put(Name("Root"), other);
    EXPECT_EQ(PageOf(f.impl, 1), lone);  // a catalog whose Pages is a page
    EXPECT_EQ(NumberOf(f.impl, lone), 1u);
    EXPECT_EQ(PageOf(f.impl, 2), nullptr);
}

TEST(PageNumberCache, DamagedTreesEndAndDoNotSizeTheArray) {
    PdfFixture f;
    // Kids that refer back to the root and list a page twice; a Count no
    // document could hold.
    f.kids->PushBack(f.root);
    f.kids->PushBack(f.pages[1]);
    f.kids->PushBack(new Number(7));
    f.root->Put(Name("Count"), new Number(2e9));
    // Kids is now [p0 p1 p2 root p1 7]. The first three get 1 to 3; the root is already being
    // walked, p1 already has its number and 7 is no page, so there is no page 4. An array sized by
    // the Count would take 16 GB at 8 bytes an item.
    EXPECT_EQ(NumberOf(f.impl, f.pages[2]), 3u);
    EXPECT_EQ(PageOf(f.impl, 4), nullptr);

    f.catalog->Erase(Name("Pages"));
    // A catalog without Pages is reported by an exception, whose message is checked too, which
    // EXPECT_THROW would not do. A trailer without Root, further down, gives no page and no
    // exception.
    try {
        PageOf(f.impl, 1);
        FAIL() << "no report";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "The dictionary does not contain required key: Pages");
    }
    f.impl.GetTrailer()->Erase(Name("Root"));
    EXPECT_EQ(PageOf(f.impl, 1), nullptr);
}

}  // namespace
}  // namespace kzr::SDF
