// Page insertion, removal and import on small documents: the shape and
// counts of the page tree, inherited attributes, splits, copies within one
// document, pages that refer back to their own tree, page labels after a
// removal, and the bookmarks that follow imported pages.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Bookmark.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/TrueTypeFontCreate.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/PageEdit.h"
#include "PDF/PageImport.h"
#include "PDF/PageIterator.h"
#include "SDF/Dict.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjImport.h"
#include "SDF/PageLabelShift.h"
#include "SDF/SDFDoc.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

// The lookup looks only at the dictionary itself, not at its parents, and gives nullptr for an
// absent key, so an inherited attribute reads as missing. References come back resolved, which
// lets the tests compare objects by pointer. Nested calls need every inner key to be present,
// hence the ASSERT_NE checks before some of them.
Obj* Key(Obj* dict, const char* key) { return dict->FindObj(Name(key)); }

// Collects the page dictionaries in reading order. Comparing two such lists checks identity, so a
// copied page with the same content still counts as a different page.
std::vector<Obj*> Pages(PDFDoc& doc) {
    std::vector<Obj*> pages;
    PageIterator end = doc.GetPageEnd();
    for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) pages.push_back(it.Current().GetSDFObj());
    return pages;
}

PDFDoc Empty() { return OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}}); }

// Pages 1 to 3 are objects 3 to 5, the shared font is object 9 and the outline is objects 10 and
// 11; tests address them by these numbers. The extra objects are written after the standard ones,
// and BookmarkImport uses that to put its own outline in place of 10 and 11.
PDFDoc ThreePages(const std::string& catalog_extra = "", const std::map<unsigned, std::string>& extra = {}) {
    const std::string bytes = testing::ThreePages(catalog_extra, extra);
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

// The pages go in as a, c, b and must read a, b, c, so appending and inserting before a page are
// both checked.
TEST(PageInsert, IntoEmptyBeforeAPageAndAtTheEnd) {
    PDFDoc doc = Empty();
    Obj* a = CreateBlankPageDict(*doc.GetSDFDoc(), Rect(0, 0, 100, 100));
    Obj* b = CreateBlankPageDict(*doc.GetSDFDoc(), Rect(0, 0, 200, 200));
    Obj* c = CreateBlankPageDict(*doc.GetSDFDoc(), Rect(0, 0, 300, 300));
    doc.PagePushBack(Page(a));
    EXPECT_EQ(Key(doc.GetPagesDict(), "Count")->GetNumber(), 1);
    PageIterator end = doc.GetPageEnd();
    // The iterator is passed by reference and changes: inserting at the end moves it to the page
    // that was last before, here a, number 1.
    doc.PageInsert(end, Page(c));
    EXPECT_EQ(end.GetPageNumber(), 1) << "an end iterator is left on the old last page";
    PageIterator second = doc.GetPageIterator(2);
    // Page 2 is c at this point, so b goes in before it and the order a, c becomes a, b, c.
    doc.PageInsert(second, Page(b));
    EXPECT_EQ(Pages(doc), (std::vector<Obj*>{a, b, c}));
    EXPECT_EQ(doc.GetPageCount(), 3);
    for (Obj* page : {a, b, c}) {
        EXPECT_EQ(Key(page, "Parent"), doc.GetPagesDict());
        // The tag marks a page that was imported but not yet placed, as the PageImport tests show;
        // insertion must leave none behind.
        EXPECT_EQ(Key(page, kPageTagKey), nullptr);
    }
}

TEST(PageInsert, EleventhKidSplitsTheRootAndInheritedAttributesMoveDown) {
    // Ten pages inheriting the root's box and rotation; the eleventh splits.
    std::map<unsigned, std::string> objects;
    std::string kids;
    // Objects 3 to 12 are the ten pages. None has a box or rotation of its own, so both must come
    // from object 2.
    for (unsigned n = 3; n < 13; ++n) {
        objects[n] = "<< /Type /Page /Parent 2 0 R >>";
        kids += std::to_string(n) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Count 10 /Kids [" + kids + "] /MediaBox [0 0 612 792] /Rotate 90 >>";
    PDFDoc doc = OpenObjects(objects);
    std::vector<Obj*> made = Pages(doc);
    Obj* eleventh = SDF::SDFDoc::CreateIndirectDict(*doc.GetSDFDoc());
    eleventh->Put(Name("Type"), new Name("Page"));
    // The expected order is completed before the insertion, because the split must not change the
    // reading order.
    made.push_back(eleventh);
    doc.PagePushBack(Page(eleventh));

    // The root has to be fetched again after the insertion, since a split puts a new node above
    // the old one.
    Obj* root = doc.GetPagesDict();
    EXPECT_NE(root, ObjOf(doc, 2)) << "a new root";
    EXPECT_EQ(Pages(doc), made);
    EXPECT_EQ(Key(root, "Count")->GetNumber(), 11);
    Obj* kids_of_root = Key(root, "Kids");
    ASSERT_EQ(kids_of_root->Size(), 2u) << "the old root and its new sibling";
    EXPECT_EQ(kids_of_root->GetAt(0), ObjOf(doc, 2));
    // The eleven pages are divided 5 and 6, and the two counts must add up to the 11 in the new
    // root.
    EXPECT_EQ(Key(kids_of_root->GetAt(0), "Count")->GetNumber(), 5);
    EXPECT_EQ(Key(kids_of_root->GetAt(1), "Count")->GetNumber(), 6);
    EXPECT_EQ(Key(kids_of_root->GetAt(1), "Parent"), root);
    // Once half of the pages hang under a sibling, they can no longer inherit from the old root.
    // The box therefore moves from the node onto each page.
    EXPECT_EQ(Key(ObjOf(doc, 2), "MediaBox"), nullptr);
    for (Obj* page : made) {
        ASSERT_NE(Key(page, "MediaBox"), nullptr) << page->GetObjNum();
        EXPECT_EQ(Key(page, "MediaBox")->GetAt(2)->GetNumber(), 612);
        EXPECT_EQ(Key(page, "Rotate")->GetNumber(), 90) << "the new page would have inherited it too";
    }
}

// Both failures must be raised before anything is changed, so the count is still 3 at the end.
TEST(PageInsert, FailuresLeaveTheTree) {
    PDFDoc doc = ThreePages();
    PageIterator it = doc.GetPageIterator();
    try {
        // The inner function takes a bare object pointer, which makes it possible to pass null.
        // The temporary cloner map lives until the end of the full expression, so the reference to
        // it is valid for the whole call.
        IMPL_KZR_PDFDocPageInsert(*doc.GetSDFDoc(), it, nullptr,
                                  *std::make_unique<SDF::ImportObjClonerMap>(*doc.GetSDFDoc()->GetImpl()), false);
        // Reached only when nothing was thrown; FAIL records the failure and returns from the
        // test.
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "NULL page can't be added to the document");
    }
    PageIterator end = doc.GetPageEnd();
    try {
        doc.PageRemove(end);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Page can't be removed. PageIterator does not point to an existing page");
    }
    EXPECT_EQ(doc.GetPageCount(), 3);
}

TEST(PageInsert, PagesOfTheSameDocumentAreCopiedAndLoseNothing) {
    PDFDoc doc = ThreePages();
    const std::vector<Obj*> before = Pages(doc);
    // Every page inserted again at the end: copies, the originals stay.
    for (Obj* page : before) doc.PagePushBack(Page(page));
    const std::vector<Obj*> after = Pages(doc);
    ASSERT_EQ(after.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i], before[i]);
        // A dictionary already in the tree must not be listed a second time, so the insertion
        // makes a new one.
        EXPECT_NE(after[3 + i], before[i]);
        // The copy is shallow: both page dictionaries refer to the same content stream.
        EXPECT_EQ(Key(after[3 + i], "Contents"), Key(before[i], "Contents"));
        // The originals inherit their resources from object 2. The copy must hold them directly,
        // since this lookup does not go up to the parent.
        ASSERT_NE(Key(after[3 + i], "Resources"), nullptr);
        EXPECT_NE(Key(Key(Key(after[3 + i], "Resources"), "Font"), "F1"), nullptr);
    }
}

