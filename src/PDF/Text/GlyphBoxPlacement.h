#pragma once
// Where character boxes go: the box of one character from its font's
// metrics (every kind of font, Type 3 glyphs measured through the reader
// when their metrics say nothing), the quad of a run under its matrix, the
// strict overlap of a run with a region, the insertion of a run between two
// runs of a line, and the zone and cell of the page that receive a box.
//
// Fixed thresholds: a zone takes a box that it covers by more than 51 % in
// width and in height, a cell one it covers by more than 60 %.
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"

namespace kzr::PDF {

class CharIterator;
class IElementReader;
struct TRunState;

// The box of the iterator's current character in text space, x1 and y1 at
// its position (the rectangle is not normalised: vertical writing gives y1
// above y2 with usual metrics). Type 3 glyphs whose offsets or width are 0
// are measured on reader, which must stand at the text element.
void ComputeCharBox(const CharIterator& character, const TRunState& state, IElementReader& reader, Rect& out);

// The run's quad from the rectangle's corners, starting at x1 when m.a >= 0
// (else x2) and at y1 when m.d >= 0 (else y2), mapped by m unless identity
// is set; sets the run's axis-aligned flag. An empty holder does nothing;
// the run's rectangle is not changed.
void SetRunQuad(BlockPtr& holder, bool axis_aligned, bool identity, const Common::Matrix2D& m, const Rect& rect);

// Whether the run overlaps box strictly (a shared edge does not count):
// with its rectangle when axis-aligned, else with the bounds of its quad.
// A visible run never overlaps under respect_visible, nor a region whose
// order is not below the run's element index (it came at or after the run).
bool RunOverlapsBox(const TRun& run, UInt64 order, const Rect& box, bool respect_visible) noexcept;

// Inserts the holder's run (a TRun) before the first run cur of the line
// whose predecessor prev has x1 <= run.x1 and either ends at or before
// run.x1 or is followed by a cur reaching at least run.x2; the run's first
// fragment gets the break flags before and after. True when the line took
// the run; otherwise the holder keeps it. Never inserts at either end. The
// line's rectangle and sizes are not updated.
bool InsertRunIntoLine(BlockPtr& holder, TLine& line);

// A cell of a zone and a zone of the page, in the reading frame of text
// without rotation; block is the TCell or ZonedBlock it stands for (not
// owned, may be null).
struct ZoneCellArea {
    Rect m_rect;
    Rect m_text_box;  // the boxes given to the cell, united
    Int32 m_count = 0;
    Block* mp_block = nullptr;
};

// Which cells of a zone lie where, so that a box is compared only with the
// cells it meets: the cells' bounds (page space) cut into a grid of
// buckets, each listing the cells over it in zone order; cells over many
// buckets are listed once, as wide cells. Empty: every cell is compared.
struct ZoneCellIndex {
    Rect m_bounds;
    Int32 m_nx = 0;
    Int32 m_ny = 0;
    std::vector<std::vector<UInt32>> m_buckets;  // row-major, m_nx * m_ny
    std::vector<UInt32> m_wide;
    std::vector<UInt32> m_scratch;  // the candidates of one look-up
};

struct ZoneArea {
    Rect m_rect;
    std::vector<ZoneCellArea> m_cells;
    Block* mp_block = nullptr;
    ZoneCellIndex m_index;
};

// Builds the zone's cell index from its cells as they are; a zone of few
// cells gets none. Rebuild after the cells change.
void IndexZoneCells(ZoneArea& zone);

// What AssignBoxToZone chose: nothing, a zone (cell null), or a cell of a
// zone.
struct ZoneChoice {
    ZoneArea* mp_zone = nullptr;
    ZoneCellArea* mp_cell = nullptr;
};

// The zone, and within it the cell, that receives box for text of the given
// direction code (0, 10, 20, 30: 0 to 3 quarter turns; other codes get
// none; zone and cell rectangles are turned the same way before they are
// compared). Of the zones that cover the box the first wins, unless a later
// one with cells lies inside it (a table nested in a cell). A cell that
// receives the box adds it to its text box and count.
// The answer is the same with or without cell indexes; steps, when given,
// grows by the zones and cells compared.
ZoneChoice AssignBoxToZone(std::vector<ZoneArea>& zones, Int32 direction_code, const Rect& box,
                           UInt64* steps = nullptr);

}  // namespace kzr::PDF
