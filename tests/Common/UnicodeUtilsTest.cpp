/*
 * Checks the converters between UTF-8, UTF-16 and UTF-32 in native and swapped byte order, on
 * valid text, malformed text and buffers that are too small. Valid text goes through InPieces,
 * which calls a buffer converter repeatedly and resumes where it stopped; CheckRoundTrips compares
 * the results with each other and with ICU. Malformed input comes mostly from tables of cases, and
 * Catch turns an exception into a record whose message, line, function and condition are compared.
 * Those expectations are tied to the exact place of each throw, so moving code in the converters'
 * source means updating them here.
 */
#include "Common/UnicodeUtils.h"

#include <unicode/ustring.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UnicodeTestUtil.h"

namespace kzr {
namespace {

using namespace kzr::Uni;
using testing::Catch;
using testing::ExactBytes;
using testing::ExactUnits;
using testing::Thrown;

// All code points but the surrogates D800 to DFFF, which the UTF-8 encoder refuses: 0x110000 -
// 0x800 = 1,112,064 values, in rising order.
std::vector<UInt32> AllScalarValues() {
    std::vector<UInt32> cps;
    cps.reserve(0x110000 - 0x800);
    for (UInt32 cp = 0; cp < 0x110000; ++cp) {
        if (cp < 0xD800 || cp > 0xDFFF) cps.push_back(cp);
    }
    return cps;
}

// Converts the whole source in pieces of at most `room` units per call,
// resuming from what each call consumed.
template <class Src, class Dst, class Fn>
std::vector<Dst> InPieces(Fn fn, const std::vector<Src>& src, std::size_t room) {
    std::vector<Dst> out;
    // Reused for each call, so only its first `written` elements belong to the current piece.
    std::vector<Dst> piece(room);
    std::size_t done = 0;
    // A converter stops early when the next code point does not fit. Writing a, b and U+1F600 as
    // UTF-8 with room 4, the first call takes two code points and writes two bytes, and the second
    // writes the four bytes of the emoji. With less room than 4 that code point could never be
    // written, so the loop leaves when nothing was consumed, and the check after it reports the
    // shortfall.
    while (done < src.size()) {
        std::size_t consumed = 0;
        std::size_t written = 0;
        fn(src.data() + done, src.size() - done, piece.data(), room, consumed, written);
        if (consumed == 0) break;  // cannot happen for valid text and room >= 4
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(written));
        done += consumed;
    }
    EXPECT_EQ(done, src.size());
    return out;
}

std::vector<char> IcuUtf8(const std::vector<Unicode>& units) {
    // A UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units. The extra byte takes the NUL that ICU appends when it fits; `length` does not count
    // it, so the resize drops it again.
    std::vector<char> out(units.size() * 3 + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, reinterpret_cast<const UChar*>(units.data()),
                static_cast<int32_t>(units.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// Every scalar value through every converter and back, in both byte orders,
// with the UTF-8 and UTF-16 forms checked against ICU.
void CheckRoundTrips(const std::vector<UInt32>& cps, std::size_t room) {
    // Both forms are made straight from the code points and serve as the expected values for
    // everything below, hence the ASSERT: if ICU disagrees, the later comparisons would mean
    // nothing.
    const auto utf8 = InPieces<UInt32, char>(ConvertUTF32NatToUTF8, cps, room);
    const auto utf16 = InPieces<UInt32, Unicode>(ConvertUTF32NatToUTF16Nat, cps, room);
    ASSERT_EQ(utf8, IcuUtf8(utf16));

    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_EQ((InPieces<char, UInt32>(ConvertUTF8ToUTF32Nat, utf8, room)), cps);
    EXPECT_EQ((InPieces<char, Unicode>(ConvertUTF8ToUTF16Nat, utf8, room)), utf16);
    EXPECT_EQ((InPieces<Unicode, char>(ConvertUTF16NatToUTF8, utf16, room)), utf8);
    EXPECT_EQ((InPieces<Unicode, UInt32>(ConvertUTF16NatToUTF32Nat, utf16, room)), cps);

    // Swapped forms.
    std::vector<UInt32> cps_swp(cps);
    // The swapped expectations are made with plain byte swaps rather than with the converters
    // under test, so a converter cannot confirm its own mistake.
    for (UInt32& v : cps_swp) v = __builtin_bswap32(v);
    const std::vector<Unicode> utf16_swp = testing::Swapped(utf16);
    EXPECT_EQ((InPieces<char, Unicode>(ConvertUTF8ToUTF16Swp, utf8, room)), utf16_swp);
    EXPECT_EQ((InPieces<char, UInt32>(ConvertUTF8ToUTF32Swp, utf8, room)), cps_swp);
    EXPECT_EQ((InPieces<Unicode, char>(ConvertUTF16SwpToUTF8, utf16_swp, room)), utf8);
    EXPECT_EQ((InPieces<UInt32, char>(ConvertUTF32SwpToUTF8, cps_swp, room)), utf8);
    EXPECT_EQ((InPieces<UInt32, Unicode>(ConvertUTF32NatToUTF16Swp, cps, room)), utf16_swp);
    EXPECT_EQ((InPieces<UInt32, Unicode>(ConvertUTF32SwpToUTF16Nat, cps_swp, room)), utf16);
    EXPECT_EQ((InPieces<UInt32, Unicode>(ConvertUTF32SwpToUTF16Swp, cps_swp, room)), utf16_swp);
    EXPECT_EQ((InPieces<Unicode, UInt32>(ConvertUTF16NatToUTF32Swp, utf16, room)), cps_swp);
    EXPECT_EQ((InPieces<Unicode, UInt32>(ConvertUTF16SwpToUTF32Nat, utf16_swp, room)), cps);
    EXPECT_EQ((InPieces<Unicode, UInt32>(ConvertUTF16SwpToUTF32Swp, utf16_swp, room)), cps_swp);

    // Whole-string routines.
    std::string native;
    // The result is a std::string holding the raw bytes of the UTF-16 units in host order, two per
    // unit. The size is asserted first so that memcmp stays inside both buffers.
    ToUTF16Native(utf8.data(), utf8.size(), native);
    ASSERT_EQ(native.size(), utf16.size() * 2);
    EXPECT_EQ(std::memcmp(native.data(), utf16.data(), native.size()), 0);
    std::string back;
    FromUTF16Native(utf16.data(), utf16.size(), back);
    EXPECT_EQ(back, std::string(utf8.begin(), utf8.end()));
    EXPECT_EQ(CountUTF8BytesFromUTF16Native(utf16.data(), utf16.size()), utf8.size());
    // DecodeUTF8ToUTF16Nat takes no capacity, so the caller must supply enough room. One unit per
    // input byte is enough, because no sequence yields more units than it has bytes: four bytes
    // give two units. The unused tail is cut off before the comparison.
    std::vector<Unicode> direct(utf8.size());
    EXPECT_EQ(DecodeUTF8ToUTF16Nat(utf8.data(), utf8.size(), direct.data()), utf16.size());
    direct.resize(utf16.size());
    EXPECT_EQ(direct, utf16);
}

TEST(UnicodeRoundTrip, EveryScalarValue) { CheckRoundTrips(AllScalarValues(), 4096); }

TEST(UnicodeRoundTrip, EveryScalarValueOneByOne) {
    // ASSERT is used throughout the loop so that a broken converter stops at the first bad code
    // point instead of reporting over a million of them.
    for (UInt32 cp : AllScalarValues()) {
        char bytes[8];
        const StringRef utf8 = CodePointToUTF8Ref(cp, bytes);
        UInt32 decoded = 0;
        std::size_t used = 0;
        CodePoint_from_UTF8(utf8.data(), utf8.size(), decoded, used);
        ASSERT_EQ(decoded, cp);
        ASSERT_EQ(used, utf8.size());
        // The backward decoder looks for the last code point in the text. Here the text holds
        // exactly one, so it must give the same value and length as the forward decoder.
        CodePoint_from_UTF8_Back(utf8.data(), utf8.size(), decoded, used);
        ASSERT_EQ(decoded, cp);
        ASSERT_EQ(used, utf8.size());

        Unicode units[2];
        const std::size_t n = CodePoint_to_UTF16Nat(cp, units, 2);
        // Values from 0x10000 up take a surrogate pair, so 0x1F600 gives D83D DE00, and everything
        // below takes one unit.
        ASSERT_EQ(n, cp >= 0x10000 ? 2u : 1u);
        CodePoint_from_UTF16Nat(units, n, decoded, used);
        ASSERT_EQ(decoded, cp);
        ASSERT_EQ(used, n);
        // Overwrites the native units. Byte order changes the content of the units but not their
        // number, so the count must match n.
        const std::size_t m = CodePoint_to_UTF16Swp(cp, units, 2);
        ASSERT_EQ(m, n);
        CodePoint_from_UTF16Swp(units, m, decoded, used);
        ASSERT_EQ(decoded, cp);
    }
}

// Random valid text with runs of each script, converted in pieces of odd
// sizes so that code points straddle the piece ends.
TEST(UnicodeRoundTrip, RandomValidText) {
    std::mt19937 rng(20240611);
    // Both ends are included, which is why the draw below adds 1 to the difference: for 0x20 to
    // 0x7E it picks one of 0x5F values, the largest being 0x20 + 0x5E = 0x7E.
    const UInt32 ranges[][2] = {{0x20, 0x7E}, {0xA0, 0x24F}, {0x370, 0x4FF}, {0x4E00, 0x9FFF},
                                {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}, {0x1F600, 0x1F64F}, {0, 0x7F}};
    for (int round = 0; round < 40; ++round) {
        std::vector<UInt32> cps;
        // A run is never cut short, so a round ends with between 3000 and 3039 code points.
        while (cps.size() < 3000) {
            const auto& r = ranges[rng() % 8];
            const std::size_t run = 1 + rng() % 40;
            for (std::size_t k = 0; k < run; ++k) {
                UInt32 cp = r[0] + rng() % (r[1] - r[0] + 1);
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x41;
                cps.push_back(cp);
            }
        }
        // The room lies between 4 and 64. Four is the least InPieces can work with, since the
        // longest UTF-8 sequence must fit into one piece.
        CheckRoundTrips(cps, 4 + rng() % 61);
    }
}

// Malformed and cut-off UTF-8 ---------------------------------------------------------

struct Utf8Case {
    const char* name;
    std::string bytes;
    UInt32 cp;         // the first code point, when no error
    std::size_t used;  // 0: cut off
    // When this is null, `used` tells a complete code point from a cut-off one, which is reported
    // without an exception.
    const char* error; // message, or null
    // The line the exception must report. It is read only when `error` is set, so the other rows
    // leave it 0.
    int line;
};

// These rows pin a decoder that is looser than a strict UTF-8 check. Overlong forms are decoded by
// their bits: F0 80 81 81 gives (1 << 6) | 1 = 0x41. The length is judged before the continuation
// bytes, so E2 41 counts as cut off (two of three bytes present) while C3 41 is bad data.
// Surrogates are refused in their three-byte form only. The table feeds both the single code point
// test and the converter test, so a new row has to hold for both.
const Utf8Case kUtf8Cases[] = {
    {"two-byte", "\xC3\xA9", 0xE9, 2, nullptr, 0},
    {"overlong zero is accepted", std::string("\xC0\x80", 2), 0, 2, nullptr, 0},
    {"overlong three-byte zero", std::string("\xE0\x80\x80", 3), 0, 3, nullptr, 0},
    {"overlong four-byte BMP value", "\xF0\x80\x81\x81", 0x41, 4, nullptr, 0},
    {"four-byte form of a surrogate passes", "\xF0\x8D\xA0\x80", 0xD800, 4, nullptr, 0},
    {"largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, nullptr, 0},
    {"lone lead C3 is cut off", "\xC3", 0, 0, nullptr, 0},
    {"E2 82 is cut off", "\xE2\x82", 0, 0, nullptr, 0},
    {"cut off before a bad byte is still cut off", "\xE2\x41", 0, 0, nullptr, 0},
    {"F0 9F 98 is cut off", "\xF0\x9F\x98", 0, 0, nullptr, 0},
    {"continuation byte leads", "\x80", 0, 0, "Invalid UTF8 sequence length", 1491},
    {"BF leads", "\xBF\x80", 0, 0, "Invalid UTF8 sequence length", 1491},
    {"F8 leads", "\xF8\x80\x80\x80\x80", 0, 0, "Invalid UTF8 sequence length", 1491},
    {"FF leads", "\xFF", 0, 0, "Invalid UTF8 sequence length", 1491},
    {"bad second byte", "\xC3\x41", 0, 0, "Invalid UTF8 data", 1502},
    {"bad third byte", "\xE2\x82\xC0", 0, 0, "Invalid UTF8 data", 1502},
    {"bad fourth byte", "\xF0\x9F\x98\x20", 0, 0, "Invalid UTF8 data", 1502},
    {"encoded high surrogate", "\xED\xA0\x80", 0, 0, "Bad UTF8 code point", 1518},
    {"encoded low surrogate", "\xED\xBF\xBF", 0, 0, "Bad UTF8 code point", 1518},
    {"just above the range", "\xF4\x90\x80\x80", 0, 0, "UTF8 codepoint is out of range", 1523},
    {"F7 lead", "\xF7\xBF\xBF\xBF", 0, 0, "UTF8 codepoint is out of range", 1523},
};

TEST(UnicodeMalformed, Utf8SingleCodePoint) {
    for (const Utf8Case& c : kUtf8Cases) {
        const ExactBytes in(c.bytes);
        // Values that no row expects, so an output the call left untouched shows up in the checks.
        UInt32 cp = 0xDEAD;
        std::size_t used = 99;
        const Thrown t = Catch([&] { CodePoint_from_UTF8_Multi(in.data(), in.size(), cp, used); });
        if (c.error) {
            EXPECT_EQ(t.message, c.error) << c.name;
            EXPECT_EQ(t.line, c.line) << c.name;
            EXPECT_EQ(t.type, "UnicodeException") << c.name;
            EXPECT_EQ(t.function, "CodePoint_from_UTF8_Multi") << c.name;
            EXPECT_EQ(t.file, "UnicodeUtils.cpp") << c.name;
            EXPECT_EQ(t.code, 0) << c.name;
        } else {
            EXPECT_EQ(t.message, "") << c.name;
            EXPECT_EQ(used, c.used) << c.name;
            // A cut-off sequence yields no code point, so cp is compared only when bytes were
            // used.
            if (c.used) {
                EXPECT_EQ(cp, c.cp) << c.name;
            }
        }
    }
}

// The same inputs after an ASCII prefix, through the buffer converters and
// the whole-string routine: a cut-off end stops the converters and is an
// error only for the whole string.
TEST(UnicodeMalformed, Utf8InConvertersAndWholeStrings) {
    for (const Utf8Case& c : kUtf8Cases) {
        // The two valid letters show how far a converter gets before the bad part: on cut-off
        // input it must report exactly 2 consumed and 2 written.
        const ExactBytes in("ab" + c.bytes);
        std::vector<Unicode> units(in.size() + 2);
        std::size_t consumed = 99;
        std::size_t written = 99;
        const Thrown t = Catch([&] { ConvertUTF8ToUTF16Nat(in.data(), in.size(), units.data(), units.size(), consumed, written); });
        std::string whole;
        const Thrown w = Catch([&] { ToUTF16Native(in.data(), in.size(), whole); });
        std::vector<UInt32> cps(in.size());
        // Reuses consumed and written, so the counts checked below are the ones this UTF-32
        // conversion leaves, not those of the UTF-16 call above.
        const Thrown u32 = Catch([&] { ConvertUTF8ToUTF32Swp(in.data(), in.size(), cps.data(), cps.size(), consumed, written); });
        if (c.error) {
            EXPECT_EQ(t.message, c.error) << c.name;
            EXPECT_EQ(w.message, c.error) << c.name;
            EXPECT_EQ(u32.message, c.error) << c.name;
            EXPECT_EQ(units[0], 'a') << c.name;  // nothing is rolled back
        } else if (c.used == 0) {
            EXPECT_EQ(t.message, "") << c.name;
            EXPECT_EQ(consumed, 2u) << c.name;
            EXPECT_EQ(written, 2u) << c.name;
            EXPECT_EQ(w.message, "Incomplete Unicode at end of string") << c.name;
            EXPECT_EQ(w.line, 1167) << c.name;
            EXPECT_EQ(w.function, "ToUTF16Native") << c.name;
            EXPECT_EQ(w.condition, "writeCount>0") << c.name;
        } else {
            EXPECT_EQ(t.message, "") << c.name;
            EXPECT_EQ(w.message, "") << c.name;
            // Each valid row is a single complete sequence, so the converter must reach the very
            // end of the input.
            EXPECT_EQ(consumed, in.size()) << c.name;
        }
    }
}

TEST(UnicodeMalformed, Utf8ErrorConditions) {
    const struct {
        std::string bytes;
        const char* condition;
    } rows[] = {
        {"\x80", "!((bytesNeeded < 2) || (bytesNeeded > 4))"},
        {"\xC3\x41", "(utf8In[i] & UINT32_C(0xC0)) == UINT32_C(0x80)"},
        {"\xED\xA0\x80", "!((0xD800 <= inUnit) && (inUnit <= 0xDFFF))"},
        {"\xF4\x90\x80\x80", "inUnit <= 0x10FFFF"},
    };
    for (const auto& row : rows) {
        // Left unset because each of these calls has to throw, and only the exception is looked
        // at.
        UInt32 cp;
        std::size_t used;
        EXPECT_EQ(Catch([&] { CodePoint_from_UTF8(row.bytes.data(), row.bytes.size(), cp, used); }).condition,
                  row.condition);
    }
}

// Malformed UTF-16 ------------------------------------------------------------------------

struct Utf16Case {
    const char* name;
    std::vector<Unicode> units;
    UInt32 nat_cp;          // first code point in native order (0 with used 0: cut off)
    std::size_t nat_used;
    const char* nat_error;
    // Kept apart from nat_error because the two orders differ: only the swapped decoder checks
    // that a low surrogate follows a high one. Null falls back to nat_error, and if that is null
    // too, no exception is expected.
    const char* swp_error;  // in swapped order
};

// Where the native decoder joins a high surrogate with whatever follows, the expected value comes
// from the low ten bits of both units plus 0x10000. D800 0041 gives 0x10000 + 0x41 = 0x10041, and
// DBFF DBFF gives 0x10000 + 0xFFFFF = 0x10FFFF.
const Utf16Case kUtf16Cases[] = {
    {"pair", {0xD83D, 0xDE00}, 0x1F600, 2, nullptr, nullptr},
    {"plain unit", {0x4E2D}, 0x4E2D, 1, nullptr, nullptr},
    {"FFFF", {0xFFFF}, 0xFFFF, 1, nullptr, nullptr},
    {"lone high at end is cut off", {0xD800}, 0, 0, nullptr, nullptr},
    {"high then ASCII is joined natively", {0xD800, 0x0041}, 0x10041, 2, nullptr, "Bad UTF16 - missing low surrogate"},
    {"high then high is joined natively", {0xDBFF, 0xDBFF}, 0x10FFFF, 2, nullptr, "Bad UTF16 - missing low surrogate"},
    {"leading low", {0xDC00}, 0, 0, "Bad UTF16 - leading low surrogate", "Bad UTF16 - leading low surrogate"},
    {"leading low before high", {0xDFFF, 0xD800}, 0, 0, "Bad UTF16 - leading low surrogate",
     "Bad UTF16 - leading low surrogate"},
};

TEST(UnicodeMalformed, Utf16SingleCodePointBothOrders) {
    for (const Utf16Case& c : kUtf16Cases) {
        const ExactUnits nat(c.units);
        // The same units with the bytes of each exchanged, so the swapped decoder sees the same
        // text and any difference in outcome comes from the decoder itself.
        const ExactUnits swp(testing::Swapped(c.units));
        UInt32 cp = 0xDEAD;
        std::size_t used = 99;
        const Thrown tn = Catch([&] { CodePoint_from_UTF16Nat(nat.data(), nat.size(), cp, used); });
        EXPECT_EQ(tn.message, c.nat_error ? c.nat_error : "") << c.name;
        if (!c.nat_error) {
            // Unlike in the UTF-8 test, cp is compared for cut-off input as well: a lone D800 must
            // leave 0 in both outputs rather than the values set above.
            EXPECT_EQ(cp, c.nat_cp) << c.name;
            EXPECT_EQ(used, c.nat_used) << c.name;
        } else {
            // The native decoder has a single failing check here: a unit in the surrogate range
            // that is above DBFF is a low one and cannot come first.
            EXPECT_EQ(tn.line, 1655) << c.name;
            EXPECT_EQ(tn.function, "CodePoint_from_UTF16Nat_Surrogate") << c.name;
            EXPECT_EQ(tn.condition, "hiUnit <= 0xDBFF") << c.name;
        }
        const Thrown ts = Catch([&] { CodePoint_from_UTF16Swp(swp.data(), swp.size(), cp, used); });
        EXPECT_EQ(ts.message, c.swp_error ? c.swp_error : (c.nat_error ? c.nat_error : "")) << c.name;
        // The swapped decoder throws from two places, and the message tells which of them the
        // location has to match.
        if (ts.message == "Bad UTF16 - missing low surrogate") {
            EXPECT_EQ(ts.line, 2091) << c.name;
            EXPECT_EQ(ts.function, "CodePoint_from_UTF16Swp_Surrogate") << c.name;
            EXPECT_EQ(ts.condition, "!((loUnit < 0xDC00) || (0xDFFF < loUnit))") << c.name;
        } else if (ts.message == "Bad UTF16 - leading low surrogate") {
            EXPECT_EQ(ts.line, 2087) << c.name;
        }
    }
}

TEST(UnicodeMalformed, Utf16WholeStrings) {
    const std::vector<Unicode> joined = {0xD800, 0x0041};
    std::string utf8;
    FromUTF16Native(joined.data(), joined.size(), utf8);
    // U+10041 in UTF-8, the value the native path makes of D800 0041. The counting routine must
    // agree with the four bytes actually written.
    EXPECT_EQ(utf8, "\xF0\x90\x81\x81");
    EXPECT_EQ(CountUTF8BytesFromUTF16Native(joined.data(), joined.size()), 4u);

    // The same two units in swapped order are refused, because that path does check the second
    // unit.
    const std::vector<Unicode> swapped = testing::Swapped(joined);
    char out[8];
    std::size_t consumed = 0;
    std::size_t written = 0;
    EXPECT_EQ(Catch([&] { ConvertUTF16SwpToUTF8(swapped.data(), swapped.size(), out, 8, consumed, written); }).message,
              "Bad UTF16 - missing low surrogate");

    const struct {
        std::vector<Unicode> units;
        const char* message;
        // Writing and counting each have their own check for a cut-off end, so their lines differ.
        // A leading low surrogate is caught in the shared native decoder, which is why that row
        // has the same line twice.
        int from_line;
        int count_line;
    } rows[] = {
        {{0x41, 0xD800}, "Incomplete Unicode at end of string", 1272, 1289},
        {{0xD800}, "Incomplete Unicode at end of string", 1272, 1289},
        {{0x41, 0xDC00}, "Bad UTF16 - leading low surrogate", 1655, 1655},
    };
    for (const auto& row : rows) {
        const ExactUnits in(row.units);
        const Thrown from = Catch([&] { FromUTF16Native(in.data(), in.size(), utf8); });
        const Thrown count = Catch([&] { CountUTF8BytesFromUTF16Native(in.data(), in.size()); });
        EXPECT_EQ(from.message, row.message);
        EXPECT_EQ(from.line, row.from_line);
        EXPECT_EQ(count.message, row.message);
        EXPECT_EQ(count.line, row.count_line);
    }
    const ExactUnits cut({0x41, 0xD800});
    EXPECT_EQ(Catch([&] { FromUTF16Native(cut.data(), cut.size(), utf8); }).function, "FromUTF16Native");
    EXPECT_EQ(Catch([&] { CountUTF8BytesFromUTF16Native(cut.data(), cut.size()); }).function,
              "CountUTF8BytesFromUTF16Native");
    // U+00E9 takes two bytes and U+4E2D three. The temporary vector lives until the end of the
    // full expression, so its pointer stays valid during the call.
    EXPECT_EQ(CountUTF8BytesFromUTF16Native(std::vector<Unicode>{0x00E9, 0x4E2D}.data(), 2), 5u);
}

// Encoding code points ----------------------------------------------------------------------

TEST(UnicodeEncode, Utf8Forms) {
    // The first and last code points of the two-, three- and four-byte forms, where a wrong limit
    // in the length choice would show.
    const struct {
        UInt32 cp;
        const char* bytes;
    } rows[] = {{0x80, "\xC2\x80"},         {0x7FF, "\xDF\xBF"},         {0x800, "\xE0\xA0\x80"},
                {0xFFFF, "\xEF\xBF\xBF"},   {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
    for (const auto& row : rows) {
        char out[4];
        const std::size_t n = CodePoint_to_UTF8_Multi(row.cp, out, 4);
        EXPECT_EQ(std::string(out, n), row.bytes) << row.cp;
        EXPECT_EQ(CodePoint_to_UTF8_Multi(row.cp, out, n - 1), 0u) << row.cp;  // no room: nothing
    }
    // The marker shows that too little room leaves the buffer untouched, without even a lead byte
    // written.
    char one[1] = {'x'};
    EXPECT_EQ(CodePoint_to_UTF8_Multi(0x80, one, 1), 0u);
    EXPECT_EQ(one[0], 'x');
}

TEST(UnicodeEncode, Errors) {
    // Shared by all rows. The calls run while the array below is being initialised, so each
    // exception is already recorded when the loop starts, and whatever is left in these buffers is
    // not looked at.
    char bytes[8];
    Unicode units[2];
    std::size_t c;
    std::size_t w;
    // The first value past the Unicode range; `sur` is the first surrogate.
    const UInt32 big = 0x110000;
    const UInt32 sur = 0xD800;
    const struct {
        const char* name;
        Thrown thrown;
        const char* message;
        int line;
        // Names the function that threw, which need not be the one called: the buffer converters
        // and CodePointToUTF8Ref report the single code point encoder they rely on.
        const char* function;
        const char* condition;
    } rows[] = {
        {"utf8 range", Catch([&] { CodePoint_to_UTF8_Multi(big, bytes, 8); }), "UTF32 codepoint is out of range", 1409,
         "CodePoint_to_UTF8_Multi", "cpIn <= 0x10FFFF"},
        {"utf8 surrogate", Catch([&] { CodePointToUTF8Ref(sur, bytes); }), "Bad UTF32 codepoint", 1410,
         "CodePoint_to_UTF8_Multi", "!((0xD800 <= cpIn) && (cpIn <= 0xDFFF))"},
        {"utf32 to utf8 range", Catch([&] { ConvertUTF32NatToUTF8(&big, 1, bytes, 8, c, w); }),
         "UTF32 codepoint is out of range", 1409, "CodePoint_to_UTF8_Multi", "cpIn <= 0x10FFFF"},
        {"utf32 to utf8 surrogate", Catch([&] { ConvertUTF32NatToUTF8(&sur, 1, bytes, 8, c, w); }),
         "Bad UTF32 codepoint", 1410, "CodePoint_to_UTF8_Multi", "!((0xD800 <= cpIn) && (cpIn <= 0xDFFF))"},
        {"nat range", Catch([&] { CodePoint_to_UTF16Nat(big, units, 2); }), "UTF32 codepoint is out of range", 1600,
         "CodePoint_to_UTF16Nat_Surrogate", "cpIn <= 0x10FFFF"},
        {"nat surrogate", Catch([&] { CodePoint_to_UTF16Nat(sur, units, 2); }), "Bad UTF32 - surrogate code point",
         1635, "CodePoint_to_UTF16Nat", "false"},
        {"swp range", Catch([&] { CodePoint_to_UTF16Swp(big, units, 2); }), "Bad UTF32 - out of range", 2032,
         "CodePoint_to_UTF16Swp_Surrogate", "cpIn <= 0x10FFFF"},
        {"swp surrogate", Catch([&] { CodePoint_to_UTF16Swp(0xDFFF, units, 2); }), "Bad UTF32 - surrogate code point",
         2067, "CodePoint_to_UTF16Swp", "false"},
        {"utf32 nat to nat range", Catch([&] { ConvertUTF32NatToUTF16Nat(&big, 1, units, 2, c, w); }),
         "UTF32 codepoint is out of range", 1600, "CodePoint_to_UTF16Nat_Surrogate", "cpIn <= 0x10FFFF"},
        {"utf32 swp to nat range",
         Catch([&] {
             // Swapped beforehand so that the converter, which swaps its input back, ends up with
             // 0x110000.
             const UInt32 swapped = __builtin_bswap32(big);
             ConvertUTF32SwpToUTF16Nat(&swapped, 1, units, 2, c, w);
         }),
         "UTF32 codepoint is out of range", 1600, "CodePoint_to_UTF16Nat_Surrogate", "cpIn <= 0x10FFFF"},
        {"utf32 nat to swp range", Catch([&] { ConvertUTF32NatToUTF16Swp(&big, 1, units, 2, c, w); }),
         "Bad UTF32 - out of range", 2032, "CodePoint_to_UTF16Swp_Surrogate", "cpIn <= 0x10FFFF"},
        {"span utf32 to utf16 range", Catch([&] { ConvertUTF32ToUTF16({&big, 1}, units, 2); }),
         "UTF32 codepoint is out of range", 1600, "CodePoint_to_UTF16Nat_Surrogate", "cpIn <= 0x10FFFF"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.thrown.message, row.message) << row.name;
        EXPECT_EQ(row.thrown.line, row.line) << row.name;
        EXPECT_EQ(row.thrown.function, row.function) << row.name;
        EXPECT_EQ(row.thrown.condition, row.condition) << row.name;
        EXPECT_EQ(row.thrown.type, "UnicodeException") << row.name;
    }
}

TEST(UnicodeEncode, Utf16RoomAndUncheckedUtf32Surrogates) {
    // Recognisable contents, so that the refused calls below can be shown to have written nothing.
    Unicode units[2] = {0x1111, 0x2222};
    EXPECT_EQ(CodePoint_to_UTF16Nat(0xD800, units, 0), 0u);  // no room: nothing, not even the check
    EXPECT_EQ(CodePoint_to_UTF16Nat(0x1F600, units, 1), 0u);
    EXPECT_EQ(units[0], 0x1111);
    EXPECT_EQ(CodePoint_to_UTF16Swp(0x1F600, units, 2), 2u);
    // D83D and DE00 with the bytes of each unit exchanged. The order of the units stays the same:
    // the high surrogate still comes first.
    EXPECT_EQ(units[0], 0x3DD8);
    EXPECT_EQ(units[1], 0x00DE);

    const UInt32 surrogate = 0xD800;
    std::size_t c = 0;
    std::size_t w = 0;
    // The buffer converter passes a lone surrogate through as one unit, whereas
    // CodePoint_to_UTF16Nat throws for the same value when it has room. Values above 0x10FFFF are
    // refused by both.
    ConvertUTF32NatToUTF16Nat(&surrogate, 1, units, 2, c, w);
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(units[0], 0xD800);
}

// Buffer converters: room and cut-off input ------------------------------------------------

TEST(UnicodeBuffers, StopAtRoomAndAtCutOffInput) {
    const ExactBytes emoji("\xF0\x9F\x98\x80");
    Unicode units[2] = {0, 0};
    std::size_t c = 9;
    std::size_t w = 9;
    // The pair needs two units and there is room for one. Nothing is written or consumed, so a
    // caller can repeat the call from the same byte with more room.
    ConvertUTF8ToUTF16Nat(emoji.data(), emoji.size(), units, 1, c, w);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(w, 0u);
    ConvertUTF8ToUTF16Nat(emoji.data(), emoji.size(), units, 2, c, w);
    EXPECT_EQ(c, 4u);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);

    // UTF-16 to UTF-8: a three-byte character does not fit into two bytes.
    const std::vector<Unicode> text = {0x41, 0x4E2D};
    char bytes[3];
    ConvertUTF16NatToUTF8(text.data(), text.size(), bytes, 3, c, w);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(w, 1u);
    // A high surrogate at the end stays unconsumed.
    const std::vector<Unicode> cut = {0x41, 0xD83D};
    // No exception here: the missing low surrogate may come with the next piece, so only the A is
    // consumed and the caller has to carry the rest over.
    ConvertUTF16NatToUTF8(cut.data(), cut.size(), bytes, 3, c, w);
    EXPECT_EQ(c, 1u);
    const std::vector<UInt32> cps = {0x41, 0x1F600};
    Unicode two[2];
    // The A takes one of the two units and the one left cannot hold a pair, so the emoji waits for
    // the next call.
    ConvertUTF32NatToUTF16Nat(cps.data(), cps.size(), two, 2, c, w);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(w, 1u);

    // Long ASCII runs end where the room ends.
    const std::string ascii(100, 'q');
    std::vector<Unicode> room(37);
    // 37 is odd, so the room does not end on a boundary of two, four or eight characters, and a
    // converter that handles ASCII in such blocks must still fill it exactly.
    ConvertUTF8ToUTF16Nat(ascii.data(), ascii.size(), room.data(), room.size(), c, w);
    EXPECT_EQ(c, 37u);
    EXPECT_EQ(w, 37u);
}

TEST(UnicodeBuffers, WholeStringEdges) {
    // Starts non-empty to show that empty input clears the old contents rather than leaving them.
    std::string out = "old";
    ToUTF16Native("", 0, out);
    EXPECT_TRUE(out.empty());
    const ExactBytes cut("\x41\xC3");
    const Thrown t = Catch([&] { ToUTF16Native(cut.data(), cut.size(), out); });
    EXPECT_EQ(t.message, "Incomplete Unicode at end of string");
    // Longer than one scratch round, ending in a cut-off sequence.
    std::string long_text(20000, 'a');
    long_text += "\xE4\xB8";
    // The cut-off check must also work after many characters have already been converted, and
    // DecodeUTF8ToUTF16Nat below must report the same line as this routine.
    EXPECT_EQ(Catch([&] { ToUTF16Native(long_text.data(), long_text.size(), out); }).line, 1167);
    std::vector<Unicode> units(long_text.size());
    EXPECT_EQ(Catch([&] { DecodeUTF8ToUTF16Nat(long_text.data(), long_text.size(), units.data()); }).line, 1167);
}

TEST(UnicodeBackwards, LastCodePoint) {
    // Here `used` is the length that the lead byte announces, not the number of bytes up to the
    // end of the text. For 41 80 the result is the letter A with 1 used, and for C3 80 80 it is C0
    // with 2 used, leaving the last byte out of account. A lead byte with too few bytes after it
    // counts as cut off, while empty text is an error.
    const struct {
        std::string bytes;
        UInt32 cp;
        std::size_t used;
        const char* error;
    } rows[] = {
        {"\xE2\x82\xAC", 0x20AC, 3, nullptr},
        {"x\xE2\x82\xAC", 0x20AC, 3, nullptr},
        {"\x41\x80", 0x41, 1, nullptr},
        {"A", 0x41, 1, nullptr},
        {"\xC3", 0, 0, nullptr},  // a lead byte at the end: cut off
        {"\xC3\x80\x80", 0xC0, 2, nullptr},  // the lead's own length decides
        {"\xF0\x9F\x98\x80", 0x1F600, 4, nullptr},
        {"\x80\x80\x80\x80\x80", 0, 0, "Invalid UTF8 sequence length"},
        {"\xF0\x80\x80\x80\x80", 0, 0, "Invalid UTF8 sequence length"},  // the lead is five back
        {"", 0, 0, "Invalid UTF8 sequence length"},
        {"\xF8", 0, 0, "Invalid UTF8 sequence length"},
    };
    for (const auto& row : rows) {
        const ExactBytes in(row.bytes);
        UInt32 cp = 0xDEAD;
        std::size_t used = 99;
        const Thrown t = Catch([&] { CodePoint_from_UTF8_Back(in.data(), in.size(), cp, used); });
        EXPECT_EQ(t.message, row.error ? row.error : "") << row.bytes;
        if (!row.error) {
            EXPECT_EQ(used, row.used) << row.bytes;
            // The row with a lone C3 uses nothing and has no code point to compare.
            if (row.used) {
                EXPECT_EQ(cp, row.cp) << row.bytes;
            }
        }
    }
    UInt32 cp;
    std::size_t used;
    // Exactly four bytes and none of them a lead, so the search runs out of text. This pins the
    // place and the condition of that error, which the rows above leave open.
    const Thrown t = Catch([&] { CodePoint_from_UTF8_Back("\x80\x80\x80\x80", 4, cp, used); });
    EXPECT_EQ(t.line, 1544);
    EXPECT_EQ(t.function, "CodePoint_from_UTF8_Back");
    EXPECT_EQ(t.condition, "num_bytes <= 4 && num_bytes <= utf8_len");
}

TEST(UnicodeSpans, ResultsAndRests) {
    UInt32 cps[8];
    // Empty input gives a null `out` even though a buffer was passed, so a caller must not take
    // `out` for the start of its buffer without looking at `written`.
    const auto empty = ConvertUTF8ToUTF32(StringRef(), cps, 8);
    EXPECT_EQ(empty.rest.data(), nullptr);
    EXPECT_EQ(empty.out, nullptr);
    EXPECT_EQ(empty.written, 0u);

    const std::string text = "a\xC3\xA9\xE2\x82";  // ends inside a sequence
    // The cut-off E2 82 is handed back as the rest instead of raising an error. The rest points
    // into the caller's text (offset 3 = one byte for the a plus two for U+00E9), so it is valid
    // only as long as that text is.
    const auto r = ConvertUTF8ToUTF32(StringRef(text), cps, 8);
    EXPECT_EQ(r.written, 2u);
    EXPECT_EQ(r.out, cps);
    EXPECT_EQ(r.rest.data(), text.data() + 3);
    EXPECT_EQ(r.rest.size(), 2u);

    const UInt32 src[] = {0x41, 0x1F600, 0x42};
    Unicode units[3];
    // The room is filled exactly: one unit for 0x41 and two for 0x1F600. The rest then starts at
    // the third code point.
    const auto r16 = ConvertUTF32ToUTF16({src, 3}, units, 3);
    EXPECT_EQ(r16.written, 3u);
    EXPECT_EQ(r16.rest.size, 1u);
    EXPECT_EQ(r16.rest.data, src + 2);
    char bytes[5];
    // Again an exact fit, 1 + 4 bytes, with 0x42 left over.
    const auto r8 = ConvertUTF32ToUTF8({src, 3}, bytes, 5);
    EXPECT_EQ(r8.written, 5u);
    EXPECT_EQ(r8.rest.size, 1u);
    const Unicode u16[] = {0x41, 0xD83D, 0xDE00};
    const auto rb = ConvertUTF16ToUTF8(UStringRef(u16, 3), bytes, 5);
    EXPECT_EQ(rb.written, 5u);
    EXPECT_TRUE(rb.rest.empty());
    EXPECT_EQ(std::string(bytes, 5), "A\xF0\x9F\x98\x80");
    EXPECT_EQ(ConvertUTF16ToUTF8(UStringRef(), bytes, 5).out, nullptr);
}

TEST(UnicodeConverterTable, EntriesByByteOrder) {
    const UnicodeConverters& table = SetUpUnicodeConverters();
    // Setting up must fill the shared table and return that same object, not a copy of it.
    EXPECT_EQ(&table, &GetUnicodeConverters());
    EXPECT_EQ(table.low_half_index, 1);
    // The expected entries are those of a little-endian host: native and little-endian order share
    // the Nat functions, and big-endian order gets the Swp ones. Comparing addresses shows which
    // function was chosen without calling it.
    EXPECT_EQ(table.code_point_to_utf16[kNativeOrder], &CodePoint_to_UTF16Nat);
    EXPECT_EQ(table.code_point_to_utf16[kLittleEndian], &CodePoint_to_UTF16Nat);
    EXPECT_EQ(table.code_point_to_utf16[kBigEndian], &CodePoint_to_UTF16Swp);
    EXPECT_EQ(table.code_point_from_utf16[kBigEndian], &CodePoint_from_UTF16Swp);
    EXPECT_EQ(table.utf8_to_utf16[kNativeOrder], &ConvertUTF8ToUTF16Nat);
    EXPECT_EQ(table.utf8_to_utf16[kBigEndian], &ConvertUTF8ToUTF16Swp);
    EXPECT_EQ(table.utf8_to_utf32[kBigEndian], &ConvertUTF8ToUTF32Swp);
    EXPECT_EQ(table.utf16_to_utf8[kLittleEndian], &ConvertUTF16NatToUTF8);
    EXPECT_EQ(table.utf32_to_utf8[kBigEndian], &ConvertUTF32SwpToUTF8);
    // Tables with two indexes take the source order first and the destination order second, so
    // [kSwp][kNat] reads swapped input and writes native output.
    EXPECT_EQ(table.utf32_to_utf16[kSwp][kNat], &ConvertUTF32SwpToUTF16Nat);
    EXPECT_EQ(table.utf16_to_utf32[kNat][kSwp], &ConvertUTF16NatToUTF32Swp);

    // Through the table, big-endian output is UTF-16BE.
    Unicode units[2];
    EXPECT_EQ(table.code_point_to_utf16[kBigEndian](0x20AC, units, 2), 1u);
    // Looked at as bytes because the memory order is the point: U+20AC must lie there as 20 AC,
    // whatever value the host would read from the unit.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(units);
    EXPECT_EQ(bytes[0], 0x20);
    EXPECT_EQ(bytes[1], 0xAC);
}

}  // namespace
}  // namespace kzr
