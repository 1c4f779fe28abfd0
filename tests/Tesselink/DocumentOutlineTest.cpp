// The outline, link targets and core properties taken from small documents
// built here: targets of each action kind, the page map, inheritance of the
// previous target, outlines that loop, share items or nest without end,
// scripts, destination points, link paths, dates and document information.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "PDF/PDFTestUtil.h"
#include "Tesselink/DocumentOutline.h"
#include "XPS/CoreProperties.h"
#include "XPS/FixedPage.h"
#include "XPS/XPSContext.h"
#include "XPS/XpsReadSupport.h"

namespace kzr::tesselink {
namespace {

using PDF::testing::ObjOf;
using PDF::testing::OpenObjects;

// Seven pages 600 x 800 (objects 3 to 9) and the catalog's extra entries;
// further objects from 20 on.
PDF::PDFDoc SevenPages(const std::string& catalog_extra, std::map<unsigned, std::string> objects = {}) {
    // Objects 1 to 9 are written after the caller's entries and replace any with those numbers,
    // which is why callers number their own from 20.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>";
    // The media box sits on the page tree node and the pages inherit it, so the 800 point height
    // used by the destination point test comes from here.
    objects[2] = "<< /Type /Pages /Count 7 /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] "
                 "/MediaBox [0 0 600 800] >>";
    // Page n is object n + 2: a destination of 7 0 R is page 5, and 3 0 R is page 1.
    for (unsigned k = 3; k <= 9; ++k) objects[k] = "<< /Type /Page /Parent 2 0 R >>";
    return OpenObjects(objects);
}

// Outline items 21, 22, ... with the given bodies (Parent and links added by
// the caller); object 20 is the outline root with /First 21.
std::map<unsigned, std::string> Items(const std::vector<std::string>& bodies) {
    std::map<unsigned, std::string> objects;
    objects[20] = "<< /Type /Outlines /First 21 0 R >>";
    // The position in the list fixes the object number, so a body inserted in the middle shifts
    // the ones after it and their /Next, /First and /Parent references must be renumbered.
    for (std::size_t i = 0; i < bodies.size(); ++i) objects[unsigned(21 + i)] = bodies[i];
    return objects;
}

// One outline entry flattened for comparison, with the target as its URI text. A page of 0 stands
// for no fixed page, as for a web link or a page that was not converted.
struct Row {
    UInt32 level;
    std::string target, name;
    UInt32 page;
    std::string title;
};

// Runs BuildOutline on the document and copies its entries in the order they were recorded. A null
// map means that PDF page numbers are used as they are; built, when given, receives BuildOutline's
// own result, which an empty list alone would not show.
std::vector<Row> Outline(PDF::PDFDoc& doc, const PageNumberMap* map, bool* built = nullptr) {
    xps::DocumentStructureData record;
    xps::XPSContext context;
    const bool ok = BuildOutline(record, *doc.GetSDFDoc(), map, context);
    if (built) *built = ok;
    std::vector<Row> rows;
    for (const auto& e : record.entries) rows.push_back({e.level, e.target.GetText(), e.name, e.page, e.description});
    return rows;
}

void ExpectRows(const std::vector<Row>& got, const std::vector<Row>& want) {
    // Stops this helper before a shorter list is indexed out of range. The assertion returns from
    // the helper only, so the calling test still runs on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i) + " " + want[i].title);
        EXPECT_EQ(got[i].level, want[i].level);
        EXPECT_EQ(got[i].target, want[i].target);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].page, want[i].page);
        EXPECT_EQ(got[i].title, want[i].title);
    }
}

// Target of an entry that leads to a page. The page itself is held apart in the name, such as P5,
// and the two are joined with # only when a link is written.
constexpr char kSeq[] = "/FixedDocumentSequence.fdseq";
// Target of a first bookmark that has neither a target nor a predecessor to copy; it goes with P1.
constexpr char kDoc[] = "../FixedDocument_1.fdoc";

