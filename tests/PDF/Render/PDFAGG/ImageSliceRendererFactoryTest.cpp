/*
 * Checks which render kind the factory gives an image and which sampling flags and scale ratio go
 * with it, without drawing a pixel. Two tables drive most of this. Fixture turns a row into an
 * image, a tiny page and an ImageRenderState, which the test either passes to GetRenderType by
 * reference or hands over through SetRenderState before it calls GetSamplingFlags. The state keeps
 * plain pointers into the Fixture, so the Fixture has to outlive a factory that took its state.
 * The closing test follows the lifetime of the state and of the renderer list.
 */
#include "PDF/Render/PDFAGG/ImageSliceRendererFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/CachedImage.h"
#include "SDF/Null.h"

namespace kzr { namespace PDF {
namespace {

enum class Space { none, gray, rgb };

// Space::none falls to the default branch and yields an empty ColorSpace, which is how a row says
// that the image or the state has no colour space at all.
ColorSpace MakeSpace(Space s)
{
    switch (s) {
        case Space::gray: return ColorSpace::CreateDeviceGray();
        case Space::rgb: return ColorSpace::CreateDeviceRGB();
        default: return ColorSpace();
    }
}

// Where the image's unit square goes, as the image renderer would place it.
enum class Placement {
    upright,    // rows left to right, top to bottom
    upward,     // rows left to right, bottom to top (still a rectangle)
    reversed,   // rows right to left: an axis-aligned rectangle, but not upright
    rotated,    // a quarter turn
};

// The defaults describe a plain 10 x 10 RGB image with full resolution as its only level, so a
// table row names just the members in which it differs.
struct Image {
    UInt32 flags = 0;
    int channels = 3;   // output channels
    Space cs = Space::rgb;
    int width = 10, height = 10;
    int last_level = 0;
};

struct Target {
    UInt32 channels = 3;  // colour channels of the page; the pixel size is one more
    bool owner_map = false;
};

struct StateOptions {
    Placement placement = Placement::upright;
    double ratio = 1.0;     // device pixels per image pixel
    Space state_cs = Space::none;
    bool is_mask = false;
    bool has_clip = false;
    bool transfer = false;
};

// The pieces of one case, kept alive together.
struct Fixture {
    // Members are destroyed in reverse order, so the state goes before the image, the buffer and
    // the owner entry it points to. Once a test has moved the state into a factory, the Fixture
    // must be declared before that factory to keep the same order.
    CachedImage image;
    Int32 owner = -1;
    RenderingBuffer rbuf;
    UInt8 pixels[4 * 5] = {};
    std::unique_ptr<ImageRenderState> state = std::make_unique<ImageRenderState>();

