/*
 * Draws one horizontal slice of a scaled image, row by row, into a pixel format or a one-channel
 * bitmap. RenderSlice turns the slice's quad into a range of device rows and picks DrawPlanes by
 * the source's channel count. DrawPlanes walks a cursor over those rows; for a row it resamples up
 * to two source rows across, blends them down, optionally mixes in a second level, and hands the
 * result to WriteRow. The row buffers belong to the two samplers and carry over from row to row,
 * so rows must be taken in order.
 */
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <utility>

#include "PDF/Render/PDFAGG/MipReduction.h"
#include "PDF/Render/PDFAGG/SimdRows.h"

namespace kzr::PDF::ImageSliceRenderers {

// Named rather than anonymous: the renderer's member templates use these.
namespace scaled_rows {

// How a destination channel comes from a source pixel.
enum ScaledChannelMode : UInt8 {
    kScaledPlain,   // the sample
    kScaledInk,     // 255 - the sample: CMYK ink stored as its complement
    kScaledOpaque,  // 255
};

// source is the index of the sample within the source pixel; it is not used when mode is
// kScaledOpaque.
struct ScaledChannelRule {
    UInt8 source;
    ScaledChannelMode mode;
};

// Destination pixel of family tFamily from a source pixel of tSource samples.
template <UInt32 tFamily, UInt32 tSource>
struct ScaledLayout;

// One grey sample is repeated in the three colour channels, and the fourth is filled with 255.
template <>
struct ScaledLayout<4, 1> {
    static constexpr ScaledChannelRule rule[4] = {{0, kScaledPlain}, {0, kScaledPlain}, {0, kScaledPlain}, {0, kScaledOpaque}};
};
template <>
struct ScaledLayout<4, 3> {
    static constexpr ScaledChannelRule rule[4] = {{0, kScaledPlain}, {1, kScaledPlain}, {2, kScaledPlain}, {0, kScaledOpaque}};
};
template <>
struct ScaledLayout<4, 4> {
    static constexpr ScaledChannelRule rule[4] = {{0, kScaledPlain}, {1, kScaledPlain}, {2, kScaledPlain}, {3, kScaledPlain}};
};
// Grey goes to the fourth ink alone. Inks are stored as complements, so the sample is taken as it
// is: grey 0 gives 255, 255, 255, 0, 255, which is full black and no other ink.
template <>
struct ScaledLayout<5, 1> {
    static constexpr ScaledChannelRule rule[5] = {
        {0, kScaledOpaque}, {0, kScaledOpaque}, {0, kScaledOpaque}, {0, kScaledPlain}, {0, kScaledOpaque}};
};
template <>
struct ScaledLayout<5, 4> {
    static constexpr ScaledChannelRule rule[5] = {
        {0, kScaledInk}, {1, kScaledInk}, {2, kScaledInk}, {3, kScaledInk}, {0, kScaledOpaque}};
};
// The four inks are complemented, but the fifth sample is kept, since it is alpha and not ink.
template <>
struct ScaledLayout<5, 5> {
    static constexpr ScaledChannelRule rule[5] = {
        {0, kScaledInk}, {1, kScaledInk}, {2, kScaledInk}, {3, kScaledInk}, {4, kScaledPlain}};
};
template <>
struct ScaledLayout<1, 1> {
    static constexpr ScaledChannelRule rule[1] = {{0, kScaledPlain}};
};

// The walk of one sampler over the destination rows of one slice.
template <class tPixel>
struct ScaledRowCursor {
    ScaledSampler<tPixel>* sampler = nullptr;
    Int32 x_first = 0;
    UInt32 row = 0;
    UInt32 end_row = 0;
    UInt32 width = 0;
    const UInt8* rows = nullptr;  // the plane's first row
    UInt32 first_row = 0;         // its index in the whole level
    Int64 stride = 0;
    Int32 kind = kRowResampleBoth;
    // These three point into the sampler's buffers and do not own them. PrepareRows swaps the
    // pointers a and b, not the pixels.
    tPixel* a = nullptr;  // own source row, resampled
    tPixel* b = nullptr;  // neighbour source row, resampled
    tPixel* out = nullptr;

