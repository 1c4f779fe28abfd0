// Outline items: walking after the loop check (sibling and child loops,
// shared items, depth beyond the limit, items that are no dictionaries),
// open-count updates as items are linked (open and closed parents,
// propagation and where it stops, a "Parent" loop, counts at the ends of
// the range), the linking checks, and the item entries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Bookmark.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFDoc.h"
#include "PDFTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using support::MessageOf;
using testing::ObjOf;
using testing::OpenObjects;

// These two texts fit the numbering in Outline: the page tree is object 2 and its one page is
// object 3, which is why they name each other by those numbers.
constexpr const char* kPages = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
constexpr const char* kPage = "<< /Type /Page /Parent 2 0 R >>";

// A document whose catalog has "Outlines 10 0 R" and the given objects.
PDFDoc Outline(std::map<unsigned, std::string> objects) {
    // The map is a by-value copy, so a caller's table stays as it was. Entries 1 to 3 are
    // overwritten, so a case must number its own objects from 10, where 10 is the outline root.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>";
    objects[2] = kPages;
    objects[3] = kPage;
    return OpenObjects(objects);
}

// "title@depth" of every item the walk visits, in order.
std::string Walked(PDFDoc& doc) {
    std::string out;
    WalkOutline(*doc.GetSDFDoc(), [&](SDF::Obj* item, UInt32 depth) {
        // The separator goes in front of each item but the first, so an outline without items
        // gives an empty string and the expected texts need no trailing blank.
        if (!out.empty()) out += ' ';
        out += IMPL_KZR_BookmarkGetTitle(item).ConvertToUtf8() + "@" + std::to_string(depth);
    });
    return out;
}

// One broken or sound outline: the objects from 10 up, the text Walked must give for them, and how
// often the check must warn.
struct WalkCase {
    const char* defect;
    std::map<unsigned, std::string> objects;
    const char* walked;
    std::size_t bad_bookmarks;  // "Bad bookmarks" warnings of the check
};

// Depth 0 is an item directly below the root. Where two parents share item 13, the walk meets it
// first through A and reports "S@1"; B's link to it is then the one that is dropped, so B appears
// without children and there is one warning. Links that merely end, at a free object or an array,
// cost no warning.
const WalkCase kWalkCases[] = {
    {"a sound tree",
     {{10, "<< /First 11 0 R /Last 12 0 R /Count 3 >>"},
      {11, "<< /Title (A) /Parent 10 0 R /Next 12 0 R /First 13 0 R /Last 13 0 R /Count 1 >>"},
      {12, "<< /Title (B) /Parent 10 0 R /Prev 11 0 R >>"},
      {13, "<< /Title (A1) /Parent 11 0 R >>"}},
     "A@0 A1@1 B@0",
     0},
    {"the last item's Next points back at the first",
     {{10, "<< /First 11 0 R /Count 2 >>"},
      {11, "<< /Title (A) /Next 12 0 R >>"},
      {12, "<< /Title (B) /Next 11 0 R >>"}},
     "A@0 B@0",
     1},
    {"an item is its own Next",
     {{10, "<< /First 11 0 R >>"}, {11, "<< /Title (A) /Next 11 0 R >>"}},
     "A@0",
     1},
    {"a child's First points at its ancestor",
     {{10, "<< /First 11 0 R >>"},
      {11, "<< /Title (A) /First 12 0 R >>"},
      {12, "<< /Title (A1) /First 11 0 R >>"}},
     "A@0 A1@1",
     1},
    {"two parents share one child",
     {{10, "<< /First 11 0 R >>"},
      {11, "<< /Title (A) /First 13 0 R /Next 12 0 R >>"},
      {12, "<< /Title (B) /First 13 0 R >>"},
      {13, "<< /Title (S) >>"}},
     "A@0 S@1 B@0",
     1},
    {"a chain re-enters itself in the middle",
     {{10, "<< /First 11 0 R >>"},
      {11, "<< /Title (A) /Next 12 0 R >>"},
      {12, "<< /Title (B) /Next 13 0 R >>"},
      {13, "<< /Title (C) /Next 12 0 R >>"}},
     "A@0 B@0 C@0",
     1},
    {"an item that is no dictionary ends its chain",
     {{10, "<< /First 11 0 R >>"}, {11, "<< /Title (A) /Next 12 0 R >>"}, {12, "[1 2 3]"}},
     "A@0",
     0},
    {"a Next to a free object ends the chain",
     {{10, "<< /First 11 0 R >>"}, {11, "<< /Title (A) /Next 99 0 R >>"}},
     "A@0",
     0},
    {"an outline without First",
     {{10, "<< /Count 0 >>"}},
     "",
     0},
    {"Outlines that is no dictionary",
     {{10, "[11 0 R]"}, {11, "<< /Title (A) >>"}},
     "",
     0},
};

