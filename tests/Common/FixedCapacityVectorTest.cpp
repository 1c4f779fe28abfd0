/*
 * Holds the fixed-capacity vector to its rules on full, empty and failed storage. A push beyond
 * the capacity throws and leaves the items in place, while a change of capacity destroys the items
 * before a new block is requested. ScopedAllocSpy counts allocation calls and makes them fail on
 * demand, so the place where it is created decides which calls are counted.
 */
#include "Common/FixedCapacityVector.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"

namespace kzr {
namespace {

TEST(FixedCapacityVector, FullVectorReportsAndKeepsItsItems) {
    FixedCapacityVector<std::unique_ptr<std::string>> v(2);
    v.push_back(std::make_unique<std::string>("one"));
    v.emplace_back(std::make_unique<std::string>("two"));
    try {
        v.push_back(std::make_unique<std::string>("three"));
        FAIL() << "no exception";
    } catch (const Common::BadAllocException&) {
        // This handler comes first so that an allocation failure cannot pass as the general
        // exception expected below.
        FAIL() << "wrong class";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetTypeName(), "unspecified");
        EXPECT_STREQ(e.GetConditionalExpression(), "m_size<capacity()");
        // The number is the position of the check inside the header, so lines added above it there
        // change this value too.
        EXPECT_EQ(e.GetLineNumber(), 88);
        EXPECT_STREQ(e.GetFileName(), "FixedCapacityVector.h");
        EXPECT_STREQ(e.GetFunction(), "push_back");
        EXPECT_STREQ(e.GetMessage(), "vector capacity exceeded");
        EXPECT_EQ(e.GetCode(), 0);
    }
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(*v[1], "two");
    v.pop_back();
    v.push_back(std::make_unique<std::string>("again"));
    EXPECT_EQ(*v.back(), "again");
}  // ASan reports a leak if the items are not destroyed

TEST(FixedCapacityVector, CapacityIsCheckedBeforeAllocating) {
    testing::ScopedAllocSpy spy;
    FixedCapacityVector<int> none(0);
    EXPECT_THROW(none.push_back(1), Common::Exception);
    // 0x20000000 items of 8 bytes make 2^32 bytes, which a 32-bit byte count would wrap to 0.
    EXPECT_THROW(FixedCapacityVector<UInt64>(0x20000000u), Common::BadAllocException);
    EXPECT_EQ(spy.Calls(), 0);
    FixedCapacityVector<UInt64> some(3);
    EXPECT_EQ(spy.LastBytes(), 48u);  // 24 rounded to 32, plus 16
    EXPECT_EQ(some.capacity(), 3u);
}


TEST(FixedCapacityVector, ReallocateDestroysTheItemsAndTakesTheNewCapacity) {
    FixedCapacityVector<std::unique_ptr<std::string>> v(1);
    v.push_back(std::make_unique<std::string>("old"));
    v.Reallocate(3);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 3u);
    for (const char* s : {"a", "b", "c"}) v.push_back(std::make_unique<std::string>(s));
    EXPECT_THROW(v.push_back(nullptr), Common::Exception);
    EXPECT_EQ(*v[2], "c");

    testing::ScopedAllocSpy spy;
    EXPECT_THROW(v.Reallocate(0x40000000u), Common::BadAllocException);
    EXPECT_EQ(spy.Calls(), 0);
    EXPECT_EQ(v.size(), 0u);  // the items went first
    EXPECT_EQ(v.capacity(), 0u);
    spy.FailFromNow();
    // After a failed allocation the capacity must still read 0, or the push below would write to a
    // block that does not exist.
    EXPECT_THROW(v.Reallocate(2), Common::BadAllocException);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_THROW(v.push_back(nullptr), Common::Exception);
    spy.Succeed();
    v.Reallocate(0);
    EXPECT_EQ(v.capacity(), 0u);
}  // ASan reports a leak if an item is not destroyed

}  // namespace
}  // namespace kzr
