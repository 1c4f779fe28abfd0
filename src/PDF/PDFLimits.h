#pragma once
// Named limits of the page-document layer.
#include <cstddef>

#include "Common/Types.h"
#include "SDF/SDFLimits.h"

namespace kzr::PDF {

// The page tree and the form are read by the object layer too (the opening's
// first-page check, the signature patcher): their bounds live there.
using SDF::kMaxFieldDepth;
using SDF::kMaxPageTreeDepth;

// Most pages the page iterators number in a document of n cross-reference
// entries: max(kMinPageNumberLimit, kPagesPerXRefEntry * n). A page is an
// object of the file (a kid that is no usable dictionary, and a direct page
// dictionary, are the rare exceptions the factor leaves room for); only a
// node listed more than once, level after level, makes more pages than
// that: 24 levels of nodes listing one node twice give 2^24 pages from a
// few hundred bytes.
constexpr UInt64 kPagesPerXRefEntry = 8;
constexpr UInt64 kMinPageNumberLimit = 65536;

// Most kids one operation of a page iterator (finding page n, one step)
// examines in a document of n cross-reference entries:
// max(kMinPageTreeVisits, kPageTreeVisitsPerXRefEntry * n). Each node is
// counted once and remembered, so a tree, even one whose nodes are listed
// many times, takes a visit per kid entry; only nodes that are listed many
// times on a loop through "Kids", whose counts depend on the path that
// reaches them, can cost more, and those fail instead of running on.
constexpr UInt64 kPageTreeVisitsPerXRefEntry = 64;
constexpr UInt64 kMinPageTreeVisits = UInt64{1} << 18;

// Most "Parent" links the inherited-attribute lookup follows before it
// gives up: deeper than any tree the iterators walk, so every attribute
// they can reach is found, and a longer chain of "Parent" links is a cycle.
constexpr UInt32 kMaxParentChain = kMaxPageTreeDepth + 2;

// Levels of direct values that the linearized save copies into a thumbnail
// in place; deeper chains are imported as new objects instead, which keeps
// the walk off the nesting limit and ends reference cycles.
constexpr std::size_t kMaxInlineCopyDepth = 16;

// Characters of a stamp's /Name that its caption shows: a name of the
// standard runs to some twenty; each more widens the box and lengthens
// every step of the text fitting.
constexpr std::size_t kMaxStampCaptionChars = 1024;
// Steps of the stamp's text fitting (the size shrinks by 5 % a step): from
// the largest double to below one point takes about 14 000.
constexpr UInt32 kMaxStampFitSteps = 16384;
// Elements of an earlier opacity wrapper that a change of a stamp's
// opacity copies; a longer one is wrapped as it is instead.
constexpr UInt32 kMaxStampWrapperElements = 4096;

// Most quadrilaterals a write into /QuadPoints makes room for: eight numbers
// each, so an index read from elsewhere cannot grow the array to gigabytes
// (a page full of marked words needs some thousands).
constexpr UInt64 kMaxQuadPoints = UInt64{1} << 20;

// Most areas a redaction's appearance draws: a /QuadPoints array of a large
// file may list millions of quadrilaterals; those beyond are left out.
constexpr UInt64 kMaxRedactionMarks = kMaxQuadPoints;
// Units of a redaction's repeated overlay text: for one area, and for all
// its areas together. The text doubles until it fills an area, which at a
// tiny font size in a large area asks for billions of characters (a whole
// page at 12 points needs some 27000); the areas past the total get no
// text.
constexpr int kMaxRedactionOverlayTextUnits = 1 << 15;
constexpr UInt64 kMaxRedactionOverlayTotalUnits = UInt64{1} << 16;

// Most quadrilaterals of one text-markup or link annotation that its
// generated appearance draws; later ones are left out (with a warning). A
// page of marked words needs some thousands, and each costs some hundred
// bytes of content.
constexpr UInt64 kMaxAppearanceQuads = UInt64{1} << 16;

// Most half-waves of one squiggly appearance over all its quadrilaterals:
// a base of 1e6 points would ask for half a million, 60 bytes each. Past
// the budget each quadrilateral's share shrinks in proportion (at least
// two), so the waves grow longer instead of more numerous.
constexpr UInt64 kMaxSquigglyHalfWaves = UInt64{1} << 18;

// Most paths and most points per path a write into /InkList makes room for:
// an index read from elsewhere must not grow the arrays without end.
constexpr UInt64 kMaxInkPaths = UInt64{1} << 16;
constexpr UInt64 kMaxInkPathPoints = UInt64{1} << 20;

// Most vertices a write into the "Vertices" of a polyline or polygon pads
// the array to, for the same reason.
constexpr UInt64 kMaxPolyLineVertices = UInt64{1} << 20;

// Most UTF-16 units of a line annotation's caption that its appearance
// draws: the caption is one run, and more units than this reach beyond the
// largest page at any readable size; a longer text is cut.
constexpr UInt64 kMaxLineCaptionUnits = 4096;

// Most dash entries read from /BS /D or the /Border dash array: a border
// pattern needs a handful, and every reader of the border copies the list,
// so longer ones are cut (with a warning).
constexpr UInt32 kMaxBorderDashEntries = 64;

// Most decoded bytes of a text field's stream value turned into text: a
// small stream may inflate without end, and no field shows more.
constexpr UInt64 kMaxFieldValueStreamBytes = 16 * 1024 * 1024;

// Bytes of all document scripts (PDF/JSUtils.h) read from one document: a
// tree may list one script stream, inflating to kMaxScriptBytes, under any
// number of keys. Real documents carry some kilobytes of scripts.
constexpr UInt64 kMaxDocumentScriptBytes = UInt64{64} << 20;

// Bytes of text that one writer of the form's JSON export puts out for one
// list: the option values of a field, the scripts of one action chain, the
// names of the calculation order. Each list may name one large object many
// times (a reference costs a few bytes of file), which would otherwise
// multiply its size; a real form's lists take some kilobytes.
constexpr UInt64 kMaxFieldExportTextBytes = UInt64{64} << 20;

// Entries of the document script tree passed over because their leaf was
// walked before (a node listed twice on every level of a damaged tree)
// before the walk gives up: each one costs a step of the tree iterator, and
// 2^24 of them fit in a few hundred bytes of file.
constexpr UInt64 kMaxRepeatedScriptEntries = UInt64{1} << 16;

// Bounds of the appearance collector's walk over one annotation appearance
// (PDF/Annots/AppearanceCollector.h). Generated appearances nest a form or
// two and hold some thousands of items; a form that draws a form twice,
// level after level, multiplies its elements without end, so the walk stops
// with failure (a mismatch) past these.
constexpr UInt32 kMaxAppearanceFormDepth = 32;
constexpr UInt32 kMaxAppearanceScanElements = UInt32{1} << 18;
// Forms entered by one walk: each entry opens and decodes a stream, which
// costs far more than an element.
constexpr UInt32 kMaxAppearanceFormEntries = 4096;
// Words of one recording (8 bytes each): 32 MiB.
constexpr UInt32 kMaxAppearanceRecordWords = UInt32{1} << 22;

// The largest font size a free-text style takes from DA or DS: the largest
// page side. Larger sizes (1e30) fall back to the default size, as 0 does.
constexpr double kMaxAppearanceFontSize = 14400;

}  // namespace kzr::PDF
