// Small annotation helpers: the widget rotation of /MK and the form
// dictionary of a widget appearance, the caption offsets of lines from
// XFDF attributes, the page rotation a sticky note sees, and new squares.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/AnnotsUtil.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;
using PDF::testing::OpenObjects;

// The numbers of an array entry, or {-999} when the entry is no array.
std::vector<double> Numbers(SDF::Obj* dict, const char* key) {
    // The value -999 occurs in no array that this result is compared with, so a missing or wrong
    // entry shows as a failed comparison and not as a null access.
    SDF::Obj* array = dict->FindObj(SDF::Name(key));
    if (!array || !array->IsArray()) return {-999};
    std::vector<double> out;
    for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetNumber());
    return out;
}

// Object 10 holds the entries given, on page 3 with page_extra under the
// page-tree root 2 with pages_extra.
PDFDoc HelperDoc(const std::string& entries, const std::string& page_extra = "",
                 std::map<unsigned, std::string> objects = {}, const std::string& pages_extra = "") {
    // The map is this function's own copy, and 2, 3 and 10 are set after the caller's entries, so
    // those numbers hold the fixture; extra objects need other numbers, as 5 does below.
    objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] " + pages_extra + " >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] " + page_extra + " >>";
    objects[10] = "<< /Type /Annot " + entries + " >>";
    return OpenObjects(objects);
}

TEST(WidgetFormDictTest, RotationPicksMatrixAndBox) {
    // Of the values here, just 90, 180 and 270 turn the form; 45, -90 and 450 count as 0, with no
    // reduction by 360. For the 100 by 20 size used below, 90 and 270 swap /BBox to 20 by 100,
    // while 180 keeps it. An /MK that is no dictionary counts as missing.
    const struct {
        const char* mk;
        double rotation;
        std::vector<double> matrix;
        std::vector<double> bbox;
    } cases[] = {
        {"", 0, {1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}},
        {"/MK << >>", 0, {1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}},
        {"/MK << /R 45 >>", 0, {1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}},
        {"/MK << /R -90 >>", 0, {1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}},
        {"/MK << /R 450 >>", 0, {1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}},
        {"/MK << /R 90 >>", 90, {0, 1, -1, 0, 20, 0}, {0, 0, 20, 100}},
        {"/MK << /R 180.0 >>", 180, {-1, 0, 0, -1, 100, 20}, {0, 0, 100, 20}},
        {"/MK << /R 270 >>", 270, {0, -1, 1, 0, 0, 100}, {0, 0, 20, 100}},
        {"/MK 5 0 R", 270, {0, -1, 1, 0, 0, 100}, {0, 0, 20, 100}},
        {"/MK [1 2]", 0, {1, 0, 0, 1, 0, 0}, {0, 0, 100, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mk);
        // Object 5 is in every document, but just the "/MK 5 0 R" row refers to it, which shows
        // that an /MK held by reference is followed.
        PDFDoc doc = HelperDoc(std::string("/Subtype /Widget ") + c.mk, "", {{5, "<< /R 270 >>"}});
        SDF::Obj* widget = ObjOf(doc, 10);
        EXPECT_EQ(GetMKRotation(widget), c.rotation);
        SDF::Dict form;
        SDF::Obj* matrix = InitWidgetFormDict(form, widget, 100, 20);
        // The returned pointer is the /Matrix entry inside the form dictionary itself, not a
        // separate array.
        EXPECT_EQ(matrix, form.FindObj(SDF::Name("Matrix")));
        EXPECT_EQ(Numbers(&form, "Matrix"), c.matrix);
        EXPECT_EQ(Numbers(&form, "BBox"), c.bbox);
        EXPECT_EQ(form.FindObj(SDF::Name("FormType"))->GetNumber(), 1);
        EXPECT_STREQ(form.FindObj(SDF::Name("Type"))->GetName(), "XObject");
        EXPECT_STREQ(form.FindObj(SDF::Name("Subtype"))->GetName(), "Form");
    }
}

TEST(WidgetFormDictTest, RotationOfAnotherKindFails) {
    PDFDoc doc = HelperDoc("/Subtype /Widget /MK << /R /Ninety >>");
    // A /R that is there but is no number raises an error, unlike a missing /R or an /MK of
    // another kind, which give 0.
    EXPECT_THROW(GetMKRotation(ObjOf(doc, 10)), Common::Exception);
    // Not a dictionary at all.
    EXPECT_THROW(GetMKRotation(ObjOf(doc, 10)->FindObj(SDF::Name("Subtype"))), Common::Exception);
}

TEST(CaptionOffsetTest, AttributesSetTheirElementOfCO) {
    // Parsing takes the leading number and drops the rest: "8px" stores 8, while "abc" and ""
    // store 0 without a warning. Just the one element changes, so horizontal "7" over [4 5] gives
    // [7 5]. A text that reads as infinite or as no number, such as "1e999" or "nan", stores 0 and
    // warns once.
    const struct {
        const char* entries;
        bool horizontal;
        const char* text;
        // A first element of -999 means it is not compared, for the row where /CO starts with a
        // name and has no number to read.
        std::vector<double> co;
        std::size_t warnings;
    } cases[] = {
        {"", false, "12.5", {0, 12.5}, 0},
        {"", true, "-3", {-3, 0}, 0},
        {"/CO [4 5]", true, "7", {7, 5}, 0},
        {"/CO [4 5]", false, "abc", {4, 0}, 0},
        {"/CO [4 5]", false, "8px", {4, 8}, 0},
        {"/CO [4 5]", true, "", {0, 5}, 0},
        // A /CO too short or of another kind is mended, never read past.
        {"/CO [4]", false, "2", {4, 2}, 0},
        {"/CO []", true, "2", {2, 0}, 0},
        {"/CO 3", true, "1", {1, 0}, 0},
        {"/CO [/A (b)]", false, "6", {-999, 6}, 0},
        // Numbers that cannot be written into a file store 0.
        {"/CO [4 5]", true, "1e999", {0, 5}, 1},
        {"/CO [4 5]", false, "nan", {4, 0}, 1},
        {"/CO [4 5]", false, "-inf", {4, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entries) + " " + c.text);
        PDFDoc doc = HelperDoc(std::string("/Subtype /Line ") + c.entries);
        SDF::Obj* line = ObjOf(doc, 10);
        // Capture starts after the document is opened, so the count covers the setter alone.
        Common::WarningCapture warnings;
        if (c.horizontal) {
            SetCaptionOffsetH(*line, c.text);
        } else {
            SetCaptionOffsetV(*line, c.text);
        }
        EXPECT_EQ(warnings.Count(), c.warnings);
        SDF::Obj* co = line->FindObj(SDF::Name("CO"));
        ASSERT_TRUE(co && co->IsArray());
        ASSERT_GE(co->Size(), 2u);
        if (c.co[0] != -999) EXPECT_EQ(co->GetAt(0)->GetNumber(), c.co[0]);
        EXPECT_EQ(co->GetAt(1)->GetNumber(), c.co[1]);
    }
}

TEST(StickyNoteTest, PageQuarterTurns) {
    // Whole turns drop out: -90 is the same as 270 and gives 3, and 450 is the same as 90 and
    // gives 1. The fraction of 90.7 is dropped; 45 and 1e300 give 0. The page is found through /P
    // alone: without it the result is 0, though page 3 lists the note in /Annots.
    const struct {
        const char* entries;
        const char* page_extra;
        int turns;
        // Rows that leave this out get a null pointer, which must become "" before a std::string
        // is built from it.
        const char* pages_extra;
    } cases[] = {
        {"/P 3 0 R", "/Rotate 90", 1},
        {"/P 3 0 R", "/Rotate 180", 2},
        {"/P 3 0 R", "/Rotate 270", 3},
        {"/P 3 0 R", "/Rotate -90", 3},
        {"/P 3 0 R", "/Rotate 450", 1},
        {"/P 3 0 R", "/Rotate 90.7", 1},
        {"/P 3 0 R", "/Rotate 45", 0},
        {"/P 3 0 R", "/Rotate 1e300", 0},
        {"/P 3 0 R", "/Rotate /R90", 0},
        {"/P 3 0 R", "", 0},
        // Inherited from the page tree.
        {"/P 3 0 R", "", 2, "/Rotate 180"},
        {"/P 3 0 R", "/Rotate 0", 0, "/Rotate 180"},
        {"", "/Rotate 90", 0},
        {"/P 99 0 R", "/Rotate 90", 0},
        {"/P (page)", "/Rotate 90", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entries) + " " + c.page_extra);
        PDFDoc doc = HelperDoc(std::string("/Subtype /Text /Rect [0 0 20 20] ") + c.entries, c.page_extra, {},
                               c.pages_extra ? c.pages_extra : "");
        EXPECT_EQ(Text(ObjOf(doc, 10)).GetPageQuarterTurns(), c.turns);
    }
}

