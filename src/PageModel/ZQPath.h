#pragma once
// Path visuals of the page model: a painted (or clipping) path with the
// colours, line settings and matrix of the graphics state it was painted
// under, its box and its quad. The elements of the path live in the page's
// pool (PageModel/ZQPathElem.h) and are in device space, so the visual's
// own path matrix is the identity and the CTM is kept beside it.

#include <cstdint>

#include "PageModel/ZQColour.h"
#include "PageModel/ZQMatrix.h"
#include "PageModel/ZQPathElem.h"
#include "PageModel/ZQVis.h"

namespace kzr::PageModel {

struct ZQObj;
struct ZQPage;

// Paint kinds kept in a path visual; the import decides which operator gives
// which, the writer the way back.
enum ZQPathKind : std::uint16_t {
    kZQPathPaintNone = 0,
    kZQPathPaintFillStroke = 1,
    kZQPathPaintFillStrokeEO = 3,
    kZQPathPaintFill = 5,
    kZQPathPaintFillEO = 6,
    kZQPathPaintAfterEmptyClip = 10,
    kZQPathPaintStroke = 15,
    kZQPathPaintClip = 18,
    kZQPathPaintClipEO = 19,
};

struct ZQPathVis : ZQVis {
    std::uint16_t paintKind;
    float lineWidth;
    // The width as drawn under the CTM, at most 1000.
    float scaledWidth;
    ZQPathElem* path;
    ZQColour fill;
    ZQColour stroke;
    std::uint8_t lineJoin;
    std::uint8_t lineCap;
    float miterLimit;
    // The state's word that holds the join and cap bytes.
    std::uint32_t joinCapWord;
    const float* dash;
    std::int32_t dashCount;
    ZQMatrix ctm;
    ZQMatrix matrix;
    // Its own colours are shown in the outline view.
    std::uint8_t keepColours;
    // A number object that stands for the path elsewhere; set to 0 when the
    // path is unlinked.
    ZQObj* numberObj;
    // The marked content the path was painted in, and whether it is locked.
    ZQObj* owner;
    std::uint8_t locked;
    // An identifier read back from the content, 0 for none.
    std::uint32_t uid;
};

static_assert(sizeof(ZQPathVis) <= kZQVisSizePath, "path visual record");

// Predicates over a paint kind; the outline view of the global record
// changes what counts as filled and stroked.
std::uint16_t zqPathEffectiveKind(std::uint16_t kind);
int zqPathIsFilled(std::uint16_t kind);
int zqPathHasFillArea(std::uint16_t kind);
// withClip also counts the clip-and-stroke kinds 20 and 21.
int zqPathIsStroked(std::uint16_t kind, int withClip);

// The visual's colours; in the outline view (unless forced or the visual
// keeps its colours) both are a light blue-grey.
void zqPathGetColours(const ZQPathVis* path, ZQColour* fill, ZQColour* stroke, int force);
// 1 when the path is two elements, a move-to or a line-to second, with the
// first point of each handed out; else 0.
int zqPathIsSingleLine(const ZQPathVis* path, VqnPoint* first, VqnPoint* second);
// The box of the path from `from` (null: the visual's own path), widened by
// half the scaled line width (at least 0.5) when the kind strokes.
void zqPathBBox(VqnRect* box, const ZQPathVis* path, const ZQPathElem* from);

// The scaled width of a line under a CTM, at most 1000.
float zqPathScaledWidth(const ZQMatrix* ctm, float lineWidth);

// --- The page's current path (PageModel/ZQPathPage.h) ----------------------
// Empties the current path.
int zqPathStart(ZQPage* page);
// Appends to the current path from the page's pool (see zqPathStateAppend).
int zqPathAppend(ZQPage* page, std::uint8_t type, const float* values, std::uint32_t count);
ZQPathElem* zqPathNewElement(ZQPage* page, std::uint8_t type, const float* values, std::uint32_t count);
int zqPathPolyline(ZQPage* page, const VqnPoint* points, std::uint32_t count, int close);

// Paints the current path with the kind: a path visual with the graphics
// state's colours, line settings and CTM, its box and quad, linked after
// the page's insertion point (not linked, on the heap, when unrecorded).
// Clips become the state's current clip; an empty clip is only remembered
// (the next kind 10 becomes a clip), a single-line clip answers status 87.
// Without a page: status 36 recorded and cleared, and 0.
int zqPathPaint(ZQPage* page, int unrecorded, std::uint16_t kind, ZQPathVis** out);
ZQPathVis* zqPathPaintKind(ZQPage* page, std::uint16_t kind);

}  // namespace kzr::PageModel
