#include "Common/StringRef.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/StringStream.h"

namespace kzr {
namespace {

// The out-parameter must keep this value whenever a parse fails.
constexpr UInt32 kUntouched = 0xDEADBEEFu;

struct UIntCase {
    const char* text;
    bool ok;
    UInt32 value;
};

TEST(StringRefParse, ToUInt) {
    const UIntCase cases[] = {
        {"0", true, 0},          {"00", false, 0},      {" 0", false, 0},
        {"   ", false, 0},       {"", false, 0},        {"007", true, 7},
        {"  42", true, 42},      {"42 x", true, 42},    {"12 abc", true, 12},
        {"0 0 7", true, 7},      // spaces and zeros mix before the first digit
        {"42x", false, 0},       {"-1", false, 0},      {"+1", false, 0},
        {"4294967295", true, 4294967295u},              {"4294967296", false, 0},
        {"9999999999", false, 0},                       {"12345678901", false, 0},
        {"0004294967295", true, 4294967295u},           // leading zeros do not count
        {"1000000000", true, 1000000000u},              {"42\t", false, 0},
    };
    for (const UIntCase& c : cases) {
        UInt32 v = kUntouched;
        EXPECT_EQ(StringRef(c.text).ToUInt(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : kUntouched) << '"' << c.text << '"';
    }
    // A view stops where its size says, not at a zero byte: digits beyond the
    // view are never read.
    const char digits[] = "12345";
    UInt32 v = 0;
    EXPECT_TRUE(StringRef(digits, 2u).ToUInt(v));
    EXPECT_EQ(v, 12u);
}

TEST(StringRefParse, ToUIntFromHex) {
    const UIntCase cases[] = {
        {"00", true, 0},          {"   ", true, 0},          {"", false, 0},
        {"  1f", true, 31},       {"FFFFFFFF", true, 0xFFFFFFFFu},
        {"000FFFFFFFF", true, 0xFFFFFFFFu},                  // zeros skipped first
        {"100000000", false, 0},  {"1g", false, 0},          {"0x1F", false, 0},
        {"1f zz", true, 31},      {"aBcD", true, 0xABCD},    {"-1", false, 0},
    };
    for (const UIntCase& c : cases) {
        UInt32 v = kUntouched;
        EXPECT_EQ(StringRef(c.text).ToUIntFromHex(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : kUntouched) << '"' << c.text << '"';
    }
}

struct IntCase {
    const char* text;
    bool ok;
    Int32 value;
};

TEST(StringRefParse, ToInt) {
    const IntCase cases[] = {
        {"010", true, 8},          {"0x1F", true, 31},        {"0X1f", true, 31},
        {" 5", true, 5},           {"5 ", false, 0},          {"", true, 0},
        {"-12", true, -12},        {"+7", true, 7},           {"12a", false, 0},
        {"09", false, 0},          // octal stops at the 9
        {"0x", false, 0},          {" ", false, 0},
        {"2147483647", true, 2147483647},
        // Beyond 32 bits the low 32 bits of strtol's value are kept, and a
        // saturated value gives the low bits of LONG_MAX.
        {"4294967297", true, 1},
        {"99999999999999999999", true, -1},
        {"000000000000000000000000000000001", false, 0},  // 33 bytes
        {"00000000000000000000000000000001", true, 1},    // 32 bytes
    };
    for (const IntCase& c : cases) {
        Int32 v = static_cast<Int32>(kUntouched);
        EXPECT_EQ(StringRef(c.text).ToInt(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : static_cast<Int32>(kUntouched)) << '"' << c.text << '"';
    }
    // A zero byte inside the view stops strtol short of the end.
    Int32 v = 3;
    EXPECT_FALSE(StringRef("1\0" "2", 3u).ToInt(v));
    EXPECT_EQ(v, 3);
}

TEST(StringRefParse, ToIntFromHex) {
    const IntCase cases[] = {
        {"1F", true, 31},   {"ff", true, 255},  {"", false, 0},   {"0x1F", false, 0},
        {"-1", false, 0},   {" 1", false, 0},   {"1 ", false, 0}, {"1g", false, 0},
        {"FFFFFFFF", true, -1},
        {"000000000000000000000000000001", true, 1},   // 30 bytes
        {"0000000000000000000000000000001", false, 0},  // 31 bytes
    };
    for (const IntCase& c : cases) {
        Int32 v = static_cast<Int32>(kUntouched);
        EXPECT_EQ(StringRef(c.text).ToIntFromHex(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : static_cast<Int32>(kUntouched)) << '"' << c.text << '"';
    }
}

TEST(StringRefParse, ToDouble) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"", true, 0.0},     {"1e3", true, 1000.0}, {"1.5x", false, 0},  {"-2.25", true, -2.25},
        {" 1", true, 1.0},   {"1 ", false, 0},      {".5", true, 0.5},   {"0x10", true, 16.0},
        {"1,5", false, 0},   {"e5", false, 0},      {"1e400", true, HUGE_VAL},
    };
    for (const Case& c : cases) {
        double v = -7.0;
        EXPECT_EQ(StringRef(c.text).ToDouble(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : -7.0) << '"' << c.text << '"';
    }
    double v = 0.0;
    EXPECT_TRUE(StringRef("nan").ToDouble(v));
    EXPECT_TRUE(std::isnan(v));
    const std::string longest = "1" + std::string(510, '0');
    EXPECT_TRUE(StringRef(longest).ToDouble(v));
    EXPECT_EQ(v, HUGE_VAL);
    EXPECT_FALSE(StringRef(longest + "0").ToDouble(v));  // 512 bytes
}

TEST(StringRefParse, ConsumeDouble) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        const char* rest;
    } const cases[] = {
        {"2.5abc", true, 2.5, "abc"}, {" 1", false, 0, " 1"},  {"\t1", false, 0, "\t1"},
        {"", false, 0, ""},           {"abc", false, 0, "abc"}, {"-1e2 x", true, -100.0, " x"},
        {"7", true, 7.0, ""},
    };
    for (const Case& c : cases) {
        StringRef s(c.text);
        double v = -7.0;
        EXPECT_EQ(s.ConsumeDouble(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : -7.0) << '"' << c.text << '"';
        EXPECT_EQ(s.ToString(), c.rest) << '"' << c.text << '"';
    }
    // Only the first 63 bytes are looked at: a longer number is cut there.
    const std::string seventy(70, '1');
    StringRef s(seventy);
    double v = 0.0;
    EXPECT_TRUE(s.ConsumeDouble(v));
    EXPECT_EQ(s.size(), 7u);
    EXPECT_DOUBLE_EQ(v, 1.1111111111111111e62);
}

TEST(StringRefParse, ConsumeUInt) {
    StringRef s("12ab");
    UInt32 v = kUntouched;
    EXPECT_TRUE(s.ConsumeUInt(v));
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(s.ToString(), "ab");
    v = kUntouched;
    EXPECT_FALSE(s.ConsumeUInt(v));
    EXPECT_EQ(s.ToString(), "ab");
    EXPECT_EQ(v, kUntouched);

    StringRef zeros("00x");  // the run "00" fails as ToUInt fails it
    EXPECT_FALSE(zeros.ConsumeUInt(v));
    EXPECT_EQ(zeros.size(), 3u);
    StringRef zero("0,1");
    EXPECT_TRUE(zero.ConsumeUInt(v));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(zero.ToString(), ",1");
    StringRef big("4294967296 ");
    EXPECT_FALSE(big.ConsumeUInt(v));
    EXPECT_EQ(big.size(), 11u);
    StringRef spaced(" 5");  // the run must start at the front
    EXPECT_FALSE(spaced.ConsumeUInt(v));
}

// ---------------------------------------------------------- edit distance

// Full-matrix distance; without substitution a mismatch costs 2 (delete + insert).
UInt32 ReferenceDistance(const std::string& a, const std::string& b, bool substitute) {
    std::vector<std::vector<UInt32>> d(a.size() + 1, std::vector<UInt32>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<UInt32>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<UInt32>(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const UInt32 diag = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : substitute ? 1 : 2);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, diag});
        }
    return d[a.size()][b.size()];
}

TEST(StringRefParse, EditDistance) {
    EXPECT_EQ(StringRef("abc").EditDistance("axc", true), 1u);
    EXPECT_EQ(StringRef("abc").EditDistance("axc", false), 2u);
    EXPECT_EQ(StringRef("ab").EditDistance("", true), 2u);
    EXPECT_EQ(StringRef("ab").EditDistance("", false), 2u);
    EXPECT_EQ(StringRef("").EditDistance("ab", false), 2u);
    EXPECT_EQ(StringRef("kitten").EditDistance("sitting", true), 3u);
}

TEST(StringRefParse, EditDistanceMatchesFullMatrixAcrossRowStorage) {
    // Other views of up to 31 bytes use rows on the stack, longer ones a heap
    // block; both must agree with the full matrix.
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        std::string a(rng() % 50, 'a'), b(rng() % 50, 'a');
        for (char& c : a) c = static_cast<char>('a' + rng() % 4);
        for (char& c : b) c = static_cast<char>('a' + rng() % 4);
        const bool substitute = rng() & 1;
        ASSERT_EQ(StringRef(a).EditDistance(StringRef(b), substitute), ReferenceDistance(a, b, substitute))
            << a << " / " << b << " / " << substitute;
    }
}