TEST(StickyNoteTest, LoopingPageTreeEnds) {
    // Nodes 2 and 4 name each other as parent and no node has /Rotate, so the search for an
    // inherited value meets no natural end.
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] /Parent 4 0 R >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R] >>"},
                              {4, "<< /Type /Pages /Parent 2 0 R >>"},
                              {10, "<< /Type /Annot /Subtype /Text /P 3 0 R >>"}});
    Common::WarningCapture warnings;
    EXPECT_EQ(Text(ObjOf(doc, 10)).GetPageQuarterTurns(), 0);
}

TEST(SquareCreateTest, NewSquareIsRed) {
    PDFDoc doc = HelperDoc("/Subtype /Text");
    const Square square = Square::Create(*doc.GetSDFDoc(), Rect(30, 40, 10, 20));
    SDF::Obj* dict = square.GetSDFObj();
    ASSERT_TRUE(dict->IsIndirect());
    EXPECT_EQ(square.GetType(), Annot::e_Square);
    EXPECT_EQ(Numbers(dict, "C"), (std::vector<double>{1, 0, 0}));
    // The corners were passed as (30, 40) and (10, 20); the stored /Rect has the lower-left one
    // first.
    EXPECT_EQ(Numbers(dict, "Rect"), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_NE(dict->FindObj(SDF::Name("CreationDate")), nullptr);
    EXPECT_EQ(dict->FindObj(SDF::Name("F"))->GetNumber(), 4);
}

}  // namespace
}  // namespace kzr::PDF::Annots
