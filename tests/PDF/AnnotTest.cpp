// The annotation handle over small in-memory documents: validity and type,
// rectangle, flags, colour and opacity, appearance streams and states,
// contents, dates and custom data, border and rotation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/PDFDate.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Annot.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/PDFDoc.h"
#include "PDFTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

// Object 10 is the annotation, with the entries given; more objects as given.
PDFDoc AnnotDoc(const std::string& entries, std::map<unsigned, std::string> objects = {}) {
    // The fixed objects are written after the caller's, so an entry passed in under 2, 3 or 10 is
    // lost. The tests therefore number their own objects from 11 up.
    objects[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>";
    // The entries are pasted as raw PDF syntax, so a test can put a malformed value in the
    // dictionary as easily as a good one.
    objects[10] = "<< /Type /Annot " + entries + " >>";
    return OpenObjects(objects);
}

// The extra entries go into the stream dictionary ahead of /Length, which is how a caller gives
// the form a /BBox or /Matrix.
std::string Form(const std::string& entries = "", const std::string& content = "0 0 m") {
    return "<< /Type /XObject /Subtype /Form " + entries + " /Length LEN >>\nstream\n" + content + "\nendstream";
}

// The message of the failure of f, or "" when it does not fail.
std::string FailureOf(const std::function<void()>& f) {
    // An exception of another type is not caught here and ends the test as a failure. Tests that
    // compare the result with "" by EXPECT_NE accept any message and ask just that the call fails.
    try {
        f();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// The corners are printed in the order they are held, so a swapped rectangle stays visible: (100,
// 200, 50, 20) gives "100 200 50 20". With %g the comparison is good to six significant digits.
std::string Text(const Rect& r) {
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", r.x1, r.y1, r.x2, r.y2);
    return text;
}

// The numbers of an array, or the name of another kind.
std::string Numbers(SDF::Obj* array) {
    // A missing entry, an entry of another kind and an empty array stay distinct: "absent", "not
    // an array" and "". Nested arrays are bracketed by recursion, so [1 2 2 [3]] gives "1 2 2
    // [3]". An item that is neither number nor array makes GetNumber throw.
    if (!array) return "absent";
    if (!array->IsArray()) return "not an array";
    std::string text;
    for (UInt32 i = 0; i < array->Size(); ++i) {
        char item[32];
        SDF::Obj* v = array->GetAt(i);
        if (v->IsArray()) {
            text += (i ? " [" : "[") + Numbers(v) + "]";
            continue;
        }
        std::snprintf(item, sizeof item, i ? " %g" : "%g", v->GetNumber());
        text += item;
    }
    return text;
}

// A missing key gives null, which the tests compare against directly. On something that is no
// dictionary FindObj throws, so nested calls need the outer entry to be there.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) { return dict->FindObj(SDF::Name(key)); }

std::string Utf8(const UString& s) { return s.ConvertToUtf8(); }

constexpr char kInvalid[] = "Operation on invalid object";
constexpr char kNotANumber[] = "GetNumber() can't be invoked on Obj of this type.";

// Validity and type ---------------------------------------------------------------

TEST(AnnotTest, HandlesOverWhatIsNoDictionaryAreInvalid) {
    // Objects 11 and 12 are real objects of the wrong kind, which separates "not a dictionary"
    // from "not there".
    PDFDoc doc = AnnotDoc("/Subtype /Text", {{11, "5"}, {12, "[1 2]"}});
    // Object number 0 heads the free list of a cross-reference table, so it is at hand in any
    // document without being declared. The assertion stops the test if it is not free, as that
    // case would then prove nothing.
    SDF::Obj* free_entry = ObjOf(doc, 0);
    ASSERT_TRUE(free_entry->IsFree());
    const struct {
        const char* what;
        SDF::Obj* obj;
    } cases[] = {{"null", nullptr}, {"free entry", free_entry}, {"number", ObjOf(doc, 11)}, {"array", ObjOf(doc, 12)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Building a handle over a wrong object does not throw. The failure comes with the first
        // use, and GetSDFObj still hands back the very pointer given, null included.
        Annot annot(c.obj);
        EXPECT_FALSE(annot.IsValid());
        EXPECT_EQ(annot.GetSDFObj(), c.obj);
        // FailureOf keeps just the message, so this call is caught by hand to check the condition,
        // file and function recorded in the exception too. ADD_FAILURE covers the case where
        // GetType returns normally.
        try {
            annot.GetType();
            ADD_FAILURE();
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), kInvalid);
            EXPECT_STREQ(e.GetConditionalExpression(), "this->IsValid()");
            EXPECT_STREQ(e.GetFileName(), "Annot");
            EXPECT_STREQ(e.GetFunction(), "GetType");
        }
        EXPECT_EQ(FailureOf([&] { annot.GetRect(); }), kInvalid);
        EXPECT_EQ(FailureOf([&] { annot.SetFlag(Annot::e_print, true); }), kInvalid);
        EXPECT_EQ(FailureOf([&] { annot.GetContents(); }), kInvalid);
    }
    // The counterpart: a dictionary is enough for validity, whatever it holds.
    EXPECT_TRUE(Annot(ObjOf(doc, 10)).IsValid());
}

// A missing subtype, an unregistered one and /Unknown itself share one result, and matching is
// case-sensitive: /Text is 0 while /text is 28. With the values spelled out as numbers, a
// reordering of the enumerators fails here.
TEST(AnnotTest, TypeComesFromTheRegisteredSubtypeNames) {
    const struct {
        const char* subtype;
        int type;
    } cases[] = {{"", Annot::e_Unknown},          {"/Subtype /Unknown", 28},  {"/Subtype /Foo", 28},
                 {"/Subtype /Stamp", 12},         {"/Subtype /Redact", 25},   {"/Subtype /Text", 0},
                 {"/Subtype /PolyLine", 7},       {"/Subtype /RichMedia", 27}, {"/Subtype /Widget", 19},
                 {"/Subtype /text", 28}};
    for (const auto& c : cases) {
        PDFDoc doc = AnnotDoc(c.subtype);
        EXPECT_EQ(Annot(ObjOf(doc, 10)).GetType(), c.type) << c.subtype;
    }
    // A subtype of the wrong object kind is an error, not an unknown type: the string (Text) makes
    // GetName throw.
    PDFDoc doc = AnnotDoc("/Subtype (Text)");
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(doc, 10)).GetType(); }), "GetName() can't be invoked on Obj of this type.");
}

// The values live in the dictionary and not in the handle, so a change made through one handle
// must show at once through another. A cached rectangle or flag word would break this.
TEST(AnnotTest, TwoHandlesOverOneDictionaryAgree) {
    PDFDoc doc = AnnotDoc("/Subtype /Square /Rect [0 0 1 1]");
    Annot a(ObjOf(doc, 10));
    const Annot b(ObjOf(doc, 10));
    a.SetRect(Rect(5, 6, 7, 8));
    a.SetFlag(Annot::e_hidden, true);
    EXPECT_EQ(Text(b.GetRect()), "5 6 7 8");
    EXPECT_TRUE(b.GetFlag(Annot::e_hidden));
}

// Rectangle -------------------------------------------------------------------------

TEST(AnnotTest, RectangleReadsAsStoredOrNormalised) {
    // Reading needs exactly four entries, and anything else gives -1 for all four coordinates.
    // HasValidRect is a looser question: five entries pass it although the read gives -1. For [4 3
    // 2 1] each axis is sorted by itself, x 4 and 2 to 2 and 4, y 3 and 1 to 1 and 3, hence "2 1 4
    // 3".
    const struct {
        const char* rect;
        const char* unnormalized;
        const char* normalized;
        bool valid;
    } cases[] = {
        {"/Rect [100 200 50 20]", "100 200 50 20", "50 20 100 200", true},
        {"", "-1 -1 -1 -1", "-1 -1 -1 -1", false},
        {"/Rect [1 2 3]", "-1 -1 -1 -1", "-1 -1 -1 -1", false},
        {"/Rect [1 2 3 4 5]", "-1 -1 -1 -1", "-1 -1 -1 -1", true},
        {"/Rect << /A 1 >>", "-1 -1 -1 -1", "-1 -1 -1 -1", false},
        {"/Rect 12 0 R", "4 3 2 1", "2 1 4 3", true},
        {"/Rect 13 0 R", "-1 -1 -1 -1", "-1 -1 -1 -1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rect);
        // Object 12 is supplied for the case with a reference that resolves. Object 13 is left
        // undefined, so the reference to it reads like a missing rectangle.
        PDFDoc doc = AnnotDoc(c.rect, {{12, "[4 3 2 1]"}});
        const Annot annot(ObjOf(doc, 10));
        EXPECT_EQ(Text(annot.GetUnnormalizedRect()), c.unnormalized);
        EXPECT_EQ(Text(annot.GetRect()), c.normalized);
        EXPECT_EQ(annot.HasValidRect(), c.valid);
    }
}

TEST(AnnotTest, RectangleIsBoundToItsArrayAndSetStoresItNormalised) {
    PDFDoc doc = AnnotDoc("/Rect [100 200 50 20]");
    Annot annot(ObjOf(doc, 10));
    SDF::Obj* array = Entry(annot.GetSDFObj(), "Rect");
    // The rectangle handed out remembers the array it was read from, by pointer identity.
    EXPECT_EQ(annot.GetRect().mp_rect, array);
    // The unnormalised corners go in as 100 200 50 20 and come out of the dictionary sorted, so
    // normalising is the setter's work and not the caller's.
    annot.SetRect(annot.GetUnnormalizedRect());
    // The entry is looked up again after each write instead of through the earlier pointer,
    // because a setter may put a new array in its place.
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "50 20 100 200");
    // This lower-level setter sorts the corners as well: 9 9 1 1 is stored as 1 1 9 9.
    annot.ChangeRectImpl(Rect(9, 9, 1, 1));
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "1 1 9 9");
}