TEST(PageInsert, ForeignPageWhoseResourcesReferToItsOwnTree) {
    // Page 3 refers through its resources to itself and to the root of its tree. Following those
    // references blindly would bring the source's page tree along with the one page.
    PDFDoc src = OpenObjects({
        {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Back 2 0 R /Me 3 0 R >> >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>"},
    });
    PDFDoc dest = ThreePages();
    PageIterator first = dest.GetPageIterator();
    dest.PageInsert(first, Page(ObjOf(src, 3)));
    const std::vector<Obj*> pages = Pages(dest);
    ASSERT_EQ(pages.size(), 4u);
    Obj* copy = pages[0];
    EXPECT_EQ(copy->GetDoc(), dest.GetSDFDoc());
    Obj* resources = Key(copy, "Resources");
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(Key(resources, "Me"), copy) << "a reference to the page itself comes to its copy";
    Obj* back = Key(resources, "Back");
    ASSERT_NE(back, nullptr) << "the entry is kept";
    // Whatever stands in for the source's tree root must belong to the destination, not point
    // across into the other document.
    EXPECT_EQ(back->GetDoc(), dest.GetSDFDoc());
    EXPECT_EQ(Key(copy, "Parent"), dest.GetPagesDict());
    EXPECT_EQ(Key(copy, kPageTagKey), nullptr);
    EXPECT_EQ(src.GetPageCount(), 2) << "the source is only read";
    // The source page must still hang in its own tree, so the import may not detach it while
    // copying.
    EXPECT_EQ(Key(ObjOf(src, 3), "Parent"), ObjOf(src, 2));
}

TEST(PageImport, DropsPrivateKeysTakesInheritedOnesAndRefusesItsOwnDocument) {
    PDFDoc src = ThreePages();
    Obj* page = ObjOf(src, 3);
    page->Put(Name("StructParents"), new SDF::Number(4));
    page->Put(Name("PrivateKey"), new SDF::Number(1));
    PDFDoc dest = Empty();
    // The import only makes the copies. They have no parent and still carry the page tag until an
    // insertion gives them a place in the tree.
    const std::vector<Page> pages = ImportPagesWithNewClonerMap(*dest.GetSDFDoc(), {Page(page), Page(ObjOf(src, 4))},
                                                                0, kImportAtEnd);
    ASSERT_EQ(pages.size(), 2u);
    for (const Page& p : pages) {
        Obj* copy = p.GetSDFObj();
        for (const char* gone : {"Parent", "StructParents", "PrivateKey"}) EXPECT_EQ(Key(copy, gone), nullptr) << gone;
        // The source pages have no box of their own; this one was taken from the root node, object
        // 2.
        ASSERT_NE(Key(copy, "MediaBox"), nullptr);
        EXPECT_NE(Key(copy, kPageTagKey), nullptr);
    }
    // Direct inherited values are copied per page; what they refer to once.
    EXPECT_NE(Key(pages[0].GetSDFObj(), "MediaBox"), Key(pages[1].GetSDFObj(), "MediaBox"));
    EXPECT_NE(Key(pages[0].GetSDFObj(), "Resources"), Key(pages[1].GetSDFObj(), "Resources"));
    // F1 is the indirect object 9, so both copied resource dictionaries must lead to one copied
    // font.
    EXPECT_EQ(Key(Key(pages[0].GetSDFObj(), "Resources"), "Font")->FindObj(Name("F1")),
              Key(Key(pages[1].GetSDFObj(), "Resources"), "Font")->FindObj(Name("F1")));
    // An empty list is no error and gives an empty result.
    EXPECT_TRUE(ImportPagesWithNewClonerMap(*dest.GetSDFDoc(), {}, 0, kImportAtEnd).empty());
    try {
        ImportPagesWithNewClonerMap(*src.GetSDFDoc(), {Page(page)}, 0, kImportAtEnd);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Same doc");
    }
}

TEST(PageImport, ASharedClonerMapReusesCopiesAndForgetsSkips) {
    PDFDoc src = ThreePages();
    PDFDoc dest = Empty();
    // The map belongs to the destination and remembers which source objects already have a copy
    // there. Passing the same one to both insertions is what lets the second find the font copied
    // by the first.
    SDF::ImportObjClonerMap map(*dest.GetSDFDoc()->GetImpl());
    // Page 2 is left behind by the first call, imported by the second.
    IMPL_KZR_PDFDocPageInsert(*dest.GetSDFDoc(), *std::make_unique<PageIterator>(dest.GetPageEnd()), ObjOf(src, 3),
                              map, false);
    // The first insertion changed the tree, so the end is asked for again.
    PageIterator end = dest.GetPageEnd();
    IMPL_KZR_PDFDocPageInsert(*dest.GetSDFDoc(), end, ObjOf(src, 4), map, false);
    const std::vector<Obj*> pages = Pages(dest);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Key(Key(Key(pages[0], "Resources"), "Font"), "F1"), Key(Key(Key(pages[1], "Resources"), "Font"), "F1"));
}

