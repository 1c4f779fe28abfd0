// A comment marked over text that runs across two lines, paginated into PDF
// in layout mode 1: one highlight whose two quadrilaterals lie over the
// commented words as pdftotext finds them on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/Model/CommentMarker.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// The page's annotations with their quadrilaterals, then the words
// pdftotext finds, all in points from the page's top left:
//   annot SUBTYPE NAME QUADS / quad X0 X1 TOP BOTTOM / word TEXT X0 X1 TOP BOTTOM
const char* const kCommentRangesRead = R"PY(
import re, subprocess, sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
page = pdf.pages[int(sys.argv[2])]
height = float(page.mediabox[3])
for a in page.obj.get('/Annots', []):
    if a.get('/Subtype') == '/Link':
        continue
    q = [float(v) for v in a.get('/QuadPoints', [])]
    print('annot', str(a.Subtype), str(a.get('/NM', '')), len(q) // 8)
    for i in range(0, len(q) - 7, 8):
        xs, ys = q[i:i + 8:2], q[i + 1:i + 8:2]
        print('quad %.2f %.2f %.2f %.2f' % (min(xs), max(xs), height - max(ys), height - min(ys)))
number = str(int(sys.argv[2]) + 1)
html = subprocess.run(['pdftotext', '-f', number, '-l', number, '-bbox', sys.argv[1], '-'], capture_output=True,
                      text=True, check=True).stdout
for m in re.finditer(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>', html):
    print('word %s %s %s %s %s' % (m.group(5), m.group(1), m.group(3), m.group(2), m.group(4)))
)PY";

struct CommentRangesBox {
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double Middle() const { return (top + bottom) / 2; }
};

// Page `index` of `document` paginated into PDF, as pikepdf and pdftotext
// read it (qpdf checks the file); `pages` the page count.
struct CommentRangesPage {
    std::vector<std::string> annots;
    std::vector<CommentRangesBox> quads;
    std::map<std::string, CommentRangesBox> words;
    std::string output;
    size_t pages = 0;
};

CommentRangesPage CommentRangesRead(const std::string& path, int index) {
    CommentRangesPage page;
    const support::CommandResult read =
        support::RunCommand({support::Python(), "-c", kCommentRangesRead, path, std::to_string(index)});
    EXPECT_EQ(read.status, 0) << read.output;
    page.output = read.output;
    std::istringstream in(read.output);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string kind;
        f >> kind;
        CommentRangesBox box;
        if (kind == "annot") {
            page.annots.push_back(line.substr(6));
        } else if (kind == "quad" && f >> box.x0 >> box.x1 >> box.top >> box.bottom) {
            page.quads.push_back(box);
        } else if (kind == "word") {
            std::string text;
            if (f >> text >> box.x0 >> box.x1 >> box.top >> box.bottom) page.words[text] = box;
        }
    }
    return page;
}

std::string CommentRangesSave(Layout::SimpleFlowDocument& document, const support::ScratchDir& dir,
                              const std::string& name, size_t& pages) {
    PDFDoc doc = flowtext::EmptyDocument();
    pages = flowtext::PaginateIntoPDF(document, doc);
    EXPECT_GE(pages, 1u);
    const std::string path = flowtext::SaveDocument(doc, dir, name);
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    return path;
}

CommentRangesPage CommentRangesPaginate(Layout::SimpleFlowDocument& document, const support::ScratchDir& dir,
                                        const std::string& name) {
    size_t pages = 0;
    CommentRangesPage page = CommentRangesRead(CommentRangesSave(document, dir, name, pages), 0);
    page.pages = pages;
    return page;
}

// " wNN" for the words from `from` to before `to`.
std::string CommentRangesWords(int from, int to) {
    std::string text;
    for (int w = from; w < to; ++w) text += (w < 10 ? " w0" : " w") + std::to_string(w);
    return text;
}

// A mode-1 document on pages 300 pt wide with 20 pt margins: one paragraph
// of the words w00 to before `count` in 11 pt, comment 7 from word `start`
// to word `end`.
void CommentRangesDocument(Layout::SimpleFlowDocument& document, double page_height, int start, int end,
                           int count) {
    Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, page_height);
    d.SetMargins(20, 20, 20, 20);
    Layout::SimpleParagraph& para = document.AddParagraph();
    Layout::StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    para.InsertTextRun(CommentRangesWords(0, start).substr(1) + " ", style, Layout::ChildPosition::End());
    ASSERT_NE(Layout::InsertCommentMarker(para, 7, false, Layout::ChildPosition::End()), nullptr);
    para.InsertTextRun(CommentRangesWords(start, end + 1).substr(1), style, Layout::ChildPosition::End());
    ASSERT_NE(Layout::InsertCommentMarker(para, 7, true, Layout::ChildPosition::End()), nullptr);
    para.InsertTextRun(CommentRangesWords(end + 1, count), style, Layout::ChildPosition::End());
    Layout::SimpleCommentManager& comments = document.CommentManager();
    Layout::CommentBase* comment = comments.AddComment(comments.FindOrAddAuthor("Ann"), 7, 0, false);
    ASSERT_NE(comment, nullptr);
    comment->GetContent()->AddChild<Layout::SimpleParagraph>(Layout::ChildPosition::End())->InsertTextRun(
        "check these words", style, Layout::ChildPosition::End());
    document.BeginLayoutMode1();
}

