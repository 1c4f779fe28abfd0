// The hashing serializer: the bytes each call feeds, checked by hashing the
// same bytes with xxhsum, and the equalities the digest's users rely on
// (values-only mode ignores keys and structure, not nulls; the first result
// is kept until Reset).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <xxhash.h>

#include "Common/HashingSerializer.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

// The bytes a stream should feed, built by hand.
struct HashFedBytes {
    std::string data;
    // Appends the bare characters, with neither a length nor a terminator, so a key and its value
    // simply run together in the stream.
    HashFedBytes& Text(const std::string& text) {
        data += text;
        return *this;
    }
    // Appends the low count bytes of value, lowest first, whatever the byte order of the machine.
    // Negative numbers are passed as their bit pattern: -2 in four bytes is 0xFFFFFFFE, fed as FE
    // FF FF FF. The count must not pass 8, or the shift would exceed the width of the value.
    HashFedBytes& LE(UInt64 value, int count) {
        for (int i = 0; i < count; ++i) data += static_cast<char>((value >> (8 * i)) & 0xFF);
        return *this;
    }
    HashFedBytes& Double(double value) {
        // Copying the bits keeps what a numeric conversion would lose, such as the sign of -0.0,
        // which one of the cases feeds.
        UInt64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return LE(bits, 8);
    }
};

struct HashFeedCase {
    const char* what;
    bool values_only;
    // Takes the base class, so the generic lambdas in the table make their calls through the
    // common serializer interface and a case can be replayed on a serializer with any seed.
    std::function<void(KeyValueSerializerBase&)> put;
    HashFedBytes bytes;
};

// Each row pairs a series of puts with the exact bytes they should feed, and both digest tests
// below run the whole table. A change to any width, key form or order therefore shows up as a
// named row. Some forms are easy to miss: a 64-bit pair feeds its low half first, and PutBytes
// feeds lower-case hex text, so the bytes 00 AB become the four characters 00ab.
std::vector<HashFeedCase> HashFeedCases() {
    return {
        {"keyed scalars", false,
         [](auto& s) {
             // A text key is fed before its value. Booleans and 8-bit integers are widened to four
             // bytes, sizes take eight, and the last put, which has an empty key, feeds its value
             // alone.
             s.PutString("name", "Arial").PutBool("b", true).PutBool("c", false);
             s.PutInt8("i8", -1).PutInt32("i", -2).PutUInt32("u", 0xDEADBEEFu);
             s.PutInt64("l", -3).PutUInt64("ul", 0x0123456789ABCDEFull).PutSize("z", 42).PutDouble("d", 1.5);
             s.PutInt32({}, 9);
         },
         HashFedBytes()
             .Text("name").Text("Arial").Text("b").LE(1, 4).Text("c").LE(0, 4)
             .Text("i8").LE(0xFFFFFFFFu, 4).Text("i").LE(0xFFFFFFFEu, 4).Text("u").LE(0xDEADBEEFu, 4)
             .Text("l").LE(~UInt64(2), 8).Text("ul").LE(0x0123456789ABCDEFull, 8).Text("z").LE(42, 8)
             .Text("d").Double(1.5).LE(9, 4)},
        {"integer keys", false,
         [](auto& s) {
             // An integer key is fed as four bytes, not as decimal text. The null C string adds
             // nothing after its key, and PutInt8AtIndex feeds a single byte where PutInt8 feeds
             // four.
             s.PutStringAtIndex(3, "x").PutCStringAtIndex(-1, nullptr).PutBoolAtIndex(4, true);
             s.PutInt8AtIndex(5, -1).PutInt32AtIndex(6, 7).PutUInt32AtIndex(7, 8).PutInt64AtIndex(8, -9);
             s.PutUInt64AtIndex(9, 10);
         },
         HashFedBytes()
             .LE(3, 4).Text("x").LE(0xFFFFFFFFu, 4).LE(4, 4).LE(1, 4).LE(5, 4).LE(0xFF, 1).LE(6, 4).LE(7, 4)
             .LE(7, 4).LE(8, 4).LE(8, 4).LE(~UInt64(8), 8).LE(9, 4).LE(10, 8)},
        // These go through the text-key defaults.
        {"decimal keys of the defaults", false,
         [](auto& s) { s.PutDoubleAtIndex(12, 0.25).PutSizeAtIndex(-5, 1); },
         HashFedBytes().Text("12").Double(0.25).Text("-5").LE(1, 8)},
        {"pair and bytes", false,
         [](auto& s) { s.PutInt64AsPair("p", 0x0000000200000001ll).PutBytes("h", StringRef("\x00\xab", 2)); },
         HashFedBytes().Text("p").LE(1, 4).LE(2, 4).Text("h").Text("00ab")},
        {"values only", true,
         [](auto& s) {
             // Keys, indexes and the object and array calls add nothing in this mode. What remains
             // is 1 + 4 + 8 + 4 + 1 = 18 bytes, in the order of the puts.
             s.StartObject("o").PutString("k", "v").StartArray("a").PutInt32({}, 1).PutDouble({}, -0.0);
             s.EndArray().PutInt32AtIndex(3, 4).PutInt8AtIndex(1, 2).EndObject();
         },
         HashFedBytes().Text("v").LE(1, 4).Double(-0.0).LE(4, 4).LE(2, 1)},
        {"values only, keyed by integers", true,
         [](auto& s) { s.PutDoubleAtIndex(34, 10.5).PutUInt32AtIndex(23, 5).PutStringAtIndex(28, "Arial"); },
         HashFedBytes().Double(10.5).LE(5, 4).Text("Arial")},
        // Longer than the serializer keeps in place: small puts across the
        // boundary, a text larger than it, and small puts after that.
        {"a stream past the in-place bytes", true,
         [](auto& s) {
             // The loop feeds 160 bytes in steps of four. Each word differs from the others, so
             // one that is lost, repeated or moved while the stream outgrows its in-place storage
             // changes the digest.
             for (UInt32 i = 0; i < 40; ++i) s.PutUInt32({}, i * 0x01010101u);
             s.PutString({}, std::string(300, 'x')).PutDouble({}, 2.5).PutString({}, std::string(127, 'y'));
             s.PutInt32({}, -1);
         },
         [] {
             // The expected bytes need the same loop, so a lambda called on the spot builds them.
             // Its return type is deduced as a value, so the result is a copy and not a reference
             // to the local.
             HashFedBytes bytes;
             for (UInt32 i = 0; i < 40; ++i) bytes.LE(i * 0x01010101u, 4);
             return bytes.Text(std::string(300, 'x')).Double(2.5).Text(std::string(127, 'y')).LE(0xFFFFFFFFu, 4);
         }()},
    };
}

