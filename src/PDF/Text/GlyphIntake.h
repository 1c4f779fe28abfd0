#pragma once
// Glyph intake: how the text element processing stores what it decided about
// each glyph. Glyph records gather in the word in progress (WordFrag::AddGlyph
// in Block.h), a finished word moves into the current run (FlushWord), the
// end of an ActualText span puts the replacement characters onto the glyphs
// that were drawn (ApplyActualText), and each font's character codes are
// reported once to an optional collector (RecordCharUse).
//
// The state these work on belongs to the extractor and is passed in; nothing
// here keeps state of its own. Allocation failures propagate.
#include <map>
#include <set>
#include <vector>

#include "Common/Types.h"
#include "Common/UString.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/TRunState.h"

namespace kzr::PDF {

// Font object number -> the character codes already reported for it.
using CodesSeen = std::map<UInt32, std::set<UInt16>>;
// Font object number -> its distinct character codes in first-use order.
using CharCollector = std::map<UInt32, std::vector<UInt16>>;

// The word flags of a fragment whose ActualText replacement is all
// whitespace: spaces on both sides, and nothing of its own to write.
constexpr UInt8 kWhitespaceActualTextFlags =
    WordFrag::e_break_before | WordFrag::e_break_after | WordFrag::e_run_writes_nothing;

// Moves word into the run of holder and empties word (flags 0, no glyph;
// its first storage block kept). An empty word does nothing. An empty holder
// first gets a new run made from state, numbered next_run_id (which is then
// incremented) and recording element_count as its element. A holder that
// holds a block other than a run fails.
void FlushWord(WordFrag& word, BlockPtr& holder, const TRunState& state, UInt64& next_run_id,
               UInt64 element_count);

// The state of an open ActualText span, as the extractor holds it.
struct ActualTextState {
    bool m_use_actual_text = true;
    bool m_right_to_left = false;
    bool& m_in_actual_text;
    UString& m_actual_text;
    // The run that took the span's runs (the builder's); not owned.
    TRun*& m_join_target;
};

// Glyph records an ActualText span added for its surplus units, and the
// surplus units left without one because the budget ran out.
struct ActualTextGrowth {
    Int64 m_added = 0;
    Int64 m_dropped = 0;
};

// Ends the span. When ActualText is used, a span is open and a run took its
// glyphs, that run's fragments become one whose glyphs carry the replacement
// text (in visual order) one unit each: surplus glyphs are dropped, and each
// surplus unit repeats the last glyph while budget (glyph records the page
// may still make) lasts. In every case the span is closed: no span open, its
// text empty, no join target.
ActualTextGrowth ApplyActualText(const ActualTextState& span, Int64 budget);

// Reports code of the font with the given object number to collector, once
// per font and code, in first-use order. A null collector does nothing.
void RecordCharUse(CodesSeen& seen, CharCollector* collector, UInt32 font_object_number, UInt16 code);

}  // namespace kzr::PDF
