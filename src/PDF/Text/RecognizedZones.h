#pragma once
// Recognised zones: what a page-layout recogniser of the caller found on a
// page (tables with their cells and grid lines, pictures, formulas, headers,
// footers, page numbers; the page's language), given as a JSON array.
// TextExtractorImpl::SetRecognizedZones reads it before the page is read:
// tables become Table blocks with TCell cells (the page pass parks the runs
// of a cell there, TextExtractorImpl::FindZone), other zones Figure records
// in m_zones_in. After the page is read the zone records are merged
// (MergeAdjacentZones, MergeOverlappingZones) and fitted to the text
// (FitZonesToText) before they become zoned blocks.
//
// The document is untrusted as the page is: entries without a usable "rect"
// (not 4 finite numbers within kMaxRecognizedCoordinate) are skipped;
// a table cell without grid keys, with an incomplete set, with values out of
// range (negative, start after end), a table beyond kMaxTableCells cells or
// kMaxTableGridSlots grid slots fail with a kzr::Common::Exception, and the
// table being read is dropped (tables and zones read before stay). The merge
// passes and the fit are bounded by step budgets (PDF/Text/TextLimits.h).
//
// Recogniser coordinates: the page as displayed, origin at the top left of
// the crop box after /Rotate, y growing downwards, one unit a page unit.
#include <list>
#include <memory>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/GlyphBoxPlacement.h"
#include "PDF/Text/GlyphContext.h"
#include "PDF/Text/LayoutStats.h"
#include "PDF/Text/TextLimits.h"

namespace kzr {
class JsonDom;
}

namespace kzr::PDF {

class LayoutBuilder;
class Page;

// Zone kinds of Figure::m_kind for recognised zones.
enum ZoneKind : Int32 {
    e_zone_image = 1,
    e_zone_drawing = 2,
    e_zone_figure = 3,
    e_zone_diagram = 4,
    e_zone_chart = 5,
    e_zone_equation = 6,
    e_zone_table = 7,
    e_zone_header = 8,
    e_zone_footer = 9,
    e_zone_footnote = 10,
    e_zone_page_number = 11,
};

// The kind of a zone type name ("image" ... "pageNumber", "page-number"),
// compared byte for byte; false, kind untouched, for any other name.
bool ZoneKindFromName(StringRef name, Int32& kind) noexcept;

// What maps recogniser coordinates to the page: the normalised crop box's
// width, height and lower-left corner, and the page rotation in quarter turns.
struct RecognizerPageGeometry {
    double m_width = 0.0;
    double m_height = 0.0;
    double m_x = 0.0;
    double m_y = 0.0;
    int m_rotation = 0;
};

// The geometry of page (its media box is read too, and fails as its query
// does).
RecognizerPageGeometry RecognizerGeometryOf(const Page& page);
// A recogniser rectangle on the page, not normalised (a half turn gives
// x1 > x2 for a well-formed input).
Rect RecognizerRectToPage(const Rect& rect, const RecognizerPageGeometry& page) noexcept;
// A row separator (recogniser y) and a column separator (recogniser x) as
// page values.
double RecognizerRowToPage(double v, const RecognizerPageGeometry& page) noexcept;
double RecognizerColumnToPage(double v, const RecognizerPageGeometry& page) noexcept;

// Merges records of one kind that lie side by side, then one above another,
// into the first of them; the survivors keep their order.
void MergeAdjacentZones(std::list<std::shared_ptr<Figure>>& zones);
void MergeAdjacentZones(FigureList& zones);
// Merges records whose rectangles overlap enough, of any kind (the larger one
// gives the kind); the survivors keep their order.
void MergeOverlappingZones(std::list<std::shared_ptr<Figure>>& zones);
void MergeOverlappingZones(FigureList& zones);

// How a block of the page stands against a zone, for FitZonesToText.
struct ZoneFitRecord {
    Int32 m_state = 0;  // 0 unrelated, 1 inside, 2 crossing the edge, 3 claimed
    bool m_horizontal = false;
    bool m_vertical = false;
    Rect m_rect;
    int m_direction = 0;  // quarter turns 0 to 3
};

// Whether zone, given in the block's frame as zone_rect, claims block, which
// it partly overlaps (meet: their intersection), strict or not; maps list the
// runs already assigned to the zone. steps counts the assigned runs walked.
bool ZoneClaimsRun(const Figure& zone, const Rect& zone_rect, const Rect& block, const Rect& meet,
                   const ZoneAssignment& maps, bool strict, UInt64& steps);
// Classifies line against zone into record.
void ClassifyLineAgainstZone(const TLine& line, const Figure& zone, const ZoneAssignment& maps,
                             ZoneFitRecord& record, UInt64& steps);
// Moves the zones' edges to the text: grows a zone over text it claims and
// pulls an edge back from text that only crosses it. maps come from
// LayoutBuilder::AssignRunsToZones for the same zones.
// max_steps bounds the work (kMaxZoneFitSteps; a test may lower it).
void FitZonesToText(const LayoutBuilder& builder, std::list<std::shared_ptr<Figure>>& zones,
                    const ZoneAssignment& maps, UInt64 max_steps = kMaxZoneFitSteps);

// What TextExtractorImpl::FindZone keeps for the page: the recognised tables
// as zones with their cells (indexed by place; the cells' text boxes grow as
// glyphs arrive), and what is left of the page's look-up budget.
struct RecognizedZoneIndex {
    std::vector<ZoneArea> m_areas;
    UInt64 m_steps_left = 0;
    bool m_exhausted = false;
    // The steps of one page: kMaxZoneLookupSteps unless a caller (a test)
    // lowers it. Clear keeps it.
    UInt64 m_step_limit = kMaxZoneLookupSteps;

    void Clear() noexcept;
    // Rebuilt for tables (their rectangles and cells in page space).
    void Build(const std::vector<std::unique_ptr<Table, BlockDeleter>>& tables);
};

}  // namespace kzr::PDF