TEST(AnnotTest, RectangleEntriesThatAreNullNotNumbersOrNotFinite) {
    {
        PDFDoc doc = AnnotDoc("/Rect [null 0 10 20]");
        // The capture has to exist before the read, since the warning is raised while the
        // rectangle is being read. A null coordinate counts as 0 and does not fail.
        Common::WarningCapture warnings;
        EXPECT_EQ(Text(Annot(ObjOf(doc, 10)).GetRect()), "0 0 10 20");
        EXPECT_TRUE(warnings.Contains("null found inside rectangle"));
    }
    {
        PDFDoc doc = AnnotDoc("/Rect [0 /X 10 20]");
        // Unlike null, a name among the coordinates fails the whole read.
        EXPECT_EQ(FailureOf([&] { Annot(ObjOf(doc, 10)).GetRect(); }), kNotANumber);
    }
    // A NaN or infinite coordinate makes the rectangle malformed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // PDF number syntax has no spelling for NaN or infinity, so the value is put into the array
    // after the document is open.
    for (double bad : {nan, inf, -inf}) {
        PDFDoc doc = AnnotDoc("/Rect [0 0 10 20]");
        Annot annot(ObjOf(doc, 10));
        Entry(annot.GetSDFObj(), "Rect")->Replace(2, new SDF::Number(bad));
        EXPECT_EQ(Text(annot.GetRect()), "-1 -1 -1 -1");
        // HasValidRect still says true, as the array has four entries; the reading alone turns the
        // bad coordinate into the -1 result.
        EXPECT_TRUE(annot.HasValidRect());
    }
    // Huge but finite values are kept as they are.
    PDFDoc doc = AnnotDoc("/Rect [0 0 1 1]");
    Annot huge(ObjOf(doc, 10));
    // Replacing the third number gives 0 0 -1e300 1. Normalising then swaps the x pair, so the
    // huge value becomes the left edge and 0 the right one.
    Entry(huge.GetSDFObj(), "Rect")->Replace(2, new SDF::Number(-1e300));
    EXPECT_EQ(Text(huge.GetRect()), "-1e+300 0 0 1");
}

TEST(AnnotTest, IncludeRectWritesOnlyWhenTheRectangleGrows) {
    PDFDoc doc = AnnotDoc("/Rect [10 10 50 50]");
    Annot annot(ObjOf(doc, 10));
    SDF::Obj* before = Entry(annot.GetSDFObj(), "Rect");
    // Sorted, this is 20 20 40 40, which lies inside 10 10 50 50. Nothing grows, and the same
    // array object must still be in the dictionary.
    annot.IncludeRectImpl(Rect(40, 40, 20, 20));
    EXPECT_EQ(Entry(annot.GetSDFObj(), "Rect"), before);
    // The union takes the smaller left and bottom and the larger right and top: min(10, 0),
    // min(10, 30), max(50, 20), max(50, 60), which is 0 10 50 60.
    annot.IncludeRectImpl(Rect(0, 30, 20, 60));
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "0 10 50 60");
    // A point always stores a new array.
    before = Entry(annot.GetSDFObj(), "Rect");
    // (5, 20) lies inside 0 10 50 60, so the numbers stay as they were while the array object is a
    // different one.
    annot.IncludePointImpl(Point(5, 20));
    EXPECT_NE(Entry(annot.GetSDFObj(), "Rect"), before);
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "0 10 50 60");
    // Here both axes grow, in opposite directions: x reaches up to 70 and y down to -5.
    annot.IncludePointImpl(Point(70, -5));
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "0 -5 70 60");
}

TEST(AnnotTest, TargetRectangleGoesIntoAnObjectOfAnotherDocument) {
    PDFDoc doc = AnnotDoc("/Rect [10 10 50 50]", {{11, "<< >>"}});
    // The second document provides target objects with and without an /AnnotBBox. Which document
    // an object belongs to decides where the rectangle is read and written.
    PDFDoc scratch = AnnotDoc("", {{11, "<< >>"}, {12, "<< /AnnotBBox [9 8 1 2] >>"}});
    Annot annot(ObjOf(doc, 10));
    SDF::Obj* other = ObjOf(scratch, 11);

    // With no /AnnotBBox on the target, the annotation's own /Rect is the answer.
    EXPECT_EQ(Text(annot.GetTargetRect(other)), "10 10 50 50");
    // 50 50 10 10 is the same area as /Rect once sorted, so the target needs no entry and must not
    // get one.
    annot.SetTargetRect(Rect(50, 50, 10, 10), other);
    EXPECT_EQ(Entry(other, "AnnotBBox"), nullptr) << "equal to /Rect";
    // A rectangle that differs is stored on the target with its corners as given, 60 70 0 0, and
    // the annotation's /Rect stays untouched.
    annot.SetTargetRect(Rect(60, 70, 0, 0), other);
    EXPECT_EQ(Numbers(Entry(other, "AnnotBBox")), "60 70 0 0");
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "10 10 50 50");
    // /AnnotBBox comes back as stored from both getters, 9 8 1 2, so a caller who needs sorted
    // corners has to sort them.
    EXPECT_EQ(Text(annot.GetTargetRect(ObjOf(scratch, 12))), "9 8 1 2");
    EXPECT_EQ(Text(annot.GetTargetUnnormalizedRect(ObjOf(scratch, 12))), "9 8 1 2");

    // A target from the annotation's own document sends the write to /Rect, where the corners are
    // sorted: 3 4 1 2 becomes 1 2 3 4. A null target does the same.
    annot.SetTargetRect(Rect(3, 4, 1, 2), ObjOf(doc, 11));
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "1 2 3 4");
    EXPECT_EQ(Entry(ObjOf(doc, 11), "AnnotBBox"), nullptr);
    annot.SetTargetRect(Rect(0, 0, 5, 5), nullptr);
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Rect")), "0 0 5 5");
}

TEST(AnnotTest, PointsMapBetweenRectangles) {
    // The point keeps its relative place on each axis. x is (15 - 10) / 20 = 0.25 of the width, so
    // 0.25 * 200 = 50; y is (30 - 20) / 40 = 0.25 of the height, so 0.25 * 400 = 100.
    const Point p = MapPointBetweenRects(Point(15, 30), Rect(10, 20, 30, 60), Rect(0, 0, 200, 400));
    EXPECT_DOUBLE_EQ(p.x, 50);
    EXPECT_DOUBLE_EQ(p.y, 100);
    // A rectangle without width or height has no relative positions.
    const Point q = MapPointBetweenRects(Point(15, 30), Rect(10, 20, 10, 20), Rect(1, 2, 200, 400));
    // Dividing by a width of 0 would give infinity or NaN. The test asks for finite coordinates
    // and leaves open which ones.
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
}

TEST(AnnotTest, RectangleValueOperations) {
    Rect r(10, 20, 0, 0);
    // Both operands have swapped corners. Sorted they are 0 0 10 20 and 5 25 15 30, and the union
    // is 0 0 15 30.
    r.Union(Rect(5, 30, 15, 25));
    EXPECT_EQ(Text(r), "0 0 15 30");
    // A negative amount shrinks: each side moves inwards by 2.5, so the width drops from 15 to 10.
    r.Inflate(-2.5);
    EXPECT_EQ(Text(r), "2.5 2.5 12.5 27.5");
    Rect w(20, 0, 0, 10);
    // Inflating must sort first. Taken as held, x runs from 20 to 0, and moving x1 up and x2 down
    // would widen the rectangle instead of shrinking it.
    w.Inflate(-1);
    EXPECT_EQ(Text(w), "1 1 19 9");
    // The corners are compared after sorting, so the swapped rectangle matches. 2^-52 is the step
    // between 1 and the next double, a difference that must still pass.
    EXPECT_TRUE(Rect(0, 0, 1, 1).ApproxEquals(Rect(1, 1 + std::ldexp(1.0, -52), 0, 0)));
    EXPECT_FALSE(Rect(0, 0, 1, 1).ApproxEquals(Rect(0, 0, 1, 1.0001)));
    // The tolerance does not stretch to tiny absolute differences around zero: 1e-300 against 0
    // counts as different.
    EXPECT_FALSE(Rect(0, 0, 1, 1).ApproxEquals(Rect(1e-300, 0, 1, 1)));
    // The border belongs to the rectangle, and containment works with swapped corners as well:
    // (10, 0) is a corner of the sorted rectangle.
    EXPECT_TRUE(Rect(10, 10, 0, 0).Contains(10, 0));
    EXPECT_FALSE(Rect(10, 10, 0, 0).Contains(10.5, 0));
    Rect p(1, 1, 2, 2);
    p.IncludePoint(-1, 5);
    EXPECT_EQ(Text(p), "-1 1 2 5");
    // A null object gives an unbound rectangle of zeros, unlike the -1 values an annotation
    // reports for a missing /Rect.
    EXPECT_EQ(Rect(static_cast<SDF::Obj*>(nullptr)).mp_rect, nullptr);
    EXPECT_EQ(Text(Rect(static_cast<SDF::Obj*>(nullptr))), "0 0 0 0");
}

