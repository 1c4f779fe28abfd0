// The transform stack of the handlers that track transforms.
#include "Layout/Stream/TransformStack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kzr::Layout {
namespace {

using Common::Matrix2D;

// Mult changes its arguments in place. The point is passed by value here, so the results land in
// local copies and are compared with the wanted position.
void ExpectMaps(const Matrix2D& m, double x, double y, double want_x, double want_y) {
    m.Mult(x, y);
    EXPECT_NEAR(x, want_x, 1e-9);
    EXPECT_NEAR(y, want_y, 1e-9);
}

TEST(TransformStack, RotationAboutAnOriginKeepsTheOriginFixed) {
    TransformStack stack;
    // Maps (1, 0) to (0, 1). Taken about (10, 0) it gains the translation (10, -10), so (11, 0)
    // goes to (0 + 10, 11 - 10) = (10, 1).
    const Matrix2D quarter(0, 1, -1, 0, 0, 0);
    const Matrix2D about = stack.PushTransformAbout("r", quarter, 10, 0);
    ExpectMaps(about, 10, 0, 10, 0);
    ExpectMaps(about, 11, 0, 10, 1);
    // On an empty stack the cumulative matrix is the one taken about the origin.
    ExpectMaps(stack.TopMatrix(), 10, 0, 10, 0);
    ExpectMaps(stack.TopMatrix(), 11, 0, 10, 1);
    ASSERT_NE(stack.Top(), nullptr);
    EXPECT_EQ(stack.Top()->m_kind, TransformStack::kTransform);
    EXPECT_EQ(stack.Top()->m_name, "r");
}

TEST(TransformStack, CumulativeMatrixAppliesTheNewLevelFirst) {
    TransformStack stack;
    stack.PushTransformAbout("t", Matrix2D(1, 0, 0, 1, 5, 0), 0, 0);
    // A pure translation is the same about any origin.
    stack.PushTransformAbout("u", Matrix2D(1, 0, 0, 1, 0, 3), 123, -45);
    // Both levels contribute: 5 in x from the outer one and 3 in y from the inner one.
    ExpectMaps(stack.TopMatrix(), 0, 0, 5, 3);

    TransformStack order;
    // The scales and shifts do not commute, which exposes the order: (1 + 10) * 2 = 22, while
    // scaling first would give 1 * 2 + 10 = 12.
    order.PushTransformAbout("scale", Matrix2D(2, 0, 0, 2, 0, 0), 0, 0);
    order.PushTransformAbout("shift", Matrix2D(1, 0, 0, 1, 10, 0), 0, 0);
    // The inner shift acts on the point first, then the outer scale.
    ExpectMaps(order.TopMatrix(), 1, 0, 22, 0);
}

TEST(TransformStack, ClipsCarryTheTopMatrixAndPopRestoresIt) {
    TransformStack stack;
    // An empty stack reports the identity.
    ExpectMaps(stack.TopMatrix(), 7, 8, 7, 8);
    stack.PushClip("c0");
    ASSERT_EQ(stack.Size(), 1u);
    EXPECT_EQ(stack.Top()->m_kind, TransformStack::kClip);
    ExpectMaps(stack.TopMatrix(), 7, 8, 7, 8);

    stack.PushTransformAbout("t", Matrix2D(1, 0, 0, 1, 4, 0), 0, 0);
    stack.PushClip("c1");
    EXPECT_EQ(stack.Top()->m_kind, TransformStack::kClip);
    ExpectMaps(stack.TopMatrix(), 0, 0, 4, 0);
    // Removes c1 and uncovers t, whose stored matrix still moves x by 4.
    EXPECT_TRUE(stack.Pop());
    EXPECT_EQ(stack.Top()->m_name, "t");
    ExpectMaps(stack.TopMatrix(), 0, 0, 4, 0);
}

TEST(TransformStack, DamagedPairingNeverUnderflows) {
    TransformStack stack;
    EXPECT_FALSE(stack.Pop());
    stack.PushClip("a");
    stack.PushTransformAbout("a", Matrix2D(), 0, 0);
    stack.PushClip("b");
    // Indices count from the bottom: clip a is 0, transform a is 1, clip b is 2. The shared name
    // shows that the kind takes part in the match, and -1 means not found.
    EXPECT_EQ(stack.FindInnermost("a", TransformStack::kClip), 0);
    EXPECT_EQ(stack.FindInnermost("a", TransformStack::kTransform), 1);
    EXPECT_EQ(stack.FindInnermost("zz", TransformStack::kClip), -1);
    stack.PopTo(1);
    EXPECT_EQ(stack.Size(), 1u);
    // A target above the current size leaves the stack as it is and does not grow it.
    stack.PopTo(5);
    EXPECT_EQ(stack.Size(), 1u);
    EXPECT_TRUE(stack.Pop());
    EXPECT_FALSE(stack.Pop());
    EXPECT_TRUE(stack.Empty());
}

}  // namespace
}  // namespace kzr::Layout
