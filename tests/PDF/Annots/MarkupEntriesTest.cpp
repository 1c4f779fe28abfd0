// Entries every markup kind shares: the creation date, the border effect,
// the interior colour, and the inner rectangle cut out of /Rect by the /RD
// margins, kept while the rectangle grows.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/PDFDate.h"
#include "Common/WarningCapture.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "SDF/ObjBuilder.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF::Annots {
namespace {

using markup_test::AnnotOfSubtype;
using markup_test::EntryNumbers;
using markup_test::kNaN;
using markup_test::RectText;
using markup_test::StringEntry;
using PDF::testing::ObjOf;

// Builds noon on 31 January 2024 with the given zone. The hours carry no direction of their own,
// since the sign is a separate character, so offset_hours must not be negative: the cast to UInt8
// would wrap it. Minutes and seconds are left as the constructor sets them, and the expected texts
// show them as 00.
PDFDate MarkupDateOf(char sign, int offset_hours) {
    PDFDate date{PDFDate::NoTime{}};
    date.m_year = 2024;
    date.m_month = 1;
    date.m_day = 31;
    date.m_hour = 12;
    date.m_ut = sign;
    date.m_ut_hour = UInt8(offset_hours);
    return date;
}

TEST(MarkupEntriesTest, CreationDateReplacesWhateverWasThere) {
    struct Case {
        const char* entries;
        char sign;
        int hours;
        const char* text;
    };
    // The old entry does not matter: nothing, a number and a string are all replaced by the new
    // text. With a sign of 0 the 3 hours are dropped and the text ends in Z, as for universal
    // time.
    const Case cases[] = {
        {"", 'Z', 0, "D:20240131120000Z"},
        {"/CreationDate 5", '+', 1, "D:20240131120000+01'00'"},
        {"/CreationDate (D:19990101)", '-', 5, "D:20240131120000-05'00'"},
        // No sign written as universal time.
        {"", 0, 3, "D:20240131120000Z"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = AnnotOfSubtype("Square", c.entries);
        Markup(ObjOf(doc, 10)).SetCreationDates(MarkupDateOf(c.sign, c.hours));
        EXPECT_EQ(StringEntry(ObjOf(doc, 10), "CreationDate"), c.text) << c.entries;
    }
}

TEST(MarkupEntriesTest, BorderEffect) {
    struct Case {
        const char* entries;
        int effect;
    };
    // The effect is cloudy only if /BE is a dictionary whose /S is the name C. The string (C), a
    // longer name, an intensity without a style and a bare name in place of the dictionary all
    // mean no effect, without a failure.
    const Case cases[] = {
        {"", Markup::e_None},
        {"/BE << /S /C /I 2 >>", Markup::e_Cloudy},
        {"/BE << /S /C >>", Markup::e_Cloudy},
        {"/BE << /S /S >>", Markup::e_None},
        {"/BE << /S /Cloudy >>", Markup::e_None},
        {"/BE << /S (C) >>", Markup::e_None},
        {"/BE << /I 2 >>", Markup::e_None},
        {"/BE /C", Markup::e_None},
    };
    for (const Case& c : cases) {
        PDFDoc doc = AnnotOfSubtype("Circle", c.entries);
        EXPECT_EQ(Markup(ObjOf(doc, 10)).GetBorderEffect(), c.effect) << c.entries;
    }
}

TEST(MarkupEntriesTest, InteriorColour) {
    struct Case {
        const char* subtype;
        const char* entries;
        std::vector<double> components;
        int count;
        bool warned;
    };
    // Components that the array lacks are expected as 0, so [0.5] gives 0.5 0 0 0 with a count of
    // 1. The count is needed to tell a grey value from an RGB one padded with zeros. A value that
    // is no array counts as 0 components.
    const Case cases[] = {
        {"Square", "", {0, 0, 0, 0}, 0, false},
        {"Square", "/IC []", {0, 0, 0, 0}, 0, false},
        {"Square", "/IC 0.5", {0, 0, 0, 0}, 0, false},
        {"Square", "/IC [0.5]", {0.5, 0, 0, 0}, 1, false},
        {"Square", "/IC [1 0.5 0.25]", {1, 0.5, 0.25, 0}, 3, false},
        {"Square", "/IC [0.1 0.2 0.3 0.4]", {0.1, 0.2, 0.3, 0.4}, 4, false},
        // The value holds four: the rest is dropped, the count is the array's.
        {"Square", "/IC [0.1 0.2 0.3 0.4 0.5 0.6 0.7]", {0.1, 0.2, 0.3, 0.4}, 7, true},
        // A redaction reads "AFC" first, when it is an array.
        {"Redact", "/AFC [1 0 0] /IC [0 0 1]", {1, 0, 0, 0}, 3, false},
        {"Redact", "/AFC 1 /IC [0 0 1]", {0, 0, 1, 0}, 3, false},
        {"Square", "/AFC [1 0 0] /IC [0 0 1]", {0, 0, 1, 0}, 3, false},
    };
    for (const Case& c : cases) {
        PDFDoc doc = AnnotOfSubtype(c.subtype, c.entries);
        const Markup markup(ObjOf(doc, 10));
        // The capture must exist before the colour is read. The warnings are checked ahead of
        // GetInteriorColorCompNum, so the result concerns the colour read alone.
        Common::WarningCapture warnings;
        const Common::ColorComponents color = markup.GetInteriorColor();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(color.Get(i), c.components[i]) << c.entries << " component " << i;
        EXPECT_EQ(warnings.Count() != 0, c.warned) << c.entries;
        EXPECT_EQ(markup.GetInteriorColorCompNum(), c.count) << c.entries;
    }
    // Too many components only cause a warning, but a component that is no number makes the read
    // throw.
    PDFDoc doc = AnnotOfSubtype("Square", "/IC [1 /Red 0]");
    EXPECT_THROW(Markup(ObjOf(doc, 10)).GetInteriorColor(), Common::Exception);
}

TEST(MarkupEntriesTest, InnerRectTakesOnlyMarginsThatFit) {
    struct Case {
        const char* entries;
        const char* inner;
        bool warned;
    };
    // The margins run left, bottom, right, top and are taken off the ordered rectangle: 10 20 30
    // 40 on 0 0 100 100 gives 10 20 70 60. Margins that add up to exactly the width or height are
    // accepted and leave an empty inner rectangle, as 50 + 50 does. 60 + 50 exceeds 100, so all
    // margins are ignored with a warning. Without /Rect, all four coordinates come back as -1.
    const Case cases[] = {
        {"/Rect [0 0 100 100]", "0 0 100 100", false},
        {"/Rect [0 0 100 100] /RD [10 10 10 10]", "10 10 90 90", false},
        {"/Rect [100 100 0 0] /RD [10 20 30 40]", "10 20 70 60", false},
        {"/Rect [0 0 100 100] /RD [50 0 50 100]", "50 0 50 0", false},
        // Not four entries: the whole rectangle.
        {"/Rect [0 0 100 100] /RD [10 10 10]", "0 0 100 100", false},
        {"/Rect [0 0 100 100] /RD [10 10 10 10 10]", "0 0 100 100", false},
        {"/Rect [0 0 100 100] /RD 10", "0 0 100 100", false},
        // Margins that would put the inner rectangle outside /Rect.
        {"/Rect [0 0 100 100] /RD [-5 0 0 0]", "0 0 100 100", true},
        {"/Rect [0 0 100 100] /RD [0 0 0 1000]", "0 0 100 100", true},
        {"/Rect [0 0 100 100] /RD [60 0 50 0]", "0 0 100 100", true},
        {"/RD [1 1 1 1]", "-1 -1 -1 -1", true},
        // A null margin counts as 0 (the rectangle reader's warning).
        {"/Rect [0 0 100 100] /RD [null 10 10 10]", "0 10 90 90", true},
    };
    for (const Case& c : cases) {
        PDFDoc doc = AnnotOfSubtype("Square", c.entries);
        Common::WarningCapture warnings;
        EXPECT_EQ(RectText(Markup(ObjOf(doc, 10)).GetInnerRect()), c.inner) << c.entries;
        EXPECT_EQ(warnings.Count() != 0, c.warned) << c.entries;
    }
    // Margins set in memory that no file could hold.
    for (double bad : {kNaN, std::numeric_limits<double>::infinity(), 1e300}) {
        PDFDoc doc = AnnotOfSubtype("Square", "/Rect [0 0 100 100]");
        SDF::PutRect(*ObjOf(doc, 10), "RD", 10, bad, 10, 10);
        EXPECT_EQ(RectText(Markup(ObjOf(doc, 10)).GetInnerRect()), "0 0 100 100") << bad;
    }
    // A null margin is tolerated as 0, but a name is not: the read throws instead of falling back
    // to /Rect.
    PDFDoc doc = AnnotOfSubtype("Square", "/Rect [0 0 100 100] /RD [1 /X 1 1]");
    EXPECT_THROW(Markup(ObjOf(doc, 10)).GetInnerRect(), Common::Exception);
}

TEST(MarkupEntriesTest, SetInnerRectGrowsTheRectangleWhenNeeded) {
    struct Case {
        Rect inner;
        const char* rect;
        const char* rd;
    };
    // /Rect first grows to hold the inner rectangle, then the margins are measured from the grown
    // one. For -10 0 50 50 it becomes -10 0 100 100, which leaves 100 - 50 = 50 at the right and
    // at the top. Corners given in reverse are put in order first.
    const Case cases[] = {
        {Rect(20, 20, 80, 80), "0 0 100 100", "20 20 20 20"},
        {Rect(80, 80, 20, 20), "0 0 100 100", "20 20 20 20"},
        {Rect(0, 0, 100, 100), "0 0 100 100", "0 0 0 0"},
        {Rect(-10, 0, 50, 50), "-10 0 100 100", "0 0 50 50"},
        {Rect(150, 150, 160, 170), "0 0 160 170", "150 150 0 0"},
    };
    for (const Case& c : cases) {
        // The three-number /RD to start with is malformed on purpose: the write must replace it
        // with four numbers, not patch the old array.
        PDFDoc doc = AnnotOfSubtype("Square", "/Rect [0 0 100 100] /RD [1 2 3]");
        Markup markup(ObjOf(doc, 10));
        markup.SetInnerRect(c.inner);
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), c.rect) << RectText(c.inner);
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), c.rd) << RectText(c.inner);
        // Reading back must give the rectangle that was set, with its corners in order, however
        // /Rect changed on the way.
        Rect expected = c.inner;
        expected.Normalize();
        EXPECT_EQ(RectText(markup.GetInnerRect()), RectText(expected));
    }
}