TEST(AnnotTest, RectangleAttachReadsAnArray) {
    PDFDoc doc = AnnotDoc("", {{11, "[612 792 0 0]"}, {12, "[0 0 612]"}, {13, "[null 0 null 792]"}});
    Rect r(ObjOf(doc, 11));
    // Attaching keeps the stored corner order; nothing is sorted here.
    EXPECT_EQ(Text(r), "612 792 0 0");
    EXPECT_EQ(r.mp_rect, ObjOf(doc, 11));
    // A copy of the rectangle stays bound to the same array.
    EXPECT_EQ(Rect(r).mp_rect, ObjOf(doc, 11));
    // The constructor reads four entries without judging the length first, so a short array fails
    // on the index. An annotation with a short /Rect gives -1 values instead.
    EXPECT_EQ(FailureOf([&] { Rect short_rect(ObjOf(doc, 12)); }), "Array::GetAt - Index is out of range");
    Common::WarningCapture warnings;
    // Two nulls give two zeros but a single warning, so the warning is per rectangle and not per
    // coordinate.
    EXPECT_EQ(Text(Rect(ObjOf(doc, 13))), "0 0 0 792");
    EXPECT_EQ(warnings.Count(), 1u);
}

// Flags, colour and opacity ------------------------------------------------------------

TEST(AnnotTest, FlagsAreBitsOfTheTruncatedValue) {
    // The value is cut to an integer and its low 32 bits are taken. 4294967300 is 2^32 + 4 and
    // 8589934596 is 2^33 + 4, so both leave 4. 2500000000 is 0x9502F900, whose low ten bits are
    // 0x100. -1 has all bits set, hence 1023.
    const struct {
        const char* f;
        unsigned bits;  // GetFlag of 0..9
    } cases[] = {{"", 0},          {"/F 4", 4},           {"/F 4.9", 4},       {"/F 1023", 1023},
                 {"/F -1", 1023},  {"/F 4294967300", 4},  {"/F 8589934596", 4},      {"/F 2500000000", 0x100}};
    for (const auto& c : cases) {
        PDFDoc doc = AnnotDoc(c.f);
        const Annot annot(ObjOf(doc, 10));
        unsigned bits = 0;
        // The flag word is rebuilt from ten single queries, bit i from GetFlag(i), so a flag
        // reading a neighbour's bit shows up in the sum.
        for (int i = 0; i <= Annot::e_locked_contents; ++i) bits |= unsigned(annot.GetFlag(i)) << i;
        EXPECT_EQ(bits, c.bits & 1023u) << c.f;
    }
    PDFDoc doc = AnnotDoc("/F 4.9");
    Annot annot(ObjOf(doc, 10));
    // Setting a flag works on the truncated value: 4.9 becomes 4, and with bit 1 added 6 is
    // stored. The fraction is gone for good.
    annot.SetFlag(Annot::e_hidden, true);
    EXPECT_EQ(Entry(annot.GetSDFObj(), "F")->GetNumber(), 6);
    // -1 and 10 are the neighbours just outside the range 0 to 9, and 32 lies beyond the width of
    // a 32-bit flag word.
    for (int bad : {-1, 10, 32}) {
        try {
            annot.GetFlag(bad);
            ADD_FAILURE() << bad;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Enum value out of range");
            EXPECT_STREQ(e.GetConditionalExpression(), "flag>=e_invisible && flag<=e_locked_contents");
        }
    }
    PDFDoc bare = AnnotDoc("");
    Annot none(ObjOf(bare, 10));
    // Clearing a flag where there is no /F still writes the entry, with value 0.
    none.SetFlag(Annot::e_print, false);
    EXPECT_EQ(Entry(none.GetSDFObj(), "F")->GetNumber(), 0);
    PDFDoc text = AnnotDoc("/F (4)");
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(text, 10)).GetFlag(2); }), kNotANumber);
    // A huge /F keeps its low bits when written back.
    PDFDoc huge = AnnotDoc("/F -2");
    Annot h(ObjOf(huge, 10));
    // -2 is 0xFFFFFFFE as 32 bits. Setting bit 0 makes it 0xFFFFFFFF, and that is stored as the
    // unsigned number 4294967295, not as -1.
    h.SetFlag(Annot::e_invisible, true);
    EXPECT_EQ(Entry(h.GetSDFObj(), "F")->GetNumber(), 4294967295.0);
}

TEST(AnnotTest, ColourReadsAtMostFourComponents) {
    // No usable colour reads as 0 0 0 1 with count 0, whereas the unused places of a real colour
    // are 0. On a /Redact annotation an /OC array wins over /C, an /OC of another kind falls back
    // to /C, and other subtypes ignore /OC.
    const struct {
        const char* entries;
        double c[4];
        int count;
    } cases[] = {
        {"", {0, 0, 0, 1}, 0},
        {"/C []", {0, 0, 0, 1}, 0},
        {"/C 5", {0, 0, 0, 1}, 0},
        {"/C [0.5]", {0.5, 0, 0, 0}, 1},
        {"/C [1 0 0]", {1, 0, 0, 0}, 3},
        {"/C [0.1 0.2 0.3 0.4]", {0.1, 0.2, 0.3, 0.4}, 4},
        // Longer arrays than a colour has: the first four, count 4.
        {"/C [0.1 0.2 0.3 0.4 0.5 0.6 0.7]", {0.1, 0.2, 0.3, 0.4}, 4},
        {"/Subtype /Redact /OC [0 1 0] /C [1 0 0]", {0, 1, 0, 0}, 3},
        {"/Subtype /Redact /OC 5 /C [1 0 0]", {1, 0, 0, 0}, 3},
        {"/Subtype /Square /OC [0 1 0] /C [1 0 0]", {1, 0, 0, 0}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PDFDoc doc = AnnotDoc(c.entries);
        const Annot annot(ObjOf(doc, 10));
        const Common::ColorComponents color = annot.GetColor();
        // Four components or fewer must fit in the object itself, without a heap allocation.
        EXPECT_FALSE(color.IsHeap());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(color.Get(i), c.c[i]) << i;
        EXPECT_EQ(annot.GetColorCompNum(), c.count);
    }
    PDFDoc doc = AnnotDoc("/C [1 /X 0]");
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(doc, 10)).GetColor(); }), kNotANumber);

    PDFDoc many = AnnotDoc("", {{11, "[1 2 3 4 5 6]"}});
    // The nines and the -1 are values the call cannot leave behind unnoticed: the checks pass only
    // if both outputs were written.
    Common::ColorComponents color(9, 9, 9, 9);
    int count = -1;
    ReadColorComponents(ObjOf(many, 11), color, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(color.Get(3), 4);
}

