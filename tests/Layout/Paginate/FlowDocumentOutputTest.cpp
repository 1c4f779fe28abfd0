// What the flow document hands its output besides the pages: the opening
// language and metadata signals, comments in the layout modes that export
// them, and the document's registries (element references, font data).
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/WorkerVar.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FontReport.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationState.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"
#include "Support/HbShape.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {
namespace {

// Pages, signals and comment areas in the order the handler sees them.
class DocOutputLog : public NullContentStream {
public:
    void BeginPage(Int32, Int32) override { events.push_back("page"); }
    void Signal(const StringRef& text) override {
        const std::string s = text.ToString();
        if (s.rfind("{{comment}}", 0) == 0) {
            const WorkerVar record = WorkerVar::FromJson(StringRef(s).SubStr(11));
            events.push_back("comment " + std::to_string(record.GetByKey(StringRef("id")).AsInt()) + " " +
                             record.GetByKey(StringRef("plain_text")).AsStdString());
        } else {
            events.push_back(s);
        }
    }
    void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override {
        if (kind == 16) events.push_back("area " + std::to_string(x + y + w + h));
    }
    std::vector<std::string> events;
};

// Enough 11 pt text for `pages` pages of 300 x 200 pt.
void DocOutputFill(SimpleFlowDocument& document, int paragraphs) {
    iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
    d.SetPageSize(300, 200);
    d.SetMargins(20, 20, 20, 20);
    for (int i = 0; i < paragraphs; ++i) {
        SimpleParagraph& para = document.AddParagraph();
        StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(11);
        std::string text;
        for (int w = 0; w < 60; ++w) text += w ? " words" : "words";
        para.InsertTextRun(text, style, ChildPosition::End());
    }
}

std::vector<std::string> DocOutputRun(SimpleFlowDocument& document) {
    DocOutputLog log;
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    EXPECT_TRUE(PaginateAll(document, document.CurrentDescription(), log, settings));
    return log.events;
}

std::vector<std::string> DocOutputSignalsBefore(const std::vector<std::string>& events, const std::string& until) {
    std::vector<std::string> out;
    for (const std::string& e : events) {
        if (e == until) break;
        out.push_back(e);
    }
    return out;
}

TEST(FlowDocumentSignals, LanguageAndMetadataOpenTheOutputOnce) {
    struct Case {
        const char* what;
        const char* language;
        bool metadata;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"neither", "", false, {}},
        {"language only", "de-CH", false, {"{{lang}}de-CH"}},
        {"metadata only", "", true, {"{{metadata}}"}},
        {"both", "fr", true, {"{{lang}}fr", "{{metadata}}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleFlowDocument document;
        DocOutputFill(document, 12);
        document.SetDefaultLanguage(c.language);
        if (c.metadata) {
            document.Metadata().Put("title", "Two \"worlds\"");
            document.Metadata().Put("author", "Ann");
        }
        const std::vector<std::string> events = DocOutputRun(document);
        ASSERT_GE(std::count(events.begin(), events.end(), std::string("page")), 2);
        // Everything before the first page, and nothing of the kind later.
        std::vector<std::string> opening = DocOutputSignalsBefore(events, "page");
        for (std::string& s : opening) {
            if (s.rfind("{{metadata}}", 0) == 0) {
                const WorkerVar back = WorkerVar::FromJson(StringRef(s).SubStr(12));
                EXPECT_EQ(back.GetByKey(StringRef("title")).AsStdString(), "Two \"worlds\"");
                EXPECT_EQ(back.GetByKey(StringRef("author")).AsStdString(), "Ann");
                s = "{{metadata}}";
            }
        }
        EXPECT_EQ(opening, c.want);
        int later = 0;
        for (std::size_t i = opening.size(); i < events.size(); ++i)
            later += events[i].rfind("{{lang}}", 0) == 0 || events[i].rfind("{{metadata}}", 0) == 0;
        EXPECT_EQ(later, 0);
    }
}

void DocOutputComment(SimpleFlowDocument& document, Int32 id, const char* text) {
    SimpleCommentManager& comments = document.CommentManager();
    CommentBase* comment = comments.AddComment(comments.FindOrAddAuthor("Ann"), id, 0, false);
    ASSERT_NE(comment, nullptr);
    const StyleHandle style = document.StyleManager().NewTextStyle();
    comment->GetContent()->AddChild<SimpleParagraph>(ChildPosition::End())->InsertTextRun(text, style,
                                                                                          ChildPosition::End());
}

// Mode 1 sends every comment before the first page, mode 3 one per page
// (the page before's display number picks it) with its area announced
// under its id, as the output files the records; other modes send none.
// What each placed piece of text writes: its text as a signal and its
// area (kind 2); the page's reference rectangles of the same kind numbers
// stay as the page set them.
class DocPieceLog : public NullContentStream {
public:
    void BeginPage(Int32, Int32) override {
        page_marks.emplace_back();
        ++pages;
    }
    void Signal(const StringRef& text) override {
        const std::string s = text.ToString();
        if (s.rfind("{{", 0) != 0) texts.push_back(s);
    }
    void OnBoundingBox(Int32, Int32, Int32 w, Int32 h, Int32 kind) override {
        if (kind == 2) {
            ++text_areas;
            if (w <= 0 || h <= 0) ++empty_text_areas;
        }
        if (kind == 8) ++line_areas;
    }
    void MarkPosition(Int32 kind, const Int32 r[4]) override {
        if (!page_marks.empty() && (kind == 2 || kind == 4 || kind == 8))
            page_marks.back().push_back(std::to_string(kind) + ":" + std::to_string(r[0]) + "," +
                                        std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
                                        std::to_string(r[3]));
    }
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> page_marks;
    int pages = 0, text_areas = 0, empty_text_areas = 0, line_areas = 0;
};

TEST(FlowDocumentSignals, EveryPlacedPieceMarksItsTextAndArea) {
    SimpleFlowDocument document;
    DocOutputFill(document, 3);
    DocPieceLog log;
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), log, settings));
    ASSERT_GE(log.pages, 2);
    std::string all;
    for (const std::string& t : log.texts)
        for (char c : t)
            if (c != ' ') all += c;
    std::string want;
    for (int i = 0; i < 180; ++i) want += "words";
    EXPECT_EQ(all, want);
    EXPECT_EQ(log.text_areas, int(log.texts.size()));
    EXPECT_EQ(log.empty_text_areas, 0);
    EXPECT_GE(log.line_areas, 20);
    // Only the page's own references, at most one of a kind per page: no piece or line overwrites them.
    for (size_t p = 0; p < log.page_marks.size(); ++p) {
        const std::vector<std::string>& marks = log.page_marks[p];
        EXPECT_LE(std::count_if(marks.begin(), marks.end(), [](const std::string& m) { return m[0] == '2'; }), 1)
            << "page " << p;
        EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const std::string& m) { return m[0] == '8'; }), 0)
            << "page " << p;
    }
}

