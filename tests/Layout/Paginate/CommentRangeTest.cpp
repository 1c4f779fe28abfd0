// Comments marked in a paragraph's text, paginated in layout mode 1: every
// line a comment's range touches gives the comment one area, from its start
// marker (or the line's start) to its end marker (or the line's end), and
// the page's export of those areas is well-formed XFDF.
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WorkerVar.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Layout/Model/CommentMarker.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/CommentXfdfExporter.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// The comment records and the areas marked for each id, as the PDF output
// collects them.
class CommentRangeLog : public NullContentStream {
public:
    void BeginPage(Int32, Int32) override { pen_x = pen_y = 0; }
    void MoveTo(Int32 dx, Int32 dy) override {
        pen_x += dx;
        pen_y += dy;
    }
    void LineTo(Int32 dx, Int32 dy) override { MoveTo(dx, dy); }
    void Signal(const StringRef& text) override {
        const std::string s = text.ToString();
        if (s.rfind("{{comment}}", 0) == 0) {
            const WorkerVar record = WorkerVar::FromJson(StringRef(s).SubStr(11));
            records[static_cast<Int32>(record.GetByKey(StringRef("id")).AsInt())].push_back(record);
        } else if (s.rfind("{{comment_bb}}", 0) == 0) {
            current = std::stoi(s.substr(14));
        }
    }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        // Marked relative to the pen.
        if (kind == 16 && current >= 0)
            areas[current].push_back(CommentArea{Int32(pen_x + x), Int32(pen_y + y), w, h});
    }
    CommentRecordsById records;
    CommentAreasById areas;
    Int32 current = -1;
    Int64 pen_x = 0;
    Int64 pen_y = 0;
};

// One paragraph of three lines, "|" a line break, "[n" and "]n" the start
// and end markers of comment n between the words.
void CommentRangeParagraph(SimpleFlowDocument& document, const std::string& script) {
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, 200);
    d.SetMargins(20, 20, 20, 20);
    SimpleParagraph& para = document.AddParagraph();
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    std::string text;
    auto flush = [&] {
        if (!text.empty()) para.InsertTextRun(text, style, ChildPosition::End());
        text.clear();
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '|') {
            flush();
            para.InsertSignal(SignalNewLine, ChildPosition::End());
        } else if (c == '[' || c == ']') {
            flush();
            ASSERT_NE(InsertCommentMarker(para, script[++i] - '0', c == ']', ChildPosition::End()), nullptr);
        } else {
            text.push_back(c);
        }
    }
    flush();
    for (char id = '0'; id <= '9'; ++id) {
        if (script.find(std::string("[") + id) == std::string::npos &&
            script.find(std::string("]") + id) == std::string::npos)
            continue;
        SimpleCommentManager& comments = document.CommentManager();
        CommentBase* comment = comments.AddComment(comments.FindOrAddAuthor("Ann"), id - '0', 0, false);
        ASSERT_NE(comment, nullptr);
        comment->GetContent()->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun(
            std::string("note <") + id + "> & \"so\"", style, ChildPosition::End());
    }
    document.BeginLayoutMode1();
}

void CommentRangeRun(SimpleFlowDocument& document, CommentRangeLog& log) {
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), log, settings));
}