    void Start(ScaledSampler<tPixel>& s, const SourceBitmap& plane, UInt32 start, UInt32 end)
    {
        sampler = &s;
        x_first = static_cast<Int32>(s.x_axis.first);
        row = start;
        end_row = end;
        width = s.x_axis.Count();
        rows = plane.mp_rows;
        first_row = plane.m_first_row;
        stride = static_cast<Int64>(plane.m_stride);
        // The reuse kinds in the table describe a row relative to the one before it. At the start
        // of a walk the buffers hold nothing usable, so both rows are resampled whatever the table
        // says.
        kind = kRowResampleBoth;
        a = s.row_a.data();
        b = s.row_b.data();
        out = s.output_row.data();
    }

    // Row k of the level.
    const UInt8* SourceRow(UInt32 k) const { return rows + (Int64(k) - Int64(first_row)) * stride; }
    // The tables begin at the axis's first row, so row must lie within the axis; ClampRows sees to
    // that before Start.
    UInt32 RowEntry() const { return sampler->row_entries[row - sampler->y_axis.first]; }

    // Moves to the next row; false after the last.
    bool Advance()
    {
        // On the last step row is left at end_row and kind is not updated, which ResampleRow then
        // recognises as the end.
        ++row;
        if (row == end_row) return false;
        kind = sampler->row_reuse_kinds[row - sampler->y_axis.first];
        return true;
    }

