// Byte encodings of UString: decoding by text-encoding code, PDF text
// strings, escaped ASCII and the name-bytes form.
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/CharMaps.h"
#include "Common/FlexVector.h"
#include "Common/StringStream.h"
#include "Common/TextEncodingTables.h"
#include "Common/UString.h"
#include "Common/UStringImpl.h"
#include "Common/UnicodeTestUtil.h"

namespace kzr {
namespace {

using testing::Catch;
using testing::ExactBytes;

// Copies by length rather than up to a zero, so zero units inside or at the end are compared as
// well.
std::vector<Unicode> Units(const UString& s) { return std::vector<Unicode>(s.CGetBuffer(), s.CGetBuffer() + s.GetLength()); }

// Passes the length explicitly, so zero bytes reach the decoder.
UString Decode(const std::string& bytes, int code) {
    const ExactBytes exact(bytes);
    return UString(exact.data(), static_cast<int>(exact.size()), code);
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    int code;
    std::vector<Unicode> units;
};

// Where decoding stops at a zero, the length still follows the input and the rest is zero: the
// bytes 41 00 42 give the units 41, 0, 0. A last byte without a partner is dropped from UTF-16.
// Name bytes that are well-formed UTF-8 get a backslash before "x" doubled, so that the text is
// not taken for an escape; otherwise bad bytes become \x escapes. An unknown code gives an empty
// string.
const DecodeCase kDecodeCases[] = {
    {"raw stops at zero, length kept", std::string("\x41\x00\x42", 3), UString::e_raw, {0x41, 0, 0}},
    {"raw high byte", "\xE9\xFF", UString::e_raw_unrecorded, {0xE9, 0xFF}},
    {"pdfdoc bullet", "\x80", UString::e_pdfdoc, {0x2022}},
    {"pdfdoc undefined", "\x7F\x9F\xAD\x01", UString::e_pdfdoc, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"pdfdoc accents", "\x18\x1F", UString::e_pdfdoc, {0x02D8, 0x02DC}},
    {"pdfdoc euro", "\xA0", UString::e_pdfdoc, {0x20AC}},
    {"cp1252 euro", "\x80", UString::e_cp1252, {0x20AC}},
    {"cp1252 unassigned", "\x81\x8D\x8F\x90\x9D", UString::e_cp1252, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
    {"cp1252 Y diaeresis", "\x9F", UString::e_cp1252, {0x0178}},
    {"pdf text UTF-16BE", std::string("\xFE\xFF\x00\x41\x00\x42", 6), UString::e_pdftext, {0x41, 0x42}},
    {"pdf text UTF-16LE", std::string("\xFF\xFE\x41\x00", 4), UString::e_pdftext, {0x41}},
    {"pdf text UTF-8", "\xEF\xBB\xBF\x41", UString::e_pdftext, {0x41}},
    {"pdf text UTF-8 mark only", "\xEF\xBB\xBF", UString::e_pdftext, {}},
    {"pdf text FE alone is PDFDoc", "\xFE\x41", UString::e_pdftext, {0xFE, 0x41}},
    {"pdf text mark only", "\xFE\xFF", UString::e_pdftext, {}},
    {"pdf text odd length", std::string("\xFE\xFF\x00\x41\x00", 5), UString::e_pdftext, {0x41}},
    {"pdf text zero pair stops", std::string("\xFE\xFF\x00\x41\x00\x00\x00\x42", 8), UString::e_pdftext, {0x41, 0, 0}},
    {"pdf text PDFDoc", "\x80\x41", UString::e_pdftext, {0x2022, 0x41}},
    {"utf16be without mark", std::string("\x00\x41\x00\x42", 4), UString::e_utf16be, {0x41, 0x42}},
    {"utf16be with mark", std::string("\xFE\xFF\x00\x41", 4), UString::e_utf16be, {0x41}},
    {"utf16be FE then other is data", std::string("\xFE\x00\x00\x41", 4), UString::e_utf16be, {0xFE00, 0x41}},
    {"utf16be odd byte dropped", std::string("\xD8\x3D\xDE\x00\x41", 5), UString::e_utf16be, {0xD83D, 0xDE00}},
    {"utf8", "\xC3\xA9\xF0\x9F\x98\x80", UString::e_utf8, {0xE9, 0xD83D, 0xDE00}},
    {"name well-formed", "abc", UString::e_name, {'a', 'b', 'c'}},
    {"name with backslash x", "a\\x41", UString::e_name, {'a', '\\', '\\', 'x', '4', '1'}},
    {"name not UTF-8", "\x41\xFF", UString::e_name, {'A', '\\', 'x', 'F', 'F'}},
    {"name with zero byte", std::string("a\0b", 3), UString::e_name, {'a', 0, 'b'}},
    {"unknown code", "abc", 8, {}},
    {"unknown negative code", "abc", -1, {}},
};

TEST(UStringDecode, Table) {
    for (const DecodeCase& c : kDecodeCases) {
        const UString s = Decode(c.bytes, c.code);
        EXPECT_EQ(Units(s), c.units) << c.name;
        // The buffer holds a zero unit behind the counted ones, even when the string is empty.
        EXPECT_EQ(s.CGetBuffer()[s.GetLength()], 0) << c.name;
    }
}

TEST(UStringDecode, LengthsAndNullBytes) {
    for (int code = 0; code <= 9; ++code) {
        EXPECT_TRUE(UString("xyz", 0, code).Empty()) << code;
    }
    // A length of -1 has the text measured up to its terminating zero.
    EXPECT_EQ(UString("abc", -1, UString::e_utf8).GetLength(), 3);

    const testing::Thrown t = Catch([] { UString s(static_cast<const char*>(nullptr), 3, UString::e_raw); });
    EXPECT_EQ(t.type, Common::Exception().GetTypeName());  // the base class, not a Unicode error
    EXPECT_EQ(t.condition, "buf");
    EXPECT_EQ(t.line, 108);
    EXPECT_EQ(t.file, "UStringImpl.cpp");
    EXPECT_EQ(t.function, "IMPL_KZR_UStringAssignAscii");
    EXPECT_EQ(t.message, "");
    EXPECT_EQ(t.code, 0);

    UString target(StringRef("before"));
    // Null bytes are refused even with length 0, and the target has already lost its old text when
    // the exception arrives.
    EXPECT_THROW(target.Assign(nullptr, 0, UString::e_utf8), Common::Exception);
    EXPECT_TRUE(target.Empty());
    EXPECT_THROW(target = static_cast<const char*>(nullptr), Common::Exception);
}

TEST(UStringDecode, MalformedUtf8LeavesTheTargetEmpty) {
    // The name rows pass the light UTF-8 test and so reach the strict decoder, which throws. Bytes
    // that fail the light test, such as 41 FF, are escaped instead and raise no error.
    const struct {
        std::string bytes;
        int code;
        const char* message;
    } rows[] = {
        {"ab\xC3", UString::e_utf8, "Incomplete Unicode at end of string"},
        {"ab\xED\xA0\x80", UString::e_utf8, "Bad UTF8 code point"},
        {"\xEF\xBB\xBF\x80", UString::e_pdftext, "Invalid UTF8 sequence length"},
        {"ab\xED\xA0\x80", UString::e_name, "Bad UTF8 code point"},  // passes the light test only
        {"\xF4\x90\x80\x80", UString::e_name, "UTF8 codepoint is out of range"},
    };
    for (const auto& row : rows) {
        UString target(StringRef("a text that was here before"));
        // A second holder of the same text: the failing Assign must empty the target without
        // touching what this one reads.
        const UString shared(target);
        const ExactBytes exact(row.bytes);
        const testing::Thrown t =
            Catch([&] { target.Assign(exact.data(), static_cast<int>(exact.size()), row.code); });
        EXPECT_EQ(t.type, "UnicodeException") << row.bytes;
        EXPECT_EQ(t.message, row.message) << row.bytes;
        EXPECT_TRUE(target.Empty()) << row.bytes;
        EXPECT_EQ(target.CGetBuffer()[0], 0) << row.bytes;
        EXPECT_EQ(shared.ConvertToUtf8(), "a text that was here before");
    }
}

// Every byte alone through the PDFDocEncoding and code page 1252 decoders,
// against the generated tables, and back through the encoder.
TEST(UStringDecode, SingleBytesOfBothCodePages) {
    for (UInt32 b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const UString pdfdoc = Decode(byte, UString::e_pdfdoc);
        const UString cp1252 = Decode(byte, UString::e_cp1252);
        ASSERT_EQ(pdfdoc.GetLength(), 1);
        ASSERT_EQ(cp1252.GetLength(), 1);
        EXPECT_EQ(pdfdoc.GetAt(0), TextEncodings::kPDFDocDecode[b]);
        EXPECT_EQ(cp1252.GetAt(0), TextEncodings::kCP1252Decode[b]);
        // Several undefined bytes decode to 0xFFFD, so that unit cannot lead back to one
        // particular byte.
        if (pdfdoc.GetAt(0) != 0xFFFD) {
            char out[1];
            EXPECT_EQ(pdfdoc.ConvertToPDFText(out, 1, false), 1);
            EXPECT_EQ(static_cast<unsigned char>(out[0]), b);
        }
        if (b >= 0x20 && b < 0x7F) {
            EXPECT_EQ(cp1252.GetAt(0), b);
        }
    }
}

TEST(GuessUTF8Encoding, LightTest) {
    // Code 1 stands for UTF-8 and 10 for anything else, as the two checks at the end confirm. The
    // test looks at lead bytes and at whether continuation bytes follow, not at the value they
    // encode. Empty input and a zero byte both give 10.
    const struct {
        std::string bytes;
        int code;
    } rows[] = {
        {"", 10},
        {"plain", 1},
        {"\xC3\xA9", 1},
        {"\xC0\x80", 10},  // C0 and C1 never lead
        {"\xC1\xBF", 10},
        {"\xE0\x80\x80", 1},  // overlong three-byte forms pass
        {"\xED\xA0\x80", 1},  // so do encoded surrogates
        {"\xF4\x90\x80\x80", 1},  // and values above the range
        {"\xF5\x80\x80\x80", 10},
        {"\xE4\xB8", 10},  // cut off
        {"\xE4\x41\x80", 10},
        {std::string("a\0b", 3), 10},
        {"\x80", 10},
    };
    for (const auto& row : rows) {
        const ExactBytes exact(row.bytes);
        EXPECT_EQ(GuessUTF8Encoding(StringRef(exact.data(), static_cast<UInt32>(exact.size()))), row.code) << row.bytes;
    }
    EXPECT_TRUE(IsUTF8EncodingCode(1));
    EXPECT_FALSE(IsUTF8EncodingCode(10));
}

// Names ---------------------------------------------------------------------------------------

std::string NameBytes(UString s) {
    StdStringStream stream;
    // ConvertToName changes the string it is called on, by ending its sharing, so the parameter is
    // taken by value and the caller's string stays as it was.
    s.ConvertToName(stream);
    return stream.GetString();
}

TEST(UStringName, BytesComeBack) {
    // The rows mix backslashes, "x" and bytes that are not UTF-8, the places where an escape and
    // literal text could be confused on the way back.
    const std::string names[] = {
        "Helvetica",
        "a\\x41",
        "\x41\xFF",
        "caf\xC3\xA9",
        "\\x\\x41",
        "\\\\x",
        "x\\",
        "\\",
        std::string("a\0b", 3),
        "\xFF\\x41\xFE",
        "\\\xFF",          // a backslash right before an escaped byte
        "\\\\\xFF",        // two of them
        "\\x\xFF",         // a doubled backslash before an escape
        "\\y\xE9",
        "\xE9\\",
    };
    for (const std::string& name : names) {
        EXPECT_EQ(NameBytes(Decode(name, UString::e_name)), name) << name;
    }
}

TEST(UStringName, EscapesWhereNotUtf8) {
    // The backslash stands right before an escaped byte, so it is written as \x5C itself. Left
    // alone, it would form a double backslash with the start of the next escape. In the second
    // check an "a" stands between them and the backslash stays plain.
    EXPECT_EQ(Units(Decode("\\\xFF", UString::e_name)),
              (std::vector<Unicode>{'\\', 'x', '5', 'C', '\\', 'x', 'F', 'F'}));
    EXPECT_EQ(Units(Decode("\\a\xFF", UString::e_name)),
              (std::vector<Unicode>{'\\', 'a', '\\', 'x', 'F', 'F'}));
}

TEST(UStringName, ConvertToNameCases) {
    const auto units = [](std::initializer_list<Unicode> u) {
        return UString(u.begin(), static_cast<int>(u.size()));
    };
    EXPECT_EQ(NameBytes(units({'\\', 'y'})), "\\y");
    EXPECT_EQ(NameBytes(units({'\\', 'x', '4', '1'})), "A");
    EXPECT_EQ(NameBytes(units({'\\', 'x', 'e', '9'})), "\xE9");
    EXPECT_EQ(NameBytes(units({'\\', 'x', ' ', 'A'})), "\x0A");  // parsed as a hexadecimal view
    // 0x0141 becomes 0x41, "A", and 0x0146 becomes 0x46, "F", so the pair reads as the byte AF.
    EXPECT_EQ(NameBytes(units({'\\', 'x', 0x0141, 0x0146})), "\xAF");  // each unit cut to its low byte
    // The expected literal is split before "A" because a hexadecimal escape takes every hex digit
    // that follows, and "\xA9A" would be a single escape.
    EXPECT_EQ(NameBytes(units({0xE9, '\\', 'x', '4', '1', 0x4E2D})), "\xC3\xA9" "A\xE4\xB8\xAD");
    EXPECT_EQ(NameBytes(UString()), "");

    // Refused are an escape for the zero byte, one with a single digit or none, one with a letter
    // that is not hexadecimal, and one made of blanks.
    const std::vector<Unicode> bad[] = {
        {'\\', 'x', '0', '0'}, {'\\', 'x', '4'}, {'\\', 'x'}, {'\\', 'x', 'g', '1'}, {'\\', 'x', ' ', ' '},
    };
    for (const auto& b : bad) {
        UString s(b.data(), static_cast<int>(b.size()));
        StdStringStream stream;
        const testing::Thrown t = Catch([&] { s.ConvertToName(stream); });
        EXPECT_EQ(t.type, Common::Exception().GetTypeName());  // the base class, not a Unicode error
        EXPECT_EQ(t.message, "UString does not represent a name");
        EXPECT_EQ(t.condition, "!bad_name_encoding");
        EXPECT_EQ(t.line, 509);
        EXPECT_EQ(t.function, "ConvertToName");
        EXPECT_EQ(t.file, "UString.cpp");
    }
    // The stream keeps what was written before the failure.
    UString partial(std::vector<Unicode>{'o', 'k', '\\', 'x', '0', '0'}.data(), 6);
    StdStringStream stream;
    EXPECT_THROW(partial.ConvertToName(stream), Common::Exception);
    EXPECT_EQ(stream.GetString(), "ok");

    // A low surrogate without its high half has no UTF-8 form, so the error comes from the Unicode
    // conversion and not from the check for a name.
    const Unicode lone[] = {'a', 0xDC00};
    UString bad_utf16(lone, 2);
    EXPECT_EQ(Catch([&] { NameBytes(bad_utf16); }).type, "UnicodeException");
}

TEST(UStringName, ConvertToNameStopsSharing) {
    UString s(StringRef("Name"));
    const UString copy(s);
    StdStringStream stream;
    s.ConvertToName(stream);
    // The two strings must no longer use one buffer once ConvertToName has run on s; copy is const
    // and was not converted.
    EXPECT_NE(s.CGetBuffer(), copy.CGetBuffer());
    EXPECT_EQ(s.GetImpl().HolderCount(), -1);
}

// PDF text -------------------------------------------------------------------------------------

TEST(UStringPDFText, FormsAndSizes) {
    const UString ascii(StringRef("Title"));
    // A null buffer asks for the size. With a real buffer the result is the number of bytes
    // written, so room for 3 gives 3 and room for 0 gives 0.
    EXPECT_EQ(ascii.ConvertToPDFText(nullptr, 0, false), 5);
    char buf[32];
    EXPECT_EQ(ascii.ConvertToPDFText(buf, 3, false), 3);
    EXPECT_EQ(std::string(buf, 3), "Tit");
    EXPECT_EQ(ascii.ConvertToPDFText(buf, 0, false), 0);
    // Forced UTF-16 takes two bytes for the mark and two for each of the five letters, 12 in all.
    EXPECT_EQ(ascii.ConvertToPDFText(nullptr, 0, true), 12);

    const UString euro(StringRef("\xE2\x82\xAC\xE2\x80\xA2"));  // both have PDFDocEncoding bytes
    EXPECT_EQ(euro.ConvertToPDFText(buf, 32, false), 2);
    EXPECT_EQ(std::string(buf, 2), "\xA0\x80");

    const UString cjk(StringRef("a\xE4\xB8\xAD"));
    // The second character has no PDFDocEncoding byte, so the whole string turns to UTF-16: 2
    // bytes of mark and 2 units of 2 bytes.
    EXPECT_EQ(cjk.ConvertToPDFText(nullptr, 0, false), 6);
    EXPECT_EQ(cjk.ConvertToPDFText(buf, 5, false), 4);  // the mark and one whole unit
    EXPECT_EQ(std::string(buf, 4), std::string("\xFE\xFF\x00\x61", 4));
    // One byte cannot hold the mark, so nothing is written.
    EXPECT_EQ(cjk.ConvertToPDFText(buf, 1, false), 0);
    EXPECT_EQ(cjk.ConvertToPDFText(buf, 32, false), 6);
    EXPECT_EQ(std::string(buf, 6), std::string("\xFE\xFF\x00\x61\x4E\x2D", 6));

    const Unicode with_zero[] = {'a', 0};
    EXPECT_EQ(UString(with_zero, 2).ConvertToPDFText(nullptr, 0, false), 6);  // a zero unit needs UTF-16
    EXPECT_EQ(UString().ConvertToPDFText(nullptr, 0, false), 0);

    FlexVector<char, 128> out;
    cjk.ConvertToPDFText(out, false);
    EXPECT_EQ(std::string(out.data(), out.size()), std::string("\xFE\xFF\x00\x61\x4E\x2D", 6));
    // Reuses the vector that already holds 6 bytes: a size of 12 afterwards shows that the content
    // is replaced, not appended to.
    ascii.ConvertToPDFText(out, true);
    EXPECT_EQ(out.size(), 12u);
}

// Any string comes back from its PDF text, in both forms.
TEST(UStringPDFText, RoundTripsThroughTheTextDecoder) {
    // The fixed seed gives the same strings in each run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<Unicode> units(rng() % 40);
        // The ranges are 0x20 to 0x7E, 0xA1 to 0xFF, the decoded bytes 0x80 to 0x9E, and 1 to
        // 0xFFFF. Byte 0x9F is left out because it is undefined, and the zero unit because the
        // decoder stops there. The last range includes lone surrogates, which must come back
        // unchanged.
        for (Unicode& u : units) {
            switch (rng() % 4) {
                case 0: u = static_cast<Unicode>(0x20 + rng() % 0x5F); break;
                case 1: u = static_cast<Unicode>(0xA1 + rng() % 0x5F); break;
                case 2: u = TextEncodings::kPDFDocDecode[0x80 + rng() % 0x1F]; break;
                default: u = static_cast<Unicode>(1 + rng() % 0xFFFF); break;
            }
        }
        const UString s(units.data(), static_cast<int>(units.size()));
        for (bool force : {false, true}) {
            FlexVector<char, 128> bytes;
            s.ConvertToPDFText(bytes, force);
            const UString back(bytes.data(), static_cast<int>(bytes.size()), UString::e_pdftext);
            // A PDFDoc form that happens to start with FE FF or FF FE would read
            // as UTF-16: only possible with þ ÿ, which the generator avoids here.
            if (bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) == 0xFF ||
                                      (static_cast<unsigned char>(bytes[0]) == 0xFE && !force && units[0] != 0xFE))) {
                continue;
            }
            EXPECT_EQ(Units(back), units) << round << " " << force;
        }
    }
}

