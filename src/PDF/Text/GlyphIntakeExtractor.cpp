// The extractor's glyph intake: its word, run state, counters, ActualText
// span and character collector handed to the intake operations.
#include "PDF/Text/AccentComposition.h"
#include "PDF/Text/GlyphIntake.h"
#include "PDF/Text/LayoutBuilder.h"
#include "PDF/Text/TextChars.h"
#include "PDF/Text/TextExtractorImpl.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

void TextExtractorImpl::AddGlyphToWord(const RectRecord& box, const Quad& quad, const Quad& sel_quad, UInt16 unit,
                                       Int32 offset, double baseline, bool append) {
    WordFrag::AddGlyph(m_word, box, quad, sel_quad, unit, offset, m_glyph_index, baseline, append);
    // An accent drawn beside its letter in the same word joins it at once;
    // ActualText gives its units glyph by glyph, so its glyphs stay.
    if (append && !m_in_actual_text) ComposeWordEnd(m_word);
}

void TextExtractorImpl::FlushWord(BlockPtr& run_holder) {
    // Mirrored, each glyph went in front of the word, so that it reads right
    // to left; an Arabic-Indic number still reads left to right.
    if (m_right_to_left) {
        ReverseArabicNumbers(m_word.m_glyphs.begin(), m_word.m_glyphs.end(),
                             [](const GlyphRecord& glyph) { return glyph.m_char; });
    }
    kzr::PDF::FlushWord(m_word, run_holder, m_run_state, m_next_run_id, m_element_count);
}

void TextExtractorImpl::ApplyActualText() {
    // Glyphs repeated for surplus units count against the page like drawn
    // ones: a compressed content stream can hold many long spans.
    const Int64 budget = m_max_page_glyphs > m_page_glyphs ? m_max_page_glyphs - m_page_glyphs : 0;
    const ActualTextGrowth growth =
        kzr::PDF::ApplyActualText(ActualTextState{m_use_actual_text, m_right_to_left, m_in_actual_text,
                                                  m_actual_text, m_builder.m_join_target},
                                  budget);
    m_page_glyphs += growth.m_added;
    if (growth.m_dropped > 0) NoteDroppedGlyphs(growth.m_dropped);
}

void TextExtractorImpl::RecordCharUse(UInt32 font_object_number, UInt16 code) {
    kzr::PDF::RecordCharUse(m_codes_seen, mp_char_collector, font_object_number, code);
}

}  // namespace kzr::PDF