TEST(MarkupEntriesTest, SetInnerRectRefusesWhatItCannotWrite) {
    const double big = 1.7e308;
    struct Case {
        const char* rect_entry;
        Rect inner;
    };
    // A NaN corner lies in no rectangle however far it grows; margins
    // between far-apart coordinates overflow.
    const Case cases[] = {
        {"/Rect [0 0 100 100]", Rect(kNaN, 0, 10, 10)},
        {"/Rect [0 0 100 100]", Rect(0, 0, std::numeric_limits<double>::infinity(), 10)},
        {"", Rect(big, 0, big, 10)},
    };
    for (const Case& c : cases) {
        PDFDoc doc = AnnotOfSubtype("Square", c.rect_entry);
        Markup markup(ObjOf(doc, 10));
        // The case without a /Rect entry gets its huge rectangle through SetRect, before the state
        // to compare with is taken.
        if (!*c.rect_entry) markup.SetRect(Rect(-big, 0, big, 100));
        const std::string before = EntryNumbers(ObjOf(doc, 10), "Rect");
        EXPECT_EQ(support::MessageOf([&] { markup.SetInnerRect(c.inner); }), "Inner rectangle is not finite");
        // Neither entry may change on failure, so the margins have to be worked out and checked
        // before /Rect is grown.
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), before);
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), "absent");
    }
}

