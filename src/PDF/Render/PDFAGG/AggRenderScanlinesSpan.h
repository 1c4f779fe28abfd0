#pragma once
// Span-colour scanline rendering: every span of a packed row gets its
// colours from a span generator (one colour per pixel) and is blended into
// the page through a renderer's clip box, anti-aliased (the row's covers) or
// aliased (full coverage). The shading fills paint this way, directly or
// through the boolean combination with the clip (CombineShapes).
//
// A span generator offers
//     void Generate(NColor* colours, int32_t x, int32_t y, uint32_t len);
// writing the colours of pixels x .. x + len - 1 of row y. Colours are made
// for every span, also for a row outside the clip box, which then changes no
// pixel; a generator whose colour of a pixel depends on that pixel alone
// says so with a static constexpr bool kPerPixel = true, and is then asked
// only for the pixels inside the box. Nothing is reported.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "PDF/Render/PDFAGG/AggCombineShapes.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/NColor.h"
#include "PDF/Render/PDFAGG/RendererBase.h"

namespace kzr { namespace PDF {

// The colours of one span, one buffer for every span of a page: it grows in
// steps of 256 colours when a span is longer than any before and never
// shrinks. The colours of an earlier span are not kept across growth.
template <class T>
class SpanBuffer
{
public:
    T* Allocate(uint32_t len)
    {
        if (len <= m_capacity) return m_items.get();
        const uint64_t capacity = (uint64_t(len) + 255) & ~uint64_t(255);
        m_items.reset();
        m_capacity = 0;
        m_items.reset(new T[capacity]);
        m_capacity = uint32_t(capacity > UINT32_MAX ? UINT32_MAX : capacity);
        return m_items.get();
    }
    uint32_t Capacity() const { return m_capacity; }

private:
    std::unique_ptr<T[]> m_items;
    uint32_t m_capacity = 0;
};
using SpanColorAllocator = SpanBuffer<NColor>;

// len pixels from (x, y), cut to the box's x range; each colour with its
// cover (covers null: cover for all). Row y is not tested.
void AggBlendColorHSpan(RendererBase& ren, int32_t x, int32_t y, uint32_t len, const NColor* colours,
                        const UInt8* covers, UInt8 cover);
void AggBlendColorHSpanUniform(RendererBase& ren, int32_t x, int32_t y, uint32_t len, const NColor* colours,
                               UInt8 cover);

namespace span_render_detail {

template <class Generator, class = void>
struct PerPixel : std::false_type {};
template <class Generator>
struct PerPixel<Generator, std::void_t<decltype(Generator::kPerPixel)>>
    : std::integral_constant<bool, Generator::kPerPixel> {};

// The part of the run from x of len pixels inside the box's columns: its
// first pixel and length (0 when none).
inline uint32_t RunInBox(const RendererBox& box, int32_t x, uint32_t len, int32_t& first)
{
    const int64_t lo = std::max<int64_t>(x, box.x1);
    const int64_t hi = std::min<int64_t>(int64_t(x) + len - 1, box.x2);
    first = int32_t(lo);
    return hi >= lo ? uint32_t(hi - lo + 1) : 0;
}

// Each run of the row, made by the generator and handed to
// blend(x, y, len, colours, covers or null for a solid run, cover). A
// per-pixel generator makes only the part of a run inside the box; any
// other makes every run whole (it may step from one run to the next), and
// the runs of rows outside the box are not blended.
template <class Generator, class Blend>
void GenerateRuns(const AggScanlineP8& sl, const RendererBox& box, SpanColorAllocator& alloc, Generator& gen,
                  Blend&& blend)
{
    const int32_t y = sl.y();
    unsigned n = sl.num_spans();
    if constexpr (PerPixel<Generator>::value) {
        if (y < box.y1 || y > box.y2) return;
        for (auto span = sl.begin(); n; --n, ++span) {
            const uint32_t len = span->len < 0 ? uint32_t(-int64_t(span->len)) : uint32_t(span->len);
            int32_t first;
            const uint32_t count = RunInBox(box, span->x, len, first);
            if (count == 0) continue;
            NColor* colours = alloc.Allocate(count);
            gen.Generate(colours, first, y, count);
            blend(first, y, count, colours, span->len > 0 ? span->covers + (first - span->x) : nullptr, *span->covers);
        }
        return;
    }
    for (auto span = sl.begin(); n; --n, ++span) {
        const uint32_t len = span->len < 0 ? uint32_t(-int64_t(span->len)) : uint32_t(span->len);
        NColor* colours = alloc.Allocate(len);
        gen.Generate(colours, span->x, y, len);
        if (y < box.y1 || y > box.y2) continue;
        blend(span->x, y, len, colours, span->len > 0 ? span->covers : nullptr, *span->covers);
    }
}

}  // namespace span_render_detail

// One row with its covers: a cover run with its own covers, a solid run with
// its one cover.
template <class Generator>
void AggRenderScanlineAA(const AggScanlineP8& sl, RendererBase& ren, SpanColorAllocator& alloc, Generator& gen)
{
    span_render_detail::GenerateRuns(
        sl, ren.GetClipBox(), alloc, gen,
        [&ren](int32_t x, int32_t y, uint32_t len, NColor* colours, const UInt8* covers, UInt8 cover) {
            AggBlendColorHSpan(ren, x, y, len, colours, covers, cover);
        });
}

// One row at full coverage, whatever its covers.
template <class Generator>
void AggRenderScanlineAliased(const AggScanlineP8& sl, RendererBase& ren, SpanColorAllocator& alloc,
                              Generator& gen)
{
    span_render_detail::GenerateRuns(sl, ren.GetClipBox(), alloc, gen,
                                     [&ren](int32_t x, int32_t y, uint32_t len, NColor* colours, const UInt8*, UInt8) {
                                         AggBlendColorHSpanUniform(ren, x, y, len, colours, 255);
                                     });
}

// The render bundle: renderer, colour buffer and span generator, borrowed
// for one fill; a target of the combine-shapes driver.
template <class Generator, bool kAntiAliased>
class AggSpanScanlineRenderer
{
public:
    AggSpanScanlineRenderer(RendererBase& ren, SpanColorAllocator& alloc, Generator& gen)
        : m_ren(ren), m_alloc(alloc), m_gen(gen)
    {
    }

