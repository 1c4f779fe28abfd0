#pragma once
// The bounds the flow layout keeps on what its input may ask for: every
// document, property stream, template and markup text is untrusted, so depth,
// counts and sizes stop here with an error instead of exhausting the stack or
// memory.
#include <cstdint>

namespace kzr::Layout::Limits {

// Depth of any tree walk: content nodes, groups, style parents, markup.
constexpr std::uint32_t kMaxNesting = 256;
// Elements of one document (nodes, runs, boxes) and properties of one stream.
constexpr std::uint64_t kMaxElements = 1u << 24;
// Pages one pagination may produce.
constexpr std::uint32_t kMaxPages = 100000;
// Rows and columns of one table grid.
constexpr std::uint32_t kMaxGridRows = 1u << 20;
constexpr std::uint32_t kMaxGridColumns = 4096;
// Columns of one group (each at least 2 units wide as well).
constexpr std::uint32_t kMaxGroupColumns = 1024;
// Working elements a keep group may copy for its resume points in one placement.
constexpr std::uint64_t kMaxBreakSnapshotCopies = 1u << 14;
// Element placements one page attempt may make (nested retries included).
constexpr std::uint64_t kMaxPlacementsPerAttempt = 1u << 15;
// Spaces a paragraph style may give one tab (the count is the document's).
constexpr std::uint32_t kMaxSpacesPerTab = 1024;
// Characters of one list label and of one markup or template text.
constexpr std::uint32_t kMaxLabelLength = 1024;
// Levels of one list style (0 to 8): the counters keep one number per level.
constexpr std::uint32_t kMaxListLevels = 9;
// Tab stops of one paragraph style.
constexpr std::uint32_t kMaxTabStops = 4096;
constexpr std::uint64_t kMaxMarkupLength = 64ull << 20;
// Bytes of one resource (image, font, style sheet) read from a file or URL.
constexpr std::uint64_t kMaxResourceSize = 256ull << 20;
// Entries of a tracked-change blob replayed into a document.
constexpr std::uint64_t kMaxChangeRecords = 1u << 20;

// Colour stops of one gradient.
constexpr std::uint32_t kMaxGradientStops = 1u << 16;
constexpr std::uint64_t kMaxBitmapCanvasBytes = 1ull << 30;  // pixel bytes of one page of the bitmap output

}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// Page sizes and page margins, in points (200 inches): larger values and
// negative ones are clamped, so page geometry never overflows 1/40 point.
constexpr double kMaxPageLength = 14400.0;
}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// Bytes of one property stream read as a whole (a flow document's JSON).
constexpr std::uint64_t kMaxPropertyStreamBytes = 64ull << 20;
// Values a property stream may replay from its shared resources: any
// number up to the floor, beyond it at most this many per value of its own,
// so that references cannot multiply a small stream into a huge document.
constexpr std::uint64_t kResourceReplayFloor = 1u << 20;
constexpr std::uint64_t kMaxResourceExpansion = 64;
}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// Coverage shapes of floats: spans of one row, rows and pooled spans of one
// shape, and the side widening of a row, in raster pixels.
constexpr std::uint32_t kMaxCoverageRowSpans = 1u << 20;
constexpr std::uint32_t kMaxCoverageShapeRows = 1u << 20;
constexpr std::uint32_t kMaxCoverageShapeSpans = 1u << 22;
constexpr std::int32_t kMaxCoverageWidening = 1 << 24;
// Nodes of one occupancy quadtree (20 bytes each): far above what a page's
// floats and boxes mark, far below what exhausts memory.
constexpr std::uint32_t kMaxOccupancyNodes = 1u << 22;
// Placed floats of one page attempt.
constexpr std::uint32_t kMaxPlacedFloats = 1u << 20;
}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// Positions of one table grid (16 bytes each), whatever its shape.
constexpr std::uint64_t kMaxGridCells = 1u << 22;
}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// One length of a table (a column, the table's width, a cell setting), in
// 1/40 point: a page's largest length. Settings beyond it are clamped, so
// × 40 of a document's width never overflows and 4096 columns sum in 64 bits.
constexpr std::int32_t kMaxTableLength = 14400 * 40;
}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// Table placement: attempts of one table in one area (each starts from a
// saved position beside the floats), restarts of one row, rows that come
// back without moving on, and float edges one search steps past.
constexpr std::uint32_t kMaxTableAttempts = 256;
constexpr std::uint32_t kMaxTableRowRestarts = 32;
constexpr std::uint32_t kMaxTableRowStalls = 32;
constexpr std::uint32_t kMaxTableFloatRounds = 1024;
}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// Range styles of one table: each is a whole table style, and the lookup
// index is rebuilt over all of them after an addition.
constexpr std::uint32_t kMaxRangeStyles = 1u << 16;
}  // namespace kzr::Layout::Limits

namespace kzr::Layout::Limits {
// Bytes of one Markdown template text, and "|" of one of its lines.
// cmark-gfm's parse of some inputs (runs of "[", "*", "_", long lists of
// numbers) grows faster than linearly, and its table extension's cost grows
// with the square of a header row's cells; bench/MarkupInputBench.cpp
// measures the worst known inputs at these bounds.
constexpr std::uint64_t kMaxMarkdownLength = 256u << 10;
constexpr std::uint32_t kMaxMarkdownLinePipes = 1024;
}  // namespace kzr::Layout::Limits