// The number of warnings is compared as well as the walk, because a walk can end correctly by its
// own record even if the check found nothing.
TEST(BookmarkTest, WalksVisitEveryItemOnceAfterTheCheck) {
    for (const WalkCase& c : kWalkCases) {
        SCOPED_TRACE(c.defect);
        PDFDoc doc = Outline(c.objects);
        // The capture has to exist before the walk, since the check raises its warnings inside it.
        Common::WarningCapture warnings;
        EXPECT_EQ(Walked(doc), c.walked);
        std::size_t bad = 0;
        // Adds 1 for a message that matches exactly and 0 for others, so unrelated warnings do not
        // disturb the count.
        for (const std::string& m : warnings.Messages()) bad += m == "Bad bookmarks";
        EXPECT_EQ(bad, c.bad_bookmarks);
    }
}

// Object 11 is the target of two bad links, one from a sibling (12) and one from its own child
// (13), so both kinds of cut are seen in one outline.
TEST(BookmarkTest, TheCheckCutsTheLinkThatLoops) {
    PDFDoc doc = Outline({{10, "<< /First 11 0 R >>"},
                          {11, "<< /Title (A) /Next 12 0 R /First 13 0 R >>"},
                          {12, "<< /Title (B) /Next 11 0 R >>"},
                          {13, "<< /Title (A1) /First 11 0 R >>"}});
    // Called for its effect as much as for its result: it runs the check whose cuts the getters
    // below then show.
    SDF::Obj* first = GetFirstBookmark(*doc.GetSDFDoc());
    ASSERT_EQ(first, ObjOf(doc, 11));
    // B's Next returns to A: cut. A1's First is an ancestor: A1 has no
    // children any more.
    EXPECT_EQ(IMPL_KZR_BookmarkGetNext(ObjOf(doc, 12)), nullptr);
    // Both getters are asked, because a caller may test for children first or go straight to the
    // first child, and the two must agree about a cut link.
    EXPECT_FALSE(IMPL_KZR_BookmarkHasChildren(ObjOf(doc, 13)));
    EXPECT_EQ(IMPL_KZR_BookmarkGetFirstChild(ObjOf(doc, 13)), nullptr);
    // The links that do not loop stay.
    EXPECT_EQ(IMPL_KZR_BookmarkGetNext(ObjOf(doc, 11)), ObjOf(doc, 12));
    EXPECT_TRUE(IMPL_KZR_BookmarkHasChildren(ObjOf(doc, 11)));
    // The loaded value of an item is the same item as its reference.
    EXPECT_EQ(IMPL_KZR_BookmarkGetNext(ObjOf(doc, 12)->Resolve(true)), nullptr);
}