TEST(DocumentOutlineTest, NoBookmarksGiveNoEntries) {
    PDF::PDFDoc doc = SevenPages("");
    // Starts at the opposite of the expected value, so the check below depends on the value that
    // was written.
    bool built = true;
    EXPECT_TRUE(Outline(doc, nullptr, &built).empty());
    EXPECT_FALSE(built);
}

// Without a map: each action kind, nesting, and a bookmark without target
// copying the one before it in document order (after the children of its
// previous sibling).
TEST(DocumentOutlineTest, TargetsByActionKindAndInheritanceWithoutMap) {
    PDF::PDFDoc doc = SevenPages(
        "/Outlines 20 0 R /Names << /Dests 40 0 R >>",
        [] {
            // The number after each body is its object number. Item 23 has children 24 and 25, and
            // item 26 follows it, so the walk order is 21, 22, 23, 24, 25, 26, 27.
            auto o = Items({
                "<< /Title (none) /Parent 20 0 R /Next 22 0 R >>",                                     // 21
                "<< /Title (uri) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R "
                "/A << /S /URI /URI (http://a.test/?x=<1>&y=\"2\") >> >>",                             // 22
                "<< /Title (page 5) /Parent 20 0 R /Next 26 0 R /First 24 0 R /Last 25 0 R "
                "/Dest [7 0 R /XYZ 60 700 0] >>",                                                       // 23
                "<< /Title (child named) /Parent 23 0 R /Next 25 0 R /A << /S /GoTo /D (chap2) >> >>", // 24
                "<< /Title (child launch) /Parent 23 0 R /A << /S /Launch /F (x.exe) >> >>",            // 25
                "<< /Title (script) /Parent 20 0 R /Next 27 0 R "
                "/A << /S /JavaScript /JS (this.pageNum = 6;) >> >>",                                   // 26
                "<< /Title (no page) /Parent 20 0 R /Dest [99 0 R /Fit] >>",                            // 27
            });
            // The name tree leads chap2 to object 4, which is page 2.
            o[40] = "<< /Names [(chap2) [4 0 R /Fit]] >>";
            return o;
        }());
    // The launch action gives no target, so "child launch" repeats P2 from "child named". The
    // script's pageNum counts from 0, so 6 becomes P7. Object 99 does not exist, so "no page"
    // repeats the script's P7.
    ExpectRows(Outline(doc, nullptr),
               {
                   {1, kDoc, "P1", 1, "none"},
                   {1, "http://a.test/?x=<1>&y=\"2\"", "", 0, "uri"},
                   {1, kSeq, "P5", 5, "page 5"},
                   {2, kSeq, "P2", 2, "child named"},
                   {2, kSeq, "P2", 2, "child launch"},
                   {1, kSeq, "P7", 7, "script"},
                   {1, kSeq, "P7", 7, "no page"},
               });
}

// With a map converting pages 3 to 7: page 5 is fixed page 3; a page not
// converted gets page 0 and keeps the new entry's target and name.
TEST(DocumentOutlineTest, PageMapGivesFixedPagesAndZeroForPagesNotConverted) {
    PDF::PDFDoc doc = SevenPages("/Outlines 20 0 R",
                                 Items({
                                     "<< /Title (p5) /Parent 20 0 R /Next 22 0 R /Dest [7 0 R /Fit] >>",
                                     "<< /Title (p1) /Parent 20 0 R /Next 23 0 R /Dest [3 0 R /Fit] >>",
                                     "<< /Title (inherit) /Parent 20 0 R /Next 24 0 R >>",
                                     "<< /Title (index 6) /Parent 20 0 R /Dest [6 /Fit] >>",
                                 }));
    // Indexed by PDF page number, with slot 0 unused, and holding the fixed page number or 0. Page
    // 5 gives 3. The destination [6 /Fit] holds an index from 0, so it means page 7 and gives 5.
    const PageNumberMap map = {0, 0, 0, 1, 2, 3, 4, 5};
    // The bookmark without a target copies its direct predecessor even when that one led to an
    // unconverted page: "inherit" repeats the "/" and 0 of "p1", and does not reach back to the P3
    // of "p5".
    ExpectRows(Outline(doc, &map), {
                                       {1, kSeq, "P3", 3, "p5"},
                                       {1, "/", "", 0, "p1"},
                                       {1, "/", "", 0, "inherit"},
                                       {1, kSeq, "P5", 5, "index 6"},
                                   });
    // A map shorter than the document: pages past it are not converted.
    const PageNumberMap short_map = {0, 1};
    ExpectRows(Outline(doc, &short_map), {
                                             {1, "/", "", 0, "p5"},
                                             {1, kSeq, "P1", 1, "p1"},
                                             {1, kSeq, "P1", 1, "inherit"},
                                             {1, "/", "", 0, "index 6"},
                                         });
}