TEST(MarkupEntriesTest, IncludeRectangleKeepsTheInnerRectOfItsKinds) {
    struct Case {
        const char* subtype;
        const char* entries;
        Rect include;
        const char* rect;
        const char* rd;
    };
    // When /Rect grows, the margins grow by the same amount and the inner rectangle stays put. In
    // the first case the right side moves from 100 to 160, so the right margin goes from 10 to 70
    // and the inner rectangle still ends at 90. Without /RD the inner rectangle is the old /Rect,
    // so the circle gets margins of 100 at the right and top.
    const Case cases[] = {
        {"Square", "/Rect [0 0 100 100] /RD [10 10 10 10]", Rect(150, 0, 160, 10), "0 0 160 100", "10 10 70 10"},
        {"FreeText", "/Rect [0 0 100 100] /RD [10 10 10 10]", Rect(-20, -30, 0, 0), "-20 -30 100 100",
         "30 40 10 10"},
        {"Circle", "/Rect [0 0 100 100]", Rect(0, 0, 200, 200), "0 0 200 200", "0 0 100 100"},
        {"Caret", "/Rect [0 0 100 100] /RD [5 5 5 5]", Rect(10, 10, 20, 20), "0 0 100 100", "5 5 5 5"},
        // Inside already: /RD is still written, so a malformed one is mended.
        {"Square", "/Rect [0 0 100 100] /RD [1 2 3]", Rect(10, 10, 20, 20), "0 0 100 100", "0 0 0 0"},
        // Other kinds never touch /RD.
        {"Ink", "/Rect [0 0 100 100] /RD [10 10 10 10]", Rect(150, 0, 160, 10), "0 0 160 100", "10 10 10 10"},
        {"Polygon", "/Rect [0 0 100 100]", Rect(150, 0, 160, 10), "0 0 160 100", "absent"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = AnnotOfSubtype(c.subtype, c.entries);
        Markup(ObjOf(doc, 10)).IncludeRectangle(c.include, nullptr);
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), c.rect) << c.subtype << " " << c.entries;
        EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), c.rd) << c.subtype << " " << c.entries;
    }

    // A rectangle inside already leaves /Rect as it is (same array).
    PDFDoc doc = AnnotOfSubtype("Ink", "/Rect [0 0 100 100]");
    SDF::Obj* before = ObjOf(doc, 10)->FindObj(SDF::Name("Rect"));
    Markup(ObjOf(doc, 10)).IncludeRectangle(Rect(10, 10, 20, 20), nullptr);
    // Compares pointers, not numbers: rewriting the entry with equal values would fail this check.
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("Rect")), before);
}