// Document scripts come along into a tree the destination did not have,
// made the way the catalog's own trees are (indirect "Names", a leaf array).
TEST(PageImport, DocumentScriptsGoIntoANewNameTree) {
    PDFDoc src = ThreePages("/Names << /JavaScript 12 0 R >>",
                            {{12, "<< /Names [(init) 13 0 R] >>"}, {13, "<< /S /JavaScript /JS (app.alert(1)) >>"}});
    PDFDoc dest = Empty();
    // The flags are 0, so scripts come along without being asked for, and before any page is
    // inserted into the tree.
    ImportPagesWithNewClonerMap(*dest.GetSDFDoc(), {Page(ObjOf(src, 3))}, 0, kImportAtEnd);
    Obj* names = Key(dest.GetSDFDoc()->GetRoot(), "Names");
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->IsIndirect());
    Obj* tree = Key(names, "JavaScript");
    ASSERT_NE(tree, nullptr);
    const SDF::NNTreeIterator found = SDF::NNTreeIterator::FindImplNames(tree, "init");
    ASSERT_FALSE(found.IsEnd());
    // Finding the name is not enough: the action under it must be a copy owned by the destination.
    EXPECT_EQ(found.Value()->GetDoc(), dest.GetSDFDoc());
    EXPECT_STREQ(Key(found.Value(), "S")->GetName(), "JavaScript");
}