TEST(AnnotTest, ColourAsRGBGoesThroughTheDeviceSpaceOfItsCount) {
    // The CMYK conversion itself is the device space's; what matters here is
    // which space a count picks.
    auto cmyk = [](double c, double m, double y, double k) {
        // The expected colours come from the same device space the code should pick, so the table
        // stays right if the conversion formula changes.
        Common::ColorComponents rgb(0, 0, 0, 0);
        ColorSpace::CreateDeviceCMYK().Convert2RGB(Common::ColorComponents(c, m, y, k), rgb);
        return rgb;
    };
    const Common::ColorComponents cmyk_white = cmyk(0, 0, 0, 0);
    // Two components are filled up with zeros to C, M, Y and K: [0.2 0.7] is read as 0.2 0.7 0 0.
    // Of five, the first four count.
    const Common::ColorComponents cmyk_two = cmyk(0.2, 0.7, 0, 0);
    const Common::ColorComponents cmyk_five = cmyk(0.1, 0.2, 0.3, 0.4);
    const struct {
        const char* entries;
        double rgb[4];
    } cases[] = {
        // No colour: four zeros.
        {"", {0, 0, 0, 0}},
        {"/C []", {0, 0, 0, 0}},
        {"/C [0.25]", {0.25, 0.25, 0.25, 0}},
        {"/C [1 0.5 0]", {1, 0.5, 0, 0}},
        {"/C [0 0 0 0]", {cmyk_white[0], cmyk_white[1], cmyk_white[2], 0}},
        // Two and five components are read as CMYK.
        {"/C [0.2 0.7]", {cmyk_two[0], cmyk_two[1], cmyk_two[2], 0}},
        {"/C [0.1 0.2 0.3 0.4 0.5]", {cmyk_five[0], cmyk_five[1], cmyk_five[2], 0}},
        {"/Subtype /Redact /OC [0 0 1] /C [1 0 0]", {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PDFDoc doc = AnnotDoc(c.entries);
        const Common::ColorComponents rgb = Annot(ObjOf(doc, 10)).GetColorAsRGB();
        // The fourth place of the result is 0 in each case, including the three-component ones; it
        // carries no alpha.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(rgb.Get(i), c.rgb[i], 1e-9) << i;
    }
    // CMYK white is white, and two components are not gray.
    EXPECT_NEAR(cmyk_white[0] + cmyk_white[1] + cmyk_white[2], 3, 0.02);
    // A gray reading would give equal red and green, so a clear gap between them proves that the
    // CMYK space was used.
    EXPECT_GT(std::fabs(cmyk_two[0] - cmyk_two[1]), 0.1);

    EXPECT_EQ(FailureOf([] { Annot().GetColorAsRGB(); }), "Operation on invalid object");
}

TEST(AnnotTest, SetColorWritesThreeComponents) {
    // The new colour has three components whatever count was stored before; arrays of one or four
    // entries change length. On a /Redact annotation the colour goes to /OC and /C keeps its old
    // value.
    const struct {
        const char* entries;
        const char* key;
        const char* c;
        const char* oc;
    } cases[] = {
        {"/C [0.5]", "C", "0.25 0.5 0.75", "absent"},
        {"/C [1 0 0 0]", "C", "0.25 0.5 0.75", "absent"},
        {"", "C", "0.25 0.5 0.75", "absent"},
        {"/Subtype /Redact /C [1 0 0]", "OC", "1 0 0", "0.25 0.5 0.75"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PDFDoc doc = AnnotDoc(c.entries);
        Annot annot(ObjOf(doc, 10));
        // The fourth component, 1, must not reach the file.
        annot.SetColor(Common::ColorComponents(0.25, 0.5, 0.75, 1));
        EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "C")), c.c);
        EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "OC")), c.oc);
    }
    PDFDoc doc = AnnotDoc("/C 5");
    // A /C that is no array is an error, not something to be overwritten.
    EXPECT_NE(FailureOf([&] { Annot(ObjOf(doc, 10)).SetColor(Common::ColorComponents()); }), "");
    PDFDoc named = AnnotDoc("/C [/X 0 0]");
    // The message comes from SetNumber, so an array that already has three entries is filled in
    // place, and a name in it stops the write.
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(named, 10)).SetColor(Common::ColorComponents()); }),
              "SetNumber() can't be invoked on Obj of this type.");
}

TEST(AnnotTest, OpacitiesDefaultToOneAndAreNotClamped) {
    // The fill opacity falls back from /ca to /CA and then to 1. The stroke opacity does not look
    // at /ca: with /ca 0.25 alone it stays 1.
    const struct {
        const char* entries;
        double stroke;
        double fill;
    } cases[] = {{"", 1, 1}, {"/CA 0.5", 0.5, 0.5}, {"/CA 0.5 /ca 0.25", 0.5, 0.25}, {"/ca 0.25", 1, 0.25}};
    for (const auto& c : cases) {
        PDFDoc doc = AnnotDoc(c.entries);
        const Annot annot(ObjOf(doc, 10));
        EXPECT_EQ(annot.GetStrokeOpacity(), c.stroke) << c.entries;
        EXPECT_EQ(annot.GetFillOpacity(), c.fill) << c.entries;
        EXPECT_EQ(annot.GetBlendMode(), 1);
    }
    PDFDoc doc = AnnotDoc("");
    Annot annot(ObjOf(doc, 10));
    // Values outside 0 to 1 go into the dictionary unchanged, so a caller who wants a limit has to
    // apply it first.
    annot.SetStrokeOpacity(1.7);
    annot.SetFillOpacity(-0.5);
    EXPECT_EQ(Entry(annot.GetSDFObj(), "CA")->GetNumber(), 1.7);
    EXPECT_EQ(Entry(annot.GetSDFObj(), "ca")->GetNumber(), -0.5);
    PDFDoc text = AnnotDoc("/CA (1)");
    // /ca is missing, so the fill opacity reads /CA and fails on the string there.
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(text, 10)).GetFillOpacity(); }), kNotANumber);
}

// Appearance streams and states ------------------------------------------------------

TEST(AnnotTest, AppearanceOfAKindAndState) {
    // Without a state argument the choice is /AS, or Off when /AS is missing, and a state passed
    // in beats /AS. A state cannot be asked of a single stream, an unknown state gives null, and a
    // missing /R does not fall back to /N. The kind 7, which is neither normal nor rollover, is
    // looked up under /D.
    const struct {
        const char* entries;
        int kind;
        const char* state;
        int expected;  // object number, 0 for none
    } cases[] = {
        {"/AP << /N 20 0 R >>", Annot::e_normal, nullptr, 20},
        {"/AP << /N 20 0 R >>", Annot::e_normal, "On", 0},
        {"/AP << /N << /On 20 0 R /Off 21 0 R >> >>", Annot::e_normal, nullptr, 21},
        {"/AP << /N << /On 20 0 R /Off 21 0 R >> >> /AS /On", Annot::e_normal, nullptr, 20},
        {"/AP << /N << /On 20 0 R /Off 21 0 R >> >> /AS /Maybe", Annot::e_normal, nullptr, 0},
        {"/AP << /N << /On 20 0 R /Off 21 0 R >> >> /AS /Off", Annot::e_normal, "On", 20},
        {"/AP << /N << >> >>", Annot::e_normal, nullptr, 0},
        {"/AP << /N 20 0 R >>", Annot::e_rollover, nullptr, 0},
        {"/AP << /N 20 0 R /R 21 0 R >>", Annot::e_rollover, nullptr, 21},
        {"/AP << /N 20 0 R /D 21 0 R >>", 7, nullptr, 21},
        {"", Annot::e_normal, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PDFDoc doc = AnnotDoc(c.entries, {{20, Form()}, {21, Form()}});
        SDF::Obj* found = Annot(ObjOf(doc, 10)).GetAppearance(c.kind, c.state);
        // Object number 0 stands for null here. The comparison is by pointer, so the stream itself
        // must come back and not a copy.
        EXPECT_EQ(found, c.expected ? ObjOf(doc, c.expected) : nullptr);
    }
    PDFDoc doc = AnnotDoc("/AP << /N 5 >>");
    // What /N holds is not checked for being a stream: the number 5 is returned as it is.
    EXPECT_EQ(Annot(ObjOf(doc, 10)).GetAppearance(), Entry(Entry(ObjOf(doc, 10), "AP"), "N"));
    PDFDoc bad = AnnotDoc("/AP 5");
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(bad, 10)).GetAppearance(); }),
              "FindObj() can't be invoked on Obj of this type.");
}

TEST(AnnotTest, AppearanceStatesAndTheActiveOne) {
    PDFDoc doc = AnnotDoc("/AP << /N << /On 20 0 R /off null /X 5 /OFF 7 >> /D 20 0 R >> /AS /On", {{20, Form()}});
    const Annot annot(ObjOf(doc, 10));
    // The list starts with an entry to show that names are appended and the caller's content is
    // kept.
    std::vector<std::string> states{"kept"};
    annot.GetAppearanceStateList(states);
    // A name that spells "off" in whatever case is listed even when its value is null or a number,
    // while /X with the number 5 is left out. The order is by character code, so upper case comes
    // before lower, not the order in the file.
    EXPECT_EQ(states, (std::vector<std::string>{"kept", "OFF", "On", "off"}));
    states.clear();
    annot.GetAppearanceStateList(states, Annot::e_down);
    // /D is a single stream and has no states, so the list stays empty.
    EXPECT_TRUE(states.empty());
    EXPECT_STREQ(annot.GetActiveAppearanceState(), "On");
    EXPECT_STREQ(annot.GetCurrentAppearanceStateName(), "On");
    PDFDoc bare = AnnotDoc("");
    // No /AS gives a null pointer and not an empty string, so the result must be checked before it
    // is used as text.
    EXPECT_EQ(Annot(ObjOf(bare, 10)).GetActiveAppearanceState(), nullptr);
    PDFDoc text = AnnotDoc("/AS (On)");
    // The state has to be a name; a string of the same text fails.
    EXPECT_NE(FailureOf([&] { Annot(ObjOf(text, 10)).GetActiveAppearanceState(); }), "");
}

