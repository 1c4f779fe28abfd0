/*
 * Turns an image's byte size and its placement into a range of halved copies and a slice height.
 * GetRendererLevels picks the single-level or the drawing rule; both go through ChooseLevelRange,
 * which asks ChooseSliceRows for a slice height and gives up levels when two such slices pass the
 * memory budget. Only UpdateImageLevels writes to the image entry; the other functions compute
 * from their arguments.
 */
#include "PDF/Render/PDFAGG/ImageLevels.h"

#include <algorithm>
#include <cmath>

#include "Common/Matrix2D.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/ImageSlicePlan.h"
#include "PDF/Quad.h"
#include "PDF/Render/PDFAGG/ImageSampleScale.h"

namespace kzr::PDF {

namespace {

// Dividing a size ratio by this before the logarithm lowers the result by about 0.58 of a level.
constexpr double kLevelSafety = 1.5;

// Callers add 15 first, which makes this a rounding up to 16: a row of 300 bytes gives 315, then
// 304.
UInt64 RoundDown16(UInt64 n) noexcept { return n & ~UInt64{15}; }

bool HasSize(const CachedImage& image) noexcept { return image.m_width > 0 && image.m_height > 0; }

UInt64 RowBytes(const CachedImage& image) noexcept {
    if (!HasSize(image) || image.m_output_channels <= 0) return 0;
    const UInt64 bits = (image.m_flags & CachedImage::e_one_bit) ? 1 : 8;
    const UInt64 w = static_cast<UInt64>(image.m_width);
    const UInt64 c = static_cast<UInt64>(image.m_output_channels);
    return RoundDown16((w * c * bits + 7) / 8 + 15);
}

// The sample scale of the image's unit square under m.
double PlacedSampleScale(const CachedImage& image, const Common::Matrix2D& m) noexcept {
    Quad q(0, 0, 1, 0, 1, 1, 0, 1);
    q.Transform(m);
    return GetSampleScale(q, static_cast<UInt32>(image.m_width), static_cast<UInt32>(image.m_height));
}

// v as an unsigned count, for logarithms that may be huge, infinite or NaN
// (NaN gives 0).
UInt32 ClampLevel(double v) noexcept {
    // Both bounds are tested before the cast, since converting an out-of-range double to an
    // integer is undefined. The negated comparison also catches NaN.
    if (!(v > 0.0)) return 0;
    if (v >= static_cast<double>(kMaxImageLevels)) return kMaxImageLevels;
    return static_cast<UInt32>(v);
}

// The row bytes of the widest form a slice takes on its way through the
// pipeline: as read, or as converted.
UInt64 WidestSliceRow(const CachedImage& image) noexcept {
    const UInt64 w = static_cast<UInt64>(image.m_width);
    // Conversion expands each packed pixel to a byte, so the row counts w bytes here, not the w /
    // 8 of RowBytes.
    if (image.m_flags & CachedImage::e_one_bit) return RoundDown16(w + 15);
    const UInt64 raw_comps = image.m_components > 0 ? static_cast<UInt64>(image.m_components) : 0;
    const UInt64 raw_bits = image.m_raw_bits_per_comp > 0 ? static_cast<UInt64>(image.m_raw_bits_per_comp) : 0;
    const UInt64 out = image.m_output_channels > 0 ? static_cast<UInt64>(image.m_output_channels) : 0;
    return std::max(RoundDown16((raw_comps * raw_bits * w + 7) / 8 + 15), RoundDown16(w * out + 15));
}

}  // namespace

UInt64 GetLevelImageBytes(const CachedImage& image) noexcept {
    return RowBytes(image) * static_cast<UInt64>(HasSize(image) ? image.m_height : 0);
}

bool IsDegeneratePlacement(const Common::Matrix2D& m) noexcept {
    // The entries need their own test: a NaN determinant compares unequal to 0 and would pass as
    // valid.
    for (double e : {m.a, m.b, m.c, m.d, m.h, m.v})
        if (!std::isfinite(e)) return true;
    // The determinant the inverse divides by: a 1e-300 scale underflows to 0
    // and has no inverse either.
    return m.Determinant() == 0.0;
}

LevelRange ChooseLevelRange(const CachedImage& image, const Common::Matrix2D& m, bool single) noexcept {
    const UInt64 total = GetLevelImageBytes(image);
    // Also returns for images without a size, whose total is 0, so the casts and divisions below
    // see positive sides.
    if (total < kLevelMinImageBytes) return {0, 0};
    const UInt32 width = static_cast<UInt32>(image.m_width);
    const UInt32 height = static_cast<UInt32>(image.m_height);

    UInt32 n = 0;
    if (width > kLevelMinImageSide && height > kLevelMinImageSide) {
        // A level quarters the bytes, hence the square root. 1024 x 1024 pixels of 3 channels are
        // 3145728 bytes: the ratio 3072 has root 55.4, over 1.5 is 36.9, and the logarithm 5.2
        // gives 5 levels.
        const double size_log =
            std::log2(std::sqrt(static_cast<double>(total) / static_cast<double>(kLevelMinImageBytes)) / kLevelSafety);
        n = ClampLevel(std::floor(size_log));
    }
    if (!single) {
        // Drawn at or above its resolution, an image needs one reduction at
        // most; NaN and degenerate scales count as that.
        const double d = PlacedSampleScale(image, m);
        // A scale of 0.3 gives 1.74, rounded up to 2, plus one: at most 3 levels.
        const double wanted = std::log2(1.0 / d);
        UInt32 drawn = 1;
        if (d != 0.0 && wanted >= 0.0)
            drawn = std::min<UInt64>(ClampLevel(std::ceil(wanted)) + UInt64{1}, kMaxImageLevels);
        n = std::min(n, drawn);
    }

    UInt64 h = ChooseSliceRows(total, height, n, m, kSliceSkewLimit);
    const UInt64 widest = WidestSliceRow(image);
    // ChooseSliceRows starts at 2^n rows without testing the budget, and counts rows by total,
    // which can be narrower than the widest form. With a pair at 3 times the budget, two halvings
    // bring it to 0.75 and n drops by 2.
    if (h < height && n > 0 && 2 * h * widest > kImageSliceBudgetBytes) {
        // Each level fewer halves the rows a slice must hold.
        --n;
        UInt64 bytes = 2 * h * widest;
        for (;;) {
            h /= 2;
            bytes /= 2;
            if (h >= height || n == 0 || bytes <= kImageSliceBudgetBytes) break;
            --n;
        }
    }

    UInt32 low = 0;
    if (single) {
        // At 36 times the budget the root is 6, over 1.5 is 4, so low is 2. Up to 2.25 times the
        // budget low stays 0.
        const double over = std::log2(
            std::sqrt(static_cast<double>(total) / static_cast<double>(kImageSliceBudgetBytes)) / kLevelSafety);
        if (over > 0.0) low = ClampLevel(std::ceil(over));
    }
    if (low > 0) return {low, std::max(n, low)};
    return {0, n};
}

UInt32 ChooseSliceRows(UInt64 total, UInt32 rows, UInt32 levels, const Common::Matrix2D& m, UInt32 limit) noexcept {
    if (rows == 0) return 0;
    // 64 bits: 2^32 rows and the doubling past a 32-bit height must not wrap.
    UInt64 slice = UInt64{1} << std::min(levels, kMaxImageLevels);
    if (slice >= rows) return rows;

    const double extent = parallel_pipeline::GetDeviceRowExtent(m);
    // Subtracting the mapped origin removes the translation.
    double skew =
        std::fabs(m.Mult(std::pair<double, double>{1, 0}).second - m.Mult(std::pair<double, double>{0, 0}).second);
    // Written negated so that a NaN skew also becomes the minimum.
    if (!(skew >= kSliceSkewMin)) skew = kSliceSkewMin;
    if (skew > static_cast<double>(limit)) skew = static_cast<double>(limit);
    const double target = skew * static_cast<double>(rows) * extent;

    const UInt64 row_bytes = total / rows;
    // Doubling keeps the slice a multiple of 2^levels. With 3 levels and a target of 50 it goes 8,
    // 16, 32, 64; if two slices of 64 rows pass the budget, it steps back to 32. A NaN target ends
    // the loop at once.
    while (static_cast<double>(slice) < target) {
        slice *= 2;
        if (2 * slice * row_bytes > kImageSliceBudgetBytes) {
            slice /= 2;
            break;
        }
        if (slice >= rows) break;
    }
    // The last doubling can pass the height: 512 becomes 1024 for 1000 rows, and 1000 is returned.
    return static_cast<UInt32>(std::min<UInt64>(slice, rows));
}

LevelRange ChooseDrawLevels(const CachedImage& image, const Common::Matrix2D& m) noexcept {
    const UInt32 hi = ChooseLevelRange(image, m, false).second;
    const double d = PlacedSampleScale(image, m);
    UInt32 f = 0;
    if (d != 0.0) {
        const double wanted = std::log2(1.0 / d);
        if (wanted >= 0.0) f = ClampLevel(std::floor(wanted));
    }
    // A scale of 0.3 gives f = 1 and levels 1 and 2 if hi allows; otherwise both ends stop at hi.
    const UInt32 c = std::min(f, hi);
    return {c, std::min(c + 1, hi)};
}

LevelRange GetRendererLevels(const CachedImage& image, const Common::Matrix2D& m, UInt32 renderer_flags) noexcept {
    if (renderer_flags & kImageRendererSingleLevel) {
        const UInt32 low = ChooseLevelRange(image, m, true).first;
        return {low, low};
    }
    return ChooseDrawLevels(image, m);
}

bool UpdateImageLevels(CachedImage& image, const Common::Matrix2D& m, UInt32 renderer_flags) noexcept {
    if (IsDegeneratePlacement(m)) return false;
    const LevelRange range = GetRendererLevels(image, m, renderer_flags);
    const UInt32 stored_first = image.m_first_level > 0 ? static_cast<UInt32>(image.m_first_level) : 0;
    const UInt32 stored_last = image.m_last_level > 0 ? static_cast<UInt32>(image.m_last_level) : 0;
    // Compared before the fields below are overwritten. With levels 1 to 2 stored, a request for 2
    // to 3 clears the flag and one for 1 to 1 keeps it.
    if (range.first < stored_first || range.second > stored_last) image.m_flags &= ~UInt32{CachedImage::e_fully_cached};
    image.m_first_level = static_cast<int>(range.first);
    image.m_last_level = static_cast<int>(range.second);
    return true;
}

}  // namespace kzr::PDF
