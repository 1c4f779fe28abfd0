/*
 * Averages a gray image onto its destination by shared area, holding one destination row of sums.
 * RenderSlice picks a plane, has BuildColumns work out the samples each destination column takes,
 * and hands the plane's rows to AddRow. AddRow sums a row across once and adds it to the
 * destination rows it reaches; moving on to another row makes WriteRow store and clear the open
 * one. That row outlives a slice, so the order is a target and SetPlacement, PrepareImage, then
 * the slices in source order.
 */
#include "PDF/Render/PDFAGG/AccumulationRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PDF/Render/PDFAGG/AxisSampleMath.h"

namespace kzr::PDF::ImageSliceRenderers {

namespace {

// Weights are in 1/256 of the smaller of a source and a destination pixel,
// so a huge reduction and a huge enlargement keep the same precision.
constexpr UInt32 kFullWeight = 256;

// 2^level as a double; levels past 1100 give the same infinite value.
double LevelScale(UInt32 level) { return std::ldexp(1.0, int(level > 1100 ? 1100 : level)); }

// Samples of a source of `size` level-0 pixels at the level.
UInt32 LevelCount(UInt32 size, UInt32 level) { return size ? LastSampleIndex(size, level) + 1 : 0; }

// Level-0 index of sample s's leading edge, held to the source size.
double LevelEdge(UInt64 s, UInt32 level, UInt32 size)
{
    // A 5-pixel source at level 1 has edges 0, 2, 4 and 5: the last sample is cut to one pixel and
    // later weighs less.
    const double e = std::ldexp(double(s), int(level > 1100 ? 1100 : level));
    return e < double(size) ? e : double(size);
}

// overlap / unit in 1/256, rounded; at most kFullWeight.
UInt32 OverlapWeight(double overlap, double unit)
{
    // The negated test also sends a NaN overlap to 0. An overlap of 0.2 with a unit of 0.4 gives
    // 128.
    if (!(overlap > 0)) return 0;
    const double w = std::nearbyint(overlap / unit * kFullWeight);
    return w >= kFullWeight ? kFullWeight : UInt32(w);
}

// sum / total rounded to the nearest integer, halves to even.
UInt64 RoundedQuotient(UInt64 sum, UInt64 total)
{
    UInt64 q = sum / total;
    const UInt64 r = sum % total;
    // Comparing r with total - r avoids doubling r, which could overflow. 5 / 2 is a tie at the
    // even 2 and stays 2; 7 / 2 ties at 3 and becomes 4. total must not be 0.
    if (r > total - r || (r == total - r && (q & 1))) ++q;
    return q;
}

// floor and ceil of v as int64, v held to +-2^62 first (NaN counts as 0).
Int64 FloorClamped(double v)
{
    // NaN fails the comparison too and is sorted out here. The limits come before the cast because
    // converting a double outside the Int64 range is undefined.
    if (!(v > -4.6e18)) return v != v ? 0 : Int64(-4.6e18);
    return v > 4.6e18 ? Int64(4.6e18) : Int64(std::floor(v));
}
Int64 CeilClamped(double v)
{
    if (!(v > -4.6e18)) return v != v ? 0 : Int64(-4.6e18);
    return v > 4.6e18 ? Int64(4.6e18) : Int64(std::ceil(v));
}

}  // namespace

AccumulationRenderer::AccumulationRenderer(const AccumulationRenderer& other) : ImageSliceRenderer(other)
{
    *this = other;
}

// An open row is copied with its sums and weight, so the copy can go on from the same point.
// m_colours is left out: WriteRow fills it anew for each run.
AccumulationRenderer& AccumulationRenderer::operator=(const AccumulationRenderer& other)
{
    if (this == &other) return *this;
    m_x = other.m_x;
    m_y = other.m_y;
    m_source_width = other.m_source_width;
    m_source_height = other.m_source_height;
    m_current_row = other.m_current_row;
    m_row_weight = other.m_row_weight;
    m_sums = other.m_sums;
    m_row_sums = other.m_row_sums;
    m_output = other.m_output;
    m_columns = other.m_columns;
    m_level = other.m_level;
    m_table_width = other.m_table_width;
    m_table_builds = other.m_table_builds;
    m_table_built = other.m_table_built;
    m_mask = other.m_mask;
    m_has_mask = other.m_has_mask;
    m_pixf = other.m_pixf;
    m_has_pixf = other.m_has_pixf;
    // The renderer base points at this object's own pixel format.
    if (m_has_pixf) {
        m_ren.Attach(m_pixf);
    } else {
        m_ren = RendererBase();
    }
    return *this;
}

// The open row and its sums stay as they are, so PrepareImage must come before the new placement's
// first slice: RenderSlice starts afresh by itself only when the number of columns differs.
void AccumulationRenderer::SetPlacement(const ResampleAxis& x_axis, const ResampleAxis& y_axis,
                                        UInt32 source_width, UInt32 source_height)
{
    m_x = x_axis;
    m_y = y_axis;
    m_source_width = source_width;
    m_source_height = source_height;
    m_table_built = false;
}

// The target set last replaces the other kind. An unsuitable mask leaves neither flag set, so rows
// are still summed but stored nowhere.
void AccumulationRenderer::SetMaskTarget(const ImageRenderState::MaskTarget& target)
{
    m_mask = target;
    m_has_mask = target.mp_data && target.m_channels == 1 && target.m_bits == 8;
    m_has_pixf = false;
    m_ren = RendererBase();
}

void AccumulationRenderer::SetPixFmtTarget(const PixFmt& pixf)
{
    m_pixf = pixf;
    m_has_pixf = true;
    m_has_mask = false;
    m_ren.Attach(m_pixf);
}

void AccumulationRenderer::PrepareImage()
{
    const UInt32 columns = m_x.Count();
    // Going through size 0 drops the old sums, which matters because AddRow adds to what is there.
    // The next two buffers have their entries written before they are read.
    m_sums.Resize(0);
    m_sums.Resize(columns);
    m_row_sums.Resize(columns);
    m_output.Resize(columns);
    m_columns.Resize(0);
    m_table_built = false;
    m_level = 0;
    m_current_row = -1;
    m_row_weight = 0;
}

void AccumulationRenderer::ReleaseImage()
{
    m_sums.Clear();
    m_row_sums.Clear();
    m_output.Clear();
    m_columns.Clear();
    m_table_built = false;
    m_level = 0;
    m_current_row = -1;
    m_row_weight = 0;
}

// Example with scale 0.4, offset 0, level 0: column 0 spans samples 0 to 2.5, so first = 0 and
// last = 2. Sample 0 weighs 256, sample 2 shares 0.2 of its 0.4 and weighs 128, and total = 256 +
// 128 + 256 = 640.
void AccumulationRenderer::BuildColumns(UInt32 level, UInt32 plane_width)
{
    const UInt32 columns = m_x.Count();
    m_columns.Resize(0);
    m_columns.Resize(columns);
    m_level = level;
    m_table_width = plane_width;
    m_table_built = true;
    ++m_table_builds;

    const UInt32 count = std::min(LevelCount(m_source_width, level), plane_width);
    const double sample = m_x.scale * LevelScale(level);  // device width of one sample
    // The table already counts as built, with empty columns, so nothing is drawn and the next
    // slice of this level and width does not build it again.
    if (count == 0 || !std::isfinite(sample) || sample == 0) return;
    const double unit = std::min(std::fabs(sample), 1.0);
    for (UInt32 k = 0; k < columns; ++k) {
        const double x = double(Int64(m_x.first) + k);
        // The columns' source range at the level, then each end's share.
        const double t0 = (x - m_x.offset) / sample, t1 = (x + 1 - m_x.offset) / sample;
        const Int64 s0 = std::max<Int64>(FloorClamped(std::min(t0, t1)), 0);
        const Int64 s1 = std::min<Int64>(CeilClamped(std::max(t0, t1)), count) - 1;
        if (s1 < s0) continue;
        auto weight = [&](Int64 s) {
            const double e0 = m_x.offset + m_x.scale * LevelEdge(UInt64(s), level, m_source_width);
            const double e1 = m_x.offset + m_x.scale * LevelEdge(UInt64(s) + 1, level, m_source_width);
            return OverlapWeight(std::min(x + 1, std::max(e0, e1)) - std::max(x, std::min(e0, e1)), unit);
        };
        ColumnSpan& c = m_columns[k];
        c.first = UInt32(s0);
        c.last = UInt32(s1);
        c.first_weight = weight(s0);
        c.last_weight = s1 > s0 ? weight(s1) : 0;
        // Samples between the ends exist only when a sample is narrower than a pixel; the unit is
        // then the sample's width, so each weighs kFullWeight without being measured.
        c.total = UInt64(c.first_weight) + c.last_weight + (s1 > s0 + 1 ? UInt64(s1 - s0 - 1) * kFullWeight : 0);
    }
}

// Example with y scale 0.4, offset 0, level 0: source row 2 spans 0.8 to 1.2. It gives 128 to
// destination row 0, bringing its weight to 640, then row 0 is written and row 1 opens with 128.
void AccumulationRenderer::AddRow(const UInt8* samples, UInt32 step, UInt32 level_row, UInt32 level)
{
    const double sample = m_y.scale * LevelScale(level);
    if (!std::isfinite(sample) || sample == 0 || m_y.end <= m_y.first) return;
    const double e0 = m_y.offset + m_y.scale * LevelEdge(level_row, level, m_source_height);
    const double e1 = m_y.offset + m_y.scale * LevelEdge(UInt64(level_row) + 1, level, m_source_height);
    const double lo = std::min(e0, e1), hi = std::max(e0, e1);
    const Int64 m_lo = std::max<Int64>(FloorClamped(lo), m_y.first);
    const Int64 m_hi = std::min<Int64>(CeilClamped(hi) - 1, Int64(m_y.end) - 1);
    if (m_hi < m_lo) return;
    const double unit = std::min(std::fabs(sample), 1.0);

    // The row's weighted sum per destination column, once for all the
    // destination rows it reaches.
    const UInt32 columns = m_columns.size();
    UInt64* row_sums = m_row_sums.data();
    for (UInt32 k = 0; k < columns; ++k) {
        const ColumnSpan& c = m_columns[k];
        if (c.total == 0) {
            row_sums[k] = 0;
            continue;
        }
        UInt64 sum = UInt64(c.first_weight) * samples[UInt64(c.first) * step];
        if (c.last > c.first) {
            UInt64 inner = 0;
            const UInt8* p = samples + (UInt64(c.first) + 1) * step;
            for (UInt32 s = c.first + 1; s < c.last; ++s, p += step) inner += *p;
            sum += inner * kFullWeight + UInt64(c.last_weight) * samples[UInt64(c.last) * step];
        }
        row_sums[k] = sum;
    }

    // Destination rows in the order the source rows reach them.
    const bool downwards = sample > 0;
    UInt64* sums = m_sums.data();
    for (Int64 i = 0; i <= m_hi - m_lo; ++i) {
        // With a negative scale later source rows lie higher, so rows are visited bottom up. In
        // the other order a row would be written too early and opened again with part of its sum.
        const Int64 m = downwards ? m_lo + i : m_hi - i;
        const UInt32 w = OverlapWeight(std::min(double(m) + 1, hi) - std::max(double(m), lo), unit);
        // Tested before the row switch, so that a sliver rounded to nothing does not close the
        // open row.
        if (w == 0) continue;
        if (m != m_current_row) {
            if (m_current_row != -1) WriteRow(m_current_row);
            m_current_row = Int32(m);
        }
        for (UInt32 k = 0; k < columns; ++k) sums[k] += w * row_sums[k];
        m_row_weight += w;
    }
}

void AccumulationRenderer::WriteRow(Int32 row)
{
    const UInt32 columns = m_columns.size();
    UInt64* sums = m_sums.data();
    UInt8* out = m_output.data();
    const UInt64 row_weight = m_row_weight;
    m_current_row = -1;
    m_row_weight = 0;
    if (row_weight == 0) return;

    // Runs of columns that received source pixels.
    UInt32 k = 0;
    while (k < columns) {
        while (k < columns && m_columns[k].total == 0) ++k;
        const UInt32 start = k;
        // Dividing by the weight received gives a true average: an even gray of 100 sums to 100 x
        // 640 x 640 and returns to 100. A pixel the image covers only in part gets the full gray
        // as well.
        for (; k < columns && m_columns[k].total != 0; ++k)
            out[k] = UInt8(RoundedQuotient(sums[k], row_weight * m_columns[k].total));
        if (k == start) break;
        const Int64 x0 = Int64(m_x.first) + start;
        const UInt32 len = k - start;
        if (m_has_mask) {
            if (row < 0 || UInt32(row) >= m_mask.m_height) continue;
            // The run is clipped to the mask's width: x0 = -3 with len = 10 gives a = 0 and b = 7,
            // read from the run's fourth byte on.
            const Int64 a = std::max<Int64>(x0, 0), b = std::min<Int64>(x0 + len, m_mask.m_width);
            if (a < b)
                std::memcpy(m_mask.mp_data + UInt64(row) * m_mask.m_stride + UInt64(a), out + start + (a - x0),
                            size_t(b - a));
        } else if (m_has_pixf) {
            const UInt32 n = m_pixf.m_num_channels;
            if ((n != 1 && n != 3 && n != 4) || !m_ren.GetClipBox().HasRow(row)) continue;
            NColor* colours = m_colours.Allocate(len);
            for (UInt32 j = 0; j < len; ++j) {
                const UInt8 g = out[start + j];
                NColor& c = colours[j];
                if (n == 4) {
                    // No colour inks; black is the complement of the gray.
                    c[0] = c[1] = c[2] = 255;
                    c[3] = g;
                } else {
                    for (UInt32 ch = 0; ch < n; ++ch) c[ch] = g;
                }
                c[n] = 255;
            }
            // There are no per-pixel covers; the single cover of 255 applies to the whole run, so
            // the image's edges are not softened.
            AggBlendColorHSpan(m_ren, Int32(x0), row, len, colours, nullptr, 255);
        }
    }
    // Runs skipped by the clip tests above still end here, so the next destination row starts from
    // zero.
    std::memset(sums, 0, sizeof(UInt64) * columns);
}

// Calling it again does nothing, as WriteRow sets the row back to -1.
void AccumulationRenderer::FinishImage()
{
    if (m_current_row != -1) WriteRow(m_current_row);
}

Int32 AccumulationRenderer::RenderSlice(const ImageSlice& slice, const double* /*quad*/,
                                        const Int32* /*edge_kinds*/)
{
    const SourceBitmap& plane =
        (slice.m_plane0.IsEmpty() || !slice.m_plane0.IsUsable()) ? slice.m_plane1 : slice.m_plane0;
    if (plane.IsEmpty() || !plane.IsUsable() || plane.NormalisedBits() != 8) return 1;
    const UInt32 step = plane.m_channels ? plane.m_channels : 1;

    if (!m_table_built || plane.m_level != m_level || plane.m_width != m_table_width)
        BuildColumns(plane.m_level, plane.m_width);
    const UInt32 columns = m_columns.size();
    if (m_sums.size() != columns) {
        // Not prepared for this placement: start from empty rows.
        m_sums.Resize(0);
        m_sums.Resize(columns);
        m_current_row = -1;
        m_row_weight = 0;
    }
    if (m_row_sums.size() != columns) m_row_sums.Resize(columns);
    if (m_output.size() != columns) m_output.Resize(columns);

    const UInt32 level_rows = LevelCount(m_source_height, plane.m_level);
    for (UInt32 i = 0; i < plane.m_rows; ++i) {
        // Added in 64 bits so that the sum cannot wrap round; rows past the level's last one are
        // ignored.
        const UInt64 r = UInt64(plane.m_first_row) + i;
        if (r >= level_rows) break;
        AddRow(plane.mp_rows + UInt64(i) * plane.m_stride, step, UInt32(r), plane.m_level);
        // No later row would push the open one out, so the last source row has to close it.
        if (r + 1 == level_rows) FinishImage();
    }
    return 1;
}

}  // namespace kzr::PDF::ImageSliceRenderers
