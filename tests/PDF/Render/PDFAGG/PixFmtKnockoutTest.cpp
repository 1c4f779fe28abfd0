// Knockout compositing of the pixel format: the backdrop is read only, the
// result goes to the knockout buffer at the pixel's byte offset, the shape
// comes from the coverage, a shape table or the colour's alpha, and the
// group alpha and shape planes follow. Compared with the composite written
// out in doubles below, on BGRA and CMYK pixels.
#include "PDF/Render/PDFAGG/PixFmt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/PixFmtTestPage.h"

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::testing::MakeColour;
using kzr::PDF::testing::PixFmtTestPage;
using kzr::PDF::testing::RefMul;
using kzr::PDF::testing::RefUnion;

namespace {

// Pixels hold the colour bytes first and alpha last, premultiplied. 255 is the neutral value for
// cover, mask value mv and constant alpha ca. from_alpha counts only when a table is present. The
// sweep below fills this struct by position, so reordering fields of the same type would swap
// inputs without a compile error.
struct KnockoutRefIn
{
    std::vector<UInt8> back, ko, col;
    unsigned group = 0, shape = 0, cover = 255;
    unsigned mv = 255, ca = 255;
    bool alpha_in_colour = true, pre_apply = false;
    int table = -1;  // the shape table's byte, -1 for no table
    bool from_alpha = false;
};

struct KnockoutRefOut
{
    std::vector<UInt8> ko;
    unsigned group, shape;
};

// Undoes a premultiplication, truncating and holding at 255: 100 under 130 gives 196, while 200
// under 130 would give 392 and is held. The divisor must not be 0, which the callers check first.
UInt8 KnockoutRefUnpremul(unsigned c, unsigned a) { return UInt8(std::min(255u, c * 255 / a)); }

// Works in four steps: find the shape e, adjust the source colour w, composite w over the
// untouched backdrop into r, then move the buffer and the group alpha from their old values
// towards r by e. An early return hands back the inputs unchanged.
KnockoutRefOut KnockoutRef(const KnockoutRefIn& in)
{
    const size_t n = in.col.size() - 1;
    KnockoutRefOut out{in.ko, in.group, in.shape};
    unsigned c = in.cover;
    if (in.pre_apply) c = RefMul(RefMul(c, in.mv), in.ca);
    unsigned f = in.mv;
    if (!in.alpha_in_colour && in.ca != 255) f = RefMul(in.ca, in.mv);
    // Without a table the coverage is the shape. With one, the coverage has no say: the shape is
    // the source alpha or the table byte.
    unsigned e = in.table < 0 ? c : in.from_alpha ? in.col[n] : unsigned(in.table);
    if (e == 0) return out;
    if (in.pre_apply) {
        e = RefMul(RefMul(e, in.mv), in.ca);
        if (e == 0) return out;
    }
    std::vector<UInt8> w = in.col;
    if (in.table >= 0) {
        // The source is divided by the shape because the final mix multiplies by e again. With e
        // 130 a byte of 65 becomes 127.
        if (e != 255)
            for (auto& b : w) b = KnockoutRefUnpremul(b, e);
    } else if (in.pre_apply) {
        // The constant alpha is taken back out of the colour; the test for 0 guards the division.
        if (in.alpha_in_colour && in.ca != 0)
            for (auto& b : w) b = KnockoutRefUnpremul(b, in.ca);
    } else if (!in.alpha_in_colour && in.ca != 255) {
        for (auto& b : w) b = UInt8(RefMul(b, in.ca));
    }
    if (f != 255) {
        for (auto& b : w) b = UInt8(RefMul(b, f));
        // A source that the factor reduces to alpha 0 changes nothing, not even the planes.
        // Constant alpha 0 is the exception: it goes on and knocks out what was painted before.
        if (w[n] == 0 && in.ca != 0) return out;
    }
    const unsigned ba = in.back[n];
    std::vector<UInt8> r = w;
    if (ba != 0) {
        r = in.back;
        if (w[n] != 0)
            for (size_t k = 0; k < n; ++k) r[k] = UInt8(std::min(255u, w[k] + RefMul(r[k], 255 - w[n])));
        // Only the object's own alpha is kept here. The group alpha must not contain the backdrop,
        // whose alpha is joined in separately below.
        r[n] = w[n];
    }
    // The old group alpha fades by 255 - e, so at e = 255 it is replaced by the object's alpha.
    out.group = RefMul(in.group, 255 - e) + RefMul(e, r[n]);
    const unsigned u = RefUnion(out.group, ba);
    out.ko[n] = UInt8(u);
    // Rounding of the two products can push a colour above the pixel's alpha; the minimum keeps
    // the result a valid premultiplied pixel.
    for (size_t k = 0; k < n; ++k) out.ko[k] = UInt8(std::min(u, RefMul(out.ko[k], 255 - e) + RefMul(e, r[k])));
    // The shape plane only accumulates: a full shape stays full, and a partial one joins by union.
    if (out.shape != 255) out.shape = e == 255 ? 255 : RefUnion(out.shape, e);
    return out;
}

// A one-row page whose knockout buffer mirrors its pixels, with group alpha
// and shape planes.
struct KnockoutPage
{
    // The page has two rows. ko is as large as the page's pixel memory, so a pixel's byte offset
    // serves both. The pixel format gets raw pointers into the three vectors, so they must not be
    // resized afterwards.
    KnockoutPage(UInt32 n, Int32 w = 1, Int64 padding = 0)
        : page(w, 2, n, padding), ko(page.pixels.size(), 0), group(page.Plane()), shape(page.Plane())
    {
        page.pf.m_knockout = ko.data();
        page.pf.m_group_alpha = group.data();
        page.pf.m_shape = shape.data();
    }
    std::vector<UInt8> Ko(Int32 x, Int32 y)
    {
        // The offset is taken from the pixel's address, so row padding is included without
        // computing the stride here.
        const size_t off = size_t(page.At(x, y) - page.pixels.data());
        return std::vector<UInt8>(ko.begin() + off, ko.begin() + off + page.pf.m_pix_width);
    }
    void SetKo(Int32 x, Int32 y, const std::vector<UInt8>& v)
    {
        std::copy(v.begin(), v.end(), ko.begin() + (page.At(x, y) - page.pixels.data()));
    }