    // The row buffers for the current row by its reuse kind; fill(dst, k)
    // resamples level row k into dst.
    template <class tFill>
    void PrepareRows(tFill&& fill)
    {
        // Brings a to the row's own source row and b to its neighbour with as few resamplings as
        // the kind allows. It must run once for each row in turn, as skipping one would leave the
        // buffers out of step with the next kind.
        const UInt32 entry = RowEntry();
        const UInt32 own = SampleOwn(entry), neighbour = SampleNeighbour(entry);
        switch (kind) {
            case kRowResampleBoth:
                fill(a, own);
                fill(b, neighbour);
                break;
            case kRowKeepOwn:
                fill(b, neighbour);
                break;
            // From rows 7 and 8 to rows 6 and 7: after the swap b holds 7, and only 6 is
            // resampled.
            case kRowOwnBecomesNeighbour:
                std::swap(a, b);
                fill(a, own);
                break;
            // From rows 7 and 8 to rows 8 and 9: after the swap a holds 8, and only 9 is
            // resampled.
            case kRowNeighbourBecomesOwn:
                std::swap(a, b);
                fill(b, neighbour);
                break;
            case kRowSwap:
                std::swap(a, b);
                break;
            // The same two source rows as before, as happens when enlarging: only the vertical
            // weight changes.
            default:
                break;
        }
    }
};

// out[k] = (wa * first[k] + (256 - wa) * second[k]) >> 8 over count bytes;
// out may be second. The vector routine loads aligned, so it runs only on
// rows that all start on 16-byte boundaries.
void BlendRowBytes(UInt32 wa, const UInt8* first, const UInt8* second, UInt8* out, UInt64 count)
{
    // wa must not exceed 256, or this wraps. The weights add up to 256, which keeps the sums
    // within LerpRows32's 16-bit lanes.
    const UInt32 wb = 256 - wa;
    UInt64 k = 0;
    // Or-ing the addresses tests all three at once: a low bit set in any of them shows in the
    // result.
    const bool aligned = ((reinterpret_cast<std::uintptr_t>(first) | reinterpret_cast<std::uintptr_t>(second) |
                           reinterpret_cast<std::uintptr_t>(out)) & 15u) == 0;
    if (aligned && HasSSE2()) {
        const UInt64 blocks = count / 16;
        LerpRows32(first, wa, second, wb, out, blocks);
        k = blocks * 16;
    }
    // Finishes what the blocks left, or does the whole row when they did not run: of 100 bytes the
    // vector part takes 96 and this loop 4. Both compute the same value, so the switch does not
    // show.
    for (; k < count; ++k) out[k] = static_cast<UInt8>((wa * first[k] + wb * second[k]) >> 8);
}

// The two-level mix of a bilinear slice: a = the weight of plane 0 in 0..255.
void MixRows(UInt32 a, const UInt8* first, const UInt8* second, UInt8* out, UInt64 bytes)
{
    // a stops at 255, so the second row keeps at least 1/256 of the weight; with a = 0 the result
    // is exactly the second row.
    BlendRowBytes(a, first, second, out, bytes);
}

// Halves away from zero; 0 .. 255 for weights 0 .. 1.
UInt32 RoundHalfAway(float x)
{
    const float r = std::round(x);
    // Written as a negation so that a NaN also gives 0 instead of reaching the cast.
    if (!(r > 0)) return 0;
    return r >= 255 ? 255 : static_cast<UInt32>(r);
}

template <UInt32 tFamily, UInt32 tSource>
void ResampleColumns(const ScaledSamplerTables& s, const UInt8* src, ScaledPixel<tFamily>* dst, UInt32 width)
{
    const auto& rule = ScaledLayout<tFamily, tSource>::rule;
    const UInt32* entries = s.column_entries.data();
    const UInt32* weights = s.column_weights.data();
    for (UInt32 k = 0; k < width; ++k) {
        // w is the weight of the own column out of 256; the neighbour gets the rest.
        const UInt32 w = weights[k] & 0xFFFFu, wn = 256u - w;
        // Widened before the multiplication, so a large column index times tSource cannot wrap in
        // 32 bits.
        const UInt8* own = src + UInt64(SampleOwn(entries[k])) * tSource;
        const UInt8* next = src + UInt64(SampleNeighbour(entries[k])) * tSource;
        UInt8* d = dst[k].v;
        for (UInt32 c = 0; c < tFamily; ++c) {
            const UInt32 i = rule[c].source;
            switch (rule[c].mode) {
                case kScaledPlain:
                    d[c] = static_cast<UInt8>((w * own[i] + wn * next[i]) >> 8);
                    break;
                case kScaledInk:
                    // The samples are complemented before the blend, which matters for rounding:
                    // samples 0 and 1 at equal weights give 254 here, while complementing the
                    // blended 0 would give 255.
                    d[c] = static_cast<UInt8>((w * (255u - own[i]) + wn * (255u - next[i])) >> 8);
                    break;
                case kScaledOpaque:
                    d[c] = 255;
                    break;
            }
        }
    }
}

template <UInt32 tFamily, UInt32 tSource>
void PointColumns(const ScaledSamplerTables& s, const UInt8* src, ScaledPixel<tFamily>* dst, UInt32 width)
{
    const auto& rule = ScaledLayout<tFamily, tSource>::rule;
    const UInt32* entries = s.column_entries.data();
    for (UInt32 k = 0; k < width; ++k) {
        // Nearest sampling reads the own column alone; the neighbour and the weights are left out.
        const UInt8* own = src + UInt64(SampleOwn(entries[k])) * tSource;
        UInt8* d = dst[k].v;
        for (UInt32 c = 0; c < tFamily; ++c) {
            const UInt32 i = rule[c].source;
            d[c] = rule[c].mode == kScaledPlain ? own[i]
                   : rule[c].mode == kScaledInk ? static_cast<UInt8>(255u - own[i])
                                                : UInt8(255);
        }
    }
}

// The output row of the cursor's current row by bilinear sampling; false
// at the end row.
template <UInt32 tFamily, UInt32 tSource>
bool ResampleRow(ScaledRowCursor<ScaledPixel<tFamily>>& c)
{
    if (c.row == c.end_row) return false;
    const ScaledSamplerTables& s = *c.sampler;
    c.PrepareRows([&](ScaledPixel<tFamily>* dst, UInt32 k) {
        ResampleColumns<tFamily, tSource>(s, c.SourceRow(k), dst, c.width);
    });
    // The weight of the own row, held in a; b gets 256 minus it.
    const UInt32 v = s.row_weights[c.row - s.y_axis.first] & 0xFFFFu;
    BlendRowBytes(v, c.a->v, c.b->v, c.out->v, UInt64(c.width) * tFamily);
    return true;
}

// Clamps [d, e) to the sampler's rows.
std::pair<UInt32, UInt32> ClampRows(const SampleAxis& y, UInt32 d, UInt32 e)
{
    // Both ends are held within the axis, so a range outside it collapses to an empty one: with
    // rows 10 to 20, [0, 5) becomes [10, 10) and [15, 30) becomes [15, 20).
    return {std::max(y.first, std::min(y.end, d)), std::max(y.first, std::min(y.end, e))};
}

// A row edge as a row index: truncated, 0 when not positive.
UInt32 RowIndex(double edge)
{
    // The negated test sends a NaN to 0 as well. The cap below it keeps the cast in range, since
    // converting a double too large for the type is undefined.
    if (!(edge > 0)) return 0;
    if (edge >= 2147483647.0) return 2147483647u;
    return static_cast<UInt32>(edge);
}

}  // namespace scaled_rows

using namespace scaled_rows;

template <UInt32 tChannels, class tTarget>
SimpleScaledRenderer<tChannels, tTarget>::SimpleScaledRenderer(UInt8 sampling_flags, const Int32 device_box[4],
                                                               const tTarget& target, const SampleAxis& x_axis,
                                                               const SampleAxis& y_axis, UInt32 source_width,
                                                               UInt32 source_height)
    : m_sampling_flags(sampling_flags), m_target(target)
{
    std::copy(device_box, device_box + 4, m_device_box);
    // Both samplers get the same axes, so the rows and columns of the two levels line up when
    // DrawPlanes mixes them.
    m_sampler0.Init(x_axis, y_axis, source_width, source_height, 0);
    m_sampler1.Init(x_axis, y_axis, source_width, source_height, 1);
}

template <UInt32 tChannels, class tTarget>
void SimpleScaledRenderer<tChannels, tTarget>::WriteRow(UInt32 source_channels, Int32 x, UInt32 y, UInt32 width,
                                                        const UInt8* row)
{
    // The one-channel target has no blending step: the row replaces what is there.
    if constexpr (tChannels == 1) {
        (void)source_channels;
        std::memcpy(m_target.PixelPtr(static_cast<UInt32>(x), y), row, width);
    } else {
        PixFmt& pixf = m_target;
        const Int32 yy = static_cast<Int32>(y), n = static_cast<Int32>(width);
        // Layouts with alpha, and every row under the overlap analysis, go
        // through the blending; opaque rows are copied when the format
        // allows it.
        const bool has_alpha = source_channels == tChannels;
        // The pixel width must equal tChannels because the row is packed that tightly; a wider
        // target pixel would be filled with shifted bytes.
        if (!has_alpha && !(m_sampling_flags & kSampleOwnerMap) && pixf.m_fast_copy && pixf.m_pix_width == tChannels) {
            if constexpr (tChannels == 4)
                pixf.CopyColorHSpan(x, yy, n, row);
            else {
                // The memcpy below bypasses the pixel format, so the span is marked as inked here
                // by hand.
                pixf.m_rbuf->MarkInk(x, yy, n);
                std::memcpy(pixf.m_rbuf->RowPtr(yy) + Int64(x) * tChannels, row, UInt64(width) * tChannels);
            }
            return;
        }
        pixf.template BlendColorHSpan<tChannels>(x, yy, n, row, 255);
    }
}

template <UInt32 tChannels, class tTarget>
template <UInt32 tSource>
void SimpleScaledRenderer<tChannels, tTarget>::DrawPlanes(const ImageSlice& slice, UInt32 first_row, UInt32 end_row)
{
    using Cursor = ScaledRowCursor<Pixel>;
    const SourceBitmap& p0 = slice.m_plane0;
    if (p0.IsEmpty()) return;
    // The tables depend on the level, so they are rebuilt when it changes; successive slices of
    // one level share them.
    if (m_sampler0.level != p0.m_level) {
        m_sampler0.level = p0.m_level;
        m_sampler0.Rebuild();
    }
    const auto rows0 = ClampRows(m_sampler0.y_axis, first_row, end_row);
    if (rows0.first == rows0.second) return;
    Cursor c0;
    c0.Start(m_sampler0, p0, rows0.first, rows0.second);
    // Also protects the nearest loop below, which draws a row before it tests for the end.
    if (c0.width == 0) return;

    // A second plane of another layout would be misread; it is not blended.
    const bool second = slice.HasSecondPlane() && slice.m_plane1.m_channels == tSource;
    Cursor c1;
    if (second) {
        const SourceBitmap& p1 = slice.m_plane1;
        if (m_sampler1.level != p1.m_level) {
            m_sampler1.level = p1.m_level;
            m_sampler1.Rebuild();
        }
        const auto rows1 = ClampRows(m_sampler1.y_axis, first_row, end_row);
        // An empty range here ends the slice without drawing, plane 0 included.
        if (rows1.first == rows1.second) return;
        c1.Start(m_sampler1, p1, rows1.first, rows1.second);
    }

    const UInt64 row_bytes = UInt64(c0.width) * tChannels;
    if (m_sampling_flags & kSampleNearest) {
        // Plane 0 only; B is kept too, since the reuse kinds rely on it.
        do {
            c0.PrepareRows([&](Pixel* dst, UInt32 k) {
                PointColumns<tChannels, tSource>(m_sampler0, c0.SourceRow(k), dst, c0.width);
            });
            if (HasSSE2())
                CopyBytesSSE2(c0.out, c0.a, row_bytes);
            else
                std::memcpy(c0.out, c0.a, row_bytes);
            // Within the nearest branch a second plane is ignored, even if the slice has one.
            WriteRow(tSource, c0.x_first, c0.row, c0.width, c0.out->v);
        } while (c0.Advance());
        return;
    }

    if (!second) {
        while (ResampleRow<tChannels, tSource>(c0)) {
            WriteRow(tSource, c0.x_first, c0.row, c0.width, c0.out->v);
            if (!c0.Advance()) break;
        }
        return;
    }

    // A weight of 0.5 gives 127.5 and so 128, an even split out of 256.
    const UInt32 a = RoundHalfAway(255.0f * slice.m_blend_weight);
    for (;;) {
        if (!ResampleRow<tChannels, tSource>(c0)) break;
        if (!ResampleRow<tChannels, tSource>(c1)) break;
        // The mix may overwrite c1's output row: it is rebuilt from a and b for the next row, and
        // those two are not touched here.
        MixRows(a, c0.out->v, c1.out->v, c1.out->v, row_bytes);
        WriteRow(tSource, c0.x_first, c0.row, c0.width, c1.out->v);
        // Both cursors advance before either result is tested, so they stay on the same device
        // row.
        const bool more0 = c0.Advance();
        const bool more1 = c1.Advance();
        if (!more0 || !more1) break;
    }
}

template <UInt32 tChannels, class tTarget>
Int32 SimpleScaledRenderer<tChannels, tTarget>::RenderSlice(const ImageSlice& slice, const double quad[8],
                                                            const Int32 edge_kinds[4])
{
    // The quad's top and bottom edges are read from the y of one corner each, so the edges are
    // taken to be horizontal.
    double t = quad[1], b = quad[7];
    const Int32 top_kind = edge_kinds[0], bottom_kind = edge_kinds[2];
    const double y_min = m_device_box[1], y_max = m_device_box[3];
    // A seam this slice paints rounds outwards, one it leaves rounds inwards.
    if (t <= b) {
        // For a seam at 10.4, the slice that paints it starts at row 10 and the one above, which
        // leaves it, ends before row 10: no gap and no row drawn twice. Any other kind of edge
        // extends to the device box.
        t = top_kind == kSliceEdgePaintsSeam ? std::floor(t)
            : top_kind == kSliceEdgeLeftToNeighbour ? std::ceil(t) : y_min;
        b = bottom_kind == kSliceEdgePaintsSeam ? std::ceil(b)
            : bottom_kind == kSliceEdgeLeftToNeighbour ? std::floor(b) : y_max;
    } else {
        // The slice is upside down, so t is the larger y and the rounding is mirrored. With t =
        // 30.2 and b = 10.7 both painting their seams, they become 31 and 10, and the swap gives
        // rows 10 to 30.
        t = top_kind == kSliceEdgePaintsSeam ? std::ceil(t)
            : top_kind == kSliceEdgeLeftToNeighbour ? std::floor(t) : y_max;
        b = bottom_kind == kSliceEdgePaintsSeam ? std::floor(b)
            : bottom_kind == kSliceEdgeLeftToNeighbour ? std::ceil(b) : y_min;
        std::swap(t, b);
    }
    const UInt32 first = RowIndex(t), end = RowIndex(b);
    // Signed 64-bit subtraction, so an end before first gives a negative count instead of
    // wrapping. 0 tells the caller that the slice covers no row.
    if (Int64(end) - Int64(first) < 1) return 0;

    const UInt32 channels = slice.m_plane0.m_channels;
    if constexpr (tChannels == 4) {
        // The channel count becomes a template argument here, so the per-pixel loops have their
        // layout fixed. A count without a layout draws nothing.
        if (channels == 1) DrawPlanes<1>(slice, first, end);
        else if (channels == 3) DrawPlanes<3>(slice, first, end);
        else if (channels == 4) DrawPlanes<4>(slice, first, end);
    } else if constexpr (tChannels == 5) {
        if (channels == 1) DrawPlanes<1>(slice, first, end);
        else if (channels == 4) DrawPlanes<4>(slice, first, end);
        else if (channels == 5) DrawPlanes<5>(slice, first, end);
    } else {
        if (channels == 1) DrawPlanes<1>(slice, first, end);
    }
    return 1;
}

// The member templates are defined in this source file, so any further channel count or target
// needs its own instantiation here, and ScaledLayout rules for the sources it accepts.
template class SimpleScaledRenderer<4u, PixFmt>;
template class SimpleScaledRenderer<5u, PixFmt>;
template class SimpleScaledRenderer<1u, AGGBitmapAccessor<unsigned char*, 16u>>;

}  // namespace kzr::PDF::ImageSliceRenderers