// Covers how long a cut lasts: the first check cuts B's Next, the second runs on a mended outline
// and so leaves nothing cut.
TEST(BookmarkTest, EachCheckStartsAfresh) {
    PDFDoc doc = Outline({{10, "<< /First 11 0 R >>"},
                          {11, "<< /Title (A) /Next 12 0 R >>"},
                          {12, "<< /Title (B) /Next 11 0 R >>"}});
    // The returned item is not needed here; the call is made to run the check.
    GetFirstBookmark(*doc.GetSDFDoc());
    ASSERT_EQ(IMPL_KZR_BookmarkGetNext(ObjOf(doc, 12)), nullptr);
    // Mended: B is the last item now, and the next check keeps no cut.
    ObjOf(doc, 12)->Erase(SDF::Name("Next"));
    GetFirstBookmark(*doc.GetSDFDoc());
    // The loop is put back only after the second check. No check runs between this line and the
    // getter, so the getter returns the link as stored, which it could not do if the cut from the
    // first check were still in force.
    ObjOf(doc, 12)->Put(SDF::Name("Next"), ObjOf(doc, 11));
    EXPECT_EQ(IMPL_KZR_BookmarkGetNext(ObjOf(doc, 12)), ObjOf(doc, 11));
    // The walk still ends, by its own record of what it visited.
    EXPECT_EQ(Walked(doc), "A@0 B@0");
}

TEST(BookmarkTest, LevelsBeyondTheLimitAreCut) {
    // A chain of items, each the only child of the one before, deeper than
    // the limit.
    const unsigned levels = kMaxOutlineDepth + 10;
    std::map<unsigned, std::string> objects{{10, "<< /First 11 0 R >>"}};
    for (unsigned i = 0; i < levels; ++i) {
        // Item i is object 11 + i, so its child is object 12 + i. The last item gets no First, so
        // the chain ends by itself and not at a reference to a free object.
        const std::string child = i + 1 < levels ? "/First " + std::to_string(12 + i) + " 0 R" : "";
        objects[11 + i] = "<< /Title (L" + std::to_string(i) + ") " + child + " >>";
    }
    PDFDoc doc = Outline(objects);
    UInt32 deepest = 0, items = 0;
    Common::WarningCapture warnings;
    WalkOutline(*doc.GetSDFDoc(), [&](SDF::Obj*, UInt32 depth) {
        deepest = std::max(deepest, depth);
        ++items;
    });
    // There is one item per level and depths start at 0, so the visited depths run from 0 to
    // kMaxOutlineDepth - 1 and the number of items equals the limit.
    EXPECT_EQ(items, kMaxOutlineDepth);
    EXPECT_EQ(deepest, kMaxOutlineDepth - 1);
    EXPECT_TRUE(warnings.Contains("Bad bookmarks"));
    // The item at depth d is object 11 + d, so the deepest one visited is object 10 +
    // kMaxOutlineDepth. It has a First in its dictionary, but the link beyond the limit reads as
    // absent.
    EXPECT_FALSE(IMPL_KZR_BookmarkHasChildren(ObjOf(doc, 10 + kMaxOutlineDepth)));
}

// A new document with an outline root.
struct NewOutline {
    // doc must stay declared before root: members are initialised in order of declaration, and
    // root is created inside doc.
    SDF::SDFDoc doc;
    SDF::Obj* root = SDF::SDFDoc::CreateIndirectDict(doc);
    // Takes a double so that tests can store values far outside the range of Int32, such as 1e300.
    void SetCount(SDF::Obj* item, double count) { item->Put(SDF::Name("Count"), new SDF::Number(count)); }
    bool HasCount(SDF::Obj* item) { return item->FindObj(SDF::Name("Count")) != nullptr; }
    Int32 Count(SDF::Obj* item) { return IMPL_KZR_BookmarkGetOpenCount(item); }
    // Gives "-" for a missing Count, so that the tables can tell it from a Count of 0, which gives
    // "0".
    std::string CountText(SDF::Obj* item) { return HasCount(item) ? std::to_string(Count(item)) : "-"; }
};

