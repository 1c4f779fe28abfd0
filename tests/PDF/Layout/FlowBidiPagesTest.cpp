// Right-to-left paragraphs paginated into PDF pages by the flow output and
// read back by pdftotext, which puts each line's glyphs back into reading
// order from where they stand on the page: a line drawn in visual order
// reads as the paragraph's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

class FlowBidiPages : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Norvance::Initialize(); }
    static void TearDownTestSuite() { Norvance::Terminate(); }
};

// The words of `text` (split at spaces), all of them; the embedding marks pdftotext puts around a
// right-to-left line (U+202A to U+202E, U+200E, U+200F) are not part of them.
std::vector<std::string> FlowBidiWords(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        const bool mark = i + 2 < raw.size() && static_cast<unsigned char>(raw[i]) == 0xE2 &&
                          static_cast<unsigned char>(raw[i + 1]) == 0x80 &&
                          ((static_cast<unsigned char>(raw[i + 2]) >= 0xAA && static_cast<unsigned char>(raw[i + 2]) <= 0xAE) ||
                           static_cast<unsigned char>(raw[i + 2]) == 0x8E || static_cast<unsigned char>(raw[i + 2]) == 0x8F);
        if (mark) {
            i += 2;
            continue;
        }
        text.push_back(raw[i]);
    }
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n' || c == '\f') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return words;
}

TEST_F(FlowBidiPages, HebrewAndArabicLinesReadInTheirOrder) {
    KZR_REQUIRE_TOOL("pdftotext");
    if (Layout::BuiltInFontData().m_box_data == nullptr) KZR_SKIP_MISSING("fonts-dejavu-core (the built-in box fonts)");
    struct Case {
        const char* name;
        const char* words;
    } cases[] = {
        {"hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D \xD7\x98\xD7\x95\xD7\x91 "
                   "\xD7\x9E\xD7\x90\xD7\x93 \xD7\x91\xD7\x95\xD7\xA7\xD7\xA8 \xD7\x90\xD7\xA8\xD7\xA5"},
        {"arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x83\xD9\x85 \xD9\x81\xD9\x8A "
                   "\xD8\xA7\xD9\x84\xD9\x85\xD8\xAF\xD9\x8A\xD9\x86\xD8\xA9 \xD9\x83\xD8\xA8\xD9\x8A\xD8\xB1\xD8\xA9"},
    };
    support::ScratchDir dir("kzr-flowbidipages");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout::SimpleFlowDocument document;
        Layout::SetUpPage(document, 300, 150, 20);
        Layout::SimpleParagraphStyle paragraph_style;
        paragraph_style.SetDisplayRtl(true);
        Layout::SimpleParagraph& para = document.AddParagraph(&paragraph_style);
        Layout::StyleHandle style = Layout::FaceStyle(document, "DejaVu Sans", 12);
        // The same words over and over: lines of a few words each, over two pages.
        std::string text;
        for (int i = 0; i < 16; ++i) text += (text.empty() ? "" : " ") + std::string(c.words);
        para.InsertTextRun(text, style, Layout::ChildPosition::End());

        PDFDoc doc = flowtext::EmptyDocument();
        bool finished = false;
        EXPECT_GE(flowtext::PaginateIntoPDF(document, doc, &finished), 2u);
        ASSERT_TRUE(finished);
        const std::string path = flowtext::SaveDocument(doc, dir, std::string(c.name) + ".pdf");
        const support::CommandResult read = support::RunCommand({"pdftotext", "-enc", "UTF-8", path, "-"});
        ASSERT_EQ(read.status, 0) << read.output;
        // Every word once, in the paragraph's order, across lines and pages.
        EXPECT_EQ(FlowBidiWords(read.output), FlowBidiWords(text)) << read.output;
    }
}

}  // namespace
}  // namespace kzr::PDF
