// The engine's 16-bit strings: basics, byte text, UTF-8, printable form,
// character classes and the ligature table.
#include "PageModel/VqnString.h"
#include "PageModel/VqnStatus.h"

#include "VqnTestText.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kzr::PageModel;

namespace {

using test::P;
using test::U16;

using test::Owned;

// Copies an engine-allocated char text into a std::string and frees it with std::free. A null
// comes back as an empty string, so a test that must tell null from empty looks at the raw
// pointer, as the null check on istrtoUTF8Alloc does.
std::string OwnedText(char* s) {
    std::string out = s ? std::string(s) : std::string();
    std::free(s);
    return out;
}

// glibc's converter between two encodings; empty with ok = false when it refuses.
std::string Iconv(const char* to, const char* from, const std::string& in, bool* ok) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        *ok = false;
        return {};
    }
    // Four output bytes per input byte are ample here, since a UTF-16 unit of two bytes becomes at
    // most three bytes of UTF-8. If the room ever ran out, iconv would return -1 and ok would come
    // back false.
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    *ok = r != static_cast<size_t>(-1) && srcLeft == 0;
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(IstrBasicsTest, CompareSearchCopyAndNulls) {
    const U16 abc = u"abc", abd = u"abd", ab = u"ab", high = u"\xFFFF";
    EXPECT_EQ(istrlen(nullptr), 0u);
    EXPECT_EQ(istrlen(P(abc)), 3u);
    EXPECT_EQ(istrcmp(nullptr, P(abc)), 1);
    EXPECT_EQ(istrcmp(P(abc), nullptr), 1);
    EXPECT_EQ(istrcmp(P(abc), P(abc)), 0);
    EXPECT_EQ(istrcmp(P(abc), P(abd)), 'c' - 'd');
    EXPECT_EQ(istrcmp(P(ab), P(abc)), -'c');
    // Units compare unsigned: U+FFFF orders after 'a'.
    EXPECT_EQ(istrcmp(P(high), P(abc)), 0xFFFF - 'a');
    EXPECT_EQ(istrncmp(P(abc), P(abd), 2), 0);
    EXPECT_LT(istrncmp(P(abc), P(abd), 3), 0);
    EXPECT_EQ(istrncmp(nullptr, nullptr, 0), 0);
    EXPECT_EQ(istrncmp(P(ab), P(ab), 10), 0);

    const U16 text = u"hello world\x6F22";
    EXPECT_EQ(istrchr(P(text), 'o'), P(text) + 4);
    EXPECT_EQ(istrchr(P(text), 0x6F22), nullptr);  // only byte values are searched
    EXPECT_EQ(istrstr(P(text), P(U16(u"world"))), P(text) + 6);
    // An empty needle is not found, where the standard strstr would return the start of the text.
    EXPECT_EQ(istrstr(P(text), P(U16(u""))), nullptr);
    EXPECT_EQ(istrstr(P(text), P(U16(u"worlds"))), nullptr);

    std::uint16_t buffer[8];
    EXPECT_EQ(istrcpy(buffer, 8, P(abc)), 3u);
    EXPECT_EQ(istrcmp(buffer, P(abc)), 0);
    // A copy that does not fit is cut, terminated and reported.
    vqnClearError();
    std::uint16_t small[4] = {9, 9, 9, 9};
    EXPECT_EQ(istrcpy(small, 3, P(abc)), 2u);
    EXPECT_EQ(small[2], 0);
    EXPECT_EQ(small[3], 9);
    EXPECT_EQ(vqnGetError(), kVqnBufferTooSmall);

    std::uint16_t n[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(istrncpy(n, P(abc), 2), 2u);
    EXPECT_EQ(n[2], 7);  // no room left: not terminated, as strncpy
    // With the source shorter than the limit a terminator follows the copy, but the rest is not
    // zero-filled as strncpy would do, so n[3] keeps its 7.
    EXPECT_EQ(istrncpy(n, P(ab), 4), 2u);
    EXPECT_EQ(n[2], 0);
    EXPECT_EQ(n[3], 7);
    EXPECT_EQ(istrncpy(n, P(abc), 0), 0u);

    U16 replace = u"a-b-c";
    EXPECT_EQ(istrReplaceChar(reinterpret_cast<std::uint16_t*>(replace.data()), '-', '+'), 2);
    EXPECT_EQ(replace, u"a+b+c");
    EXPECT_EQ(Owned(istrdup(P(text))), text);
    EXPECT_EQ(istrdup(nullptr), nullptr);
    EXPECT_EQ(vqnStrLen(nullptr), 0u);
    EXPECT_EQ(vqnStrLen("abc"), 3u);
}

// The bytes are a std::string with a stated length because the 16-bit cases contain zero bytes, at
// which a plain C string would end.
struct FromCCase {
    const char* name;
    std::string bytes;
    U16 expected;
};

TEST(IstrFromCTest, ByteOrderMarksWidenedBytesAndSizes) {
    const FromCCase cases[] = {
        {"big-endian pairs", std::string("\xFE\xFF\x00\x41\x00\xE9", 6), u"A\u00E9"},
        {"little-endian pairs", std::string("\xFF\xFE\x41\x00", 4), u"A"},
        {"odd last byte dropped", std::string("\xFE\xFF\x6F\x22\x00", 5), u"\u6F22"},
        {"mark alone", std::string("\xFE\xFF", 2), u""},
        {"single high byte", "\xE9", u"\u00E9"},
        {"empty", "", u""},
        {"widened", "caf\xE9", u"caf\u00E9"},
    };
    for (const FromCCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t out[16];
        const std::size_t n = istrFromC(out, 16, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(n, c.expected.size());
        EXPECT_EQ(U16(reinterpret_cast<const char16_t*>(out)), c.expected);
        EXPECT_EQ(Owned(istrdupc(c.bytes.data(), c.bytes.size())), c.expected);
    }
    // The 16-bit text holds zero bytes: the terminated form stops at the first
    // one, the length form reads every pair and nothing beyond the length.
    const std::string utf16("\xFE\xFF\x00\x41\x00\x42", 6);
    // Without a length the input ends at its first zero byte, straight after the two mark bytes,
    // which leaves no pair. With length 4 just the pair for A is read.
    EXPECT_EQ(Owned(istrdupc(utf16.c_str())), u"");
    EXPECT_EQ(Owned(istrdupc(utf16.data(), 4)), u"A");
    EXPECT_EQ(Owned(istrdupc("abc")), u"abc");
    EXPECT_EQ(istrdupc(nullptr), nullptr);
    // Output is cut to the buffer and always terminated.
    std::uint16_t out[3] = {9, 9, 9};
    EXPECT_EQ(istrFromC(out, 3, "abcdef"), 2u);
    EXPECT_EQ(out[2], 0);
}

// U+00E9 becomes the single byte E9, while U+6F22 has no single byte and becomes four hex digits,
// with nothing around them as long as the escape texts are empty.
TEST(IstrToCTest, EscapesAndOverflow) {
    const U16 text = u"A\u00E9\u6F22";
    char out[16];
    ASSERT_EQ(istrtoc(out, sizeof out, P(text)), 0);
    EXPECT_EQ(std::string(out), "A\xE9" "6f22");

    // An escape that does not fit ends the output with status 1.
    std::memset(out, 'x', sizeof out);
    // Of five bytes A and E9 use two. The escape needs four more and the terminator one, seven in
    // all, so it is left out whole, not cut to its first digits.
    EXPECT_EQ(istrtoc(out, 5, P(text)), 1);
    EXPECT_EQ(vqnGetError(), kVqnBufferTooSmall);
    EXPECT_STREQ(vqnGetErrorMessage(), "istrtoc");
    EXPECT_EQ(std::string(out), "A\xE9");
    // Plain bytes stop silently.
    EXPECT_EQ(istrtoc(out, 2, P(U16(u"abc"))), 0);
    EXPECT_EQ(std::string(out), "a");

    // The escape texts and the number form are state shared by later conversions, so they are set
    // back at the end of this test. With the last argument true the code is written in decimal:
    // 0x6F22 is 28450.
    vqnSetEscapeTexts("&#", ";", true);
    EXPECT_EQ(istrtoc(out, sizeof out, P(U16(u"x\u6F22"))), 0);
    EXPECT_EQ(std::string(out), "x&#28450;");
    vqnSetEscapeTexts("", "", false);
}

TEST(Utf8Test, EveryBmpUnitAgainstGlibc) {
    // Every unit but the surrogates, encoded at once and compared with iconv.
    U16 all;
    // Zero is left out because it would end the text, and the surrogates because iconv refuses
    // them on their own in UTF-16. That leaves 65,535 - 2,048 = 63,487 units.
    for (std::uint32_t u = 1; u <= 0xFFFF; ++u)
        if (u < 0xD800 || u > 0xDFFF) all.push_back(static_cast<char16_t>(u));
    const std::string utf8 = OwnedText(istrtoUTF8Alloc(P(all)));
    bool ok = false;
    // The units are handed over as they lie in memory, so naming the source UTF-16LE relies on a
    // little-endian machine.
    const std::string expected =
        Iconv("UTF-8", "UTF-16LE", std::string(reinterpret_cast<const char*>(all.data()), all.size() * 2), &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(utf8 == expected);
    EXPECT_EQ(Owned(utf8toistrAlloc(utf8.c_str())), all);

    std::vector<wchar_t> wide(all.begin(), all.end());
    wide.push_back(0);
    EXPECT_TRUE(OwnedText(wchartoUTF8Alloc(wide.data())) == expected);
    wchar_t* back = utf8towcharAlloc(utf8.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::wstring(back), std::wstring(wide.data()));
    std::free(back);
}

TEST(Utf8Test, LoneSurrogatesLowBitsAndBufferForm) {
    EXPECT_EQ(OwnedText(istrtoUTF8Alloc(P(U16(u"a\xD800")))), "a\xED\xA0\x80");
    EXPECT_EQ(istrtoUTF8Alloc(nullptr), nullptr);
    const wchar_t wide[] = {0x1F600, 0x41, 0};  // only the low 16 bits count
    EXPECT_EQ(OwnedText(wchartoUTF8Alloc(wide)), "\xEF\x98\x80" "A");
    // Four bytes hold one two-byte character and the terminator. The second character would need
    // five bytes in all, so it is left out whole.
    char out[4];
    wchartoUTF8(out, sizeof out, L"\u00E9\u00E9");  // the second one does not fit
    EXPECT_EQ(std::string(out), "\xC3\xA9");
    EXPECT_EQ(Owned(utf8toistrAlloc("\xC3\xA9")), u"\u00E9");
    EXPECT_EQ(Owned(utf8toistrAlloc("\xE6\xBC\xA2")), u"\u6F22");
    EXPECT_EQ(utf8toistrAlloc(nullptr), nullptr);
}

// A sequence cut by the terminator: its lead byte is one unit and nothing
// beyond the terminator is read. Each text sits at the very end of its own
// heap block, so a read past the terminator is an ASan report.
TEST(Utf8Test, CutSequencesStopAtTheTerminator) {
    struct Case {
        const char* bytes;
        U16 expected;
    };
    const Case cases[] = {
        {"\xC3", u"\u00C3"},
        {"a\xE6", u"a\u00E6"},
        {"\xE6\xBC", u"\u00E6\u00BC"},
        {"\xEF", u"\u00EF"},
        {"\xF0\x9F", u"\u00F0\u009F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::size_t size = std::strlen(c.bytes) + 1;
        std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), c.bytes, size);
        EXPECT_EQ(Owned(utf8toistrAlloc(exact.get())), c.expected);
        wchar_t* wide = utf8towcharAlloc(exact.get());
        ASSERT_NE(wide, nullptr);
        EXPECT_EQ(std::wcslen(wide), c.expected.size());
        std::free(wide);
    }
}

TEST(IstrPrintableTest, EscapesSkipsAndCaps) {
    EXPECT_STREQ(istrPrintable(nullptr), "");
    EXPECT_STREQ(istrPrintable(P(U16(u"a\u00E9\uE500b\n"))), "a<00e9>b<000a>");
    const U16 plain(3000, u'x');
    EXPECT_EQ(std::strlen(istrPrintable(P(plain))), 2000u);
    // No escape starts past position 1,992.
    U16 late(1993, u'x');
    // The escape would start at position 1,993, one too far. It ends the output there, so the two
    // y after it are lost as well even though they would fit.
    late += u"\u6F22yy";
    EXPECT_EQ(std::string(istrPrintable(P(late))), std::string(1993, 'x'));
    U16 fits(1992, u'x');
    // Here the escape starts at 1,992 and takes six characters. That makes 1,998, so two of the
    // four y fit under the cap of 2,000.
    fits += u"\u6F22yyyy";
    EXPECT_EQ(std::string(istrPrintable(P(fits))), std::string(1992, 'x') + "<6f22>yy");
}

TEST(CharClassTest, SpacesRightToLeftAndScripts) {
    for (std::int32_t c : {0x20, 0xA0, 0x09, 0x0A, 0x0D, 0x80, 0x9F, 0x2000, 0x200D, 0xE500, 0xE501, 0x3000})
        EXPECT_EQ(vqnIsSpace(c), 1) << std::hex << c;
    for (std::int32_t c : {0x41, 0x7F, 0x200E, 0xE502, 0x30})
        EXPECT_EQ(vqnIsSpace(c), 0) << std::hex << c;
    EXPECT_EQ(vqnIsAlpha(0xE9), 1);
    EXPECT_EQ(vqnIsAlpha('1'), 0);
    EXPECT_EQ(vqnIsDigit(0x0663), 1);  // Arabic-Indic three
    EXPECT_EQ(vqnIsAlnum('7'), 1);
    EXPECT_EQ(vqnIsAlnum('-'), 0);
    EXPECT_EQ(vqnToLower(0xC9), 0xE9);
    EXPECT_EQ(vqnToLower(0x0416), 0x0436);

    // An inclusive range of right-to-left codes. The units on either side are tested too: 0x07FF
    // is inside and 0x0800 outside, 0x083F outside and 0x0840 inside.
    struct Bound {
        std::int32_t first, last;
    };
    for (const Bound& b : {Bound{0x0590, 0x07FF}, Bound{0x0840, 0x0900}, Bound{0xFB50, 0xFDFF},
                           Bound{0xFE70, 0xFEFF}, Bound{0xFFF0, 0xFFFE}}) {
        EXPECT_EQ(vqnIsRightToLeft(b.first), 1) << std::hex << b.first;
        EXPECT_EQ(vqnIsRightToLeft(b.last), 1) << std::hex << b.last;
        EXPECT_EQ(vqnIsRightToLeft(b.first - 1), 0) << std::hex << b.first - 1;
        EXPECT_EQ(vqnIsRightToLeft(b.last + 1), 0) << std::hex << b.last + 1;
    }

    // In the table class 0 holds Latin, Greek and Cyrillic letters, class 1 takes in Han, Hebrew
    // and some punctuation, and class 2 has digits, combining marks, surrogates and numbers
    // outside Unicode.
    struct Script {
        std::int32_t c;
        int expected;
    };
    const Script scripts[] = {
        {'A', 0},     {0x03B1, 0},   {0x0436, 0}, {0x3002, 1},    {0x6F22, 1},  {0x05D0, 1},
        {'1', 2},     {0x0301, 2},   {0xD800, 2}, {0xDFFF, 2},    {0x110000, 2}, {-1, 2},
        // Punctuation set bounds: U+FF20 and U+FF3C are outside it (Common).
        {0xFF1F, 1},  {0xFF20, 2},   {0xFF21, 1}, {0xFF3B, 1},    {0xFF3C, 2},  {0xFF3D, 1},
        {0x00B7, 1},  {0x2022, 1},   {0x2023, 2}, {0x301C, 1},    {0x301D, 2},  {0xFF65, 1},
    };
    for (const Script& s : scripts) EXPECT_EQ(vqnScriptClass(s.c), s.expected) << std::hex << s.c;

    EXPECT_EQ(vqnIsWesternText(nullptr), 1);
    EXPECT_EQ(vqnIsWesternText(""), 1);
    EXPECT_EQ(vqnIsWesternText("Times New Roman 12"), 1);
    // These three bytes are U+3002, of class 1 in the table above. One such character is enough to
    // make the text not Western, while spaces and digits do not count against it.
    EXPECT_EQ(vqnIsWesternText("Times New Roman\xE3\x80\x82"), 0);
    EXPECT_EQ(vqnIsWesternText("\xF0\x9F\x98\x80 smile"), 1);  // emoji: Common
    EXPECT_EQ(vqnIsWesternText("\xF0\xA0\x80\x80"), 0);        // U+20000, Han, as a code point
    EXPECT_EQ(vqnIsWesternText("\xFF\xFE"), 1);                // not UTF-8: replacement characters
}

TEST(LigatureTest, TableEntries) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    // The texts are Latin-1, so the degree sign is the single byte B0. Its literal is split from
    // the letter after it because C and F are hex digits and would be read into the escape.
    const Case cases[] = {
        {0xFB00, "ff"}, {0xFB06, "st"},   {0x01C4, "DZ"},  {0x2026, "..."}, {0x2070, "0"},  {0x2089, "9"},
        {0x2103, "\xB0" "C"}, {0x2109, "\xB0" "F"}, {0x215F, "1/"}, {0x216B, "XII"}, {0x2171, "ii"},
        {0x217B, "xii"}, {0x02C4, "^"},  {0x2212, "-"},
    };
    for (const Case& c : cases) EXPECT_STREQ(vqnLigatureText(c.code), c.text) << std::hex << c.code;
    for (std::uint32_t code : {0x2170u, 0x2104u, 0x207Au, 0u, 0x41u}) EXPECT_EQ(vqnLigatureText(code), nullptr);
}

}  // namespace
