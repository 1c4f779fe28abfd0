// Fonts made from font data and for font requests: the dictionaries they
// write against FreeType reading the same files, the created-font table,
// the refusals, and saved documents checked by qpdf, pdffonts and MuPDF
// (the text it extracts from a page shown with the fonts, through the
// ToUnicode and code -> CID CMaps written here).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../Support/Command.h"
#include "../../Support/ExceptionText.h"
#include "../../Support/ScratchDir.h"
#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/CMapWriter.h"
#include "PDF/Font/FontForRequest.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/TrueTypeFontCreate.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SavedPdfCheck.h"
#include "SubstTestSupport.h"
#include "Support/Missing.h"

namespace kzr::PDF::Fnt {
namespace {

using testing::AddPage;
using testing::Decoded;
using testing::NameOf;
using testing::Hex;
using testing::kDejaVuSans;
using testing::MuPdfText;
using testing::TableSource;
// A collection holds several fonts behind one header, so the tests with it show which font is
// measured and how much of the file is embedded.
const std::string kMicroHei = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// Fixed pitch and italic at once, so that one font sets several bits of the descriptor's Flags.
const std::string kLiberationMonoItalic = "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf";

std::vector<UInt8> Bytes(const std::string& path) { return testing::FileBytes(path.c_str()); }

// A null dictionary gives null, so lookups can be nested: Key(Key(dict, "FontDescriptor"),
// "FontFile2") ends in null when the outer key is absent instead of reading through a null
// pointer.
SDF::Obj* Key(SDF::Obj* dict, const char* key) { return dict ? dict->FindObj(SDF::Name(key)) : nullptr; }
// The key has to be present, because the result of the lookup is used without a null test.
double Num(SDF::Obj* dict, const char* key) { return Key(dict, key)->GetNumber(); }

// FreeType on the same file: the advance of a glyph in thousandths of an em.
double ReferenceAdvance(FT_Face face, FT_UInt glyph) {
    FT_Fixed advance = 0;
    // FT_LOAD_NO_SCALE gives the advance in font units, untouched by size or hinting, so no
    // character size has to be set on the face first.
    FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
    // Scaled to 1000 units per em and rounded: 1229 units in an em of 2048 give 600.1, and so 600.
    return std::nearbyint(advance * 1000.0 / face->units_per_EM);
}

// Each test runs on a fixture object of its own and so starts with a new document. A font created
// by one test can't be found again by another.
class FontFromData : public testing::SubstEnvironment {
protected:
    Common::CountedRef<SDF::SDFLinarDoc> m_doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(
        SDF::SDFLinarDoc::CreateScratch());
    SDF::SDFDoc& Doc() { return *m_doc; }
};

TEST_F(FontFromData, SimpleTrueTypeFontMatchesFreeTypeAndEmbedsTheFile) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    const std::vector<UInt8> data = Bytes(kDejaVuSans);
    // The first flag asks for the program to be embedded, the second for subsetting. Without the
    // second there is no "_Subst" array, which is checked below.
    Font font = StreamCreate(Doc(), data.data(), static_cast<Int64>(data.size()), true, false);
    SDF::Obj* dict = font.GetImpl()->GetSDFObj();
    EXPECT_EQ(font.GetType(), Font::e_TrueType);
    EXPECT_EQ(NameOf(dict, "BaseFont"), "DejaVuSans");
    EXPECT_EQ(NameOf(dict, "Encoding"), "WinAnsiEncoding");
    EXPECT_EQ(Key(dict, "_Subst"), nullptr);
    SDF::Obj* widths = Key(dict, "Widths");
    // One width for each one-byte code. The check is fatal because the loop below indexes the
    // array by code.
    ASSERT_EQ(widths->Size(), 256u);

    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_NE(face, nullptr);
    // 64000 is in 1/64 point, so 1000 points. At 72 dpi a point is a pixel, and the em is then
    // 1000 pixels wide: pixels read from the glyph slot are thousandths of an em.
    FT_Set_Char_Size(face, 0, 64000, 72, 72);
    // These codes mean the same character in WinAnsiEncoding and in Unicode, so one number serves
    // both as index into Widths and as character code for FreeType.
    for (UInt32 code : {0x20u, 0x41u, 0x57u, 0x69u}) {
        FT_Load_Char(face, code, FT_LOAD_DEFAULT);
        // Advances in the glyph slot are in 1/64 pixel; dividing by 64 gives pixels, here
        // thousandths of an em.
        EXPECT_EQ(widths->GetAt(code)->GetNumber(), face->glyph->advance.x / 64.0) << code;
    }
    SDF::Obj* descriptor = Key(dict, "FontDescriptor");
    // The ascender and descender of the face are in font units whatever size is set, so they are
    // scaled by the em, unlike the glyph metrics around them.
    EXPECT_EQ(Num(descriptor, "Ascent"), std::nearbyint(face->ascender * 1000.0 / face->units_per_EM));
    EXPECT_EQ(Num(descriptor, "Descent"), std::nearbyint(face->descender * 1000.0 / face->units_per_EM));
    // 4 is the symbolic bit alone: neither fixed pitch (1) nor italic (64).
    EXPECT_EQ(Num(descriptor, "Flags"), 4);
    FT_Load_Char(face, 'X', FT_LOAD_DEFAULT);
    // The height of the X, with its fraction cut off and not rounded: 729.9 would give 729.
    EXPECT_EQ(Num(descriptor, "CapHeight"), std::trunc(face->glyph->metrics.height / 64.0));
    FT_Done_Face(face);