TEST(AnnotTest, CheckBoxWithAPendingValueDrawsThatState) {
    const std::string ap = "/AP << /N << /Yes 20 0 R /Off 21 0 R >> >>";
    // A value waiting for the field "cb" overrides /AS when it names an existing state: /AS is
    // Off, yet a pending Yes draws object 20. The pending No, which /N does not have, ends at the
    // Off stream, the same as with nothing pending.
    const struct {
        const char* pending;
        int expected;
    } cases[] = {{"Yes", 20}, {"No", 21}, {nullptr, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending ? c.pending : "none");
        PDFDoc doc = AnnotDoc("/Subtype /Widget /FT /Btn /T (cb) /AS /Off " + ap, {{20, Form()}, {21, Form()}});
        if (c.pending) {
            // The pending values sit in a map of the document, keyed by field name, so the key
            // must match the widget's /T. reset hands the new name object over to that map.
            SDF::GetDeferredFieldValues(*doc.GetSDFDoc()->GetImpl())[UString("cb")].reset(new SDF::Name(c.pending));
        }
        const Annot annot(ObjOf(doc, 10));
        EXPECT_EQ(annot.GetAppearance(), ObjOf(doc, c.expected));
        EXPECT_TRUE(annot.IsButtonWidget());
    }
    PDFDoc no_type = AnnotDoc("/Subtype /Widget /T (cb) /AS /Yes " + ap, {{20, Form()}, {21, Form()}});
    // A widget must have a field type before it can be called a button or not; a missing /FT is an
    // error and not a "no".
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(no_type, 10)).IsButtonWidget(); }), "Required field attribute (/FT) not found");
    // Without a value pending for it, a widget whose field has no type is
    // drawn in its /AS state; with one, the missing type fails.
    EXPECT_EQ(Annot(ObjOf(no_type, 10)).GetAppearance(), ObjOf(no_type, 20));
    SDF::GetDeferredFieldValues(*no_type.GetSDFDoc()->GetImpl())[UString("cb")].reset(new SDF::Name("Yes"));
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(no_type, 10)).GetAppearance(); }), "Required field attribute (/FT) not found");
    PDFDoc text = AnnotDoc("/Subtype /Widget /FT /Tx /T (t)");
    EXPECT_FALSE(Annot(ObjOf(text, 10)).IsButtonWidget());
    PDFDoc square = AnnotDoc("/Subtype /Square /FT /Btn");
    // The subtype is asked as well as the field type: a /Square with /FT /Btn is no button.
    EXPECT_FALSE(Annot(ObjOf(square, 10)).IsButtonWidget());
}

TEST(AnnotTest, SetAppearanceCreatesOrReplacesEntries) {
    PDFDoc doc = AnnotDoc("", {{20, Form()}, {21, Form()}, {22, Form()}});
    Annot annot(ObjOf(doc, 10));
    // There is no /AP yet, so this call has to create the dictionary as well as its /N entry.
    annot.SetAppearance(ObjOf(doc, 20));
    EXPECT_EQ(Entry(Entry(annot.GetSDFObj(), "AP"), "N"), ObjOf(doc, 20));
    // /N is a single stream: a state replaces it.
    annot.SetAppearance(ObjOf(doc, 21), Annot::e_normal, "On");
    EXPECT_EQ(Entry(Entry(annot.GetSDFObj(), "AP"), "N"), ObjOf(doc, 21));
    // A new kind gets a state dictionary first.
    annot.SetAppearance(ObjOf(doc, 22), Annot::e_down, "On");
    // /D did not exist, so giving a state makes it a dictionary with the stream one level down,
    // under /On.
    EXPECT_EQ(Entry(Entry(Entry(annot.GetSDFObj(), "AP"), "D"), "On"), ObjOf(doc, 22));
    // Once the state dictionary is there, a second state is added beside the first and does not
    // replace it.
    annot.SetAppearance(ObjOf(doc, 20), Annot::e_down, "Off");
    EXPECT_EQ(annot.GetAppearance(Annot::e_down, "Off"), ObjOf(doc, 20));
    EXPECT_EQ(annot.GetAppearance(Annot::e_down, "On"), ObjOf(doc, 22));
}

TEST(AnnotTest, DefaultAppearanceDictionaryAndItsMatrixAndBox) {
    PDFDoc doc = AnnotDoc("/Rect [0 0 30 40] /AP << /N 20 0 R >>",
                          {{20, Form("/BBox [10 20 0 0] /Matrix [2 0 0 2 5 6]")}, {21, Form()}});
    const Annot annot(ObjOf(doc, 10));
    // The box [10 20 0 0] comes back sorted, but without the matrix: scaled by 2 and moved by 5
    // and 6 it would be 5 6 25 46.
    EXPECT_EQ(Text(GetAppearanceBBox(annot, nullptr)), "0 0 10 20");
    // The result is a plain value not tied to the /BBox array, unlike the rectangle an annotation
    // returns for /Rect.
    EXPECT_EQ(GetAppearanceBBox(annot, nullptr).mp_rect, nullptr);
    const Common::Matrix2D m = GetAppearanceMatrix(annot);
    EXPECT_EQ(m.a, 2);
    EXPECT_EQ(m.v, 6);

    SDF::Obj* fresh = ObjOf(doc, 21);
    // The entries are added to an existing stream dictionary, and the box keeps its corner order:
    // 5 6 1 2 is stored unsorted.
    AddDefaultApp(fresh, Rect(5, 6, 1, 2));
    EXPECT_STREQ(Entry(fresh, "Subtype")->GetName(), "Form");
    EXPECT_STREQ(Entry(fresh, "Type")->GetName(), "XObject");
    EXPECT_EQ(Entry(fresh, "FormType")->GetNumber(), 1);
    EXPECT_EQ(Numbers(Entry(fresh, "BBox")), "5 6 1 2");
    try {
        // A null argument is refused with an exception. The leading space belongs to the expected
        // message.
        AddDefaultApp(nullptr, Rect());
        ADD_FAILURE();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), " Annot::AddDefaultApp(): argument is a 0 pointer.");
        EXPECT_STREQ(e.GetConditionalExpression(), "appini");
    }

    PDFDoc plain = AnnotDoc("/Rect [0 0 30 40]");
    // Without an appearance stream the annotation's /Rect serves as the box and the matrix is the
    // identity.
    EXPECT_EQ(Text(GetAppearanceBBox(Annot(ObjOf(plain, 10)), nullptr)), "0 0 30 40");
    const Common::Matrix2D identity = GetAppearanceMatrix(Annot(ObjOf(plain, 10)));
    EXPECT_EQ(identity.a, 1);
    EXPECT_EQ(identity.h, 0);
}

