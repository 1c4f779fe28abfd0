/*
 * Checks how chains of typed items are turned into text. An item holds a value and a pointer to
 * the item before it, so a formatter is given the last item and has to restore the order before it
 * writes. The variadic helpers build such a chain from their arguments, and the text can go to a
 * string, a stream or a byte vector. Overrides change the format of later items within one write,
 * and groups put an array of items in one place of the chain.
 */
#include "Common/FormatArg.h"

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/StringStream.h"

namespace kzr {
namespace {

TEST(FormatArg, ChainBuiltByHandAndByHelperAgree) {
    // The chain runs backwards: each item names the one written before it.
    const FormatArg a("x=");
    const FormatArg b(42u, &a);
    const FormatArg c(" y=", &b);
    const FormatArg d(-7, &c);
    // Passing the last item is enough, since a is reached through c and b. The items are linked by
    // address and must all be alive during the call.
    EXPECT_EQ(FormatArgsToString(d), "x=42 y=-7");
    EXPECT_EQ(FormatToString("x=", 42u, " y=", -7), "x=42 y=-7");
}

// make is a plain function pointer, to which only lambdas without captures convert. The bytes used
// by the table are therefore at namespace scope.
struct KindCase {
    const char* what;
    std::string (*make)();
    const char* expected;
};

// The leading zero byte shows that hex output goes by the given length and keeps both digits of a
// small byte.
const unsigned char kBytes[] = {0x00, 0xAB};

class FormatArgKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FormatArgKinds, WritesByTheKindsRule) { EXPECT_EQ(GetParam().make(), GetParam().expected); }

// Colours are written from the lowest byte up: 0x80332211 gives 11, 22, 33 and then the top byte
// 80, which is left out when it is FF. An override stays in force for later items of its kind
// until another replaces it, and a null format brings back the default.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormatArgKinds,
    ::testing::Values(
        KindCase{"opaque colour", [] { return FormatToString(Color32{0xFF332211u}); }, "112233"},
        KindCase{"colour with alpha", [] { return FormatToString(Color32{0x80332211u}); }, "11223380"},
        KindCase{"hex bytes", [] { return FormatToString(HexBytes{kBytes, 2}); }, "00ab"},
        KindCase{"no hex bytes", [] { return FormatToString("<", HexBytes{kBytes, 0}, ">"); }, "<>"},
        KindCase{"hex", [] { return FormatToString(Hex{255}); }, "ff"},
        KindCase{"hex64 max", [] { return FormatToString(Hex64{~0ull}); }, "ffffffffffffffff"},
        KindCase{"int64 min", [] { return FormatToString(LLONG_MIN); }, "-9223372036854775808"},
        KindCase{"uint64 max", [] { return FormatToString(~0ull); }, "18446744073709551615"},
        KindCase{"int64 zero", [] { return FormatToString(0L); }, "0"},
        KindCase{"int32 min", [] { return FormatToString(INT_MIN); }, "-2147483648"},
        KindCase{"double", [] { return FormatToString(0.5, " ", -1e300, " ", 1.0 / 3); }, "0.5 -1e+300 0.333333"},
        KindCase{"null text", [] { return FormatToString("a", static_cast<const char*>(nullptr), "b"); }, "ab"},
        KindCase{"std string", [] { return FormatToString(std::string("s\0t", 3)).replace(1, 1, "0"); }, "s0t"},
        KindCase{"override", [] { return FormatToString(FormatOverride{"%08X", 3}, 255u); }, "000000FF"},
        KindCase{"override restored",
                 [] { return FormatToString(FormatOverride{"%08X", 3}, 255u, " ", FormatOverride{nullptr, 3}, 255u); },
                 "000000FF 255"},
        KindCase{"override of hex",
                 [] { return FormatToString(FormatOverride{"%04X", 4}, Hex{0xab}, FormatOverride{"%X", 4}, Hex{0xcd}); },
                 "00ABCD"},
        KindCase{"override of an unformatted kind", [] { return FormatToString(FormatOverride{"%x", 6}, 255L); }, "255"}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
        // GoogleTest does not accept spaces or punctuation in a test name, so "hex64 max" becomes
        // hex64_max. Labels must still differ after this replacement, as duplicate names are
        // rejected.
        std::string name = info.param.what;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(FormatArg, OverridesLastOnlyForOneWrite) {
    StdStringStream s;
    FormatWrite(s, FormatOverride{"%08X", 3}, 1u);
    FormatWrite(s, " ", 1u);  // every write starts from the default formats
    EXPECT_EQ(s.GetString(), "00000001 1");
}

TEST(FormatArg, GroupsWriteInPlaceAndNestedGroupsWriteNothing) {
    const FormatArg inner[] = {FormatArg("nested")};
    // The last item is itself a group. Groups are expanded one level deep, so "nested" does not
    // appear in the result.
    const FormatArg group[] = {FormatArg(1u), FormatArg("-"), FormatArg(2u),
                               FormatArg::Group(inner, 1)};
    EXPECT_EQ(FormatToString("[", FormatArg::Group(group, 4), "]"), "[1-2]");
    EXPECT_EQ(FormatToString(FormatArg::Group(group, 0), "x"), "x");
}

TEST(FormatArg, LongChainsMoveTheItemListToTheHeap) {
    // 40 items, more than the 32 kept in place.
    FormatArg items[40];
    std::string expected;
    for (unsigned i = 0; i < 40; ++i) {
        // Each item stores the address of its neighbour in the array, which therefore must not
        // move while the chain is in use. The first item ends the chain with a null pointer.
        items[i] = FormatArg(i, i ? &items[i - 1] : nullptr);
        expected += std::to_string(i);
    }
    EXPECT_EQ(FormatArgsToString(items[39]), expected);
}

TEST(FormatArg, AppendsReplacesAndLeavesAZeroBehind) {
    FlexStringStream<16> s;
    FormatWrite(s, "ab");
    // The returned view covers the whole stream and not just this write, so it starts with the
    // earlier "ab". Its 20 characters also exceed the 16 given to the stream type.
    const StringRef all = FormatWrite(s, 12345678u, "cdefghijkl");
    EXPECT_EQ(all.ToString(), "ab12345678cdefghijkl");
    EXPECT_EQ(all.data()[all.size()], '\0');
    EXPECT_EQ(FormatReplace(s, -1).ToString(), "-1");
    const FormatArg item(3.25);
    // Like FormatReplace, this drops what the stream held before; otherwise the text would start
    // with -1.
    EXPECT_STREQ(FormatArgsToCString(item, s), "3.25");
    const FormatArg empty("");
    EXPECT_STREQ(FormatArgsToCString(empty, s), "");
}

TEST(FormatArg, ByteVectorHoldsTheTextAndAZero) {
    const FormatArg a("id");
    const FormatArg b(Hex{0xbeef}, &a);
    const FlexVector<unsigned char, 256> v = FormatToByteVector(b);
    EXPECT_EQ(v.AsStringRef().ToString(), "idbeef");
    // "idbeef" takes positions 0 to 5, so index 6 is the byte just behind the view.
    EXPECT_EQ(v.AsStringRef().data()[6], '\0');
}

TEST(FormatArg, ALongOverrideIsCutAtTheReservation) {
    // An override that prints more than its kind reserves uses up the space
    // reserved for the whole write and never goes past it.
    StdStringStream s;
    // The full text would be 29 zeros and a 7. Just the first 11 characters arrive, so both the 7
    // and the "|" that follows are lost.
    FormatWrite(s, FormatOverride{"%030u", 3}, 7u, "|");
    EXPECT_EQ(s.GetString(), "00000000000");
}

}  // namespace
}  // namespace kzr
