// Break marks drawn with hidden marks shown, through a whole pagination.
#include "Layout/Style/StyledShaping.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Common/UnicodeUtils.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "SerifDocument.h"

namespace kzr::Layout {
namespace {

// The characters drawn on each page, as UTF-8, in drawing order.
class PageCharacters : public BBoxFindingStream {
public:
    void BeginPage(Int32 width, Int32 height) override {
        ++m_page;
        BBoxFindingStream::BeginPage(width, height);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            char bytes[4];
            const UInt32 c = static_cast<UInt32>(glyphs.m_data[i].m_character);
            m_text[m_page].append(bytes, Uni::CodePoint_to_UTF8_Multi(c, bytes, sizeof bytes));
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    int m_page = 0;
    std::map<int, std::string> m_text;
};

// A page break shows its caption on the page it ends when hidden marks are
// shown, and nothing otherwise.
TEST(BreakMarks, APageBreakShowsItsCaptionWithHiddenMarks) {
    if (!test::SerifDocument::HaveFonts()) GTEST_SKIP() << "no built-in font packs";
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        test::SerifDocument doc;
        doc.document.PaginationOptions().SetShowHiddenMarks(shown);
        doc.paragraph.InsertTextRun("A", doc.text, ChildPosition::End());
        doc.paragraph.InsertSignal(SignalPageBreak, ChildPosition::End());
        doc.paragraph.InsertTextRun("B", doc.text, ChildPosition::End());
        PageCharacters recorder;
        ASSERT_TRUE(doc.Paginate(recorder));
        ASSERT_EQ(recorder.m_page, 2);
        // Its no-break space may reach the output as a plain space.
        const auto captioned = [](const std::string& page) {
            const std::size_t at = page.find("Page");
            return at != std::string::npos && page.find("Break", at) != std::string::npos;
        };
        EXPECT_EQ(captioned(recorder.m_text[1]), shown) << recorder.m_text[1];
        EXPECT_FALSE(captioned(recorder.m_text[2])) << recorder.m_text[2];
        EXPECT_NE(recorder.m_text[2].find('B'), std::string::npos);
    }
}

}  // namespace
}  // namespace kzr::Layout