    Fixture(const Image& img, const Target& target, const StateOptions& o)
    {
        image.m_flags = img.flags;
        image.m_output_channels = img.channels;
        image.m_cs = MakeSpace(img.cs);
        image.m_width = img.width;
        image.m_height = img.height;
        image.m_last_level = img.last_level;
        // Two rows of 10 bytes hold 2 x 2 pixels of 5 bytes, the largest pixel the tables use.
        // Pixels of 4 bytes fill 8 of the 10 bytes, so one stride serves both layouts.
        rbuf.Attach(pixels, 2, 2, 10);
        state->m_pixf.SetLayout(target.channels);
        state->m_pixf.Attach(&rbuf);
        // Only the pointer being set matters for the flags. A single entry is enough as long as
        // the tests here ask for decisions and do not draw through it.
        if (target.owner_map) state->m_pixf.m_owner = &owner;
        state->mp_image = &image;
        // The device size follows from the ratio, so the factory has to work the ratio back out of
        // the matrix: 10 samples at a ratio of 1.5 cover 15 device units.
        const double sx = img.width * o.ratio, sy = img.height * o.ratio;
        const double x0 = 5, y0 = 7;
        double m[6];
        switch (o.placement) {
            case Placement::upright: m[0] = sx, m[1] = 0, m[2] = 0, m[3] = -sy, m[4] = x0, m[5] = y0 + sy; break;
            case Placement::upward: m[0] = sx, m[1] = 0, m[2] = 0, m[3] = sy, m[4] = x0, m[5] = y0; break;
            case Placement::reversed: m[0] = -sx, m[1] = 0, m[2] = 0, m[3] = -sy, m[4] = x0 + sx, m[5] = y0 + sy; break;
            case Placement::rotated: m[0] = 0, m[1] = sx, m[2] = sy, m[3] = 0, m[4] = x0, m[5] = y0; break;
        }
        std::copy(m, m + 6, state->m_image_matrix);
        // (0,1), (1,1), (1,0), (0,0) in device space.
        const double ux[4] = {0, 1, 1, 0}, uy[4] = {1, 1, 0, 0};
        // For a 10 x 10 image at ratio 1 the upright corners come out as (5,7), (15,7), (15,17),
        // (5,17). Rows upward give (5,17), (15,17), (15,7), (5,7), and rows right to left start at
        // (15,7) and run back to (5,7). The corner order is thus what tells placements over the
        // same square apart.
        for (int i = 0; i < 4; ++i) {
            state->m_corners[2 * i] = m[0] * ux[i] + m[2] * uy[i] + m[4];
            state->m_corners[2 * i + 1] = m[1] * ux[i] + m[3] * uy[i] + m[5];
        }
        state->m_cs = MakeSpace(o.state_cs);
        state->m_is_mask = o.is_mask;
        state->m_has_clip = o.has_clip;
        // A Null object is still a non-null key, and the table expects that alone to count as a
        // transfer function and to rule out the scaled renderers.
        if (o.transfer) state->m_transfer_key = std::make_shared<SDF::Null>();
    }
};

// Mind the two mask names below: kMask is the stencil flag, while kOrdinary is e_mask_image. The
// rows that use them expect different results.
constexpr UInt32 kMask = CachedImage::e_stencil;
constexpr UInt32 kGray = CachedImage::e_gray;
constexpr UInt32 kOneBit = CachedImage::e_one_bit;
constexpr UInt32 kSpot = CachedImage::e_spot_mode;
constexpr UInt32 kInterpolate = CachedImage::e_interpolate;
constexpr UInt32 kOrdinary = CachedImage::e_mask_image;

// Scaled renderers are allowed by default. The row that passes 0 instead shows that the same plain
// image then falls back to kind 4.
constexpr UInt32 kFactoryDefault = ImageSliceRendererFactory::kAllowScaled;
constexpr UInt32 kFactoryArea = kFactoryDefault | ImageSliceRendererFactory::kPreferArea;

// One call of GetRenderType: the three option groups build the Fixture, factory_flags replaces the
// factory's own flags, and accumulate is the call's second argument.
struct KindCase {
    const char* what;
    Image image;
    Target target;
    StateOptions options;
    UInt32 factory_flags;
    bool accumulate;
    Int32 kind;  // -1: the accumulation error
};

// Empty braces take the defaults, and {4} as a target means four colour channels, so 5-byte
// pixels. Kinds 0 and 1 are the scaled renderers for 4-byte and 5-byte pixels, 2 the scaled mask,
// 3 the general mask, 4 the general renderer, 5 its overprint form and 6 accumulation.
// CreateRenderers takes the same numbers, so renumbering a kind means changing both tests.
const KindCase kKindCases[] = {
    {"rgb upright into 4-byte pixels", {}, {}, {}, kFactoryDefault, false, 0},
    {"rgb upright, rows upward, still a rectangle", {}, {}, {Placement::upward}, kFactoryDefault, false, 0},
    {"rgb rows right to left is no rectangle", {}, {}, {Placement::reversed}, kFactoryDefault, false, 4},
    {"rgb rotated", {}, {}, {Placement::rotated}, kFactoryDefault, false, 4},
    {"rgb into 5-byte pixels", {}, {4}, {}, kFactoryDefault, false, 4},
    {"gray into 4-byte pixels", {kGray, 1, Space::gray}, {}, {Placement::upright, 1, Space::gray}, kFactoryDefault,
     false, 0},
    {"gray into 5-byte pixels", {kGray, 1, Space::gray}, {4}, {Placement::upright, 1, Space::gray}, kFactoryDefault,
     false, 1},
    {"cmyk into 5-byte pixels", {0, 4}, {4}, {}, kFactoryDefault, false, 1},
    {"cmyk with alpha into 5-byte pixels", {0, 5}, {4}, {}, kFactoryDefault, false, 1},
    {"cmyk with alpha into 4-byte pixels", {0, 5}, {}, {}, kFactoryDefault, false, 4},
    {"gray into a gray page", {kGray, 1, Space::gray}, {1}, {Placement::upright, 1, Space::gray}, kFactoryDefault,
     false, 4},
    {"rgb into a gray page", {}, {1}, {}, kFactoryDefault, false, 4},
    {"scaled renderers not allowed", {}, {}, {}, 0, false, 4},
    {"stored clip", {}, {}, {Placement::upright, 1, Space::none, false, true}, kFactoryDefault, false, 4},
    {"transfer function", {}, {}, {Placement::upright, 1, Space::none, false, false, true}, kFactoryDefault, false,
     4},
    {"overprinted image", {kSpot}, {}, {Placement::upright, 1, Space::rgb}, kFactoryDefault, false, 5},
    {"overprinted image rotated", {kSpot}, {}, {Placement::rotated, 1, Space::rgb}, kFactoryDefault, false, 5},
    {"gray through a calibrated space needs the general renderer", {kGray, 1, Space::gray},
     {},
     {Placement::upright, 1, Space::rgb},
     kFactoryDefault,
     false,
     4},
    {"area resampling preferred at a moderate scale", {}, {}, {Placement::upright, 1.5}, kFactoryArea, false, 4},
    {"area resampling preferred, image magnified past 2", {}, {}, {Placement::upright, 3}, kFactoryArea, false, 0},
    {"minified past the last level", {0, 3, Space::rgb, 10, 10, 1}, {}, {Placement::upright, 0.2}, kFactoryDefault,
     false, 4},
    {"image mask upright", {kMask, 1, Space::none}, {}, {Placement::upright, 1, Space::none, true}, kFactoryDefault,
     false, 2},
    {"image mask rotated", {kMask, 1, Space::none}, {}, {Placement::rotated, 1, Space::none, true}, kFactoryDefault,
     false, 3},
    {"image mask right to left", {kMask, 1, Space::none}, {}, {Placement::reversed, 1, Space::none, true},
     kFactoryDefault, false, 3},
    {"image mask under a stored clip", {kMask, 1, Space::none}, {}, {Placement::upright, 1, Space::none, true, true},
     kFactoryDefault, false, 3},
    {"image mask ignores the overprint flag", {kMask | kSpot, 1, Space::none}, {},
     {Placement::upright, 1, Space::none, true}, kFactoryDefault, false, 2},
    {"accumulation of an upright gray image", {kGray, 1, Space::gray}, {}, {Placement::upright, 1, Space::gray},
     kFactoryDefault, true, 6},
    {"accumulation of an upright gray image into 5-byte pixels", {kGray, 1, Space::gray}, {4},
     {Placement::upright, 1, Space::gray}, kFactoryDefault, true, 6},
    {"accumulation with rows upward", {kGray, 1, Space::gray}, {}, {Placement::upward, 1, Space::gray},
     kFactoryDefault, true, 6},
    {"accumulation of an overprinted image", {kSpot}, {}, {Placement::upright, 1, Space::rgb}, kFactoryDefault, true,
     -1},
    {"accumulation with a gray conversion", {kGray, 1, Space::gray}, {}, {Placement::upright, 1, Space::rgb},
     kFactoryDefault, true, -1},
    {"accumulation of a rotated image", {kGray, 1, Space::gray}, {}, {Placement::rotated, 1, Space::gray},
     kFactoryDefault, true, -1},
    {"accumulation of rows right to left", {kGray, 1, Space::gray}, {}, {Placement::reversed, 1, Space::gray},
     kFactoryDefault, true, -1},
};

TEST(ImageSliceRendererFactoryTest, RenderKinds)
{
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.what);
        Fixture f(c.image, c.target, c.options);
        ImageSliceRendererFactory factory;
        factory.m_flags = c.factory_flags;
        if (c.kind >= 0) {
            EXPECT_EQ(factory.GetRenderType(*f.state, c.accumulate), c.kind);
            continue;
        }
        // The call has to throw, and ADD_FAILURE catches the case where it returns. Message,
        // condition, line number, function and file name are all compared exactly, so rewording
        // the check in the factory or changing the line it reports also means updating these
        // values.
        try {
            factory.GetRenderType(*f.state, c.accumulate);
            ADD_FAILURE() << "no error";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Accumulation rendering should only be enabled for grayscale imsges");
            EXPECT_STREQ(e.GetConditionalExpression(), "!use_overprint && !fancy_gray_conversion && is_rect");
            EXPECT_EQ(e.GetLineNumber(), 274);
            EXPECT_STREQ(e.GetFunction(), "GetRenderType");
            EXPECT_STREQ(e.GetFileName(), "ImageSliceRendererFactory");
        }
    }
}

// A NaN corner is no rectangle.
TEST(ImageSliceRendererFactoryTest, NanCornerIsNoRectangle)
{
    // Element 6 is the x of the last corner, and the matrix stays that of an upright image.
    // Without the NaN the kind would be 0. Comparisons with NaN are false, so the rectangle test
    // must be written so that a false comparison means no rectangle.
    Fixture f({}, {}, {});
    f.state->m_corners[6] = std::nan("");
    ImageSliceRendererFactory factory;
    EXPECT_EQ(factory.GetRenderType(*f.state, false), 4);
}

// Here factory_flags is added to the default flags rather than replacing them, and flags is the
// whole word expected back for a base word of 0.
struct SamplingCase {
    const char* what;
    Image image;
    Target target;
    double ratio;
    UInt32 factory_flags;
    UInt32 flags;
};

constexpr UInt32 kNearest = ImageSliceRendererFactory::kSampleNearest;
constexpr UInt32 kArea = ImageSliceRendererFactory::kSampleArea;
constexpr UInt32 kOwner = ImageSliceRendererFactory::kSampleOwnerMap;
constexpr UInt32 kPreferNearest = ImageSliceRendererFactory::kNearestMagnified;
constexpr UInt32 kPreferArea = ImageSliceRendererFactory::kPreferArea;

// Past a ratio of 2 the image counts as magnified. The lower bound depends on the last level L:
// with L = 2 it is 1/8, where a device pixel spans 8 image pixels, or two pixels of the
// quarter-size level. So 0.13 and 0.125 keep bilinear and 0.12 takes area; with L = 0 the bound is
// 1/2 and 0.3 lies below it. The rows at exactly 2 and 0.125 survive the division by the image
// size without rounding, so they really test the boundary.
const SamplingCase kSamplingCases[] = {
    {"magnified 3 times without /Interpolate", {}, {}, 3, 0, kNearest},
    {"magnified 3 times with /Interpolate", {kInterpolate}, {}, 3, 0, 0},
    {"magnified 3 times with /Interpolate, nearest preferred", {kInterpolate}, {}, 3, kPreferNearest, kNearest},
    {"magnified 3 times, area preferred, no /Interpolate", {}, {}, 3, kPreferArea, kNearest},
    {"a ratio of exactly 2 is no magnification past 2", {}, {}, 2, 0, 0},
    {"a ratio of exactly 2 with area preferred", {}, {}, 2, kPreferArea, kArea},
    {"moderate scale, nearest preferred, not bilevel", {}, {}, 1.5, kPreferNearest, 0},
    {"moderate scale, area preferred", {}, {}, 1.5, kPreferArea, kArea},
    {"bilevel gray magnified 1.5, nearest preferred", {kOneBit, 1, Space::gray}, {}, 1.5, kPreferNearest, kNearest},
    {"bilevel gray magnified 1.5", {kOneBit, 1, Space::gray}, {}, 1.5, 0, 0},
    {"bilevel gray magnified 1.5, area preferred does not apply", {kOneBit, 1, Space::gray}, {}, 1.5, kPreferArea, 0},
    {"bilevel gray with /Interpolate, nearest preferred", {kOneBit | kInterpolate, 1, Space::gray}, {}, 1.5,
     kPreferNearest, 0},
    {"bilevel gray at scale 1 is not magnified", {kOneBit, 1, Space::gray}, {}, 1, kPreferNearest | kPreferArea,
     kArea},
    {"one-bit image element is not the bilevel case", {kOneBit | kOrdinary, 1, Space::gray}, {}, 1.5,
     kPreferNearest, 0},
    {"one-bit stencil is not the bilevel case", {kOneBit | kMask, 1, Space::gray}, {}, 1.5, kPreferArea, kArea},
    {"one-bit RGB is not the bilevel case", {kOneBit, 1, Space::rgb}, {}, 1.5, kPreferArea, kArea},
    {"just above one over 2^(L+1) keeps bilinear", {0, 3, Space::rgb, 100, 100, 2}, {}, 0.13, 0, 0},
    {"one over 2^(L+1) exactly keeps bilinear", {0, 3, Space::rgb, 100, 100, 2}, {}, 0.125, 0, 0},
    {"below one over 2^(L+1) takes area", {0, 3, Space::rgb, 100, 100, 2}, {}, 0.12, 0, kArea},
    {"below one over 2^(L+1) takes area, nearest dropped", {0, 3, Space::rgb, 100, 100, 0}, {}, 0.3, 0, kArea},
    {"owner map", {}, {3, true}, 1, 0, kOwner},
    {"owner map magnified", {}, {3, true}, 3, 0, kOwner | kNearest},
};

TEST(ImageSliceRendererFactoryTest, SamplingFlags)
{
    for (const SamplingCase& c : kSamplingCases) {
        SCOPED_TRACE(c.what);
        StateOptions o;
        o.ratio = c.ratio;
        Fixture f(c.image, c.target, o);
        ImageSliceRendererFactory factory;
        factory.m_flags = kFactoryDefault | c.factory_flags;
        // From here the factory owns the state and f.state is null. The overload without a state
        // argument reads the one the factory holds, and that one still points at f.image.
        factory.SetRenderState(std::move(f.state));
        const auto s0 = factory.GetSamplingFlags(0);
        EXPECT_EQ(s0.flags, c.flags);
        EXPECT_DOUBLE_EQ(s0.ratio, c.ratio);
        // The creators' base word is kept alongside.
        EXPECT_EQ(factory.GetSamplingFlags(2).flags, c.flags | 2);
    }
}

// Rotated placements measure the most stretched edge: 30 device units
// along the rows for 10 samples.
TEST(ImageSliceRendererFactoryTest, RatioOfARotatedImage)
{
    // Only the matrix is replaced and the corners keep their old size, so the ratio must come from
    // the matrix. Along the rows it is 30 / 10 = 3, down the columns 10 / 10 = 1; the larger one
    // counts, and 3 is past 2, hence nearest.
    Fixture f({}, {}, {Placement::rotated, 1});
    f.state->m_image_matrix[0] = 0;
    f.state->m_image_matrix[1] = 30;
    f.state->m_image_matrix[2] = 10;
    f.state->m_image_matrix[3] = 0;
    ImageSliceRendererFactory factory;
    const auto s = factory.GetSamplingFlags(0, *f.state);
    EXPECT_DOUBLE_EQ(s.ratio, 3.0);
    EXPECT_EQ(s.flags, kNearest);
}

TEST(ImageSliceRendererFactoryTest, StateOwnershipAndReset)
{
    ImageSliceRendererFactory factory;
    EXPECT_EQ(factory.m_flags, ImageSliceRendererFactory::kAllowScaled);
    EXPECT_EQ(factory.m_render_kind, ImageSliceRendererFactory::kRenderKindNone);
    EXPECT_EQ(factory.GetRenderState(), nullptr);
    // With no state there is nothing to decide from, and the base word comes back unchanged.
    EXPECT_EQ(factory.GetSamplingFlags(2).flags, 2u);

    auto first = std::make_unique<ImageRenderState>();
    first->m_transfer_key = std::make_shared<SDF::Null>();
    // After the move the state holds the sole strong reference to the key, so the weak pointer
    // expires exactly when the state is destroyed. That makes the deletion visible without
    // touching freed memory.
    std::weak_ptr<SDF::Obj> first_key = first->m_transfer_key;
    factory.SetRenderState(std::move(first));
    EXPECT_FALSE(first_key.expired());
    factory.SetRenderState(std::make_unique<ImageRenderState>());
    EXPECT_TRUE(first_key.expired()) << "the previous state is deleted when a new one arrives";

    // The list points into a pool and owns nothing; Reset only empties it
    // and rewinds the hand-out cursor.
    Fixture f({}, {}, {});
    const Int32 box[4] = {0, 0, 2, 2};
    FixedCapacityVector<ImageSliceRenderers::SimpleScaledRenderer4> pool(2);
    // The arguments only have to construct a renderer, as the test looks at addresses and never
    // renders. The pool is filled before any pointer is taken.
    for (int i = 0; i < 2; ++i) pool.emplace_back(UInt8(2), box, f.state->m_pixf, SampleAxis{}, SampleAxis{}, 1, 1);
    for (auto& r : pool) factory.m_renderers.push_back(&r);
    EXPECT_EQ(factory.NextRenderer(), &pool[0]);
    EXPECT_EQ(factory.NextRenderer(), &pool[1]);
    // The cursor does not wrap round. A caller that asks for more renderers than the list holds
    // gets null and has to cope with it.
    EXPECT_EQ(factory.NextRenderer(), nullptr);
    factory.Reset();
    EXPECT_TRUE(factory.GetRenderers().empty());
    EXPECT_EQ(factory.m_next_renderer, 0);
    EXPECT_EQ(pool.size(), 2u);
}

}  // namespace
}}  // namespace kzr::PDF
