// The attribute trailers of structure tags: lookups, the walk over the
// pairs and the key of a descriptor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/Layout/StructAttributeList.h"
#include "PDF/Layout/StructTree.h"

namespace kzr::Layout {
namespace {

struct AttrLookupCase {
    const char* text;
    const char* key;
    // An empty text is expected where the key is not found, whether the list is malformed, cut
    // short by a bad token or just lacks the pair.
    const char* value;
};

class AttrLookup : public ::testing::TestWithParam<AttrLookupCase> {};

TEST_P(AttrLookup, FindsTheFirstPairOfTheKey) {
    const AttrLookupCase& c = GetParam();
    EXPECT_EQ(FindAttributeValue(StringRef(c.text), StringRef(c.key)).ToString(), c.value);
}

// The walk goes from left to right and stops at the first token without a colon. In
// "{cs:2,bad,rs:3}" that leaves cs reachable and hides rs. A pair is split at its first colon, so
// "cs:2:4" has the value "2:4".
INSTANTIATE_TEST_SUITE_P(
    Trailers, AttrLookup,
    ::testing::Values(AttrLookupCase{"<<TD::[2,3]>>{cs:2,rs:3}", "cs", "2"},
                      AttrLookupCase{"<<TD::[2,3]>>{cs:2,rs:3}", "rs", "3"},
                      AttrLookupCase{"<<TD::[2,3]>>{cs:2,rs:3}", "x", ""},
                      AttrLookupCase{"{,cs:2}", "cs", "2"},              // leading comma skipped
                      AttrLookupCase{"{cs:2,,,rs:3}", "rs", "3"},        // runs of commas are one
                      AttrLookupCase{"{cs:2,bad,rs:3}", "rs", ""},       // the walk ends at "bad"
                      AttrLookupCase{"{cs:2,bad,rs:3}", "cs", "2"},
                      AttrLookupCase{"cs:2,rs:3", "cs", ""},             // no "{"
                      AttrLookupCase{"{cs:2,rs:3", "cs", ""},            // no "}" after it
                      AttrLookupCase{"} {cs:2}", "cs", "2"},             // a "}" before the "{" does not count
                      AttrLookupCase{"{cs:2 , rs:3}", "rs", "3"},        // spaces around pairs dropped
                      AttrLookupCase{"{  cs:2:4 }", "cs", "2:4"},        // the value keeps later colons
                      AttrLookupCase{"{cs :2}", "cs", ""},               // keys are not trimmed inside
                      AttrLookupCase{"{}", "cs", ""}, AttrLookupCase{"", "", ""}));

TEST(AttrCursor, WalksEveryPairUntilATokenWithoutColon) {
    std::vector<std::string> seen;
    // The text before "{" is skipped, the double comma yields no empty pair, and the walk ends at
    // "d", so e:5 is not reached even though it is well formed.
    for (AttributeListCursor cursor(StringRef("x{a:1, b:2,,c:3,d,e:5}")); !cursor.AtEnd(); cursor.Next()) {
        const auto [key, value] = cursor.Current();
        seen.push_back(key.ToString() + "=" + value.ToString());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "b=2", "c=3"}));

    AttributeListCursor empty(StringRef("no list"));
    EXPECT_TRUE(empty.AtEnd());
    // Next tells whether a pair is current after the step. It is false on a cursor already at its
    // end, and also when it steps off the last pair, as with "{a:1}" below.
    EXPECT_FALSE(empty.Next());
    AttributeListCursor last(StringRef("{a:1}"));
    EXPECT_FALSE(last.AtEnd());
    EXPECT_FALSE(last.Next());
    EXPECT_TRUE(last.AtEnd());
}

TEST(AttrCursor, KeyOfADescriptorJoinsItsThreeParts) {
    // Name, first part and second part are joined without a separator, and the attribute trailer
    // is left out: TD, x and [0,1] give "TDx[0,1]". In the next case the leading "*" is dropped
    // and the empty second part adds nothing.
    EXPECT_EQ(TagDescriptorKey(ParseTagDescriptor(StringRef("<<TD:x:[0,1]>>{cs:2}"))), "TDx[0,1]");
    EXPECT_EQ(TagDescriptorKey(ParseTagDescriptor(StringRef("<<*Header:2:>>"))), "Header2");
    EXPECT_EQ(TagDescriptorKey(ParseTagDescriptor(StringRef("no tag"))), "");
}

TEST(AttrCursor, NumbersAreWholeDecimal32BitIntegers) {
    struct Case {
        const char* text;
        bool ok;
        Int32 value;
    };
    // The whole text has to be a number: a trailing letter, a leading space or a lone sign fails.
    // Both ends of the range are accepted, while 2147483648, one past the maximum, is refused
    // instead of wrapping round.
    for (const Case& c : {Case{"2", true, 2}, Case{"-7", true, -7}, Case{"+3", true, 3},
                          Case{"2147483647", true, 2147483647}, Case{"-2147483648", true, INT32_MIN},
                          Case{"2147483648", false, 0}, Case{"99999999999", false, 0}, Case{"x", false, 0},
                          Case{"2x", false, 0}, Case{"0x10", false, 0}, Case{" 2", false, 0}, Case{"", false, 0},
                          Case{"-", false, 0}}) {
        Int32 value = 0;
        EXPECT_EQ(ParseAttributeInt(StringRef(c.text), value), c.ok) << c.text;
        // The value is checked on success only, so what a failed parse leaves in it is not fixed
        // by this test.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace kzr::Layout