    SDF::Obj* program = Key(descriptor, "FontFile2");
    EXPECT_EQ(NameOf(program, "Filter"), "FlateDecode");
    // Length1 is the length of the program before compression, so it equals the file's size
    // although the stream is deflated.
    EXPECT_EQ(Num(program, "Length1"), static_cast<double>(data.size()));
    const std::string embedded = Decoded(program);
    EXPECT_EQ(embedded, std::string(data.begin(), data.end()));
    // FreeType reads a memory face from the caller's buffer without copying it, so the decoded
    // string has to live until FT_Done_Face below.
    FT_Face loaded = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(testing::TestFreeType(), reinterpret_cast<const FT_Byte*>(embedded.data()),
                                 static_cast<FT_Long>(embedded.size()), 0, &loaded),
              0);
    EXPECT_STREQ(FT_Get_Postscript_Name(loaded), "DejaVuSans");
    FT_Done_Face(loaded);

    // The same data again: the same dictionary and implementation.
    Font again = StreamCreate(Doc(), data.data(), static_cast<Int64>(data.size()), true, false);
    // Comparing the implementation pointers is stricter than comparing names: a second dictionary
    // with equal contents would fail here.
    EXPECT_EQ(again.GetImpl(), font.GetImpl());
}

// With both flags set the font is prepared for a later rebuild: it gets a list for the codes shown
// with it, and its whole program stays in the document until then.
TEST_F(FontFromData, SubsettingMarksTheFontAndStoresTheProgramAsItIs) {
    KZR_REQUIRE_FILE(kLiberationMonoItalic);
    const std::vector<UInt8> data = Bytes(kLiberationMonoItalic);
    Font font = StreamCreate(Doc(), data.data(), static_cast<Int64>(data.size()), true, true);
    SDF::Obj* dict = font.GetImpl()->GetSDFObj();
    ASSERT_NE(Key(dict, "_Subst"), nullptr);
    // The list is there but empty, since no code has been recorded for this font.
    EXPECT_EQ(Key(dict, "_Subst")->Size(), 0u);
    SDF::Obj* descriptor = Key(dict, "FontDescriptor");
    // The sum is 64 + 4 + 1.
    EXPECT_EQ(Num(descriptor, "Flags"), 69);  // symbolic, fixed pitch, italic
    SDF::Obj* program = Key(descriptor, "FontFile2");
    // No Filter entry means the bytes lie in the stream uncompressed, unlike the program of a font
    // made without subsetting.
    EXPECT_EQ(Key(program, "Filter"), nullptr);
    EXPECT_EQ(Decoded(program).size(), data.size());
}

TEST_F(FontFromData, ACollectionIsMeasuredOnItsFirstFontAndEmbeddedWhole) {
    KZR_REQUIRE_FILE(kMicroHei);
    const std::vector<UInt8> data = Bytes(kMicroHei);
    Font font = StreamCreate(Doc(), data.data(), static_cast<Int64>(data.size()), true, false);
    SDF::Obj* dict = font.GetImpl()->GetSDFObj();
    FT_Face face = testing::OpenTestFace(kMicroHei);
    ASSERT_NE(face, nullptr);
    // The name FreeType returns belongs to the face, so the comparison has to come before
    // FT_Done_Face.
    EXPECT_EQ(NameOf(dict, "BaseFont"), FT_Get_Postscript_Name(face));
    FT_Done_Face(face);
    // The length is that of the complete collection and not of the first font alone, although the
    // name comes from the first font.
    EXPECT_EQ(Num(Key(Key(dict, "FontDescriptor"), "FontFile2"), "Length1"), static_cast<double>(data.size()));
}

// Each row: font data that cannot become a font, and the report.
struct BadDataCase {
    const char* what;
    // A std::string with an explicit length, because font data may contain zero bytes that would
    // end a C string.
    std::string data;
    const char* message;
    const char* condition;
};

// The last row is a well-formed 16-byte collection header: the tag, version 1.0, a count of one
// font and its offset 0x20. Offset 32 lies beyond the 16 bytes, so the header is accepted and the
// extraction is what fails. The length 16 is passed because the literal contains zeros.
const BadDataCase kBadData[] = {
    {"no bytes", "", "The font file could not be opened or read", "font_sz>0"},
    {"no font", "not a font at all", "The font file could not be opened or read", "!error"},
    {"a collection header only", std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x20", 16), "Failed to extract ttf from ttc",
     "out_font.size() > 0"},
};

TEST_F(FontFromData, DataThatIsNoFontIsRefused) {
    for (const BadDataCase& c : kBadData) {
        // Runs the creation and keeps what its exception reports. The condition tells which check
        // refused the data, so rows with the same message can still be told apart.
        const auto report = support::CatchReport([&] {
            // The data pointer of an empty string isn't null, so the first row is refused for its
            // size and not for a null pointer.
            StreamCreate(Doc(), reinterpret_cast<const UInt8*>(c.data.data()), static_cast<Int64>(c.data.size()),
                         true, false);
        });
        EXPECT_EQ(report.message, c.message) << c.what;
        EXPECT_EQ(report.condition, c.condition) << c.what;
        EXPECT_EQ(report.file, "TrueTypeFont") << c.what;
    }
    // The composite path refuses a null buffer with the same message but reports its own source
    // file.
    const auto report = support::CatchReport([&] { CreateCIDTrueTypeFont(Doc(), nullptr, 0, true, false, 1); });
    EXPECT_EQ(report.message, "The font file could not be opened or read");
    EXPECT_EQ(report.file, "Type0Font");
}