TEST(HashingSerializerTest, DigestMatchesXxhsumOfTheFedBytes) {
    KZR_REQUIRE_TOOL("xxhsum");
    support::ScratchDir dir("kzr-hashing-serializer");
    for (const HashFeedCase& c : HashFeedCases()) {
        // xxhsum knows only seed 0.
        HashingSerializer s(c.values_only, 0);
        c.put(s);
        const std::string path = dir.Write("fed.bin", c.bytes.data);
        // Its standard error carries a progress line.
        const support::CommandResult r =
            support::RunCommand({"xxhsum", "-H0", path}, support::ErrorOutput::e_discard);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.output;
        // Eight hexadecimal digits and the terminator. The padding with zeros matters, since
        // xxhsum prints leading zeros too and the two are compared as text.
        char ours[9];
        std::snprintf(ours, sizeof ours, "%08x", s.GetHash());
        EXPECT_EQ(r.output.substr(0, r.output.find(' ')), std::string(ours)) << c.what << ": " << r.output;
    }
}

TEST(HashingSerializerTest, DefaultSeedOverTheFedBytes) {
    for (const HashFeedCase& c : HashFeedCases()) {
        HashingSerializer s(c.values_only);
        c.put(s);
        // Computed in process because the command line tool cannot be given this seed. A changed
        // default seed would change the digest of the same content, and this is the check that
        // pins it.
        EXPECT_EQ(s.GetHash(), XXH32(c.bytes.data.data(), c.bytes.data.size(), 0x0B3F21C0u)) << c.what;
    }
}

