// Page attributes: inheritance through "Parent" (also round a cycle), the
// media box and its default, the boxes by kind with their intersections,
// boxes with coordinates that are not finite, rotation, the rotation
// matrix, the displayed size, resources, annotations and the copying of
// inherited attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/WarningCapture.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDFTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

// A document whose page 3 has the entries given, below root 2 with the
// root entries given.
PDFDoc OnePage(const std::string& page_entries, const std::string& root_entries = "") {
    // The entry strings are pasted into the dictionaries unparsed, so they must be valid PDF
    // syntax. What is given for the root reaches page 3 only by inheritance, since "Parent" of
    // page 3 is object 2.
    return OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] " + root_entries + " >>"},
                        {3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>"}});
}

// Compared as text so that one failure shows the whole box. "%g" drops trailing zeros and keeps
// six significant digits, enough to tell 5.0001 from 5. Four such numbers stay well below the 160
// bytes of the buffer.
std::string Text(const Rect& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%g %g %g %g", r.x1, r.y1, r.x2, r.y2);
    return buf;
}

// One row of the box table. The page and root strings are dictionary entries for OnePage, the
// expected string is in the format of Text. The kind is a plain int so that a row can pass a value
// outside the named kinds, such as 17.
struct BoxCase {
    const char* name;
    const char* page;
    const char* root;
    int kind;
    const char* expected;
};

TEST(PageTest, BoxesByKind) {
    // The fallback differs by kind when a box misses the one that clips it. A crop box with area
    // stays as written (200 200 300 250), a flat one gives way to the media box, a bleed box
    // becomes 0 0 0 0, and a user crop gives way to the crop box. Where they overlap the result is
    // the intersection: 50 50 150 150 clipped by 0 0 100 100 leaves 50 50 100 100. The flat crop
    // box is asked for as a bleed box, which is absent and so takes the crop box result.
    const BoxCase cases[] = {
        {"media box inherited from the root", "", "/MediaBox [0 0 300 400]", Page::e_media, "0 0 300 400"},
        {"nearest media box wins", "/MediaBox [0 0 10 20]", "/MediaBox [0 0 300 400]", Page::e_media, "0 0 10 20"},
        {"no media box anywhere", "", "", Page::e_media, "0 0 612 792"},
        {"three items", "/MediaBox [0 0 612]", "", Page::e_media, "0 0 612 792"},
        {"media box not an array", "/MediaBox 5", "", Page::e_media, "0 0 612 792"},
        {"extra items ignored", "/MediaBox [0 0 100 200 7]", "", Page::e_media, "0 0 100 200"},
        {"zero width widened", "/MediaBox [0 0 0 792]", "", Page::e_media, "0 0 0.0001 792"},
        {"zero both, normalised", "/MediaBox [5 9 5 9]", "", Page::e_media, "5 9 5.0001 9.0001"},
        {"inverted media box kept", "/MediaBox [612 792 0 0]", "", Page::e_media, "612 792 0 0"},
        {"crop box is media box without one", "/MediaBox [0 0 100 100]", "", Page::e_crop, "0 0 100 100"},
        {"crop box clipped", "/MediaBox [0 0 100 100] /CropBox [50 50 150 150]", "", Page::e_crop, "50 50 100 100"},
        {"crop box inverted, normalised", "/MediaBox [0 0 100 100] /CropBox [90 90 10 10]", "", Page::e_crop,
         "10 10 90 90"},
        {"crop box inherited", "/MediaBox [0 0 100 100]", "/CropBox [0 0 50 50]", Page::e_crop, "0 0 50 50"},
        {"crop box outside, with area", "/MediaBox [0 0 100 100] /CropBox [200 200 300 250]", "", Page::e_crop,
         "200 200 300 250"},
        {"crop box outside, flat", "/MediaBox [0 0 100 100] /CropBox [200 200 300 200]", "", Page::e_bleed,
         "0 0 100 100"},
        {"bleed box clipped", "/MediaBox [0 0 100 100] /BleedBox [-10 -10 90 90]", "", Page::e_bleed, "0 0 90 90"},
        {"bleed box outside", "/MediaBox [0 0 100 100] /BleedBox [200 200 300 300]", "", Page::e_bleed, "0 0 0 0"},
        {"trim box absent: crop box", "/MediaBox [0 0 100 100] /CropBox [10 10 20 20]", "", Page::e_trim,
         "10 10 20 20"},
        {"art box inherited", "/MediaBox [0 0 100 100]", "/ArtBox [5 5 50 50]", Page::e_art, "5 5 50 50"},
        {"user crop inside crop", "/MediaBox [0 0 100 100] /KZR_UserCrop [20 20 40 40]", "", Page::e_user_crop,
         "20 20 40 40"},
        {"user crop outside crop", "/MediaBox [0 0 100 100] /KZR_UserCrop [200 200 400 400]", "",
         Page::e_user_crop, "0 0 100 100"},
        {"unknown kind: crop box", "/MediaBox [0 0 100 100] /CropBox [1 2 3 4]", "", 17, "1 2 3 4"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each row, so no entry of one row can be inherited or cached in the
        // next.
        PDFDoc doc = OnePage(c.page, c.root);
        EXPECT_EQ(Text(Page::GetBox(ObjOf(doc, 3), c.kind)), c.expected);
    }
}

// The pointer is compared, not the coordinates: a box refers to the very array in the page
// dictionary it was read from.
TEST(PageTest, BoxKeepsItsArray) {
    PDFDoc doc = OnePage("/MediaBox [0 0 100 100] /CropBox [10 10 20 20] /TrimBox [0 0 5 5]");
    SDF::Obj* page = ObjOf(doc, 3);
    EXPECT_EQ(Page::GetBox(page, Page::e_media).mp_rect, page->FindObj(SDF::Name("MediaBox")));
    EXPECT_EQ(Page::GetBox(page, Page::e_crop).mp_rect, page->FindObj(SDF::Name("CropBox")));
    // The trim box 0 0 5 5 does not touch the crop box 10 10 20 20, yet the result still points to
    // the "TrimBox" array. The link does not depend on what clipping leaves.
    EXPECT_EQ(Page::GetBox(page, Page::e_trim).mp_rect, page->FindObj(SDF::Name("TrimBox")));
    PDFDoc bare = OnePage("");
    // The default box was read from no array, so callers must expect null here.
    EXPECT_EQ(Page::GetBox(ObjOf(bare, 3), Page::e_media).mp_rect, nullptr);
}

TEST(PageTest, BoxItemThatIsNullReadsAsZeroAndOneNotANumberFails) {
    PDFDoc doc = OnePage("/MediaBox [0 null 10 10] /CropBox [0 0 /X 10]");
    {
        // The capture has to exist before GetBox runs, as the warning is raised during the read.
        Common::WarningCapture capture;
        EXPECT_EQ(Text(Page::GetBox(ObjOf(doc, 3), Page::e_media)), "0 0 10 10");
        EXPECT_TRUE(capture.Contains("null found inside rectangle"));
    }
    try {
        // A name in place of a number is an error for the caller, not a reason to fall back to the
        // media box as a missing crop box would.
        Page::GetBox(ObjOf(doc, 3), Page::e_crop);
        // Reached only when nothing was thrown. Without it a GetBox that accepts the name would
        // pass unnoticed.
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "GetNumber() can't be invoked on Obj of this type.");
    }
}

