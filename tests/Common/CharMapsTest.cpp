/*
 * Checks the simple case maps, the PDFDocEncoding encoder, the code page 1252 decoding table and
 * CopyBytes. Hand-picked rows pin the odd cases, and sweeps over whole ranges catch what the rows
 * don't name. The sweeps need something to compare with: ICU for the case maps, iconv for code
 * page 1252, and for PDFDocEncoding the decoding table, which the encoder must invert. The case
 * maps are held to Unicode 7.0, so a difference from ICU passes only where a younger character
 * explains it.
 */
#include "Common/CharMaps.h"

#include <unicode/uchar.h>

#include <iconv.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Common/TextEncodingTables.h"

namespace kzr {
namespace {

// A code point with both of its simple mappings. A mapping equal to cp means that there is none in
// that direction.
struct CaseRow {
    UInt32 cp;
    UInt32 upper;
    UInt32 lower;
    const char* note;
};

// Telling rows of the maps, including the characters whose mappings came
// only with later Unicode versions and must stay unmapped.
const CaseRow kCaseRows[] = {
    {0x0041, 0x0041, 0x0061, "ASCII capital"},
    {0x007A, 0x005A, 0x007A, "ASCII small"},
    {0x0040, 0x0040, 0x0040, "before A"},
    {0x005B, 0x005B, 0x005B, "after Z"},
    {0x00B5, 0x039C, 0x00B5, "micro sign"},
    {0x00DF, 0x00DF, 0x00DF, "sharp s has no simple upper case"},
    {0x00FF, 0x0178, 0x00FF, "y diaeresis leaves Latin-1"},
    {0x0130, 0x0130, 0x0069, "capital I with dot"},
    {0x0131, 0x0049, 0x0131, "dotless i"},
    {0x0069, 0x0049, 0x0069, "i does not go back to U+0130"},
    {0x017F, 0x0053, 0x017F, "long s"},
    {0x01C4, 0x01C4, 0x01C6, "DZ caron"},
    {0x01C5, 0x01C4, 0x01C6, "titlecase has both"},
    {0x01C6, 0x01C4, 0x01C6, "dz caron"},
    {0x0345, 0x0399, 0x0345, "ypogegrammeni"},
    {0x03C2, 0x03A3, 0x03C2, "final sigma"},
    {0x03D1, 0x0398, 0x03D1, "theta symbol"},
    {0x03F4, 0x03F4, 0x03B8, "capital theta symbol"},
    {0x1E9E, 0x1E9E, 0x00DF, "capital sharp s"},
    {0x1F80, 0x1F88, 0x1F80, "iota subscript small"},
    {0x1F88, 0x1F88, 0x1F80, "iota subscript capital"},
    {0x2126, 0x2126, 0x03C9, "ohm sign"},
    {0x212A, 0x212A, 0x006B, "kelvin sign"},
    {0xFB01, 0xFB01, 0xFB01, "fi ligature"},
    {0x10400, 0x10400, 0x10428, "Deseret capital"},
    {0x1044F, 0x10427, 0x1044F, "Deseret small"},
    {0x118A0, 0x118A0, 0x118C0, "Warang Citi capital"},
    {0x118DF, 0x118BF, 0x118DF, "Warang Citi small"},
    {0x13A0, 0x13A0, 0x13A0, "Cherokee capital: no lower case before 8.0"},
    {0x13F8, 0x13F8, 0x13F8, "Cherokee small: added in 8.0"},
    {0xAB70, 0xAB70, 0xAB70, "Cherokee small: added in 8.0"},
    {0x10D0, 0x10D0, 0x10D0, "Georgian: upper case only since 11.0"},
    {0x1C90, 0x1C90, 0x1C90, "Mtavruli: added in 11.0"},
    {0x2D00, 0x10A0, 0x2D00, "Nuskhuri maps to Asomtavruli"},
    {0x10A0, 0x10A0, 0x2D00, "Asomtavruli"},
    {0x1C80, 0x1C80, 0x1C80, "Cyrillic rounded ve: added in 9.0"},
    {0x026A, 0x026A, 0x026A, "partner U+A7AE came in 9.0"},
    {0x029D, 0x029D, 0x029D, "partner U+A7B2 came in 8.0"},
    {0xAB53, 0xAB53, 0xAB53, "partner U+A7B3 came in 8.0"},
    {0xA794, 0xA794, 0xA794, "partner U+A7C4 came in 12.0"},
    {0xA7AD, 0xA7AD, 0x026C, "Latin Extended-D before U+A7AE is kept"},
    {0xA7AE, 0xA7AE, 0xA7AE, "added in 9.0"},
    {0x104B0, 0x104B0, 0x104B0, "Osage"},
    {0x1E900, 0x1E900, 0x1E900, "Adlam"},
    {0x10C80, 0x10C80, 0x10C80, "Old Hungarian"},
    {0x110000, 0x110000, 0x110000, "no code point"},
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, "no code point"},
};

// Both directions are checked for each row, since one does not follow from the other: 0x01C5
// changes both ways, to 0x01C4 and 0x01C6, while 0x0131 goes up to 0x0049 and has no lower case of
// its own.
TEST(CaseMaps, TellingRows) {
    for (const CaseRow& row : kCaseRows) {
        EXPECT_EQ(UpperCaseCodePoint(row.cp), row.upper) << std::hex << row.cp << " " << row.note;
        EXPECT_EQ(LowerCaseCodePoint(row.cp), row.lower) << std::hex << row.cp << " " << row.note;
    }
}

// The totals catch a mapping that was added or dropped at a code point no row above names.
TEST(CaseMaps, CountsOfUnicode7) {
    UInt32 upper = 0;
    UInt32 lower = 0;
    for (UInt32 cp = 0; cp < 0x110000; ++cp) {
        // The comparison yields 0 or 1, so each sum counts the code points that their map changes.
        upper += UpperCaseCodePoint(cp) != cp;
        lower += LowerCaseCodePoint(cp) != cp;
    }
    // The totals need not match, because the maps are not one to one: 0x0069 and 0x0131 both go up
    // to 0x0049.
    EXPECT_EQ(upper, 1100u);
    EXPECT_EQ(lower, 1092u);
}

// ICU carries newer data: wherever it disagrees, the character or its ICU
// mapping must be younger than Unicode 7.0.
bool YoungerThan7(UChar32 c) {
    // Filled by ICU with the version in which the character was assigned, major number first; all
    // zero means it is unassigned.
    UVersionInfo age;
    u_charAge(c, age);
    // The major number decides: a character from 8.0 is young, one from 7.0 is not.
    return age[0] > 7 || (age[0] == 0 && age[1] == 0);  // unassigned counts as young
}

// Goes through every code point, surrogates and unassigned ones included, and looks closer only
// where the two sides differ.
TEST(CaseMaps, AgreeWithIcuForUnicode7Characters) {
    for (UInt32 cp = 0; cp < 0x110000; ++cp) {
        const UChar32 c = static_cast<UChar32>(cp);
        const UInt32 icu_upper = static_cast<UInt32>(u_toupper(c));
        const UInt32 icu_lower = static_cast<UInt32>(u_tolower(c));
        if (UpperCaseCodePoint(cp) != icu_upper) {
            // A difference is accepted only if this map leaves the character alone. Mapping it to
            // some other character than ICU does fails, however young the character is.
            EXPECT_EQ(UpperCaseCodePoint(cp), cp) << std::hex << cp;
            // Either side may be the young one. 0x029D is old, but its capital 0xA7B2 came in 8.0,
            // so looking at the character alone would fail here.
            EXPECT_TRUE(YoungerThan7(c) || YoungerThan7(static_cast<UChar32>(icu_upper))) << std::hex << cp;
        }
        if (LowerCaseCodePoint(cp) != icu_lower) {
            EXPECT_EQ(LowerCaseCodePoint(cp), cp) << std::hex << cp;
            // The same in the other direction: 0x13A0 is old, and the small letter ICU gives for
            // it, 0xAB70, came in 8.0.
            EXPECT_TRUE(YoungerThan7(c) || YoungerThan7(static_cast<UChar32>(icu_lower))) << std::hex << cp;
        }
    }
}

// Covers units whose byte differs from their value (0x20AC gives 0xA0), control characters with
// and without a byte, and units that have none, such as the surrogate 0xD800.
TEST(PDFDocEncoding, TellingUnits) {
    const struct {
        UInt32 unit;
        UInt32 byte;
    } rows[] = {
        {0x20AC, 0xA0}, {0x00A0, kNoPDFDocByte}, {0x00AD, kNoPDFDocByte}, {0x2212, 0x8A},
        {0x0009, 0x09}, {0x000A, 0x0A}, {0x000D, 0x0D}, {0x007F, kNoPDFDocByte},
        {0xFB01, 0x93}, {0xFB02, 0x94}, {0x2022, 0x80}, {0x0141, 0x95}, {0x0131, 0x9A},
        {0x02D8, 0x18}, {0x02DC, 0x1F}, {0x0000, kNoPDFDocByte}, {0x0008, kNoPDFDocByte},
        {0xD800, kNoPDFDocByte}, {0xFFFD, kNoPDFDocByte}, {0x00FF, 0xFF}, {0x0041, 0x41},
        {0x1FB01, 0x93},  // only the low 16 bits count
    };
    for (const auto& row : rows) EXPECT_EQ(PDFDocEncodeUnit(row.unit), row.byte) << std::hex << row.unit;
}

// The decoding table and the encoder are inverse to each other over every
// byte and every unit, and the undefined bytes are exactly the listed ones.
TEST(PDFDocEncoding, EncoderInvertsTheTableForAllBytesAndUnits) {
    // The 23 bytes without a character. The literal ends in a null that is not one of them, hence
    // the "sizeof undefined - 1" in the search below.
    const char undefined[] = "\x01\x02\x03\x04\x05\x06\x07\x08\x0B\x0C\x0E\x0F\x10\x11\x12\x13"
                             "\x14\x15\x16\x17\x7F\x9F\xAD";
    for (UInt32 b = 0; b < 256; ++b) {
        const Unicode u = TextEncodings::kPDFDocDecode[b];
        const bool is_undefined = b != 0 && std::memchr(undefined, static_cast<int>(b), sizeof undefined - 1);
        // Byte 0 decodes to unit 0, but the encoder gives no byte for unit 0, so the round trip is
        // not asked of it.
        if (b == 0) {
            EXPECT_EQ(u, 0);
        } else if (is_undefined) {
            EXPECT_EQ(u, 0xFFFD) << b;
        } else {
            // From byte to unit and back. This also proves that no two defined bytes share a unit,
            // since the encoder could return only one of them.
            EXPECT_EQ(PDFDocEncodeUnit(u), b) << b;
            // Where PDFDocEncoding agrees with Latin-1, the unit equals the byte. 0xA0 is left out
            // because it holds the euro sign; 0xAD lies in the range but was dealt with as
            // undefined above.
            if ((b >= 0x20 && b < 0x7F) || b >= 0xA1 || b == 9 || b == 10 || b == 13) {
                EXPECT_EQ(u, b) << b;
            }
        }
    }
    // Now the other way, from each 16-bit unit to its byte and back, which would expose an
    // additional unit that the encoder wrongly maps to a byte.
    UInt32 encodable = 0;
    for (UInt32 u = 0; u < 0x10000; ++u) {
        const UInt32 b = PDFDocEncodeUnit(u);
        if (b == kNoPDFDocByte) continue;
        ++encodable;
        // Stops the test before b is used as an index into the table of 256 entries.
        ASSERT_LT(b, 256u);
        EXPECT_EQ(TextEncodings::kPDFDocDecode[b], u) << std::hex << u;
    }
    EXPECT_EQ(encodable, 256u - 23u - 1u);  // all but the 23 undefined bytes and 0x00
}

TEST(PDFDocEncoding, EncodableTexts) {
    const struct {
        std::vector<UInt16> units;
        bool encodable;
    } rows[] = {
        {{}, true},
        {{'a', 'b', 'c'}, true},
        {{'a', 0x0142, 'c'}, true},  // l with stroke, byte 0x9B
        {{0x09, 0x0A, 0x0D, 0x20AC, 0x2014, 0xFB02}, true},
        {{'a', 0x4E00}, false},
        {{'a', 0x0000, 'b'}, false},
        {{0x00A0}, false},  // no-break space has no byte
        {{0xD83D, 0xDE00}, false},
        {{'a', 'b', 0x7F}, false},  // the last unit counts too
    };
    for (const auto& row : rows) {
        // The last unit is printed to identify the row; the test for empty comes first because
        // back() must not be called on an empty vector.
        EXPECT_EQ(IsPDFDocEncodable(row.units.data(), row.units.size()), row.encodable)
            << std::hex << (row.units.empty() ? 0 : row.units.back());
    }
    // An empty vector may or may not hand out a null pointer, so the null case is tried on its
    // own.
    EXPECT_TRUE(IsPDFDocEncodable(nullptr, 0));
}

// Every unit the decoding table gives is encodable, alone and all together;
// any other unit, put at the end of such a text, makes it not encodable.
TEST(PDFDocEncoding, EncodableExactlyWhereTheDecodingTableHasTheUnit) {
    std::vector<bool> decodable(0x10000, false);
    std::vector<UInt16> all;
    // Starts at 1 so that unit 0 stays marked as not decodable, which is what the encoder says of
    // it.
    for (UInt32 b = 1; b < 256; ++b) {
        const Unicode u = TextEncodings::kPDFDocDecode[b];
        // 0xFFFD marks an undefined byte here and is no character of the encoding, so it must stay
        // not encodable itself.
        if (u == 0xFFFD) continue;
        decodable[u] = true;
        all.push_back(u);
    }
    // The loop relies on this: only if the text of 232 units passes as it stands can a refusal be
    // put down to the unit added at its end.
    ASSERT_TRUE(IsPDFDocEncodable(all.data(), all.size()));
    for (UInt32 u = 0; u < 0x10000; ++u) {
        // Placed last, after a long run of good units, so a check that stops short of the end
        // would be found out.
        all.push_back(static_cast<UInt16>(u));
        // An ASSERT ends the test at the first mismatch instead of reporting up to 65536 of them.
        // The bool() turns the proxy object of vector<bool> into a plain value.
        ASSERT_EQ(IsPDFDocEncodable(all.data(), all.size()), bool(decodable[u])) << std::hex << u;
        all.pop_back();
    }
}

// Code page 1252 agrees with the C library's converter for every byte; the
// bytes it rejects decode to U+FFFD.
TEST(CodePage1252, AgreesWithIconvForAllBytes) {
    // The target encoding comes first, then the source. Naming the byte order keeps iconv from
    // writing a byte order mark ahead of the character.
    iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int unassigned = 0;
    for (UInt32 b = 0; b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        unsigned char out[4] = {};
        // iconv moves the pointers and lowers the counts it is given, so all four are set up
        // afresh for each byte.
        char* in_p = in;
        char* out_p = reinterpret_cast<char*>(out);
        size_t in_left = 1;
        size_t out_left = sizeof out;
        // With null buffers iconv returns to its initial state, so that a rejected byte leaves
        // nothing behind for the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t rc = iconv(cd, &in_p, &in_left, &out_p, &out_left);
        if (rc == static_cast<size_t>(-1)) {
            ++unassigned;
            EXPECT_EQ(TextEncodings::kCP1252Decode[b], 0xFFFD) << b;
        } else {
            // UTF-16LE puts the low byte first: byte 0x80 comes out as AC 20, which is put
            // together as 0x20AC.
            EXPECT_EQ(TextEncodings::kCP1252Decode[b], out[0] | (out[1] << 8)) << b;
        }
    }
    iconv_close(cd);
    EXPECT_EQ(unassigned, 5);
}

// Three of the four bytes are copied; the last 'x' must survive, which shows that nothing is
// written past the count.
TEST(CopyBytes, CopiesAndReturnsTheDestination) {
    char dst[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(CopyBytes(dst, "abc", 3), dst);
    EXPECT_EQ(std::memcmp(dst, "abcx", 4), 0);
    EXPECT_EQ(CopyBytes(nullptr, nullptr, 0), nullptr);
}

}  // namespace
}  // namespace kzr
