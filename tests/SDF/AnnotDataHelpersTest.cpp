// Annotation data helpers: unrotated rectangles, clamped colours, the font
// of a DA string, guarded array numbers, key presence and the owned filter.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/MemoryFilter.h"
#include "SDF/AnnotDataHelpers.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(AnnotDataHelpers, FontFromDAReadsTheFirstFontOperator) {
    struct Case {
        const char* da;
        const char* font;
        double size;  // 99 where the size must stay as it was
    };
    const Case cases[] = {
        {"/Helv 12 Tf 0 g", "Helv", 12},
        {"0 g /F1 9.5 Tf", "F1", 9.5},
        {"0 g", "", 99},
        {"/Helv  12 Tf", "Helv ", 12},  // the empty token between the spaces counts
        {"/F1 8 Tf /F2 10 Tf", "F1", 8},
        {"Tf /F1 12", "", 99},  // "Tf" first has no size before it
        {"12 Tf", "", 12},      // no name before the size
        {"/Helv 12 Tf0 g", "", 99},
        {"/Helv\t12 Tf", "", 0},  // only spaces split: "/Helv\t12" is the size token
        {"", "", 99},
        {"/A&B 7 Tf", "A&amp;B", 7},  // the name comes out XML-escaped
        {"/Cour x Tf", "Cour", 0},    // a size that is no number reads as 0
        {"/Cour inf Tf", "Cour", 0},  // and so does one that is not finite
        {"/Cour nan Tf", "Cour", 0},
        {"/Cour 1e999 Tf", "Cour", 0},
        {"/Cour +7.5pt Tf", "Cour", 7.5},  // leading digits count, as atof reads them
    };
    for (const Case& c : cases) {
        Str da(c.da);
        double size = 99;
        EXPECT_EQ(FontFromDA(&da, size), c.font) << "'" << c.da << "'";
        EXPECT_DOUBLE_EQ(size, c.size) << "'" << c.da << "'";
    }
}

TEST(AnnotDataHelpers, FontFromDAOfNoStringLeavesTheSize) {
    Name name("Helv");
    double size = 5;
    EXPECT_EQ(FontFromDA(nullptr, size), "");
    EXPECT_EQ(FontFromDA(&name, size), "");
    EXPECT_DOUBLE_EQ(size, 5);

    // A UTF-16 DA string is read as its text.
    Str utf16(UString("/F\xC3\xA9 11 Tf", -1, UString::e_utf8));
    EXPECT_EQ(FontFromDA(&utf16, size), "F\xC3\xA9");
    EXPECT_DOUBLE_EQ(size, 11);
}

TEST(AnnotDataHelpers, ColorPtFromArrayClampsTheFirstThreeItems) {
    Array array;
    for (double v : {1.5, -0.2, 0.5, 0.9}) PushBackNumber(array, v);
    Common::ColorComponents colour(9, 9, 9, 9);
    Common::ColorComponents& out = ColorPtFromArray(colour, array);
    EXPECT_EQ(&out, &colour);
    EXPECT_DOUBLE_EQ(colour[0], 1.0);
    EXPECT_DOUBLE_EQ(colour[1], 0.0);
    EXPECT_DOUBLE_EQ(colour[2], 0.5);
    EXPECT_DOUBLE_EQ(colour[3], 0.0);

    Array short_array;
    PushBackNumber(short_array, 1);
    EXPECT_THROW(ColorPtFromArray(colour, short_array), Common::Exception);
}

TEST(AnnotDataHelpers, NumberAtGuardsIndexNullAndKind) {
    Array array;
    PushBackNumber(array, 1);
    PushBackNull(array);
    PushBackNumber(array, 3);
    Dict dict;
    struct Case {
        Obj* obj;
        UInt32 index;
        double expected;
    };
    const Case cases[] = {
        {&array, 0, 1}, {&array, 1, -7}, {&array, 2, 3}, {&array, 3, -7}, {&array, 5, -7},
        {&dict, 0, -7}, {nullptr, 0, -7},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumberAt(c.obj, c.index, -7), c.expected) << c.index;
}

