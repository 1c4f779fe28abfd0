// Tabs and list labels through pagination into a PDF page, read back by
// pdftotext -bbox: where right, centred and left list labels sit on a
// hanging first line and where the text after their tab starts, a stop on an
// indented line, and a justified line with a tab that still reaches the
// right margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/TabStops.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Layout/BBoxWords.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using TabPagesWord = flowtext::BBoxWord;

// The first page's words as pdftotext -bbox gives them.
std::vector<TabPagesWord> TabPagesWords(const std::string& html) {
    const std::vector<flowtext::BBoxPage> pages = flowtext::ReadBBoxPages(html);
    // Output with no page gives an empty list, which the test's first assertion reports, instead
    // of indexing pages[0] out of range.
    return pages.empty() ? std::vector<TabPagesWord>() : flowtext::BBoxPageWords(pages[0]);
}

// The result points into `words`, so that vector must outlive it unchanged. The first match wins,
// so a word looked up should occur once on the page, as "Total" and "Before" do. Null means the
// word was not found.
const TabPagesWord* TabPagesFind(const std::vector<TabPagesWord>& words, const std::string& text) {
    for (const TabPagesWord& w : words)
        if (w.text == text) return &w;
    return nullptr;
}

// Holds one document per test: paragraphs are added first, then PaginateAndRead lays out and reads
// back everything at once. The library is started and ended once for the whole suite.
class FlowTabPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
    void SetUp() override {
        if (!support::HaveTool("pdftotext")) KZR_SKIP_MISSING("pdftotext (poppler-utils)");
        // Runs and list labels share this one style, so their word boxes have the same height and
        // their tops can be compared.
        m_text = m_document.StyleManager().NewTextStyle();
        m_text.TextStyle()->SetFontFace("Liberation Serif");
        m_text.TextStyle()->SetFontSize(11);
    }

    // A paragraph of `parts` with a tab between two parts.
    Layout::SimpleParagraph& Paragraph(const Layout::SimpleParagraphStyle& style, const std::vector<std::string>& parts) {
        Layout::SimpleParagraph& para = m_document.AddParagraph(&style);
        for (size_t i = 0; i < parts.size(); ++i) {
            // The tab goes before every part but the first: two parts give text, tab, text, and a
            // single part gives no tab.
            if (i) para.InsertSignal(Layout::SignalTab, Layout::ChildPosition::End());
            para.InsertTextRun(parts[i], m_text, Layout::ChildPosition::End());
        }
        return para;
    }
    // A list item labelled `label`, its level justified by `justification`, a tab after the label.
    void ListItem(const Layout::SimpleParagraphStyle& style, const std::string& label, UInt8 justification,
                  const std::string& text) {
        // A single part, so the paragraph's own content holds no tab; the one after the label
        // comes from the level's separator.
        Layout::SimpleParagraph& para = Paragraph(style, {text});
        Layout::StyleHandle list = m_document.StyleManager().NewListStyle();
        Layout::iListStyle::iLevel& level = list.ListStyle()->GetOrCreateLevel(0);
        level.SetJustification(justification);
        level.SetSeparator("\t");
        auto item = std::make_unique<Layout::SimpleListItemInfo>(nullptr, &para);
        item->SetListStyleOverride(list);
        item->SetLabel(label);
        item->SetLabelTextStyle(m_text);
        // The item is filled in before this line because the move leaves `item` null. The
        // paragraph takes it over, while the item itself points back at the paragraph.
        para.SetListItemInfo(std::move(item));
    }
    std::vector<TabPagesWord> PaginateAndRead() {
        Layout::iSectionDescription& d = m_document.CurrentDescription().DescriptionForEdit(&m_document.CurrentSection());
        // With 72 pt margins the text area runs from x 72 to 540, 468 pt wide. The test repeats 72
        // and 612 in its expectations, so change them together.
        d.SetPageSize(612, 792);
        d.SetMargins(72, 72, 72, 72);
        PDFDoc doc = flowtext::EmptyDocument();
        if (flowtext::PaginateIntoPDF(m_document, doc) == 0) return {};
        const std::string path = flowtext::SaveDocument(doc, m_dir, "tabs.pdf");
        const support::CommandResult r = support::RunCommand({"pdftotext", "-bbox", path, "-"});
        // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning
        // void; whatever was printed is still parsed.
        EXPECT_EQ(r.status, 0) << r.output;
        return TabPagesWords(r.output);
    }

    Layout::SimpleFlowDocument m_document;
    Layout::StyleHandle m_text;
    support::ScratchDir m_dir{"kzr-flowtabs"};
};

