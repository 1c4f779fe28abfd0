// Top-level outline items appended to a document, and the structure tree
// root found or made: kept, copied to an indirect object or replaced.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Bookmark.h"
#include "PDF/BookmarkImport.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "PDFTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

// Opens small documents from object texts, calls AddTopLevelOutlineItem or
// GetOrCreateStructTreeRoot on them, and reads the result back from the catalog. Two case tables
// drive the parameterised tests, and a separate test links three items in a row. The two readers
// here turn an absent entry into nullptr or -999, so it shows up as a failed comparison and not as
// a null dereference. Objects are compared by pointer, so the checks tell the same object kept
// from an equal copy.
Obj* OutlineGet(Obj* dict, const char* key) { return dict ? dict->FindObj(Name(key)) : nullptr; }
double OutlineNum(Obj* obj) { return obj && obj->IsNumber() ? obj->GetNumber() : -999; }

// The item is an indirect object from the start, and a count of 0 leaves /Count out altogether. A
// positive count stands for an open item, a negative one for a closed item.
Obj* NewOutlineItem(SDF::SDFDoc& doc, const char* title, int count) {
    Obj* item = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutString(*item, "Title", title);
    if (count) SDF::PutNumberByName(*item, "Count", count);
    return item;
}

struct TopLevelOutlineCase {
    const char* what;
    const char* catalog;  // object 1
    int open_count;       // of the added item
    // The outline's /Count after the call: 1 for the item itself, plus open_count when that is
    // positive. So 3 gives 4, while -3 gives 1.
    double outline_count;
};

class AddTopLevelOutline : public ::testing::TestWithParam<TopLevelOutlineCase> {};