// A font the toolkit made keeps its working keys until its document commits
// them, which only a save of that document did: a page using it, inserted
// into another document, took them into that document's file.
class PageImportFonts : public ::testing::Test {
protected:
    // Font creation needs the FreeType library, so it is set up once for the suite and released
    // after its last test.
    static void SetUpTestSuite() { FT::CreateFreeTypeLibrary(UString(), nullptr); }
    static void TearDownTestSuite() { FT::ReleaseFreeTypeLibrary(); }
};

TEST_F(PageImportFonts, CommitsTheSourcesFontEditsBeforeCopying) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A font file that is not installed reads as empty data, so this also covers a failed open.
    if (data.empty()) KZR_SKIP_MISSING(path);
    PDFDoc src = ThreePages();
    const Font font = Fnt::StreamCreate(*src.GetSDFDoc(), reinterpret_cast<const UInt8*>(data.data()),
                                        Int64(data.size()), false, false);
    Obj* font_dict = font.GetImpl()->GetSDFObj();
    // Makes sure that the working key exists before the import; otherwise its absence at the end
    // would prove nothing.
    ASSERT_NE(Key(font_dict, "__kzrGlyphWidths"), nullptr);
    SDF::PutDict(*SDF::PutDict(*ObjOf(src, 3), "Resources"), "Font")->Put(Name("F2"), font_dict);

    PDFDoc dest = Empty();
    SDF::ImportObjClonerMap map(*dest.GetSDFDoc()->GetImpl());
    PageIterator end = dest.GetPageEnd();
    IMPL_KZR_PDFDocPageInsert(*dest.GetSDFDoc(), end, ObjOf(src, 3), map, false);
    Obj* copy = Key(Key(Key(Pages(dest).at(0), "Resources"), "Font"), "F2");
    ASSERT_NE(copy, nullptr);
    // The widths are in the copy only if the font was committed before it was copied.
    EXPECT_NE(Key(copy, "Widths"), nullptr);
    const UInt8* saved = nullptr;
    UInt64 size = 0;
    dest.GetSDFDoc()->Save(saved, size, 0, nullptr, "%PDF-1.7");
    const std::string bytes(reinterpret_cast<const char*>(saved), size);
    // Reading the saved bytes back checks what reached the file, not just the objects in memory.
    PDFDoc reopened(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    Obj* written = Key(Key(Key(Pages(reopened).at(0), "Resources"), "Font"), "F2");
    ASSERT_NE(written, nullptr);
    EXPECT_STREQ(Key(written, "BaseFont")->GetName(), "DejaVuSans");
    for (const char* working : {"__kzrGlyphWidths", "__kzrScaling", "_kzrGlyphRounding", "__toUnicodeSup", "_Subst"})
        EXPECT_EQ(Key(written, working), nullptr) << working;
    EXPECT_EQ(Key(font_dict, "__kzrGlyphWidths"), nullptr) << "committed in the source too";
}