// Only a program with TrueType outlines can be a CIDFontType2's FontFile2:
// the answer for installed fonts of each kind agrees with fontconfig's font
// format (a collection answers for its first font).
TEST_F(FontFromData, TrueTypeOutlinesAreToldFromCffAndType1Programs) {
    KZR_REQUIRE_TOOL("fc-query");
    // A null face is answered with false and isn't read.
    EXPECT_FALSE(HasTrueTypeOutlines(nullptr));
    // Counts the answers: index 0 for false, index 1 for true. The totals at the end show that
    // both answers occurred, so a function with a constant answer could not pass.
    int kinds[2] = {0, 0};
    for (const std::string& path :
         {kDejaVuSans, kMicroHei, std::string("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"),
          std::string("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1")}) {
        KZR_REQUIRE_FILE(path);
        // "-i 0" limits the query to the first font. For a collection fc-query would otherwise
        // print the format once for each font in it, and the output would no longer be the single
        // word compared below.
        const support::CommandResult format =
            support::RunCommand({"fc-query", "-i", "0", "-f", "%{fontformat}", path});
        ASSERT_EQ(format.status, 0) << format.output;
        FT_Face face = testing::OpenTestFace(path);
        ASSERT_NE(face, nullptr) << path;
        const bool trueType = HasTrueTypeOutlines(face);
        FT_Done_Face(face);
        EXPECT_EQ(trueType, format.output == "TrueType") << path << ": " << format.output;
        // The bool converts to 0 or 1 and picks the counter.
        ++kinds[trueType];
    }
    // The CFF and the Type 1 file on one side, the two TrueType files on the other.
    EXPECT_EQ(kinds[0], 2);
    EXPECT_EQ(kinds[1], 2);
}

// In this mode a code in the page content is the glyph index itself. Identity-H passes the code on
// as the CID, and the Identity CIDToGIDMap passes the CID on as the glyph.
TEST_F(FontFromData, GlyphIndexModeListsEveryGlyphButZeroAndMapsGlyphsToText) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    const std::vector<UInt8> data = Bytes(kDejaVuSans);
    Font font = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), true, true, kCIDModeGlyphIndex);
    SDF::Obj* type0 = font.GetImpl()->GetSDFObj();
    SDF::Obj* cid_font = Key(type0, "DescendantFonts")->GetAt(0);
    EXPECT_EQ(NameOf(type0, "Encoding"), "Identity-H");
    EXPECT_EQ(NameOf(cid_font, "Subtype"), "CIDFontType2");
    EXPECT_EQ(NameOf(cid_font, "CIDToGIDMap"), "Identity");
    EXPECT_NE(Key(type0, "_Subst"), nullptr);

    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_NE(face, nullptr);
    SDF::Obj* w = Key(cid_font, "W");
    // W is one run: a first CID followed by the array of widths for it and the CIDs after it.
    ASSERT_EQ(w->Size(), 2u);
    EXPECT_EQ(w->GetAt(0)->GetNumber(), 1);
    SDF::Obj* group = w->GetAt(1);
    // Glyph 0 has no entry in the run, so the array is one shorter than the glyph count.
    ASSERT_EQ(group->Size(), static_cast<UInt32>(face->num_glyphs - 1));
    double max_width = 0;
    for (FT_Long g = 1; g < face->num_glyphs; ++g) {
        // The run starts at CID 1, so the width of glyph g stands at index g - 1.
        EXPECT_EQ(group->GetAt(static_cast<UInt32>(g - 1))->GetNumber(), ReferenceAdvance(face, g)) << g;
        max_width = std::max(max_width, ReferenceAdvance(face, g));
    }
    // DW applies to CIDs that W doesn't list, and glyph 0 is the only glyph left out.
    EXPECT_EQ(Num(cid_font, "DW"), ReferenceAdvance(face, 0));
    EXPECT_EQ(Num(Key(cid_font, "FontDescriptor"), "MaxWidth"), max_width);

    const std::string program = Decoded(Key(type0, "ToUnicode"));
    EXPECT_NE(program.find("/CMapName /DejaVuSans def\n"), std::string::npos);
    // The CMap is parsed by the program's own reader, so the mapping is tested and not just the
    // text. The filter gets a pointer into the decoded string, which stays in scope while the CMap
    // is used.
    const CMapStm cmap("ToUnicode", std::make_unique<Filters::ExtBufInputFilter>(
                                        reinterpret_cast<const unsigned char*>(program.data()), program.size()));
    // Each row: a code point, the text its glyph maps back to.
    const std::vector<std::pair<UInt32, std::u16string>> kTexts = {
        {'A', u"A"}, {0x416, u"\u0416"}, {0xFB01, u"fi"}, {0xFEFB, u"\u0644\u0627"}};
    for (const auto& [cp, text] : kTexts) {
        const FT_UInt glyph = FT_Get_Char_Index(face, cp);
        ASSERT_NE(glyph, 0u) << cp;
        Unicode units[8];
        Int32 count = 0;
        // The glyph index is passed as the code, because the two are the same number in this mode.
        ASSERT_TRUE(cmap.CodeToUnicode(glyph, units, 8, count)) << cp;
        EXPECT_EQ(std::u16string(units, units + count), text) << cp;
    }
    FT_Done_Face(face);
}

