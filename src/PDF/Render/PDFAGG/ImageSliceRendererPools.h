#pragma once
// The pool fill shared by the renderer factory's creators: one renderer per
// pipeline worker, all made from one prototype set up for the current
// image.
//
// Pools keep their renderers from image to image: a renderer already in
// the pool is assigned the prototype (keeping the buffers it grew), a
// missing one is copy-constructed at the end, and the block is replaced
// only when more renderers are asked for than it holds. A pool therefore
// never shrinks, and every renderer in it is set up for the new image.
#include <vector>

#include "Common/FixedCapacityVector.h"
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"

namespace kzr::PDF {

// Fills pool with at least count copies of prototype; set_up(renderer) runs
// on each after its assignment or construction (the set-up the prototype
// had that a copy does not carry). Every renderer is then prepared for the
// image and list names them all, in pool order. A failure to allocate the
// block is reported before any renderer is built; a failing copy leaves the
// renderers completed before it, and list empty.
template <class tRenderer, class tSetUp>
void FillRendererPool(FixedCapacityVector<tRenderer>& pool, const tRenderer& prototype, UInt32 count,
                      std::vector<ImageSliceRenderer*>& list, tSetUp&& set_up)
{
    // Emptied first: after a new block the old pointers would dangle.
    list.clear();
    if (pool.capacity() < count) pool.Reallocate(count);
    list.reserve(count);
    for (tRenderer& r : pool) {
        r = prototype;
        set_up(r);
    }
    while (pool.size() < count) set_up(pool.emplace_back(prototype));
    for (tRenderer& r : pool) r.PrepareImage();
    for (tRenderer& r : pool) list.push_back(&r);
}

template <class tRenderer>
void FillRendererPool(FixedCapacityVector<tRenderer>& pool, const tRenderer& prototype, UInt32 count,
                      std::vector<ImageSliceRenderer*>& list)
{
    FillRendererPool(pool, prototype, count, list, [](tRenderer&) {});
}

}  // namespace kzr::PDF