TEST(PageTest, BoxesWithCoordinatesThatAreNotFiniteCountAsMissing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // PDF syntax has no notation for these values, so they are put into the parsed arrays as
    // objects instead of being written in the entry strings.
    for (double bad : {nan, inf, -inf}) {
        PDFDoc doc = OnePage("/MediaBox [0 0 100 100] /CropBox [0 0 50 50] /BleedBox [0 0 20 20]");
        SDF::Obj* page = ObjOf(doc, 3);
        page->FindObj(SDF::Name("CropBox"))->Replace(2, new SDF::Number(bad));
        page->FindObj(SDF::Name("BleedBox"))->Replace(1, new SDF::Number(bad));
        EXPECT_EQ(Text(Page::GetBox(page, Page::e_crop)), "0 0 100 100");
        // Two fallbacks in a row: the bleed box is unusable and gives way to the crop box, which
        // is unusable too and gives way to the media box. The media box must still be good at this
        // point, so it is spoiled only after these checks.
        EXPECT_EQ(Text(Page::GetBox(page, Page::e_bleed)), "0 0 100 100");
        page->FindObj(SDF::Name("MediaBox"))->Replace(3, new SDF::Number(bad));
        EXPECT_EQ(Text(Page::GetBox(page, Page::e_media)), "0 0 612 792");
        // The displayed size follows the same fallbacks, down to the default 612 by 792, so no
        // value that is not finite reaches a caller computing a layout.
        EXPECT_EQ(Page::GetPageWidthRotated(page), 612);
        EXPECT_EQ(Page::GetPageHeightRotated(page), 792);
    }
}