// In this mode a code is a UTF-16 value, and the CIDToGIDMap stream does what the charmap would
// do: it turns each of the 65536 CIDs into a glyph index. The test reads that table and the W
// array back in full.
TEST_F(FontFromData, UnicodeModeMapsEveryCodePointToItsGlyph) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    const std::vector<UInt8> data = Bytes(kDejaVuSans);
    Font font = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), false, false, 0);
    SDF::Obj* type0 = font.GetImpl()->GetSDFObj();
    SDF::Obj* cid_font = Key(type0, "DescendantFonts")->GetAt(0);
    // The embedding flag is false here, so the descriptor refers to no program although the
    // metrics were taken from one.
    EXPECT_EQ(Key(Key(cid_font, "FontDescriptor"), "FontFile2"), nullptr);
    EXPECT_EQ(Decoded(Key(type0, "ToUnicode")), kIdentityUCSCMap);
    // The line above compares the stream with the constant itself and would pass whatever the
    // constant holds; the length pins the constant too.
    EXPECT_EQ(std::strlen(kIdentityUCSCMap), 415u);

    const std::string map = Decoded(Key(cid_font, "CIDToGIDMap"));
    // 65536 CIDs at two bytes each. The loop below indexes the string without further checks, so
    // the size has to be right before it runs.
    ASSERT_EQ(map.size(), 131072u);
    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_NE(face, nullptr);
    std::map<UInt32, double> expected_widths;
    for (UInt32 cp = 0; cp < 0x10000; ++cp) {
        const FT_UInt glyph = FT_Get_Char_Index(face, cp);
        // Each glyph index is stored high byte first: CID 0x41 takes bytes 130 and 131. The casts
        // to UInt8 keep a byte of 0x80 or more from turning negative where char is signed.
        const UInt32 written = (UInt8(map[2 * cp]) << 8) | UInt8(map[2 * cp + 1]);
        // Fatal, so that a wrong table stops at the first difference instead of reporting
        // thousands of them.
        ASSERT_EQ(written, glyph) << cp;
        if (glyph) expected_widths[cp] = ReferenceAdvance(face, glyph);
    }
    FT_Done_Face(face);
    // W: groups of consecutive CIDs, one per run of code points with glyphs.
    std::map<UInt32, double> written_widths;
    SDF::Obj* w = Key(cid_font, "W");
    // An array of 32 [a b] 161 [c] is read as 32 = a, 33 = b and 161 = c.
    for (UInt32 i = 0; i + 1 < w->Size(); i += 2) {
        const auto first = static_cast<UInt32>(w->GetAt(i)->GetNumber());
        SDF::Obj* group = w->GetAt(i + 1);
        for (UInt32 k = 0; k < group->Size(); ++k) written_widths[first + k] = group->GetAt(k)->GetNumber();
    }
    // Comparing whole maps finds missing and surplus CIDs as well as wrong widths.
    EXPECT_EQ(written_widths, expected_widths);
    EXPECT_EQ(w->GetAt(0)->GetNumber(), 32);

    // The mode is part of the key; the same mode again finds the font.
    Font glyph_mode = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), false, false, 1);
    // The data and both flags are equal in the two calls, so the mode alone has kept them apart.
    EXPECT_NE(glyph_mode.GetImpl()->GetSDFObj(), type0);
    EXPECT_EQ(CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), false, false, 0).GetImpl(), font.GetImpl());
}

TEST_F(FontFromData, NeitherPathNorBufferIsRefused) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    FT_Face face = nullptr;
    // The face is opened in the library's own FreeType instance and not in the one the tests use
    // for reference, since it is handed to library code.
    ASSERT_EQ(FT_New_Face(static_cast<FT_Library>(FT::GetFreeTypeLibrary()->GetHandle()), kDejaVuSans.c_str(), 0,
                          &face),
              0);
    const auto report = support::CatchReport(
        [&] { CreateCIDTrueTypeFontHelper(Doc(), face, nullptr, nullptr, 0, true, false, 0); });
    EXPECT_EQ(report.message, "Need to provide font path or buffer of data");
    EXPECT_EQ(report.condition, "font_path != NULL || (buf != NULL && buf_sz != 0)");
}