TEST(CommentRanges, EveryLineOfTheRangeGivesOneArea) {
    struct Case {
        const char* what;
        const char* script;
        std::map<Int32, std::vector<int>> lines;  // per id, the lines (0..2) its areas lie on
    };
    const Case cases[] = {
        {"within a line", "alpha [1beta gamma]1 delta|epsilon zeta|eta theta", {{1, {0}}}},
        {"over two lines", "alpha [1beta gamma|epsilon zeta]1|eta theta", {{1, {0, 1}}}},
        {"over three lines", "alpha [1beta gamma|epsilon zeta|eta]1 theta", {{1, {0, 1, 2}}}},
        {"never ended: to the paragraph's end", "alpha beta|epsilon [1zeta|eta theta", {{1, {1, 2}}}},
        {"never begun: nothing", "alpha beta]1|epsilon zeta|eta theta", {}},
        {"two comments, one inside the other", "[2alpha [1beta|epsilon]1 zeta|eta]2 theta",
         {{1, {0, 1}}, {2, {0, 1, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleFlowDocument document;
        // Comment 9 over the whole paragraph gives the lines' tops.
        CommentRangeParagraph(document, std::string("[9") + c.script + "]9");
        CommentRangeLog log;
        CommentRangeRun(document, log);
        std::vector<Int32> tops;
        for (const CommentArea& a : log.areas[9]) tops.push_back(a.y);
        ASSERT_EQ(tops.size(), 3u);
        ASSERT_TRUE(std::is_sorted(tops.begin(), tops.end()));
        log.areas.erase(9);
        std::map<Int32, std::vector<int>> lines;
        for (const auto& [id, areas] : log.areas) {
            for (const CommentArea& a : areas) {
                EXPECT_GT(a.width, 0) << id;
                EXPECT_GT(a.height, 0) << id;
                lines[id].push_back(int(std::find(tops.begin(), tops.end(), a.y) - tops.begin()));
            }
        }
        EXPECT_EQ(lines, c.lines);
    }
}

// Where an area starts and ends: at the markers, else at the line's ends;
// a comment begun on an earlier line starts where a line's first word does.
TEST(CommentRanges, AreasStartAndEndAtTheMarkers) {
    SimpleFlowDocument document;
    // 3 from the first word of line 2; 1 from "beta" on line 1 to "zeta" on
    // line 2; 4 from the line-2 start to "epsilon"; 5 empty, at "theta".
    CommentRangeParagraph(document, "alpha [1beta gamma|[3epsilon]4 zeta]1 iota|eta [5]5theta]3");
    CommentRangeLog log;
    CommentRangeRun(document, log);
    ASSERT_EQ(log.areas[1].size(), 2u);
    ASSERT_EQ(log.areas[3].size(), 2u);
    ASSERT_EQ(log.areas[5].size(), 1u);
    const CommentArea first = log.areas[1][0], second = log.areas[1][1];
    // Line 1 starts at the margin; "beta" after "alpha ".
    EXPECT_GT(first.x, 20 * 40 + 4 * 11 * 40 / 2);
    EXPECT_EQ(second.x, log.areas[3][0].x);
    EXPECT_EQ(second.x, 20 * 40);
    // 1 ends after "zeta", 3 goes on to the line's end.
    EXPECT_LT(second.x + second.width, log.areas[3][0].x + log.areas[3][0].width);
    // 4 never began: the end marker alone marks nothing.
    EXPECT_EQ(log.areas.count(4), 0u);
    // An empty comment is 50 units wide, on the line's text.
    EXPECT_EQ(log.areas[5][0].width, 50);
    EXPECT_EQ(log.areas[5][0].y, log.areas[3][1].y);
    EXPECT_GT(second.y, first.y);
}

TEST(CommentRanges, ThePageExportIsWellFormedXfdf) {
    KZR_REQUIRE_TOOL("xmllint");
    SimpleFlowDocument document;
    CommentRangeParagraph(document, "alpha [1beta gamma|epsilon]1 zeta|eta theta");
    CommentRangeLog log;
    CommentRangeRun(document, log);
    ASSERT_EQ(log.areas[1].size(), 2u);
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter writer(&memory);
    ASSERT_GT(ExportPageComments(log.areas, log.records, 1, writer), 0u);
    writer.Flush();
    const std::string xfdf(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.Count()));
    EXPECT_NE(xfdf.find("<highlight"), std::string::npos) << xfdf;
    support::ScratchDir dir("kzr-commentranges");
    const std::string path = dir.File("page.xfdf");
    std::ofstream(path, std::ios::binary) << xfdf;
    const support::CommandResult lint = support::RunCommand({"xmllint", "--noout", path});
    EXPECT_EQ(lint.status, 0) << lint.output << xfdf;
}

}  // namespace
}  // namespace kzr::Layout