    void Prepare() {}
    void Render(const AggScanlineP8& sl)
    {
        if constexpr (kAntiAliased)
            AggRenderScanlineAA(sl, m_ren, m_alloc, m_gen);
        else
            AggRenderScanlineAliased(sl, m_ren, m_alloc, m_gen);
    }

private:
    RendererBase& m_ren;
    SpanColorAllocator& m_alloc;
    Generator& m_gen;
};

// The operation codes of CombineShapes (the AggBoolOp values).
enum ScanlineBoolOp : uint32_t
{
    e_bool_union = BoolOr,
    e_bool_intersection = BoolAnd,
    e_bool_xor_linear = BoolXor,
    e_bool_xor_product = BoolXorSaddle,
    e_bool_xor_difference = BoolXorAbsDiff,
    e_bool_clip_minus_shape = BoolAMinusB,
    e_bool_shape_minus_clip = BoolBMinusA,
};

// The forms of the combination of the clip's coverage (first source) with
// the shape's (second), each result row painted by the bundle (a renderer
// with the Prepare and Render of AggSpanScanlineRenderer). The cancel flag
// (or null) is read after each row step; rows painted before it was set
// stay. Nothing is reported.

// One input row copied into the result (adjacent runs of one kind joined,
// solid ones only at equal cover) and painted; the row holds spans.
template <class Bundle>
void AddSpansAndRender(const AggScanlineP8& row, AggScanlineP8& result, Bundle& bundle)
{
    AggAddSpansAndRender(row, result, bundle);
}

// Union and the exclusive ors: rows of one input only are copied, rows of
// both combined by the form's cover rule. Called as functions.
template <AggUniteCombiner kRule>
struct CombineShapesUniteForm
{
    template <class Bundle>
    void operator()(AggScanlineStorage& clip, AggRasterizer& shape, AggScanlineP8& sl_clip, AggScanlineP8& sl_shape,
                    AggScanlineP8& sl, Bundle& bundle, const uint8_t* cancel) const
    {
        AggUniteShapes(clip, shape, sl_clip, sl_shape, sl, bundle, cancel, kRule);
    }
};
inline constexpr CombineShapesUniteForm<AggUniteCombiner::Unite> CombineShapesUnion{};
inline constexpr CombineShapesUniteForm<AggUniteCombiner::Xor> CombineShapesXorLinear{};
inline constexpr CombineShapesUniteForm<AggUniteCombiner::XorSaddle> CombineShapesXorProduct{};
inline constexpr CombineShapesUniteForm<AggUniteCombiner::XorAbsDiff> CombineShapesXorDifference{};

// Only rows of both inputs are painted; clip rows above the shape's row are
// skipped by a seek, and inputs whose boxes do not meet paint nothing.
template <class Bundle>
void CombineShapesIntersection(AggScanlineStorage& clip, AggRasterizer& shape, AggScanlineP8& sl_clip,
                               AggScanlineP8& sl_shape, AggScanlineP8& sl, Bundle& bundle, const uint8_t* cancel)
{
    AggCombine::IntersectShapes(clip, shape, sl_clip, sl_shape, sl, bundle, cancel);
}

// The driver: op is a ScanlineBoolOp, codes 0 to 4 as the forms above,
// the two differences leading with the input they keep; codes above 6 paint
// nothing.
template <class Bundle>
void CombineShapes(uint32_t op, AggScanlineStorage& clip, AggRasterizer& shape, AggScanlineP8& sl_clip,
                   AggScanlineP8& sl_shape, AggScanlineP8& sl, Bundle& bundle, const uint8_t* cancel)
{
    if (op > e_bool_shape_minus_clip) return;
    AggCombineShapes(int(op), clip, shape, sl_clip, sl_shape, sl, bundle, cancel);
}

}}  // namespace kzr::PDF