TEST_F(FontFromData, TheToUnicodeWriterAsksTheOldFontAndStoresFlate) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    const std::vector<UInt8> data = Bytes(kDejaVuSans);
    Font old_font = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), false, false, 0);
    bool long_codes = false;
    // The map gives each code its length in bytes. A code of 4 bytes is written as a surrogate
    // pair: 0x1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D and whose lower
    // ten bits 0x200 give DE00.
    SDF::Obj* stream = WriteToUnicodeCMap(Doc(), {{0x41, 2}, {0x1F600, 4}}, old_font, long_codes);
    // The flag was false before the call, so the writer has set it; the map holds a code longer
    // than two bytes.
    EXPECT_TRUE(long_codes);
    EXPECT_TRUE(stream->IsIndirect());
    EXPECT_EQ(NameOf(stream, "Filter"), "FlateDecode");
    const std::string program = Decoded(stream);
    EXPECT_NE(program.find("2 begincodespacerange\n<0041> <0041>\n<D83DDE00> <D83DDE00>\n"), std::string::npos);
    // The identity ToUnicode of the old font ends at U+FFFF: the
    // supplementary code keeps its range but has no entry.
    EXPECT_NE(program.find("1 beginbfchar\n<0041> <0041>\nendbfchar"), std::string::npos) << program;
    // An empty Font handle has no font to ask, so the lookup of the first code throws and no
    // stream is returned.
    const auto report = support::CatchReport([&] { WriteToUnicodeCMap(Doc(), {{0x41, 1}}, Font(), long_codes); });
    EXPECT_EQ(report.message, "Bad font");
    EXPECT_EQ(report.function, "MapToUnicode");
}

// Fonts for requests -------------------------------------------------------------

FontRequest Request(const char* family, UInt16 style, const char* text) {
    FontRequest r;
    r.SetFamilyName(family).AddStyle(style);
    // The text is UTF-8. With a null pointer the request keeps an empty set of code points, which
    // is a case of its own in the tests below.
    if (text) r.GetCodepoints().AddText(text);
    return r;
}

// For composite fonts only: the DescendantFonts array has to exist, and its first entry is the
// CIDFont.
SDF::Obj* CIDFontOf(const Font& font) { return Key(font.GetImpl()->GetSDFObj(), "DescendantFonts")->GetAt(0); }

// The font is built from the request's names and style alone. No font data is passed, and the
// flags and weight in the descriptor come from the style bits.
TEST_F(FontFromData, ARequestBecomesAType0FontWithoutProgram) {
    Font font;
    CreateFontForRequest(font, Doc(), Request("Times New Roman", StyleBits::kBold | StyleBits::kItalic, "Hello"), "",
                         0);
    SDF::Obj* type0 = font.GetImpl()->GetSDFObj();
    // Spaces are dropped from the family name, and the style follows after a hyphen.
    EXPECT_EQ(NameOf(type0, "BaseFont"), "TimesNewRoman-BoldItalic");
    // A name here, where fonts created from data carry a stream.
    EXPECT_EQ(NameOf(type0, "ToUnicode"), "Identity-H");
    EXPECT_NE(Key(type0, "__kzrSubst"), nullptr);
    SDF::Obj* cid_font = CIDFontOf(font);
    EXPECT_EQ(NameOf(cid_font, "Subtype"), "CIDFontType0");
    EXPECT_NE(Key(cid_font, "__kzrSubst"), nullptr);
    EXPECT_EQ(Num(cid_font, "_CharSet"), 1);
    SDF::Obj* descriptor = Key(cid_font, "FontDescriptor");
    EXPECT_FALSE(descriptor->IsIndirect());
    EXPECT_EQ(Num(descriptor, "FontWeight"), 700);
    // 64 for italic and 4 for symbolic.
    EXPECT_EQ(Num(descriptor, "Flags"), 68);
    EXPECT_EQ(NameOf(descriptor, "FontName"), "TimesNewRoman-BoldItalic");
    // Latin text isn't stored in the descriptor; the Japanese request further down does get a
    // Contents entry.
    EXPECT_EQ(Key(descriptor, "Contents"), nullptr);

    Font plain;
    CreateFontForRequest(plain, Doc(), Request("Open Sans", 0, nullptr), "", -1);
    SDF::Obj* plain_descriptor = Key(CIDFontOf(plain), "FontDescriptor");
    EXPECT_EQ(NameOf(plain.GetImpl()->GetSDFObj(), "BaseFont"), "OpenSans");
    // 500 is the weight of a request without the bold bit, against 700 with it.
    EXPECT_EQ(Num(plain_descriptor, "FontWeight"), 500);
    EXPECT_EQ(Num(plain_descriptor, "Flags"), 4);
    EXPECT_EQ(Num(CIDFontOf(plain), "_CharSet"), 1);  // no code points
}

TEST_F(FontFromData, RequestFontsShareByNameCharacterSetOptionAndMode) {
    // The Font handle ends with the lambda while the dictionary stays in the document, so results
    // of several calls can be compared by address.
    auto make = [&](const FontRequest& r, Int32 mode, StringRef preferred = "") {
        Font f;
        CreateFontForRequest(f, Doc(), r, preferred, mode);
        return f.GetImpl()->GetSDFObj();
    };
    SDF::Obj* latin = make(Request("Arial", 0, "abc"), 0);
    // The letters differ but belong to the same character set, so the text as such isn't part of
    // the key.
    EXPECT_EQ(make(Request("Arial", 0, "xyz"), 0), latin);
    EXPECT_NE(make(Request("Arial", 0, "\xD0\x96\xD0\xB8"), 0), latin);  // Cyrillic
    FontRequest strict = Request("Arial", 0, "abc");
    // Only the option differs from the first request, and that is enough for a separate font.
    strict.ClearOption();
    EXPECT_NE(make(strict, 0), latin);
    EXPECT_NE(make(Request("Arial", 0, "abc"), 1), latin);
    // A preferred name as long as the built one or longer replaces it.
    EXPECT_EQ(NameOf(make(Request("Arial", 0, "abc"), 0, "Abc"), "BaseFont"), "Arial");
    EXPECT_EQ(NameOf(make(Request("Arial", 0, "abc"), 0, "Arimo"), "BaseFont"), "Arimo");
}

