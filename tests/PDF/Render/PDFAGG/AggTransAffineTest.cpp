// The product and the inverse of the rasteriser's affine transform, against
// AGG's, and the cases whose results are known exactly.
#include "PDF/Render/PDFAGG/AggTransAffine.h"

#include <gtest/gtest.h>

#include <agg_trans_affine.h>
#include <cmath>

using kzr::PDF::AggTransAffine;

namespace {

// The expected values are listed in the order the constructor takes them, so one array can both
// build a matrix and check it. A tolerance of 0 demands equal doubles.
void ExpectFields(const AggTransAffine& m, const double (&f)[6], double tol)
{
    const double got[6] = {m.sx, m.shy, m.shx, m.sy, m.tx, m.ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], f[i], tol) << "field " << i;
}

}  // namespace

TEST(AggTransAffine, MultiplyAppliesThisThenTheOther)
{
    const double a = 0.7;
    AggTransAffine rot(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0);
    // The rotation has to come first: (1, 0) turns to (cos a, sin a) and then moves by (5, 7). In
    // the other order the point (6, 7) would be rotated.
    rot.Multiply(AggTransAffine(1, 0, 0, 1, 5, 7));
    double x = 1, y = 0;
    rot.Transform(x, y);
    EXPECT_DOUBLE_EQ(x, std::cos(a) + 5);
    EXPECT_DOUBLE_EQ(y, std::sin(a) + 7);

    const double mats[][6] = {{1.5, 0.25, -0.75, 2, 10, -3}, {-0.3, 1.1, 0.9, 0.4, 0.5, 100}, {2, 0, 0, 4, 10, 20}};
    for (const auto& p : mats) {
        for (const auto& q : mats) {
            AggTransAffine ours(p[0], p[1], p[2], p[3], p[4], p[5]);
            agg::trans_affine ref(p[0], p[1], p[2], p[3], p[4], p[5]);
            ours.Multiply(AggTransAffine(q[0], q[1], q[2], q[3], q[4], q[5]));
            ref.multiply(agg::trans_affine(q[0], q[1], q[2], q[3], q[4], q[5]));
            ExpectFields(ours, {ref.sx, ref.shy, ref.shx, ref.sy, ref.tx, ref.ty}, 0);
        }
        AggTransAffine same(p[0], p[1], p[2], p[3], p[4], p[5]);
        same.Multiply(AggTransAffine());
        ExpectFields(same, p, 0);
    }
}

TEST(AggTransAffine, Invert)
{
    // Scales 2 and 4 invert to 0.5 and 0.25, and the shift becomes -10 x 0.5 = -5 and -20 x 0.25 =
    // -5. Doubles hold all of these exactly, hence tolerance 0.
    AggTransAffine m(2, 0, 0, 4, 10, 20);
    m.Invert();
    ExpectFields(m, {0.5, 0, 0, 0.25, -5, -5}, 0);

    const double p[6] = {1.5, 0.25, -0.75, 2, 10, -3};
    AggTransAffine twice(p[0], p[1], p[2], p[3], p[4], p[5]);
    // The chained call must act on the object itself: if Invert returned a copy, the second
    // inversion would be lost and the check would see the inverse.
    twice.Invert().Invert();
    ExpectFields(twice, p, 1e-12);

    AggTransAffine product(p[0], p[1], p[2], p[3], p[4], p[5]);
    AggTransAffine inverse = product;
    inverse.Invert();
    product.Multiply(inverse);
    ExpectFields(product, {1, 0, 0, 1, 0, 0}, 1e-12);

    // Singular: not tested, the entries are not finite.
    AggTransAffine flat(1, 2, 2, 4, 0, 0);
    // The determinant is 1 x 4 - 2 x 2 = 0.
    flat.Invert();
    EXPECT_FALSE(std::isfinite(flat.sx));
}