TEST(FlowDocumentComments, LayoutModeDecidesWhenCommentsGoOut) {
    struct Case {
        const char* what;
        int mode;
        std::vector<std::string> want;  // comment events, "page" between pages (first two pages)
    };
    const Case cases[] = {
        {"mode 0", 0, {"page", "page"}},
        {"mode 1", 1, {"comment 3 first", "comment 8 second", "comment 9 third", "page", "page"}},
        {"mode 2", 2, {"page", "page"}},
        {"mode 3", 3,
         {"page", "comment 3 first", "{{comment_bb}}3", "area 0", "page", "comment 8 second", "{{comment_bb}}8",
          "area 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleFlowDocument document;
        DocOutputFill(document, 6);
        DocOutputComment(document, 9, "third");
        DocOutputComment(document, 3, "first");
        DocOutputComment(document, 8, "second");
        if (c.mode == 1) document.BeginLayoutMode1();
        if (c.mode == 2) document.BeginLayoutMode2();
        if (c.mode == 3) document.BeginLayoutMode3();
        const std::vector<std::string> events = DocOutputRun(document);
        std::vector<std::string> seen;
        int pages = 0;
        for (const std::string& e : events) {
            if (e == "page" && ++pages > 2) break;
            if (e == "page" || e.rfind("comment ", 0) == 0 || e.rfind("{{comment_bb}}", 0) == 0 ||
                e.rfind("area ", 0) == 0)
                seen.push_back(e);
        }
        EXPECT_EQ(seen, c.want);
    }
}

TEST(FlowDocumentComments, ACommentSignalNeedsAComment) {
    SimpleFlowDocument document;
    DocOutputComment(document, 4, "note");
    DocOutputLog log;
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    std::unique_ptr<SimplePagination> pagination =
        document.CreatePagination(document.CurrentDescription(), &log, nullptr, settings);
    EXPECT_EQ(pagination->EmitCommentSignal(nullptr), 0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(pagination->EmitCommentSignal(document.CommentManager().FindComment(4)), 1);
    EXPECT_EQ(log.events, std::vector<std::string>({"comment 4 note"}));
}

// The report covers the text of every section, counted per family and style.
TEST(FlowDocumentRegistry, FontReportCoversEverySection) {
    SimpleFlowDocument document;
    auto add = [&](const char* family, bool bold, const char* text) {
        StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace(family);
        style.TextStyle()->SetBold(bold);
        document.AddParagraph().InsertTextRun(text, style, ChildPosition::End());
    };
    add("Liberation Serif", false, "ab cd");
    document.AddSection();
    add("Liberation Sans", true, "efg");
    add("Liberation Serif", false, "h");
    const std::shared_ptr<FontReport> report = document.CollectFonts();
    ASSERT_TRUE(report);
    std::vector<std::string> seen;
    for (const FontUsage& usage : report->m_document_fonts)
        seen.push_back(FontDisplayName(usage.m_family, usage.m_style) + " " + std::to_string(usage.m_chars_in_doc));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, std::vector<std::string>({"Liberation Sans Bold 3", "Liberation Serif 5"}));
}

TEST(FlowDocumentRegistry, ElementReferencesAreStableAndForgetDeletedElements) {
    SimpleFlowDocument document;
    SimpleParagraph& a = document.AddParagraph();
    SimpleParagraph& b = document.AddParagraph();
    EXPECT_EQ(document.GetElementReference(&document.RootNode()), nullptr);
    EXPECT_EQ(document.GetElementReference(nullptr), nullptr);
    const ElementReferenceRef ra = document.GetElementReference(&a);
    const ElementReferenceRef rb = document.GetElementReference(&b);
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->m_id, 1u);
    EXPECT_EQ(rb->m_id, 2u);
    EXPECT_EQ(document.GetElementReference(&a), ra);
    EXPECT_EQ(ra->m_element, static_cast<iContentElement*>(&a));
    // A deleted element leaves its holders a reference to nothing, and a
    // new element never takes an identifier below one in use.
    document.DeleteNode(&a);
    EXPECT_EQ(ra->m_element, nullptr);
    EXPECT_EQ(rb->m_element, static_cast<iContentElement*>(&b));
    SimpleParagraph& c = document.AddParagraph();
    EXPECT_EQ(document.GetElementReference(&c)->m_id, 3u);
}

TEST(FlowDocumentRegistry, FontDataListInKeyOrderAndExactLookups) {
    SimpleFlowDocument document;
    auto bytes = [](UInt8 v) { return std::make_shared<const std::vector<UInt8>>(std::vector<UInt8>{v, v}); };
    document.AddEmbeddedFont("Serif Bold", true, false, bytes(1));  // filed as "Serif", bold
    document.AddEmbeddedFont("Sans", false, true, bytes(2));
    document.AddEmbeddedFont("Sans", false, false, nullptr);       // missing
    document.AddEmbeddedFont("Serif", false, false, bytes(3));
    const std::vector<FontDataListEntry> list = document.GetFontDataList();
    ASSERT_EQ(list.size(), 4u);
    const char* names[] = {"Sans", "Sans", "Serif", "Serif"};
    const UInt32 styles[] = {0, 2, 0, 1};
    const int first_byte[] = {-1, 2, 3, 1};
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].m_name, names[i]);
        EXPECT_EQ(list[i].m_style, styles[i]);
        EXPECT_EQ(list[i].m_data ? int(list[i].m_data->front()) : -1, first_byte[i]);
    }
    ASSERT_TRUE(document.FindFontData("Serif", true, false));
    EXPECT_EQ(document.FindFontData("Serif", true, false)->front(), 1);
    EXPECT_FALSE(document.FindFontData("serif", true, false));  // case counts
    EXPECT_FALSE(document.FindFontData("Serif Bold", true, false));
    EXPECT_FALSE(document.FindFontData("Sans", false, false));  // filed without data
}

