// Content the placement gives up on (nesting past the layout's depth) must
// fail the whole pagination, after the pages laid out before it reached
// the handler, instead of ending it as if the document were complete.
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/PageSetupFixture.h"

namespace kzr::Layout {
namespace {

class PageCounter : public NullContentStream {
public:
    void BeginDocument() override { ++m_begun; }
    void EndDocument() override { ++m_ended; }
    void BeginPage(Int32, Int32) override { ++m_pages; }
    Int32 m_begun = 0, m_ended = 0, m_pages = 0;
};

TEST(PaginationFailure, ContentTooDeepFailsThePaginationAfterThePagesBeforeIt) {
    struct Case {
        const char* what;
        Int32 paragraphs_before;  // short paragraphs ahead of the nested boxes
        Int32 depth;              // boxes nested in each other
        const char* outcome;      // the failure's message, or "" for none
        Int32 pages;
    };
    // Each box takes the placement two levels down.
    const Case cases[] = {
        {"first page", 0, 200, "page 1 could not be placed", 1},
        {"after two full pages", 30, 200, "page 3 could not be placed", 3},
        {"within the depth", 30, 50, "", 3},
    };
    for (const Case& c : cases) {
        SimpleFlowDocument document;
        SetUpPage(document, 300, 200, 20);
        const StyleHandle style = SerifStyle(document, 10);
        for (Int32 i = 0; i < c.paragraphs_before; ++i)
            document.AddParagraph().InsertTextRun("paragraph " + std::to_string(i), style, ChildPosition::End());
        iContentNode* parent = &document.CurrentSection();
        for (Int32 i = 0; i < c.depth; ++i) parent = parent->AddBox(ChildPosition::End());
        ASSERT_NE(parent, nullptr) << c.what;
        parent->AddParagraph(style, ChildPosition::End())->InsertTextRun("deep", style, ChildPosition::End());
        document.AddParagraph().InsertTextRun("after", style, ChildPosition::End());

        PageCounter handler;
        std::string outcome;
        try {
            EXPECT_TRUE(PaginateWithBuiltInFonts(document, handler));
        } catch (const PaginationErrorException& e) {
            outcome = e.GetMessage();
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(handler.m_pages, c.pages) << c.what;
        EXPECT_EQ(handler.m_begun, 1) << c.what;
        EXPECT_EQ(handler.m_ended, 1) << c.what;
    }
}

}  // namespace
}  // namespace kzr::Layout
