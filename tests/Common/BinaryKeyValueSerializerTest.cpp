/*
 * Pins the byte format that a recording key-value serializer writes, and checks that replaying
 * those bytes reproduces the calls. Calls append records to one buffer; a key or index becomes a
 * small record of its own in front of the value it belongs to. Replay walks the buffer and issues
 * calls on another serializer: either a text log, which shows which operations were reached, or a
 * second recorder, whose bytes can be compared with the first. The later tests cover the digest
 * over the buffer, failed and refused writes, and replay of damaged bytes.
 */
#include "Common/BinaryKeyValueSerializer.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"

namespace kzr {
namespace {

// Gives two uppercase digits per byte with single spaces between them, so the expected texts can
// be written as plain hex. Empty input gives an empty string.
std::string BinHex(StringRef bytes) {
    std::string text;
    // Holds the longest piece exactly: a space, two digits and the terminating zero. This relies
    // on bytes[i] being unsigned, since a negative value would print eight digits and be cut.
    char two[4];
    for (UInt32 i = 0; i < bytes.size(); ++i) {
        std::snprintf(two, sizeof two, "%s%02X", i ? " " : "", bytes[i]);
        text += two;
    }
    return text;
}

// Takes ints so that values such as 0xFF can stand in the braces without a narrowing error where
// char is signed. Zero bytes are kept, which a plain string literal would not do.
std::string BinBytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

// The bytes read as: 0F opens the object; 13 01 61 is the key "a" and 08 with four bytes the value
// 1; 13 02 62 63 is "bc" and 02 with length 2 holds "xy"; 15 05 00 is index 5 and 11 is true; 10
// closes the object. The empty key of the outer object writes no key record.
TEST(BinaryKeyValueSerializerTest, WorkedExample) {
    BinaryKeyValueSerializer s;
    s.StartObject(StringRef());
    s.PutInt32("a", 1);
    s.PutString("bc", "xy");
    s.PutBoolAtIndex(5, true);
    s.EndObject();
    EXPECT_EQ(BinHex(s.GetBytes()),
              "0F 13 01 61 08 01 00 00 00 13 02 62 63 02 02 00 00 00 78 79 15 05 00 11 10");
}

struct BinEncodingCase {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. They take the base
    // class, so the calls go through the virtual interface.
    void (*call)(KeyValueSerializerBase&);
    const char* hex;
};

// An empty key leaves the bare value record. Numbers are stored low byte first, so -2 as an int32
// is FE FF FF FF, and the pair (1 << 32 | 2) is the low half 2 followed by the high half 1. An
// index that fits 16 signed bits uses type 15 with two bytes; 32768 no longer fits and uses type
// 16 with four.
const BinEncodingCase kBinEncodingCases[] = {
    {"text", [](KeyValueSerializerBase& s) { s.PutCString("", "hi"); }, "01 68 69 00"},
    {"null text", [](KeyValueSerializerBase& s) { s.PutCString("", nullptr); }, "01 00"},
    {"string", [](KeyValueSerializerBase& s) { s.PutString("", "z"); }, "02 01 00 00 00 7A"},
    {"empty string", [](KeyValueSerializerBase& s) { s.PutString("k", ""); }, "13 01 6B 02 00 00 00 00"},
    {"bytes", [](KeyValueSerializerBase& s) { s.PutBytes("", StringRef("\0\xFF", 2)); }, "03 02 00 00 00 00 FF"},
    {"double", [](KeyValueSerializerBase& s) { s.PutDouble("", 1.0); }, "04 00 00 00 00 00 00 F0 3F"},
    {"null", [](KeyValueSerializerBase& s) { s.PutNull(""); }, "05"},
    {"size", [](KeyValueSerializerBase& s) { s.PutSize("", 0x0102030405060708ull); }, "06 08 07 06 05 04 03 02 01"},
    {"int8", [](KeyValueSerializerBase& s) { s.PutInt8("", -2); }, "07 FE"},
    {"int32", [](KeyValueSerializerBase& s) { s.PutInt32("", -2); }, "08 FE FF FF FF"},
    {"int64", [](KeyValueSerializerBase& s) { s.PutInt64("", -2); }, "09 FE FF FF FF FF FF FF FF"},
    {"uint32", [](KeyValueSerializerBase& s) { s.PutUInt32("", 0x80000000u); }, "0A 00 00 00 80"},
    {"uint64", [](KeyValueSerializerBase& s) { s.PutUInt64("", ~UInt64(0)); }, "0B FF FF FF FF FF FF FF FF"},
    {"pair", [](KeyValueSerializerBase& s) { s.PutInt64AsPair("", Int64(1) << 32 | 2); }, "0C 02 00 00 00 01 00 00 00"},
    {"pair with an integer key goes under its text",
     [](KeyValueSerializerBase& s) { s.PutInt64AsPairAtIndex(7, 1); }, "13 01 37 0C 01 00 00 00 00 00 00 00"},
    {"double pair", [](KeyValueSerializerBase& s) { s.PutDoublePair("p", 1, 2); },
     "13 01 70 0D 04 00 00 00 00 00 00 F0 3F 04 00 00 00 00 00 00 00 40 0E"},
    {"arrays and objects", [](KeyValueSerializerBase& s) { s.StartArray("").StartObject("").EndObject().EndArray(); },
     "0D 0F 10 0E"},
    {"false", [](KeyValueSerializerBase& s) { s.PutBool("", false); }, "12"},
    {"index 32767", [](KeyValueSerializerBase& s) { s.PutNullAtIndex(32767); }, "15 FF 7F 05"},
    {"index -32768", [](KeyValueSerializerBase& s) { s.PutNullAtIndex(-32768); }, "15 00 80 05"},
    {"index 32768", [](KeyValueSerializerBase& s) { s.PutNullAtIndex(32768); }, "16 00 80 00 00 05"},
    {"index -32769", [](KeyValueSerializerBase& s) { s.PutNullAtIndex(-32769); }, "16 FF 7F FF FF 05"},
    {"null text at an index is a string", [](KeyValueSerializerBase& s) { s.PutCStringAtIndex(1, nullptr); },
     "15 01 00 02 00 00 00 00"},
    {"indexed containers", [](KeyValueSerializerBase& s) { s.StartArrayAtIndex(2).EndArray().StartObjectAtIndex(3); },
     "15 02 00 0D 0E 15 03 00 0F"},
    {"indexed values",
     [](KeyValueSerializerBase& s) {
         // Index 0 is a real key and writes 15 00 00, unlike an empty text key. The chain works
         // because every call returns the serializer.
         s.PutInt8AtIndex(0, 1).PutUInt32AtIndex(0, 2).PutSizeAtIndex(0, 3).PutBoolAtIndex(0, false);
     },
     "15 00 00 07 01 15 00 00 0A 02 00 00 00 15 00 00 06 03 00 00 00 00 00 00 00 15 00 00 12"},
};

TEST(BinaryKeyValueSerializerTest, RecordEncodings) {
    for (const BinEncodingCase& c : kBinEncodingCases) {
        // A new serializer per case keeps the bytes of earlier cases out of the comparison.
        BinaryKeyValueSerializer s;
        c.call(s);
        EXPECT_EQ(BinHex(s.GetBytes()), c.hex) << c.what;
    }
}

// The short form has one length byte, so 255 is the longest key it can carry. From 256 on, type 14
// with a four-byte length is used.
TEST(BinaryKeyValueSerializerTest, KeysOf255BytesAreShortAndLongerOnesLong) {
    const std::string short_key(255, 'k');
    const std::string long_key(256, 'k');
    BinaryKeyValueSerializer s;
    s.PutNull(short_key);
    // The three extra bytes are the key's type, its length and the null record, which therefore
    // sits at offset 2 + 255 = 257.
    ASSERT_EQ(s.GetBytes().size(), 255u + 3);
    EXPECT_EQ(BinHex(StringRef(s.GetBytes().data(), 2)), "13 FF");
    EXPECT_EQ(s.GetBytes()[257], 0x05);

    s.Reset();
    s.PutNull(long_key);
    // One type byte, four length bytes and the null record make six extra; the null record is at 5
    // + 256 = 261. The length 256 appears as 00 01 00 00.
    ASSERT_EQ(s.GetBytes().size(), 256u + 6);
    EXPECT_EQ(BinHex(StringRef(s.GetBytes().data(), 5)), "14 00 01 00 00");
    EXPECT_EQ(s.GetBytes()[261], 0x05);
}

// Records every call by its operation's own name, so a replay shows which
// operations it reached.
class BinCallLog : public KeyValueSerializerBase {
public:
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override { return K("PutString", key, value.ToString()); }
    KeyValueSerializerBase& PutNull(StringRef key) override { return K("PutNull", key, ""); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override { return K("PutBool", key, value ? "1" : "0"); }
    // std::to_string promotes the Int8 to int, so -128 is logged as a number and not as a
    // character.
    KeyValueSerializerBase& PutInt8(StringRef key, Int8 value) override { return K("PutInt8", key, std::to_string(value)); }
    KeyValueSerializerBase& PutInt32(StringRef key, Int32 value) override { return K("PutInt32", key, std::to_string(value)); }
    KeyValueSerializerBase& PutInt64(StringRef key, Int64 value) override { return K("PutInt64", key, std::to_string(value)); }
    KeyValueSerializerBase& PutUInt32(StringRef key, UInt32 value) override { return K("PutUInt32", key, std::to_string(value)); }
    KeyValueSerializerBase& PutUInt64(StringRef key, UInt64 value) override { return K("PutUInt64", key, std::to_string(value)); }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override { return K("PutDouble", key, D(value)); }
    KeyValueSerializerBase& PutInt64AsPair(StringRef key, Int64 value) override { return K("PutInt64AsPair", key, std::to_string(value)); }
    // The two values are left out of the log. A recorded pair comes back as an array of two
    // doubles, so replay does not arrive here.
    KeyValueSerializerBase& PutDoublePair(StringRef key, double a, double b) override { return K("PutDoublePair", key, ""); }
    KeyValueSerializerBase& PutSize(StringRef key, UInt64 value) override { return K("PutSize", key, std::to_string(value)); }
    // The value must not be null, because it is turned into a std::string.
    KeyValueSerializerBase& PutCString(StringRef key, const char* value) override { return K("PutCString", key, value); }
    KeyValueSerializerBase& PutStringAtIndex(Int32 key, StringRef value) override { return I("PutStringAtIndex", key, value.ToString()); }
    KeyValueSerializerBase& PutNullAtIndex(Int32 key) override { return I("PutNullAtIndex", key, ""); }
    KeyValueSerializerBase& PutBoolAtIndex(Int32 key, bool value) override { return I("PutBoolAtIndex", key, value ? "1" : "0"); }
    KeyValueSerializerBase& PutInt8AtIndex(Int32 key, Int8 value) override { return I("PutInt8AtIndex", key, std::to_string(value)); }
    KeyValueSerializerBase& PutInt32AtIndex(Int32 key, Int32 value) override { return I("PutInt32AtIndex", key, std::to_string(value)); }
    KeyValueSerializerBase& PutInt64AtIndex(Int32 key, Int64 value) override { return I("PutInt64AtIndex", key, std::to_string(value)); }
    KeyValueSerializerBase& PutUInt32AtIndex(Int32 key, UInt32 value) override { return I("PutUInt32AtIndex", key, std::to_string(value)); }
    KeyValueSerializerBase& PutUInt64AtIndex(Int32 key, UInt64 value) override { return I("PutUInt64AtIndex", key, std::to_string(value)); }
    KeyValueSerializerBase& PutDoubleAtIndex(Int32 key, double value) override { return I("PutDoubleAtIndex", key, D(value)); }
    KeyValueSerializerBase& PutInt64AsPairAtIndex(Int32 key, Int64 value) override { return I("PutInt64AsPairAtIndex", key, std::to_string(value)); }
    KeyValueSerializerBase& PutSizeAtIndex(Int32 key, UInt64 value) override { return I("PutSizeAtIndex", key, std::to_string(value)); }
    KeyValueSerializerBase& PutCStringAtIndex(Int32 key, const char* value) override { return I("PutCStringAtIndex", key, value); }
    // Logged as hex so that zero and non-text bytes stay readable and distinct.
    KeyValueSerializerBase& PutBytes(StringRef key, StringRef bytes) override { return K("PutBytes", key, BinHex(bytes)); }
    KeyValueSerializerBase& StartArray(StringRef key) override { return K("StartArray", key, ""); }
    KeyValueSerializerBase& StartArrayAtIndex(Int32 key) override { return I("StartArrayAtIndex", key, ""); }
    KeyValueSerializerBase& EndArray() override { return K("EndArray", "", ""); }
    KeyValueSerializerBase& StartObject(StringRef key) override { return K("StartObject", key, ""); }
    KeyValueSerializerBase& StartObjectAtIndex(Int32 key) override { return I("StartObjectAtIndex", key, ""); }
    KeyValueSerializerBase& EndObject() override { return K("EndObject", "", ""); }

    // Grows over successive replays and is never cleared here. Every entry ends with a space, so
    // the expected texts do too.
    std::string log;

private:
    // Hexadecimal floating point shows the value exactly: 0.5 becomes 0x1p-1, and -0.0 stays
    // distinct from 0.0, which a comparison with == would miss.
    static std::string D(double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%a", value);
        return text;
    }
    // An empty value also drops its comma, so an empty string logs the same as an operation
    // without a value.
    KeyValueSerializerBase& K(const char* op, StringRef key, const std::string& value) {
        log += std::string(op) + "(" + key.ToString() + (value.empty() ? "" : "," + value) + ") ";
        return *this;
    }
    // The # marks an integer key, so index 7 (#7) can be told from the text key "7".
    KeyValueSerializerBase& I(const char* op, Int32 key, const std::string& value) {
        log += std::string(op) + "(#" + std::to_string(key) + (value.empty() ? "" : "," + value) + ") ";
        return *this;
    }
};

// Every operation once, with values at the edges of their ranges.
void BinRecordEverything(KeyValueSerializerBase& s) {
    s.StartObject("");
    // The explicit length of 3 carries the zero byte in the middle into the record.
    s.PutString("s", StringRef("a\0b", 3));
    s.PutNull("n");
    s.PutBool("t", true);
    s.PutInt8("i8", -128);
    s.PutInt32("i32", std::numeric_limits<Int32>::min());
    s.PutInt64("i64", std::numeric_limits<Int64>::min());
    s.PutUInt32("u32", 0xFFFFFFFFu);
    s.PutUInt64("u64", ~UInt64(0));
    s.PutDouble("d", -0.0);
    s.PutDouble("nan", std::numeric_limits<double>::quiet_NaN());
    s.PutInt64AsPair("pair", -2);
    s.PutDoublePair("dp", 0.5, 1e300);
    s.PutSize("size", 1);
    s.PutCString("c", "text");
    s.PutStringAtIndex(-1, "v");
    // Outside the 16-bit range, so this takes the four-byte index form, as does -40000 below; the
    // other indices take the short one.
    s.PutNullAtIndex(70000);
    s.PutBoolAtIndex(0, false);
    s.PutInt8AtIndex(1, 127);
    s.PutInt32AtIndex(2, 3);
    s.PutInt64AtIndex(3, 4);
    s.PutUInt32AtIndex(4, 5);
    s.PutUInt64AtIndex(5, 6);
    s.PutDoubleAtIndex(6, 0.25);
    s.PutInt64AsPairAtIndex(7, 8);
    s.PutSizeAtIndex(8, 9);
    s.PutCStringAtIndex(9, "w");
    s.PutBytes("b", StringRef("\x01\xFE", 2));
    s.StartArray("a").EndArray();
    s.StartArrayAtIndex(-40000).EndArray();
    s.StartObjectAtIndex(10).EndObject();
    // A key of 300 bytes exercises the long key form.
    s.PutNull(std::string(300, 'L'));
    s.EndObject();
}

// Replay sees only bytes, so calls that share a record form come back as one another. The double
// pair returns as an array of two doubles, the pair at index 7 as a pair under the text "7", and
// the C string at index 9 as a string.
TEST(BinaryKeyValueSerializerTest, ReplayReachesTheOperationsInRecordedForm) {
    BinaryKeyValueSerializer s;
    BinRecordEverything(s);
    BinCallLog log;
    s.Replay(log);
    // The zero byte is added as a separate one-character string because a literal would end at it
    // when joined.
    EXPECT_EQ(log.log,
              "StartObject() PutString(s,a" + std::string(1, '\0') + "b) PutNull(n) PutBool(t,1) PutInt8(i8,-128) "
              "PutInt32(i32,-2147483648) PutInt64(i64,-9223372036854775808) PutUInt32(u32,4294967295) "
              "PutUInt64(u64,18446744073709551615) PutDouble(d,-0x0p+0) PutDouble(nan,nan) "
              "PutInt64AsPair(pair,-2) StartArray(dp) PutDouble(,0x1p-1) PutDouble(,0x1.7e43c8800759cp+996) "
              "EndArray() PutSize(size,1) PutCString(c,text) PutStringAtIndex(#-1,v) PutNullAtIndex(#70000) "
              "PutBoolAtIndex(#0,0) PutInt8AtIndex(#1,127) PutInt32AtIndex(#2,3) PutInt64AtIndex(#3,4) "
              "PutUInt32AtIndex(#4,5) PutUInt64AtIndex(#5,6) PutDoubleAtIndex(#6,0x1p-2) "
              "PutInt64AsPair(7,8) PutSizeAtIndex(#8,9) PutStringAtIndex(#9,w) PutBytes(b,01 FE) "
              "StartArray(a) EndArray() StartArrayAtIndex(#-40000) EndArray() StartObjectAtIndex(#10) "
              "EndObject() PutNull(" + std::string(300, 'L') + ") EndObject() ");
}

// Replaying into a second recorder gives identical bytes even for the calls that change their
// form, since the replaced calls write the same records as the original ones.
TEST(BinaryKeyValueSerializerTest, RoundTripsThroughReplayAndThroughItsBytes) {
    BinaryKeyValueSerializer first;
    BinRecordEverything(first);
    const std::string bytes = first.GetBytes().ToString();

    BinaryKeyValueSerializer replayed;
    first.Replay(replayed);
    EXPECT_EQ(replayed.GetBytes().ToString(), bytes);

    BinaryKeyValueSerializer rebuilt(StringRef(bytes.data(), static_cast<UInt32>(bytes.size())));
    EXPECT_EQ(rebuilt.GetBytes().ToString(), bytes);
    EXPECT_NE(rebuilt.GetBytes().data(), first.GetBytes().data());
    BinCallLog a, b;
    first.Replay(a);
    rebuilt.Replay(b);
    EXPECT_EQ(a.log, b.log);

    // A text record replayed with an integer key reaches PutCStringAtIndex.
    BinaryKeyValueSerializer text_at_index(BinBytes({0x15, 0x02, 0x00, 0x01, 'h', 0}));
    // These bytes are built by hand because PutCStringAtIndex itself records a string (type 02),
    // so recording would not put a text record (type 01) behind an index.
    BinCallLog c;
    text_at_index.Replay(c);
    EXPECT_EQ(c.log, "PutCStringAtIndex(#2,h) ");

    // Replayed into itself, the records are appended once more (the buffer
    // grows while it is read, which ASan sees without the copy).
    BinaryKeyValueSerializer self(StringRef(bytes.data(), static_cast<UInt32>(bytes.size())));
    // Replay has to stop at the end the buffer had when it started; otherwise it would go on
    // through the records it is appending. Exactly two copies show that it does.
    self.Replay(self);
    EXPECT_EQ(self.GetBytes().ToString(), bytes + bytes);
}

// Without any records there is no block at all: the data pointer is null, replay makes no calls
// and all four digest parts are zero.
TEST(BinaryKeyValueSerializerTest, EmptyAndReset) {
    BinaryKeyValueSerializer empty;
    EXPECT_EQ(empty.GetBytes().data(), nullptr);
    EXPECT_EQ(empty.GetBytes().size(), 0u);
    BinCallLog log;
    empty.Replay(log);
    EXPECT_EQ(log.log, "");
    const BinaryKeyValueSerializer::Digest d = empty.GetDigest();
    for (UInt32 part : d.parts) EXPECT_EQ(part, 0u);
    // Braces are needed here; with parentheses the line would declare a function.
    BinaryKeyValueSerializer from_nothing{StringRef()};
    EXPECT_EQ(from_nothing.GetBytes().data(), nullptr);

    BinaryKeyValueSerializer s;
    s.PutString("k", "value");
    // Kept to compare addresses after the reset. It is never read through.
    const char* block = s.GetBytes().data();
    s.Reset();
    EXPECT_EQ(s.GetBytes().size(), 0u);
    s.Replay(log);
    EXPECT_EQ(log.log, "");
    // The block stays and later records start at its beginning.
    s.PutNull("");
    // The same address shows that Reset drops the records but keeps the allocation for reuse.
    EXPECT_EQ(s.GetBytes().data(), block);
    EXPECT_EQ(BinHex(s.GetBytes()), "05");
}

// The part length is the byte count divided by four and rounded up, and the last parts take what
// is left. Five bytes give 2, 2, 1, 0 and ten give 3, 3, 3, 1. A part without bytes is zero and is
// not hashed.
TEST(BinaryKeyValueSerializerTest, DigestHashesFourPartsAndIsCachedUntilTheNextWrite) {
    // Must match the seed the serializer hashes with, or every non-empty part differs.
    const UInt32 seed = 0x0B3F21C0u;
    BinaryKeyValueSerializer s;
    s.PutInt32("", 7);  // five bytes: parts of 2, 2, 1 and 0 bytes
    const std::string b = s.GetBytes().ToString();
    ASSERT_EQ(b.size(), 5u);
    BinaryKeyValueSerializer::Digest d = s.GetDigest();
    EXPECT_EQ(d.parts[0], XXH32(b.data(), 2, seed));
    EXPECT_EQ(d.parts[1], XXH32(b.data() + 2, 2, seed));
    EXPECT_EQ(d.parts[2], XXH32(b.data() + 4, 1, seed));
    EXPECT_EQ(d.parts[3], 0u);

    // Nine bytes: parts of 3, 3, 3 and 0; one byte: 1, 0, 0, 0.
    s.PutInt32("", 8);
    // The digest of the first five bytes has already been computed, so a cached result that
    // survived the write would fail here: part 0 now covers three bytes instead of two.
    d = s.GetDigest();
    const std::string nine = s.GetBytes().ToString();
    ASSERT_EQ(nine.size(), 10u);  // ten: 3, 3, 3, 1
    EXPECT_EQ(d.parts[0], XXH32(nine.data(), 3, seed));
    EXPECT_EQ(d.parts[2], XXH32(nine.data() + 6, 3, seed));
    EXPECT_EQ(d.parts[3], XXH32(nine.data() + 9, 1, seed));

    s.Reset();
    s.PutNull("");
    d = s.GetDigest();
    EXPECT_EQ(d.parts[0], XXH32("\x05", 1, seed));
    EXPECT_EQ(d.parts[1], 0u);
    EXPECT_EQ(d.parts[3], 0u);

    // Equal content, equal digest; a write changes it.
    BinaryKeyValueSerializer t;
    t.PutNull("");
    EXPECT_EQ(t.GetDigest().parts[0], s.GetDigest().parts[0]);
    t.PutNull("");
    // (two bytes: parts of 1, 1, 0 and 0 bytes)
    EXPECT_EQ(t.GetDigest().parts[0], s.GetDigest().parts[0]);
    // Both buffers have parts of one byte, so part 0 hashes the same 05 in each. The second record
    // shows only in part 1, which is why a comparison of digests has to look at all four parts.
    EXPECT_NE(t.GetDigest().parts[1], s.GetDigest().parts[1]);
}

// A write that cannot get memory must leave the buffer as it was, with neither a key record for
// "big" nor a piece of its value behind.
TEST(BinaryKeyValueSerializerTest, FailedGrowthKeepsTheRecordsBefore) {
    BinaryKeyValueSerializer s;
    s.PutString("k", "v");
    const std::string before = s.GetBytes().ToString();
    testing::ScopedAllocSpy spy;
    // Armed only after the first record and its copy exist, so that those allocations succeed.
    spy.FailFromNow();
    EXPECT_THROW(s.PutString("big", std::string(200, 'x')), Common::BadAllocException);
    // Allocation has to work again before the check below, which builds strings of its own.
    spy.Succeed();
    EXPECT_EQ(s.GetBytes().ToString(), before);
}

TEST(BinaryKeyValueSerializerTest, RecordsPastTheLargestBufferAreRefused) {
    // Sizes are summed in 64 bits: a length near 4 GiB plus its header must
    // not wrap to a small record. The views are never read: the size check
    // comes first.
    const char small[1] = {'x'};
    // The view claims 4294967295 bytes over a one-byte array. With the type byte and four length
    // bytes the record needs 4294967300, which would wrap to 4 in 32 bits and appear to fit.
    const StringRef huge(small, 0xFFFFFFFFu);
    BinaryKeyValueSerializer s;
    s.PutNull("");
    // Written out instead of EXPECT_THROW because the message is checked as well as the type.
    try {
        s.PutString("", huge);
        ADD_FAILURE() << "no capacity error";
    } catch (const StorageCapacityException& e) {
        EXPECT_NE(std::string(e.what()).find("required buffer exceeds maximum size"), std::string::npos) << e.what();
    }
    EXPECT_THROW(s.PutBytes("k", huge), StorageCapacityException);
    EXPECT_THROW(s.PutStringAtIndex(70000, huge), StorageCapacityException);
    // Here the oversized view is the key, so the key record has to pass the same size check as a
    // value.
    EXPECT_THROW(s.PutNull(huge), StorageCapacityException);
    // Only the first null record remains. The refused calls with key "k" and index 70000 left no
    // key record behind, which would otherwise attach itself to the next value.
    EXPECT_EQ(BinHex(s.GetBytes()), "05");
}

// Bytes from outside: malformed records must never read past the buffer.
struct BinHostileCase {
    const char* what;
    // A std::string and not a C string, because most of these buffers contain zero bytes.
    std::string bytes;
    const char* log;   // calls made before the replay stopped
    bool throws;
};

// A record cut short, or with a length beyond the remaining bytes, makes replay throw. Calls
// already made are not undone, so the log holds the records before the bad one. An unknown type is
// skipped as a single byte and still uses up a pending key: 13 01 6B 00 05 ends in a null without
// a key.
TEST(BinaryKeyValueSerializerTest, TruncatedAndHostileBuffers) {
    const BinHostileCase cases[] = {
        {"string length past the end", BinBytes({0x05, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}), "PutNull() ", true},
        {"string length cut short", BinBytes({0x02, 0x01, 0x00}), "", true},
        {"byte string one short", BinBytes({0x03, 0x02, 0, 0, 0, 'a'}), "", true},
        {"text without its zero byte", BinBytes({0x01, 'a', 'b'}), "", true},
        {"short key longer than the rest", BinBytes({0x13, 0x05, 'a', 'b'}), "", true},
        {"short key without its length", BinBytes({0x13}), "", true},
        {"long key of 4 GiB", BinBytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF, 0x05}), "", true},
        {"small index cut", BinBytes({0x15, 0x01}), "", true},
        {"index cut", BinBytes({0x16, 0x01, 0x00, 0x00}), "", true},
        {"double cut", BinBytes({0x04, 0, 0, 0, 0, 0, 0, 0}), "", true},
        {"int8 without its byte", BinBytes({0x07}), "", true},
        {"pair cut", BinBytes({0x0C, 1, 0, 0, 0}), "", true},
        {"size cut", BinBytes({0x11, 0x06, 1}), "PutBool(,1) ", true},
        {"unknown types are skipped", BinBytes({0x00, 0x17, 0xFF, 0x05}), "PutNull() ", false},
        {"a key applies to the next record only", BinBytes({0x13, 0x01, 'k', 0x00, 0x05}), "PutNull() ", false},
        {"a key before an end is dropped", BinBytes({0x0D, 0x13, 0x01, 'k', 0x0E, 0x05}),
         "StartArray() EndArray() PutNull() ", false},
        {"the later of two keys holds", BinBytes({0x13, 0x01, 'k', 0x15, 0x03, 0x00, 0x05}), "PutNullAtIndex(#3) ",
         false},
        {"byte string takes the text key only", BinBytes({0x15, 0x03, 0x00, 0x03, 0, 0, 0, 0}), "PutBytes() ", false},
        {"a key at the end calls nothing", BinBytes({0x05, 0x13, 0x01, 'k'}), "PutNull() ", false},
        {"records end exactly at the end", BinBytes({0x02, 0x01, 0, 0, 0, 'a'}), "PutString(,a) ", false},
    };
    for (const BinHostileCase& c : cases) {
        // The block is larger than the bytes: a record read past them shows
        // as a missing throw or a wrong call, not only to the sanitizer.
        BinaryKeyValueSerializer s(StringRef(c.bytes.data(), static_cast<UInt32>(c.bytes.size())));
        BinCallLog log;
        if (c.throws) {
            EXPECT_THROW(s.Replay(log), Common::Exception) << c.what;
        } else {
            EXPECT_NO_THROW(s.Replay(log)) << c.what;
        }
        // Checked in both branches, so a throw that comes too early or too late is caught too.
        EXPECT_EQ(log.log, c.log) << c.what;
    }
}

// Cuts a full recording at every length short of the whole. A cut inside a record throws, and one
// between records ends normally. For the start 0F 13 01 73, one byte replays the object start, two
// bytes throw inside the key, and four bytes end normally with the key unused; the copy is 0F in
// all three.
TEST(BinaryKeyValueSerializerTest, EveryPrefixOfARecordingReplaysOrStopsCleanly) {
    BinaryKeyValueSerializer full;
    BinRecordEverything(full);
    const std::string bytes = full.GetBytes().ToString();
    int stopped = 0;
    for (UInt32 n = 0; n < bytes.size(); ++n) {
        BinaryKeyValueSerializer cut(StringRef(bytes.data(), n));
        // Declared outside the try block so that the records replayed before a throw can still be
        // examined.
        BinaryKeyValueSerializer copy;
        try {
            cut.Replay(copy);
        } catch (const Common::Exception&) {
            ++stopped;
        }
        // What was replayed is whole records of the bytes before the cut (a
        // key record at the cut has no record to go with).
        EXPECT_LE(copy.GetBytes().size(), n);
        // Comparing with a prefix works because replay into a recorder writes the same bytes
        // again.
        EXPECT_EQ(copy.GetBytes().ToString(), bytes.substr(0, copy.GetBytes().size())) << n;
    }
    // Guards against a loop that proves nothing: some cuts must fall inside a record.
    EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace kzr
