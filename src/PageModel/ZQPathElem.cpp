/*
 * Builds, measures and turns the element lists that make up paths. An append goes through
 * zqPathElemCreate, which checks the count and the values before the pool is asked for room, and
 * the element is linked last, so a refused append leaves the list as it was. The box walk and the
 * rotation take the type and count from each header word and read no more floats than that count
 * allows. Both stop at a move-to that ends the list, so the two have to be changed together.
 */
#include "PageModel/ZQPathElem.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQMatrix.h"

#include <cmath>
#include <cstring>

namespace kzr::PageModel {

namespace {

// Half of the thinnest line a box allows for: a scaled width of 0 is still measured as 0.5 to each
// side.
constexpr float kMinHalfWidth = 0.5f;

bool OutlineView() {
    const ZQGlobal* g = zqGetGlobal();
    return g && g->outlineView;
}

bool IgnoreStrokeAdjust() {
    const ZQGlobal* g = zqGetGlobal();
    return g && g->ignoreStrokeAdjust;
}

// Says whether the line width widens the box for a paint kind. The second group counts as stroked
// only in outline view, and ignoreStrokeAdjust overrules both groups. Without a global record both
// switches read as off, so the first group is still stroked.
bool StrokedForBox(std::uint16_t kind) {
    if (IgnoreStrokeAdjust()) return false;
    switch (kind) {
        case 1: case 3: case 15: case 20: case 21: return true;
        case 5: case 6: case 17: case 18: case 19: case 22: case 23: return OutlineView();
        default: return false;
    }
}

void Include(VqnRect* box, float x, float y) {
    const VqnPoint p{x, y};
    vqnRectAddPoint(&p, box);
}

// The four corners of a segment widened by h on both sides.
void IncludeBand(VqnRect* box, VqnPoint a, VqnPoint b, float h) {
    // The offset (nx, ny) is the segment's normal with length h. From (0, 0) to (10, 0) with h = 2
    // the angle is 0, the offset is (0, 2) and the corners reach y = 2 and y = -2. A segment of no
    // length also gets angle 0, so it widens in y and not in x.
    const double angle = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
    const auto nx = static_cast<float>(-std::sin(angle) * h);
    const auto ny = static_cast<float>(std::cos(angle) * h);
    Include(box, a.x + nx, a.y + ny);
    Include(box, b.x + nx, b.y + ny);
    Include(box, b.x - nx, b.y - ny);
    Include(box, a.x - nx, a.y - ny);
}

bool Finite(const VqnRect* r) {
    return std::isfinite(r->top) && std::isfinite(r->left) && std::isfinite(r->bottom) && std::isfinite(r->right);
}

// The count is in points, not floats: the caller must make sure that twice as many floats belong
// to the element.
void RotatePoints(float* v, std::uint32_t points, float degrees) {
    static const VqnPoint origin{0.0f, 0.0f};
    for (std::uint32_t k = 0; k < points; ++k) {
        VqnPoint p{v[2 * k], v[2 * k + 1]};
        zqPointRotate(&p, degrees, &origin);
        v[2 * k] = p.x;
        v[2 * k + 1] = p.y;
    }
}

}  // namespace

// Forgets the elements without freeing them. They stay in the pool, where a painted visual may
// still use them as its path.
void zqPathStateReset(ZQPathState* state) {
    if (!state) return;
    state->anchor.header = 0;
    state->anchor.next = nullptr;
    // The end pointer refers to the record itself, so a copy of the record would go on appending
    // to the anchor of the old one.
    state->last = &state->anchor;
    state->closePending = 0;
    state->count = 0;
}

ZQPathElem* zqPathElemCreate(VqnChainBlock* pool, std::uint8_t type, const float* values, std::uint32_t count) {
    // The limit also keeps the count inside the low 24 bits of the header, so it cannot spill into
    // the type.
    if (count > kZQPathMaxValues || (count > 0 && !values)) {
        VQN_SET_ERROR(kVqnOutOfRange, "Path element of %u values", count);
        return nullptr;
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        if (!std::isfinite(values[k])) {
            VQN_SET_ERROR(kVqnOutOfRange, "Path coordinate is not a number");
            return nullptr;
        }
    }
    if (!pool) {
        VQN_SET_ERROR(kVqnBadContext, "No pool for path");
        return nullptr;
    }
    auto* e = static_cast<ZQPathElem*>(vqnChainAlloc(pool, sizeof(ZQPathElem) + std::size_t{count} * sizeof(float)));
    if (!e) {
        if (!vqnGetError()) VQN_SET_ERROR(kVqnNoMemory, "zqPathNewElement");
        return nullptr;
    }
    // A line-to with one point, type 8 and two values, gives 0x08000002.
    e->header = (std::uint32_t{type} << 24) | count;
    e->next = nullptr;
    if (count > 0) std::memcpy(zqPathElemValues(e), values, std::size_t{count} * sizeof(float));
    return e;
}

int zqPathStateAppend(ZQPathState* state, VqnChainBlock* pool, std::uint8_t type, const float* values,
                      std::uint32_t count) {
    if (!state) return VQN_SET_ERROR(kVqnBadContext, "No current path"), kVqnBadContext;
    // A zeroed record has no end yet and is made ready here on its first append.
    if (!state->last) zqPathStateReset(state);
    ZQPathElem* last = state->last;
    // The values are overwritten in place, which needs equal counts because the element's room was
    // sized for its own. The element count of the path does not rise.
    if (type == kZQPathMove && last != &state->anchor && zqPathElemType(last) == kZQPathMove &&
        zqPathElemCount(last) == count) {
        // Two move-tos in a row: only the second one counts.
        for (std::uint32_t k = 0; k < count; ++k) {
            if (!values || !std::isfinite(values[k])) {
                VQN_SET_ERROR(kVqnOutOfRange, "Path coordinate is not a number");
                return kVqnOutOfRange;
            }
        }
        std::memcpy(zqPathElemValues(last), values, std::size_t{count} * sizeof(float));
        return vqnClearError();
    }
    if (state->count >= kZQPathMaxElems) {
        VQN_SET_ERROR(kVqnOutOfRange, "Path of more than %lld elements", static_cast<long long>(kZQPathMaxElems));
        return kVqnOutOfRange;
    }
    ZQPathElem* e = zqPathElemCreate(pool, type, values, count);
    if (!e) return vqnGetError() ? vqnGetError() : kVqnNoMemory;
    last->next = e;
    state->last = e;
    ++state->count;
    return vqnClearError();
}

int zqPathStatePolyline(ZQPathState* state, VqnChainBlock* pool, const VqnPoint* points, std::uint32_t count,
                        int close) {
    if (!state) return VQN_SET_ERROR(kVqnBadContext, "No current path"), kVqnBadContext;
    if (count > 0 && !points) return VQN_SET_ERROR(kVqnOutOfRange, "No points"), kVqnOutOfRange;
    // The old path is gone from here on. If a later append fails, the points appended so far
    // remain as the current path.
    zqPathStateReset(state);
    for (std::uint32_t k = 0; k < count; ++k) {
        const float xy[2] = {points[k].x, points[k].y};
        const int status = zqPathStateAppend(state, pool, k == 0 ? kZQPathMove : kZQPathLine, xy, 2);
        if (status) return status;
    }
    if (close) {
        const int status = zqPathStateAppend(state, pool, kZQPathClose, nullptr, 0);
        if (status) return status;
        state->closePending = 0;
    }
    return vqnClearError();
}

void zqPathBBoxOf(VqnRect* box, const ZQPathElem* head, std::uint16_t kind, float scaledWidth) {
    if (!box) return;
    vqnRectClear(box);
    if (!head) return;
    float h = scaledWidth / 2.0f;
    // The test is written as a negation so that a width that is not a number also ends up at the
    // minimum.
    if (!(h >= kMinHalfWidth)) h = kMinHalfWidth;
    const bool stroked = StrokedForBox(kind);

    // The box starts at the first point of the path.
    bool started = false;
    for (const ZQPathElem* e = head; e && !started; e = e->next) {
        const std::uint8_t t = zqPathElemType(e);
        // Elements without a whole point, such as a close, are passed over. If no element has one,
        // the box stays cleared.
        if (t >= 4 && t <= 14 && zqPathElemCount(e) >= 2) {
            const float* v = zqPathElemValues(e);
            *box = VqnRect{v[1], v[0], v[1], v[0]};
            started = true;
        }
    }

    VqnPoint start{}, prev{};
    bool haveStart = false, havePrev = false;
    for (const ZQPathElem* e = head; e; e = e->next) {
        const std::uint8_t t = zqPathElemType(e);
        const std::uint32_t n = zqPathElemCount(e);
        const float* v = zqPathElemValues(e);
        switch (t) {
            case kZQPathMove:
                // A move-to at the very end draws nothing and adds nothing: after a line from (0,
                // 0) to (10, 0), a last move to (50, 50) leaves the right edge at 10. A path of a
                // single move-to keeps the point box set above.
                if (!e->next) goto done;
                if (n < 2) break;
                Include(box, v[0], v[1]);
                start = prev = VqnPoint{v[0], v[1]};
                haveStart = havePrev = true;
                break;
            case kZQPathClose:
                // Closing draws a segment back to the start of the subpath, so its width counts as
                // well. Afterwards the current point is that start, from which a following line-to
                // without a move-to continues.
                if (stroked && havePrev) IncludeBand(box, prev, haveStart ? start : prev, h);
                if (haveStart) prev = start;
                break;
            case kZQPathRect:
                if (n < 4) break;
                Include(box, v[0], v[1]);
                Include(box, v[2], v[3]);
                // The growth applies to the whole box gathered so far, not just to this rectangle.
                if (stroked) vqnRectGrow(box, h, h);
                break;
            case kZQPathCircle:
                // Centre (10, 20) and radius 5 give top 25, left 5, bottom 15 and right 15, so top
                // is the larger y. The box is set here, not joined with the earlier one.
                if (n < 3) break;
                *box = VqnRect{v[1] + v[2], v[0] - v[2], v[1] - v[2], v[0] + v[2]};
                if (stroked) vqnRectGrow(box, h, h);
                break;
            case kZQPathMark5:
            case kZQPathMark6:
            case kZQPathMark10:
                break;
            default:
                // Curves and runs of points share this branch. The control points of a curve are
                // included like points on it, so the box holds the curve but can be larger than
                // it.
                if (t < 4 || t > 14) break;
                // Only whole points are read: an odd count never reaches past the values.
                for (std::uint32_t k = 0; k + 1 < n; k += 2) {
                    const VqnPoint p{v[k], v[k + 1]};
                    Include(box, p.x, p.y);
                    if (stroked && havePrev) IncludeBand(box, prev, p, h);
                    prev = p;
                    havePrev = true;
                }
                break;
        }
    }
done:
    // Finite values can still overflow when widened or turned.
    if (!Finite(box)) vqnRectClear(box);
}

// Turns the values in place, so a caller that needs the path unchanged has to turn it back by the
// opposite angle.
void zqPathRotate(ZQPathElem* first, float degrees) {
    for (ZQPathElem* e = first; e; e = e->next) {
        const std::uint8_t t = zqPathElemType(e);
        const std::uint32_t n = zqPathElemCount(e);
        float* v = zqPathElemValues(e);
        switch (t) {
            case kZQPathCurve:
            case kZQPathLine:
            case kZQPathRun12:
            case kZQPathRun13: RotatePoints(v, n / 2, degrees); break;
            case kZQPathMove:
                // A trailing move-to is left unturned, just as the box walk leaves it unmeasured.
                if (!e->next) return;
                RotatePoints(v, n >= 2 ? 1 : 0, degrees);
                break;
            // Only the centre turns; the third value is the radius, which no rotation changes.
            case kZQPathCircle: RotatePoints(v, n >= 2 ? 1 : 0, degrees); break;
            case kZQPathRect: RotatePoints(v, n >= 4 ? 2 : 0, degrees); break;
            default: break;
        }
    }
}

}  // namespace kzr::PageModel