// Each case builds root, parent and perhaps an older child, then sets the counts it wants, links
// one more child and compares the counts of parent and root.
TEST(BookmarkTest, LinkingKeepsOpenCounts) {
    enum Kids { e_none, e_one, e_first_only };
    struct CountCase {
        const char* what;
        Kids kids;            // what the parent has before
        bool root_count;      // the root has Count 0, else none
        double parent_count;  // NaN: no Count
        double child_count;   // NaN: no Count
        const char* parent_after;
        const char* root_after;
    };
    // NaN marks "no Count" because 0 and negative numbers are real counts here. It is unequal even
    // to itself, so it has to be tested with std::isnan and not with ==.
    const double none = std::nan("");
    // An open child with Count 4 brings itself and 4 visible items, so parent and root both go
    // from 0 to 5. With Count -4 it is closed and brings only itself, so both become 1. A parent
    // at -2 goes to -3, and the root stays at 0 because nothing below a closed parent is visible.
    const CountCase cases[] = {
        {"first child of an item without Count", e_none, true, none, none, "1", "1"},
        {"closed parent grows in magnitude, ancestors unchanged", e_one, true, -2, none, "-3", "0"},
        {"open child adds itself and its visible items", e_one, true, 0, 4, "5", "5"},
        {"closed child adds only itself", e_one, true, 0, -4, "1", "1"},
        {"a root without Count ends the propagation", e_one, false, 0, none, "1", "-"},
        {"First without Last counts as childless: Count restarts", e_first_only, true, -7, none, "1", "1"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        NewOutline o;
        SDF::Obj* parent = SDF::SDFDoc::CreateIndirectDict(o.doc);
        IMPL_KZR_BookmarkAddChild(o.root, parent);
        SDF::Obj* old_child = SDF::SDFDoc::CreateIndirectDict(o.doc);
        if (c.kids == e_one) IMPL_KZR_BookmarkAddChild(parent, old_child);
        // First is written directly, without AddChild, to get a parent that has First but no Last.
        if (c.kids == e_first_only) parent->Put(SDF::Name("First"), old_child);
        // Linking the parent and the older child has already changed the counts, so the case's own
        // values must be written after those links and before the one under test.
        if (c.root_count) {
            o.SetCount(o.root, 0);
        } else {
            o.root->Erase(SDF::Name("Count"));
        }
        if (std::isnan(c.parent_count)) {
            parent->Erase(SDF::Name("Count"));
        } else {
            o.SetCount(parent, c.parent_count);
        }
        SDF::Obj* child = SDF::SDFDoc::CreateIndirectDict(o.doc);
        // The count has to be on the child before it is linked, as AddChild takes it into account
        // when it updates the parent.
        if (!std::isnan(c.child_count)) o.SetCount(child, c.child_count);
        IMPL_KZR_BookmarkAddChild(parent, child);
        EXPECT_EQ(o.CountText(parent), c.parent_after);
        EXPECT_EQ(o.CountText(o.root), c.root_after);
        EXPECT_EQ(child->FindObj(SDF::Name("Parent")), parent);
        // AddChild appends: the new child becomes Last even if the parent had a child already.
        EXPECT_EQ(parent->FindObj(SDF::Name("Last")), child);
    }
}

// The order of insertion puts an item in each position: D goes after the last item, C between B
// and D, and A before the first, so First, Last and the links of both neighbours are all
// exercised.
TEST(BookmarkTest, LinkingOrdersSiblings) {
    NewOutline o;
    SDF::Obj* b = IMPL_KZR_BookmarkAddChild(o.root, UString("B"));
    SDF::Obj* d = IMPL_KZR_BookmarkAddNext(b, UString("D"));
    SDF::Obj* c = SDF::SDFDoc::CreateIndirectDict(o.doc);
    IMPL_KZR_BookmarkAddNext(b, c);
    SDF::Obj* a = SDF::SDFDoc::CreateIndirectDict(o.doc);
    IMPL_KZR_BookmarkAddPrev(b, a);
    std::vector<SDF::Obj*> forward;
    // The limit of 10 ends the loop if wrong links form a ring, so the test then fails on the
    // comparison and does not hang.
    for (SDF::Obj* i = o.root->FindObj(SDF::Name("First")); i && forward.size() < 10; i = IMPL_KZR_BookmarkGetNext(i)) {
        forward.push_back(i);
    }
    EXPECT_EQ(forward, (std::vector<SDF::Obj*>{a, b, c, d}));
    std::vector<SDF::Obj*> backward;
    // Walks the Prev links from Last as a separate check, since a wrong Prev would not show in the
    // forward walk.
    for (SDF::Obj* i = o.root->FindObj(SDF::Name("Last")); i && backward.size() < 10; i = i->FindObj(SDF::Name("Prev"))) {
        backward.push_back(i);
    }
    EXPECT_EQ(backward, (std::vector<SDF::Obj*>{d, c, b, a}));
    // None of the four items has children, so each of the four links adds 1 to the root.
    EXPECT_EQ(o.Count(o.root), 4);
    EXPECT_EQ(IMPL_KZR_BookmarkGetTitle(d).ConvertToUtf8(), "D");
}

TEST(BookmarkTest, CountUpdatesEndOnAParentLoopAndSaturate) {
    NewOutline o;
    SDF::Obj* a = SDF::SDFDoc::CreateIndirectDict(o.doc);
    SDF::Obj* b = SDF::SDFDoc::CreateIndirectDict(o.doc);
    a->Put(SDF::Name("Parent"), b);
    b->Put(SDF::Name("Parent"), a);
    o.SetCount(a, 1);
    o.SetCount(b, 1);
    // Going up from a leads to b, whose Parent is a again. The update has to notice this and stop,
    // or it would never end.
    UpdateOutlineCount(a, 1);
    // Each item of the loop changes once.
    EXPECT_EQ(o.Count(a), 2);
    EXPECT_EQ(o.Count(b), 2);
    o.SetCount(a, 2147483647.0);
    // Without its Parent a stands alone, so the updates below touch only its own count.
    a->Erase(SDF::Name("Parent"));
    // The sum would be 5 above the largest Int32, so the count must stop at INT32_MAX and not wrap
    // to a negative number, which would mean a closed item.
    UpdateOutlineCount(a, 5);
    EXPECT_EQ(o.Count(a), INT32_MAX);
    // A count that reaches 0 is erased.
    o.SetCount(a, 3);
    UpdateOutlineCount(a, -3);
    EXPECT_FALSE(o.HasCount(a));
    // A new item claiming the largest count adds no more than the range.
    SDF::Obj* big = SDF::SDFDoc::CreateIndirectDict(o.doc);
    o.SetCount(big, 1e300);
    o.SetCount(o.root, 0);
    // The item adds itself as well as its claimed count, so the sum must be limited even after the
    // claimed count has been brought into range.
    IMPL_KZR_BookmarkAddChild(o.root, big);
    EXPECT_EQ(o.Count(o.root), INT32_MAX);
}

// The failing calls run one after another on the same objects, and the state is compared once at
// the end, so a change made by one of them would show there.
TEST(BookmarkTest, LinkingChecksChangeNothingWhenTheyFail) {
    NewOutline o;
    SDF::Obj* linked = IMPL_KZR_BookmarkAddChild(o.root, UString("A"));
    SDF::Obj* fresh = SDF::SDFDoc::CreateIndirectDict(o.doc);
    // A dictionary on the stack belongs to no document and has no object number, which makes it a
    // direct object for the checks.
    SDF::Dict direct;
    struct FailCase {
        const char* what;
        // The call is wrapped so that it runs inside MessageOf, where its exception can be turned
        // into text, and not while the table is built.
        std::function<void()> call;
        const char* message;
    };
    const FailCase cases[] = {
        {"null parent", [&] { IMPL_KZR_BookmarkAddChild(nullptr, fresh); }, "Invalid Bookmark"},
        {"direct parent", [&] { IMPL_KZR_BookmarkAddChild(&direct, fresh); }, "Invalid Bookmark"},
        {"direct new item", [&] { IMPL_KZR_BookmarkAddChild(o.root, &direct); }, "Invalid Bookmark"},
        {"new item already linked", [&] { IMPL_KZR_BookmarkAddChild(o.root, linked); },
         "Bookmark is linked to the bookmark tree"},
        {"title form on a direct item", [&] { IMPL_KZR_BookmarkAddChild(&direct, UString("X")); }, "Invalid Bookmark"},
        {"next of an item without Parent", [&] { IMPL_KZR_BookmarkAddNext(fresh, SDF::SDFDoc::CreateIndirectDict(o.doc)); },
         "The dictionary does not contain required key: Parent"},
        {"null item", [&] { IMPL_KZR_BookmarkGetNext(nullptr); }, "Invalid Bookmark"},
        {"title of a null item", [&] { IMPL_KZR_BookmarkGetTitle(nullptr); }, "Invalid Bookmark"},
    };
    // Read after the setup and before the first case, so that the comparison at the end counts
    // only objects created by the failing calls.
    const UInt32 size = o.doc.XRefSize();
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MessageOf(c.call), c.message);
    }
    // Nothing may have been written to the direct dictionary, neither as a parent nor as a new
    // item.
    EXPECT_EQ(direct.Size(), 0u);
    EXPECT_EQ(o.Count(o.root), 1);
    EXPECT_EQ(o.root->FindObj(SDF::Name("Last")), linked);
    // Only the item made for the failing AddNext was created.
    EXPECT_EQ(o.doc.XRefSize(), size + 1);
}