class FlowCommentRanges : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
    void SetUp() override {
        KZR_REQUIRE_TOOL("pdftotext");
        if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf (qpdf)");
        if (!flowtext::HavePikepdf()) KZR_SKIP_MISSING("pikepdf (python3-pikepdf)");
    }
};

TEST_F(FlowCommentRanges, ACommentOverTwoLinesIsOneHighlightOverItsWords) {
    Layout::SimpleFlowDocument document;
    // The comment from w05 to w20, past the first line break.
    CommentRangesDocument(document, 200, 5, 20, 40);

    support::ScratchDir dir("kzr-flowcommentranges");
    const CommentRangesPage read = CommentRangesPaginate(document, dir, "ranges.pdf");
    const std::vector<std::string>& annots = read.annots;
    const std::vector<CommentRangesBox>& quads = read.quads;
    std::map<std::string, CommentRangesBox> found = read.words;
    ASSERT_EQ(annots, std::vector<std::string>({"/Highlight comment-7-page-0 2"})) << read.output;
    ASSERT_EQ(quads.size(), 2u);
    ASSERT_TRUE(found.count("w05") && found.count("w20")) << read.output;
    const CommentRangesBox start = found["w05"], end = found["w20"];
    // The words of a line, by the line's middle.
    auto line_of = [&](const CommentRangesBox& word) {
        std::vector<CommentRangesBox> line;
        for (const auto& [text, box] : found)
            if (std::abs(box.Middle() - word.Middle()) < 1) line.push_back(box);
        return line;
    };
    const std::vector<CommentRangesBox> first_line = line_of(start), second_line = line_of(end);
    ASSERT_GT(end.Middle(), start.Middle() + 5) << "the comment does not cross a line break";
    ASSERT_TRUE(std::none_of(found.begin(), found.end(), [&](const auto& entry) {
        return entry.second.Middle() > start.Middle() + 1 && entry.second.Middle() < end.Middle() - 1;
    })) << "the comment spans more than two lines";
    double first_right = 0, second_left = 1e9;
    for (const CommentRangesBox& w : first_line) first_right = std::max(first_right, w.x1);
    for (const CommentRangesBox& w : second_line) second_left = std::min(second_left, w.x0);

    const CommentRangesBox upper = quads[0].top < quads[1].top ? quads[0] : quads[1];
    const CommentRangesBox lower = quads[0].top < quads[1].top ? quads[1] : quads[0];
    // From w05 to the end of its line; from the next line's start to w20.
    EXPECT_NEAR(upper.x0, start.x0, 1.0);
    EXPECT_GE(upper.x1, first_right - 0.5);
    EXPECT_LE(upper.x1, 280.5);
    EXPECT_NEAR(lower.x0, second_left, 1.0);
    EXPECT_NEAR(lower.x1, end.x1, 1.0);
    // Each over its line's text, the two not overlapping.
    EXPECT_NEAR(upper.Middle(), start.Middle(), 2.0);
    EXPECT_NEAR(lower.Middle(), end.Middle(), 2.0);
    EXPECT_LE(upper.bottom, lower.top + 0.05);
}

