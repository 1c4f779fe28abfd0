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
#include "PDF/Render/PDFAGG/AGGMaskRenderer.h"
#include "PDF/Render/PDFAGG/AccumulationRenderer.h"
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"
#include "PDF/Render/PDFAGG/ImageSliceRenderer.h"
#include "PDF/Render/PDFAGG/ResampleAxis.h"
#include "PDF/Render/PDFAGG/ScaledSampler.h"

namespace kzr::PDF {

class ImageSliceRendererFactory;

// --- What the prototypes are made of ---------------------------------------

// The destination box of a scaled renderer as x min, y min, x max, y max:
// the floor and ceiling of the state's clip box, first intersected with the
// target bitmap (0, 0, width, height) when within_bitmap (all zero when
// they do not meet).
void ScaledRendererBounds(const ImageRenderState& state, bool within_bitmap, Int32 bounds[4]);
// The two axes a scaled renderer samples along, over bounds: the image
// matrix's scale per source sample and its offset, x across and y down from
// the image's first row edge.
void ScaledRendererAxes(const ImageRenderState& state, const Int32 bounds[4], SampleAxis& x, SampleAxis& y);
// The same axes for the accumulation renderer, whose range is the clip box
// widened by half a pixel and rounded to the nearest (ties to even).
void AccumulationAxes(const ImageRenderState& state, ResampleAxis& x, ResampleAxis& y);
// Sets up the state's own pixel format for an image painted with overprint
// of its native colorants: spot painting when the target keeps the image's
// colorants, else the overprint painting mode when the graphics state
// overprints; overprint off when the target does not paint separations or
// the image has no colour space.
void PrepareImageOverprint(ImageRenderState& state);

// The prototype a pool of general renderers is filled from: the sampling of
// the factory's current image (base 2), the image's colour space when it has
// one, a copy of the state's pixel format, its clip box and corners, and a
// copy of the clip's stored scanlines when the clip is held as scanlines.
ImageSliceRenderers::GenericAGGRenderer MakeGenericAGGPrototype(const ImageSliceRendererFactory& factory,
                                                                const ImageRenderState& state);
// The prototype of the mask pool: the sampling of the factory's current
// image (base 2), the state's mask buffer and the image outline.
ImageSliceRenderers::AGGMaskRenderer MakeAGGMaskPrototype(const ImageSliceRendererFactory& factory,
                                                          const ImageRenderState& state);
// The prototype of the accumulation pool: its placement (AccumulationAxes)
// and as target the mask buffer of an image mask, else a copy of the
// state's pixel format.
ImageSliceRenderers::AccumulationRenderer MakeAccumulationPrototype(const ImageRenderState& state);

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