    // page has to be declared first: the other vectors take their sizes from it during
    // construction.
    PixFmtTestPage page;
    std::vector<UInt8> ko, group, shape;
};

struct KnockoutConfig
{
    const char* what;
    unsigned mv, ca;
    bool alpha_in_colour, pre_apply;
    int table;
    bool from_alpha;
};

// The row with the shape from the source alpha carries table byte 7 to show that the byte itself
// is not used. The full table gives e = 255, which skips the division by the shape.
const KnockoutConfig kKnockoutConfigs[] = {
    {"plain", 255, 255, true, false, -1, false},
    {"mask", 140, 255, true, false, -1, false},
    {"constant alpha on the colour", 255, 120, false, false, -1, false},
    {"mask and constant alpha", 90, 200, false, false, -1, false},
    {"pre-apply, alpha in colour", 180, 160, true, true, -1, false},
    {"pre-apply, alpha on the coverage", 180, 160, false, true, -1, false},
    {"shape table", 255, 255, true, false, 130, false},
    {"full shape table", 255, 255, true, false, 255, false},
    {"shape table under a mask", 60, 255, true, false, 200, false},
    {"shape from the source alpha", 255, 255, true, false, 7, true},
    {"constant alpha 0", 255, 0, true, false, -1, false},
};

}  // namespace

class PixFmtKnockoutLayout : public ::testing::TestWithParam<UInt32>
{
};