// In a right-to-left paragraph a comment's words stand from right to left:
// on each line its area runs from the left of its leftmost word there to the
// right of its rightmost, also where it goes on over a line break.
TEST_F(FlowCommentRanges, ACommentInRightToLeftLinesCoversItsWords) {
    if (Layout::BuiltInFontData().m_box_data == nullptr) KZR_SKIP_MISSING("fonts-dejavu-core (the built-in box fonts)");
    const char* const hebrew[] = {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
                                  "\xD7\x98\xD7\x95\xD7\x91", "\xD7\x9E\xD7\x90\xD7\x93",
                                  "\xD7\x91\xD7\x95\xD7\xA7\xD7\xA8", "\xD7\x90\xD7\xA8\xD7\xA5"};
    struct Case {
        const char* what;
        const char* script;  // word digits, "[" and "]" the markers, "|" a line break
        std::vector<std::pair<int, int>> quads;  // per line from the top: its leftmost and rightmost word
    };
    const Case cases[] = {
        {"within a line", "0 [1 2] 3 4 5", {{2, 1}}},
        {"over a line break", "0 [1 2|3] 4 5", {{2, 1}, {3, 3}}},
    };
    support::ScratchDir dir("kzr-flowcommentranges-rtl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout::SimpleFlowDocument document;
        Layout::SetUpPage(document, 300, 200, 20);
        Layout::SimpleParagraphStyle paragraph_style;
        paragraph_style.SetDisplayRtl(true);
        Layout::SimpleParagraph& para = document.AddParagraph(&paragraph_style);
        Layout::StyleHandle style = Layout::FaceStyle(document, "DejaVu Sans", 12);
        std::string text;
        auto flush = [&] {
            if (!text.empty()) para.InsertTextRun(text, style, Layout::ChildPosition::End());
            text.clear();
        };
        for (const char* at = c.script; *at; ++at) {
            if (*at == '[' || *at == ']') {
                flush();
                ASSERT_NE(Layout::InsertCommentMarker(para, 7, *at == ']', Layout::ChildPosition::End()), nullptr);
            } else if (*at == '|') {
                flush();
                para.InsertSignal(Layout::SignalNewLine, Layout::ChildPosition::End());
            } else if (*at == ' ') {
                text += ' ';
            } else {
                text += hebrew[*at - '0'];
            }
        }
        flush();
        Layout::SimpleCommentManager& comments = document.CommentManager();
        ASSERT_NE(comments.AddComment(comments.FindOrAddAuthor("Ann"), 7, 0, false), nullptr);
        document.BeginLayoutMode1();

        const CommentRangesPage read = CommentRangesPaginate(document, dir, "rtl.pdf");
        ASSERT_EQ(read.annots, std::vector<std::string>({"/Highlight comment-7-page-0 " + std::to_string(c.quads.size())}))
            << read.output;
        ASSERT_EQ(read.words.size(), 6u) << read.output;
        // pdftotext gives each word's letters in the order they stand.
        auto box_of = [&](int word) {
            const std::string letters(hebrew[word]);
            std::string standing;
            for (std::size_t i = letters.size(); i >= 2; i -= 2) standing += letters.substr(i - 2, 2);
            const auto found = read.words.find(standing);
            return found == read.words.end() ? CommentRangesBox{} : found->second;
        };
        std::vector<CommentRangesBox> quads = read.quads;
        std::sort(quads.begin(), quads.end(),
                  [](const CommentRangesBox& a, const CommentRangesBox& b) { return a.top < b.top; });
        ASSERT_EQ(quads.size(), c.quads.size());
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const CommentRangesBox left = box_of(c.quads[i].first), right = box_of(c.quads[i].second);
            EXPECT_NEAR(quads[i].x0, left.x0, 1.0) << i << "\n" << read.output;
            EXPECT_NEAR(quads[i].x1, right.x1, 1.0) << i << "\n" << read.output;
            EXPECT_NEAR(quads[i].Middle(), left.Middle(), 2.0) << i << "\n" << read.output;
        }
    }
}

// A paragraph that runs on to the next page takes its comment with it: each
// page gets its own highlight, the first from the start word to the page's
// last line, the second from the next page's first line to the end word.
TEST_F(FlowCommentRanges, ACommentOverAPageBreakIsAHighlightOnEachPage) {
    Layout::SimpleFlowDocument document;
    CommentRangesDocument(document, 100, 5, 60, 70);

    support::ScratchDir dir("kzr-flowcommentranges-pages");
    size_t pages = 0;
    const std::string path = CommentRangesSave(document, dir, "pages.pdf", pages);
    ASSERT_GE(pages, 2u);
    const CommentRangesPage first = CommentRangesRead(path, 0), second = CommentRangesRead(path, 1);
    ASSERT_TRUE(first.words.count("w05") && second.words.count("w60")) << first.output << second.output;
    // One quadrilateral per line the comment touches on the page.
    auto lines_from = [](const CommentRangesPage& page, double top, double bottom) {
        std::vector<double> middles;
        for (const auto& [text, box] : page.words)
            if (box.Middle() >= top - 1 && box.Middle() <= bottom + 1 &&
                std::none_of(middles.begin(), middles.end(), [&](double m) { return std::abs(m - box.Middle()) < 1; }))
                middles.push_back(box.Middle());
        return middles.size();
    };
    const size_t first_lines = lines_from(first, first.words.at("w05").Middle(), 1e9);
    const size_t second_lines = lines_from(second, 0, second.words.at("w60").Middle());
    EXPECT_EQ(first.annots, std::vector<std::string>({"/Highlight comment-7-page-0 " + std::to_string(first_lines)}));
    EXPECT_EQ(second.annots, std::vector<std::string>({"/Highlight comment-7-page-1 " + std::to_string(second_lines)}));
    ASSERT_FALSE(first.quads.empty());
    ASSERT_FALSE(second.quads.empty());
    auto by_top = [](std::vector<CommentRangesBox> quads) {
        std::sort(quads.begin(), quads.end(),
                  [](const CommentRangesBox& a, const CommentRangesBox& b) { return a.top < b.top; });
        return quads;
    };
    EXPECT_NEAR(by_top(first.quads).front().x0, first.words.at("w05").x0, 1.0) << first.output;
    EXPECT_NEAR(by_top(second.quads).front().x0, 20.0, 1.0) << second.output;
    EXPECT_NEAR(by_top(second.quads).back().x1, second.words.at("w60").x1, 1.0) << second.output;
}

}  // namespace
}  // namespace kzr::PDF