TEST(AnnotTest, PathLookUpInsideObjects) {
    PDFDoc doc = AnnotDoc("/Resources << /XObject << /Fm 5 >> >> /Kids [1 2 << /A 7 >>]");
    SDF::Obj* annot = ObjOf(doc, 10);
    SDF::Obj* xobjects = Entry(Entry(annot, "Resources"), "XObject");
    // Empty path parts are skipped, so leading, trailing and doubled slashes make no difference,
    // and an empty path is the starting object. Array parts are indexes from 0 and must be numbers
    // as a whole: 1x and a value too large for an integer give null, +1 is accepted, and 3 is past
    // the end of three entries.
    const struct {
        const char* path;
        SDF::Obj* expected;
    } cases[] = {
        {"/Resources/XObject/", xobjects},
        {"Resources/XObject", xobjects},
        {"Resources//XObject", xobjects},
        {"", annot},
        {"/", annot},
        {"Kids/x", nullptr},
        {"Kids/3", nullptr},
        {"Kids/1x", nullptr},
        {"Kids/99999999999999999999", nullptr},
        {"Kids/2/A", Entry(Entry(annot, "Kids")->GetAt(2), "A")},
        {"Kids/+1", Entry(annot, "Kids")->GetAt(1)},
        {"Resources/XObject/Fm/More", nullptr},
        {"Missing/XObject", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(FindObjWithPath(annot, c.path), c.expected) << c.path;
    // A negative index is not treated like one past the end: it reaches GetAt and throws, where
    // Kids/3 gives null.
    EXPECT_EQ(FailureOf([&] { FindObjWithPath(annot, "Kids/-1"); }), "Array::GetAt - Index is out of range");
    // Starting at a number throws, whereas meeting a number on the way, as in
    // Resources/XObject/Fm/More, gives null.
    EXPECT_EQ(FailureOf([&] { FindObjWithPath(Entry(annot, "Kids")->GetAt(0), "a"); }),
              "FindObjWithPath() can't be invoked on Obj of this type.");
}

// Contents, dates, custom data ------------------------------------------------------------

TEST(AnnotTest, ContentsOfNotesAndPopups) {
    // /Contents wins when it is a string; otherwise the text of /RC is used with its tags removed
    // and entities decoded. Paragraphs are joined without a separator, hence "a & bc". An /RC that
    // is a stream gives no text. A pop-up takes the text of its /Parent, or its own if the parent
    // is no dictionary.
    const struct {
        const char* entries;
        const char* expected;
    } cases[] = {
        {"/Contents (Own)", "Own"},
        {"/Contents 5", ""},
        {"/RC (<body><p>a &amp; b</p><p>c</p></body>)", "a & bc"},
        {"/RC (plain >> text)", "plain  text"},
        {"/RC 20 0 R", ""},
        {"/Contents 5 /RC (<p>x</p>)", "x"},
        // Rich text behind a reference.
        {"/RC 24 0 R", "y"},
        {"/Subtype /Popup /Parent 21 0 R /Contents (Own)", "Hello"},
        {"/Subtype /Popup /Contents (Own)", "Own"},
        {"/Subtype /Popup /Parent 22 0 R /Contents (Own)", "Own"},
        // A loop of pop-up parents ends where it comes back.
        {"/Subtype /Popup /Parent 23 0 R /Contents (Own)", "Theirs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PDFDoc doc = AnnotDoc(c.entries, {{20, Form()},
                                          {21, "<< /Subtype /Text /Contents (Hello) >>"},
                                          {22, "5"},
                                          {23, "<< /Subtype /Popup /Parent 10 0 R /Contents (Theirs) >>"},
                                          {24, "(<p>y</p>)"}});
        EXPECT_EQ(Utf8(Annot(ObjOf(doc, 10)).GetContents()), c.expected);
    }
}

TEST(AnnotTest, SetContentsOfAPopupChangesItsParent) {
    PDFDoc doc = AnnotDoc("/Subtype /Popup /Parent 21 0 R",
                          {{21, "<< /Subtype /Text /Contents (Hello) >>"},
                           {22, "<< /Subtype /Popup /Parent 23 0 R >>"},
                           {23, "<< /Subtype /Popup /Parent 22 0 R >>"}});
    Annot popup(ObjOf(doc, 10));
    // The bytes C3 A9 are one accented letter in UTF-8, so the text has to survive the trip
    // through the stored PDF string, not just plain ASCII.
    popup.SetContents(UString::FromStdStringUtf8("Changed \xc3\xa9"));
    // The pop-up gets no /Contents of its own; the text is written to the parent, which is also
    // where reading a pop-up looks.
    EXPECT_EQ(Entry(popup.GetSDFObj(), "Contents"), nullptr);
    EXPECT_EQ(Utf8(Annot(ObjOf(doc, 21)).GetContents()), "Changed \xc3\xa9");
    Annot looping(ObjOf(doc, 22));
    // Objects 22 and 23 name each other as parent. Writing must end in spite of the loop, and at a
    // place where reading finds the text again.
    looping.SetContents(UString("x"));
    EXPECT_EQ(Utf8(looping.GetContents()), "x");
}

TEST(AnnotTest, DatesAreWrittenAsPDFDateStrings) {
    PDFDate date{PDFDate::NoTime{}};
    date.m_year = 2024;
    date.m_month = 1;
    date.m_day = 2;
    date.m_hour = 3;
    date.m_minute = 4;
    date.m_second = 5;
    PDFDoc doc = AnnotDoc("/S (x)");
    SDF::Obj* str = Entry(ObjOf(doc, 10), "S");
    // The offset is written for '+' and '-' and left out for other values, which all end in Z.
    // Five hours and thirty minutes give 05'30' with the closing apostrophe.
    const struct {
        char ut;
        const char* expected;
    } cases[] = {{'Z', "D:20240102030405Z"}, {0, "D:20240102030405Z"}, {'x', "D:20240102030405Z"},
                 {'-', "D:20240102030405-05'30'"}, {'+', "D:20240102030405+05'30'"}};
    for (const auto& c : cases) {
        date.m_ut = c.ut;
        date.m_ut_hour = 5;
        date.m_ut_minutes = 30;
        EXPECT_TRUE(WriteDate(date, str));
        EXPECT_EQ(str->GetAsPDFText(), c.expected);
        // Writing also binds the date to the string it went into.
        EXPECT_EQ(date.mp_source, str);
    }
    // No string to write to is reported by false and not by an exception.
    EXPECT_FALSE(WriteDate(date, nullptr));
    // Fields out of their range are written as held.
    date.m_year = 65535;
    date.m_month = 255;
    date.m_ut_hour = 255;
    EXPECT_TRUE(WriteDate(date, str));
    // The widths are minimums for padding: month 255 takes three digits while day 2 becomes 02.
    // m_ut is still '+' from the last case of the loop, so the offset hour 255 appears too.
    EXPECT_EQ(str->GetAsPDFText(), "D:6553525502030405+255'30'");
}

TEST(AnnotTest, SetDateCountsChangesThatKeepTheText) {
    PDFDate date{PDFDate::NoTime{}};
    date.m_year = 2024;
    date.m_ut = 'Z';
    PDFDoc doc = AnnotDoc("/M (D:2000)");
    Annot annot(ObjOf(doc, 10));
    // -1 stands for a missing counter, a value that the steps below do not store.
    auto version = [&]() -> double {
        SDF::Obj* v = Entry(annot.GetSDFObj(), "__kzrVersion");
        return v ? v->GetNumber() : -1;
    };
    // The date differs from D:2000, so the text changes and no counter is needed. Month and day
    // were not set and come out as 01.
    annot.SetDate(date);
    EXPECT_EQ(Entry(annot.GetSDFObj(), "M")->GetAsPDFText(), "D:20240101000000Z");
    EXPECT_EQ(version(), -1);
    // The same text again would leave the dictionary unchanged, so the counter records the call:
    // it starts at 1 and then goes to 2.
    annot.SetDate(date);
    EXPECT_EQ(version(), 1);
    annot.SetDate(date);
    EXPECT_EQ(version(), 2);
    date.m_year = 2025;
    annot.SetDate(date);
    // A new text removes the counter, and counting starts afresh with the next equal date.
    EXPECT_EQ(version(), -1);

    PDFDoc fresh = AnnotDoc("/__kzrVersion 7");
    Annot no_date(ObjOf(fresh, 10));
    // There was no earlier /M to compare with, and a counter already present is left alone.
    no_date.SetDate(date);
    EXPECT_EQ(Entry(no_date.GetSDFObj(), "__kzrVersion")->GetNumber(), 7);
    PDFDoc odd = AnnotDoc("/M (D:20250101000000Z) /__kzrVersion 2.7");
    Annot odd_version(ObjOf(odd, 10));
    odd_version.SetDate(date);
    // The stored date equals the new one, so the counter goes up: 2.7 is cut to 2 and then becomes
    // 3.
    EXPECT_EQ(Entry(odd_version.GetSDFObj(), "__kzrVersion")->GetNumber(), 3);
    PDFDoc bad = AnnotDoc("/M 5");
    EXPECT_NE(FailureOf([&] { Annot(ObjOf(bad, 10)).SetDate(date); }), "");
    // A date behind a reference is read through it.
    PDFDoc indirect = AnnotDoc("/M 20 0 R", {{20, "(D:20250101000000Z)"}});
    Annot by_reference(ObjOf(indirect, 10));
    by_reference.SetDate(date);
    EXPECT_EQ(Entry(by_reference.GetSDFObj(), "__kzrVersion")->GetNumber(), 1);
}

TEST(AnnotTest, PageAndOptionalContentLinks) {
    PDFDoc doc = AnnotDoc("/P 3 0 R /OC 11 0 R", {{11, "<< /Type /OCG /Name (L) >>"}});
    const Annot annot(ObjOf(doc, 10));
    EXPECT_EQ(annot.GetPage(), ObjOf(doc, 3));
    EXPECT_TRUE(annot.HasPageDict());
    EXPECT_EQ(annot.GetOptionalContent(), ObjOf(doc, 11));
    PDFDoc other = AnnotDoc("/P 5");
    // A /P of the wrong kind counts as no page dictionary and does not fail.
    EXPECT_FALSE(Annot(ObjOf(other, 10)).HasPageDict());
    EXPECT_EQ(Annot(ObjOf(other, 10)).GetOptionalContent(), nullptr);
    PDFDoc none = AnnotDoc("");
    EXPECT_EQ(Annot(ObjOf(none, 10)).GetPage(), nullptr);
}

TEST(AnnotTest, CustomDataIsTextFromAJSONObject) {
    // A value counts only if it is JSON text: the number 3 reads as empty, like a missing key. A
    // store that is no string, no JSON or no JSON object gives empty text too, without an
    // exception.
    const struct {
        const char* store;
        const char* key;
        const char* expected;
    } cases[] = {
        {"/KzrCustomData ({\"k\":\"v\",\"n\":3})", "k", "v"},
        {"/KzrCustomData ({\"k\":\"v\",\"n\":3})", "n", ""},
        {"/KzrCustomData ({\"k\":\"v\"})", "missing", ""},
        {"/KzrCustomData 5", "k", ""},
        {"/KzrCustomData (abc)", "abc", ""},
        {"/KzrCustomData ([\"k\"])", "k", ""},
        {"/KzrCustomData ({\"k\":)", "k", ""},
        {"/KzrCustomData 11 0 R", "k", "w"},
        {"", "k", ""},
    };
    for (const auto& c : cases) {
        PDFDoc doc = AnnotDoc(c.store, {{11, "({\"k\":\"w\"})"}});
        EXPECT_EQ(Utf8(Annot(ObjOf(doc, 10)).GetCustomData(UString(c.key))), c.expected) << c.store;
    }
}

// The stored "KzrCustomData" text, or "<absent>" or "<no text>".
std::string StoreText(PDFDoc& doc) {
    SDF::Obj* data = ObjOf(doc, 10)->FindObj(SDF::Name("KzrCustomData"));
    if (!data) return "<absent>";
    // Resolve follows a reference before the text is read, so a store kept in an object of its own
    // is compared by its content.
    return data->IsString() ? data->Resolve(true)->GetAsPDFText() : "<no text>";
}

TEST(AnnotTest, DeleteCustomDataWritesTheRestBack) {
    // The loop recognises this marker by its address and not by its characters, so a case must
    // name the constant; a literal with the same text would be taken for the expected store.
    const char* const kUnchanged = "<unchanged>";
    // What remains is written back without spaces and in key order, so
    // {"z":1,"k":2,"a":[true,null]} without k becomes {"a":[true,null],"z":1}. Removing the last
    // key removes the whole entry and leaves no empty object. The octal escape \351 is an accented
    // letter in a PDF string and is expected back as the UTF-8 bytes C3 A9.
    const struct {
        const char* what;
        std::string store;
        const char* key;
        const char* expected;  // the text afterwards
    } cases[] = {
        {"one of two", "/KzrCustomData ({\"k\":\"v\",\"n\":3})", "k", "{\"n\":3}"},
        {"the rest in key order", "/KzrCustomData ({\"z\":1,\"k\":2,\"a\":[true,null]})", "k",
         "{\"a\":[true,null],\"z\":1}"},
        {"the last key", "/KzrCustomData ({\"k\":\"v\"})", "k", "<absent>"},
        {"through a reference", "/KzrCustomData 11 0 R", "k", "{\"m\":2}"},
        {"non-ASCII text", "/KzrCustomData ({\"k\":1,\"t\":\"\\351\"})", "k", "{\"t\":\"\xC3\xA9\"}"},
        {"missing key", "/KzrCustomData ({\"b\":1, \"a\":2})", "k", kUnchanged},
        {"a number", "/KzrCustomData 5", "k", kUnchanged},
        {"text that is no JSON", "/KzrCustomData (k)", "k", kUnchanged},
        {"a JSON array", "/KzrCustomData ([\"k\"])", "k", kUnchanged},
        {"broken JSON", "/KzrCustomData ({\"k\":)", "k", kUnchanged},
        {"no store", "", "k", "<absent>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = AnnotDoc(c.store, {{11, "({\"k\":1,\"m\":2})"}});
        // The pointer and the text are both kept from before the call: with nothing to delete, the
        // store must be neither rewritten nor replaced, so its spacing and key order survive.
        SDF::Obj* before = ObjOf(doc, 10)->FindObj(SDF::Name("KzrCustomData"));
        const std::string text_before = StoreText(doc);
        Annot(ObjOf(doc, 10)).DeleteCustomData(UString(c.key));
        if (c.expected == kUnchanged) {
            EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("KzrCustomData")), before);
            EXPECT_EQ(StoreText(doc), text_before);
        } else {
            EXPECT_EQ(StoreText(doc), c.expected);
        }
    }
    // The other name of the operation.
    PDFDoc doc = AnnotDoc("/KzrCustomData ({\"StructNodeID\":\"e1\",\"x\":\"y\"})");
    Annot annot(ObjOf(doc, 10));
    annot.RemoveCustomDataEntry(UString("StructNodeID"));
    EXPECT_EQ(Utf8(annot.GetCustomData(UString("StructNodeID"))), "");
    EXPECT_EQ(Utf8(annot.GetCustomData(UString("x"))), "y");
    // On an invalid handle the call throws, although a missing store is accepted in silence.
    EXPECT_THROW(Annot().DeleteCustomData(UString("x")), Common::Exception);
}