// The document measures on its own core with the built-in fonts: the
// advance is hb-shape's on the font file of the same family, and a second
// measurement after a pagination of the document is the same.
TEST(FlowDocumentMeasure, TextAdvanceAsHbShapeOnTheSameFace) {
    KZR_REQUIRE_TOOL("hb-shape");
    KZR_REQUIRE_TOOL("fc-match");
    const support::CommandResult file =
        support::RunCommand({"fc-match", "Liberation Serif:style=Regular", "--format=%{file}"});
    if (file.status != 0 || file.output.find("LiberationSerif-Regular") == std::string::npos)
        KZR_SKIP_MISSING("fonts-liberation2");
    SimpleFlowDocument document;
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    const std::string text = "Measured words of a document";
    const TextMeasurement first = document.MeasureText(text, *style.TextStyle());

    const support::HbShapeResult r = support::RunHbShape({file.output, text, 440, "-kern,-liga"});
    ASSERT_TRUE(r.ok) << r.output;
    const Int64 tool = r.TotalAdvance();
    EXPECT_LE(std::llabs(Int64(first.m_advance) - tool), 2) << "ours " << first.m_advance << " tool " << tool;
    EXPECT_GT(first.m_upper, first.m_lower);
    EXPECT_GT(first.m_lower, 0);

    DocOutputFill(document, 3);
    DocOutputRun(document);
    const TextMeasurement again = document.MeasureText(text, *style.TextStyle());
    EXPECT_EQ(again.m_advance, first.m_advance);
    EXPECT_EQ(again.m_upper, first.m_upper);
    EXPECT_EQ(again.m_lower, first.m_lower);
}