TEST_F(FontFromData, AJapaneseFontFoundAgainTakesTheLatestTextAndAStrangerIsReplaced) {
    Font first;
    CreateFontForRequest(first, Doc(), Request("MS Gothic", 0, "\xE6\x97\xA5\xE6\x9C\xAC"), "", 0);  // 日本
    // The character set follows from the text: 128 for these Japanese characters, where the Latin
    // requests above gave 1.
    EXPECT_EQ(Num(CIDFontOf(first), "_CharSet"), 128);
    Font second;
    CreateFontForRequest(second, Doc(), Request("MS Gothic", 0, "\xE8\xAA\x9E"), "", 0);  // 語
    // Another character of the same character set leads to the font already made.
    EXPECT_EQ(second.GetImpl(), first.GetImpl());
    SDF::Obj* contents = Key(Key(CIDFontOf(second), "FontDescriptor"), "Contents");
    ASSERT_NE(contents, nullptr);
    UString contents_text;
    contents->GetAsPDFText(contents_text);
    // The entry holds the second text alone; the first one is replaced and not extended.
    EXPECT_EQ(contents_text.ConvertToUtf8(), "\xE8\xAA\x9E");

    // A font under the key whose descendant lost its _CharSet is not used.
    CIDFontOf(first)->Erase(SDF::Name("_CharSet"));
    Font third;
    CreateFontForRequest(third, Doc(), Request("MS Gothic", 0, "\xE8\xAA\x9E"), "", 0);
    // The damaged font is still in the document, but the request no longer accepts it and builds a
    // new one.
    EXPECT_NE(third.GetImpl()->GetSDFObj(), first.GetImpl()->GetSDFObj());
    Font fourth;
    CreateFontForRequest(fourth, Doc(), Request("MS Gothic", 0, "\xE8\xAA\x9E"), "", 0);
    // The new font has also taken the place of the damaged one in the table. Otherwise each
    // further request would build yet another font.
    EXPECT_EQ(fourth.GetImpl(), third.GetImpl());
}

// Saves the document to the path; qpdf checks it. Answers what pdffonts
// lists.
std::string SaveCheckedFonts(SDF::SDFDoc& doc, const std::string& path) {
    doc.Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    // The check doesn't end the function, so the font list is returned and can be reported even
    // when qpdf complains.
    const auto check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    // Messages on the error stream are dropped, which leaves only the table of fonts for the
    // callers to search.
    return support::RunCommand({"pdffonts", path}, support::ErrorOutput::e_discard).output;
}

// The font file with the advance of the glyph of 'A' grown by 200 units in
// its hmtx table: the same name, size and table directory (its checksums
// are left as they were; readers do not check them), another font.
std::vector<UInt8> WithWiderA(const std::vector<UInt8>& font, FT_UInt glyph) {
    // TrueType numbers are stored high byte first. The at() calls throw on an offset beyond the
    // file, so a damaged font can't be read out of bounds.
    auto u16 = [&](std::size_t at) { return UInt32(font.at(at)) << 8 | font.at(at + 1); };
    auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    std::size_t hmtx = 0, hhea = 0;
    // The table count is at byte 4. The directory follows the 12-byte header with 16 bytes per
    // table, where the tag comes first and the offset stands at byte 8.
    for (UInt32 i = 0; i < u16(4); ++i) {
        const std::size_t record = 12 + 16 * std::size_t(i);
        const std::string tag(reinterpret_cast<const char*>(&font.at(record)), 4);
        if (tag == "hmtx") hmtx = u32(record + 8);
        if (tag == "hhea") hhea = u32(record + 8);
    }
    // The number at hhea + 34 says how many glyphs have an advance of their own. Later glyphs
    // share the last advance and store only a side bearing, so the patch is valid just for a glyph
    // below that number.
    EXPECT_TRUE(hmtx && hhea && glyph < u16(hhea + 34));
    std::vector<UInt8> wide = font;
    // An entry is four bytes long: two for the advance, then two for the side bearing, which stays
    // unchanged.
    const std::size_t at = hmtx + 4 * std::size_t(glyph);
    const UInt32 advance = u16(at) + 200;
    // Written back high byte first: an advance of 1401 becomes 1601, that is 0x0641, and so the
    // bytes 06 and 41.
    wide.at(at) = UInt8(advance >> 8);
    wide.at(at + 1) = UInt8(advance & 0xFF);
    return wide;
}

// FreeType on font data: the advance of a glyph in thousandths of an em.
double AdvanceIn(const std::vector<UInt8>& data, FT_UInt glyph) {
    FT_Face face = nullptr;
    // A result of -1 for data that doesn't open can't be mistaken for a width, since advances in
    // the table are unsigned.
    if (FT_New_Memory_Face(testing::TestFreeType(), data.data(), FT_Long(data.size()), 0, &face) != 0) return -1;
    const double advance = ReferenceAdvance(face, glyph);
    FT_Done_Face(face);
    return advance;
}

