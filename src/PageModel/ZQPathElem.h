#pragma once
// Path elements of the page model: a singly linked list of elements from a
// page's pool, each a header word (type in the top 8 bits, number of float
// values in the low 24) followed by its values in device space. Elements are
// built only here, and every value that reaches a list is finite: content is
// untrusted, and a NaN or an infinity would spread into every box and quad
// computed from the path. Counts are bounded so that a damaged content
// stream cannot make one element or one path ask for gigabytes.

#include <cstdint>

#include "PageModel/VqnRect.h"

namespace kzr::PageModel {

struct VqnChainBlock;

enum ZQPathElemType : std::uint8_t {
    kZQPathCurve = 4,   // two control points and the end point
    kZQPathMark5 = 5,   // markers without geometry
    kZQPathMark6 = 6,
    kZQPathClose = 7,
    kZQPathLine = 8,    // one or more points
    kZQPathMove = 9,
    kZQPathMark10 = 10,
    kZQPathRect = 11,   // two corners
    kZQPathRun12 = 12,  // runs of points
    kZQPathRun13 = 13,
    kZQPathCircle = 14, // centre and radius
};

struct ZQPathElem {
    std::uint32_t header;
    ZQPathElem* next;
};

// One element's values; a line-to of many points is one element, so this
// bounds the points of a single operator.
constexpr std::uint32_t kZQPathMaxValues = 1u << 16;
// Elements of one current path: beyond this an append is refused.
constexpr std::int64_t kZQPathMaxElems = std::int64_t{1} << 22;

inline std::uint8_t zqPathElemType(const ZQPathElem* e) { return e ? static_cast<std::uint8_t>(e->header >> 24) : 0; }
inline std::uint32_t zqPathElemCount(const ZQPathElem* e) { return e ? (e->header & 0xFFFFFFu) : 0; }
inline float* zqPathElemValues(ZQPathElem* e) { return reinterpret_cast<float*>(e + 1); }
inline const float* zqPathElemValues(const ZQPathElem* e) { return reinterpret_cast<const float*>(e + 1); }

// The page's current path: the anchor is never part of the path, its next
// is the head; last is the anchor while the path is empty.
struct ZQPathState {
    ZQPathElem anchor;
    ZQPathElem* last;
    std::uint8_t closePending;
    std::int64_t count;
};

void zqPathStateReset(ZQPathState* state);
inline ZQPathElem* zqPathStateHead(const ZQPathState* state) { return state ? state->anchor.next : nullptr; }

// A new, unlinked element from the pool, or null: status 19 for a count
// above kZQPathMaxValues or a value that is not finite, the pool's status
// when it has no room.
ZQPathElem* zqPathElemCreate(VqnChainBlock* pool, std::uint8_t type, const float* values, std::uint32_t count);
// Appends to the current path; a move-to after a move-to takes over the
// earlier element's values. Refused (status 19, path unchanged) past
// kZQPathMaxElems or for values zqPathElemCreate refuses.
int zqPathStateAppend(ZQPathState* state, VqnChainBlock* pool, std::uint8_t type, const float* values,
                      std::uint32_t count);
// The path becomes a move-to to the first point and a line-to to each other
// point, closed (and the close switch cleared) when asked.
int zqPathStatePolyline(ZQPathState* state, VqnChainBlock* pool, const VqnPoint* points, std::uint32_t count,
                        int close);

// The box of a path painted with the kind and scaled line width (the
// widening rules of the painting code); a cleared box without a path.
void zqPathBBoxOf(VqnRect* box, const ZQPathElem* head, std::uint16_t kind, float scaledWidth);

// Every point of the path turned about the origin by the angle (degrees).
void zqPathRotate(ZQPathElem* first, float degrees);

}  // namespace kzr::PageModel