// Escaped ASCII --------------------------------------------------------------------------------

TEST(UStringAscii, EscapedForms) {
    const Unicode text[] = {'A', 0x00E9};
    const UString s(text, 2);
    EXPECT_EQ(s.ConvertToAscii(false), "A\\U00E9");
    // With true, units up to 0xFF such as this one stay single bytes; 0x4E2D does not fit into a
    // byte and is escaped all the same.
    EXPECT_EQ(s.ConvertToAscii(true), "A\xE9");
    EXPECT_EQ(UString(std::vector<Unicode>{0x4E2D}.data(), 1).ConvertToAscii(true), "\\U4E2D");
    std::ostringstream os;
    os << s;
    EXPECT_EQ(os.str(), "A\\U00E9");

    // "A" takes one byte and the escape six, which makes 7; the third argument adds a terminator
    // and makes it 8.
    EXPECT_EQ(s.ConvertToAscii(nullptr, 0, false, false), 7);
    EXPECT_EQ(s.ConvertToAscii(nullptr, 0, true, false), 8);
    char buf[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    // No room means not even the terminator is written, as the untouched first byte shows.
    EXPECT_EQ(s.ConvertToAscii(buf, 0, true, false), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(s.ConvertToAscii(buf, 7, true, false), 2);  // the escape would take the terminator's byte
    EXPECT_EQ(std::string(buf, 2), std::string("A\0", 2));
    // Without a terminator the same 7 bytes hold the letter and the complete escape.
    EXPECT_EQ(s.ConvertToAscii(buf, 7, false, false), 7);
    EXPECT_EQ(s.ConvertToAscii(buf, 8, true, false), 8);
    EXPECT_EQ(std::string(buf, 8), std::string("A\\U00E9\0", 8));
    // Room for one byte goes to the terminator, and the text is left out.
    EXPECT_EQ(s.ConvertToAscii(buf, 1, true, false), 1);
    EXPECT_EQ(buf[0], 0);
}

}  // namespace
}  // namespace kzr