TEST_P(AddTopLevelOutline, FirstItemMakesTheOutline) {
    const TopLevelOutlineCase& c = GetParam();
    PDFDoc pdf = OpenObjects({{1, c.catalog}, {2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    SDF::SDFDoc& doc = *pdf.GetSDFDoc();
    Obj* item = NewOutlineItem(doc, "One", c.open_count);
    AddTopLevelOutlineItem(doc, item);
    Obj* outlines = OutlineGet(doc.GetRoot(), "Outlines");
    // Stops the test here if no dictionary was stored, since the checks below dereference
    // outlines.
    ASSERT_TRUE(outlines && outlines->IsDict());
    // This is expected even for the row that writes its /Outlines directly inside the catalog.
    EXPECT_TRUE(outlines->IsIndirect());
    EXPECT_EQ(OutlineGet(outlines, "First"), item);
    EXPECT_EQ(OutlineGet(outlines, "Last"), item);
    EXPECT_EQ(OutlineGet(item, "Parent"), outlines);
    EXPECT_EQ(OutlineNum(OutlineGet(outlines, "Count")), c.outline_count);
}

const TopLevelOutlineCase kOutlineCases[] = {
    {"no outline", "<< /Type /Catalog /Pages 2 0 R >>", 0, 1},
    {"open children counted", "<< /Type /Catalog /Pages 2 0 R >>", 3, 4},
    {"closed children not counted", "<< /Type /Catalog /Pages 2 0 R >>", -3, 1},
    {"empty outline kept", "<< /Type /Catalog /Pages 2 0 R /Outlines << /Type /Outlines >> >>", 0, 1},
    // An outline that is no dictionary cannot take items: a new one replaces it.
    {"outline of the wrong kind", "<< /Type /Catalog /Pages 2 0 R /Outlines 5 >>", 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Cases, AddTopLevelOutline, ::testing::ValuesIn(kOutlineCases));

TEST(OutlineStructRootTest, LaterItemsAreLinkedAfterTheLast) {
    PDFDoc pdf = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    SDF::SDFDoc& doc = *pdf.GetSDFDoc();
    Obj* one = NewOutlineItem(doc, "One", 0);
    Obj* two = NewOutlineItem(doc, "Two", 2);
    Obj* three = NewOutlineItem(doc, "Three", 0);
    // The order of these calls is the order of the chain: each call puts its item after the
    // current last one.
    AddTopLevelOutlineItem(doc, one);
    AddTopLevelOutlineItem(doc, two);
    AddTopLevelOutlineItem(doc, three);
    Obj* outlines = OutlineGet(doc.GetRoot(), "Outlines");
    EXPECT_EQ(OutlineGet(outlines, "First"), one);
    EXPECT_EQ(OutlineGet(outlines, "Last"), three);
    EXPECT_EQ(OutlineGet(one, "Next"), two);
    EXPECT_EQ(OutlineGet(two, "Next"), three);
    EXPECT_EQ(OutlineGet(three, "Prev"), two);
    EXPECT_EQ(OutlineGet(three, "Parent"), outlines);
    EXPECT_EQ(OutlineNum(OutlineGet(outlines, "Count")), 5);  // three items and two's open children
}

struct StructRootCase {
    const char* what;
    const char* root_entry;  // the catalog's StructTreeRoot, or empty
    // Matters only for a root written directly in the catalog: true asks for an indirect copy,
    // false leaves it in place. A root made anew is indirect either way.
    bool make_indirect;
    bool same_object;        // the root that was there comes back
    double next_key;         // ParentTreeNextKey of the answer, -999 for none
};

class StructTreeRootLookup : public ::testing::TestWithParam<StructRootCase> {};

TEST_P(StructTreeRootLookup, FoundOrMade) {
    const StructRootCase& c = GetParam();
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R ";
    if (*c.root_entry) catalog += std::string("/StructTreeRoot ") + c.root_entry;
    catalog += " >>";
    PDFDoc pdf = OpenObjects({{1, catalog},
                              {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                              {3, "<< /Type /StructTreeRoot /K 4 0 R >>"},
                              {4, "<< /S /P >>"}});
    SDF::SDFDoc& doc = *pdf.GetSDFDoc();
    // Read before the call, which may overwrite the entry. Afterwards the pointer is only
    // compared, not dereferenced, because the object it named may have been replaced.
    Obj* before = OutlineGet(doc.GetRoot(), "StructTreeRoot");
    Obj* root = Struct::GetOrCreateStructTreeRoot(doc, c.make_indirect);
    ASSERT_TRUE(root && root->IsDict());
    EXPECT_EQ(root == before, c.same_object);
    EXPECT_EQ(OutlineGet(doc.GetRoot(), "StructTreeRoot"), root);
    // A copied or new root must be indirect and carry its /Type, also in the rows where
    // make_indirect is false.
    if (!c.same_object) {
        EXPECT_TRUE(root->IsIndirect());
        Obj* type = OutlineGet(root, "Type");
        ASSERT_TRUE(type && type->IsName());
        EXPECT_STREQ(type->GetName(), "StructTreeRoot");
    }
    // A root that is kept is not given a key, hence -999 for object 3. A copy carries its 7 over,
    // and a copy or new root without one starts at 0.
    EXPECT_EQ(OutlineNum(OutlineGet(root, "ParentTreeNextKey")), c.next_key);
}

// References in the rows point at the objects written in the test body: 3 is a root, 4 its kid,
// and 9 is not defined there.
const StructRootCase kStructRootCases[] = {
    {"indirect root kept", "3 0 R", true, true, -999},
    {"direct root kept when asked", "<< /Type /StructTreeRoot /ParentTreeNextKey 7 >>", false, true, 7},
    {"direct root copied to an indirect one", "<< /Type /StructTreeRoot /ParentTreeNextKey 7 >>", true, false, 7},
    {"copy gets a next key", "<< /Type /StructTreeRoot /K 4 0 R >>", true, false, 0},
    {"missing root made", "", false, false, 0},
    {"number replaced", "12", false, false, 0},
    {"reference to a free object replaced", "9 0 R", true, false, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, StructTreeRootLookup, ::testing::ValuesIn(kStructRootCases));

}  // namespace
}  // namespace kzr::PDF
