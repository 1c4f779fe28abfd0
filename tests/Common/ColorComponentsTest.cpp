// ColorComponents: the inline and heap forms, resizing, assignment between
// the forms, and exact and tolerant equality.
#include "Common/ColorComponents.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr::Common {
namespace {

// Builds a value in the heap form even for four or fewer components, which the constructor taking
// four numbers does not give. For {1, 2} the local c ends with count 2 in an array of capacity 5.
ColorComponents Heap(std::initializer_list<double> values) {
    ColorComponents c;
    // Five is the smallest count that moves to the heap. The next call may then shrink the count,
    // because a heap value stays on the heap; without this step Heap({1, 2}) would remain inline
    // with count 4.
    c.SetCount(5);
    c.SetCount(static_cast<int>(values.size()));
    int i = 0;
    for (double v : values) c[i++] = v;
    return c;
}

// A heap value whose capacity is exactly its count.
ColorComponents ExactHeap(std::initializer_list<double> values) { return ColorComponents(Heap(values)); }

// Follows one value through inline, heap, shrunk, grown and back to inline, so each step depends
// on the state left by the one before.
TEST(ColorComponents, SetCountMovesToTheHeapOnlyAboveFourAndStaysThere) {
    ColorComponents c(1, 2, 3, 4);
    c.SetCount(3);
    EXPECT_FALSE(c.IsHeap());
    EXPECT_TRUE(c.Equals(ColorComponents(1, 2, 3, 4))) << "an inline resize changes nothing";
    c.SetCount(6);
    EXPECT_TRUE(c.IsHeap());
    EXPECT_EQ(c.GetCount(), 6);
    // The array grows to exactly the count asked for, with no spare room.
    EXPECT_EQ(c.GetCapacity(), 6);
    // Kept to show that shrinking to 2 does not allocate again; the pointer is not used after the
    // count grows to 9.
    const double* array = c.GetData();
    c.SetCount(2);
    EXPECT_TRUE(c.IsHeap());
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.GetCapacity(), 6);
    EXPECT_EQ(c.GetData(), array) << "the array is kept when it is large enough";
    c.SetCount(9);
    EXPECT_EQ(c.GetCount(), 9);
    EXPECT_EQ(c.GetCapacity(), 9);
    for (int i = 0; i < 9; ++i) c[i] = i;  // every slot is there
    // A negative count is refused only in the heap form; the inline value below takes the same
    // call without throwing and stays as it is.
    EXPECT_THROW(c.SetCount(-1), BadAllocException);
    ColorComponents inline_value;
    inline_value.SetCount(-1);
    EXPECT_FALSE(inline_value.IsHeap()) << "a negative count on an inline value is below five";
    c.Init4(1, 2, 3, 4);
    EXPECT_FALSE(c.IsHeap()) << "Init4 makes a new inline value";
    EXPECT_TRUE(c.Equals(ColorComponents(1, 2, 3, 4)));
}

// The form of the destination matters as much as that of the source, so the rows pair both forms,
// with arrays that are large enough and ones that are too small.
TEST(ColorComponents, AssignmentAndCopyBetweenTheForms) {
    struct Case {
        const char* what;
        ColorComponents destination;
        ColorComponents source;
        // This and the two fields below describe the destination after the assignment.
        bool heap;
        int count;
        std::vector<double> slots;
    };
    // In the first row a heap value of count 2 overwrites slots 0 and 1 only. The inline
    // destination keeps its count of 4 and its old 9s, which gives {1, 2, 9, 9}.
    Case cases[] = {
        {"heap count 2 into inline keeps the other slots", ColorComponents(9, 9, 9, 9), Heap({1, 2}), false, 4,
         {1, 2, 9, 9}},
        {"heap count 6 into inline moves to the heap", ColorComponents(9, 9, 9, 9), Heap({1, 2, 3, 4, 5, 6}), true, 6,
         {1, 2, 3, 4, 5, 6}},
        {"inline into heap keeps the array at count 4", Heap({7, 7, 7, 7, 7}), ColorComponents(1, 2, 3, 4), true, 4,
         {1, 2, 3, 4}},
        {"inline into a heap value too small for four", ExactHeap({7}), ColorComponents(1, 2, 3, 4), true, 4, {1, 2, 3, 4}},
        {"heap into a smaller heap grows it", ExactHeap({7}), Heap({1, 2, 3}), true, 3, {1, 2, 3}},
        {"empty heap into inline changes nothing", ColorComponents(9, 9, 9, 9), Heap({}), false, 4, {9, 9, 9, 9}},
    };
    for (Case& c : cases) {
        c.destination = c.source;
        // A heap destination stays on the heap; an inline one moves there only when the source has
        // more than four components.
        EXPECT_EQ(c.destination.IsHeap(), c.heap) << c.what;
        EXPECT_EQ(c.destination.GetCount(), c.count) << c.what;
        for (std::size_t i = 0; i < c.slots.size(); ++i) {
            EXPECT_EQ(c.destination[static_cast<int>(i)], c.slots[i]) << c.what << " slot " << i;
        }
        const ColorComponents copy(c.source);
        EXPECT_TRUE(copy.Equals(c.source)) << c.what;
        EXPECT_EQ(copy.GetCapacity(), c.source.GetCount()) << c.what << ": a copy is exactly the count";
    }
    ColorComponents self = Heap({1, 2, 3, 4, 5});
    // Still the same object on both sides. An assignment that let go of its array before reading
    // the source would lose the values here.
    self = *&self;
    EXPECT_EQ(self.GetCount(), 5);
    EXPECT_EQ(self[4], 5);
}

// The tolerance is an absolute 0.005, not a share of the value: 0.104 passes against 0.1, and
// 5.004 against 5, each with a difference of 0.004.
TEST(ColorComponents, EqualityIsPerFormWithAToleranceOfHalfAPercent) {
    const struct {
        const char* what;
        ColorComponents a;
        ColorComponents b;
        bool exact;
        bool approx;
    } cases[] = {
        {"0.104 is near 0.1", {0.1, 0.2, 0.3, 0.4}, {0.104, 0.2, 0.3, 0.4}, false, true},
        {"0.106 is not", {0.1, 0.2, 0.3, 0.4}, {0.106, 0.2, 0.3, 0.4}, false, false},
        {"identical", {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}, true, true},
        {"inline against heap of the same values", {1, 0, 0, 0}, Heap({1, 0, 0, 0}), false, false},
        {"heap counts differ", Heap({1, 2}), Heap({1, 2, 3}), false, false},
        {"heap near", Heap({1, 2, 3, 4, 5}), Heap({1, 2, 3, 4, 5.004}), false, true},
        {"NaN is never equal", {std::nan(""), 0, 0, 0}, {std::nan(""), 0, 0, 0}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.Equals(c.b), c.exact) << c.what;
        EXPECT_EQ(c.a.ApproxEquals(c.b), c.approx) << c.what;
        // The operator follows the tolerant comparison, so two values can be == while Equals says
        // false, as in the first row.
        EXPECT_EQ(c.a == c.b, c.approx) << c.what;
    }
    // The differences are 0.0049, just inside the tolerance, and 0.006, outside it.
    EXPECT_TRUE(ComponentNearlyEqual(0.5, 0.5049));
    EXPECT_FALSE(ComponentNearlyEqual(0.5, 0.506));
}

}  // namespace
}  // namespace kzr::Common
