#pragma once
// Named limits of text extraction. Every byte of a page is untrusted: these
// bound what one page can make the extractor keep or walk, whatever the
// content claims. Stages that add a bound put its constant here, with a
// line on why the value.
#include "Common/Types.h"

namespace kzr::PDF {

// Glyphs one page may turn into glyph records. A glyph record with its share
// of word, run, line and result storage costs well under 1 KiB, so the
// limit keeps one page under about 400 MiB; dense real pages (maps, tables
// in 4 pt type) stay below 100,000 glyphs. Glyphs past it are dropped and
// counted (TextExtractorImpl::GetDroppedGlyphCount), with one warning.
constexpr Int64 kMaxPageGlyphs = 500000;

// Form XObjects nested inside each other while a page is read. The
// visited-form set stops cycles; this stops a long chain of distinct forms
// from using the stack up (every level is a recursive call).
constexpr Int32 kMaxFormDepth = 64;

// Clip rectangles kept for graphics-state saves. Unmatched q operators would
// otherwise grow the clip stack by one entry each; saves past the limit are
// only counted, and their restores pop nothing (the content reader bounds
// its own state stack the same way).
constexpr Int64 kMaxClipDepth = 4096;

// Image regions recorded per page for the hidden-text test and image zones.
// Each is a small record; a page that draws an image millions of times
// keeps only the first ones.
constexpr Int64 kMaxPageFigures = 20000;

// UTF-16 units of one /ActualText replacement that are kept; longer texts
// are cut. A replacement stands for a few drawn glyphs, so this is generous.
constexpr Int32 kMaxActualTextUnits = 65536;

}  // namespace kzr::PDF