// Links that loop or share items: each item once, and the walk ends.
TEST(DocumentOutlineTest, LoopingAndSharedItemsAreEachVisitedOnce) {
    // The items become objects 21, 22 and so on; the titles are listed in the order in which the
    // walk must record them.
    struct Case {
        const char* what;
        std::vector<std::string> items;
        std::vector<std::string> titles;
    };
    // In the shared child case object 23 is reached first below 21, so c comes right after a, and
    // b is then recorded without a child. The parent's children come before its next sibling, as
    // in any other outline.
    const std::vector<Case> cases = {
        {"next loops to the first",
         {"<< /Title (a) /Parent 20 0 R /Next 22 0 R >>", "<< /Title (b) /Parent 20 0 R /Next 21 0 R >>"},
         {"a", "b"}},
        {"item is its own next", {"<< /Title (a) /Parent 20 0 R /Next 21 0 R >>"}, {"a"}},
        {"child is the parent",
         {"<< /Title (a) /Parent 20 0 R /First 21 0 R /Last 21 0 R /Count 1 >>"},
         {"a"}},
        {"shared child",
         {"<< /Title (a) /Parent 20 0 R /Next 22 0 R /First 23 0 R /Last 23 0 R >>",
          "<< /Title (b) /Parent 20 0 R /First 23 0 R /Last 23 0 R >>", "<< /Title (c) /Parent 21 0 R >>"},
         {"a", "c", "b"}},
        {"child's next climbs back",
         {"<< /Title (a) /Parent 20 0 R /First 22 0 R /Last 22 0 R >>", "<< /Title (b) /Parent 21 0 R /Next 21 0 R >>"},
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDF::PDFDoc doc = SevenPages("/Outlines 20 0 R", Items(c.items));
        std::vector<std::string> titles;
        for (const Row& r : Outline(doc, nullptr)) titles.push_back(r.title);
        EXPECT_EQ(titles, c.titles);
    }
}

// A chain of 1000 nested items: the walk stops at the depth limit.
TEST(DocumentOutlineTest, NestingBeyondTheLimitEnds) {
    std::vector<std::string> items;
    const unsigned count = 1000;
    for (unsigned i = 0; i < count; ++i) {
        // Item i is object 21 + i, its parent is 20 + i and its child 22 + i. For i = 5 that is
        // object 26 between 25 and 27; the last item has no /First, so the chain itself is finite.
        std::string body = "<< /Title (" + std::to_string(i) + ") /Parent " + (i ? std::to_string(20 + i) : "20") + " 0 R";
        if (i + 1 < count) body += " /First " + std::to_string(22 + i) + " 0 R /Last " + std::to_string(22 + i) + " 0 R";
        items.push_back(body + " >>");
    }
    PDF::PDFDoc doc = SevenPages("/Outlines 20 0 R", Items(items));
    const std::vector<Row> rows = Outline(doc, nullptr);
    ASSERT_FALSE(rows.empty());
    // Fewer rows than items shows that the depth limit ended the walk, not the end of the chain.
    // The last row is the deepest, so its level bounds the others.
    EXPECT_LT(rows.size(), std::size_t(count));
    EXPECT_LE(rows.back().level, 256u);
    // Levels rising by one from 1 show that the rows kept are an unbroken run from the top of the
    // chain.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].level, UInt32(i + 1));
}

// Resolves one JavaScript action and tells whether it led to a page. js is pasted in as PDF
// source, parentheses included, so a case can also supply something that is not a string, such as
// 42.
bool Script(const std::string& js, UInt32& page, std::string& name) {
    PDF::PDFDoc doc = SevenPages("", {{20, "<< /S /JavaScript /JS " + js + " >>"}});
    xps::URI target;
    double area[4] = {};
    return ResolveLinkTarget(PDF::Action(ObjOf(doc, 20)), target, name, page, area, nullptr) &&
           target.GetText() == kSeq;
}

TEST(DocumentOutlineTest, ScriptsSetOnlyTheFixedPageNumberPattern) {
    struct Case {
        // Two layers of escaping apply: \\( in C++ is \( in the PDF string, which the script sees
        // as a plain parenthesis.
        const char* js;
        bool target;
        UInt32 page;
    };
    // The number counts pages from 0, so 4 gives page 5 and name P5. After the number only blanks,
    // the end or a semicolon may follow in the accepted cases; "4 5" and "4 + 1" are refused whole
    // instead of being read as 4. The long row of nines does not fit in 64 bits and must give no
    // target, not a wrapped page.
    const Case cases[] = {
        {"(this.pageNum = 4;)", true, 5},
        {"( this.pageNum=4 )", true, 5},
        {"(this.pageNum=4; app.alert\\(1\\);)", true, 5},
        {"(\\n\\tthis.pageNum\\t=\\t0)", true, 1},
        {"(this.pageNum = x;)", false, 0},
        {"(this.pageNum += 4;)", false, 0},
        {"(this.pageNum = 4 5;)", false, 0},
        {"(this.pageNum = 4 + 1)", false, 0},
        {"(this.pageNum = ;)", false, 0},
        {"(this.pageNum = 99999999999999999999)", false, 0},
        {"(app.alert\\(1\\))", false, 0},
        {"()", false, 0},
        {"42", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.js);
        UInt32 page = 0;
        std::string name;
        EXPECT_EQ(Script(c.js, page, name), c.target);
        if (c.target) {
            EXPECT_EQ(page, c.page);
            EXPECT_EQ(name, "P" + std::to_string(c.page));
        }
    }
}

TEST(DocumentOutlineTest, UnusableActionsGiveNoTarget) {
    // In order: a URI action without its URI, one whose URI is a number, a destination array
    // without a fit type, a name that is not defined, a named action, and a null object.
    PDF::PDFDoc doc = SevenPages("", {{20, "<< /S /URI >>"},
                                      {21, "<< /S /URI /URI 5 >>"},
                                      {22, "<< /S /GoTo /D [3 0 R] >>"},
                                      {23, "<< /S /GoTo /D (missing) >>"},
                                      {24, "<< /S /Named /N /NextPage >>"},
                                      {25, "null"}});
    for (unsigned n = 20; n <= 25; ++n) {
        SCOPED_TRACE(n);
        xps::URI target;
        // A marker value: a failed call must leave the caller's name alone, since an outline entry
        // relies on what it already holds.
        std::string name = "keep";
        UInt32 page = 9;
        double area[4] = {};
        EXPECT_FALSE(ResolveLinkTarget(PDF::Action(ObjOf(doc, n)), target, name, page, area, nullptr));
        EXPECT_EQ(target.GetText(), "/");
        EXPECT_EQ(name, "keep");
    }
    xps::URI target;
    std::string name;
    UInt32 page = 0;
    double area[4] = {};
    // The action here wraps a null object pointer, unlike object 25, which exists and holds the
    // PDF null.
    EXPECT_FALSE(ResolveLinkTarget(PDF::Action(nullptr), target, name, page, area, nullptr));
}

// Points in XPS units of the page top-left: y runs down from the top of the
// crop box, 96 / 72 per point.
TEST(DocumentOutlineTest, DestinationPointsByFitType) {
    PDF::PDFDoc doc = SevenPages("", {{20, "[3 0 R /XYZ 60 null 0]"},
                                      {21, "[3 0 R /XYZ 60 500 2]"},
                                      {22, "[3 0 R /FitH 200]"},
                                      {23, "[3 0 R /FitV 30]"},
                                      {24, "[3 0 R /FitR 30 40 90 500]"},
                                      {25, "[3 0 R /Fit]"},
                                      {26, "[3 0 R /FitBH null]"}});
    struct Case {
        unsigned obj;
        double x, y;
    };
    const double s = 96.0 / 72.0;
    // For object 21, x is 60 * 4 / 3 = 80 and y is (800 - 500) * 4 / 3 = 400. /FitR uses its left
    // and top edges, 30 and 500. A coordinate that is null or absent from the fit type becomes 0,
    // and the zoom of /XYZ plays no part.
    const Case cases[] = {{20, 60 * s, 0},        {21, 60 * s, 300 * s}, {22, 0, 600 * s}, {23, 30 * s, 0},
                          {24, 30 * s, 300 * s}, {25, 0, 0},            {26, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj);
        // Neither value is an expected result, so a coordinate that is left unwritten fails its
        // case.
        double x = -1, y = -1;
        DestinationPoint(PDF::Destination(ObjOf(doc, c.obj)), kXPSUnitsPerPoint, x, y);
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, c.y, 1e-9);
    }
}

