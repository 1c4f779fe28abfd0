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
        FAIL() << "wrong class";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetTypeName(), "unspecified");
        EXPECT_STREQ(e.GetConditionalExpression(), "m_size<capacity()");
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
    EXPECT_THROW(FixedCapacityVector<UInt64>(0x20000000u), Common::BadAllocException);
    EXPECT_EQ(spy.Calls(), 0);
    FixedCapacityVector<UInt64> some(3);
    EXPECT_EQ(spy.LastBytes(), 48u);  // 24 rounded to 32, plus 16
    EXPECT_EQ(some.capacity(), 3u);
}

}  // namespace
}  // namespace kzr