// An element measured alone: narrower room gives more lines (a paragraph
// reports no width of its own, at most the room), and measuring leaves the core's state and gives
// the same answer again.
TEST(FlowDocumentMeasure, ElementAloneInTheRoomGiven) {
    SimpleFlowDocument document;
    SimpleParagraph& para = document.AddParagraph();
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Liberation Serif");
    style.TextStyle()->SetFontSize(11);
    std::string text;
    for (int w = 0; w < 40; ++w) text += w ? " measured" : "measured";
    para.InsertTextRun(text, style, ChildPosition::End());
    auto room = [](Int32 width_pt) {
        BoxExtent available;
        available.m_extent[eRightDir] = width_pt * 40;
        available.m_extent[eDownDir] = 700 * 40;
        return available;
    };
    const PaginationState before = document.GetMeasuringContext().m_pagination_state;
    const BoxExtent wide = document.MeasureElement(para, room(400));
    const BoxExtent narrow = document.MeasureElement(para, room(150));
    EXPECT_TRUE(document.GetMeasuringContext().m_pagination_state == before);
    EXPECT_EQ(document.MeasureElement(para, room(150)), narrow);
    EXPECT_GT(wide.Height(), 0);
    // 40 words at 400 pt take 6 lines, at 150 pt about three times as many.
    EXPECT_GT(narrow.Height(), 2 * wide.Height()) << wide.Height() << " " << narrow.Height();
    EXPECT_LE(wide.Width(), 400 * 40);
    EXPECT_LE(narrow.Width(), 150 * 40);
    // The working elements of the measurements are gone.
    EXPECT_EQ(document.StandalonePools().LiveCount(), 0u);
}

}  // namespace
}  // namespace kzr::Layout
