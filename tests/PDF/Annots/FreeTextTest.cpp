// Free-text annotations: the callout line, the intent, the line ending and
// the default appearance; the growth that keeps the text area in place;
// the helpers of its appearance (joined wrapped lines, the largest font
// size of rich text, the bounds of the stroked callout line). The written
// entries are read back by qpdf from the saved file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/PDFDate.h"
#include "Common/WarningCapture.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "SDF/Array.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using markup_test::AnnotOfSubtype;
using markup_test::EntryNumbers;
using markup_test::kNaN;
using markup_test::RectText;
using PDF::testing::ObjOf;

PDFDoc FreeTextDoc(const std::string& entries) { return AnnotOfSubtype("FreeText", entries); }

// %g prints six significant digits, enough for the small whole coordinates compared here; the huge
// values further down are compared as numbers instead.
std::string CalloutText(const Point& a, const Point& b, const Point& c) {
    char text[200];
    std::snprintf(text, sizeof text, "%g %g, %g %g, %g %g", a.x, a.y, b.x, b.y, c.x, c.y);
    return text;
}

TEST(FreeTextTest, CalloutPointsReadOnlyFromUsableLines) {
    struct Case {
        const char* entries;
        const char* points;
        bool warned;
    };
    // The out-values start as (-7, -7) each.
    const Case cases[] = {
        {"", "-7 -7, -7 -7, -7 -7", false},
        {"/CL 5", "-7 -7, -7 -7, -7 -7", false},
        {"/CL [1 2 3]", "-7 -7, -7 -7, -7 -7", false},
        {"/CL [10 10 50 50]", "10 10, 50 50, 50 50", false},
        {"/CL [1 2 3 4 5]", "1 2, 3 4, 3 4", false},
        {"/CL [1 2 3 4 5 6]", "1 2, 3 4, 5 6", false},
        {"/CL [1 2 3 4 5 6 7 8]", "1 2, 3 4, 5 6", false},
    };
    for (const Case& c : cases) {
        PDFDoc doc = FreeTextDoc(c.entries);
        Point p1(-7, -7), p2(-7, -7), p3(-7, -7);
        Common::WarningCapture warnings;
        FreeText(ObjOf(doc, 10)).GetCalloutLinePoints(p1, p2, p3);
        EXPECT_EQ(CalloutText(p1, p2, p3), c.points) << c.entries;
        EXPECT_EQ(warnings.Count() != 0, c.warned) << c.entries;
    }

    // A coordinate that is no number fails and leaves the out-values alone.
    PDFDoc doc = FreeTextDoc("/CL [1 2 3 4 /X 6]");
    Point p1(-7, -7), p2(-7, -7), p3(-7, -7);
    // The name sits in fifth place, after two complete points, so the check below proves that
    // nothing is handed out until all coordinates have been read.
    EXPECT_THROW(FreeText(ObjOf(doc, 10)).GetCalloutLinePoints(p1, p2, p3), Common::Exception);
    EXPECT_EQ(CalloutText(p1, p2, p3), "-7 -7, -7 -7, -7 -7");

    // Coordinates only memory can hold: NaN and infinities are ignored,
    // large finite ones read as they are.
    for (double bad : {kNaN, std::numeric_limits<double>::infinity(), 1e300}) {
        PDFDoc mem = FreeTextDoc("");
        SDF::Obj* cl = SDF::PutArray(*ObjOf(mem, 10), "CL");
        // The doubtful value is the fourth number and so ends up in the y of the second point. A
        // value that is not finite rejects the whole line, leaving -7 there, and gives a warning;
        // 1e300 must come through unchanged.
        for (double v : {1.0, 2.0, 3.0, bad}) SDF::PushBackNumber(*cl, v);
        Point a(-7, -7), b(-7, -7), e(-7, -7);
        Common::WarningCapture warnings;
        FreeText(ObjOf(mem, 10)).GetCalloutLinePoints(a, b, e);
        const bool finite = std::isfinite(bad);
        EXPECT_EQ(b.y, finite ? bad : -7) << bad;
        EXPECT_EQ(warnings.Count() != 0, !finite) << bad;
    }
}

