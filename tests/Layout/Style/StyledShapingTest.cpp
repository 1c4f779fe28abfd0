// Break marks drawn with hidden marks shown, through a whole pagination.
#include "Layout/Style/StyledShaping.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
        if (m_size == kMarkLabelSize)
            for (UInt32 i = 0; i < glyphs.m_count; ++i) m_label_advance += glyphs.m_data[i].m_advance;
        else
            m_other_sizes = true;
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    void SetTextState(const TextState& state) override {
        m_size = state.m_font_size;
        BBoxFindingStream::SetTextState(state);
    }
    void SetDash(const Int32* lengths, UInt32 count) override {
        m_dash.assign(lengths, lengths + count);
        BBoxFindingStream::SetDash(lengths, count);
    }
    void LineTo(Int32 dx, Int32 dy) override {
        if (!m_dash.empty()) {
            m_dashed.push_back(dx);
            m_dashed_with = m_dash;
        }
        BBoxFindingStream::LineTo(dx, dy);
    }
    static constexpr Int32 kMarkLabelSize = 6 * 40;
    int m_page = 0;
    std::map<int, std::string> m_text;
    Int32 m_size = 0;
    bool m_other_sizes = false;  // the line's own text was drawn too
    Int64 m_label_advance = 0;
    std::vector<Int32> m_dash, m_dashed, m_dashed_with;
};

// A page break shows its caption on the page it ends when hidden marks are
// shown, as a small label in a dashed mark, and nothing otherwise.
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
        EXPECT_TRUE(recorder.m_other_sizes);
        if (!shown) {
            EXPECT_EQ(recorder.m_label_advance, 0);
            EXPECT_TRUE(recorder.m_dashed.empty());
            continue;
        }
        // A 6 pt label between two dashes of one length, 144 pt in all,
        // whatever the size of the line's text.
        EXPECT_GT(recorder.m_label_advance, 0);
        EXPECT_EQ(recorder.m_dashed_with, (std::vector<Int32>{30, 30}));
        ASSERT_EQ(recorder.m_dashed.size(), 2u);
        EXPECT_EQ(recorder.m_dashed[0], recorder.m_dashed[1]);
        EXPECT_NEAR(2 * Int64{recorder.m_dashed[0]} + recorder.m_label_advance, 144 * 40, 1);
    }
}

}  // namespace
}  // namespace kzr::Layout