// Two fonts of one name and size that differ in their data are two fonts:
// each gets a dictionary of its own, with its widths and its program, the
// simple kind and the composite one alike; the same data again finds its
// own one. FreeType measures both files, pdffonts lists both fonts.
TEST_F(FontFromData, FontsOfOneNameWithOtherDataGetDictionariesOfTheirOwn) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    for (const char* tool : {"qpdf", "pdffonts"})
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    const std::vector<UInt8> plain = Bytes(kDejaVuSans);
    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_NE(face, nullptr);
    // Looked up once in the unchanged file. The patch leaves the charmap alone, so the index holds
    // for both versions.
    const FT_UInt glyph_a = FT_Get_Char_Index(face, 'A');
    FT_Done_Face(face);
    const std::vector<UInt8> wide = WithWiderA(plain, glyph_a);
    // The two files have to agree in size as well as name. Otherwise the fonts could be told apart
    // without looking at their data, and the test would prove less.
    ASSERT_EQ(wide.size(), plain.size());
    ASSERT_NE(AdvanceIn(plain, glyph_a), AdvanceIn(wide, glyph_a));

    std::vector<Font> simple, composite;
    // Both kinds are made from the first file before the second one is used, so a lookup by name
    // alone would return the first font in the second round.
    for (const std::vector<UInt8>* data : {&plain, &wide}) {
        simple.push_back(StreamCreate(Doc(), data->data(), static_cast<Int64>(data->size()), true, false));
        composite.push_back(CreateCIDTrueTypeFont(Doc(), data->data(), data->size(), true, false, kCIDModeGlyphIndex));
    }
    EXPECT_NE(simple[0].GetImpl(), simple[1].GetImpl());
    EXPECT_NE(composite[0].GetImpl(), composite[1].GetImpl());
    for (std::size_t i = 0; i < 2; ++i) {
        const std::vector<UInt8>& data = i == 0 ? plain : wide;
        SCOPED_TRACE(i == 0 ? "plain" : "wide");
        SDF::Obj* dict = simple[i].GetImpl()->GetSDFObj();
        EXPECT_EQ(NameOf(dict, "BaseFont"), "DejaVuSans");
        EXPECT_EQ(Key(dict, "Widths")->GetAt('A')->GetNumber(), AdvanceIn(data, glyph_a));
        const std::string program(data.begin(), data.end());
        // EXPECT_TRUE on the comparison, because EXPECT_EQ would print both font files on a
        // failure.
        EXPECT_TRUE(Decoded(Key(Key(dict, "FontDescriptor"), "FontFile2")) == program) << "the simple font's program";
        SDF::Obj* cid_font = Key(composite[i].GetImpl()->GetSDFObj(), "DescendantFonts")->GetAt(0);
        // W is [1 [advances of glyphs 1 and up]].
        EXPECT_EQ(Key(cid_font, "W")->GetAt(1)->GetAt(glyph_a - 1)->GetNumber(), AdvanceIn(data, glyph_a));
        EXPECT_TRUE(Decoded(Key(Key(cid_font, "FontDescriptor"), "FontFile2")) == program) << "the CIDFont's program";
        // Asked for after all four fonts exist, so each data set has to find its own font and not
        // the one made last.
        const Font again = StreamCreate(Doc(), data.data(), static_cast<Int64>(data.size()), true, false);
        EXPECT_EQ(again.GetImpl(), simple[i].GetImpl());
        // Only the simple fonts are put on pages, and pdffonts lists fonts that pages use. That is
        // why two lines are expected below and not four.
        AddPage(Doc(), dict, "(AAA)", 700);
    }

    support::ScratchDir dir;
    const std::string path = dir.File("fonts.pdf");
    const std::string fonts = SaveCheckedFonts(Doc(), path);
    std::size_t listed = 0;
    for (const std::string& line : support::OutputLines(fonts)) {
        // rfind with position 0 tests whether the line begins with the text. The last three
        // columns say embedded, not a subset, no ToUnicode.
        if (line.rfind("DejaVuSans                           TrueType          WinAnsi          yes no  no", 0) == 0)
            ++listed;
    }
    EXPECT_EQ(listed, 2u) << fonts;
}

// Saved documents, against independent tools ------------------------------------


