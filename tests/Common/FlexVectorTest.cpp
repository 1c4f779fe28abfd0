/*
 * Runs the growable vector through growth, shrinking, copying, swapping and allocation failure,
 * first with items that own memory or log their death, later with bytes used as text. The vector
 * starts in its inline slots, moves to a heap block when they run out, and goes back to them on
 * Clear. For text, AssignBytes and AppendBytes also keep room for a zero behind the contents, so
 * the byte count plus one decides when the heap is needed. Several tests pass the vector its own
 * contents, because growth can replace the block that the source lies in.
 */
#include "Common/FlexVector.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"

namespace kzr {
namespace {

using testing::ScopedAllocSpy;

// Records the order in which items die.
struct Tracked {
    explicit Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
    // The source gives up its id, so a moved-from shell logs nothing when it is destroyed. If
    // growth copied instead, both objects would keep the id and the old one would show up in the
    // log.
    Tracked(Tracked&& o) noexcept : id(o.id), log(o.log) { o.id = -1; }
    Tracked(const Tracked&) = default;
    ~Tracked() {
        if (id >= 0) log->push_back(id);
    }
    int id;
    std::vector<int>* log;
};

// Dereferences each item, so it must not be called while the vector holds null pointers, as it
// does right after a Resize upwards.
template <class V>
std::vector<int> Values(const V& v) {
    std::vector<int> out;
    for (const auto& p : v) out.push_back(*p);
    return out;
}

template <class V>
void FillOwning(V& v, int n) {
    for (int i = 0; i < n; ++i) v.PushBack(std::make_unique<int>(i));
}

// Owning pointers move on growth (inline to heap, heap to larger heap) and
// are deleted by Resize, Clear and destruction; ASan reports a leak or a
// double delete.
template <class V>
class FlexVectorOwning : public ::testing::Test {};
using OwningVectors = ::testing::Types<FlexVector<std::unique_ptr<int>, 0>,
                                       FlexVector<std::unique_ptr<int>, 2>>;
TYPED_TEST_SUITE(FlexVectorOwning, OwningVectors);

TYPED_TEST(FlexVectorOwning, MoveOnGrowthAndDieOnResizeAndClear) {
    TypeParam v;
    FillOwning(v, 40);
    EXPECT_EQ(Values(v).size(), 40u);
    EXPECT_EQ(*v[39], 39);
    v.Resize(45);
    EXPECT_EQ(v[44], nullptr);  // new slots hold null pointers
    v.Resize(3);
    EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 2}));
    v.Clear();
    EXPECT_EQ(v.size(), 0u);
    FillOwning(v, 5);  // and the destructor deletes these
}

TYPED_TEST(FlexVectorOwning, FailedGrowthLeavesTheVectorAsItWas) {
    // The loop below fills the vector exactly to its capacity, so that the next push has to grow.
    // Its size() == 0 test gets a first item into the variant with 0 inline slots even when the
    // capacity starts at 0.
    TypeParam v;
    while (v.size() < v.capacity() || v.size() == 0) v.PushBack(std::make_unique<int>(int(v.size())));
    const std::vector<int> before = Values(v);
    const auto* const data = v.data();
    const UInt32 cap = v.capacity();

    ScopedAllocSpy spy;
    spy.FailFromNow();
    EXPECT_THROW(v.PushBack(std::make_unique<int>(99)), Common::BadAllocException);
    EXPECT_THROW(v.Resize(cap + 1), Common::BadAllocException);
    // Values builds a std::vector while the spy is still failing, so this relies on the spy
    // leaving standard containers alone.
    EXPECT_EQ(Values(v), before);
    EXPECT_EQ(v.data(), data);
    EXPECT_EQ(v.capacity(), cap);
    spy.Succeed();
    v.PushBack(std::make_unique<int>(99));
    EXPECT_EQ(*v.back(), 99);
}

TEST(FlexVector, ResizeDestroysExactlyTheRemovedItemsLastFirst) {
    // Declared outside the inner block because the destructor of v still writes to it when that
    // block ends.
    std::vector<int> log;
    {
        FlexVector<Tracked, 2> v;
        for (int i = 0; i < 6; ++i) v.EmplaceBack(i, &log);
        EXPECT_TRUE(log.empty());  // growth moves, nothing dies
        v.Resize(3);
        EXPECT_EQ(log, (std::vector<int>{5, 4, 3}));
        log.clear();
        v.Clear();
        EXPECT_EQ(log, (std::vector<int>{2, 1, 0}));
        EXPECT_FALSE(v.HasHeapBlock());
        EXPECT_EQ(v.capacity(), 2u);  // the inline slots are active again
        log.clear();
        v.EmplaceBack(7, &log);
    }
    EXPECT_EQ(log, (std::vector<int>{7}));
}

