#pragma once
// Text lines and galleys. A galley (a group of sub-kind 5) owns a chain of
// text lines; each line holds an ordered array of one-character text
// visuals. Galleys threaded into a story share one chain, which runs on
// from the last line of one galley into the first line of the next.
// Paragraphs are runs of lines ending with a paragraph break, and the
// paragraph's style hangs on that break. A position is (line, index):
// index 0 is before the first character, index == count after the last.
//
// Plain records; every operation takes null. Walks along a chain stop after
// kZQTLMaxWalk steps, so a chain that loops (links are never read from a
// file, but a bug should not hang) ends the walk instead.

#include <cstdint>

#include "PageModel/VqnRect.h"

namespace kzr::PDF {
struct VqnFont;
}

namespace kzr::PageModel {

struct VqnBuffer;
struct ZQColour;
struct ZQDict;
struct ZQGalley;
struct ZQPage;
struct ZQText;
struct ZQVis;
using ZQParaStyle = ZQDict;

// Codes with a fixed meaning in lines (a character's first entry). 1, 10
// and 13 are breaks only in a synthetic font.
constexpr std::uint16_t kZQTLBreakNoFeed = 1;
constexpr std::uint16_t kZQTLTab = 9;
constexpr std::uint16_t kZQTLParaBreak = 10;
constexpr std::uint16_t kZQTLLineBreak = 13;
constexpr std::uint16_t kZQTLSpace = 32;
constexpr std::uint16_t kZQTLMarkLtr = 8206;
constexpr std::uint16_t kZQTLMarkRtl = 8207;

// Steps any walk along a line chain takes at most.
constexpr std::int64_t kZQTLMaxWalk = 1 << 22;

// The size an empty line of unknown size is laid out with.
constexpr float kZQTLDefaultSize = 12.0f;

struct ZQTLine {
    // The page whose pool holds the characters.
    ZQPage* page;
    // Holds the character pointers; characters points into it.
    VqnBuffer* buffer;
    ZQText** chars;
    std::int32_t count;
    // Covers the characters up to the last visible one.
    VqnQuad quad;
    // The quad's rectangle in the page's unrotated coordinates.
    VqnRect box;
    // The union of every full box the line has had.
    VqnRect damageBox;
    // The whole line, trailing blanks included.
    VqnRect fullBox;
    // The left edge of an empty line.
    float startX;
    // The translation given to the first character typed into an empty
    // line; originY goes to every typed character.
    float originX;
    float originY;
    // Baseline of an empty line.
    float baseline;
    // Text size of an empty line; 0 until known.
    float size;
    std::uint8_t modified;
    std::uint8_t needsLayout;
    ZQGalley* galley;
    // The chain; it may cross galleys.
    ZQTLine* prev;
    ZQTLine* next;
};

// A selection inside a galley's chain: a line of the galley, the first and
// last selected characters and the number of characters expected.
struct ZQTLSelection {
    ZQTLine* line;
    ZQText* start;
    ZQText* end;
    std::int32_t expected;
};

// --- Lines and galleys ------------------------------------------------------
// A new empty line of the galley, from the page's galley pool, with its
// pointer buffer; unlinked. Null with the status.
ZQTLine* zqTLCreate(ZQPage* page, ZQGalley* galley);
// Makes a galley after the page's last top-level visual, with a new galley
// number, on the page's galley list, holding one empty line whose origin,
// start x and baseline are (x, y) and whose size is size (0: not known).
// The status; the galley in *out.
int zqPageNewGalley(ZQPage* page, float x, float y, float size, ZQGalley** out);
// Frees the lines of a galley copied out of a page (heap lines): each
// line's pointer buffer and record. The characters are the galley's children.
void zqGalleyFreeLines(ZQGalley* galley);

// --- Lookups ----------------------------------------------------------------
// A break: code 1, 10 or 13 in a synthetic font.
int zqTLIsBreak(const ZQText* text);
// A paragraph break: code 10 in a synthetic font.
int zqTLIsParaBreak(const ZQText* text);
// Index clamped to count - 1; an empty line or a negative index: status
// 19 and null.
ZQText* zqTLGetChar(ZQTLine* line, std::int32_t index);
// The Unicode of the character (0 from the font gives 0xE501); 0 outside
// the line.
std::uint16_t zqTLUnicodeAt(ZQTLine* line, std::int32_t index);
int zqTLIsSoftHyphenAt(ZQTLine* line, std::int32_t index);
// The line has characters and the last is a break 10 in a synthetic font.
int zqTLEndsParagraph(const ZQTLine* line);
ZQTLine* zqTLChainFirst(ZQTLine* line);
ZQTLine* zqTLChainLast(ZQTLine* line);
ZQTLine* zqGalleyLastLine(ZQGalley* galley);
// The galley's last line with characters, else its first line.
ZQTLine* zqGalleyLastNonEmptyLine(ZQGalley* galley);
// a's next becomes b and b's previous a; a line linked to itself: nothing.
void zqTLLink(ZQTLine* a, ZQTLine* b);
// The first line with characters of the paragraph holding the line.
ZQTLine* zqTLParagraphFirstLine(ZQTLine* line);
// The first line with characters after the paragraph's end; null for none.
ZQTLine* zqTLNextParagraph(ZQTLine* line);
// 1 when a character of the line or of a line after it in the chain has a
// right-to-left level.
int zqTLChainHasRtl(const ZQTLine* line);

// --- Stepping (1 on success, 0 when the step runs off the chain; the
// outputs then keep (line, pos)) -------------------------------------------
int zqTLPrevPos(ZQTLine* line, std::int32_t pos, ZQTLine** lineOut, std::int32_t* indexOut);
int zqTLNextPos(ZQTLine* line, std::int32_t pos, ZQTLine** lineOut, std::int32_t* indexOut);
int zqTLNextUndeletedPos(ZQTLine* line, std::int32_t pos, ZQTLine** lineOut, std::int32_t* indexOut);
// Moves a position off empty lines and back from beyond a line's end. A
// galley found to hold no character at all gets the document's "Para"
// styles and a paragraph break. The status.
int zqTLNormalisePos(ZQTLine** line, std::int32_t* index);
// The line and index of the character: the story of the line's galley
// first, then every live page of the document; normalised. Null and 0
// when not found.
ZQTLine* zqTLFindChar(ZQTLine* line, const ZQText* text, std::int32_t* index);

// --- Paragraph styles (through the paragraph's break) ---------------------
// The first break 1 or 10 of the run of breaks ending the paragraph.
ZQText* zqTLParagraphEnd(ZQTLine* line);
// The paragraph end's style when it is a dictionary.
ZQParaStyle* zqTLParaStyle(ZQTLine* line);
float zqTLGetStyleReal(ZQTLine* line, const char* key);
// Rounded to three decimals; a shared named style is first replaced by a
// derived one. Nothing changes when the inherited value is the same.
int zqTLSetStyleReal(ZQTLine* line, const char* key, float value);
int zqTLSetStyleName(ZQTLine* line, const char* key, const char* name);
// "Fill" (gray 0 without one) and "Stroke" (kind 0 without one).
void zqTLParaColours(ZQTLine* line, ZQColour* fill, ZQColour* stroke);
int zqTLSetParaStyle(ZQTLine* line, ZQParaStyle* style);
// An empty line with a buffer gets one break 10 in "Times New Roman" 12 at
// its origin, with a paragraph style for that font and size.
int zqTLDefaultParagraph(ZQTLine* line);

// --- Line maintenance -------------------------------------------------------
// Lays out the quad, box, full box and damage box, and the line-end marks.
void zqTLLayout(ZQTLine* line);
// Each render byte becomes set | (old & ~clear); a change needs layout.
void zqTLSetRenderBits(ZQTLine* line, std::uint8_t clear, std::uint8_t set);
// Chain operations, from the given line on.
void zqTLHideControls(ZQTLine* line);
void zqTLClearWordSpacing(ZQTLine* line);
// From the chain's first line: every pointer buffer freed, counts cleared.
void zqTLFreeBuffers(ZQTLine* line);
// Cuts the links between the galley's lines and other galleys' lines.
void zqGalleyCutChain(ZQGalley* galley);
// Copies every character not in the page's pool into it, in the visual
// chain in place of the original. The status (the page's on a pool
// failure; what moved stays moved).
int zqTLMakePageResident(ZQTLine* line);

// --- Galleys ----------------------------------------------------------------
std::int32_t zqGalleyChangeLevel(const ZQGalley* galley);
// -1: one more than now. Crossing between 0 and above raises the page's
// edit count and prepares the page's writer again. The status.
int zqGalleySetChangeLevel(ZQGalley* galley, std::int32_t level);
// Made on first use: "Type" "Galley", "ID" the galley number.
ZQDict* zqGalleyDict(ZQGalley* galley);
// Takes the galley out of its story; the story's first line (or the line
// after the galley, or null when the galley was the whole story). The
// story's galley boxes are joined into the global story box.
ZQTLine* zqGalleyUnthread(ZQGalley* galley);
int zqGalleyRecordRemoval(ZQGalley* galley);
// A galley is unthreaded and its removal recorded; another group passes
// the request on to its child groups. The status.
int zqGroupUnthreadGalleys(ZQVis* group);

// --- Selections and insertion sources --------------------------------------
std::int32_t zqTLSelectionLength(const ZQTLSelection* selection);
// 1 with the position after the selection's end, 0 for nothing.
int zqTLSelectionEnd(ZQTLSelection* selection, ZQTLine** lineOut, std::int32_t* indexOut);
// The font for text typed at (line, pos), through the document's
// replacement list; *size gets its size (0 first). pos -1: null.
PDF::VqnFont* zqTLInsertFont(ZQTLine* line, std::int32_t pos, ZQTLSelection* selection, float* size);
// The character typed text at (line, pos) takes its style from; *unshown
// (cleared first) gets a character its font cannot show that was met.
ZQText* zqTLStyleSource(ZQTLine* line, std::int32_t pos, ZQText** unshown);

}  // namespace kzr::PageModel
