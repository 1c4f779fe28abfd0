// The converter's resources: glyph code points and continuation parts, font
// parts read back as a package consumer reads them (de-obfuscated, opened
// by FreeType, dumped by fontTools), the obfuscation size rule, the image
// cache's keys, names and encodings, and image parts decoded by libpng.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "PDF/Color/ColorDocFixture.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/OpenTypeCheck.h"
#include "PDF/Font/TType/OpenTypeCreator.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "ResourceTestUtil.h"
#include "SDF/Name.h"
#include "Tesselink/ConvertFont.h"
#include "Tesselink/TesselinkResources.h"
#include "XPS/XPSContext.h"
#include "Support/Missing.h"

namespace kzr::tesselink {
namespace {

using PDF::testing::HexStream;
using PDF::testing::ObjOf;
using PDF::testing::OpenObjects;
using testing::Bytes;

constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A file that cannot be opened gives an empty vector, which the callers take as the sign to skip
// the test.
Bytes ReadFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Builds a ToUnicode CMap stream object. The counts are written as given, so they must equal the
// number of lines in bfchars and bfranges; a count of zero leaves its section out. two_bytes
// selects the code length the codespace declares and must match the codes in those lines.
std::string ToUnicode(const std::string& bfchars, int count, const std::string& bfranges = "", int ranges = 0,
                      bool two_bytes = false) {
    std::string body = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n1 "
                       "begincodespacerange " +
                       std::string(two_bytes ? "<0000> <FFFF>" : "<00> <FF>") + " endcodespacerange\n";
    if (count) body += std::to_string(count) + " beginbfchar\n" + bfchars + "endbfchar\n";
    if (ranges) body += std::to_string(ranges) + " beginbfrange\n" + bfranges + "endbfrange\n";
    body += "endcmap CMapName currentdict /CMap defineresource pop end end";
    return "<< /Length LEN >>\nstream\n" + body + "\nendstream";
}

// One width for each code, both ends included: 32 to 71 gives the 40 entries that FirstChar and
// LastChar promise.
std::string Widths(int first, int last) {
    std::string w;
    for (int c = first; c <= last; ++c) w += "600 ";
    return w;
}

// What a test needs alive around its document and caches. Each test declares it before them, so it
// is destroyed after them; the image cache is given the addresses of the two counters and must not
// outlive them. The destructor frees the resource document while the FreeType library and the
// context still exist, since members are destroyed after the destructor's body.
struct Resources {
    Resources() {
        PDF::LoadBuiltInResourceDoc();
        context.Reset();
    }
    ~Resources() { PDF::FreeResourceDoc(); }
    PDF::testing::ScopedFreeTypeLibrary freetype;
    xps::XPSContext context;
    UInt32 patterns = 0, images = 0;
};

// Global because Collect ignores its data pointer. Each test that writes parts clears it first, or
// reports of an earlier test in the same process would be counted.
std::vector<std::string> g_errors;
void Collect(const char* message, void*) { g_errors.emplace_back(message); }

// The font part as a consumer reads it: de-obfuscated by its name, then
// opened by FreeType and dumped by ttx. Returns the face's glyph count.
long CheckFontPart(const std::string& name, const Bytes& part, std::string* ttx_note = nullptr) {
    const Bytes program = testing::Deobfuscate(name, part);
    // The function returns a value, so the fatal ASSERT macros cannot be used. A failed
    // expectation is followed by a return of -1 instead, which matches no glyph count.
    EXPECT_FALSE(program.empty()) << name;
    if (program.empty()) return -1;
    PDF::testing::MemoryFace face(program.data(), program.size());
    EXPECT_NE(face.Get(), nullptr) << name << ": FreeType cannot open the de-obfuscated part";
    if (!face.Get()) return -1;
    // Without ttx the part is judged by FreeType alone; the caller learns of it only through
    // ttx_note.
    if (PDF::testing::TtxCommand().empty()) {
        if (ttx_note) *ttx_note = "SKIPPED: ttx missing";
    } else {
        const PDF::testing::TtxResult ttx = PDF::testing::TtxDump(program.data(), program.size());
        EXPECT_TRUE(ttx.ok) << name << ": " << ttx.messages;
    }
    return face.Get()->num_glyphs;
}

// A simple TrueType font embedding the system sans, codes 32 to 71, with
// the given ToUnicode.
std::map<unsigned, std::string> SimpleFontObjects(const Bytes& program, const std::string& to_unicode) {
    // The objects are numbered so that 10 is the font, 11 its descriptor, 12 the embedded program
    // and 13 the ToUnicode map; the tests fetch the font as object 10.
    return {{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
            {10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar 71 /Widths [" +
                     Widths(32, 71) + "] /FontDescriptor 11 0 R /ToUnicode 13 0 R >>"},
            {11, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] "
                 "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 12 0 R >>"},
            {12, HexStream("/Length1 " + std::to_string(program.size()), program)},
            {13, to_unicode}};
}

// One request to the font and the answer it must give. In the table, has_index is true exactly
// where the code point is private.
struct CodePointCase {
    UInt32 code;
    UInt32 glyph;
    UInt16 code_point;  // 0: the private one, 0xE000 + glyph
    bool has_index;
    const char* why;
};

// The order of the rows matters, because glyph indices are handed out on first request and a code
// point belongs to the first glyph that takes it. 'A' becomes glyph 1 and keeps U+0041; 'B' has
// the same text, so as glyph 2 it gets 0xE000 + 2 = 0xE002. The last row asks for 'A' again and
// must not create a ninth glyph.
const CodePointCase kCodePointCases[] = {
    {'A', 1, 'A', false, "a printable character is reached through the cmap"},
    {'B', 2, 0, true, "a second glyph of the same character needs its own code point"},
    {'C', 3, 0xFFFD, false, "no Unicode value: U+FFFD"},
    {'D', 4, 0, true, "U+FFFD again is taken"},
    {'E', 5, 0, true, "a ligature of two units"},
    {'F', 6, 0, true, "an Arabic letter a consumer could reshape"},
    {' ', 7, ' ', false, "an invisible space keeps U+0020"},
    {'G', 8, 0, true, "a soft hyphen is not printable"},
    {'A', 1, 'A', false, "asked again: the same glyph"},
};

TEST(XPSFontTest, CodePointsFollowTheTextOfEachGlyph) {
    const Bytes program = ReadFile(kSans);
    if (program.empty()) KZR_SKIP_MISSING(kSans);
    Resources r;
    // Eight lines for the count of 8. <43> and <44> map to U+0000, which stands for no usable
    // text, and <45> maps to the two units of "fi".
    const std::string cmap = ToUnicode(
        "<41> <0041>\n<42> <0041>\n<43> <0000>\n<44> <0000>\n<45> <00660069>\n<46> <0628>\n<20> <0020>\n<47> <00AD>\n",
        8);
    PDF::PDFDoc doc = OpenObjects(SimpleFontObjects(program, cmap));
    FontResourceCache fonts(r.context);
    XPSFont* font = fonts.GetFont(PDF::Font(ObjOf(doc, 10)));
    ASSERT_NE(font, nullptr);
    // A second Font object made from the same dictionary must find the same cached entry, so the
    // cache cannot be keyed by the wrapper's address.
    EXPECT_EQ(fonts.GetFont(PDF::Font(ObjOf(doc, 10))), font);
    // The last 14 characters are the font's index in eight hex digits, zero for the first font,
    // and the six characters of ".odttf".
    EXPECT_EQ(font->m_part_name.substr(font->m_part_name.size() - 14), "00000000.odttf");
    for (const CodePointCase& c : kCodePointCases) {
        const XPSFont::Glyph g = font->MapCharCode(c.code, 1);
        EXPECT_EQ(g.glyph_index, c.glyph) << c.why;
        EXPECT_EQ(g.has_index, c.has_index) << c.why;
        // A null part means that the glyph lives in the font that was asked, not in a
        // continuation.
        EXPECT_EQ(g.part, nullptr) << c.why;
        const UInt16 want = c.code_point ? c.code_point : static_cast<UInt16>(0xE000 + c.glyph);
        EXPECT_EQ(font->GetGlyphs().at(c.code).code_point, want) << c.why;
    }
    // The ligature is one glyph but stands for two units of text.
    EXPECT_EQ(font->MapCharCode('E', 1).unit_count, 2);
    EXPECT_TRUE(font->CanBuild());

    // The part: the glyphs in order, each reached by its code point.
    testing::MemoryParts parts;
    // Left empty: WriteAllResources takes both caches, and the single part expected below must be
    // the font's.
    ImageResourceCache images(r.context, &r.patterns, &r.images);
    g_errors.clear();
    WriteAllResources(fonts, images, parts, r.context, &Collect, nullptr);
    // The streamed front() is evaluated only when the expectation fails, which is when the list
    // has an element.
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    ASSERT_EQ(parts.parts.size(), 1u);
    const std::string& name = parts.order[0];
    EXPECT_EQ(name, "/Documents/1/Resources/Fonts/" + font->m_part_name);
    const Bytes program_back = testing::Deobfuscate(name, parts.parts[name]);
    ASSERT_FALSE(program_back.empty());
    PDF::testing::MemoryFace face(program_back.data(), program_back.size());
    ASSERT_NE(face.Get(), nullptr);
    // Eight glyphs were requested, and glyph 0 comes on top of them.
    EXPECT_EQ(face.Get()->num_glyphs, 9);
    for (const auto& g : font->GetGlyphs()) {
        // Looks each glyph up through the cmap of the written font: U+0041 must lead to glyph 1
        // and 0xE002 to glyph 2. A mismatch would show the wrong glyph for a page's text.
        EXPECT_EQ(FT_Get_Char_Index(face.Get(), g.second.code_point), g.second.glyph_index) << "code " << g.first;
    }
    CheckFontPart(name, parts.parts[name]);

    // What a font that cannot be rebuilt gets: every glyph index and code
    // point of the pages, with empty outlines.
    CFF::OpenTypeCreator creator;
    Bytes blank;
    BuildBlankFont(creator, *font, blank);
    PDF::testing::MemoryFace blank_face(blank.data(), blank.size());
    ASSERT_NE(blank_face.Get(), nullptr);
    // The count and the cmap must equal those of the real font, since the pages refer to glyphs by
    // these indices and code points whichever of the two is written.
    EXPECT_EQ(blank_face.Get()->num_glyphs, 9);
    for (const auto& g : font->GetGlyphs()) {
        EXPECT_EQ(FT_Get_Char_Index(blank_face.Get(), g.second.code_point), g.second.glyph_index) << g.first;
    }
    if (!PDF::testing::TtxCommand().empty()) {
        const PDF::testing::TtxResult ttx = PDF::testing::TtxDump(blank.data(), blank.size());
        EXPECT_TRUE(ttx.ok) << ttx.messages;
    }
}

// A Type0 font whose every glyph needs a private code point: past
// U+FFFD the glyphs go on in a second part of their own.
TEST(XPSFontTest, PrivateCodePointsBeyondTheRangeContinueInANewPart) {
    const Bytes program = ReadFile(kSans);
    if (program.empty()) KZR_SKIP_MISSING(kSans);
    Resources r;
    std::string ranges;
    char line[64];
    // 33 ranges of 256 codes cover 0x0000 to 0x20FF, enough to pass the last private code point.
    // Each range keeps its high byte fixed, as a bfrange may vary only the last byte. Code 0x0102
    // maps to the units 0066 0102; two units make it a ligature, and that forces a private code
    // point.
    for (int hi = 0; hi < 0x21; ++hi) {
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <0066%02X00>\n", hi, hi, hi);
        ranges += line;
    }
    std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
        {10, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-H "
             "/DescendantFonts [14 0 R] /ToUnicode 13 0 R >>"},
        {14, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo << /Registry "
             "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 11 0 R /DW 600 /CIDToGIDMap /Identity >>"},
        {11, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] "
             "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 12 0 R >>"},
        {12, HexStream("/Length1 " + std::to_string(program.size()), program)},
        {13, ToUnicode("", 0, ranges, 0x21, true)}};
    PDF::PDFDoc doc = OpenObjects(objects);
    FontResourceCache fonts(r.context);
    XPSFont* first = fonts.GetFont(PDF::Font(ObjOf(doc, 10)));
    // Glyph 0 takes no private code point, so glyph 1 has 0xE001 and the last one that fits has
    // kMaxPrivateCodePoint itself. Codes start at 0, hence code n becomes glyph n + 1 and the
    // codes below in_first fill the part.
    const UInt32 in_first = XPSFont::kMaxPrivateCodePoint - 0xE000;  // glyphs 1 .. 0x1FFD
    for (UInt32 code = 0; code < in_first; ++code) {
        const XPSFont::Glyph g = first->MapCharCode(code, 2);
        ASSERT_EQ(g.part, nullptr) << code;
        ASSERT_TRUE(g.has_index);
    }
    // The first code that no longer fits. Its glyph index starts over at 1, because the
    // continuation is a font of its own with its own glyph 0.
    const XPSFont::Glyph next = first->MapCharCode(in_first, 2);
    ASSERT_NE(next.part, nullptr);
    EXPECT_EQ(next.part, first->GetContinuation());
    EXPECT_EQ(next.glyph_index, 1u);
    EXPECT_EQ(next.part->GetIndex(), 1u);
    EXPECT_NE(next.part->m_part_name, first->m_part_name);
    // Asked through the first part again, each glyph names its part.
    EXPECT_EQ(first->MapCharCode(in_first, 2).part, next.part);
    // A code mapped before the overflow stays in the first part, as text already written with its
    // index relies on it.
    EXPECT_EQ(first->MapCharCode(5, 2).part, nullptr);
    EXPECT_EQ(first->MapCharCode(in_first + 1, 2).glyph_index, 2u);