TEST(FlexVector, StringsSurviveGrowthCopyMoveAndSwap) {
    // Short strings point into themselves: a byte copy on growth would break them.
    FlexVector<std::string, 2> a;
    for (int i = 0; i < 20; ++i) a.PushBack(std::to_string(i));
    a.PushBack(a[0]);  // at capacity: the source lives in the block that moves
    for (int i = 0; i < 11; ++i) a.PushBack(a[i]);
    // 20 numbers, one copy of a[0] and copies of a[0] to a[10] make 32 items, so a[31] repeats
    // a[10]. Doubling the vector then puts the same text at a[63].
    ASSERT_EQ(a.size(), 32u);
    EXPECT_EQ(a[20], "0");
    EXPECT_EQ(a[31], "10");
    a.AppendRange(a.begin(), a.end());  // own range through a growth
    ASSERT_EQ(a.size(), 64u);
    EXPECT_EQ(a[63], "10");

    FlexVector<std::string, 2> b;
    b.PushBack("short");
    FlexVector<std::string, 2> copy(a);
    EXPECT_EQ(copy.size(), 64u);
    // One side has its single item inline and the other has 64 on the heap, so exchanging block
    // pointers alone would not be enough.
    a.Swap(b);
    EXPECT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], "short");
    EXPECT_EQ(b.size(), 64u);
    FlexVector<std::string, 2> moved(std::move(a));
    EXPECT_EQ(moved[0], "short");
    EXPECT_EQ(a.size(), 0u);
    // A moved-from vector is empty but still usable, here as the target of an assignment.
    a = copy;
    EXPECT_EQ(a[5], "5");
}

TEST(FlexVector, ResizeValueInitialisesNewItems) {
    FlexVector<int, 4> v;
    for (int i = 1; i <= 6; ++i) v.PushBack(i);
    v.Resize(2);
    // Slots 2 to 5 held 3 to 6 before the shrink. They must read 0 now, so growing back within the
    // old storage may not bring the old values to light again.
    v.Resize(8);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(FlexVector, CheckedAccessRejectsIndicesFromTheCount) {
    FlexVector<int, 16> v;
    v.PushBack(5);
    EXPECT_EQ(v.At(0), 5);
    try {
        // Index 1 lies within the 16 inline slots but beyond the one item, so the check has to use
        // the size and not the capacity.
        v.At(1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Out of bounds access in FlexVector");
    }
    // The largest index catches a check written as index + 1 <= size, since the sum would wrap to
    // 0.
    EXPECT_THROW(v.At(0xFFFFFFFFu), std::runtime_error);
}

TEST(FlexVector, CopyAndAppendRangeOfInts) {
    FlexVector<int, 16> v;
    const int src[] = {1, 2, 3};
    v.AppendRange(src, src + 3);
    v.AppendRange(v.begin(), v.end());
    FlexVector<int, 16> w(v);
    EXPECT_EQ(std::vector<int>(w.begin(), w.end()), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // 20 single appends take the size from 6 to 26 and so past the 16 inline slots, with the
    // source inside the storage being replaced.
    for (int i = 0; i < 20; ++i) w.AppendRange(w.begin(), w.begin() + 1);  // own item, growing
    EXPECT_EQ(w.size(), 26u);
    EXPECT_EQ(w[25], 1);
}

// Byte vectors as text -------------------------------------------------------

template <class V>
bool ZeroTail(const V& v) {
    // Reads on purpose from size() up to capacity(), the part of the storage that holds no items.
    for (UInt32 i = v.size(); i < v.capacity(); ++i)
        if (v.data()[i] != 0) return false;
    return true;
}

template <class V>
std::string Text(const V& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}

TEST(FlexVectorText, SixteenBytesLeaveSixteenInlineBytes) {
    FlexVector<unsigned char, 16> v;
    // 15 bytes and the zero fill the 16 inline slots exactly. One byte more needs 17, which forces
    // the heap block below.
    v.AssignBytes("0123456789abcde", 15);
    EXPECT_FALSE(v.HasHeapBlock());
    v.AssignBytes("0123456789abcdef", 16);
    EXPECT_TRUE(v.HasHeapBlock());
    EXPECT_EQ(v.capacity(), 32u);
    EXPECT_EQ(Text(v), "0123456789abcdef");
    EXPECT_EQ(v.data()[16], 0);
    EXPECT_TRUE(ZeroTail(v));
}

TEST(FlexVectorText, AssigningItsOwnContentsChangesNothing) {
    FlexVector<unsigned char, 0> v;
    v.AssignBytes("some text", 9);
    ScopedAllocSpy spy;
    const unsigned char* data = v.data();
    v = v;
    v.AssignBytes(v.data(), v.size());
    EXPECT_EQ(Text(v), "some text");
    EXPECT_EQ(v.data(), data);
    EXPECT_EQ(spy.Calls(), 0);
}

TEST(FlexVectorText, SubrangesOfItsOwnContentsCanBeAssignedAndAppended) {
    FlexVector<unsigned char, 16> v;
    v.AssignBytes("abcdefghij", 10);
    // Source and target overlap: bytes 3 to 6 move to the front, and the old bytes behind them
    // have to be cleared.
    v.AssignBytes(v.data() + 3, 4);
    EXPECT_EQ(Text(v), "defg");
    EXPECT_TRUE(ZeroTail(v));
    // The size doubles from 4 to 8, 16, 32 and 64. At 16 bytes the zero no longer fits inline, so
    // the source lies in the storage that is being left.
    for (int i = 0; i < 4; ++i) v.AppendBytes(v.data(), v.size());  // each append grows
    EXPECT_EQ(v.size(), 64u);
    EXPECT_EQ(Text(v).substr(56), "defgdefg");
    EXPECT_TRUE(ZeroTail(v));
}

TEST(FlexVectorText, BytesStayZeroBehindTheContents) {
    // Each step used to be able to leave old bytes behind a shorter text.
    FlexVector<unsigned char, 16> v;
    v.AssignBytes("0123456789", 10);
    v.Resize(2);
    // If the old bytes stayed and no zero were written after the x, the text would read
    // 01x3456789.
    v.AppendBytes("x", 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.data()), "01x");
    v.Clear();
    v.AppendBytes("y", 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(v.data()), "y");
    v.AppendBytes("0123456789abcdefghij", 20);  // to the heap
    v.Clear();
    EXPECT_TRUE(ZeroTail(v));  // inline slots active again, and zero

    FlexVector<unsigned char, 0> h;
    for (int i = 0; i < 130; ++i) h.PushBack('p');
    EXPECT_TRUE(ZeroTail(h));
    h.PopBack();
    // 129 bytes of p are left at this point, so a short text has to clear far more than the one
    // byte behind it.
    h.AssignBytes("short", 5);
    EXPECT_TRUE(ZeroTail(h));

    FlexVector<unsigned char, 16> inl;
    inl.AssignBytes("inline", 6);
    FlexVector<unsigned char, 16> heap;
    heap.AssignBytes("a text on the heap", 18);
    // Afterwards heap holds 6 bytes in its inline slots, which were out of use until now and must
    // be zero behind the text.
    inl.Swap(heap);
    EXPECT_EQ(Text(inl), "a text on the heap");
    EXPECT_EQ(Text(heap), "inline");
    EXPECT_TRUE(ZeroTail(heap));
    heap.Swap(inl);
    inl.Clear();
    EXPECT_TRUE(ZeroTail(inl));
}

TEST(FlexVectorText, CopyReservesTheZeroByte) {
    FlexVector<unsigned char, 16> v;
    v.Resize(16);  // Resize reserves no extra byte
    EXPECT_FALSE(v.HasHeapBlock());
    // Fills all 16 inline bytes and leaves no room for a zero, which is the state the copy below
    // must handle by taking a larger block.
    std::memcpy(v.data(), "0123456789abcdef", 16);
    const FlexVector<unsigned char, 16> copy(v);
    EXPECT_TRUE(copy.HasHeapBlock());
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.data()), "0123456789abcdef");
    FlexVector<unsigned char, 16> other;
    other.Append(v);
    other.Append("!", "!" + 1);
    EXPECT_EQ(Text(other), "0123456789abcdef!");
}