// A link becomes a transparent rectangle whose NavigateUri carries the
// target; a URI is escaped as markup, and a link without target writes nothing.
TEST(DocumentOutlineTest, LinkAnnotationsFillATransparentNavigablePath) {
    PDF::PDFDoc doc = SevenPages("", {{20, "<< /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>"},
                                      {21, "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI "
                                           "/URI (http://x.test/\"><b a=&amp;) >> >>"},
                                      {22, "<< /Subtype /Link /Rect [0 0 10 10] >>"}});
    // Converts one annotation and returns the markup of its path, with the conversion's result in
    // made. The path belongs to the factory, which ends with the call, so it is written out before
    // returning.
    const auto written = [&](unsigned obj, bool& made) {
        xps::ElementFactory factory;
        xps::Path& path = factory.GetPath();
        // Holds two corners, not a size: 110 - 10 gives h100 and 70 - 20 gives v50 in the path
        // data. The shape comes from this argument, not from the annotation's /Rect.
        xps::Rect rect{10, 20, 110, 70};
        made = ConvertLinkAnnotation(ObjOf(doc, obj), rect, nullptr, factory, path);
        xps::XPSContext context;
        return xps::testing::Written([&](Filters::FilterWriter& out) { path.Write(context, out); });
    };
    bool made = false;
    const std::string page_link = written(20, made);
    EXPECT_TRUE(made);
    EXPECT_NE(page_link.find("FixedPage.NavigateUri=\"/FixedDocumentSequence.fdseq#P2\""), std::string::npos)
        << page_link;
    EXPECT_NE(page_link.find("Data=\"F1 M10,20 h100 v50 h-100 Z \""), std::string::npos) << page_link;
    // The first two digits of the colour are its alpha, so 00 makes the fill invisible whatever
    // colour follows.
    EXPECT_NE(page_link.find("Fill=\"#00"), std::string::npos) << page_link;
    const std::string uri_link = written(21, made);
    EXPECT_TRUE(made);
    // The URI is taken as plain text, so the &amp; it already contains has its ampersand escaped
    // again and reads &amp;amp;. A reader that decodes the attribute gets the original URI back.
    EXPECT_NE(uri_link.find("FixedPage.NavigateUri=\"http://x.test/&quot;&gt;&lt;b a=&amp;amp;\""),
              std::string::npos)
        << uri_link;
    EXPECT_EQ(uri_link.find("<b"), std::string::npos);
    written(22, made);
    EXPECT_FALSE(made);
}