// A large entry survives the removal of another one byte for byte.
TEST(AnnotTest, DeleteCustomDataKeepsLargeEntries) {
    // 1 << 20 is 1048576 characters, so a smaller fixed buffer on the way from reading to writing
    // would cut the text.
    const std::string big(1 << 20, 'q');
    PDFDoc doc = AnnotDoc("/KzrCustomData ({\"big\":\"" + big + "\",\"k\":1})");
    Annot annot(ObjOf(doc, 10));
    annot.DeleteCustomData(UString("k"));
    EXPECT_EQ(StoreText(doc), "{\"big\":\"" + big + "\"}");
}

TEST(AnnotTest, NoZoomRotateAnchorFromCustomData) {
    // The anchor is JSON text inside the JSON object of the store.
    const struct {
        const char* anchor;
        double x, y;
    } cases[] = {
        {R"({\"x\":0.5,\"y\":0})", 0.5, 0}, {R"({\"x\":7,\"y\":-9})", 1, 0},
        {R"({\"x\":2})", 0, 1},             {R"({\"x\":1,\"y\":2})", 1, 2},
        {"", 0, 1},                          {"nonsense", 0, 1},
        {R"({\"x\":\"1\",\"y\":1})", 0, 1},
    };
    for (const auto& c : cases) {
        PDFDoc doc = AnnotDoc("");
        const std::string store = std::string(R"({"no_zoom_rotate_anchor":")") + c.anchor + R"("})";
        // The store is put in through the object layer because a PDF string literal treats the
        // backslash as an escape. The backslashes before the inner quotes would be lost, and the
        // outer JSON would break.
        SDF::PutString(*ObjOf(doc, 10), "KzrCustomData", store.c_str());
        const Point p = GetNoZoomRotateAnchor(Annot(ObjOf(doc, 10)));
        EXPECT_EQ(p.x, c.x) << c.anchor;
        EXPECT_EQ(p.y, c.y) << c.anchor;
    }
}

// Border and rotation ------------------------------------------------------------------

std::string Describe(const BorderStyle& bs) {
    char text[128];
    std::snprintf(text, sizeof text, "style %d bs %d radii %g %g width %g dash", int(bs.m_style), int(bs.m_from_bs),
                  bs.m_horizontal_radius, bs.m_vertical_radius, bs.m_width);
    // The text has to be copied before the loop, which uses the same buffer for each dash length.
    std::string out = text;
    for (double d : bs.m_dash) {
        std::snprintf(text, sizeof text, " %g", d);
        out += text;
    }
    return out;
}

TEST(AnnotTest, BorderStyleFromBSOrTheBorderArray) {
    // Radii come from /Border even when /BS supplies style, width and dashes. Without /BS, missing
    // entries fall back to radius 0 and width 1, zeros in the dash list are dropped, and a list of
    // nothing but zeros or a fourth entry that is no array makes the width 0. In /BS an unknown
    // style name is solid, and a width or dash of the wrong kind is ignored.
    const struct {
        const char* entries;
        const char* expected;
    } cases[] = {
        {"", "style 0 bs 0 radii 0 0 width 1 dash"},
        {"/Border [0 0 2]", "style 0 bs 0 radii 0 0 width 2 dash"},
        {"/Border [0 0 2 [3 2]]", "style 0 bs 0 radii 0 0 width 2 dash 3 2"},
        {"/Border [0 0 2 [0 0]]", "style 0 bs 0 radii 0 0 width 0 dash"},
        {"/Border [0 0 2 [0 4]]", "style 0 bs 0 radii 0 0 width 2 dash 4"},
        {"/Border [0 0 2 []]", "style 0 bs 0 radii 0 0 width 2 dash"},
        {"/Border [0 0 2 5]", "style 0 bs 0 radii 0 0 width 0 dash"},
        {"/Border [3]", "style 0 bs 0 radii 3 0 width 1 dash"},
        {"/Border [3 4]", "style 0 bs 0 radii 3 4 width 1 dash"},
        {"/Border 5", "style 0 bs 0 radii 0 0 width 1 dash"},
        {"/Border [4 6 1] /BS << /W 3 /S /D /D [2] >>", "style 1 bs 1 radii 4 6 width 3 dash 2"},
        {"/BS << /S /Dashed >>", "style 0 bs 1 radii 0 0 width 1 dash"},
        {"/BS << /W (3) /S /B >>", "style 2 bs 1 radii 0 0 width 1 dash"},
        {"/BS << /S /I >>", "style 3 bs 1 radii 0 0 width 1 dash"},
        {"/BS << /S /U /D 5 >>", "style 4 bs 1 radii 0 0 width 1 dash"},
        {"/BS 5 /Border [0 0 4]", "style 0 bs 0 radii 0 0 width 4 dash"},
    };
    for (const auto& c : cases) {
        PDFDoc doc = AnnotDoc(c.entries);
        EXPECT_EQ(Describe(Annot(ObjOf(doc, 10)).GetBorderStyle()), c.expected) << c.entries;
    }
    // In /Border a name in place of the width is an error, whereas a wrong /W inside /BS is passed
    // over.
    PDFDoc doc = AnnotDoc("/Border [0 0 /W]");
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(doc, 10)).GetBorderStyle(); }), kNotANumber);
}

