#pragma once
// Shown text into text visuals: each text element of the content becomes
// one text visual with its characters, font, colours and text settings,
// the pending marks of the engine's marked-content points, a start and an
// end position for every character and a quad for the whole run. The text
// settings are the page's (PageModel/ZQPathPage.h), set by the import from
// the element's graphics state. Settings are untrusted: a font size of 0
// (or a NaN anywhere) must not turn positions into infinities, so every
// position and quad a visual gets is finite.

#include <cstdint>

#include "PageModel/ZQMatrix.h"

namespace kzr::PageModel {

struct ZQCharArray;
struct ZQGState;
struct ZQPage;
struct ZQParseContext;
struct ZQText;
struct ZQTextState;

// Entries the adjusting step works in; text that would need more is left
// as it is.
constexpr std::uint64_t kZQTextWorkEntries = 9356;
// A start and an end that mark an entry as no character of its own.
constexpr float kZQMarkerStartX = 99.0f, kZQMarkerStartY = 98.0f;
constexpr float kZQMarkerEndX = 97.0f, kZQMarkerEndY = 96.0f;

// Makes the text visual of the characters and links it after the page's
// insertion point; the status (0 also when there is nothing to show).
// adjust splits runs whose spacing is wider than the font's space with
// U+FFFC markers; multiByte text takes no word spacing.
int zqTextParse(ZQParseContext* context, const ZQCharArray* chars, int adjust, int multiByte);
// Trm = [size x scaling / 100, 0, 0, size, 0, rise] x text matrix x CTM.
void zqTextRenderMatrix(const ZQGState* gstate, ZQTextState* text);
// The positions and quad of the visual's characters laid out from the
// matrix, whose translation moves to the end of the run.
void zqTextLayoutChars(ZQText* text, ZQMatrix* matrix);
// The current visual's characters copied into the page's pool.
int zqTextOwnChars(ZQPage* page);
void zqTextSetBreakIndex(ZQText* text, std::int32_t value);

}  // namespace kzr::PageModel