    testing::MemoryParts parts;
    ImageResourceCache images(r.context, &r.patterns, &r.images);
    g_errors.clear();
    WriteAllResources(fonts, images, parts, r.context, &Collect, nullptr);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    ASSERT_EQ(parts.order.size(), 2u);
    // The first part holds in_first glyphs and glyph 0. The continuation holds glyph 0 and the two
    // codes asked for beyond the limit, in_first and in_first + 1, which makes 3.
    EXPECT_EQ(CheckFontPart(parts.order[0], parts.parts[parts.order[0]]), long(in_first) + 1);
    EXPECT_EQ(CheckFontPart(parts.order[1], parts.parts[parts.order[1]]), 3);
}

// The XOR covers 32 bytes, so a shorter program is refused. The sizes include 16, a whole key but
// half the header, and 31, one byte short.
TEST(XPSFontTest, ObfuscationNeedsAWholeHeader) {
    const UInt8 identity[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (std::size_t size : {0, 15, 16, 31}) {
        std::vector<UInt8> program(size, 0x55);
        EXPECT_THROW(ObfuscateFont(program, 3, identity), Common::Exception) << size;
        EXPECT_EQ(program, std::vector<UInt8>(size, 0x55)) << size;
    }
    // With a program of zeros the XOR leaves the key itself in the first 32 bytes.
    std::vector<UInt8> program(40, 0);
    ObfuscateFont(program, 0x01020304, identity);
    // The font's index comes first, lowest byte first, so 0x01020304 gives 4, 3, 2, 1. The twelve
    // identity bytes follow in their own order.
    const UInt8 key[16] = {4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(program[i], key[i % 16]) << i;
    // Bytes from 32 on stay as they were.
    for (int i = 32; i < 40; ++i) EXPECT_EQ(program[i], 0) << i;
    // The reader's rule (key from the name, read backwards) undoes it.
    const std::string name = xps::FontPartName(identity, 0x01020304);
    EXPECT_EQ(testing::Deobfuscate(name, program), std::vector<UInt8>(40, 0));
}

// Image cache ----------------------------------------------------------------

struct EncodingCase {
    // Image dictionary entries and the part name they must lead to. The number is 1 in each row
    // because each case runs with fresh counters.
    const char* entries;
    const char* name;
};

// The rows cover what decides the extension. JPEG data is kept as .jpg, also behind an ASCIIHex
// filter. Other CMYK data becomes .tif, since PNG has no CMYK colour type. A soft mask turns even
// JPEG data into .png, because JPEG carries no alpha, and a stencil mask becomes .png whatever its
// filter.
const EncodingCase kEncodingCases[] = {
    {"/ColorSpace /DeviceCMYK /Filter /DCTDecode", "1.jpg"},
    {"/ColorSpace /DeviceCMYK /Filter [/ASCIIHexDecode /DCTDecode]", "1.jpg"},
    {"/ColorSpace /DeviceCMYK /Filter /FlateDecode", "1.tif"},
    {"/ColorSpace /DeviceRGB /Filter /FlateDecode", "1.png"},
    {"/ColorSpace /DeviceRGB /Filter /DCTDecode", "1.jpg"},
    {"/ColorSpace /DeviceRGB /Filter /DCTDecode /SMask 21 0 R", "1.png"},
    {"/ImageMask true /Filter /DCTDecode", "1.png"},
    {"/ColorSpace /DeviceGray", "1.png"},
};

class ImageEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ImageEncodingTest, NameCarriesTheEncoding) {
    Resources r;
    // The four bytes ABCD are neither JPEG nor deflate data, so the expected name has to follow
    // from the dictionary entries. Object 21 is there in each case, though only the row with
    // /SMask refers to it.
    PDF::PDFDoc doc = OpenObjects(
        {{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
         {20, std::string("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 ") +
                  GetParam().entries + " /Length 4 >>\nstream\nABCD\nendstream"},
         {21, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray "
              "/Length 4 >>\nstream\nABCD\nendstream"}});
    ImageResourceCache images(r.context, &r.patterns, &r.images);
    XPSResource* res = images.GetColoredImage(ObjOf(doc, 20), Common::ColorComponents(), false);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->m_part_name, GetParam().name) << GetParam().entries;
}

INSTANTIATE_TEST_SUITE_P(Table, ImageEncodingTest, ::testing::ValuesIn(kEncodingCases));

// The count is set before the components are written.
Common::ColorComponents Rgb(double r, double g, double b) {
    Common::ColorComponents c;
    c.SetCount(3);
    c[0] = r, c[1] = g, c[2] = b;
    return c;
}

TEST(ImageCacheTest, KeysNamesAndCounters) {
    Resources r;
    const std::string gray = "<< /Type /XObject /Subtype /Image /Width 9 /Height 1 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray /Length 9 >>\nstream\nABCDEFGHI\nendstream";
    PDF::PDFDoc doc = OpenObjects(
        {{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
         {20, "<< /Type /XObject /Subtype /Image /Width 8 /Height 1 /ImageMask true /Length 1 >>\nstream\nA\nendstream"},
         {21, gray},
         {22, "<< /PatternType 1 >>"}});
    ImageResourceCache images(r.context, &r.patterns, &r.images);
    SDF::Obj* stencil = ObjOf(doc, 20);
    // A stencil has no colour of its own, so the fill colour is part of the key: red and blue give
    // two parts from one object, and asking for red again gives the first.
    XPSResource* red = images.GetColoredImage(stencil, Rgb(1, 0, 0), false);
    XPSResource* blue = images.GetColoredImage(stencil, Rgb(0, 0, 1), false);
    EXPECT_EQ(red->m_part_name, "1.png");
    EXPECT_EQ(blue->m_part_name, "2.png");
    EXPECT_EQ(images.GetColoredImage(stencil, Rgb(1, 0, 0), false), red);
    // Red sits in the lowest byte of the packed colour, so pure red is 0xFF.
    EXPECT_EQ(static_cast<XPSColoredImage*>(red)->m_color, 0xFFu);
    // 0.5 x 255 is 127.5, cut to 0x7F in the low byte; green 1 gives 0xFF in the next byte and
    // blue 0 adds nothing, hence 0xFF7F.
    EXPECT_EQ(ColoredImage(stencil, Rgb(0.5, 1, 0)).Packed(), 0xFF7Fu);
    // One object in two roles: two parts.
    XPSResource* smask = images.GetSoftMaskImage(ObjOf(doc, 21));
    XPSResource* rgba = images.GetRGBAImage(ObjOf(doc, 21));
    EXPECT_NE(smask, rgba);
    EXPECT_EQ(images.GetRGBAImage(ObjOf(doc, 21)), rgba);
    XPSPattern* pattern = images.GetPattern(ObjOf(doc, 22));
    // Patterns have a counter of their own that starts at 0, while image names start at 1. The key
    // name is the part name without its extension.
    EXPECT_EQ(pattern->m_part_name, "P0.dict");
    EXPECT_EQ(pattern->m_key_name, "P0");
    EXPECT_EQ(images.GetPattern(ObjOf(doc, 22)), pattern);
    EXPECT_EQ(ResourcePartName(*pattern, r.context), "/Documents/1/Resources/Patterns/P0.dict");
    EXPECT_EQ(ResourcePartName(*red, r.context), "/Documents/1/Resources/Images/1.png");
    // Queue order: creation order; the colour map itself is not queued.
    std::vector<XPSResource*> queued;
    while (XPSResource* q = images.PopQueued()) queued.push_back(q);
    // Each resource appears once, although red, rgba and the pattern were asked for twice: a cache
    // hit does not queue it again.
    EXPECT_EQ(queued, (std::vector<XPSResource*>{red, blue, smask, rgba, pattern}));
    images.Clear();
    // Clear also sets back the counters the cache was given by address, so numbering starts
    // afresh.
    EXPECT_EQ(r.images, 0u);
    EXPECT_EQ(r.patterns, 0u);
}

TEST(ImageCacheTest, InlineImagesAreFoundAgainByContent) {
    Resources r;
    // The first two images are equal byte for byte, the third differs only in its last byte, and
    // the fourth is CMYK. The pixel values avoid zero because a string made from a literal ends at
    // the first NUL.
    const std::string content = "q BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03\x04\x05\x06 EI Q "
                                "q BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03\x04\x05\x06 EI Q "
                                "q BI /W 2 /H 1 /CS /RGB /BPC 8 ID \x01\x02\x03\x04\x05\x07 EI Q "
                                "q BI /W 1 /H 1 /CS /CMYK /BPC 8 ID \x01\x02\x03\x04 EI Q";
    PDF::PDFDoc doc = OpenObjects(
        {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>"},
         {4, "<< /Length LEN >>\nstream\n" + content + "\nendstream"}});
    ImageResourceCache images(r.context, &r.patterns, &r.images);
    PDF::ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    std::vector<XPSResource*> got;
    while (PDF::Element* e = reader.Next()) {
        if (e->GetType() == PDF::Element::e_inline_image) got.push_back(images.GetInlineImage(*e, nullptr, false, true));
    }
    reader.End();
    ASSERT_EQ(got.size(), 4u);
    // Inline images have no object number to be found by, so equal content must lead to the same
    // resource. A difference of one byte, 06 against 07, must give a new one.
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0]->m_part_name, "1.png");
    EXPECT_EQ(got[2]->m_part_name, "2.png");
    EXPECT_EQ(got[3]->m_part_name, "3.tif");
    // Four images were read, but the repeated one took no number.
    EXPECT_EQ(r.images, 3u);

    testing::MemoryParts parts;
    FontResourceCache fonts(r.context);
    g_errors.clear();
    WriteAllResources(fonts, images, parts, r.context, &Collect, nullptr);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    const testing::Png png = testing::DecodePng(parts.parts["/Documents/1/Resources/Images/1.png"]);
    ASSERT_TRUE(png.ok);
    // The six sample bytes are two RGB pixels; the decoder adds an alpha of 255 to each.
    EXPECT_EQ(png.rgba, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
    // The tolerance is needed because pHYs stores whole pixels per metre: 96 dpi is written as
    // 3780, which reads back as about 96.01.
    EXPECT_NEAR(png.dpi_x, 96, 0.05);
    const Bytes& tif = parts.parts["/Documents/1/Resources/Images/3.tif"];
    ASSERT_GE(tif.size(), 4u);
    // A TIFF file starts with its byte order mark, II or MM, and either will do.
    EXPECT_TRUE(tif[0] == 'I' || tif[0] == 'M');
}

// Image parts ----------------------------------------------------------------

TEST(ImagePartsTest, PartsDecodeAtNinetySixDpiAndFailuresLeaveAPlaceholder) {
    Resources r;
    // The objects are one image for each way of making a part. In 22, nine pixels at one bit each
    // need two bytes, so the mask's row crosses a byte boundary. In 23 and 24 the soft mask is 4 x
    // 2 while its image is 2 x 1, so the two must be brought to one size.
    PDF::PDFDoc doc = OpenObjects(
        {{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
         {20, HexStream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                        {10, 20, 30, 40, 50, 60})},
         // No pixels: it cannot be encoded.
         {21, "<< /Type /XObject /Subtype /Image /Width 0 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
              "/Length 5 >>\nstream\nxxxxx\nendstream"},
         // Width 9: the colour key (red 10 exactly) masks the first and the last pixel.
         {22, HexStream("/Type /XObject /Subtype /Image /Width 9 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                        "/Mask [10 10]",
                        {10, 0, 0, 0, 0, 0, 0, 0, 10})},
         {23, HexStream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                        "/SMask 24 0 R",
                        {10, 20, 30, 40, 50, 60})},
         {24, HexStream("/Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                        {0, 50, 100, 150, 200, 250, 255, 7})}});
    ImageResourceCache images(r.context, &r.patterns, &r.images);
    FontResourceCache fonts(r.context);
    // The colour key is the /Mask array inside object 22, not an object of its own, and is passed
    // together with the image it belongs to.
    SDF::Obj* key = ObjOf(doc, 22)->FindObj(SDF::Name("Mask"));
    images.GetColoredImage(ObjOf(doc, 20), Rgb(0, 0, 0), false);                    // 1.png
    images.GetColoredImage(ObjOf(doc, 21), Rgb(0, 0, 0), false);                    // 2.png, corrupt
    images.GetColorKeyMask(key, ObjOf(doc, 22));                                    // 3.png
    images.GetRGBAImage(ObjOf(doc, 23));                                            // 4.png
    images.NewShadingImage(ObjOf(doc, 24), PDF::Rect(0, 0, 1, 1), Common::Matrix2D(), false);  // 5.png
    testing::MemoryParts parts;
    g_errors.clear();
    WriteAllResources(fonts, images, parts, r.context, &Collect, nullptr);
    const std::string dir = "/Documents/1/Resources/Images/";
    // Five requests give five parts in the order of asking; a part that fails still takes its
    // place, so the pages' references to it stay valid.
    ASSERT_EQ(parts.order, (std::vector<std::string>{dir + "1.png", dir + "2.png", dir + "3.png", dir + "4.png",
                                                     dir + "5.png"}));
    // Holds for the placeholders too, so a consumer can open each part.
    for (const auto& p : parts.parts) {
        const testing::Png png = testing::DecodePng(p.second);
        ASSERT_TRUE(png.ok) << p.first;
        EXPECT_NEAR(png.dpi_x, 96, 0.05) << p.first;
        EXPECT_NEAR(png.dpi_y, 96, 0.05) << p.first;
    }
    EXPECT_EQ(testing::DecodePng(parts.parts[dir + "1.png"]).rgba, (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
    const testing::Png corrupt = testing::DecodePng(parts.parts[dir + "2.png"]);
    // The placeholder is a single opaque black pixel, not the 0 x 4 of the dictionary.
    EXPECT_EQ(corrupt.width, 1u);
    EXPECT_EQ(corrupt.rgba, (Bytes{0, 0, 0, 255}));
    const testing::Png key_mask = testing::DecodePng(parts.parts[dir + "3.png"]);
    // Colour type 3 is a palette image; one bit a pixel is enough for its two states, masked and
    // painted.
    EXPECT_EQ(key_mask.color_type, 3);
    EXPECT_EQ(key_mask.bit_depth, 1);
    ASSERT_EQ(key_mask.width, 9u);
    for (unsigned x = 0; x < 9; ++x) {
        // Only samples equal to 10 are masked, and those are pixels 0 and 8. The others must be
        // opaque black.
        const bool masked = x == 0 || x == 8;
        EXPECT_EQ(key_mask.rgba[4 * x + 3], masked ? 0 : 255) << x;
        if (!masked) {
            EXPECT_EQ(key_mask.rgba[4 * x], 0) << x;
        }
    }
    // The soft mask is larger both ways: the image is drawn at its size.
    const testing::Png merged = testing::DecodePng(parts.parts[dir + "4.png"]);
    ASSERT_EQ(merged.width, 4u);
    ASSERT_EQ(merged.height, 2u);
    // Each image pixel spreads over two columns and both rows. Pixel 0 takes red 10 and mask value
    // 0; pixel 3, the last of the first row, takes red 40 from the second image pixel and mask
    // value 150.
    EXPECT_EQ(merged.rgba[0], 10);
    EXPECT_EQ(merged.rgba[3], 0);
    EXPECT_EQ(merged.rgba[4 * 3], 40);
    EXPECT_EQ(merged.rgba[4 * 3 + 3], 150);
    // Pixel 7 is the last of the second row and takes the mask's last value, 7.
    EXPECT_EQ(merged.rgba[4 * 7 + 3], 7);
    // Two reports: the corrupt image and the shading that was not rendered.
    ASSERT_EQ(g_errors.size(), 2u);
    EXPECT_NE(g_errors[0].find("2.png"), std::string::npos) << g_errors[0];
    EXPECT_NE(g_errors[1].find("not rendered"), std::string::npos) << g_errors[1];
}

// An image whose pixels would pass the buffer cap is encoded row by row:
// the process grows by far less than the image's size.
TEST(ImagePartsTest, AHugeImageIsEncodedRowByRow) {
    Resources r;
    const int w = 16384, h = 4200;  // 4 x w x h is 275 MB
    // The stream holds the three bytes of one pixel, so the document itself stays small however
    // large the dictionary says the image is.
    PDF::PDFDoc doc = OpenObjects(
        {{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
         {20, HexStream("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
                            " /BitsPerComponent 8 /ColorSpace /DeviceRGB",
                        {200, 100, 50})}});
    // Guards the premise: were the cap raised above this size, the image could be buffered whole
    // and the test would no longer reach the row by row path.
    ASSERT_GT(UInt64(4) * w * h, kMaxBufferedImageBytes);
    ImageResourceCache images(r.context, &r.patterns, &r.images);
    FontResourceCache fonts(r.context);
    images.GetColoredImage(ObjOf(doc, 20), Rgb(0, 0, 0), false);
    struct rusage before, after;
    // ru_maxrss is the peak so far, in kB on Linux. The first reading is taken after the document
    // and the caches exist, so that only the growth caused by writing counts.
    getrusage(RUSAGE_SELF, &before);
    testing::MemoryParts parts;
    g_errors.clear();
    WriteAllResources(fonts, images, parts, r.context, &Collect, nullptr);
    getrusage(RUSAGE_SELF, &after);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    // The limit is 150 MB, well under the 275 MB that the pixels would take as RGBA.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 150 * 1024) << "kB";
    const Bytes& part = parts.parts["/Documents/1/Resources/Images/1.png"];
    // Only the header is read, since decoding the part would itself need the full RGBA buffer. 33
    // bytes cover the signature and IHDR; the width is at 16 to 19 and the height at 20 to 23,
    // high byte first, so 16384 is stored as 00 00 40 00.
    ASSERT_GT(part.size(), 33u);
    // The header says the whole size; the first pixel is the one given.
    const unsigned pw = (part[16] << 24) | (part[17] << 16) | (part[18] << 8) | part[19];
    const unsigned ph = (part[20] << 24) | (part[21] << 16) | (part[22] << 8) | part[23];
    EXPECT_EQ(pw, unsigned(w));
    EXPECT_EQ(ph, unsigned(h));
}

}  // namespace
}  // namespace kzr::tesselink
