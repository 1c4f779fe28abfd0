// The XFDF of a page's comments, read back by independent parsers: every
// document passes `xmllint --noout`, and Python's ElementTree lists the
// annotations with the attributes a case looks at.
#include "Layout/Paginate/CommentXfdfExporter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// One line per annotation: the tag, the named attributes present, then "|"
// and the children ("contents" with its text, line breaks as backslash
// "r" and "n"; others with their first child).
constexpr const char kXfdfSummaryScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
ns = "{http://ns.adobe.com/xfdf/}"
root = ET.parse(sys.argv[1]).getroot()
keys = sys.argv[2].split(",")
for e in root.find(ns + "annots"):
    a = e.attrib
    children = []
    for c in e:
        tag = c.tag.replace(ns, "")
        if tag == "contents":
            tag += "=" + (c.text or "").replace("\r", "\\r").replace("\n", "\\n")
        elif len(c):
            tag += "[" + c[0].tag + "]"
        children.append(tag)
    print(" ".join([e.tag.replace(ns, "")] + [k + "=" + a[k] for k in keys if k in a] + ["|"] + children))
)PY";

// Exports one page into memory and returns the bytes as a string. The count returned by the export
// must equal what has arrived in the memory filter, so bytes still held back by the writer would
// fail here too. The page number counts from 1 but the names count from 0: 3 gives "page-2".
std::string XfdfOf(const CommentAreasById& areas, const CommentRecordsById& records, UInt32 page_number) {
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    const UInt64 written = ExportPageComments(areas, records, page_number, out);
    std::string text(reinterpret_cast<const char*>(memory.GetBuffer()), std::size_t(memory.Count()));
    EXPECT_EQ(written, text.size());
    return text;
}

// Builds the smallest record the cases need. A null author leaves the key out altogether, which is
// how the cases get an annotation without a title; resolved is stored even when false.
WorkerVar XfdfRecord(Int32 id, const char* author, bool resolved = false) {
    WorkerVar record = WorkerVar::NewDict();
    record.Put("id", id);
    if (author) record.Put("author", author);
    record.Put("resolved", WorkerVar(resolved));
    record.Put("plain_text", "text of " + std::to_string(id));
    return record;
}

// Lists an exported page as one line of text per annotation, so that a case can compare whole
// pages with plain strings. The script is written once for each test, while the page file is
// replaced on every call of Summary.
class CommentXfdfExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZR_REQUIRE_TOOL("xmllint");
        KZR_REQUIRE_TOOL("python3");
        m_script = m_dir.Write("summary.py", kXfdfSummaryScript);
    }
    // Checks the document with xmllint, then lists it.
    std::vector<std::string> Summary(const std::string& xfdf, const std::string& keys) {
        const std::string path = m_dir.Write("page.xfdf", xfdf);
        const support::CommandResult lint = support::RunCommand({"xmllint", "--noout", path});
        // Lint failures are reported with the whole document, and the listing still runs
        // afterwards.
        EXPECT_TRUE(lint.ran && lint.status == 0) << lint.output << "\n" << xfdf;
        // The keys are a comma-separated list; the script prints them in that order and passes
        // over those an annotation lacks.
        const support::CommandResult listed = support::RunCommand({support::Python(), m_script, path, keys});
        EXPECT_EQ(listed.status, 0) << listed.output;
        return support::OutputLines(listed.output);
    }

    support::ScratchDir m_dir{"kzr-xfdf"};
    std::string m_script;
};

