#pragma once
// Spacing accents drawn over or under a letter as glyphs of their own (as
// TeX draws them) joined with that letter into its precomposed character,
// so that a word reads "Guibé", not "Guib´e".
#include <list>

#include "Common/Types.h"

namespace kzr::PDF {

class TRun;
struct GlyphRecord;
struct WordFrag;

// The combining mark a spacing accent stands for; 0 for any other unit.
UInt16 CombiningMarkOfAccent(UInt16 unit) noexcept;

// Whether the accent's box lies over the letter's (under it for a cedilla
// or an ogonek): its middle within the letter's width, above (below) the
// letter's middle height.
bool AccentSitsOnLetter(const GlyphRecord& accent, const GlyphRecord& letter, UInt16 mark) noexcept;

// Joins the last two glyphs of a word in progress when one is a spacing
// accent sitting on the other, a letter: the letter's record stays, with the
// precomposed character and the accent's box. Answers whether it did.
bool ComposeWordEnd(WordFrag& word);

// The same for the last glyph of a run and the first of the run drawn next
// (an accent shown by a text element of its own): the letter's run keeps
// the glyph, the accent's run loses the accent.
bool ComposeAcrossRuns(TRun& previous, TRun& next);

// Joins each spacing accent of the runs (one line, left to right) with the
// letter next to it in reading order that it sits on, when Unicode has a
// precomposed character for the pair: the letter takes that character and
// the accent's box, the accent's record is removed. Runs that write
// nothing are passed over.
void ComposeSpacingAccents(const std::list<TRun*>& runs);
// The same within one run.
void ComposeSpacingAccents(TRun& run);

}  // namespace kzr::PDF