TEST_P(PixFmtKnockoutLayout, CompositeMatchesTheReferenceAndLeavesTheBackdrop)
{
    const UInt32 n = GetParam();
    for (const KnockoutConfig& cfg : kKnockoutConfigs) {
        KnockoutPage kp(n);
        PixFmt& pf = kp.page.pf;
        // A 1 x 1 mask is set in each configuration, with 255 as the neutral one. The -1 that
        // stands for no table is raised to 0, since as a byte it would wrap to 255.
        std::vector<UInt8> mask(1, UInt8(cfg.mv)), table(1, UInt8(std::max(cfg.table, 0)));
        pf.m_mask = mask.data();
        pf.m_mask_width = pf.m_mask_height = 1;
        pf.m_mask_stride = 1;
        pf.m_const_alpha = UInt8(cfg.ca);
        pf.m_alpha_in_colour = cfg.alpha_in_colour;
        pf.m_pre_apply = cfg.pre_apply;
        if (cfg.table >= 0) {
            pf.m_shape_table = table.data();
            pf.m_shape_width = pf.m_shape_height = 1;
            pf.m_shape_from_alpha = cfg.from_alpha;
        }
        std::vector<std::vector<UInt8>> backs, kos;
        for (unsigned ba : {0u, 90u, 255u}) {
            // Colours stay at or below alpha, as premultiplied pixels require: with three
            // channels, backdrop alpha 90 gives 22, 45, 67, 90.
            std::vector<UInt8> b(n + 1), k(n + 1);
            for (UInt32 j = 0; j < n; ++j) {
                b[j] = UInt8(ba * (j + 1) / (n + 1));
                k[j] = UInt8(std::min(255u, 30 + 40 * j));
            }
            b[n] = UInt8(ba);
            k[n] = 210;
            backs.push_back(b);
            kos.push_back(k);
        }
        for (unsigned a = 0; a < 256; a += 17) {
            std::vector<UInt8> col(n + 1);
            // Falls from the full alpha in the first channel, so alpha 255 gives 255, 170, 85.
            // Distinct values expose swapped channels.
            for (UInt32 j = 0; j < n; ++j) col[j] = UInt8(a * (n - j) / n);
            col[n] = UInt8(a);
            const NColor colour = MakeColour(col);
            // The steps run from 1 to 254. Full coverage is left to the single tests below.
            for (unsigned cover = 1; cover < 256; cover += 23) {
                for (size_t b = 0; b < backs.size(); ++b) {
                    for (unsigned g : {0u, 100u}) {
                        for (unsigned sh : {0u, 60u, 255u}) {
                            // BlendPixel changes the buffer and both planes, so each combination
                            // has to start from fresh values.
                            kp.page.SetPixel(0, 0, backs[b]);
                            kp.SetKo(0, 0, kos[b]);
                            kp.group[0] = UInt8(g);
                            kp.shape[0] = UInt8(sh);
                            pf.BlendPixel(kp.page.At(0, 0), &colour, UInt8(cover));
                            KnockoutRefIn in{backs[b], kos[b], col, g, sh, cover, cfg.mv, cfg.ca,
                                             cfg.alpha_in_colour, cfg.pre_apply, cfg.table, cfg.from_alpha};
                            const KnockoutRefOut want = KnockoutRef(in);
                            // ASSERT ends the test at the first mismatch, so this text has to name
                            // the whole combination.
                            const std::string what = std::string(cfg.what) + " n " + std::to_string(n) +
                                                     " alpha " + std::to_string(a) + " cover " +
                                                     std::to_string(cover) + " backdrop alpha " +
                                                     std::to_string(backs[b][n]) + " group " + std::to_string(g) +
                                                     " shape " + std::to_string(sh);
                            ASSERT_EQ(kp.page.Pixel(0, 0), backs[b]) << what << ": the backdrop was written";
                            ASSERT_EQ(kp.Ko(0, 0), want.ko) << what;
                            ASSERT_EQ(kp.group[0], want.group) << what;
                            ASSERT_EQ(kp.shape[0], want.shape) << what;
                        }
                    }
                }
            }
        }
    }
}

// Three channels make four-byte BGRA pixels, four make five-byte CMYK pixels.
INSTANTIATE_TEST_SUITE_P(Layouts, PixFmtKnockoutLayout, ::testing::Values(3u, 4u));

// Painting the same full shape twice leaves the second colour, not a mix.
TEST(PixFmtKnockout, SecondFullShapeReplacesTheFirst)
{
    KnockoutPage kp(3);
    kp.page.SetPixel(0, 0, {20, 40, 60, 100});
    const NColor red = MakeColour({0, 0, 200, 200}), blue = MakeColour({150, 0, 0, 150});
    kp.page.pf.BlendPixel(kp.page.At(0, 0), &red, 255);
    kp.page.pf.BlendPixel(kp.page.At(0, 0), &blue, 255);
    const std::vector<UInt8> after_blue = kp.Ko(0, 0);
    // A fresh page painted with blue alone is the reference: at e = 255 the weight of the old
    // buffer is 0, so no red may remain.
    KnockoutPage once(3);
    once.page.SetPixel(0, 0, {20, 40, 60, 100});
    once.page.pf.BlendPixel(once.page.At(0, 0), &blue, 255);
    EXPECT_EQ(after_blue, once.Ko(0, 0));
    EXPECT_EQ(kp.group[0], 150);
    EXPECT_EQ(kp.page.Pixel(0, 0), (std::vector<UInt8>{20, 40, 60, 100}));
}