TEST(FreeTextTest, SetCalloutPointsGrowsAroundTheTextArea) {
    PDFDoc doc = FreeTextDoc("/Rect [10 10 50 50] /RD [5 5 5 5]");
    FreeText text(ObjOf(doc, 10));
    EXPECT_EQ(text.GetIntentName(), FreeText::e_FreeText);
    // The text area is 15 15 45 45, the rectangle less 5 on each side. The three points stretch
    // the rectangle to 0 0 100 50, so RD is rewritten to hold the text area still: 15 - 0, 15 - 0,
    // 100 - 45 and 50 - 45.
    text.SetCalloutLinePoints(Point(0, 0), Point(100, 20), Point(30, 30));
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "CL"), "0 0 100 20 30 30");
    EXPECT_EQ(text.GetIntentName(), FreeText::e_FreeTextCallout);
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "0 0 100 50");
    EXPECT_EQ(RectText(text.GetInnerRect()), "15 15 45 45");
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "RD"), "15 15 55 5");

    // Without a knee the line is still written with six numbers.
    text.SetCalloutLinePoints(Point(1, 1), Point(2, 2), Point(2, 2));
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "CL"), "1 1 2 2 2 2");

    // Growth to a point through the handle's base keeps the text area too.
    Annot& base = text;
    // Called through a reference to the base type, so the behaviour that also adjusts RD has to be
    // reached from there and not only through FreeText.
    base.IncludePointImpl(Point(-50, 80));
    EXPECT_EQ(EntryNumbers(ObjOf(doc, 10), "Rect"), "-50 0 100 80");
    EXPECT_EQ(RectText(text.GetInnerRect()), "15 15 45 45");

    // A point that is not finite: nothing is written.
    PDFDoc fresh = FreeTextDoc("/Rect [10 10 50 50]");
    FreeText plain(ObjOf(fresh, 10));
    // The first point is finite and the second is not. All three must be checked before the first
    // write, or the annotation would be left with a new line, intent or rectangle that do not
    // belong together.
    EXPECT_EQ(support::MessageOf([&] { plain.SetCalloutLinePoints(Point(0, 0), Point(kNaN, 1), Point(2, 2)); }),
              "Callout points must be finite");
    EXPECT_EQ(EntryNumbers(ObjOf(fresh, 10), "CL"), "absent");
    EXPECT_EQ(ObjOf(fresh, 10)->FindObj(SDF::Name("IT")), nullptr);
    EXPECT_EQ(EntryNumbers(ObjOf(fresh, 10), "Rect"), "10 10 50 50");
}

TEST(FreeTextTest, IntentNames) {
    struct Case {
        const char* entries;
        int intent;
    };
    // The names are case-sensitive: "TypeWriter" is known, "Typewriter" is not. A missing entry
    // means plain FreeText, whereas a name that is not recognised gives e_Unknown.
    const Case cases[] = {
        {"", FreeText::e_FreeText},
        {"/IT /FreeText", FreeText::e_FreeText},
        {"/IT /FreeTextCallout", FreeText::e_FreeTextCallout},
        {"/IT /FreeTextTypeWriter", FreeText::e_FreeTextTypeWriter},
        {"/IT /FreeTextTypewriter", FreeText::e_Unknown},
        {"/IT /Unknown", FreeText::e_Unknown},
    };
    for (const Case& c : cases) {
        PDFDoc doc = FreeTextDoc(c.entries);
        EXPECT_EQ(FreeText(ObjOf(doc, 10)).GetIntentName(), c.intent) << c.entries;
    }
    PDFDoc doc = FreeTextDoc("/IT (FreeText)");
    EXPECT_THROW(FreeText(ObjOf(doc, 10)).GetIntentName(), Common::Exception);

    const std::vector<std::pair<int, std::string>> written = {
        {0, "FreeText"}, {1, "FreeTextCallout"}, {2, "FreeTextTypeWriter"}, {3, "Unknown"}, {7, "Unknown"},
        {-1, "Unknown"}};
    for (const auto& [value, name] : written) {
        // On the first pass IT still holds the string that the getter just refused, so the setter
        // must replace an entry of the wrong type. Values outside the known intents, negative ones
        // included, are written as "Unknown".
        FreeText(ObjOf(doc, 10)).SetIntentName(value);
        EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("IT"))->GetName(), name) << value;
    }
}