// Builds a new serializer for each call, because a serializer keeps its first result and a shared
// one would return the digest of an earlier series.
UInt32 HashDigestOf(bool values_only, const std::function<void(KeyValueSerializerBase&)>& put) {
    HashingSerializer s(values_only);
    put(s);
    return s.GetHash();
}

TEST(HashingSerializerTest, WhatCountsInEachMode) {
    // Without input the digest is 0. The loop below uses this to tell that the first series of
    // each pair really fed something.
    EXPECT_EQ(HashingSerializer(true).GetHash(), 0u);
    // An empty text without a key feeds nothing.
    EXPECT_EQ(HashDigestOf(false, [](auto& s) { s.PutString({}, ""); }), 0u);

    struct HashPair {
        const char* what;
        bool values_only;
        std::function<void(KeyValueSerializerBase&)> a, b;
        bool equal;
    };
    // Equal rows must feed identical bytes: 7 as Int32 or UInt32 is the same four bytes, while as
    // Int64 it is eight and so differs. A null still counts when only values do, but its index
    // does not.
    const std::vector<HashPair> pairs = {
        {"keys ignored", true, [](auto& s) { s.PutInt32("a", 7); }, [](auto& s) { s.PutInt32("b", 7); }, true},
        {"keys count", false, [](auto& s) { s.PutInt32("a", 7); }, [](auto& s) { s.PutInt32("b", 7); }, false},
        {"32-bit signedness", true, [](auto& s) { s.PutInt32({}, 7); }, [](auto& s) { s.PutUInt32({}, 7); }, true},
        {"width counts", true, [](auto& s) { s.PutInt32({}, 7); }, [](auto& s) { s.PutInt64({}, 7); }, false},
        {"structure ignored", true, [](auto& s) { s.StartObject({}).PutInt32("a", 7).EndObject(); },
         [](auto& s) { s.PutInt32({}, 7); }, true},
        {"structure counts", false, [](auto& s) { s.StartObject({}).PutInt32("a", 7).EndObject(); },
         [](auto& s) { s.PutInt32("a", 7); }, false},
        {"arrays and objects differ", false, [](auto& s) { s.StartArray({}).EndArray(); },
         [](auto& s) { s.StartObject({}).EndObject(); }, false},
        {"null counts", true, [](auto& s) { s.PutInt32({}, 7).PutNull("n"); }, [](auto& s) { s.PutInt32({}, 7); },
         false},
        {"null index counts", true, [](auto& s) { s.PutNullAtIndex(1); }, [](auto& s) { s.PutNull({}); }, true},
        {"8-bit widened", true, [](auto& s) { s.PutInt8({}, -1); }, [](auto& s) { s.PutInt32({}, -1); }, true},
        {"8-bit at index is one byte", true, [](auto& s) { s.PutInt8AtIndex(0, -1); },
         [](auto& s) { s.PutInt8({}, -1); }, false},
        {"C string as text", false, [](auto& s) { s.PutCString("k", "abc"); },
         [](auto& s) { s.PutString("k", "abc"); }, true},
    };
    for (const HashPair& p : pairs) {
        const UInt32 a = HashDigestOf(p.values_only, p.a);
        const UInt32 b = HashDigestOf(p.values_only, p.b);
        // Without this check a pair expected to be equal would also pass if neither side fed
        // anything, as both digests would be 0.
        EXPECT_NE(a, 0u) << p.what;
        EXPECT_EQ(a == b, p.equal) << p.what;
    }
}

TEST(HashingSerializerTest, FirstResultKeptUntilReset) {
    HashingSerializer s(true);
    s.PutString({}, "one");
    const UInt32 first = s.GetHash();
    s.PutString({}, "two");
    // The first GetHash settles the result, so the text put after it is not counted until a Reset
    // starts a new stream.
    EXPECT_EQ(s.GetHash(), first);
    s.Reset();
    // The 0 of an empty stream is not kept as a result: the put that follows still counts, as the
    // comparison with a fresh serializer shows.
    EXPECT_EQ(s.GetHash(), 0u);
    s.PutString({}, "two");
    HashingSerializer fresh(true);
    fresh.PutString({}, "two");
    EXPECT_EQ(s.GetHash(), fresh.GetHash());
    EXPECT_NE(s.GetHash(), first);
}

}  // namespace
}  // namespace kzr