TEST(FlexVectorText, FailedAppendLeavesTheText) {
    FlexVector<unsigned char, 16> v;
    v.AssignBytes("0123456789", 10);
    ScopedAllocSpy spy;
    spy.FailFromNow();
    // 20 bytes do not fit inline and neither do 16 plus the zero, so both calls need the heap and
    // must fail before they touch the text.
    EXPECT_THROW(v.AppendBytes("0123456789", 10), Common::BadAllocException);
    EXPECT_THROW(v.AssignBytes("0123456789abcdef", 16), Common::BadAllocException);
    EXPECT_EQ(Text(v), "0123456789");
    EXPECT_TRUE(ZeroTail(v));
}

TEST(FlexVectorText, ViewsInAndOut) {
    ScopedAllocSpy spy;
    const FlexVector<unsigned char> none{StringRef()};
    EXPECT_EQ(spy.Calls(), 0);  // an empty view allocates nothing
    EXPECT_EQ(none.AsStringRef().data(), nullptr);

    FlexVector<unsigned char, 16> v{StringRef("font name")};
    EXPECT_EQ(v.AsStringRef(), StringRef("font name"));
    v.Append(StringRef(" bold"));
    // The view points into v itself. From "font name bold" it skips 5 bytes, and the remaining 9
    // are moved to the front without an allocation.
    v.Assign(v.AsStringRef().SubStr(5));
    EXPECT_EQ(v.AsStringRef(), StringRef("name bold"));
    v.Assign(StringRef());
    EXPECT_EQ(v.AsStringRef().size(), 0u);
    // An empty view of a stack vector still starts at its inline bytes.
    EXPECT_EQ(v.AsStringRef().data(), reinterpret_cast<const char*>(v.data()));
    EXPECT_EQ(spy.Calls(), 0);
}

}  // namespace
}  // namespace kzr
