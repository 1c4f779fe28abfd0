// Fonts and text records of EMF pictures: LOGFONT and text records as
// libuemf writes them and as damaged files hold them, the font manager's
// one font per logical font and glyph mode, the Far-East decoding of text
// rewritten from WMF pictures, and the text geometry.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <uemf.h>
#include <uemf_safe.h>
#include <uemf_utf.h>

#include "Common/GlobalMutex.h"
#include "Common/RefCounted.h"
#include "Common/WarningCapture.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/SymbolFontCodes.h"
#include "PDF/EMF/EMF_Font.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/UemfRecordBytes.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/SubstTestSupport.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::EMF {
namespace {

using testing::TakeUemfRecord;

// The checker gets just a pointer, so it has to take the record's extent from the size in word 1.
// The vector must therefore hold at least as many bytes as that word says. Tests call this before
// decoding, so that a later failure points at the decoder and not at a malformed input.
bool UemfSafe(std::vector<UInt8> bytes) { return U_emf_record_safe(reinterpret_cast<const char*>(bytes.data())) != 0; }

// Stores v low byte first at byte offset at, whatever the host's byte order: 0x08007664 becomes 64
// 76 00 08. A write past the end grows the buffer and fills the gap with zeros. It never shrinks
// the buffer and never touches word 1, so a caller that changes the length must write the size
// again.
void Put32(std::vector<UInt8>& b, UInt64 at, UInt32 v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = UInt8(v >> (8 * i));
}

// Words to bytes; word 1 (the size) is the byte count.
std::vector<UInt8> Words(std::vector<UInt32> words) {
    std::vector<UInt8> b;
    for (UInt64 i = 0; i < words.size(); ++i) Put32(b, 4 * i, words[i]);
    // Whatever the caller put in word 1 is overwritten. The value covers the bytes present now, so
    // builders that append strings or advances afterwards write offset 4 once more at their end.
    Put32(b, 4, UInt32(b.size()));
    return b;
}

// The converter hands back a malloc'ed buffer, released here after its units are copied. The
// length is in 16-bit units, so "Hello" gives 5, which is the character count the record builders
// pass on.
std::vector<UInt16> Utf16(const char* text) {
    size_t len = 0;
    uint16_t* units = U_Utf8ToUtf16le(text, 0, &len);
    std::vector<UInt16> out(units, units + len);
    std::free(units);
    return out;
}

// Wraps the LOGFONT in the larger structure with an empty full name and style, since the libuemf
// setter takes the structure as raw bytes. The LOGFONT itself starts at byte 12 of the record,
// after type, size and handle; the damage tests count their offsets from there.
std::vector<UInt8> FontRecord(UInt32 handle, U_LOGFONT lf) {
    uint16_t full[U_LF_FULLFACESIZE] = {0};
    uint16_t style[U_LF_FACESIZE] = {0};
    const U_PANOSE panose = panose_set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const U_LOGFONT_PANOSE elf = logfont_panose_set(lf, full, style, 0, panose);
    return TakeUemfRecord(U_EMREXTCREATEFONTINDIRECTW_set(handle, reinterpret_cast<const char*>(&elf), nullptr));
}

// The arguments are what the tests vary; the rest is fixed: width 5, orientation 450, italic and
// underline on, strike-out off, precisions 3 and 64, quality 4, pitch and family 0x22.
// DecodesTheFontRecordsLibuemfWrites expects exactly these numbers, so change both together. The
// face name is copied into the returned structure, which is why its buffer can be freed first.
U_LOGFONT LogFont(const char* face, int32_t height, int32_t escapement, int32_t weight, uint8_t charset) {
    uint16_t* name = U_Utf8ToUtf16le(face, 0, nullptr);
    U_LOGFONT lf = logfont_set(height, 5, escapement, 450, weight, 1, 1, 0, charset, 3, 64, 4, 0x22, name);
    std::free(name);
    return lf;
}

// Escapement 900 and orientation 450 differ, as do the three precision and quality bytes, so a
// decoder that swaps neighbouring fields fails here. The negative height shows that decoding keeps
// the sign; dropping it is left to LoadGdiLogfont.
TEST(EmfFontLogFont, DecodesTheFontRecordsLibuemfWrites) {
    const std::vector<UInt8> bytes = FontRecord(3, LogFont("Liberation Sans", -24, 900, 700, 128));
    ASSERT_TRUE(UemfSafe(bytes));
    EmfCreateFont out;
    ASSERT_TRUE(DecodeExtCreateFontIndirectW(EmfRecord(bytes.data(), bytes.size()), out));
    EXPECT_EQ(out.handle, 3u);
    const EmfLogFont& f = out.font;
    EXPECT_EQ(f.height, -24);
    EXPECT_EQ(f.width, 5);
    EXPECT_EQ(f.escapement, 900);
    EXPECT_EQ(f.orientation, 450);
    EXPECT_EQ(f.weight, 700);
    EXPECT_EQ(f.italic, 1);
    EXPECT_EQ(f.underline, 1);
    EXPECT_EQ(f.strike_out, 0);
    EXPECT_EQ(f.charset, 128);
    EXPECT_EQ(f.out_precision, 3);
    EXPECT_EQ(f.clip_precision, 64);
    EXPECT_EQ(f.quality, 4);
    EXPECT_EQ(f.pitch_and_family, 0x22);
    EXPECT_EQ(f.face_name.ConvertToUtf8(), "Liberation Sans");
    EXPECT_FALSE(out.has_design_vector);
}

// Each variant starts from a good record and changes one property, so a wrong result names its
// cause. The sizes come from the layout: 12 bytes of record header, then a LOGFONT of 92 bytes, 28
// of numbers and 64 of face name, which makes 104.
TEST(EmfFontLogFont, FormsLengthsAndDamage) {
    const std::vector<UInt8> good = FontRecord(1, LogFont("Arial", 12, 0, 400, 0));
    // The short form: the LOGFONT alone (104 bytes).
    std::vector<UInt8> short_form(good.begin(), good.begin() + 104);
    // The copied word 1 still states the size of the long form. Without this line the short form
    // would be refused for claiming more bytes than its buffer has.
    Put32(short_form, 4, 104);
    // A 32-unit face name without its NUL ends at the field.
    std::vector<UInt8> full_name = short_form;
    // Unit i of the name lies at 40 + 2 * i, so the 32 units fill bytes 40 to 103, up to the very
    // end of the record. A decoder that searched for the NUL beyond the field would read outside
    // the buffer.
    for (int i = 0; i < 32; ++i) full_name[12 + 28 + 2 * i] = 'A' + i % 26, full_name[12 + 28 + 2 * i + 1] = 0;
    // The long form with a design vector of 2 axes, and with 0 axes.
    std::vector<UInt8> with_axes = good;
    // 348 bytes of font structure follow the 12-byte header; then come 8 bytes for the vector's
    // two leading words and 4 for each of 2 axes, 376 in all. The resize fills everything past the
    // original record with zeros.
    with_axes.resize(12 + 348 + 8 + 8, 0);
    Put32(with_axes, 4, UInt32(with_axes.size()));
    Put32(with_axes, 12 + 348, 0x08007664);
    Put32(with_axes, 12 + 348 + 4, 2);
    std::vector<UInt8> no_axes = with_axes;
    // The vector's bytes are still there, but a count of 0 axes must be reported as no design
    // vector.
    Put32(no_axes, 12 + 348 + 4, 0);
    std::vector<UInt8> truncated(good.begin(), good.begin() + 100);
    // At 100 bytes the face name field loses its last 4 bytes. Word 1 agrees with the buffer, so
    // the length itself has to be what is refused, not a mismatch.
    Put32(truncated, 4, 100);
    std::vector<UInt8> wrong_type = good;
    // 83 is the type of the 8-bit text record. All else is a valid font record, so nothing but the
    // type can lead to the refusal.
    Put32(wrong_type, 0, 83);
    std::vector<UInt8> size_past_buffer = short_form;
    // The opposite of the truncated case: the buffer holds 104 bytes while word 1 claims 332.
    Put32(size_past_buffer, 4, 332);

    const struct Case {
        const char* name;
        const std::vector<UInt8>* bytes;
        bool ok;
        bool design_vector;
        UInt64 face_units;
    } cases[] = {
        {"long form", &good, true, false, 5},        {"short form", &short_form, true, false, 5},
        {"face without NUL", &full_name, true, false, 32}, {"design vector", &with_axes, true, true, 5},
        {"no axes", &no_axes, true, false, 5},       {"truncated", &truncated, false, false, 0},
        {"wrong type", &wrong_type, false, false, 0}, {"size past buffer", &size_past_buffer, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfCreateFont out;
        ASSERT_EQ(DecodeExtCreateFontIndirectW(EmfRecord(c.bytes->data(), c.bytes->size()), out), c.ok);
        // A refused record makes no promise about out, so its fields are checked just for accepted
        // ones.
        if (!c.ok) continue;
        EXPECT_EQ(out.has_design_vector, c.design_vector);
        EXPECT_EQ(UInt64(out.font.face_name.GetLength()), c.face_units);
    }
}

// ------------------------------------------------------------- text records

const U_RECTL kBounds = {1, 2, 300, 40};
// Right and bottom lie below left and top. The decoding test expects such a rectangle to count as
// not given, even when the options lack ETO_NO_RECT.
const U_RECTL kNoRect = {0, 0, -1, -1};

// Builds an EMR_EXTTEXTOUTW record. With ETO_PDY dx must hold two values for each character, as
// {10, -1, 20, -2} does for "ab"; otherwise one. When dx is empty, zeros are passed instead, with
// one element extra so that the array exists even for an empty text.
std::vector<UInt8> ExtTextOutW(const std::vector<UInt16>& text, UInt32 options, const std::vector<UInt32>& dx,
                               U_RECTL rect = {10, 20, 110, 60}) {
    U_POINTL ref = {100, 200};
    // libuemf always writes advances: without any, offDx becomes 0.
    std::vector<UInt32> given = dx.empty() ? std::vector<UInt32>(text.size() + 1, 0) : dx;
    char* t = emrtext_set(ref, UInt32(text.size()), 2, const_cast<UInt16*>(text.data()), options, rect,
                          given.data());
    std::vector<UInt8> out = TakeUemfRecord(U_EMREXTTEXTOUTW_set(kBounds, 2, 1.5f, 2.5f, reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
    // offDx follows the options at 52 directly when there is no rectangle, at 56, and 16 bytes
    // later, at 72, when there is one. The zero advances stay in the record as bytes that nothing
    // refers to.
    if (dx.empty()) Put32(out, (options & U_ETO_NO_RECT) ? 56 : 72, 0);
    return out;
}

// The 8-bit counterpart, with a negative reference point. dx goes to libuemf as it is, so it needs
// one value for each character; strlen ends the text at its first NUL.
std::vector<UInt8> ExtTextOutA(const char* text, const std::vector<UInt32>& dx) {
    U_POINTL ref = {-7, -9};
    char* t = emrtext_set(ref, UInt32(std::strlen(text)), 1, const_cast<char*>(text), 0, kNoRect,
                          const_cast<UInt32*>(dx.data()));
    std::vector<UInt8> out = TakeUemfRecord(U_EMREXTTEXTOUTA_set(kBounds, 1, 0.0f, 0.0f, reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
    return out;
}

// count is in characters, not bytes: with ETO_SMALL_CHARS three bytes are three characters,
// without it {'a', 0, 'b', 0} is two. chars must hold enough bytes for the count and options
// given. In the result the count lies at 16, the options at 20 and the rectangle, if present, at
// 36.
std::vector<UInt8> SmallTextOut(const std::vector<UInt8>& chars, UInt32 count, UInt32 options) {
    U_POINTL dest = {30, 40};
    U_RECTL rect = {1, 2, 3, 4};
    return TakeUemfRecord(U_EMRSMALLTEXTOUT_set(dest, count, options, 1, 1.0f, 1.0f, rect,
                                      reinterpret_cast<const char*>(chars.data())));
}

// EMR_POLYTEXTOUTW by hand (libuemf writes none): two entries, the second
// with advances.
std::vector<UInt8> PolyTextOutW() {
    // The ten header words take 40 bytes, the last of them, at 36, being the number of strings.
    // Two entries of 40 bytes follow, so the string data begins at 40 + 2 * 40 = 120.
    std::vector<UInt8> b = Words({97, 0, 0, 0, 10, 10, 1, 0, 0, 2});
    const UInt32 strings = 40 + 2 * 40;
    // An entry holds the reference point, the character count, the string offset, the options,
    // four rectangle words and the offset of the advances. Offsets count from the start of the
    // record. The first entry has the empty rectangle and 0 for no advances; the second has its
    // string at 124 and one advance at 128.
    const UInt32 e0[10] = {5, 6, 2, strings, 0, 0, 0, UInt32(-1), UInt32(-1), 0};
    const UInt32 e1[10] = {7, 8, 1, strings + 4, 4, 1, 2, 3, 4, strings + 8};
    for (int i = 0; i < 10; ++i) Put32(b, 40 + 4 * i, e0[i]), Put32(b, 80 + 4 * i, e1[i]);
    // One word carries two UTF-16 units, the first in the low half, so the bytes read H 0 i 0.
    Put32(b, strings, 'H' | 'i' << 16);
    Put32(b, strings + 4, 'X');
    Put32(b, strings + 8, UInt32(-3));
    Put32(b, 4, UInt32(b.size()));
    return b;
}

// EMR_EXTTEXTOUTW as the WMF rewriting writes it: the string's bytes at 76
// and 16-bit advances after it (at an even offset).
std::vector<UInt8> WmfExtTextOutW(const std::vector<UInt8>& chars, const std::vector<Int16>& dx) {
    // Nineteen words make 76 bytes, which is where the string starts. The character count equals
    // the number of bytes here, although the type is that of the wide record; 0x3F800000 is 1.0 as
    // a float. The last word, at 72, is offDx and stays 0 when no advances are given.
    std::vector<UInt8> b = Words({84, 0, 0, 0, 0, 0, 2, 0x3F800000, 0x3F800000, 5, 6, UInt32(chars.size()), 76, 0,
                                  0, 0, 0, 0, 0});
    b.insert(b.end(), chars.begin(), chars.end());
    // Three characters end at 79, so one zero byte moves the advances to 80. offDx is taken after
    // this padding; taken before, it would point one byte too low.
    if (b.size() % 2) b.push_back(0);
    if (!dx.empty()) Put32(b, 72, UInt32(b.size()));
    // Low byte first, in two's complement: -6 becomes FA FF. The decoder has to extend the sign to
    // get -6 back and not 65530.
    for (Int16 v : dx) b.push_back(UInt8(v)), b.push_back(UInt8(UInt16(v) >> 8));
    while (b.size() % 4) b.push_back(0);
    // The size is written last, since the string, the advances and both paddings have changed the
    // length that Words recorded.
    Put32(b, 4, UInt32(b.size()));
    return b;
}

// Runs every supported text record type through DecodeTextRecord and compares the text, the
// advances and whether a rectangle was given. An empty inner list in dx stands for an item without
// advances, which must come out as an empty vector and not as zeros.
TEST(EmfFontText, RecordsLibuemfWritesDecodeWhole) {
    const std::vector<UInt16> hello = Utf16("Hello");
    struct Case {
        const char* name;
        std::vector<UInt8> bytes;
        bool from_wmf;
        UInt32 type;
        std::vector<std::string> texts;
        std::vector<std::vector<Int32>> dx;
        bool rect_given;
    } cases[] = {
        {"W with advances", ExtTextOutW(hello, 0, {10, 11, 12, 13, 14}), false, 84, {"Hello"},
         {{10, 11, 12, 13, 14}}, true},
        {"W without advances", ExtTextOutW(hello, 0, {}), false, 84, {"Hello"}, {{}}, true},
        {"W with ETO_PDY", ExtTextOutW(Utf16("ab"), U_ETO_PDY, {10, UInt32(-1), 20, UInt32(-2)}), false, 84, {"ab"},
         {{10, -1, 20, -2}}, true},
        {"W with ETO_NO_RECT", ExtTextOutW(Utf16("ab"), U_ETO_NO_RECT, {3, 4}, kNoRect), false, 84, {"ab"},
         {{3, 4}}, false},
        {"W with the empty rectangle", ExtTextOutW(Utf16("ab"), 0, {3, 4}, kNoRect), false, 84, {"ab"},
         {{3, 4}}, false},
        {"A", ExtTextOutA("\xE9t\xE9", {7, 8, 9}), false, 83, {"\xC3\xA9t\xC3\xA9"}, {{7, 8, 9}}, false},
        {"small chars, no rectangle", SmallTextOut({'a', 'b', 'c'}, 3, U_ETO_SMALL_CHARS | U_ETO_NO_RECT), false,
         108, {"abc"}, {{}}, false},
        {"small wide with rectangle", SmallTextOut({'a', 0, 'b', 0}, 2, 0), false, 108, {"ab"}, {{}}, true},
        {"poly W", PolyTextOutW(), false, 97, {"Hi", "X"}, {{}, {-3}}, false},
        // The rewriting writes a zero rectangle where the WMF record has none.
        {"W from WMF", WmfExtTextOutW({'A', 'B', 'C'}, {5, -6, 7}), true, 84, {"ABC"}, {{5, -6, 7}}, true},
        {"W from WMF, no advances", WmfExtTextOutW({'A', 'B'}, {}), true, 84, {"AB"}, {{}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // libuemf's own check wants the rectangle of EMR_SMALLTEXTOUT even
        // with ETO_NO_RECT, and knows no EMR_POLYTEXTOUT.
        if (c.type != 97 && !c.from_wmf && !(c.type == 108 && c.bytes[21] & 1)) {
            // The options of EMR_SMALLTEXTOUT start at byte 20, so bit 0 of byte 21 is option bit
            // 8, ETO_NO_RECT. Small records that have this bit set do not get here.
            EXPECT_TRUE(UemfSafe(c.bytes));
        }
        EmfTextRecord out;
        // The flag has to come from the caller: a rewritten WMF record has the same type 84, but
        // its string is bytes and its advances are 16 bits wide. Reading it with the wrong flag
        // would mix up both.
        ASSERT_TRUE(DecodeTextRecord(EmfRecord(c.bytes.data(), c.bytes.size()), c.from_wmf, out));
        EXPECT_EQ(out.type, c.type);
        ASSERT_EQ(out.items.size(), c.texts.size());
        for (UInt64 i = 0; i < c.texts.size(); ++i) {
            // In the 8-bit case each byte E9 becomes U+00E9, which is C3 A9 in UTF-8.
            EXPECT_EQ(ItemText(out.items[i]).ConvertToUtf8(), c.texts[i]);
            EXPECT_EQ(out.items[i].dx, c.dx[i]);
        }
        // The two poly entries differ, one with the empty rectangle and one with a real one, so a
        // single expected flag cannot describe them.
        if (c.type != 97) {
            EXPECT_EQ(out.items[0].rect_given, c.rect_given);
        }
    }
}

// Checks the scalar fields that the table test leaves out. The values in the builders are
// distinct, so a field read from a neighbouring offset shows up.
TEST(EmfFontText, FieldsOfTheRecord) {
    const std::vector<UInt8> w = ExtTextOutW(Utf16("Hi"), U_ETO_OPAQUE, {1, 2});
    EmfTextRecord out;
    ASSERT_TRUE(DecodeTextRecord(EmfRecord(w.data(), w.size()), false, out));
    EXPECT_EQ(out.graphics_mode, 2u);
    EXPECT_EQ(out.ex_scale, 1.5f);
    EXPECT_EQ(out.ey_scale, 2.5f);
    EXPECT_EQ(out.bounds[2], 300);
    // This refers into out.items, so it is used up before the second decode below refills the
    // vector.
    const EmfTextItem& item = out.items[0];
    EXPECT_EQ(item.ref_x, 100);
    EXPECT_EQ(item.ref_y, 200);
    EXPECT_EQ(item.options, UInt32(U_ETO_OPAQUE));
    EXPECT_EQ(item.rect[0], 10);
    EXPECT_EQ(item.rect[3], 60);
    EXPECT_TRUE(item.wide);
    // The same out is decoded into again. Item 0 must then be the small record's, which shows that
    // a decode replaces the earlier items and does not append. ETO_NO_RECT is absent, so the
    // rectangle is expected too.
    const std::vector<UInt8> s = SmallTextOut({'a'}, 1, U_ETO_SMALL_CHARS);
    ASSERT_TRUE(DecodeTextRecord(EmfRecord(s.data(), s.size()), false, out));
    EXPECT_EQ(out.items[0].ref_x, 30);
    EXPECT_EQ(out.items[0].ref_y, 40);
    EXPECT_EQ(out.items[0].rect[2], 3);
}

// Counts and offsets that reach past the record: a 32-bit product or sum
// wraps to a small value, so each of these passes a check done in 32 bits.
TEST(EmfFontText, CountsAndOffsetsPastTheRecordAreRefused) {
    // The five advances take 20 bytes. The case that sets offDx to size - 8 leaves room for two of
    // them and has to be refused, though the offset itself lies inside the record.
    const std::vector<UInt8> base = ExtTextOutW(Utf16("Hello"), 0, {1, 2, 3, 4, 5});
    // Patches words by byte offset in a copy of the record, since b is taken by value. base, poly
    // and small thus stay intact for the next case.
    auto with = [&](std::vector<std::pair<UInt64, UInt32>> fields, std::vector<UInt8> b) {
        for (auto& f : fields) Put32(b, f.first, f.second);
        return b;
    };
    // Byte offsets in a text record that has its rectangle. The wrapping values, in 32 bits:
    // 0x80000002 * 2 gives 4, 0xFFFFFFFE + 2 gives 0, and 0xFFFFFFF8 + 4 * 5 gives 12. Each of
    // these would look like a small, valid extent.
    const UInt64 n_chars = 44, off_string = 48, options = 52, off_dx = 72;
    // The poly cases patch the count at 36 and the second entry, which starts at 80: its character
    // count is at 88 and its offDx at 116. For the count, 0x06666667 * 40 is 2^32 + 24, so in 32
    // bits the entries would seem to need just 24 bytes.
    std::vector<UInt8> poly = PolyTextOutW();
    // Its four characters end at byte 40. A count of 9 then needs 45 bytes, and 3 wide characters
    // need 42. In the case without ETO_NO_RECT the count is set to 0, so that the rectangle, which
    // would end at 52, is the one thing that does not fit.
    std::vector<UInt8> small = SmallTextOut({'a', 'b', 'c', 'd'}, 4, U_ETO_SMALL_CHARS | U_ETO_NO_RECT);
    // Every entry of a poly record naming the whole record as its string:
    // within the record, yet far more text than the record holds.
    std::vector<UInt8> repeated = Words({97, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    const UInt32 entries = 20000;
    // This is the final size in bytes: 40 + 40 * 20000 = 800040. Each entry claims half as many
    // units, 400020, from offset 0, so its string ends exactly at the end of the record and passes
    // a bounds check on its own.
    const UInt32 chars = UInt32(40 + 40 * UInt64(entries));
    Put32(repeated, 36, entries);
    for (UInt32 i = 0; i < entries; ++i) {
        const UInt32 e[10] = {0, 0, chars / 2, 0, 0, 0, 0, UInt32(-1), UInt32(-1), 0};
        for (int k = 0; k < 10; ++k) Put32(repeated, 40 + 40 * UInt64(i) + 4 * k, e[k]);
    }
    Put32(repeated, 4, UInt32(repeated.size()));

    // All these records must be refused as a whole. from_wmf is set for the two WMF cases, whose
    // extents are one byte for a character and two for an advance: 4 characters want 8 bytes of
    // advances where the record has 4 left.
    const struct Case {
        const char* name;
        std::vector<UInt8> bytes;
        bool from_wmf;
    } cases[] = {
        {"nChars * 2 wraps", with({{n_chars, 0x80000002u}}, base), false},
        {"nChars past the end", with({{n_chars, 100}}, base), false},
        {"offString past the end", with({{off_string, 0xFFFFFFF0u}}, base), false},
        {"offString + 2 nChars wraps", with({{off_string, 0xFFFFFFFEu}, {n_chars, 1}}, base), false},
        {"offDx past the end", with({{off_dx, UInt32(base.size() - 8)}}, base), false},
        {"offDx + 4 nChars wraps", with({{off_dx, 0xFFFFFFF8u}}, base), false},
        {"ETO_PDY asks twice the advances", with({{options, U_ETO_PDY}}, base), false},
        {"WMF bytes past the end", with({{n_chars, 200}}, WmfExtTextOutW({'A'}, {1})), true},
        {"WMF advances past the end", with({{n_chars, 4}}, WmfExtTextOutW({'A', 'B', 'C', 'D'}, {1})), true},
        {"cStrings * 40 wraps", with({{36, 0x06666667u}}, poly), false},
        {"cStrings past the end", with({{36, 3}}, poly), false},
        {"poly string past the end", with({{40 + 40 + 8, 50}}, poly), false},
        {"poly advances past the end", with({{40 + 40 + 36, 0xFFFFFFFCu}}, poly), false},
        {"small chars past the end", with({{16, 9}}, small), false},
        {"small wide chars past the end", with({{16, 3}, {20, U_ETO_NO_RECT}}, small), false},
        {"small without its rectangle", with({{20, U_ETO_SMALL_CHARS}, {16, 0}, {4, 40}}, small), false},
        {"poly entries all naming one big string", repeated, false},
        {"record shorter than its fields", with({{4, 40}}, base), false},
        {"size past the buffer", with({{4, UInt32(base.size() + 4)}}, base), false},
        {"another type", with({{0, 85}}, base), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmfTextRecord out;
        EXPECT_FALSE(DecodeTextRecord(EmfRecord(c.bytes.data(), c.bytes.size()), c.from_wmf, out));
    }
    // The entries ask for 20000 * 400020 = 8000400000 units together, more than 32 bits hold,
    // hence the 64-bit product. If the limit is ever raised above this, the repeated record no
    // longer tests it and needs more entries.
    EXPECT_GT(UInt64(entries) * (chars / 2), Limits::kMaxTextUnitsPerRecord);
}

// With a count of 0 the string offset is never followed, so even 0xFFFFFFFF there must not get the
// record refused. Offsets 44 and 48 are the character count and offString.
TEST(EmfFontText, EmptyStringsNeedNoOffsets) {
    std::vector<UInt8> b = ExtTextOutW(Utf16("a"), 0, {});
    Put32(b, 44, 0);
    Put32(b, 48, 0xFFFFFFFFu);
    EmfTextRecord out;
    ASSERT_TRUE(DecodeTextRecord(EmfRecord(b.data(), b.size()), false, out));
    EXPECT_TRUE(out.items[0].units.empty());
}

// ------------------------------------------------------------- text of WMF pictures

class EmfFontWmfText : public ::testing::Test {
protected:
    // Loaded once for the whole suite and freed after its last test. A decoder must therefore be
    // created and used inside a test, as the one below is.
    static void SetUpTestSuite() { LoadBuiltInResourceDoc(); }
    static void TearDownTestSuite() { FreeResourceDoc(); }
};

TEST_F(EmfFontWmfText, FarEastBytesGoThroughTheCMapOfTheCharacterSet) {
    // The second expected string is split in front of b because a hex escape takes in all hex
    // digits that follow it: \x82b would be read as one escape. In that case 0x82 leads a two-byte
    // character, while A and b stand alone.
    const struct Case {
        UInt8 charset;
        std::vector<UInt8> bytes;
        std::string utf8;
    } cases[] = {
        {128, {0x82, 0xA0}, "\xE3\x81\x82"},                  // Shift-JIS hiragana A
        {128, {'A', 0x82, 0xA0, 'b'}, "A\xE3\x81\x82" "b"},    // single-byte characters between
        {129, {0xB0, 0xA1}, "\xEA\xB0\x80"},                  // UHC: U+AC00
        {134, {0xB0, 0xA1}, "\xE5\x95\x8A"},                  // GBK: U+554A
        {136, {0xA4, 0x40}, "\xE4\xB8\x80"},                  // Big5: U+4E00
        {0, {0x41, 0xE9}, "A\xC3\xA9"},                        // other sets: each byte one character
        {128, {'A'}, "A"},                                    // one byte: kept
    };
    // One decoder serves all cases, going from set 128 through others and back to 128. Whatever it
    // keeps from one character set must not affect the next.
    EmfWmfTextDecoder decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.charset));
        EXPECT_EQ(decoder.Decode(c.bytes, c.charset).ConvertToUtf8(), c.utf8);
    }
    EXPECT_STREQ(WmfCharsetCMapName(128), "90ms-RKSJ-UCS2");
    EXPECT_STREQ(WmfCharsetCMapName(2), "Identity-H");
}

// The expected values follow from a block base of 0xEE00 for Wingdings: A is 0x41 and becomes
// 0xEE41, while U+F021 keeps its low byte and becomes 0xEE21. U+20AC lies in neither source range
// and stays. A base of 0 leaves the text as it was.
TEST(EmfFontSymbol, SymbolFontsMoveCharactersIntoTheirBlock) {
    UString text = UString::FromStdStringUtf8("A\xEF\x80\xA1\xE2\x82\xAC");  // A, U+F021, U+20AC
    MapSymbolText(text, FT::GetSymbolFontPUABase(StringRef("Wingdings")));
    ASSERT_EQ(text.GetLength(), 3);
    EXPECT_EQ(text.GetAt(0), 0xEE41);
    EXPECT_EQ(text.GetAt(1), 0xEE21);
    EXPECT_EQ(text.GetAt(2), 0x20AC);
    UString plain = UString::FromStdStringUtf8("A");
    MapSymbolText(plain, 0);
    EXPECT_EQ(plain.GetAt(0), 'A');
}

// ------------------------------------------------------------- fonts

// The process-wide FreeType library and the standard width tables: what
// initialisation gives the font layer.
class EmfFontManager : public PDF::testing::SubstEnvironment {
protected:
    static Common::CountedRef<SDF::SDFLinarDoc> NewDoc() {
        return Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    }
    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // scratch document and no fonts from an earlier test.
    Common::CountedRef<SDF::SDFLinarDoc> m_doc = NewDoc();
    SDF::SDFDoc& Doc() { return *m_doc; }
};

// Sets the fields that tell fonts apart, plus the height. The others keep the defaults of
// EmfLogFont until a test assigns them.
EmfLogFont Logical(const char* face, Int32 weight, UInt8 italic, UInt8 charset, Int32 height = 12) {
    EmfLogFont f;
    f.face_name = UString::FromStdStringUtf8(face);
    f.weight = weight;
    f.italic = italic;
    f.charset = charset;
    f.height = height;
    return f;
}

// LoadGdiLogfont returns an entry by value that names its font by index in the manager. Entries
// for the same request share an index, and Count grows just when a new font is made.
TEST_F(EmfFontManager, OneFontPerLogicalFontAndGlyphMode) {
    EMF_FontManager fonts;
    const EmfFontEntry arial = LoadGdiLogfont(fonts, Doc(), Logical("Arial", 400, 0, 0));
    EXPECT_EQ(fonts.Count(), 1u);
    ASSERT_NE(fonts.Get(arial.font_index), nullptr);
    EXPECT_FALSE(fonts.Get(arial.font_index)->font.IsEmpty());
    // Repeats, also of other heights, escapements and decorations: the
    // font request is the same, so is the font.
    for (int i = 0; i < 50; ++i) {
        // Heights run from 10 to 59, escapements from 0 to 490, and underlining alternates. If one
        // of these became part of the lookup key, Count would rise above 1.
        EmfLogFont again = Logical("Arial", 400, 0, 0, 10 + i);
        again.escapement = 10 * i;
        again.underline = UInt8(i % 2);
        EXPECT_EQ(LoadGdiLogfont(fonts, Doc(), again).font_index, arial.font_index);
    }
    EXPECT_EQ(fonts.Count(), 1u);
    // Each field the request reads makes another font.
    const EmfLogFont others[] = {Logical("Arial", 700, 0, 0), Logical("Arial", 400, 1, 0),
                                 Logical("Arial", 400, 0, 128), Logical("Courier New", 400, 0, 0)};
    // Each new index is compared with all earlier ones, not just with the first, so two of the
    // variants sharing a font would be noticed.
    std::vector<UInt32> seen = {arial.font_index};
    for (const EmfLogFont& f : others) {
        const UInt32 index = LoadGdiLogfont(fonts, Doc(), f).font_index;
        for (UInt32 s : seen) EXPECT_NE(index, s);
        seen.push_back(index);
    }
    EXPECT_EQ(fonts.Count(), 5u);
    // A second pass over the four variants has to find them all again, which leaves the count at 1
    // + 4 = 5.
    for (const EmfLogFont& f : others) LoadGdiLogfont(fonts, Doc(), f);
    EXPECT_EQ(fonts.Count(), 5u);
    // Another document: its own font.
    auto other_doc = NewDoc();
    // The document is part of the key: an equal request for another document must not return a
    // font that belongs to the first.
    EXPECT_NE(LoadGdiLogfont(fonts, *other_doc, Logical("Arial", 400, 0, 0)).font_index, arial.font_index);
    EXPECT_EQ(fonts.Count(), 6u);
}

// ReloadForGlyphMode changes the entry in place, giving it the font that fits the record's
// options. Both fonts stay in the manager, so going back and forth costs a lookup and no new font.
TEST_F(EmfFontManager, GlyphIndexModeHasItsOwnFontOnce) {
    EMF_FontManager fonts;
    EmfFontEntry entry = LoadGdiLogfont(fonts, Doc(), Logical("Arial", 400, 0, 0));
    // Kept aside because the reload overwrites font_index in the entry.
    const UInt32 text_font = entry.font_index;
    ReloadForGlyphMode(fonts, Doc(), entry, kEtoGlyphIndex);
    EXPECT_EQ(entry.glyph_mode, 1);
    EXPECT_NE(entry.font_index, text_font);
    const UInt32 glyph_font = entry.font_index;
    EXPECT_EQ(fonts.Get(glyph_font)->glyph_mode, 1);
    // Comparing the implementations as well rules out two slots that hold the same font object.
    EXPECT_NE(fonts.Get(glyph_font)->font.GetImpl(), fonts.Get(text_font)->font.GetImpl());
    // Alternating records switch between the two fonts without new ones.
    for (int i = 0; i < 20; ++i) {
        // The entry arrives in glyph mode, so i = 0 already switches it back to the text font;
        // after that odd steps ask for glyph indices and even ones for text.
        ReloadForGlyphMode(fonts, Doc(), entry, (i % 2) ? UInt32(kEtoGlyphIndex) : 0u);
        EXPECT_EQ(entry.font_index, (i % 2) ? glyph_font : text_font);
    }
    // A separate entry with another height has to end up on the same glyph font, so the glyph-mode
    // font is shared between entries and not tied to the one that first asked for it.
    EmfFontEntry second = LoadGdiLogfont(fonts, Doc(), Logical("Arial", 400, 0, 0, 30));
    ReloadForGlyphMode(fonts, Doc(), second, kEtoGlyphIndex);
    EXPECT_EQ(second.font_index, glyph_font);
    EXPECT_EQ(second.height, 30);  // the entry's other fields stay
    EXPECT_EQ(fonts.Count(), 2u);
}

// Angles arrive in tenths of a degree and are stored in degrees. The escapement also changes its
// sign, 900 to -90, while the orientation keeps it, -450 to -45. The height loses its sign, -24 to
// 24. The text matrix relies on the escapement's reversed sign.
TEST_F(EmfFontManager, EntryFieldsOfTheLogicalFont) {
    EMF_FontManager fonts;
    EmfLogFont f = Logical("Arial", 400, 0, 134, -24);
    f.escapement = 900;
    f.orientation = -450;
    f.underline = 1;
    f.strike_out = 2;  // only 1 means strike-out
    f.clip_precision = 64;
    const EmfFontEntry e = LoadGdiLogfont(fonts, Doc(), f);
    EXPECT_EQ(e.height, 24);
    EXPECT_EQ(e.escapement, -90);
    EXPECT_EQ(e.orientation, -45);
    EXPECT_TRUE(e.underline);
    EXPECT_FALSE(e.strike_out);
    EXPECT_EQ(e.clip_precision, 64u);
    EXPECT_EQ(e.charset, 134);
    EXPECT_EQ(e.glyph_mode, 0);
    EXPECT_EQ(e.underline_thickness, 0);
    // The default font: bold, so a face of regular weight is emboldened.
    const EmfLogFont d = DefaultLogFont();
    // The face name is empty, yet loading this font must still give a usable one, as the check on
    // the manager's font shows.
    EXPECT_EQ(d.height, 14);
    EXPECT_EQ(d.weight, 700);
    EXPECT_EQ(d.pitch_and_family, 0x22);
    EXPECT_TRUE(d.face_name.Empty());
    const EmfFontEntry de = LoadGdiLogfont(fonts, Doc(), d);
    EXPECT_EQ(de.height, 14);
    EXPECT_FALSE(fonts.Get(de.font_index)->font.IsEmpty());
}

// Goes through the whole path from record bytes to a loaded entry. handle and entry are outputs
// that each successful load fills in again.
TEST_F(EmfFontManager, FontRecordLoadsWithAWarningForADesignVector) {
    EMF_FontManager fonts;
    std::vector<UInt8> bytes = FontRecord(7, LogFont("Arial", -20, 0, 400, 0));
    UInt32 handle = 0;
    EmfFontEntry entry;
    {
        // The capture lives in a block of its own, so the second part counts its warnings from
        // zero.
        Common::WarningCapture warnings;
        ASSERT_TRUE(LoadExtCreateFontIndirectW(EmfRecord(bytes.data(), bytes.size()), fonts, Doc(), handle, entry));
        EXPECT_EQ(warnings.Count(), 0u);
    }
    EXPECT_EQ(handle, 7u);
    EXPECT_EQ(entry.height, 20);
    bytes.resize(12 + 348 + 12, 0);
    Put32(bytes, 4, UInt32(bytes.size()));
    // One axis is enough for the warning. The vector's first word is still zero from the resize,
    // so the expected warning does not depend on it.
    Put32(bytes, 12 + 348 + 4, 1);
    {
        Common::WarningCapture warnings;
        ASSERT_TRUE(LoadExtCreateFontIndirectW(EmfRecord(bytes.data(), bytes.size()), fonts, Doc(), handle, entry));
        EXPECT_EQ(warnings.Count(), 1u);
        EXPECT_TRUE(warnings.Contains("EXTCREATEFONTINDIRECT has DesignVector data."));
    }
    // The second load made no new font: a design vector is reported but does not become part of
    // the font request.
    EXPECT_EQ(fonts.Count(), 1u);
    // 60 bytes end inside the face name, well short of the 104 that the short form needs, so the
    // load must fail.
    bytes.resize(60);
    Put32(bytes, 4, 60);
    EXPECT_FALSE(LoadExtCreateFontIndirectW(EmfRecord(bytes.data(), bytes.size()), fonts, Doc(), handle, entry));
}

// ------------------------------------------------------------- geometry

TEST(EmfFontGeometry, BoxAndOffsetsFromTheAdvances) {
    EmfTextBox box;
    std::vector<EmfGlyphOffset> offsets;
    TextBoxAndOffsets(20, 800, 200, 3, {10, 20, 30}, 0, 2, 3, box, offsets);
    EXPECT_DOUBLE_EQ(box.top, 16);
    EXPECT_DOUBLE_EQ(box.bottom, -4.25);
    EXPECT_DOUBLE_EQ(box.right, 60);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_DOUBLE_EQ(offsets[2].x, 60);
    EXPECT_DOUBLE_EQ(offsets[2].y, 0);
    // ETO_PDY: (dx, dy) pairs; with fewer advances than codes only those there.
    TextBoxAndOffsets(20, 800, 200, 4, {10, -1, 20, -2}, kEtoPdy, 2, 3, box, offsets);
    // Four values are two pairs, so four codes get just two offsets. The dx values 10 and 20 make
    // up the width of 30; the second offset is 20 * 2 = 40 and -2 * 3 = -6.
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_DOUBLE_EQ(box.right, 30);
    EXPECT_DOUBLE_EQ(offsets[1].x, 40);
    EXPECT_DOUBLE_EQ(offsets[1].y, -6);
    TextBoxAndOffsets(20, 800, 200, 1, {10, 20, 30}, 0, 1, 1, box, offsets);
    // The reverse case: surplus advances are ignored, one code giving one offset.
    EXPECT_EQ(offsets.size(), 1u);
    // An odd advance count with ETO_PDY reads nothing past the array.
    TextBoxAndOffsets(20, 800, 200, 9, {10, -1, 20}, kEtoPdy, 1, 1, box, offsets);
    // The third value starts a second pair that has no dy. The pair still counts, with 0 in the
    // missing place.
    ASSERT_EQ(offsets.size(), 2u);
    EXPECT_DOUBLE_EQ(offsets[1].y, 0);
}

// Left and top are the default with no bits set. Centring moves the text back by half the box
// width of 100 and right alignment by all of it. Top alignment shifts y by 20 * 800 / 1000 = 16;
// baseline and bottom both leave it at 0.
TEST(EmfFontGeometry, AlignmentAndEscapement) {
    EmfTextBox box;
    box.left = 0;
    box.right = 100;
    const struct {
        UInt32 align;
        double x, y;
    } cases[] = {
        {0, 0, 16},           // left, top
        {kTaCenter, -50, 16}, // centre
        {kTaRight, -100, 16},
        {kTaBaseline, 0, 0},
        {kTaBottom | kTaCenter, -50, 0},
        {kTaBaseline | kTaRight | 1, -100, 0},  // TA_UPDATECP plays no part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.align);
        const EmfGlyphOffset o = AlignmentOffset(c.align, box, 20, 800);
        EXPECT_DOUBLE_EQ(o.x, c.x);
        EXPECT_DOUBLE_EQ(o.y, c.y);
    }
    // Just the sign of the second argument matters in these cases: a negative one turns the
    // escapement round, zero and positive ones leave it.
    EXPECT_EQ(RecordEscapement(-90, 10), -90);
    EXPECT_EQ(RecordEscapement(-90, -10), 90);
    EXPECT_EQ(RecordEscapement(-90, 0), -90);
}

TEST(EmfFontGeometry, PlacementOfTheGlyphs) {
    const UString text = UString::FromStdStringUtf8("a b");
    const UString symbol = UString::FromStdStringUtf8("\xEE\x80\x81x");  // U+E001
    const std::vector<EmfGlyphOffset> even = {{5, 0}, {5, 0}, {5, 0}};
    // Index 1 is the space in "a b". Its 30 exceeds the limit of 2 * 10 = 20, while the 5 in the
    // even list does not.
    const std::vector<EmfGlyphOffset> wide_space = {{5, 0}, {30, 0}, {5, 0}};
    const std::vector<EmfGlyphOffset> two = {{5, 0}, {5, 0}};
    using P = EmfTextPlacement;
    // The table also fixes the order of the decisions. Fewer offsets than codes gives one run even
    // in mode 2, so that check outranks the mode; a wide space in mode 2 still gives per-glyph
    // placement, so the mode outranks the space. Private-use codes matter for the family Symbol
    // and not for Wingdings.
    const struct {
        const char* name;
        const UString* codes;
        const std::vector<EmfGlyphOffset>* offsets;
        bool from_wmf;
        UInt32 mode;
        const char* family;
        P expected;
    } cases[] = {
        {"advanced mode", &text, &even, false, 2, "Arial", P::kPerGlyph},
        {"from a WMF", &text, &even, true, 1, "Arial", P::kPerGlyph},
        {"compatible, even advances", &text, &even, false, 1, "Arial", P::kOneRun},
        {"compatible, a wide space", &text, &wide_space, false, 1, "Arial", P::kGlyphByGlyph},
        {"a wide space, advanced mode", &text, &wide_space, false, 2, "Arial", P::kPerGlyph},
        {"fewer offsets than codes", &text, &two, false, 2, "Arial", P::kOneRun},
        {"Symbol private-use codes", &symbol, &two, false, 1, "Symbol", P::kGlyphByGlyph},
        {"other family, private-use codes", &symbol, &two, false, 1, "Wingdings", P::kOneRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // sx 2, height 10: a space advancing more than 20 breaks the run.
        EXPECT_EQ(ChooseTextPlacement(*c.codes, *c.offsets, c.from_wmf, c.mode, 2, 10, c.family), c.expected);
    }
    // With these arguments x comes out 3 below 100 / 2, and the offset's y of 10 does not enter
    // the step.
    const EmfGlyphOffset step = GlyphByGlyphStep({100, 10}, 2, 0);
    EXPECT_DOUBLE_EQ(step.x, 47);
    EXPECT_DOUBLE_EQ(step.y, 0);
}

TEST(EmfFontGeometry, TextMatrix) {
    const Common::Matrix2D id;
    // Escapement 900 (entry -90): the baseline runs up the page.
    Common::Matrix2D m = TextMatrix(50, 60, 100, 100, -90, id, false, {0, 0});
    // Mult changes its arguments in place, so x and y go in as a point and come out transformed.
    // The point (1, 0) on the baseline lands one unit above the origin (50, 60). The comparison
    // has a tolerance because the cosine of 90 degrees is not exactly 0 in floating point.
    double x = 1, y = 0;
    m.Mult(x, y);
    EXPECT_NEAR(x, 50, 1e-12);
    EXPECT_NEAR(y, 61, 1e-12);
    // The offset goes in before the rotation, y negated; the frame's aspect
    // scales y.
    m = TextMatrix(0, 0, 200, 100, 0, id, false, {-5, 3});
    // The origin picks out the translation alone. The frame is 200 by 100, so y is scaled by 2:
    // the offset 3 becomes -3 * 2 = -6, while x stays at -5.
    x = 0, y = 0;
    m.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, -5);
    EXPECT_DOUBLE_EQ(y, -6);
    // A frame of height 0 or a non-finite size leaves the scale 1.
    for (double h : {0.0, -1.0, std::nan("")}) {
        // Dividing by such a height would put an infinity, a negative scale or a NaN into the
        // matrix. With scale 1 the offset 2 simply turns into a vertical translation of -2.
        m = TextMatrix(0, 0, 100, h, 0, id, false, {0, 2});
        EXPECT_TRUE(std::isfinite(m.d) && std::isfinite(m.v)) << h;
        EXPECT_DOUBLE_EQ(m.v, -2);
    }
    // A rotating world transform: the text matrix takes its rotation out
    // (inverse of the rotation part; the stretch of a turn is the identity).
    const Common::Matrix2D world = Common::Matrix2D::RotationMatrixDegrees(30);
    // Frame, escapement and offset are all neutral here, so the whole result is the correction for
    // the world transform. Only the four linear terms are compared.
    m = TextMatrix(0, 0, 1, 1, 0, world, true, {0, 0});
    const Common::Matrix2D expected = Common::Matrix2D::RotationMatrixDegrees(30).Inverse();
    EXPECT_NEAR(m.a, expected.a, 1e-9);
    EXPECT_NEAR(m.b, expected.b, 1e-9);
    EXPECT_NEAR(m.c, expected.c, 1e-9);
    EXPECT_NEAR(m.d, expected.d, 1e-9);
    // Not asked for, or the identity: nothing changes.
    EXPECT_EQ(TextMatrix(0, 0, 1, 1, 0, world, false, {0, 0}), id);
    EXPECT_EQ(TextMatrix(0, 0, 1, 1, 0, id, true, {0, 0}), id);
    // A world transform with a NaN and an infinity has no usable inverse. It is ignored even
    // though the correction is asked for, and the result equals the identity exactly.
    const Common::Matrix2D broken(std::nan(""), 0, 0, HUGE_VAL, 0, 0);
    EXPECT_EQ(TextMatrix(0, 0, 1, 1, 0, broken, true, {0, 0}), id);
}

}  // namespace
}  // namespace kzr::PDF::EMF