TEST(PageRemove, KeepsThePageWholeAndShiftsPageLabels) {
    PDFDoc doc = ThreePages("/PageLabels << /Nums [0 << /S /D >> 1 << /S /r >> 2 << /S /A >>] >>");
    PageIterator second = doc.GetPageIterator(2);
    Obj* page = second.Current().GetSDFObj();
    doc.PageRemove(second);
    EXPECT_EQ(second.Current().GetSDFObj(), page) << "the caller's iterator is not moved";
    EXPECT_EQ(doc.GetPageCount(), 2);
    // Without a parent the page can inherit nothing, so its box and resources must have been
    // written onto it by the removal.
    EXPECT_EQ(Key(page, "Parent"), nullptr);
    EXPECT_NE(Key(page, "MediaBox"), nullptr);
    EXPECT_NE(Key(page, "Resources"), nullptr);
    Obj* nums = Key(Key(doc.GetRoot(), "PageLabels"), "Nums");
    ASSERT_EQ(nums->Size(), 4u) << "the range of the removed page alone is gone";
    // Page 2 has index 1, and the range starting there covers only that page. It is dropped and
    // the range at 2 moves to 1, leaving two key and value pairs, four elements.
    EXPECT_EQ(nums->GetAt(2)->GetNumber(), 1);
    EXPECT_STREQ(Key(nums->GetAt(3), "S")->GetName(), "A");
}

// Keys of a page-label tree after removing one page index.
struct LabelCase {
    // The value of the catalog's page label entry, as PDF text.
    const char* tree;
    // Index of the removed page, counted from 0 as the tree's keys are.
    int removed;
    // The keys expected afterwards, in order; they are doubles because one case has the fractional
    // key 7.5.
    std::vector<double> keys;
};

std::vector<double> AllKeys(Obj* root) {
    std::vector<double> keys;
    for (SDF::NNTreeIterator it = SDF::NNTreeIterator::Begin(root, false); !it.IsEnd(); it.Next()) {
        keys.push_back(it.Key()->GetNumber());
    }
    return keys;
}

TEST(PageLabels, RangesAfterARemoval) {
    // Keys after the removed index go down by one: removing 5 turns 10 into 9. A range that
    // covered only the removed page disappears: with keys 0, 5, 6, removing 5 drops (b) and 6
    // becomes 5. Removing 5 from 0, 3 changes nothing, as no key follows. In the tree with kids,
    // index 6 lies between the leaves, so 8 and 12 in the second become 7 and 11. The key 7.5
    // becomes 6.5 and is not rounded.
    const LabelCase cases[] = {
        {"<< /Nums [0 (a) 10 (b)] >>", 5, {0, 9}},
        {"<< /Nums [0 (a) 5 (b) 6 (c)] >>", 5, {0, 5}},
        {"<< /Nums [0 (a) 1 (b)] >>", 0, {0}},
        {"<< /Nums [0 (a) 3 (b)] >>", 5, {0, 3}},
        {"<< /Kids [<< /Limits [0 5] /Nums [0 (a) 5 (b)] >> << /Limits [8 12] /Nums [8 (c) 12 (d)] >>] >>", 6,
         {0, 5, 7, 11}},
        {"<< /Nums [0 (a) 7.5 (b)] >>", 6, {0, 6.5}},
    };
    for (const LabelCase& c : cases) {
        PDFDoc doc = ThreePages(std::string("/PageLabels ") + c.tree);
        Obj* root = Key(doc.GetRoot(), "PageLabels");
        // The adjustment gets only the iterator, not the index, so the lookup has to come first,
        // on the tree as it was before the removal.
        SDF::NNTreeIterator it = SDF::FindPageLabelEntry(root, c.removed);
        SDF::AdjustPageLabelsAfterRemoval(it);
        EXPECT_EQ(AllKeys(root), c.keys) << c.tree << " removing " << c.removed;
    }
    PDFDoc doc = ThreePages(
        "/PageLabels << /Kids [<< /Limits [0 5] /Nums [0 (a) 5 (b)] >> << /Limits [8 12] /Nums [8 (c) 12 (d)] >>] >>");
    Obj* root = Key(doc.GetRoot(), "PageLabels");
    SDF::NNTreeIterator it = SDF::FindPageLabelEntry(root, 6);
    SDF::AdjustPageLabelsAfterRemoval(it);
    // The limits of a leaf must follow its keys, since lookups use them to choose a leaf: 8 to 12
    // becomes 7 to 11.
    Obj* limits = Key(Key(root, "Kids")->GetAt(1), "Limits");
    EXPECT_EQ(limits->GetAt(0)->GetNumber(), 7);
    EXPECT_EQ(limits->GetAt(1)->GetNumber(), 11);
}