TEST(MarkupEntriesTest, TargetsOfAnotherDocumentGrowTheirOwnBox) {
    PDFDoc doc = AnnotOfSubtype("Square", "/Rect [0 0 100 100] /RD [10 10 10 10]");
    // The other document's object 11 serves as the target, and it must be a different document for
    // the box to be used at all. Its growth is recorded there under AnnotBBox.
    PDFDoc other = AnnotOfSubtype("Square", "");
    SDF::Obj* target = ObjOf(other, 11);
    Markup markup(ObjOf(doc, 10));

    // Inside the annotation's rectangle: the target is left alone.
    markup.IncludeRectangle(Rect(10, 10, 20, 20), target);
    EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "absent");
    markup.IncludeRectangle(Rect(90, 90, 120, 110), target);
    // The target has no box yet, so growth starts from the annotation's rectangle: 0 0 100 100
    // joined with 90 90 120 110 gives 0 0 120 110.
    EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "0 0 120 110");
    // Later growth starts from the target's box.
    markup.IncludeRectangle(Rect(-5, 0, 1, 1), target);
    EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), "-5 0 120 110");
    markup.SetInnerRectForTarget(Rect(0, 0, 300, 300), target);
    // The annotation's own entries still hold their first values, so neither the inner rectangle
    // nor the earlier growth for this target has reached them.
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "0 0 100 100");
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), "10 10 10 10");

    // A target of the same document, or none, is the annotation itself.
    markup.SetInnerRectForTarget(Rect(20, 20, 80, 80), ObjOf(doc, 11));
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), "20 20 20 20");
    markup.SetInnerRectForTarget(Rect(30, 30, 70, 70), nullptr);
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), "30 30 30 30");
    markup.IncludeRectangle(Rect(0, 0, 200, 100), ObjOf(doc, 11));
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "0 0 200 100");
    // Object 11 of the annotation's own document gets no box, since the growth went to /Rect.
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 11), "AnnotBBox"), "absent");
}

TEST(MarkupEntriesTest, InvalidHandleFailsEveryOperation) {
    // A default-constructed markup has no object. Each operation has to notice this before it uses
    // its arguments or reads an entry, and all give the same message.
    Markup none;
    const std::vector<std::function<void()>> calls = {
        [&] { none.SetCreationDates(PDFDate{PDFDate::NoTime{}}); },
        [&] { none.GetBorderEffect(); },
        [&] { none.GetInteriorColor(); },
        [&] { none.GetInteriorColorCompNum(); },
        [&] { none.GetInnerRect(); },
        [&] { none.SetInnerRect(Rect(0, 0, 1, 1)); },
        [&] { none.SetInnerRectForTarget(Rect(0, 0, 1, 1), nullptr); },
        [&] { none.IncludeRectangle(Rect(0, 0, 1, 1), nullptr); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // The calls have no names, so the index is what identifies the one that failed.
        EXPECT_EQ(support::MessageOf(calls[i]), "Operation on invalid object") << "call " << i;
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