TEST(AnnotDataHelpers, UnrotatedRectFromBBox) {
    const Rect bbox(10, 20, 110, 70);  // 100 x 50, centre (60, 45)
    struct Case {
        double degrees;
        double aspect;
        Rect expected;
    };
    const Case cases[] = {
        {0, 0.5, Rect(10, 20, 110, 70)},
        {0, 0.25, Rect(10, 32.5, 110, 57.5)},  // width W, height a*W, centred; H plays no part
        {90, 2, Rect(35, -5, 85, 95)},         // width from H: w = 50, h = 100
        {-90, 2, Rect(35, -5, 85, 95)},
        {180, 0.5, Rect(10, 20, 110, 70)},
    };
    for (const Case& c : cases) {
        const Rect r = UnrotatedRectFromBBox(bbox, c.degrees * kPi / 180, c.aspect);
        EXPECT_EQ(r.mp_rect, nullptr);
        EXPECT_NEAR(r.x1, c.expected.x1, 1e-9) << c.degrees;
        EXPECT_NEAR(r.y1, c.expected.y1, 1e-9) << c.degrees;
        EXPECT_NEAR(r.x2, c.expected.x2, 1e-9) << c.degrees;
        EXPECT_NEAR(r.y2, c.expected.y2, 1e-9) << c.degrees;
    }

    // An 80 x 40 rectangle turned by 30 degrees about (60, 45): its bounding
    // box gives it back.
    const double theta = 30 * kPi / 180, cs = std::cos(theta), sn = std::sin(theta);
    const double bw = 80 * cs + 40 * sn, bh = 80 * sn + 40 * cs;
    const Rect turned = UnrotatedRectFromBBox(Rect(60 - bw / 2, 45 - bh / 2, 60 + bw / 2, 45 + bh / 2), theta, 0.5);
    EXPECT_NEAR(turned.x1, 20, 1e-9);
    EXPECT_NEAR(turned.y1, 25, 1e-9);
    EXPECT_NEAR(turned.x2, 100, 1e-9);
    EXPECT_NEAR(turned.y2, 65, 1e-9);

    // The corner is placed from the bbox's first corner as stored.
    const Rect swapped = UnrotatedRectFromBBox(Rect(110, 70, 10, 20), 0, 0.5);
    EXPECT_NEAR(swapped.x1, 110, 1e-9);
    EXPECT_NEAR(swapped.y2, 120, 1e-9);

    // At 45 degrees the divisor is 0 (to rounding): nothing usable comes out.
    const Rect r = UnrotatedRectFromBBox(bbox, kPi / 4, 1);
    EXPECT_TRUE(!r.IsFinite() || std::fabs(r.x2 - r.x1) > 1e12);
}

TEST(AnnotDataHelpers, DictHasKeyPredicateSeesTheDictAsItIsNow) {
    Dict dict;
    const DictHasKeyPredicate has(dict);
    EXPECT_FALSE(has("Kids"));
    PutName(dict, "Kids", "X");
    EXPECT_TRUE(has("Kids"));
    EXPECT_FALSE(has("kids"));
}

// A filter that tells when it is destroyed.
class SpyFilter : public Filters::MemoryFilter {
public:
    explicit SpyFilter(int& destroyed) : MemoryFilter(16, true), m_destroyed(destroyed) {}
    ~SpyFilter() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST(AnnotDataHelpers, SetOwnedFilterReplacesAndKeepsTheSame) {
    int first_gone = 0, second_gone = 0;
    OwnedFilterHolder holder;
    EXPECT_FALSE(holder.m_set);
    auto first = std::make_unique<SpyFilter>(first_gone);
    Filters::Filter* first_raw = first.get();
    SetOwnedFilter(holder, std::move(first));
    EXPECT_TRUE(holder.m_set);
    EXPECT_EQ(holder.m_filter.get(), first_raw);

    // The filter it holds, handed in again, stays and is not freed.
    SetOwnedFilter(holder, Filters::FilterPtr(first_raw));
    EXPECT_EQ(holder.m_filter.get(), first_raw);
    EXPECT_EQ(first_gone, 0);

    SetOwnedFilter(holder, std::make_unique<SpyFilter>(second_gone));
    EXPECT_EQ(first_gone, 1);
    EXPECT_NE(holder.m_filter.get(), nullptr);

    SetOwnedFilter(holder, nullptr);
    EXPECT_EQ(second_gone, 1);
    EXPECT_EQ(holder.m_filter, nullptr);
    EXPECT_TRUE(holder.m_set);
}

}  // namespace
}  // namespace kzr::SDF