TEST(BookmarkTest, ItemEntries) {
    NewOutline o;
    SDF::Obj* item = IMPL_KZR_BookmarkAddChild(o.root, UString("Title"));
    // The values start at 1 so that a getter that left them untouched would fail the check for
    // black below.
    double r = 1, g = 1, b = 1;
    IMPL_KZR_BookmarkGetColor(item, r, g, b);
    EXPECT_EQ(r + g + b, 0.0);
    IMPL_KZR_BookmarkSetColor(item, 0.25, 0.5, 1);
    IMPL_KZR_BookmarkGetColor(item, r, g, b);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(g, 0.5);
    EXPECT_EQ(b, 1.0);
    IMPL_KZR_BookmarkSetFlags(item, 3);
    EXPECT_EQ(IMPL_KZR_BookmarkGetFlags(item), 3u);
    // An explicit destination goes under Dest, an action under A; Dest wins.
    SDF::Array* dest = new SDF::Array();
    IMPL_KZR_BookmarkSetAction(item, dest);
    EXPECT_EQ(IMPL_KZR_BookmarkGetAction(item), dest);
    SDF::Dict* action = new SDF::Dict();
    IMPL_KZR_BookmarkSetAction(item, action);
    // Setting an action removes the earlier destination; if it stayed, the getter would go on
    // returning it.
    EXPECT_EQ(item->FindObj(SDF::Name("Dest")), nullptr);
    EXPECT_EQ(IMPL_KZR_BookmarkGetAction(item), action);
    // Dest is written directly beside the existing A, because SetAction would not leave both in
    // place. The getter must then prefer Dest.
    item->Put(SDF::Name("Dest"), new SDF::Array());
    EXPECT_TRUE(IMPL_KZR_BookmarkGetAction(item)->IsArray());
    // The root has no Title, which reads as an empty string and raises no error.
    EXPECT_EQ(IMPL_KZR_BookmarkGetTitle(o.root).ConvertToUtf8(), "");
}

}  // namespace
}  // namespace kzr::PDF
