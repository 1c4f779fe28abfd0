// Colour records: reset, creation in a pool and comparison.
#include "PageModel/ZQColour.h"

#include <cstring>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"

using namespace kzr::PageModel;

namespace {

// Starts from a reset colour, so components beyond the list are 0 and do not vary between runs.
// The count follows the list, which must fit in comps. Name and tint are stored as plain pointers
// and have to outlive the colour.
ZQColour Make(std::uint8_t kind, std::initializer_list<float> comps, const char* name = nullptr,
              std::uint64_t space = 0, const void* tint = nullptr) {
    ZQColour colour;
    zqColorReset(&colour);
    colour.kind = kind;
    colour.count = static_cast<std::uint8_t>(comps.size());
    int i = 0;
    for (float c : comps) colour.comps[i++] = c;
    colour.name = name;
    colour.spaceRef = space;
    colour.tintRef = tint;
    return colour;
}

TEST(ZQColourTest, ResetGivesGrayBlackAndNewCopiesOnlyTheFlags) {
    ZQColour colour;
    // Fills the record with a non-zero pattern first, so a field that the reset forgets cannot
    // pass for a cleared one.
    std::memset(&colour, 0xA5, sizeof colour);
    zqColorReset(&colour);
    EXPECT_EQ(colour.kind, kZQColourGray);
    EXPECT_EQ(colour.count, 1);
    // Runs over the whole array, not just the one component that the count covers.
    for (float c : colour.comps) EXPECT_EQ(c, 0.0f);
    EXPECT_EQ(colour.flags16, 0);
    EXPECT_EQ(colour.name, nullptr);
    EXPECT_EQ(colour.cosSpace, nullptr);

    VqnChainBlock* pool = vqnChainCreate(1024);
    ASSERT_NE(pool, nullptr);
    // The template differs from a reset colour in kind, count, components, name and aux, so that
    // any of these carried over would be noticed below.
    ZQColour templ = Make(kZQColourRGB, {0.1f, 0.2f, 0.3f}, "Spot");
    templ.flags16 = 0x1234;
    templ.aux = 99;
    ZQColour* made = zqColorNew(pool, &templ);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made) % alignof(ZQColour), 0u);
    EXPECT_EQ(made->flags16, 0x1234);
    EXPECT_EQ(made->kind, kZQColourGray);
    EXPECT_EQ(made->count, 1);
    EXPECT_EQ(made->aux, 0u);
    EXPECT_EQ(made->name, nullptr);
    ZQColour* plain = zqColorNew(pool, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->flags16, 0);
    EXPECT_NE(plain, made);
    // Both colours live in the pool and go with it; neither is freed on its own.
    vqnChainFree(pool, __FILE__, __LINE__);
}

TEST(ZQColourTest, CompareByKindCountComponentsAndForNamedKindsTheirIdentity) {
    // Two objects of equal value at different addresses: the tint case below expects a difference,
    // so the tint is told apart by address and not by content.
    const int tintA = 0;
    const int tintB = 0;
    struct Case {
        const char* what;
        ZQColour a;
        ZQColour b;
        int expected;
    };
    // A difference of 0.0004 still counts as equal, while 0.0005 does not. Components past the
    // count are ignored, as the 0.9 in a one-component colour shows. For kinds 9 and 10 the name,
    // space and tint must match as well as the components, and two missing names match each other.
    // Kinds 0 and 14 stay equal whatever their components.
    const Case cases[] = {
        {"within tolerance", Make(2, {0.5f, 0.5f, 0.5f}), Make(2, {0.5004f, 0.5f, 0.5f}), 0},
        {"at tolerance", Make(2, {0.5f, 0.5f, 0.5f}), Make(2, {0.5005f, 0.5f, 0.5f}), 1},
        {"last component", Make(2, {0.5f, 0.5f, 0.5f}), Make(2, {0.5f, 0.5f, 0.6f}), 1},
        {"gray against rgb", Make(1, {0.5f}), Make(2, {0.5f, 0.5f, 0.5f}), 1},
        {"other kind, same count", Make(3, {0.5f}), Make(1, {0.5f}), 1},
        {"unused components", [] { auto c = Make(1, {0.5f}); c.comps[1] = 0.9f; return c; }(), Make(1, {0.5f}), 0},
        {"all thirteen", Make(8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.2f}),
         Make(8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.3f}), 1},
        {"spot names differ", Make(9, {1.0f}, "Spot1", 7, &tintA), Make(9, {1.0f}, "Spot2", 7, &tintA), 1},
        {"spot same", Make(9, {1.0f}, "Spot1", 7, &tintA), Make(9, {1.0f}, "Spot1", 7, &tintA), 0},
        {"spot both unnamed", Make(10, {1.0f}, nullptr, 7, &tintA), Make(10, {1.0f}, nullptr, 7, &tintA), 0},
        {"spot one unnamed", Make(10, {1.0f}, "Spot1", 7, &tintA), Make(10, {1.0f}, nullptr, 7, &tintA), 1},
        {"spot tint", Make(9, {1.0f}, "Spot1", 7, &tintA), Make(9, {1.0f}, "Spot1", 7, &tintB), 1},
        {"spot space", Make(9, {1.0f}, "Spot1", 7, &tintA), Make(9, {1.0f}, "Spot1", 8, &tintA), 1},
        {"spot components", Make(9, {1.0f}, "Spot1", 7, &tintA), Make(9, {0.5f}, "Spot1", 7, &tintA), 1},
        {"pattern ignores components", Make(14, {0.1f}), Make(14, {0.9f}), 0},
        {"kind 0 ignores components", Make(0, {0.1f}), Make(0, {0.9f}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zqColorCompare(&c.a, &c.b), c.expected);
        // The result says equal or different and gives no order, so swapping the two sides must
        // not change it. A result with a sign would fail here.
        EXPECT_EQ(zqColorCompare(&c.b, &c.a), c.expected);
    }
    const ZQColour one = Make(2, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(zqColorCompare(&one, &one), 0);
    // Two nulls count as equal, and a null differs from any colour on either side.
    EXPECT_EQ(zqColorCompare(nullptr, nullptr), 0);
    EXPECT_EQ(zqColorCompare(&one, nullptr), 1);
    EXPECT_EQ(zqColorCompare(nullptr, &one), 1);
}

}  // namespace