// A colour of alpha 0 at full coverage without a shape table resets the
// result to the backdrop; a colour whose alpha only the mask takes to 0
// leaves the result alone, unless the constant alpha is 0.
TEST(PixFmtKnockout, TransparentColoursAndTheFactor)
{
    const std::vector<UInt8> back = {20, 40, 60, 100}, old = {1, 2, 3, 250};
    {
        KnockoutPage kp(3);
        kp.page.SetPixel(0, 0, back);
        kp.SetKo(0, 0, old);
        kp.group[0] = 250;
        const NColor clear = MakeColour(3, 0, 0);
        kp.page.pf.BlendPixel(kp.page.At(0, 0), &clear, 255);
        // The object's alpha 0 makes the group alpha 0, and its union with backdrop alpha 100
        // gives 100, so the buffer gets the backdrop's bytes.
        EXPECT_EQ(kp.Ko(0, 0), back);
        EXPECT_EQ(kp.group[0], 0);
    }
    for (UInt8 ca : {UInt8(255), UInt8(0)}) {
        KnockoutPage kp(3);
        std::vector<UInt8> mask(1, 1);
        kp.page.pf.m_mask = mask.data();
        kp.page.pf.m_mask_width = kp.page.pf.m_mask_height = 1;
        kp.page.pf.m_mask_stride = 1;
        kp.page.pf.m_const_alpha = ca;
        kp.page.SetPixel(0, 0, back);
        kp.SetKo(0, 0, old);
        kp.group[0] = 250;
        const NColor col = MakeColour({50, 50, 50, 100});  // mul(100, 1) = 0
        kp.page.pf.BlendPixel(kp.page.At(0, 0), &col, 255);
        if (ca == 255) {
            EXPECT_EQ(kp.Ko(0, 0), old);
            EXPECT_EQ(kp.group[0], 250);
        } else {
            EXPECT_EQ(kp.Ko(0, 0), back) << "a fully transparent object still knocks out";
            EXPECT_EQ(kp.group[0], 0);
        }
    }
}

// Shape table coordinates outside the table clamp to its border, rows and
// columns alike; the shape plane then shows the shape read.
TEST(PixFmtKnockout, ShapeTableCoordinatesClampToTheBorder)
{
    // The tens digit names the row and the units digit the column, so a wrong byte tells which
    // coordinate went astray.
    const std::vector<UInt8> table = {11, 12, 13, 21, 22, 23};  // 3 x 2
    struct Case { Int32 x, y, dx, dy; UInt8 want; };
    // The offset is added before clamping: pixel (1, 1) with offset (1, -1) reads column 2, row 0,
    // which is 13. Pixel (0, 1) with offset (0, 5) gives row 6, held at row 1, and reads 21.
    const Case cases[] = {
        {0, 0, 0, 0, 11}, {2, 1, 0, 0, 23}, {3, 0, 0, 0, 13},   {3, 1, 0, 0, 23},
        {0, 1, 0, 5, 21}, {1, 0, -4, -4, 11}, {1, 1, 1, -1, 13}, {1, 1, -1, -1, 11}, {0, 0, 9, 0, 13},
    };
    for (const Case& c : cases) {
        KnockoutPage kp(3, 4);
        kp.page.pf.m_shape_table = table.data();
        kp.page.pf.m_shape_width = 3;
        kp.page.pf.m_shape_height = 2;
        kp.page.pf.m_shape_x = c.dx;
        kp.page.pf.m_shape_y = c.dy;
        const NColor col = MakeColour(3, 255, 255);
        kp.page.pf.BlendPixel(kp.page.At(c.x, c.y), &col, 255);
        // The plane starts at 0, so the union leaves exactly the table byte. It holds one byte per
        // pixel, four to a row.
        EXPECT_EQ(kp.shape[size_t(c.x + 4 * c.y)], c.want) << c.x << "," << c.y << " offset " << c.dx << "," << c.dy;
    }
}

// The result lies at the pixel's byte offset also with a padded stride; the
// composite needs the group alpha plane and at most five bytes per pixel.
TEST(PixFmtKnockout, ResultOffsetAndPreconditions)
{
    KnockoutPage kp(3, 3, 8);
    const NColor col = MakeColour({10, 20, 30, 255});
    kp.page.pf.BlendPixel(kp.page.At(2, 1), &col, 255);
    EXPECT_EQ(kp.Ko(2, 1), (std::vector<UInt8>{10, 20, 30, 255}));
    // The planes are not padded: pixel (2, 1) on a width of 3 is index 2 + 3 * 1 = 5.
    EXPECT_EQ(kp.group[5], 255);
    // The four bytes written are all nonzero, so this count proves that nothing else in the
    // buffer, padding included, was touched.
    EXPECT_EQ(std::count(kp.ko.begin(), kp.ko.end(), 0), Int64(kp.ko.size()) - 4);

    KnockoutPage no_group(3);
    no_group.page.pf.m_group_alpha = nullptr;
    no_group.page.pf.BlendPixel(no_group.page.At(0, 0), &col, 255);
    // Without the group alpha plane the call leaves the buffer as it was.
    EXPECT_EQ(no_group.Ko(0, 0), (std::vector<UInt8>{0, 0, 0, 0}));

    // Six channels make seven bytes per pixel, over the limit of five, so neither the buffer nor
    // the page may change.
    KnockoutPage wide(6);
    const NColor col6 = MakeColour(6, 9, 255);
    wide.page.pf.BlendPixel(wide.page.At(0, 0), &col6, 255);
    EXPECT_EQ(wide.Ko(0, 0), std::vector<UInt8>(7, 0));
    EXPECT_EQ(wide.page.Pixel(0, 0), std::vector<UInt8>(7, 0));
}
