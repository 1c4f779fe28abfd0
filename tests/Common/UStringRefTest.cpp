/*
 * Exercises the non-owning view over UTF-16 units: building, comparing, slicing, searching,
 * trimming and conversion to UTF-8. Each case keeps the viewed array, vector or string alive in
 * its own scope, because a view holds just a pointer and a length. Views that come back from
 * slicing and trimming are mostly copied into vectors, so the expectations compare content rather
 * than addresses. The cases share no state.
 */
#include "Common/UStringRef.h"

#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UnicodeTestUtil.h"

namespace kzr {
namespace {

std::vector<Unicode> Of(UStringRef v) { return std::vector<Unicode>(v.begin(), v.end()); }

TEST(UStringRef, NormalFormAndViewsOfStrings) {
    const Unicode units[] = {'a', 'b', 'c', 0};
    const UStringRef zero(units, 0u);
    // Both halves of a view are normalised: length 0 drops the pointer, and a null pointer drops
    // the length of 4.
    EXPECT_EQ(zero.data(), nullptr);
    EXPECT_EQ(UStringRef(nullptr, 4u).size(), 0u);
    const UString empty;
    const UStringRef of_empty(empty);
    EXPECT_NE(of_empty.data(), nullptr);
    EXPECT_EQ(of_empty.size(), 0u);
    // One side points at the string's buffer and the other is null, so equality of empty views
    // must not depend on the pointer.
    EXPECT_TRUE(of_empty == zero);

    const UString text(StringRef("xyz"));
    const UStringRef view(text);
    EXPECT_EQ(view.data(), text.CGetBuffer());
    EXPECT_EQ(view.size(), 3u);
    EXPECT_EQ(view.Front(), 'x');
    EXPECT_EQ(UStringRef().Front(), 0);
    EXPECT_EQ(UStringRef::FromZeroTerminated(units).size(), 3u);
    EXPECT_EQ(UStringRef(units, units + 2).size(), 2u);
    EXPECT_EQ(UStringRef(units + 2, units + 2).data(), units + 2);  // not normalised
    EXPECT_THROW(UStringRef(units + 2, units), Common::Exception);

    UStringRef skipping(units, 3u);
    skipping.Skip(3);
    EXPECT_TRUE(skipping.empty());
}

TEST(UStringRef, EqualityComparesEveryUnit) {
    const Unicode a[] = {1, 2, 3, 4};
    const Unicode b[] = {1, 2, 3, 4};
    EXPECT_TRUE(UStringRef(a, 4u) == UStringRef(b, 4u));
    const Unicode ab[] = {0x41, 0x42};
    const Unicode ac[] = {0x41, 0x43};
    EXPECT_TRUE(UStringRef(ab, 2u) != UStringRef(ac, 2u));
    EXPECT_FALSE(UStringRef(a, 3u) == UStringRef(b, 4u));
}

TEST(UStringRef, SubRef) {
    const Unicode five[] = {'0', '1', '2', '3', '4'};
    const UStringRef v(five, 5u);
    // A negative start counts from the end: 5 - 2 = 3, which leaves '3' and '4'.
    EXPECT_EQ(Of(v.SubRef(-2)), (std::vector<Unicode>{'3', '4'}));
    EXPECT_TRUE(v.SubRef(5).empty());
    EXPECT_EQ(v.SubRef(5).data(), nullptr);
    EXPECT_TRUE(v.SubRef(7).empty());
    EXPECT_EQ(Of(v.SubRef(1, 2)), (std::vector<Unicode>{'1', '2'}));
    // The count is cut to the 2 units left. The sum 3 + 0xFFFFFFF0 = 0xFFFFFFF3 would be -13 as a
    // signed 32-bit number, so the end needs an unsigned check.
    EXPECT_EQ(Of(v.SubRef(3, 0xFFFFFFF0u)), (std::vector<Unicode>{'3', '4'}));
}

TEST(UStringRef, EndsWith) {
    const Unicode abc[] = {'a', 'b', 'c'};
    const Unicode bc[] = {'b', 'c'};
    const Unicode bd[] = {'b', 'd'};
    EXPECT_TRUE(UStringRef(abc, 3u).EndsWith(UStringRef(bc, 2u)));
    EXPECT_FALSE(UStringRef(abc, 3u).EndsWith(UStringRef(bd, 2u)));
    EXPECT_FALSE(UStringRef(bc, 2u).EndsWith(UStringRef(abc, 3u)));
    EXPECT_FALSE(UStringRef(abc, 3u).EndsWith(UStringRef()));  // an empty other only ends an empty view
    EXPECT_TRUE(UStringRef().EndsWith(UStringRef()));
    EXPECT_TRUE(UStringRef(abc, 3u).EndsWith(UStringRef(abc, 3u)));
}

TEST(UStringRef, FindAndFindFirstOf) {
    const UString text(StringRef("hello, world"));
    const UStringRef v(text);
    EXPECT_EQ(v.Find('o'), 4u);
    EXPECT_EQ(v.Find('z'), UStringRef::npos);

    const Unicode small_set[] = {',', 'w'};
    EXPECT_EQ(v.FindFirstOf(UStringRef(small_set, 2u)), 5u);
    // Start and result are both indexes into the whole view: from 6 the comma at 5 is passed over
    // and 'w' is found at 7.
    EXPECT_EQ(v.FindFirstOf(UStringRef(small_set, 2u), 6), 7u);
    EXPECT_EQ(v.FindFirstOf(UStringRef(small_set, 2u), 12), UStringRef::npos);
    EXPECT_EQ(v.FindFirstOf(UStringRef()), UStringRef::npos);

    // A set of 20 units takes the sorted path; its largest member is found,
    // and a unit with a bit outside the set's mask is not.
    std::vector<Unicode> set;
    for (Unicode u = 0x100; u < 0x100 + 19; ++u) set.push_back(u);
    set.push_back(0x0140);  // the largest member
    const Unicode hay[] = {'a', 0x4000, 0x0140, 0x0105};
    const UStringRef h(hay, 4u);
    EXPECT_EQ(h.FindFirstOf(UStringRef(set.data(), 20u)), 2u);
    EXPECT_EQ(h.FindFirstOf(UStringRef(set.data(), 20u), 3), 3u);
    const Unicode outside[] = {0x4000, 0x0200};
    EXPECT_EQ(UStringRef(outside, 2u).FindFirstOf(UStringRef(set.data(), 20u)), UStringRef::npos);
    // Inside the mask but no member.
    const Unicode masked[] = {0x0150};
    // The bits of all members combine to 0x15F, which covers 0x150, so the mask cannot reject it
    // and the lookup among the members has to.
    EXPECT_EQ(UStringRef(masked, 1u).FindFirstOf(UStringRef(set.data(), 20u)), UStringRef::npos);
    // A set larger than the inline room.
    std::vector<Unicode> big(300);
    // Runs down from 0x312C to 0x3001, so the set arrives in reverse order and the unit searched
    // for is its last entry.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<Unicode>(0x3000 + 300 - i);
    const Unicode cjk[] = {'x', 0x3001};
    EXPECT_EQ(UStringRef(cjk, 2u).FindFirstOf(UStringRef(big.data(), 300u)), 1u);
}

TEST(UStringRef, Trim) {
    const Unicode text[] = {' ', '-', 'a', ' '};
    const Unicode set[] = {' ', '-'};
    const UStringRef v(text, 4u);
    EXPECT_EQ(Of(v.TrimLeft(UStringRef(set, 2u))), (std::vector<Unicode>{'a', ' '}));
    EXPECT_EQ(Of(v.TrimRight(UStringRef(set, 2u))), (std::vector<Unicode>{' ', '-', 'a'}));
    EXPECT_EQ(v.TrimRight(UStringRef()).size(), 4u);
    EXPECT_TRUE(UStringRef(set, 2u).TrimLeft(UStringRef(set, 2u)).empty());
}

TEST(UStringRef, ToUtf8FollowsTheConversionPolicy) {
    const Unicode text[] = {'a', 0xD83D, 0xDE00};
    EXPECT_EQ(UStringRef(text, 3u).ToUtf8(), "a\xF0\x9F\x98\x80");
    // Two units cut the pair 0xD83D 0xDE00 in half, so the text ends in a high surrogate and the
    // conversion throws.
    EXPECT_EQ(testing::Catch([&] { UStringRef(text, 2u).ToUtf8(); }).message, "Incomplete Unicode at end of string");
    EXPECT_EQ(UStringRef().ToUtf8(), "");
}

}  // namespace
}  // namespace kzr
