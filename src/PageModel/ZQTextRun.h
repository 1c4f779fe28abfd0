#pragma once
// Text runs to PDF text. Consecutive text visuals that look alike are
// combined into one run, and a run becomes TJ arrays: strings of character
// codes separated by position adjustments in thousandths of text space.
//
// Encoding: a code is written only in a font that really encodes it. The
// codes of text stored as Unicode, and any code of 256 or more in a simple
// font, are UTF-16 units: each is mapped through the font's encoding, and a
// unit the font cannot encode goes into a piece of its own in an embedded
// font found for it through the font providers. A unit that no font can
// encode is written nowhere (and counted): never a wrong byte. Characters
// whose display code is U+E501 and split markers are written nowhere, and
// so is text in the engine's control font (breaks, tabs, marks of what no
// font shows): counted as dropped, left to the writer.
//
// Every function takes null and answers null, 0 or an empty result.

#include <cstdint>

#include "PageModel/VqnRect.h"
#include "PageModel/ZQMatrix.h"

namespace kzr::SDF {
class Obj;
}
namespace kzr::PDF {
struct VqnFont;
}

namespace kzr::PageModel {

struct VqnChainBlock;
struct ZQArray;
struct ZQCharArray;
struct ZQDict;
struct ZQPage;
struct ZQString;
struct ZQText;
struct ZQVis;

// Set in a TJ string's word when a character of it was written with two bytes.
constexpr std::uint32_t kZQStringTwoByte = 0x100;
// Adjustments of more than this are written as several numbers when the
// text-export switch is on.
constexpr float kZQTJMaxAdjust = 32767.0f;
// Combining stops before a visual that would take the run past this many
// characters; that visual starts the next run.
constexpr std::uint64_t kZQRunMaxChars = 1u << 20;

// --- The single-font form -------------------------------------------------
// The run that starts at v as one TJ array in v's font, stored in the
// document's scratch dictionary under "TJ Array" and answered from there
// (borrowed from the document), or null. *count receives the number of
// visuals in the run, v included. Characters v's font cannot encode are
// left out of this array: a writer wants zqTextRunToPieces.
SDF::Obj* zqTextRunToTJ(ZQPage* page, ZQText* v, std::int32_t* count);

// Combines the visuals that follow v into v's run and answers the first one
// not combined (null at the end of the chain). With out, the run's
// characters (U+E501 entries removed) go to the caller, from the pool or,
// without one, the heap (zqCharArrayFree).
ZQVis* zqCombineRun(ZQPage* page, ZQText* v, ZQCharArray** out, VqnChainBlock* pool);

// The TJ array of the characters in v's font, carved from the pool.
// inverse is the inverse of v's text matrix. Characters the font cannot
// encode are skipped.
ZQArray* zqBuildTJ(ZQPage* page, ZQText* v, VqnChainBlock* pool, const ZQCharArray* chars, const ZQMatrix* inverse);

// The horizontal distance between (x1, y1) and (x2, y2) once both are mapped
// through m, x1 side minus x2 side, in adjustment units; *spacing receives
// v's character spacing in the same units. zqGapV takes the distance on y.
float zqGapH(const ZQText* v, std::uint16_t code, float* spacing, const ZQMatrix* m, float x1, float x2, float y1,
             float y2);
float zqGapV(const ZQText* v, std::uint16_t code, float* spacing, const ZQMatrix* m, float x1, float x2, float y1,
             float y2);

// 0 when both ExtGState lists hold the same entries up to the same newest
// index (or both are absent), else 1.
int zqExtGStateListsDiffer(ZQDict* const* a, std::int32_t indexA, ZQDict* const* b, std::int32_t indexB);

// --- Pieces: one font each --------------------------------------------------
// A stretch of a run written in one font: select `font` at size 1 with
// horizontal scaling 100, character spacing `charSpacing` and word spacing
// 0, set the text matrix to `matrix` (v's text matrix with its origin moved
// to the piece's first character) and show `tj`. v's text matrix already
// holds the font size, the horizontal scaling, the rise and the CTM the
// text was read under, and the positions of the characters include the
// rise: write no rise. Word spacing is carried by the adjustments. The
// matrix maps into the space the page's visuals live in (the page's user
// space): written where another CTM is in force, undo that CTM first. The
// render mode and colours are v's, the same for every piece of the run.
struct ZQTJPiece {
    PDF::VqnFont* font;
    // A free-standing COS array owned by the piece.
    SDF::Obj* tj;
    ZQMatrix matrix;
    // Page-space start of the first character written.
    VqnPoint start;
    // The characters of the run (indices into ZQTJRun::chars) it writes.
    std::uint64_t first;
    std::uint64_t count;
    float charSpacing;
    // A string of it holds two-byte codes.
    std::uint8_t twoByte;
    // The font is not v's: it was found through the providers.
    std::uint8_t substitute;
};

struct ZQTJRun {
    // Visuals in the run, v included, and the first one after it (or null).
    std::int32_t visCount;
    ZQVis* next;
    // The run's characters (heap).
    ZQCharArray* chars;
    std::uint32_t pieceCount;
    ZQTJPiece* pieces;
    // Characters no font could encode, written nowhere.
    std::uint64_t dropped;
};

// The run that starts at v, as pieces in document order. 0 or a status;
// on failure the run is left empty. A run whose characters are all dropped
// or skipped has no pieces and still gives its visual count.
int zqTextRunToPieces(ZQPage* page, ZQText* v, ZQTJRun* run);
// Frees what the run owns and zeroes it.
void zqTJRunFree(ZQTJRun* run);

// --- Encoding ---------------------------------------------------------------
// How one character is written in font: its code in *out and 1 or 2 bytes
// answered, *twoByte set when the string must be marked two-byte; 0 when
// the font cannot encode it (a synthetic font encodes nothing). With
// codeIsUnicode, and for any code of 256 or more in a simple font, the code
// is a UTF-16 unit mapped through the font's encoding.
int zqTextEncodeIn(PDF::VqnFont* font, int codeIsUnicode, std::uint16_t code, std::uint32_t* out,
                   std::uint8_t* twoByte);

}  // namespace kzr::PageModel