// ------------------------------------------------------------- decoding

std::string Base64Encode(const std::string& bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const UInt32 v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                         static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[v >> s & 63];
    }
    if (bytes.size() - i == 1) {
        const UInt32 v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        const UInt32 v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

void ExpectReport(const Common::Exception& e, const char* condition, int line, const char* function,
                  const char* message) {
    EXPECT_STREQ(e.GetConditionalExpression(), condition);
    EXPECT_EQ(e.GetLineNumber(), line);
    EXPECT_STREQ(e.GetFileName(), "StringRef.cpp");
    EXPECT_STREQ(e.GetFunction(), function);
    EXPECT_STREQ(e.GetMessage(), message);
}

TEST(StringRefParse, Base64Decoded) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"QUJD", "ABC"}, {"QUI=", "AB"}, {"QUI", "AB"}, {"QQ==", "A"}, {"QQ", "A"},
        {"", ""},        {"===", ""},    {"QUJD====", "ABC"},  // any number of trailing "=" is stripped
        {"QR==", "A"},   // leftover low bits are ignored
        {"+/8=", "\xfb\xff"},
    };
    for (const auto& c : cases) {
        StdStringStream stream;
        EXPECT_EQ(StringRef(c.text).Base64Decoded(stream).ToString(), c.bytes) << c.text;
        EXPECT_EQ(stream.GetString(), c.bytes) << c.text;  // what was not used is given back
    }
}