TEST(FreeTextTest, EndingStyleAndDefaultAppearance) {
    struct Ending {
        const char* entries;
        int style;
    };
    // Style 9 is the answer for /None and also the default when the entry is missing or is not a
    // name, such as an array or a string. A name that is not recognised gives 10 instead.
    const Ending endings[] = {
        {"", 9},
        {"/LE /OpenArrow", 3},
        {"/LE /None", 9},
        {"/LE /Slash", 8},
        {"/LE /Sideways", 10},
        {"/LE [/OpenArrow /None]", 9},
        {"/LE (Circle)", 9},
    };
    for (const Ending& c : endings) {
        PDFDoc doc = FreeTextDoc(c.entries);
        EXPECT_EQ(FreeText(ObjOf(doc, 10)).GetEndingStyle(), c.style) << c.entries;
    }
    // The one read that accepts an invalid handle: it answers with the default where the
    // operations in the next test throw.
    EXPECT_EQ(FreeText().GetEndingStyle(), 9);

    struct Appearance {
        const char* entries;
        const char* text;
    };
    // The default text stands in only for a missing entry; an empty string is a value and is
    // returned empty. The hex string starts with the byte order mark FEFF, so its bytes are
    // decoded as UTF-16 and give "/Helv".
    const Appearance appearances[] = {
        {"", " 1 0 0 RG 0 0 1 rg /Helv 12 Tf "},
        {"/DA (/Helv 9 Tf 0 g)", "/Helv 9 Tf 0 g"},
        {"/DA <FEFF002F0048 0065006C0076>", "/Helv"},
        {"/DA ()", ""},
    };
    for (const Appearance& c : appearances) {
        PDFDoc doc = FreeTextDoc(c.entries);
        EXPECT_EQ(FreeText(ObjOf(doc, 10)).GetDefaultAppearance().ConvertToUtf8(), c.text) << c.entries;
    }
    for (const char* wrong : {"/DA 12", "/DA [(/Helv 9 Tf)]", "/DA << >>"}) {
        PDFDoc doc = FreeTextDoc(wrong);
        EXPECT_THROW(FreeText(ObjOf(doc, 10)).GetDefaultAppearance(), Common::Exception) << wrong;
    }
}

TEST(FreeTextTest, InvalidHandleFailsEveryOperationButTheEnding) {
    FreeText none;
    Point p;
    // One point can serve as every argument because each call has to fail on the handle before it
    // looks at its parameters.
    const std::vector<std::function<void()>> calls = {
        [&] { none.GetCalloutLinePoints(p, p, p); },
        [&] { none.SetCalloutLinePoints(p, p, p); },
        [&] { none.GetIntentName(); },
        [&] { none.SetIntentName(1); },
        [&] { none.GetDefaultAppearance(); },
        [&] { none.IncludePointImpl(p); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(support::MessageOf(calls[i]), "Operation on invalid object") << "call " << i;
    }
}

TEST(FreeTextTest, WrappedTextLinesJoinWithLineFeeds) {
    struct Case {
        const char* json;
        const char* text;
        const char* failure;  // message, or null
        const char* condition;
    };
    // A line feed goes in only once there is text before it: an empty first line vanishes, while
    // an empty line in the middle stays as two line feeds in a row. Malformed or empty JSON is
    // reported with the same message as a root of another type.
    const Case cases[] = {
        {R"(["a","b"])", "a\nb", nullptr, nullptr},
        {R"(["","b"])", "b", nullptr, nullptr},
        {R"(["a","","c"])", "a\n\nc", nullptr, nullptr},
        {R"([])", "", nullptr, nullptr},
        {R"(["caf\u00e9 \"x\""])", "caf\xC3\xA9 \"x\"", nullptr, nullptr},
        {R"(["a",1])", nullptr, "Expected JSON string", "valType == kzr::kJsonString"},
        {R"([null])", nullptr, "Expected JSON string", "valType == kzr::kJsonString"},
        {R"({"a":"b"})", nullptr, "Expected JSON array", "jsonReader.IsRootArray()"},
        {R"("a")", nullptr, "Expected JSON array", "jsonReader.IsRootArray()"},
        {R"(["a",)", nullptr, "Expected JSON array", "jsonReader.IsRootArray()"},
        {"", nullptr, "Expected JSON array", "jsonReader.IsRootArray()"},
    };
    for (const Case& c : cases) {
        std::string text;
        const support::ExceptionReport report =
            support::CatchReport([&] { text = CreateContentsFromKzrWrappedTextLines(StringRef(c.json)); });
        if (!c.failure) {
            EXPECT_FALSE(report.thrown) << c.json << ": " << report.message;
            EXPECT_EQ(text, c.text) << c.json;
            // Successful cases hold null for the message and the condition, and comparing a
            // std::string with a null pointer is undefined, so they must not reach the checks
            // below.
            continue;
        }
        EXPECT_EQ(report.message, c.failure) << c.json;
        EXPECT_EQ(report.condition, c.condition) << c.json;
        EXPECT_EQ(report.function, "CreateContentsFromKzrWrappedTextLines");
        EXPECT_EQ(report.file, "FreeText");
    }
}