TEST(PageTest, InheritanceEndsAtParentLoops) {
    // Page 3 -> 4 -> 5 -> 4: a cycle of "Parent" links without the key.
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
                              {3, "<< /Type /Page /Parent 4 0 R >>"},
                              {4, "<< /Type /Pages /Parent 5 0 R >>"},
                              {5, "<< /Type /Pages /Parent 4 0 R >>"},
                              {6, "<< /Type /Page /Parent 6 0 R >>"},
                              {7, "<< /Type /Page /Parent 8 0 R >>"},
                              {8, "<< /Type /Pages /Parent 9 0 R >>"},
                              {9, "<< /Type /Pages /Parent 8 0 R /Rotate 90 /MediaBox [0 0 1 2] >>"}});
    // Two shapes of cycle. Page 6 is its own parent. Page 3 leads into a cycle it is not part of,
    // so a check that only compares each ancestor with the starting page would never end.
    for (UInt32 n : {3u, 6u}) {
        SDF::Obj* page = ObjOf(doc, n);
        Common::WarningCapture capture;
        EXPECT_EQ(Page::FindInheritedAttr(page, "MediaBox"), nullptr);
        EXPECT_TRUE(capture.Contains("Parent chain loops")) << n;
        // After the warning a looping chain counts as one without the attribute, so the usual
        // defaults apply and nothing is thrown.
        EXPECT_EQ(Text(Page::GetBox(page, Page::e_media)), "0 0 612 792");
        EXPECT_EQ(Page::GetRotation(page), 0);
    }
    // Found before the cycle closes.
    EXPECT_EQ(Page::GetRotation(ObjOf(doc, 7)), 1);
    EXPECT_EQ(Text(Page::GetBox(ObjOf(doc, 7), Page::e_media)), "0 0 1 2");
}

TEST(PageTest, InheritanceThroughADeepChainAndANonDictionaryParent) {
    std::map<unsigned, std::string> objects = {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"}};
    // 3 is the page; 4 ... 203 its ancestors; the last has the box.
    for (unsigned i = 3; i < 203; ++i) objects[i] = "<< /Parent " + std::to_string(i + 1) + " 0 R >>";
    objects[203] = "<< /MediaBox [0 0 7 7] >>";
    // The parent here is the integer 5, not the reference "5 0 R". The search must end there with
    // no result.
    objects[204] = "<< /Type /Page /Parent 5 >>";
    PDFDoc doc = OpenObjects(objects);
    // Created after the document is opened, so that warnings from loading would not be counted.
    Common::WarningCapture capture;
    EXPECT_EQ(Text(Page::GetBox(ObjOf(doc, 3), Page::e_media)), "0 0 7 7");
    // A chain of 200 links is long but has no cycle. Depth alone must neither stop the search nor
    // raise the loop warning.
    EXPECT_EQ(capture.Count(), 0u);
    EXPECT_EQ(Page::FindInheritedAttr(ObjOf(doc, 204), "MediaBox"), nullptr);
}

TEST(PageTest, ValidityOfPageObjects) {
    PDFDoc doc = OnePage("");
    EXPECT_TRUE(Page::IsValid(ObjOf(doc, 3)));
    EXPECT_FALSE(Page::IsValid(nullptr));
    EXPECT_FALSE(Page::IsValid(ObjOf(doc, 40)));  // no such object: free placeholder
    SDF::Number number(3);
    EXPECT_FALSE(Page::IsValid(&number));
    // The lookup accepts an object that is no dictionary and returns null, so callers need not
    // test validity first.
    EXPECT_EQ(Page::FindInheritedAttr(ObjOf(doc, 40), "MediaBox"), nullptr);
}

// The rotate string is the whole entry, empty for a page without one. The result counts quarter
// turns from 0 to 3, not degrees.
struct RotateCase {
    const char* rotate;
    int quarter_turns;
};

TEST(PageTest, RotationInQuarterTurns) {
    // Whole quarter turns are counted, the rest dropped, and the count is brought into 0 to 3: 450
    // is 5 turns, so 1, and -450 is -5 turns, so 3. 89.9 is not rounded up. 99999999990 does not
    // fit in 32 bits; it is 1111111111 turns, which leaves 3 modulo 4, and its negative leaves 1.
    // Names and strings count as no rotation.
    const RotateCase cases[] = {
        {"", 0},       {"/Rotate 0", 0},      {"/Rotate 90", 1},    {"/Rotate 180", 2},
        {"/Rotate 270", 3}, {"/Rotate -90", 3}, {"/Rotate 360", 0},  {"/Rotate 450", 1},
        {"/Rotate 89.9", 0}, {"/Rotate 90.7", 1}, {"/Rotate 45", 0},  {"/Rotate -450", 3},
        {"/Rotate /R90", 0}, {"/Rotate (90)", 0}, {"/Rotate 99999999990", 3},
        {"/Rotate -99999999990", 1},
    };
    for (const RotateCase& c : cases) {
        SCOPED_TRACE(c.rotate);
        PDFDoc doc = OnePage(c.rotate);
        EXPECT_EQ(Page::GetRotation(ObjOf(doc, 3)), c.quarter_turns);
    }
    // Inherited, and overridden by the page.
    PDFDoc inherited = OnePage("", "/Rotate 270");
    EXPECT_EQ(Page::GetRotation(ObjOf(inherited, 3)), 3);
    // An explicit 0 on the page is a value, not a missing entry, so it hides the 270 of the root.
    PDFDoc overridden = OnePage("/Rotate 0", "/Rotate 270");
    EXPECT_EQ(Page::GetRotation(ObjOf(overridden, 3)), 0);
}

TEST(PageTest, RotationOfValuesThatAreNotFinite) {
    PDFDoc doc = OnePage("/Rotate 90");
    SDF::Obj* page = ObjOf(doc, 3);
    // 1e300 is finite but beyond the standard integer types, and C++ leaves converting such a
    // double to an integer undefined.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300}) {
        page->Put(SDF::Name("Rotate"), new SDF::Number(bad));
        const int r = Page::GetRotation(page);
        // Just the range is required, not a particular turn, because these inputs have no
        // meaningful angle. Callers rely on the result being 0 to 3.
        EXPECT_TRUE(r >= 0 && r <= 3);
        EXPECT_GT(Page::GetPageWidthRotated(page), 0);
    }
}