TEST(DocumentOutlineTest, DatesParseStrictlyAndAlwaysWriteSeconds) {
    struct Case {
        const char* text;
        const char* w3c;  // empty: no date
    };
    // Fields left out at the end take their lowest value, so D:2024 is the first of January at
    // midnight, and a missing zone is written as Z, like a zero offset. An offset may stop after
    // its hours, but a single digit, a field out of range or trailing text refuses the whole date.
    const Case cases[] = {
        {"D:20240102030405Z", "2024-01-02T03:04:05Z"},
        {"D:20240102030400+01'30'", "2024-01-02T03:04:00+01:30"},
        {"D:20240102030405-05'00'", "2024-01-02T03:04:05-05:00"},
        {"D:20240102030405+00'00'", "2024-01-02T03:04:05Z"},
        {"D:202401020304", "2024-01-02T03:04:00Z"},
        {"D:2024", "2024-01-01T00:00:00Z"},
        {"20240102030405", "2024-01-02T03:04:05Z"},
        {"D:20240102030405+05", "2024-01-02T03:04:05+05:00"},
        {"D:20241302", ""},
        {"D:20240132", ""},
        {"D:20240102250000", ""},
        {"D:2024AB", ""},
        {"D:20240102030405X", ""},
        {"D:20240102030405+2", ""},
        {"D:202", ""},
        {"garbage", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PDFDate date{PDFDate::NoTime{}};
        const std::string text(c.text);
        const bool ok = ParseDocInfoDate(reinterpret_cast<const UInt8*>(text.data()), UInt32(text.size()), date);
        EXPECT_EQ(ok ? W3CDateText(date) : std::string(), c.w3c);
    }
    // A record from the lenient reader may hold a zone past a day: clamped,
    // not wrapped.
    PDFDate lenient{PDFDate::NoTime{}};
    // Hour 30 becomes 23 and minute 99 becomes 59, each clamped by itself; wrapping would have
    // given hour 6.
    lenient.m_ut = '+';
    lenient.m_ut_hour = 30;
    lenient.m_ut_minutes = 99;
    EXPECT_EQ(W3CDateText(lenient), "0000-01-01T00:00:00+23:59");
}

TEST(DocumentOutlineTest, CorePropertiesFromDocumentInformation) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] /MediaBox [0 0 600 800] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R >>");
    // The author is UTF-16 with a byte order mark and holds U+00E9, which the record keeps as the
    // UTF-8 bytes C3 A9. The keywords are not a string and the modification date does not parse,
    // so both stay empty without disturbing the other properties.
    pdf.Obj(4, "<< /Title (A & B) /Author <FEFF00E9> /Keywords 5 /CreationDate (D:20240102030400Z) "
               "/ModDate (not a date) >>");
    const std::string bytes = pdf.Build("/Root 1 0 R /Info 4 0 R");
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    xps::CoreProperties record;
    FillCoreProperties(record, *doc.GetSDFDoc());
    EXPECT_EQ(record.title, "A & B");
    EXPECT_EQ(record.creator, "\xC3\xA9");
    EXPECT_EQ(record.keywords, "");
    EXPECT_EQ(record.subject, "");
    EXPECT_EQ(record.created, "2024-01-02T03:04:00Z");
    EXPECT_EQ(record.modified, "");

    // This document has no information dictionary, so the properties must stay empty.
    PDF::PDFDoc bare = SevenPages("");
    xps::CoreProperties empty;
    FillCoreProperties(empty, *bare.GetSDFDoc());
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.created, "");
    EXPECT_EQ(empty.modified, "");
}

}  // namespace
}  // namespace kzr::tesselink
