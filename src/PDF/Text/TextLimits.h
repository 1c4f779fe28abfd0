#pragma once
// Named limits of text extraction. Every byte of a page is untrusted: these
// bound what one page can make the extractor keep or walk, whatever the
// content claims. Stages that add a bound put its constant here, with a
// line on why the value.
#include <cstddef>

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

// Glyph procedures and forms one glyph box walk may be inside at once. A
// Type 3 glyph can show text of another Type 3 font and draw forms; the set
// of procedures and forms being walked stops cycles, this a long chain of
// distinct ones (each level is a recursive call and a reader of its own).
// Glyphs seen in files nest a form or two.
constexpr std::size_t kMaxGlyphWalkDepth = 64;

// The most UTF-16 units of a page's text. A glyph can expand into up to 18
// units and each unit costs some 74 bytes (text, offset, glyph number, quad),
// so kMaxPageGlyphs ligature glyphs could otherwise take 9 million units and
// some 670 MB; two million units are some 700 pages of dense text. Beyond it
// ExtractedText::AddChar drops the glyph and counts it (m_dropped_glyphs).
constexpr UInt64 kMaxPageTextUnits = UInt64{1} << 21;

// The most grid slots a table record gets (rows times columns, 64 MiB of
// slots): a recognised table is a page's grid, and a claimed grid beyond this
// is refused with kzr::StorageCapacityException rather than allocated.
constexpr UInt64 kMaxTableGridSlots = UInt64{1} << 20;

// Steps one regrouping of a layout may take (TextLayout::Regroup): each
// comparison of a block with an active block, and each run or pair that
// the duplicate test walks, is a step. Real pages need few (a block meets
// only the blocks of its own row band: the busiest layout of the
// development corpus takes about 11,000); a page that piles thousands of
// blocks into one band would otherwise cost the square of them. Past the
// limit the layout is left as regrouped so far, with one warning.
constexpr UInt64 kMaxRegroupSteps = 20000000;

// Steps one overlap repair of the upright layout may take: each comparison
// of two layout entries, of two runs of neighbouring lines, of two glyphs of
// overlapping runs and each run tried in a line is a step. Real pages take
// few (the busiest page of the development corpus about 36,000: 270 entries
// pairwise); a page of thousands of loose runs would cost their square. Past
// the limit the repair stops with one warning, keeping what it repaired.
constexpr UInt64 kMaxOverlapRepairSteps = 20000000;

// Line pairs the re-joining of split lines on a mirrored page may try
// (MergeSplitLines): after every join it starts again from the paragraph's
// first line, and each try looks at every line of the layout, so a layout
// of n lines could cost n cubed. Past the limit the lines are left as
// joined so far, with one warning.
constexpr UInt64 kMaxSplitLineSteps = 5000000;


// Recognised zones come from the caller's page-layout recogniser and are
// taken as untrusted as the page. A coordinate beyond this magnitude (page
// units; the largest PDF page is 14,400 units wide, and crop boxes may sit
// far from the origin) is no place on a page: the entry is skipped.
constexpr double kMaxRecognizedCoordinate = 1.0e7;

// Cells one recognised table may have. A table of a page is a few thousand
// cells at most (200 rows of 30 columns); each cell costs a block and its
// layouts, and every glyph inside the table is compared with the cells.
// A table with more is refused with an error.
constexpr UInt64 kMaxTableCells = 65536;

// Grid slots the cells of one recognised table may cover together, spans
// summed. Well-formed cells do not overlap and cover the grid once; writing
// a cell marks every slot of its span, so cells that all span the whole grid
// would cost cells times slots. Beyond four coverings the table is refused.
constexpr UInt64 kMaxTableCellCoverage = 4 * kMaxTableGridSlots;

// Pairs of zones one merge call may compare (MergeAdjacentZones with its two
// passes, MergeOverlappingZones: each record is compared with every other). A page's
// recognised zones are tens, its image regions at most a few thousand
// (kMaxPageFigures caps them at 20,000, which would be 4 * 10^8 pairs per
// pass). Past the budget the list is left as merged so far, with one warning.
constexpr UInt64 kMaxZoneMergeSteps = 8000000;

// Steps of one fit of the zones to the extracted text (FitZonesToText: a
// zone compared with a block, a line or a run, and each assigned run a claim
// test walks). Zones times the page's blocks; past the budget the zones keep
// the fit made so far, with one warning.
constexpr UInt64 kMaxZoneFitSteps = 20000000;

// Zones and cells compared while the page pass looks for the recognised
// table cell of each glyph (TextExtractorImpl::FindZone): per glyph the
// tables in turn and, in the table it falls in, the cells its box meets (a
// grid index finds them; a few per glyph on a real table, every cell when
// cells are piled over one another). Past the budget the remaining glyphs
// of the page stay in the page's own text, with one warning.
constexpr UInt64 kMaxZoneLookupSteps = 20000000;

// Steps of a page's zone stages: each block or line tested against a zone
// and each line moved while the text in zones is collected
// (BuildZonedBlocks, per call), and each block a zone is tried against and
// each run walked while zones are placed into lines (the builder's zone
// placement, per page). Real pages put a few dozen zones over a few
// thousand lines, well under a million steps; thousands of zones over
// thousands of one-glyph lines would cost their product. Past the limit
// the zones left take no text, or stand as blocks of their own, with one
// warning.
constexpr UInt64 kMaxZoneSteps = 10000000;

// Run and zone pairs compared while the runs of a page are assigned to the
// recognised zones (LayoutBuilder::AssignRunsToZones: every run against
// every zone). Real pages have tens of zones over a few thousand runs; a
// recogniser's list of thousands of zones over a page of dense text would
// cost their product. Past the limit the remaining runs stay outside every
// zone, with one warning.
constexpr UInt64 kMaxZoneAssignSteps = 20000000;

// Runs walked while the image regions of a page are tested for the text
// they hold (an image zone is made only of regions without text, when the
// zone options ask): every region walks the page's runs. A page keeps up to
// kMaxPageFigures regions over up to kMaxPageGlyphs glyphs, which would be
// billions of steps; real pages have a handful of images. Past the limit
// the regions left are not made zones, with one warning.
constexpr UInt64 kMaxImageZoneTextSteps = 20000000;

// Blocks and lines looked at while the recognised tables of a page are
// trimmed to their text (TrimTableToText: each table against the page's
// blocks). A page has a few tables over a few thousand lines; a recogniser's
// list of thousands of tables over a long page would cost their product.
// Past the limit the tables left keep their rectangles, with one warning.
constexpr UInt64 kMaxTableTrimSteps = 20000000;

}  // namespace kzr::PDF