TEST_F(FlowTabPages, LabelsStopsAndJustifiedTabLinesSitWhereTheirRulesSay) {
    // Start indent 36 pt, the first line hanging to 18 pt; stops every 36 pt.
    Layout::SimpleParagraphStyle hanging;
    hanging.SetStartIndent(36);
    hanging.SetTextIndent(-18);
    hanging.SetDefaultTabStop(36);
    ListItem(hanging, "1.", 2, "RightLabel");
    ListItem(hanging, "2.", 3, "CentreLabel");
    ListItem(hanging, "3.", 1, "LeftLabel");
    Layout::SimpleParagraphStyle indented;
    indented.SetStartIndent(36);
    Layout::Tab stop;
    stop.SetAlignment(1);
    // Forty units to the point: 12000 is 300 pt. It counts from the margin and not from the 36 pt
    // indent, so "Total" is expected at 72 + 300 = 372, not 408.
    stop.SetPosition(300 * 40);
    indented.AddTab(stop);
    Paragraph(indented, {"Item", "Total"});
    Layout::SimpleParagraphStyle justified;
    justified.SetJustification(4);
    justified.AddTab(stop);
    std::string words;
    // About 340 characters, far more than the 168 pt between the stop and the right margin, so the
    // paragraph wraps and its first line is not its last, which justification would normally leave
    // unstretched.
    for (int i = 0; i < 40; ++i) words += std::string(i ? " " : "") + (i % 3 ? "justified" : "words");
    Paragraph(justified, {"Before the stop", words});

    const std::vector<TabPagesWord> page = PaginateAndRead();
    ASSERT_FALSE(page.empty());
    const double margin = 72, label_at = margin + 18, text_at = margin + 36;
    struct Label {
        const char* label;
        const char* text;
        int justification;
    } labels[] = {{"1.", "RightLabel", 2}, {"2.", "CentreLabel", 3}, {"3.", "LeftLabel", 1}};
    for (const Label& l : labels) {
        SCOPED_TRACE(l.text);
        const TabPagesWord* label = TabPagesFind(page, l.label);
        const TabPagesWord* text = TabPagesFind(page, l.text);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(text, nullptr);
        // The point of the label that its justification pins: right edge for 2, middle for 3, left
        // edge for 1. All three must fall at 72 + 18 = 90.
        const double at = l.justification == 2   ? label->x_max
                          : l.justification == 3 ? (label->x_min + label->x_max) / 2
                                                 : label->x_min;
        EXPECT_NEAR(at, label_at, 0.2);
        EXPECT_NEAR(text->x_min, text_at, 0.2);
        EXPECT_NEAR(label->y_min, text->y_min, 0.01);
    }
    const TabPagesWord* total = TabPagesFind(page, "Total");
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(total->x_min, margin + 300, 0.2);
    // The justified paragraph's first line: its last word reaches the right margin.
    const TabPagesWord* before = TabPagesFind(page, "Before");
    ASSERT_NE(before, nullptr);
    double line_end = 0;
    // Only words whose top equals that of "Before" count, so a later line that reaches the margin
    // cannot hide a short first one. Exact comparison works because the line has one font and
    // size.
    for (const TabPagesWord& w : page)
        if (w.y_min == before->y_min) line_end = std::max(line_end, w.x_max);
    EXPECT_NEAR(line_end, 612 - margin, 0.2);
}

}  // namespace
}  // namespace kzr::PDF