TEST(CommentXfdfGeometry, AreasMergeOnlyWhenBothAreSolidAndOverlap) {
    struct Case {
        const char* what;
        std::vector<CommentArea> areas;
        const char* rect;
        const char* coords;
    };
    // Units are divided by 40 on output: the first row unites x 0 to 600 and y 0 to 120 into
    // "0,0,15,3". A quadrilateral lists its two corners at the larger y first, each pair from left
    // to right. In the row "only with the last merged", the third area lies inside the first but
    // is compared with the second, so it keeps its own quadrilateral. In the last row the right
    // edge is 4294967294, which needs more than 32 bits before the division.
    const Case cases[] = {
        {"overlapping: one quadrilateral", {{0, 0, 400, 80}, {200, 40, 400, 80}}, "0,0,15,3", "0,3,15,3,0,0,15,0"},
        {"disjoint: two", {{0, 0, 40, 40}, {80, 0, 40, 40}}, "0,0,3,1", "0,1,1,1,0,0,1,0,2,1,3,1,2,0,3,0"},
        {"touching edges are not overlapping", {{0, 0, 40, 40}, {40, 0, 40, 40}}, "0,0,2,1",
         "0,1,1,1,0,0,1,0,1,1,2,1,1,0,2,0"},
        {"zero width is never merged", {{0, 0, 80, 40}, {20, 0, 0, 40}}, "0,0,2,1", "0,1,2,1,0,0,2,0,0.5,1,0.5,1,0.5,0,0.5,0"},
        {"only with the last merged", {{0, 0, 40, 40}, {80, 0, 40, 40}, {10, 10, 10, 10}}, "0,0,3,1",
         "0,1,1,1,0,0,1,0,2,1,3,1,2,0,3,0,0.25,0.5,0.5,0.5,0.25,0.25,0.5,0.25"},
        {"no overflow at the 32-bit edge", {{2147483647, 0, 2147483647, 40}}, "5.36871e+07,0,1.07374e+08,1",
         "5.36871e+07,1,1.07374e+08,1,5.36871e+07,0,1.07374e+08,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommentGeometry geometry = MergeCommentAreas(c.areas);
        // The rectangle spans all areas, even those left unmerged: the disjoint pair reaches from
        // 0 to 120 units, which gives a width of 3.
        EXPECT_EQ(geometry.rect, c.rect);
        EXPECT_EQ(geometry.coords, c.coords);
    }
}

TEST_F(CommentXfdfExporterTest, NamesRepliesAndStatesOfAPage) {
    // Being resolved adds a Completed state in the author's own name, numbered 1; the two
    // reactions follow as Accepted states 2 and 3.
    WorkerVar main = XfdfRecord(7, "Ann", true);
    main.Put("date", "45000.500000");
    WorkerVar reactions = WorkerVar::NewArray();
    for (const char* who : {"Bob", "Cy"}) {
        WorkerVar reaction = WorkerVar::NewDict();
        reaction.Put("date", "45001.000000");
        reaction.Put("author", who);
        reactions.PushBack(reaction);
    }
    main.Put("reactions", reactions);
    WorkerVar reply = XfdfRecord(8, "Bob");
    // The parent makes this record a text note that points at comment-7-page-2, where a record
    // without one gives a highlight.
    reply.Put("parent", 7);
    // Comment 5 has an area but an empty list of records, and 12 has an area but no entry here;
    // neither may appear in the output. Comment 9 differs from 11 in its author, and comes out as
    // a speaker note instead of a highlight.
    const CommentRecordsById records{{7, {main, reply}}, {9, {XfdfRecord(9, "Presenter")}}, {5, {}},
                                     {11, {XfdfRecord(11, nullptr)}}};
    // Listed with 9 ahead of 7 although the output is expected in the order of the ids.
    const CommentAreasById areas{{9, {{0, 0, 40, 40}}}, {7, {{0, 0, 40, 40}}}, {5, {{0, 0, 40, 40}}},
                                 {11, {{0, 0, 40, 40}}}, {12, {{0, 0, 40, 40}}}};
    // Seven annotations: comment 7 with its three states and its reply, then 9 and 11. The states
    // stand before the reply.
    const std::vector<std::string> want{
        "highlight name=comment-7-page-2 flags=print subject=Highlight title=Ann | contents=text of 7",
        "text name=comment-7-page-2-1 inreplyto=comment-7-page-2 flags=hidden,print,nozoom,norotate subject=Note state=Completed "
        "title=Ann | contents=Completed set by Ann",
        "text name=comment-7-page-2-2 inreplyto=comment-7-page-2 flags=hidden,print,nozoom,norotate subject=Note state=Accepted "
        "title=Bob | contents=Accepted set by Bob",
        "text name=comment-7-page-2-3 inreplyto=comment-7-page-2 flags=hidden,print,nozoom,norotate subject=Note state=Accepted "
        "title=Cy | contents=Accepted set by Cy",
        "text name=comment-8-page-2 inreplyto=comment-7-page-2 flags=print,nozoom,norotate subject=Note title=Bob | "
        "contents=text of 8",
        "text name=speaker-note-comment-9-page-2 flags=print,nozoom,norotate subject=Note title=Presenter | "
        "contents=text of 9",
        "highlight name=comment-11-page-2 flags=print subject=Highlight | contents=text of 11",
    };
    std::vector<std::string> got = Summary(XfdfOf(areas, records, 3), "name,inreplyto,flags,subject,state,title");
    EXPECT_EQ(got, want);

    // Dates where a record has one, none where it has not.
    got = Summary(XfdfOf(areas, records, 3), "date,creationdate");
    ASSERT_EQ(got.size(), 7u);
    EXPECT_NE(got[0].find("date=D:"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("creationdate=D:"), std::string::npos) << got[0];
    EXPECT_NE(got[2], got[0]);  // the reaction's own date
    // Neither a date nor an empty attribute may be written for a record that has no date.
    EXPECT_EQ(got[6], "highlight | contents=text of 11");
}

TEST_F(CommentXfdfExporterTest, ABadCommentIsLeftOutAlone) {
    struct Case {
        const char* what;
        std::string rich;
        const char* date;
    };
    // In all rows but the last the rich text alone is at fault; the last has a valid body, so only
    // its date can cause the refusal. The second row is balanced only if it is pasted into the
    // surrounding element, so it must be judged by itself. The row with the zero byte gives its
    // length, 6 + 1 + 7 = 14, because a string built from the bare literal would end at the zero.
    const Case cases[] = {
        {"unclosed element", "<body><p>open", nullptr},
        {"two elements", "<body/></contents-richtext><x>", nullptr},
        {"document type", "<!DOCTYPE body [<!ENTITY e \"x\">]><body>&e;</body>", nullptr},
        {"instruction", "<?pi x?><body/>", nullptr},
        {"no element", "just text", nullptr},
        {"zero byte", std::string("<body>\0</body>", 14), nullptr},
        // The formatter refuses the year with an exception of its own.
        {"date past the years", "<body/>", "1e300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad comment sits between two good ones, which shows that what was written before it
        // is kept and what comes after it is still exported.
        WorkerVar bad = XfdfRecord(2, "Ann");
        bad.Put("rich_text", c.rich);
        if (c.date) bad.Put("date", c.date);
        WorkerVar good = XfdfRecord(3, "Bob");
        good.Put("rich_text", "<body xmlns=\"http://www.w3.org/1999/xhtml\"><p><span>fine</span></p></body>");
        const CommentRecordsById records{{1, {XfdfRecord(1, "Cy")}}, {2, {bad}}, {3, {good}}};
        const CommentAreasById areas{{1, {{0, 0, 40, 40}}}, {2, {{0, 0, 40, 40}}}, {3, {{0, 0, 40, 40}}}};
        // Comment 3 carries its rich text and its plain text side by side; comment 1 has only the
        // plain text.
        const std::vector<std::string> want{
            "highlight name=comment-1-page-0 | contents=text of 1",
            "highlight name=comment-3-page-0 | contents-richtext[{http://www.w3.org/1999/xhtml}body] contents=text of 3",
        };
        EXPECT_EQ(Summary(XfdfOf(areas, records, 1), "name"), want);

        // The same two records in a single AddComment call, the bad one first: it is counted as
        // skipped and the good one is still added.
        CommentXfdfExporter exporter(1);
        EXPECT_EQ(exporter.AddComment({{0, 0, 40, 40}}, {bad, good}), 1u);
        EXPECT_EQ(exporter.GetSkippedCount(), 1u);
    }
}

TEST_F(CommentXfdfExporterTest, UntrustedTextStaysText) {
    // The byte 0x01 is not allowed in XML 1.0 and 0xff never occurs in UTF-8, so the document can
    // pass xmllint only if neither is written as it stands. The plain text ends in 0xc3, the first
    // byte of a sequence that is never completed.
    WorkerVar record = XfdfRecord(1, "A\"<b>&amp;\x01\xff");
    record.Put("plain_text", "</contents><x y=\"1\">\r\n\x7f\xc3");
    // An unreadable date does not cost the record its annotation: two lines are still expected
    // below.
    record.Put("date", "not a number");
    WorkerVar odd = WorkerVar::NewArray();  // not even a dictionary
    const CommentRecordsById records{{1, {record, odd}}};
    const CommentAreasById areas{{1, {{0, 0, 40, 40}}}};
    const std::vector<std::string> got = Summary(XfdfOf(areas, records, 1), "title,date");
    ASSERT_EQ(got.size(), 2u);
    // The parser has already resolved the entities, so finding "&amp;" here means that the
    // ampersand of the input was itself escaped.
    EXPECT_NE(got[0].find("title=A\"<b>&amp;"), std::string::npos) << got[0];
    EXPECT_NE(got[0].find("contents=</contents><x y=\"1\">"), std::string::npos) << got[0];
    // A record without an id or anything else is still a (bare) highlight.
    EXPECT_EQ(got[1], "highlight |");
}

TEST(CommentXfdfDate, DayCountsBecomePdfDates) {
    // Day 45000 is 15 March 2023, counted from 30 December 1899, and the fraction .5 is noon. The
    // offset is appended without shifting the time.
    EXPECT_EQ(FormatCommentDate("45000.500000"), "D:20230315120000-07'00'");
}

}  // namespace
}  // namespace kzr::Layout
