/*
 * Tests how a StringRef is parsed, consumed, compared, decoded and case-mapped. The To... number
 * and bool parsers return whether they succeeded and write their out-parameter only then. The
 * Consume... calls shorten the view by what they took and leave it unchanged on failure. Decoders
 * and case mappings append to a stream the caller supplies and return a view of just the part they
 * added. Text that is merely cut off and text that is malformed are often treated differently, and
 * many rows exist to tell the two apart.
 */
#include "Common/StringRef.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Common/UnicodeUtils.h"

namespace kzr {
namespace {

// The out-parameter must keep this value whenever a parse fails.
constexpr UInt32 kUntouched = 0xDEADBEEFu;

// One row of the unsigned tests. The value counts only when ok is set; in failing rows it is a
// filler and the test expects kUntouched.
struct UIntCase {
    const char* text;
    bool ok;
    UInt32 value;
};

TEST(StringRefParse, ToUInt) {
    // Leading spaces and zeros are skipped alike, then digits must run up to a space or the end.
    // In "00" and " 0" the skipping leaves no digit, so both fail, and zero is accepted only as
    // the exact text "0". A tab does not end a number.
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
        // Set anew for each row, so a value left from the row before cannot hide a missing or
        // unwanted write.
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
    // Zero is treated more loosely than in decimal: "00" and even blanks give 0, and only empty
    // text fails. Eight digits may follow the skipped zeros; a ninth fails. In "0x1F" the zero is
    // skipped and the "x" is then no hex digit.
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
    // The prefix picks the base as strtol does with base 0, so "010" is 8. The conversion must
    // reach the end of the view, which is why "5 " fails. It also explains why empty text gives 0
    // while " " fails: strtol converts nothing in either, but only in the empty text is its
    // stopping point also the end.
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
        // The marker goes through a cast because 0xDEADBEEF does not fit a signed 32-bit value.
        Int32 v = static_cast<Int32>(kUntouched);
        EXPECT_EQ(StringRef(c.text).ToInt(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : static_cast<Int32>(kUntouched)) << '"' << c.text << '"';
    }
    // A zero byte inside the view stops strtol short of the end.
    Int32 v = 3;
    // The literal is split so that the "2" does not join the octal escape. strtol reads "1" and
    // stops at byte 1 of 3.
    EXPECT_FALSE(StringRef("1\0" "2", 3u).ToInt(v));
    EXPECT_EQ(v, 3);
}

TEST(StringRefParse, ToIntFromHex) {
    // Stricter than ToInt: no sign, prefix, blank or empty text. Eight digits fill all 32 bits, so
    // "FFFFFFFF" comes out as -1. The length limit counts leading zeros, so 31 bytes fail even for
    // the value 1.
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

// Follows strtod, with the demand that the whole view is used: leading blanks and hex pass,
// trailing ones fail. Empty text counts as 0.0, and an overflow is a success that yields HUGE_VAL.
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
    // NaN is unequal to itself, so it cannot be a row in the table above, which compares with
    // EXPECT_EQ.
    EXPECT_TRUE(std::isnan(v));
    // 511 bytes is the longest text accepted. The value overflows to HUGE_VAL, so this call and
    // the next differ only in the length limit.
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
    // 70 digits less the 63 that were read. The value is that of 63 ones, about 1.11e62, and not
    // of all 70.
    EXPECT_EQ(s.size(), 7u);
    EXPECT_DOUBLE_EQ(v, 1.1111111111111111e62);
}

TEST(StringRefParse, ConsumeUInt) {
    StringRef s("12ab");
    UInt32 v = kUntouched;
    EXPECT_TRUE(s.ConsumeUInt(v));
    EXPECT_EQ(v, 12u);
    EXPECT_EQ(s.ToString(), "ab");
    // Resets the marker, since the successful call above has overwritten it.
    v = kUntouched;
    EXPECT_FALSE(s.ConsumeUInt(v));
    EXPECT_EQ(s.ToString(), "ab");
    EXPECT_EQ(v, kUntouched);

    StringRef zeros("00x");  // the run "00" fails as ToUInt fails it
    EXPECT_FALSE(zeros.ConsumeUInt(v));
    EXPECT_EQ(zeros.size(), 3u);
    // The run of digits is just "0", the one spelling of zero that ToUInt takes, and the comma
    // ends it.
    StringRef zero("0,1");
    EXPECT_TRUE(zero.ConsumeUInt(v));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(zero.ToString(), ",1");
    StringRef big("4294967296 ");
    EXPECT_FALSE(big.ConsumeUInt(v));
    // The overflowing run is not consumed in part: all 11 bytes remain, the trailing space
    // included.
    EXPECT_EQ(big.size(), 11u);
    StringRef spaced(" 5");  // the run must start at the front
    EXPECT_FALSE(spaced.ConsumeUInt(v));
}

// ---------------------------------------------------------- edit distance

// Full-matrix distance; without substitution a mismatch costs 2 (delete + insert).
UInt32 ReferenceDistance(const std::string& a, const std::string& b, bool substitute) {
    // Entry d[i][j] is the distance between the first i bytes of a and the first j bytes of b, so
    // the answer ends up in the last corner.
    std::vector<std::vector<UInt32>> d(a.size() + 1, std::vector<UInt32>(b.size() + 1));
    // Against an empty string, i bytes take i deletions; the next line does the same for
    // insertions.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<UInt32>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<UInt32>(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // A match costs nothing. For "abc" and "axc" the mismatch of "b" and "x" adds 1 with
            // substitution and 2 without, giving the distances 1 and 2.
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
    // Two substitutions, k to s and e to i, and one added g.
    EXPECT_EQ(StringRef("kitten").EditDistance("sitting", true), 3u);
}

TEST(StringRefParse, EditDistanceMatchesFullMatrixAcrossRowStorage) {
    // Other views of up to 31 bytes use rows on the stack, longer ones a heap
    // block; both must agree with the full matrix.
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        // Lengths from 0 to 49 fall on both sides of the 31-byte limit, and the fixed seed repeats
        // the same strings in each run.
        std::string a(rng() % 50, 'a'), b(rng() % 50, 'a');
        // With only four letters matches are frequent, so the choice between the three steps
        // matters; random bytes would mismatch almost everywhere.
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
        // Packs three bytes into 24 bits, which are then cut into four pieces of six from the top:
        // "ABC" is 0x414243, the pieces are 16, 20, 9 and 3, and the text is "QUJD". The casts
        // keep bytes from 0x80 up from being sign-extended into the neighbouring bits.
        const UInt32 v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                         static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[v >> s & 63];
    }
    if (bytes.size() - i == 1) {
        // Eight bits need two characters, the second holding two of them above four zero bits: "A"
        // gives 16 and 16, so "QQ" and then the padding.
        const UInt32 v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        // Sixteen bits need three characters, the last holding four of them above two zero bits.
        const UInt32 v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Compares a whole exception report. The expected line is a line of StringRef.cpp, so an edit
// there that moves a check requires new numbers in the callers.
void ExpectReport(const Common::Exception& e, const char* condition, int line, const char* function,
                  const char* message) {
    EXPECT_STREQ(e.GetConditionalExpression(), condition);
    EXPECT_EQ(e.GetLineNumber(), line);
    EXPECT_STREQ(e.GetFileName(), "StringRef.cpp");
    EXPECT_STREQ(e.GetFunction(), function);
    EXPECT_STREQ(e.GetMessage(), message);
}

TEST(StringRefParse, Base64Decoded) {
    // In "QR==" the pieces are 16 and 17, or 010000 and 010001: the first eight bits are "A" and
    // the other four, 0001, are dropped. Expected bytes are compared as C strings, so no row may
    // contain a zero byte.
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
    // The inline buffer is small, so the text soon outgrows it and "head:" has to survive the
    // growth.
    FlexStringStream<16> stream;
    stream.Write("head:");
    for (int round = 0; round < 200; ++round) {
        // Lengths from 0 to 69 include all three remainders by 3, so padded and unpadded endings
        // both occur.
        std::string bytes(rng() % 70, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        const UInt32 before = stream.size();
        // The encoded text is a temporary that is gone after this statement, so the result may
        // refer only to the stream. It is compared before the next round, whose writes could move
        // the stream's buffer.
        const StringRef got = StringRef(Base64Encode(bytes)).Base64Decoded(stream);
        ASSERT_EQ(got.ToString(), bytes);
        ASSERT_EQ(stream.size(), before + bytes.size());
        ASSERT_TRUE(stream.GetStringRef().StartsWith("head:"));
    }
}

TEST(StringRefParse, Base64DecodedRejects) {
    // With the trailing "=" stripped, one character is left over after the groups of four. It
    // carries six bits, too few for a byte.
    for (const char* text : {"Q", "QUJDR", "QUJDR==="}) {
        StdStringStream stream;
        try {
            StringRef(text).Base64Decoded(stream);
            ADD_FAILURE() << text;
        } catch (const Common::Exception& e) {
            ExpectReport(e, "in_size % 4 != 1", 1320, "Base64Decoded", "Invalid base64 data!");
        }
    }
    // The message names the offending byte in octal: a space is 32, hence 40, and "-" is 45, hence
    // 55. For 0xFF and 0x80 it must show 377 and 200, which needs the byte to be handled as
    // unsigned.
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
    // One bad escape empties the whole result, so "100%" gives "" and not "100". Hex digits may be
    // in either case, and "+" stands for itself.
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
    // The decoded text starts with a zero byte, so both sides are compared with explicit sizes; a
    // C string would end at once.
    EXPECT_EQ(StringRef("%00x", 4u).PercentDecoded(stream).ToString(), std::string("\0x", 2));
    EXPECT_EQ(stream.GetString(), std::string("\0x", 2));
    // The "%" at the very end of a view must not look at the bytes behind it.
    const char text[] = "ab%41";
    StdStringStream cut;
    // The view holds "ab%4". Reading one byte further would find the "1" and give "abA"; the
    // escape is incomplete instead, and "ab" is dropped with it.
    EXPECT_TRUE(StringRef(text, 4u).PercentDecoded(cut).empty());
}

// ------------------------------------------------------- code points, case

TEST(StringRefParse, ToBool) {
    // Leading spaces are skipped and the first word, ended by a space or the end, must be t, true,
    // f or false in any case. What follows that space is ignored, so "t yes" is true. A tab is not
    // skipped.
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {" TRUE ", true, true}, {"t yes", true, true}, {"yes", false, false}, {"False", true, false},
        {"F", true, false},     {"", false, false},    {"   ", false, false},  {"\ttrue", false, false},
        {"truex", false, false}, {"  f  x", true, false}, {"\x80", false, false}, {"\xc3", false, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a success that forgets to write fails
        // the check, and a failure must leave it alone.
        bool v = !c.value;
        EXPECT_EQ(StringRef(c.text).ToBool(v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : !c.value) << '"' << c.text << '"';
    }
}

TEST(StringRefParse, EqualsIgnoreCase) {
    // Compares the lower-case forms code point by code point, and the remaining bytes as they are
    // once decoding stops. The rows with something left over have equal byte lengths: the Kelvin
    // sign and "k" plus "é" both take 3 bytes, yet after one code point the first text is used up
    // and the second is not. A length check alone would miss this.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"\xc3\x84" "B", "\xc3\xa4" "b", true},       // ÄB / äb
        {"abc", "ab", false},
        {"", "", true},
        {"HeLLo", "hello", true},
        {"\xe2\x84\xaa", "\xe2\x84\xaa", true},       // KELVIN SIGN, same bytes
        {"\xe2\x84\xaa", "k\xc3\xa9", false},         // lower-cases to "k", but "é" is left over
        {"\xe2\x84\xaa" "ab", "kab\xc3\xa9", false},
        {"\xc4\xb0x", "ix\x80", false},               // U+0130 lower-cases to "i"
        {"\xce\xa3\xcf\x82", "\xcf\x83\xcf\x82", true},  // Σς / σς
        {"\xc3\x9f", "\xe1\xba\x9e", false},          // ß and ẞ differ in length
        {"A\xc3", "a\xc3", true},                     // cut off: the rests compare as bytes
        {"A\xc3", "a\xc4", false},
        {"\xc3" "A", "\xc3" "a", false},               // malformed from the start: plain bytes
        {"a\x80", "A\x80", true},                     // malformed: the rests "\x80" are equal bytes
        {"a\x80" "B", "A\x80" "b", false},            // ... and "\x80B" != "\x80b"
        {"\xff", "\xff", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringRef(c.a).EqualsIgnoreCase(c.b), c.equal) << c.a << " / " << c.b;
        // Swapped as well, because either side may run out or turn malformed first.
        EXPECT_EQ(StringRef(c.b).EqualsIgnoreCase(c.a), c.equal) << c.b << " / " << c.a;
    }
}

TEST(StringRefParse, ConsumeCodePoints) {
    // The characters take 1, 2, 3 and 4 bytes. Two are taken from the front and two from the back,
    // and the view is empty when they meet.
    StringRef s("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");  // a é € 😀
    EXPECT_EQ(s.ConsumeCodePoint(), 'a');
    UInt32 cp = 0;
    // This form returns the number of bytes taken and gives the code point through the parameter,
    // so 0 means that nothing was taken.
    EXPECT_EQ(s.ConsumeCodePoint(cp), 2u);
    EXPECT_EQ(cp, 0xE9u);
    EXPECT_EQ(s.ConsumeCodePointBack(), 0x1F600u);
    EXPECT_EQ(s.ConsumeCodePointBack(), 0x20ACu);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.ConsumeCodePoint(), 0u);
    EXPECT_EQ(s.ConsumeCodePoint(cp), 0u);
    EXPECT_EQ(s.ConsumeCodePointBack(), 0u);

    StringRef cut("\xe2\x82");  // cut off: nothing is taken
    EXPECT_EQ(cut.ConsumeCodePoint(cp), 0u);
    // Unlike the number parsers, this call does not keep the old value on failure: cp held 0xE9
    // and is now 0.
    EXPECT_EQ(cp, 0u);
    EXPECT_EQ(cut.ConsumeCodePointBack(), 0u);
    EXPECT_EQ(cut.size(), 2u);
    StringRef lead_last("a\xc3");
    // Returning "a" would skip the cut-off byte behind it, so nothing is taken.
    EXPECT_EQ(lead_last.ConsumeCodePointBack(), 0u);
    EXPECT_EQ(lead_last.size(), 2u);

    StringRef bad("\x80z");
    EXPECT_THROW(bad.ConsumeCodePoint(), Uni::UnicodeException);
    EXPECT_EQ(bad.size(), 2u);
    // Stray continuation bytes at the end are malformed: taking the code point
    // before them would drop bytes that are not its own.
    for (const char* text : {"\x80\x80\x80\x80\x80", "A\x80", "\xc3\xa9\xa9", "\xe2\x82\xac\xac"}) {
        StringRef bad_back(text);
        EXPECT_THROW(bad_back.ConsumeCodePointBack(), Uni::UnicodeException) << text;
        // The exception leaves the view whole, so the caller can still see the bad bytes.
        EXPECT_EQ(bad_back.size(), std::strlen(text));
    }
}

TEST(StringRefParse, CodePointAt) {
    using Pair = std::pair<UInt32, UInt32>;
    // The index counts code points, while the second half of the result is the byte offset just
    // behind the one found: index 1 is "é", which ends at byte 3.
    const StringRef s("a\xc3\xa9");  // aé
    EXPECT_EQ(s.CodePointAt(0), Pair(0x61, 1));
    EXPECT_EQ(s.CodePointAt(1), Pair(0xE9, 3));
    EXPECT_EQ(s.CodePointAt(5), Pair(0xE9, 3));  // past the end: the last one
    EXPECT_EQ(s.CodePointAt(0xFFFFFFFEu), Pair(0xE9, 3));
    // npos is not clamped to the last code point as other large indexes are.
    EXPECT_EQ(s.CodePointAt(StringRef::npos), Pair(0, 0));
    EXPECT_EQ(StringRef().CodePointAt(0), Pair(0, 0));
    EXPECT_EQ(StringRef("a\xc3").CodePointAt(3), Pair(0x61, 1));  // stops at the cut
    EXPECT_EQ(StringRef("\xc3").CodePointAt(0), Pair(0, 0));
    // Here 0xC3 is followed by a byte that cannot continue it, which is malformed and throws. With
    // nothing behind it, as two lines up, it is only cut off.
    EXPECT_THROW(StringRef("a\xc3\x41").CodePointAt(1), Uni::UnicodeException);
}

TEST(StringRefParse, CaseMapping) {
    // The mapping goes from one code point to one code point, so "ß" stays and does not become
    // "SS". Byte lengths can still change: the Kelvin sign shrinks from three bytes to one.
    const struct {
        const char* text;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"stra\xc3\x9f" "e", "stra\xc3\x9f" "e", "STRA\xc3\x9f" "E"},  // no simple upper case for ß
        {"\xc3\x84pfel", "\xc3\xa4pfel", "\xc3\x84PFEL"},
        {"\xe2\x84\xaa", "k", "\xe2\x84\xaa"},                           // shorter when lower-cased
        {"\xc4\xb1", "\xc4\xb1", "I"},                                   // dotless i
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", "\xf0\x90\x90\x80"},    // Deseret, outside the BMP
        {"", "", ""},
    };
    for (const auto& c : cases) {
        StdStringStream lower, upper;
        EXPECT_EQ(StringRef(c.text).ToLower(lower).ToString(), c.lower) << c.text;
        EXPECT_EQ(StringRef(c.text).ToUpper(upper).ToString(), c.upper) << c.text;
        EXPECT_EQ(lower.GetString(), c.lower);  // nothing left over in the stream
    }
    // Longer than one batch of 16 code points, appended after what was there.
    FlexStringStream<8> stream;
    stream.Write("x:");
    std::string text, expect;
    // 40 code points make two full batches of 16 and a rest of 8, so both the change of batch and
    // a partly filled one are covered.
    for (int i = 0; i < 40; ++i) {
        text += "\xc3\x89";  // É
        expect += "\xc3\xa9";
    }
    EXPECT_EQ(StringRef(text).ToLower(stream).ToString(), expect);
    EXPECT_EQ(stream.GetStringRef().ToString(), "x:" + expect);

    StdStringStream custom;
    // Each one-byte letter grows to two: "a" is 0x61, plus 0x2F is 0x90, encoded as C2 90. The
    // output must therefore not be sized by the input.
    EXPECT_EQ(StringRef("abc").Transform(custom, [](UInt32 cp) -> UInt32 { return cp + 0x2F; }).ToString(),
              "\xc2\x90\xc2\x91\xc2\x92");
}

TEST(StringRefParse, CaseMappingRejects) {
    StdStringStream stream;
    try {
        // The text ends inside a three-byte sequence. CodePointAt and the Consume calls treat this
        // quietly, but a mapping would lose the bytes, so it throws.
        StringRef("ab\xe2\x82").ToUpper(stream);
        ADD_FAILURE();
    } catch (const Uni::UnicodeException&) {
        ADD_FAILURE() << "a cut-off sequence is reported by the case mapping itself";
    } catch (const Common::Exception& e) {
        ExpectReport(e, "last_size != src.size()", 1169, "do_transform", "string not valid utf8");
    }
    // A wrong byte inside a sequence comes from the decoder as a UnicodeException, unlike the
    // cut-off end above.
    EXPECT_THROW(StringRef("a\xc3\x41").ToLower(stream), Uni::UnicodeException);
}

}  // namespace
}  // namespace kzr