TEST(StringRefParse, Base64DecodedAppendsAndRoundTrips) {
    std::mt19937 rng(5);
    FlexStringStream<16> stream;
    stream.Write("head:");
    for (int round = 0; round < 200; ++round) {
        std::string bytes(rng() % 70, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        const UInt32 before = stream.size();
        const StringRef got = StringRef(Base64Encode(bytes)).Base64Decoded(stream);
        ASSERT_EQ(got.ToString(), bytes);
        ASSERT_EQ(stream.size(), before + bytes.size());
        ASSERT_TRUE(stream.GetStringRef().StartsWith("head:"));
    }
}

TEST(StringRefParse, Base64DecodedRejects) {
    for (const char* text : {"Q", "QUJDR", "QUJDR==="}) {
        StdStringStream stream;
        try {
            StringRef(text).Base64Decoded(stream);
            ADD_FAILURE() << text;
        } catch (const Common::Exception& e) {
            ExpectReport(e, "in_size % 4 != 1", 1320, "Base64Decoded", "Invalid base64 data!");
        }
    }
    const struct {
        const char* text;
        const char* message;
    } bad_bytes[] = {
        {"QU D", "Invalid Base64 character: '\\40'\n"},
        {"QU=D", "Invalid Base64 character: '\\75'\n"},   // "=" inside the text
        {"QU-_", "Invalid Base64 character: '\\55'\n"},   // the URL alphabet is not accepted
        {"QUJD\nQUJ", "Invalid Base64 character: '\\12'\n"},
        {"Q\xffJD", "Invalid Base64 character: '\\377'\n"},
        {"QU\x80", "Invalid Base64 character: '\\200'\n"},  // in a short final group
    };
    for (const auto& c : bad_bytes) {
        StdStringStream stream;
        try {
            StringRef(c.text).Base64Decoded(stream);
            ADD_FAILURE() << c.text;
        } catch (const Common::Exception& e) {
            ExpectReport(e, "ret >= 0", 1236, "Base64TableLookup", c.message);
        }
    }
}

TEST(StringRefParse, PercentDecoded) {
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"a%20b", "a b"}, {"%2", ""},       {"%zz", ""},     {"%", ""},        {"a%2x", ""},
        {"%41%4a%4A", "AJJ"}, {"a+b", "a+b"}, {"", ""},     {"%%41", ""},      {"100%", ""},
    };
    for (const auto& c : cases) {
        StdStringStream stream;
        const StringRef got = StringRef(c.text).PercentDecoded(stream);
        EXPECT_EQ(got.ToString(), c.bytes) << c.text;
    }
    StdStringStream stream;
    EXPECT_EQ(StringRef("%00x", 4u).PercentDecoded(stream).ToString(), std::string("\0x", 2));
    EXPECT_EQ(stream.GetString(), std::string("\0x", 2));
    // The "%" at the very end of a view must not look at the bytes behind it.
    const char text[] = "ab%41";
    StdStringStream cut;
    EXPECT_TRUE(StringRef(text, 4u).PercentDecoded(cut).empty());
}

}  // namespace
}  // namespace kzr
