// The extractor's glyph intake works on the extractor's own state: its word,
// run state and counters, the builder's ActualText join target and its
// character collector.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF {
namespace {

// The converter's view of the extractor: it may add glyphs to the word.
struct IntakeExtractor : TextExtractorImpl {
    using TextExtractorImpl::AddGlyphToWord;
};

Quad IntakeExtractorQuad(const Rect& r) { return Quad(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2); }

// The extractor's current run after its word of the given glyphs, glyph i
// over [i, i + 1].
BlockPtr IntakeRunOf(IntakeExtractor& extractor, const std::u16string& glyphs) {
    BlockPtr holder;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const Rect box(double(i), 0, double(i) + 1, 10);
        const Quad quad = IntakeExtractorQuad(box);
        extractor.AddGlyphToWord(RectRecord{box, 0}, quad, quad, glyphs[i], Int32(i), 0.5, true);
        ++extractor.m_glyph_index;
    }
    extractor.FlushWord(holder);
    return holder;
}

TEST(GlyphIntakeExtractorTest, WordsBecomeRunsNumberedByTheExtractor) {
    IntakeExtractor extractor;
    extractor.m_run_state.m_page_font_size = 9;
    extractor.m_element_count = 12;
    extractor.m_next_run_id = 3;
    extractor.m_glyph_index = 40;
    BlockPtr holder = IntakeRunOf(extractor, u"ab");
    ASSERT_NE(holder, nullptr);
    const TRun& run = static_cast<const TRun&>(*holder);
    EXPECT_EQ(run.m_first_index, 3u);
    EXPECT_EQ(extractor.m_next_run_id, 4u);
    EXPECT_EQ(run.m_element_index, 12u);
    EXPECT_EQ(run.m_size, 9.0);
    ASSERT_EQ(run.m_frags.size(), 1u);
    EXPECT_EQ(run.m_frags.front().m_glyphs[0].m_glyph_index, 40);
    EXPECT_EQ(run.m_frags.front().m_glyphs[1].m_glyph_index, 41);
    EXPECT_TRUE(extractor.m_word.m_glyphs.empty());
}

TEST(GlyphIntakeExtractorTest, ActualTextGoesOntoTheBuildersJoinTarget) {
    IntakeExtractor extractor;
    BlockPtr holder = IntakeRunOf(extractor, u"\xFB01");
    TRun& run = static_cast<TRun&>(*holder);
    extractor.m_builder.m_join_target = &run;
    extractor.m_in_actual_text = true;
    extractor.m_actual_text = UString("fi");
    extractor.ApplyActualText();
    ASSERT_EQ(run.m_frags.front().m_glyphs.size(), 2u);
    EXPECT_EQ(run.m_frags.front().m_glyphs[0].m_char, 'f');
    EXPECT_EQ(run.m_frags.front().m_glyphs[1].m_char, 'i');
    EXPECT_EQ(run.m_glyph_count, 2);
    EXPECT_EQ(extractor.m_builder.m_join_target, nullptr);
    EXPECT_FALSE(extractor.m_in_actual_text);
    EXPECT_TRUE(extractor.m_actual_text.Empty());
    EXPECT_EQ(extractor.GetDroppedGlyphCount(), 0);

    // Without a join target the span only closes.
    TextExtractorImpl bare;
    bare.m_in_actual_text = true;
    bare.m_actual_text = UString("x");
    bare.ApplyActualText();
    EXPECT_FALSE(bare.m_in_actual_text);
    EXPECT_TRUE(bare.m_actual_text.Empty());
}

TEST(GlyphIntakeExtractorTest, CharacterCodesGoToTheCallersCollector) {
    TextExtractorImpl extractor;
    extractor.RecordCharUse(5, 65);  // no collector yet
    std::map<UInt32, std::vector<UInt16>> collector;
    extractor.mp_char_collector = &collector;
    for (UInt16 code : {65, 66, 65}) extractor.RecordCharUse(5, code);
    EXPECT_EQ(collector[5], (std::vector<UInt16>{65, 66}));
}

}  // namespace
}  // namespace kzr::PDF