TEST_F(FontFromData, SavedFontsPassQpdfAndPdffontsAndMuPdfExtractsTheirText) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    for (const char* tool : {"qpdf", "pdffonts", "mutool"})
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    const std::vector<UInt8> data = Bytes(kDejaVuSans);
    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_NE(face, nullptr);

    // Page 1: the simple font, WinAnsi codes.
    Font simple = StreamCreate(Doc(), data.data(), static_cast<Int64>(data.size()), true, false);
    AddPage(Doc(), simple.GetImpl()->GetSDFObj(), "(Simple text!)", 700);
    // Page 2: glyph-index mode, codes are glyphs; its ToUnicode from the charmap.
    const std::u16string cid_text = u"Glyphs \u0416\u0436 fine";
    std::vector<UInt32> glyphs;
    // The text stays within the basic plane, so each UTF-16 unit is one character and gives one
    // glyph.
    for (char16_t c : cid_text) glyphs.push_back(FT_Get_Char_Index(face, c));
    Font by_glyph = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), true, false, kCIDModeGlyphIndex);
    AddPage(Doc(), by_glyph.GetImpl()->GetSDFObj(), Hex(glyphs, 2), 700);
    // Page 3: Unicode mode with the ToUnicode CMap written here: a code may
    // stand for several characters or one beyond the basic plane.
    Font by_unicode = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), true, true, 0);
    TableSource source;
    // One code stands for three letters, one for a character that needs a surrogate pair and one
    // for two characters.
    source.texts = {{'A', u"A"}, {'f', u"ffi"}, {' ', u" "}, {'s', u"\U0001D4AE"}, {'z', u"\u0416!"}};
    CodeLengthMap codes;
    // Two bytes for each code, which has to match the width the page string is written with below.
    for (const auto& entry : source.texts) codes[entry.first] = 2;
    bool long_codes = false;
    SDF::Obj* type0 = by_unicode.GetImpl()->GetSDFObj();
    type0->Put(SDF::Name("ToUnicode"),
               SDF::CreateIndirectStream(Doc(), StringRef(BuildToUnicodeCMapText(codes, source, long_codes)),
                                         std::make_unique<Filters::FlateEncode>(nullptr)));
    AddPage(Doc(), type0, Hex({'A', ' ', 'f', 's', 'z'}, 2), 700);
    // Page 4: codes of 2 and 4 bytes through a written code -> CID CMap as
    // the Encoding, its CIDs mapped to the glyphs of the code points.
    const std::vector<UInt32> mixed = {'B', 0x416, 0x1F600};
    // The position in the list is the CID: 1 for B, 2 for U+0416 and 3 for U+1F600. Entry 0 is a
    // placeholder, since CID 0 stands for a missing glyph, and 3 is the highest CID.
    CodeToCIDList list{{0, 'B', 0x416, 0x1F600}, 3};
    Font mixed_font = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), true, false, 2);
    SDF::Obj* mixed_type0 = mixed_font.GetImpl()->GetSDFObj();
    SDF::Obj* encoding = WriteCIDCMap(list, Doc());
    // The stream dictionary of an embedded CMap needs its type and name, which are added here
    // before it becomes the font's Encoding.
    SDF::PutName(*encoding, "Type", "CMap");
    SDF::PutName(*encoding, "CMapName", "Generic");
    mixed_type0->Put(SDF::Name("Encoding"), encoding);
    // Four CIDs at two bytes each, starting as zeros, so CID 0 keeps glyph 0.
    std::string gid_map(8, '\0');
    for (UInt32 cid = 1; cid < 4; ++cid) {
        const FT_UInt g = FT_Get_Char_Index(face, list.codes[cid]);
        gid_map[2 * cid] = char(g >> 8), gid_map[2 * cid + 1] = char(g & 0xFF);
    }
    SDF::Obj* mixed_cid = Key(mixed_type0, "DescendantFonts")->GetAt(0);
    // The CIDs are now the small numbers of the list, so the map the font was created with no
    // longer fits and is replaced.
    mixed_cid->Put(SDF::Name("CIDToGIDMap"), SDF::CreateIndirectStream(Doc(), StringRef(gid_map)));
    TableSource mixed_source;
    mixed_source.texts = {{'B', u"B"}, {0x416, u"\u0416"}, {0x1F600, u"\U0001F600"}};
    CodeLengthMap mixed_codes{{'B', 2}, {0x416, 2}, {0x1F600, 4}};
    // Cleared again, so that a true value below comes from this call and not from the one for page
    // 3.
    long_codes = false;
    mixed_type0->Put(SDF::Name("ToUnicode"),
                     SDF::CreateIndirectStream(Doc(), StringRef(BuildToUnicodeCMapText(mixed_codes, mixed_source,
                                                                                       long_codes)),
                                               std::make_unique<Filters::FlateEncode>(nullptr)));
    EXPECT_TRUE(long_codes);
    // The string mixes two codes of 2 bytes with one of 4. The codespace ranges of the Encoding
    // are what tells a reader where each code ends.
    AddPage(Doc(), mixed_type0, "<0042 0416 D83DDE00>", 700);
    FT_Done_Face(face);

    support::ScratchDir dir;
    const std::string path = dir.File("fonts.pdf");
    const std::string fonts = SaveCheckedFonts(Doc(), path);
    EXPECT_NE(fonts.find("DejaVuSans                           TrueType          WinAnsi          yes no  no"),
              std::string::npos)
        << fonts;
    // The last column is now "yes", because the composite fonts carry a ToUnicode entry.
    EXPECT_NE(fonts.find("DejaVuSans                           CID TrueType      Identity-H       yes no  yes"),
              std::string::npos)
        << fonts;

    const std::vector<std::string> pages = MuPdfText(path);
    // One text per page. Fatal, because the lines below index the pages.
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0], "Simple text!");
    EXPECT_EQ(pages[1], "Glyphs \xD0\x96\xD0\xB6 fine");
    // The five codes A, space, f, s and z come back as the texts of the table above, so the
    // written CMap is used and not the codes themselves.
    EXPECT_EQ(pages[2], "A ffi\xF0\x9D\x92\xAE\xD0\x96!");
    EXPECT_EQ(pages[3], "B\xD0\x96\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace kzr::PDF::Fnt
