#pragma once
// Small operations on annotation data shared by the appearance code, the
// appearance import and document code: the unrotated rectangle of a rotated
// appearance, a clamped colour from a colour array, the font of a DA text,
// a guarded array number, a dictionary key-presence predicate and a holder
// owning one input filter.
#include <string>

#include "Common/ColorComponents.h"
#include "Filters/Filter.h"
#include "SDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

// The rectangle that, turned by angle (radians) about its centre, has bbox
// as its bounding box and shares its centre; its height is aspect times its
// width. Normalised, bound to no array. Its first corner is placed from
// bbox's x1 and y1 as stored, so bbox should come normalised. The divisor cos^2 - sin^2 is 0 at
// 45 degrees and its odd multiples: callers keep away from those angles
// (the coordinates then are not finite).
Rect UnrotatedRectFromBBox(const Rect& bbox, double angle, double aspect);

// Items 0 to 2 of the array as numbers clamped to [0, 1], the fourth
// component 0. A short array or a non-number item fails as the array does.
Common::ColorComponents& ColorPtFromArray(Common::ColorComponents& out, Obj& array);

// The font resource name of the first "/Name size Tf" of a DA string, with
// size set from the number before "Tf". The text is split at single spaces,
// so two spaces before the size leave one on the name; a size that is no
// finite number reads as 0. Empty, size left
// alone, when da is absent, no string, or has no such operator.
std::string FontFromDA(const Obj* da, double& size);

// Item index of an array as a number; fallback when obj is no array, has
// index items or fewer, or holds null there.
double NumberAt(Obj* obj, UInt32 index, double fallback);

// Whether one dictionary (held by reference, not owned) has a key.
class DictHasKeyPredicate {
public:
    explicit DictHasKeyPredicate(Obj& dict) noexcept : m_dict(dict) {}
    bool operator()(const std::string& key) const;

private:
    Obj& m_dict;
};

// At most one input filter, owned, with whether one was ever set.
struct OwnedFilterHolder {
    Filters::FilterPtr m_filter;
    bool m_set = false;
};

// Stores filter (possibly null) in the holder, destroying the one held
// before; handing the holder the filter it already owns changes nothing.
void SetOwnedFilter(OwnedFilterHolder& holder, Filters::FilterPtr filter);

}  // namespace kzr::SDF