TEST(FreeTextTest, StrokedCalloutBounds) {
    struct Case {
        std::vector<Point> points;
        // With 0 the first knee may get a miter tip; with 1 the box is just the points widened by
        // half the line width.
        int flag;
        double width;
        const char* box;
    };
    // Width 2 adds 1 on every side, so the single point 5 5 gives 4 4 6 6. At the right-angled
    // knee the tip is the knee plus E times t: 100 + 2 x 0.7071 = 101.414 and 0 - 2 x 0.7071 =
    // -1.41421. Cut at the limit, the tip reaches 100 + 20 = 120.
    const Case cases[] = {
        {{}, 0, 2, "0 0 0 0"},
        {{{5, 5}}, 0, 2, "4 4 6 6"},
        {{{0, 0}, {100, 0}}, 0, 2, "-1 -1 101 1"},
        // The miter tip at the right-angled knee: E = 2 and t = (0.7071, -0.7071).
        {{{0, 0}, {100, 0}, {100, 100}}, 0, 2, "-1 -1.41421 101.414 101"},
        {{{0, 0}, {100, 0}, {100, 100}}, 1, 2, "-1 -1 101 101"},
        // Straight on: no tip.
        {{{0, 0}, {50, 0}, {100, 0}}, 0, 2, "-1 -1 101 1"},
        // Turning back: the tip is cut at the miter limit, 2 x 10 x 1.
        {{{0, 0}, {100, 0}, {0, 0}}, 0, 2, "-1 -1 120 1"},
        // Only the first knee gets a tip.
        {{{0, 0}, {100, 0}, {100, 100}, {200, 200}}, 0, 2, "-1 -1.41421 201 201"},
    };
    for (const Case& c : cases) {
        // The last argument is the miter limit. In the empty case data() may be null, so the count
        // has to be looked at before any point is read.
        const Rect box = StrokedPolylineBBox(c.points.data(), c.points.size(), c.flag, c.width, 10);
        EXPECT_EQ(RectText(box), c.box) << c.points.size() << " points, flag " << c.flag;
    }
    // Far-apart points overflow the direction of the join: no NaN tip.
    const std::vector<Point> far = {{-1e308, 0}, {1e308, 0}, {1e308, 1e308}};
    // The first segment is 2e308 long, beyond the largest double, so its length becomes infinite
    // and dividing by it can produce NaN. Such a join must add nothing to the box.
    const Rect box = StrokedPolylineBBox(far.data(), far.size(), 0, 2, 10);
    EXPECT_TRUE(box.IsFinite()) << RectText(box);
    // Exact equality holds because adding half the line width, 1, to 1e308 is lost in rounding.
    EXPECT_EQ(box.x2, 1e308);
}

TEST(FreeTextTest, SavedEntriesReadBackByQpdf) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    PDFDoc doc = FreeTextDoc("/Rect [10 10 50 50] /RD [2 3 4]");
    FreeText text(ObjOf(doc, 10));
    // The starting RD has only three numbers and must be replaced by a full one. The margins are
    // first 10 on each side; the callout then stretches the rectangle to 0 0 60 50, which makes
    // them 20 20 20 10 as expected from the saved file.
    text.SetInnerRect(Rect(20, 20, 40, 40));
    text.SetCalloutLinePoints(Point(0, 0), Point(60, 20), Point(60, 30));
    // The minutes, the seconds and the minutes of the offset are not assigned here and must be
    // written as 00.
    PDFDate date{PDFDate::NoTime{}};
    date.m_year = 2024;
    date.m_month = 1;
    date.m_day = 31;
    date.m_hour = 12;
    date.m_ut = '+';
    date.m_ut_hour = 1;
    text.SetCreationDates(date);

    support::ScratchDir dir;
    const std::string path = dir.File("freetext.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const auto [status, shown] = SDF::test::RunQpdf("--show-object=10", path);
    // Fatal on purpose: without a shown object each search below would fail and bury the real
    // cause.
    ASSERT_EQ(status, 0) << shown;
    // These texts follow the spacing in which qpdf prints arrays and names, not the bytes in the
    // saved file.
    for (const char* entry : {"/CL [ 0 0 60 20 60 30 ]", "/IT /FreeTextCallout", "/Rect [ 0 0 60 50 ]",
                              "/RD [ 20 20 20 10 ]", "/CreationDate (D:20240131120000+01'00')"}) {
        EXPECT_NE(shown.find(entry), std::string::npos) << entry << " in " << shown;
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