// Dash lists in either form are read with their length capped, and a
// pattern that cannot be drawn (an entry below 0 or not finite, or nothing
// but zeros) gives a solid border, both with a warning.
TEST(AnnotTest, BorderDashListsAreCappedAndChecked) {
    std::string long_dash;
    // Seventy lengths are six more than the 64 that are kept. They all differ, so the expected
    // text also proves that the first ones are kept, and in order.
    for (int i = 1; i <= 70; ++i) long_dash += std::to_string(i) + " ";
    const std::string first_64 = [] {
        std::string out;
        for (int i = 1; i <= 64; ++i) out += " " + std::to_string(i);
        return out;
    }();
    // The two forms treat bad lengths differently. /Border drops lengths not above 0 while
    // reading, so [-3 2] becomes 2 without a warning; /BS keeps them, so [3 -1] loses the whole
    // pattern with one warning. [0 2] is fine in /BS, as one length is above 0, and an empty list
    // is solid without a warning.
    const struct {
        std::string entries;
        std::string expected;
        std::size_t warnings;
    } cases[] = {
        {"/BS << /D [3 -1] >>", "style 0 bs 1 radii 0 0 width 1 dash", 1},
        {"/BS << /D [0 0] >>", "style 0 bs 1 radii 0 0 width 1 dash", 1},
        {"/BS << /D [0 2] >>", "style 0 bs 1 radii 0 0 width 1 dash 0 2", 0},
        {"/BS << /D [] >>", "style 0 bs 1 radii 0 0 width 1 dash", 0},
        {"/BS << /S /D /D [" + long_dash + "] >>", "style 1 bs 1 radii 0 0 width 1 dash" + first_64, 1},
        {"/Border [0 0 2 [" + long_dash + "]]", "style 0 bs 0 radii 0 0 width 2 dash" + first_64, 1},
        {"/Border [0 0 2 [-3 2]]", "style 0 bs 0 radii 0 0 width 2 dash 2", 0},
    };
    for (const auto& c : cases) {
        PDFDoc doc = AnnotDoc(c.entries);
        // The capture starts after the document is open, so warnings from parsing cannot enter the
        // count.
        Common::WarningCapture warnings;
        EXPECT_EQ(Describe(Annot(ObjOf(doc, 10)).GetBorderStyle()), c.expected) << c.entries;
        EXPECT_EQ(warnings.Count(), c.warnings) << c.entries;
    }
    // Lengths that no file can spell, put in through the object layer.
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : {inf, -inf, std::nan("")}) {
        PDFDoc doc = AnnotDoc("/BS << /D [1 0 2] >>");
        SDF::Obj* annot = ObjOf(doc, 10);
        // The middle length of [1 0 2] is replaced. One bad value among good ones costs the whole
        // pattern, while the width stays 1.
        annot->FindObj(SDF::Name("BS"))->FindObj(SDF::Name("D"))->GetAt(1)->SetNumber(v);
        Common::WarningCapture warnings;
        EXPECT_EQ(Describe(Annot(annot).GetBorderStyle()), "style 0 bs 1 radii 0 0 width 1 dash") << v;
        EXPECT_EQ(warnings.Count(), 1u) << v;
    }
    {
        // NaN is no length above 0 and is dropped as such; infinity is.
        PDFDoc doc = AnnotDoc("/Border [0 0 2 [1 3]]");
        SDF::Obj* annot = ObjOf(doc, 10);
        // Infinity is above 0, so it gets past the filter of the /Border form and is caught by the
        // later check, which discards the list and warns.
        annot->FindObj(SDF::Name("Border"))->GetAt(3)->GetAt(1)->SetNumber(inf);
        Common::WarningCapture warnings;
        EXPECT_EQ(Describe(Annot(annot).GetBorderStyle()), "style 0 bs 0 radii 0 0 width 2 dash");
        EXPECT_EQ(warnings.Count(), 1u);
        annot->FindObj(SDF::Name("Border"))->GetAt(3)->GetAt(1)->SetNumber(std::nan(""));
        // NaN fails the comparison with 0 and is filtered out, so the other length, 1, is left as
        // a valid pattern.
        EXPECT_EQ(Describe(Annot(annot).GetBorderStyle()), "style 0 bs 0 radii 0 0 width 2 dash 1");
    }
}

TEST(AnnotTest, SetBorderStyleWritesBothForms) {
    // The old /BS holds a width and a foreign key /X. Both must be gone afterwards, which shows
    // that the dictionary is replaced and not updated.
    PDFDoc doc = AnnotDoc("/BS << /W 9 /X 1 >>");
    Annot annot(ObjOf(doc, 10));
    BorderStyle bs;
    bs.m_style = BorderStyle::e_beveled;
    bs.m_horizontal_radius = 1;
    bs.m_vertical_radius = 2;
    bs.m_width = 2;
    annot.SetBorderStyle(bs);
    SDF::Obj* dict = Entry(annot.GetSDFObj(), "BS");
    // /Border holds just three numbers while there are no dashes, and /BS has no /D then.
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Border")), "1 2 2");
    EXPECT_STREQ(Entry(dict, "Type")->GetName(), "Border");
    EXPECT_STREQ(Entry(dict, "S")->GetName(), "B");
    EXPECT_EQ(Entry(dict, "W")->GetNumber(), 2);
    EXPECT_EQ(Entry(dict, "D"), nullptr);
    EXPECT_EQ(Entry(dict, "X"), nullptr);
    bs.m_dash = {3};
    // A style outside the enumeration is written as /S, solid.
    bs.m_style = static_cast<BorderStyle::Style>(9);
    annot.SetBorderStyle(bs);
    // The dictionary is fetched again because the second call puts a new one in place of the
    // first.
    dict = Entry(annot.GetSDFObj(), "BS");
    EXPECT_EQ(Numbers(Entry(annot.GetSDFObj(), "Border")), "1 2 2 [3]");
    EXPECT_EQ(Numbers(Entry(dict, "D")), "3");
    EXPECT_STREQ(Entry(dict, "S")->GetName(), "S");
    // Reading back joins both forms: the radii 1 and 2 come from /Border, the rest from /BS. The
    // dash is reported although the style is solid.
    EXPECT_EQ(Describe(annot.GetBorderStyle()), "style 0 bs 1 radii 1 2 width 2 dash 3");
}

TEST(AnnotTest, RotationOfWidgetsAndOtherKinds) {
    // Widgets and screens keep the angle in /MK /R, other kinds in /Rotate, and an angle in the
    // wrong place is ignored. 89.6 is close enough to count as 90, while 45, 134.5 and 135 give 0
    // with a warning. The sign is kept: -90 does not become 270.
    const struct {
        const char* entries;
        double internal;
        int rotation;
        bool warns;
    } cases[] = {
        {"/Subtype /Widget /MK << /R 270 >>", 270, 270, false},
        {"/Subtype /Widget /MK << /R 45 >>", 45, 0, true},
        {"/Subtype /Widget /Rotate 90", 0, 0, false},
        {"/Subtype /Screen /MK << >>", 0, 0, false},
        {"/Subtype /Square /Rotate 89.6", 89.6, 90, false},
        {"/Subtype /Square /Rotate -90", -90, -90, false},
        // A quarter turn count beyond every int is no rotation either.
        {"/Subtype /Square /Rotate 9000000000", 9e9, 0, true},
        {"/Subtype /Square /Rotate 134.5", 134.5, 0, true},
        {"/Subtype /Square /Rotate 135", 135, 0, true},
        {"/Subtype /Square /MK << /R 90 >>", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        PDFDoc doc = AnnotDoc(c.entries);
        const Annot annot(ObjOf(doc, 10));
        // The raw angle is read before the capture starts, so a warning found below comes from
        // GetRotation.
        EXPECT_EQ(annot.GetRotationInternal(), c.internal);
        Common::WarningCapture warnings;
        EXPECT_EQ(annot.GetRotation(), c.rotation);
        EXPECT_EQ(warnings.Contains("Rotation is not a multiple of 90"), c.warns);
    }
    PDFDoc doc = AnnotDoc("/Subtype /Widget /MK 5");
    EXPECT_EQ(FailureOf([&] { Annot(ObjOf(doc, 10)).GetRotation(); }), "FindObj() can't be invoked on Obj of this type.");
}

TEST(AnnotTest, SetRotationStoresTheAngleAsGiven) {
    PDFDoc doc = AnnotDoc("/Subtype /Widget");
    Annot widget(ObjOf(doc, 10));
    // An angle of 0 on a widget without /MK still creates the dictionary but puts no /R in it.
    widget.SetRotation(0);
    // This one is an assertion that stops the test, as the next line uses the pointer.
    ASSERT_NE(Entry(widget.GetSDFObj(), "MK"), nullptr);
    EXPECT_EQ(Entry(widget.GetSDFObj(), "MK")->Size(), 0u);
    // The test for zero is exact: 1e-20 is stored, however small, while -0.0 compares equal to 0
    // and removes /R.
    widget.SetRotation(1e-20);
    EXPECT_EQ(Entry(Entry(widget.GetSDFObj(), "MK"), "R")->GetNumber(), 1e-20);
    widget.SetRotation(-0.0);
    EXPECT_EQ(Entry(Entry(widget.GetSDFObj(), "MK"), "R"), nullptr);

    PDFDoc bad_mk = AnnotDoc("/Subtype /Screen /MK 5");
    Annot screen(ObjOf(bad_mk, 10));
    // An /MK that is no dictionary is replaced here, although GetRotation fails on one. 450 is
    // stored as given and not reduced to 90.
    screen.SetRotation(450);
    EXPECT_EQ(Entry(Entry(screen.GetSDFObj(), "MK"), "R")->GetNumber(), 450);

    PDFDoc square = AnnotDoc("/Subtype /Square /Rotate 90");
    Annot s(ObjOf(square, 10));
    s.SetRotation(-180);
    EXPECT_EQ(Entry(s.GetSDFObj(), "Rotate")->GetNumber(), -180);
    // For the other kinds 0 removes /Rotate, and an /MK must not appear as a side effect.
    s.SetRotation(0);
    EXPECT_EQ(Entry(s.GetSDFObj(), "Rotate"), nullptr);
    EXPECT_EQ(Entry(s.GetSDFObj(), "MK"), nullptr);
}

}  // namespace
}  // namespace kzr::PDF