TEST(BookmarkImport, FollowsImportedPagesOnly) {
    // One: page 1; Two: page 3, with a child to page 1; Web: a URI.
    PDFDoc src = ThreePages("", {
        {10, "<< /Type /Outlines /First 11 0 R /Last 13 0 R /Count 3 >>"},
        {11, "<< /Title (One) /Parent 10 0 R /Next 12 0 R /Dest [3 0 R /Fit] /C [1 0 0] /F 2 >>"},
        {12, "<< /Title (Two) /Parent 10 0 R /Prev 11 0 R /Next 13 0 R /First 14 0 R /Last 14 0 R /Count 1 "
             "/A << /S /GoTo /D [5 0 R /Fit] >> >>"},
        {13, "<< /Title (Web) /Parent 10 0 R /Prev 12 0 R /A << /S /URI /URI (http://x.invalid/) >> >>"},
        {14, "<< /Title (Child) /Parent 12 0 R /Dest [3 0 R /XYZ 0 700 0] >>"},
    });
    // Import flags, and the titles expected at the top level of the destination's outline.
    struct Case {
        UInt32 flags;
        std::vector<std::string> titles;
    };
    for (const Case& c : {Case{kImportBookmarks, {"One", "Two", "Web"}}, Case{kImportGoToBookmarksOnly, {"One", "Two"}}}) {
        PDFDoc dest = Empty();
        const std::vector<Page> pages = ImportPagesWithNewClonerMap(*dest.GetSDFDoc(), {Page(ObjOf(src, 3))}, c.flags,
                                                                    kImportAtEnd);
        std::vector<std::string> titles;
        Obj* first = GetFirstBookmark(*dest.GetSDFDoc());
        // Only siblings are followed, so Child, which lies below Two, is not in the list.
        for (Obj* item = first; item; item = IMPL_KZR_BookmarkGetNext(item)) {
            titles.push_back(IMPL_KZR_BookmarkGetTitle(item).ConvertToUtf8());
        }
        EXPECT_EQ(titles, c.titles);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Key(first, "Parent"), Key(dest.GetRoot(), "Outlines"));
        // In the source this item has a plain destination and no action; the imported item is
        // asked for an action, whose D entry holds the destination.
        Obj* action = IMPL_KZR_BookmarkGetAction(first);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(Key(action, "D")->GetAt(0), pages[0].GetSDFObj()) << "re-targeted to the imported page";
        EXPECT_EQ(IMPL_KZR_BookmarkGetFlags(first), 2u);
        Obj* two = IMPL_KZR_BookmarkGetNext(first);
        // Two leads to page 3, object 5, which was left out. The item stays as the parent of
        // Child, which leads to the imported page, but loses its target.
        EXPECT_EQ(IMPL_KZR_BookmarkGetAction(two), nullptr) << "its own page was not imported";
        ASSERT_TRUE(IMPL_KZR_BookmarkHasChildren(two));
        EXPECT_EQ(Key(IMPL_KZR_BookmarkGetAction(IMPL_KZR_BookmarkGetFirstChild(two)), "D")->GetAt(0),
                  pages[0].GetSDFObj());
    }
}

TEST(BookmarkImport, FrontPositionGoesBeforeTheExistingOutline) {
    PDFDoc src = ThreePages();
    PDFDoc dest = ThreePages();
    PDFDoc other = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                                {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}});
    (void)src;
    // The last argument, 1, asks for the front position, where the other tests pass kImportAtEnd.
    ImportPagesWithNewClonerMap(*dest.GetSDFDoc(), {Page(ObjOf(other, 3))}, kImportBookmarks, 1);
    EXPECT_EQ(IMPL_KZR_BookmarkGetTitle(GetFirstBookmark(*dest.GetSDFDoc())).ConvertToUtf8(), "One")
        << "a source without outline adds nothing";
    PDFDoc second = ThreePages();
    ImportPagesWithNewClonerMap(*dest.GetSDFDoc(), {Page(ObjOf(second, 3))}, kImportBookmarks, 1);
    Obj* first = GetFirstBookmark(*dest.GetSDFDoc());
    // Both outlines have an item titled One, so the title cannot tell them apart; the object
    // itself is compared.
    EXPECT_NE(first, ObjOf(dest, 11)) << "the copy goes first";
    EXPECT_EQ(IMPL_KZR_BookmarkGetNext(first), ObjOf(dest, 11));
}

}  // namespace
}  // namespace kzr::PDF
