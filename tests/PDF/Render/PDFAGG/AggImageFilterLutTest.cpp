#include "PDF/Render/PDFAGG/AggImageFilterLut.h"

#include <gtest/gtest.h>

#include <agg_image_filters.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Common/Exception.h"

namespace kzr { namespace PDF {
namespace {

constexpr unsigned kPhases = AggImageFilterLut::kSubpixelScale;

// Writes filter(x) at x = i / 256 into both halves of the table, in the
// order the renderers use, with the given rounding of the scaled value.
template <class Filter, class Round>
void FillTable(AggImageFilterLut& lut, const Filter& filter, Round round)
{
    lut.ReallocLut(filter.radius());
    int16_t* w = lut.Weights();
    const uint32_t pivot = lut.Diameter() * 128;
    for (uint32_t i = 0; i < pivot; ++i) {
        const int16_t v = static_cast<int16_t>(round(filter.calc_weight(i / 256.0) * 16384));
        w[pivot + i] = v;
        w[pivot - i] = v;
    }
    w[0] = w[lut.Diameter() * kPhases - 1];
}

int32_t PhaseSum(const AggImageFilterLut& lut, unsigned phase)
{
    int32_t sum = 0;
    for (uint32_t j = 0; j < lut.Diameter(); ++j) sum += lut.Weights()[j * kPhases + phase];
    return sum;
}

const auto kHalfEven = [](double v) { return std::nearbyint(v); };
const auto kHalfAway = [](double v) { return v < 0 ? std::trunc(v - 0.5) : std::trunc(v + 0.5); };

TEST(AggImageFilterLutTest, SizesFollowTheRadius)
{
    struct Case { double radius; uint32_t diameter; int32_t start; uint32_t entries; };
    const Case cases[] = {
        {1.0, 2, 0, 512},      // the renderers' bilinear filter
        {1.5, 4, -1, 1024},    // a fractional radius rounds up
        {0.25, 2, 0, 512},
        {2.0, 4, -1, 1024},
        {3.0, 6, -2, 1536},
        {64.0, 128, -63, 32768},  // the largest accepted
    };
    for (const Case& c : cases) {
        AggImageFilterLut lut;
        lut.ReallocLut(c.radius);
        EXPECT_EQ(lut.Radius(), c.radius);
        EXPECT_EQ(lut.Diameter(), c.diameter) << c.radius;
        EXPECT_EQ(lut.Start(), c.start) << c.radius;
        EXPECT_EQ(lut.Size(), c.entries) << c.radius;
        EXPECT_EQ(lut.Capacity(), c.entries) << c.radius;
        ASSERT_NE(lut.Weights(), nullptr);
    }
}

TEST(AggImageFilterLutTest, ShrinkingKeepsTheArrayAndGrowingReplacesIt)
{
    AggImageFilterLut lut;
    lut.ReallocLut(2.0);
    const int16_t* big = lut.Weights();
    lut.ReallocLut(1.0);
    EXPECT_EQ(lut.Weights(), big);
    EXPECT_EQ(lut.Capacity(), 1024u);
    EXPECT_EQ(lut.Diameter(), 2u);
    EXPECT_EQ(lut.Start(), 0);
    lut.ReallocLut(2.0);  // fits the kept array
    EXPECT_EQ(lut.Weights(), big);
    lut.ReallocLut(3.0);
    EXPECT_EQ(lut.Capacity(), 1536u);
    EXPECT_EQ(lut.Diameter(), 6u);
}

TEST(AggImageFilterLutTest, RadiusOutsideTheRangeIsRejected)
{
    const double bad[] = {0.0, -1.0, 64.001, 1e300, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
    for (double r : bad) {
        AggImageFilterLut lut;
        EXPECT_THROW(lut.ReallocLut(r), Common::Exception) << r;
        EXPECT_EQ(lut.Diameter(), 0u);
    }
}

// The renderers' table: radius 1, weight 1 - x rounded half to even.
TEST(AggImageFilterLutTest, BilinearTableOfTheRenderers)
{
    AggImageFilterLut lut;
    FillTable(lut, agg::image_filter_bilinear(), kHalfEven);
    const int16_t* w = lut.Weights();
    EXPECT_EQ(w[0], 64);      // entry 0 takes the last entry, (1 - 255/256) * 16384
    EXPECT_EQ(w[256], 16384);
    EXPECT_EQ(PhaseSum(lut, 0), 16448);

    lut.Normalize();
    EXPECT_EQ(w[0], 64);      // 64 * 16384 / 16448 = 63.75
    EXPECT_EQ(w[256], 16320);  // 16384 * 16384 / 16448 = 16320.25
    EXPECT_EQ(w[128], 8192);
    EXPECT_EQ(w[384], 8192);
    for (unsigned p = 0; p < kPhases; ++p) EXPECT_EQ(PhaseSum(lut, p), 16384) << "phase " << p;
    // Phases 1..255 already summed to 1.0: tap 0 is 64 p, tap 1 16384 - 64 p.
    for (unsigned p = 1; p < kPhases; ++p) {
        EXPECT_EQ(w[p], 64 * int(p)) << p;
        EXPECT_EQ(w[256 + p], 16384 - 64 * int(p)) << p;
    }
    EXPECT_EQ(w[511], 64);
}

// The same computation as AGG's table (filled the way AGG fills it): the
// whole tables agree, every phase sums to 1.0 and the table is symmetric
// about its pivot.
TEST(AggImageFilterLutTest, MatchesAggOnItsStockFilters)
{
    struct Named { const char* name; std::vector<int16_t> (*make)(AggImageFilterLut&); };
    auto both = [](auto filter) {
        return [](AggImageFilterLut& lut) {
            decltype(filter) f;
            FillTable(lut, f, kHalfAway);
            lut.Normalize();
            agg::image_filter_lut ref(f, true);
            EXPECT_EQ(ref.diameter(), lut.Diameter());
            EXPECT_EQ(ref.start(), lut.Start());
            return std::vector<int16_t>(ref.weight_array(), ref.weight_array() + ref.diameter() * 256);
        };
    };
    const Named filters[] = {
        {"bilinear", both(agg::image_filter_bilinear())},
        {"hanning", both(agg::image_filter_hanning())},
        {"hamming", both(agg::image_filter_hamming())},
        {"hermite", both(agg::image_filter_hermite())},
        {"quadric", both(agg::image_filter_quadric())},
        {"bicubic", both(agg::image_filter_bicubic())},
        {"kaiser", both(agg::image_filter_kaiser())},
        {"catrom", both(agg::image_filter_catrom())},
        {"mitchell", both(agg::image_filter_mitchell())},
        {"spline16", both(agg::image_filter_spline16())},
        {"spline36", both(agg::image_filter_spline36())},
        {"gaussian", both(agg::image_filter_gaussian())},
        {"bessel", both(agg::image_filter_bessel())},
        {"sinc36", both(agg::image_filter_sinc36())},
        {"lanczos64", both(agg::image_filter_lanczos64())},
        {"blackman256", both(agg::image_filter_blackman256())},
    };
    for (const Named& f : filters) {
        AggImageFilterLut lut;
        const std::vector<int16_t> ref = f.make(lut);
        const std::vector<int16_t> ours(lut.Weights(), lut.Weights() + lut.Size());
        EXPECT_EQ(ours, ref) << f.name;
        const uint32_t pivot = lut.Diameter() * 128;
        for (uint32_t i = 0; i < pivot; ++i) {
            ASSERT_EQ(ours[pivot + i], ours[pivot - i]) << f.name << " at " << i;
        }
        EXPECT_EQ(ours[0], ours[lut.Size() - 1]) << f.name;
    }
}

// A filter whose phases miss 1.0 by several units after rescaling, so the
// unit corrections around the centre (and the side they start on, carried
// from phase to phase) decide the table; AGG makes the same corrections.
struct JaggedFilter {
    static double radius() { return 8.0; }
    static double calc_weight(double x)
    {
        return (1.0 - x / 8.0) * (0.55 + 0.45 * std::cos(7.3 * x)) + 0.013 * std::sin(91.0 * x);
    }
};

TEST(AggImageFilterLutTest, UnitCorrectionsMatchAgg)
{
    AggImageFilterLut lut;
    FillTable(lut, JaggedFilter(), kHalfAway);
    const std::vector<int16_t> before(lut.Weights(), lut.Weights() + lut.Size());
    // How many phases rescaling alone leaves off by 3 or more units.
    int far_off = 0;
    for (unsigned p = 0; p < kPhases; ++p) {
        int32_t sum = 0;
        for (uint32_t j = 0; j < lut.Diameter(); ++j) sum += before[j * kPhases + p];
        int32_t rescaled = 0;
        for (uint32_t j = 0; j < lut.Diameter(); ++j) {
            rescaled += int32_t(std::nearbyint(before[j * kPhases + p] * (16384.0 / sum)));
        }
        if (std::abs(rescaled - 16384) >= 3) ++far_off;
    }
    EXPECT_GT(far_off, 0);

    lut.Normalize();
    agg::image_filter_lut ref(JaggedFilter(), true);
    const std::vector<int16_t> expected(ref.weight_array(), ref.weight_array() + ref.diameter() * 256);
    EXPECT_EQ(std::vector<int16_t>(lut.Weights(), lut.Weights() + lut.Size()), expected);
}

TEST(AggImageFilterLutTest, PhaseThatCannotBeNormalisedIsReported)
{
    AggImageFilterLut lut;
    lut.ReallocLut(1.0);
    for (uint32_t e = 0; e < lut.Size(); ++e) lut.Weights()[e] = 8192;
    lut.Weights()[7] = 0;
    lut.Weights()[256 + 7] = 0;
    EXPECT_THROW(lut.Normalize(), Common::Exception);

    AggImageFilterLut unsized;
    EXPECT_THROW(unsized.Normalize(), Common::Exception);
}

}  // namespace
}}  // namespace kzr::PDF