TEST(PageTest, DisplayedSize) {
    PDFDoc doc = OnePage("/MediaBox [0 0 612 792] /Rotate 90");
    EXPECT_EQ(Page::GetPageWidthRotated(ObjOf(doc, 3)), 792);
    EXPECT_EQ(Page::GetPageHeightRotated(ObjOf(doc, 3)), 612);
    // The inverted crop box is normalised to 10 20 100 50 before it is measured, giving 90 by 30
    // and no negative size. -180 is two quarter turns, so width and height are not swapped.
    PDFDoc cropped = OnePage("/MediaBox [0 0 612 792] /CropBox [100 50 10 20] /Rotate -180");
    EXPECT_EQ(Page::GetPageWidthRotated(ObjOf(cropped, 3)), 90);
    EXPECT_EQ(Page::GetPageHeightRotated(ObjOf(cropped, 3)), 30);
    // 45 degrees is no quarter turn: not swapped.
    PDFDoc slanted = OnePage("/MediaBox [0 0 612 792] /Rotate 45");
    EXPECT_EQ(Page::GetPageWidthRotated(ObjOf(slanted, 3)), 612);
}

TEST(PageTest, RotationMatrixMovesTheBoxToTheOrigin) {
    // The four edges all differ, and so do width (100) and height (200). An offset taken from the
    // wrong edge therefore shows up in the expected numbers.
    const Rect box(10, 20, 110, 220);
    struct Case {
        int rotation;
        bool flip;
        int extra;
        Common::Matrix2D expected;
    } cases[] = {
        {0, false, 0, {1, 0, 0, 1, -10, -20}},
        {1, false, 0, {0, -1, 1, 0, -20, 110}},
        {2, false, 0, {-1, 0, 0, -1, 110, 220}},
        {3, false, 0, {0, 1, -1, 0, 220, -10}},
        {0, true, 0, {1, 0, 0, -1, -10, 220}},
        {1, true, 0, {0, 1, 1, 0, -20, -10}},
        {2, true, 0, {-1, 0, 0, 1, 110, -20}},
        {3, true, 0, {0, -1, -1, 0, 220, 110}},
        {3, false, 2, {0, -1, 1, 0, -20, 110}},  // R = 1
        {1, false, 4, {0, -1, 1, 0, -20, 110}},  // extra outside 1..3: ignored
        {5, false, 1, {1, 0, 0, 1, 0, 0}},       // rotation outside 0..3: identity
        {-1, true, 0, {1, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        // Packs the row into one number for the failure message: rotation 3, extra 2, no flip
        // reads 320.
        SCOPED_TRACE(c.rotation * 100 + c.extra * 10 + c.flip);
        // The extra turns are added to the rotation modulo 4: 3 and 2 make 5, which is 1, hence
        // the same matrix as the plain rotation of 1. The rotation itself is not reduced, so 5
        // yields the identity, without even the move to the origin.
        const Common::Matrix2D m = Page::GetRotationMatrix(c.rotation, c.flip, box, c.extra);
        // Exact comparison is fine here: the inputs and results are small whole numbers, which a
        // double holds exactly.
        EXPECT_EQ(m.a, c.expected.a);
        EXPECT_EQ(m.b, c.expected.b);
        EXPECT_EQ(m.c, c.expected.c);
        EXPECT_EQ(m.d, c.expected.d);
        EXPECT_EQ(m.h, c.expected.h);
        EXPECT_EQ(m.v, c.expected.v);
    }
}

TEST(PageTest, Resources) {
    PDFDoc own = OnePage("/Resources << /Font << >> >>", "/Resources << >>");
    // The root has an empty resource dictionary, so finding "Font" proves that the one of the page
    // was taken.
    EXPECT_TRUE(
                IMPL_KZR_PageGetResourceDict(ObjOf(own, 3))->FindObj(SDF::Name("Font")));
    PDFDoc inherited = OnePage("", "/Resources << /ProcSet [/PDF] >>");
    EXPECT_TRUE(IMPL_KZR_PageGetResourceDict(ObjOf(inherited, 3))->FindObj(SDF::Name("ProcSet")));
    PDFDoc none = OnePage("");
    try {
        IMPL_KZR_PageGetResourceDict(ObjOf(none, 3));
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Page resources not found.");
        // The text of the failed condition is part of what is checked, so rewording that condition
        // in the code breaks this test.
        EXPECT_STREQ(e.GetConditionalExpression(), "o != 0");
    }
}

TEST(PageTest, Annotations) {
    PDFDoc doc = OnePage("/Annots [4 0 R << /Subtype /Link >>]", "/Annots [9 9 9]");
    SDF::Obj* page = ObjOf(doc, 3);
    // Entries are counted as they stand in the array: OnePage defines no object 4, yet the
    // reference to it counts.
    EXPECT_EQ(Page::GetNumAnnots(page), 2);
    EXPECT_NE(Page::GetAnnot(page, 1), nullptr);
    // Indexes start at 0, and one past the end gives null instead of an exception.
    EXPECT_EQ(Page::GetAnnot(page, 2), nullptr);
    PDFDoc inherited_only = OnePage("", "/Annots [9 9 9]");
    EXPECT_EQ(Page::GetNumAnnots(ObjOf(inherited_only, 3)), 0);  // not inherited
    PDFDoc not_array = OnePage("/Annots << /A 1 >>");
    EXPECT_EQ(Page::GetNumAnnots(ObjOf(not_array, 3)), 0);
    try {
        // Unlike GetNumAnnots, which reports 0 for a value that is no array, GetAnnot throws.
        // Looping up to the count therefore never gets here.
        Page::GetAnnot(ObjOf(not_array, 3), 0);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "GetAt() can't be invoked on Obj of this type.");
    }
    PDFDoc free_ref = OnePage("/Annots 40 0 R");
    EXPECT_EQ(Page::GetNumAnnots(ObjOf(free_ref, 3)), 0);
}

TEST(PageTest, CopyInheritedAttrs) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 5 5] /Rotate 90 "
                                  "/Resources 4 0 R >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /Rotate 180 >>"},
                              {4, "<< /Font << >> >>"}});
    // The copy works on the page the iterator stands at; page 1 is object 3.
    PageIterator it = doc.GetPageIterator(1);
    Page::CopyInheritedAttrs(it);
    SDF::Obj* page = ObjOf(doc, 3);
    // "Resources" is an indirect object, so the page shares object 4 with the root, and a change
    // to it is seen through both.
    EXPECT_EQ(page->FindObj(SDF::Name("Resources")), ObjOf(doc, 4));  // the same reference
    SDF::Obj* box = page->FindObj(SDF::Name("MediaBox"));
    // Ends the test if the box was not copied, since it is dereferenced below.
    ASSERT_NE(box, nullptr);
    // The box is a direct array in the root. With its own copy, the page can be edited without
    // changing the box other pages inherit.
    EXPECT_NE(box, ObjOf(doc, 2)->FindObj(SDF::Name("MediaBox")));  // a copy
    EXPECT_EQ(box->GetAt(2)->GetNumber(), 5);
    EXPECT_EQ(page->FindObj(SDF::Name("Rotate"))->GetNumber(), 180);  // kept
    // An attribute found nowhere up the chain is not added, so no default is written into the
    // page.
    EXPECT_EQ(page->FindObj(SDF::Name("CropBox")), nullptr);
}

}  // namespace
}  // namespace kzr::PDF
