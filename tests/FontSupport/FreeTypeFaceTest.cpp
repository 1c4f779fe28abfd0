/*
 * Opens fonts through FreeTypeFace and compares what it reports with FreeType on the same bytes,
 * with fc-query, or with values built into a synthetic font. The tests share one fixture, which
 * makes a library for each test and opens faces on copies of the given bytes. They go from names,
 * metrics and refused fonts through symbol mapping, sizes and face selection to coverage,
 * synthetic styles and faces at another resolution. System fonts and fc-query are optional, and a
 * test that lacks them reports itself as skipped. Where metrics are compared, both sides must
 * first be set to the same size and resolution.
 */
#include "FontSupport/FreeTypeFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::FT {
namespace {

using test::Bytes;

// Copies the bytes into FontData that the face can keep, so callers may pass temporaries. Empty
// input still gives an object, which the "no data" case needs in order to reach the constructor.
FontDataPtr Share(const Bytes& bytes) {
    auto data = std::make_shared<FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), data->GetData());
    return data;
}

// GoogleTest constructs the fixture anew for each test, so no test sees faces or sizes that
// another one left in the library.
class FreeTypeFaceTest : public ::testing::Test {
protected:
    void SetUp() override { m_library = std::make_unique<FreeTypeLibrary>(UString(), nullptr); }

    // The face name travels in the source and can hold a face index, an instance style or both, as
    // in "0 Bold". A refused font throws out of this call, so tests that expect failure wrap it in
    // CatchReport.
    std::unique_ptr<FreeTypeFace> Open(const Bytes& bytes, const char* face_name = "",
                                       FaceSizeKey key = kMeasuringSizeKey) {
        FaceSource source(GetFileDataProvider(), "test");
        source.SetFaceName(face_name);
        return std::make_unique<FreeTypeFace>(*m_library, Share(bytes), source, key);
    }

    std::unique_ptr<FreeTypeLibrary> m_library;
};

// A font whose only map is a Microsoft symbol map over U+F020-U+F0FF, glyph 1
// at U+F041, glyph 2 at U+F0E9 and glyph 3 at U+F020.
Bytes SymbolFont(const std::string& family) {
    test::FontRecipe recipe;
    // Platform 3 with encoding 0 is what FreeType reports as FT_ENCODING_MS_SYMBOL. Glyph 3 is
    // used twice, at U+F020 and U+F0FF, so that the map spans the whole block with three glyphs.
    recipe.cmaps = {{3, 0, {{0xF041, 1}, {0xF0E9, 2}, {0xF020, 3}, {0xF0FF, 3}}, {}}};
    recipe.names = test::StandardNames(family, "Regular", family, "");
    return test::BuildFont(recipe);
}

// The system's fonts, opened by us and by FreeType on the same bytes, and
// described by fontconfig.
TEST_F(FreeTypeFaceTest, SystemFontsAgreeWithFreeTypeAndFontconfig) {
    struct Case {
        const char* dir;
        const char* file;
        FontFormat format;
        bool sfnt;
    };
    const Case cases[] = {
        {test::kLiberationDir, "LiberationSans-Regular.ttf", e_format_truetype, true},
        {test::kLiberationDir, "LiberationMono-BoldItalic.ttf", e_format_truetype, true},
        {test::kLiberationDir, "LiberationSerif-Bold.ttf", e_format_truetype, true},
        {test::kUrwOtfDir, "NimbusSans-Regular.otf", e_format_cff, true},
        {test::kUrwOtfDir, "StandardSymbolsPS.otf", e_format_cff, true},
        {test::kUrwType1Dir, "NimbusRoman-Bold.t1", e_format_type1, false},
    };
    const bool fc = support::HaveTool("fc-query");
    int opened = 0;
    for (const Case& c : cases) {
        const std::string path = std::string(c.dir) + c.file;
        const Bytes bytes = test::ReadFontFile(path);
        // A font that is not installed is passed over. The counter tells a run that compared
        // something from one that found no font at all.
        if (bytes.empty()) continue;
        ++opened;
        SCOPED_TRACE(c.file);
        const auto face = Open(bytes);
        test::DirectFace direct(bytes);
        ASSERT_NE(direct.Get(), nullptr);
        FT_Face ft = direct.Get();
        EXPECT_EQ(face->GetFamilyName().ToString(), ft->family_name);
        EXPECT_EQ(face->GetStyleName().ToString(), ft->style_name);
        EXPECT_EQ(face->GetFontFormat(), c.format);
        EXPECT_EQ(face->GetUnitsPerEm(), ft->units_per_EM);
        // Type 1 programs have no SFNT tables.
        EXPECT_EQ(face->GetOS2Table() != nullptr, c.sfnt);
        EXPECT_EQ(face->GetHheaTable() != nullptr, c.sfnt);
        // FreeType selects a Unicode map itself where there is one; the symbol
        // font has only a Microsoft symbol map.
        if (!ft->charmap || ft->charmap->encoding != FT_ENCODING_UNICODE) {
            // After this the direct face has a current map in either case, which the next check
            // and the glyph lookups below rely on.
            ASSERT_EQ(FT_Select_Charmap(ft, FT_ENCODING_MS_SYMBOL), 0);
        }
        EXPECT_EQ(face->HasSymbolCharmap(), ft->charmap->encoding == FT_ENCODING_MS_SYMBOL);
        // The list mixes Latin, Greek and private-use codes. A code the font lacks must give 0 on
        // both sides, so absent characters are compared too.
        for (UInt32 cp : {0x20u, 0x41u, 0x7Au, 0xE9u, 0x20ACu, 0x3B1u, 0xF041u, 0xF0E9u}) {
            EXPECT_EQ(face->GetGlyphIndex(cp), FT_Get_Char_Index(ft, cp)) << std::hex << cp;
        }
        // 64000 is 1000 points in FreeType's 1/64 units, and at 72 dpi a point is one pixel. This
        // is the size and resolution of kMeasuringSizeKey, on which the face was opened.
        ASSERT_EQ(FT_Set_Char_Size(ft, 64000, 64000, 72, 72), 0);
        EXPECT_EQ(face->GetAscender(), ft->size->metrics.ascender);
        EXPECT_EQ(face->GetDescender(), ft->size->metrics.descender);
        // FreeType's descender is negative below the baseline, so adding it takes the depth off: a
        // height of 1150, an ascender of 900 and a descender of -200 leave a gap of 50.
        EXPECT_EQ(face->GetLineGap(), ft->size->metrics.height - ft->size->metrics.ascender + ft->size->metrics.descender);
        face->LoadGlyph(face->GetGlyphIndex(0x41));
        // The advance is taken without hinting, because hinting may round it to whole pixels and
        // the two sides would then differ.
        ASSERT_EQ(FT_Load_Glyph(ft, FT_Get_Char_Index(ft, 0x41), FT_LOAD_NO_HINTING), 0);
        EXPECT_EQ(face->GetFTFace()->glyph->advance.x, ft->glyph->advance.x);
        if (!fc) continue;
        const std::string fc_names = test::FcQuery(path, "%{family[0]}|%{style[0]}|%{fontformat}|%{weight}|%{foundry}");
        std::vector<std::string> fields;
        // Splits at each bar and keeps empty fields. At the last field the search returns npos,
        // the length becomes larger than the rest, and substr takes what remains. Empty output
        // from fc-query gives a single empty field, which the count below catches.
        for (std::size_t at = 0;;) {
            const std::size_t bar = fc_names.find('|', at);
            fields.push_back(fc_names.substr(at, bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        ASSERT_EQ(fields.size(), 5u) << fc_names;
        EXPECT_EQ(face->GetFamilyName().ToString(), fields[0]);
        EXPECT_EQ(face->GetStyleName().ToString(), fields[1]);
        EXPECT_EQ(FontFormatFromName(fields[2]), c.format);
        // fontconfig's weight scale for the OS/2 classes these fonts carry.
        const int fc_weight = std::stoi(fields[3]);
        // Fontconfig's 80 is regular and 200 is bold. Any other value expects 0, so a font of a
        // weight not handled here fails and prints its number, unless the face reports 0 as well.
        EXPECT_EQ(face->GetWeight(), fc_weight == 80 ? 400u : fc_weight == 200 ? 700u : 0u) << fc_weight;
        // The vendor id is stored in the OS/2 table, which a Type 1 font does not have.
        if (c.sfnt) {
            EXPECT_EQ(face->GetPostScriptName(), test::FcQuery(path, "%{postscriptname}"));
            EXPECT_EQ(face->GetVendorID(), fields[4]);
        }
    }
    // With no font found nothing was compared, so this comes before the message saying that the
    // FreeType comparisons ran.
    if (opened == 0) KZR_SKIP_MISSING("fonts-liberation2 and fonts-urw-base35");
    if (!fc) KZR_SKIP_MISSING("fc-query (the FreeType comparisons ran)");
}

// Fonts FreeType refuses, faces it does not have and fonts without a usable
// map fail in the constructor with FreeType's own error for the same bytes,
// and the library goes on opening fonts.
TEST_F(FreeTypeFaceTest, RefusedFontsThrowAndTheLibraryGoesOn) {
    const Bytes good = test::BuildFont({});
    test::FontRecipe mac_only;
    mac_only.cmaps = {{1, 0, {{0x41, 1}}, {}}};
    test::FontRecipe outside;
    outside.cmaps = {{3, 1, {{0x41, 1}}, {}, 0x7FFFFFF0}};
    const std::string garbage(2000, 'x');
    struct Case {
        const char* what;
        Bytes bytes;
        const char* face_name;
        bool ask_freetype;  // the error code is FreeType's for the same bytes and index
    };
    // The flag is set where the bytes and index go straight to FreeType and its own code can be
    // expected back. 70000 is 0x11170, which FreeType would read as face 0x1170 with named
    // instance 1, so that row is not compared with it.
    const Case cases[] = {
        {"not a font", Bytes(garbage.begin(), garbage.end()), "", true},
        {"cut short", Bytes(good.begin(), good.begin() + 300), "", true},
        {"face index past the faces", good, "3", true},
        {"face index into the instance bits", good, "70000", false},
        {"no data", Bytes(), "", false},
        {"only a Macintosh map", test::BuildFont(mac_only), "", false},
        {"map outside the font", test::BuildFont(outside), "", false},
    };
    for (const Case& c : cases) {
        const support::ExceptionReport report = support::CatchReport([&] { Open(c.bytes, c.face_name); });
        ASSERT_TRUE(report.thrown) << c.what;
        EXPECT_EQ(report.type, "FreeTypeException") << c.what;
        EXPECT_EQ(report.file, "FreeTypeFace.cpp") << c.what;
        if (c.ask_freetype) {
            UInt32 index = 0;
            StringRef(c.face_name).ToUInt(index);
            // The same bytes and index are opened directly to learn the expected code, so no
            // FreeType error number is written into the table.
            test::DirectFace direct(c.bytes, index);
            ASSERT_NE(direct.Error(), 0) << c.what;
            EXPECT_EQ(report.code, direct.Error()) << c.what;
            EXPECT_EQ(report.message, "FreeType error: " + FreeTypeErrorName(direct.Error())) << c.what;
            // The report quotes the source text of the failing call. Rewording that call in
            // FreeTypeFace.cpp, even by renaming a variable, breaks this comparison.
            EXPECT_EQ(report.condition, "FT_Open_Face(mLibrary->get(), &args, id, &mFace)") << c.what;
        } else if (report.code == 0) {
            // A code of 0 means FreeType reported no error and the face itself gave up, for want
            // of a usable map.
            EXPECT_EQ(report.condition, "Unable to select UC2 or symbol Charmap") << c.what;
        }
    }
    // The same library has just been through every refusal in the table and must still open a good
    // font.
    EXPECT_EQ(Open(good)->GetFamilyName().ToString(), "Kzr Test");
}

// Separates two lookups: GetGlyphIndex takes the code as it stands, while GetMappedGlyphIndex
// first moves a byte code into the symbol block. For 0x41 that is 0xF000 + 0x41 = 0xF041, which is
// glyph 1.
TEST_F(FreeTypeFaceTest, SymbolBaseAndSymbolLookups) {
    const auto symbol = Open(SymbolFont("Kzr Symbolic"));
    EXPECT_TRUE(symbol->HasSymbolCharmap());
    EXPECT_TRUE(symbol->IsSymbolFont());
    EXPECT_EQ(symbol->GetSymbolBase(), 0xF000u);
    EXPECT_EQ(symbol->GetMappedGlyphIndex(0x41), 1u);
    EXPECT_EQ(symbol->GetGlyphIndex(0x41), 0u);  // no range mapping
    EXPECT_EQ(symbol->GetGlyphIndex(0xF041), 1u);
    EXPECT_EQ(symbol->MapCodepointForFont(0x41, "any"), 0xF041u);

    // A known symbol family addresses its bytes in its own block as well.
    const auto wingdings = Open(SymbolFont("Wingdings"));
    // The base follows the family name, since the map is the same as in the font before. 0xEE41 is
    // taken by its low byte to 0xF041 and so finds glyph 1.
    EXPECT_EQ(wingdings->GetSymbolBase(), 0xEE00u);
    EXPECT_EQ(wingdings->GetGlyphIndex(0xEE41), 1u);
    EXPECT_EQ(wingdings->GetMappedGlyphIndex(0xEE41), 1u);
    EXPECT_EQ(wingdings->GetMappedGlyphIndex(0x41), 1u);
    EXPECT_EQ(wingdings->GetGlyphIndex(0xED41), 0u);  // another family's block

    // Bytes laid out one glyph each, at the advances FreeType gives.
    std::vector<ShapedGlyph> run;
    // The bytes 0x41, 0xE9 and 0x20 go to U+F041, U+F0E9 and U+F020, hence glyphs 1, 2 and 3.
    symbol->LayoutSingleByteText(StringRef("A\xE9 "), run);
    ASSERT_EQ(run.size(), 3u);
    // Kept in a variable because FreeType reads a memory face from the caller's buffer without
    // copying it; a temporary would be gone before the glyphs are loaded.
    const Bytes bytes = SymbolFont("Kzr Symbolic");
    test::DirectFace direct(bytes);
    ASSERT_EQ(FT_Set_Char_Size(direct.Get(), 64000, 64000, 72, 72), 0);
    Int32 pen = 0;
    const UInt32 expected_glyphs[] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run[i].glyph, expected_glyphs[i]);
        ASSERT_EQ(FT_Load_Glyph(direct.Get(), expected_glyphs[i], FT_LOAD_NO_HINTING), 0);
        // The position is checked before the pen moves: the first glyph is at 0 and each later one
        // at the sum of the advances before it.
        EXPECT_EQ(run[i].x, pen);
        EXPECT_EQ(run[i].advance, direct.Get()->glyph->advance.x);
        EXPECT_EQ(run[i].cluster_length, 1u);
        pen += static_cast<Int32>(direct.Get()->glyph->advance.x);
    }

    // A base of 0 stands for a face without a symbol block, and byte codes then map to themselves.
    const auto ordinary = Open(test::BuildFont({}));
    EXPECT_FALSE(ordinary->IsSymbolFont());
    EXPECT_EQ(ordinary->GetSymbolBase(), 0u);
    EXPECT_EQ(ordinary->MapCodepointForFont(0x41, "any"), 0x41u);
}

TEST_F(FreeTypeFaceTest, SymbolRanges) {
    const auto face = Open(test::BuildFont({}));
    // A range is its first code, its length and its first target. {0x41, 2, 0xF0E9} therefore
    // takes 0x41 to 0xF0E9 and 0x42 to 0xF0EA, and 0x43 is already outside.
    face->SetSymbolMapping({{0x41, 2, 0xF0E9}, {0x61, 1, 0x2022}}, "Kzr Dings");
    ASSERT_TRUE(face->HasSymbolRanges());
    EXPECT_EQ(face->GetSymbolMapping()->name, "Kzr Dings");
    EXPECT_TRUE(face->IsSymbolFont());
    struct Case {
        UInt32 in, out;
    };
    // A byte outside the ranges falls back to 0xF000 plus itself, so 0x43 gives 0xF043. A
    // private-use code is first cut to its low byte: 0xE041 becomes 0x41 and then 0xF0E9. 0xE000,
    // whose low byte is 0, stays as it is, and so do codes outside the private-use block.
    const Case cases[] = {
        {0x41, 0xF0E9}, {0x42, 0xF0EA}, {0x43, 0xF043},    // in, past the end of a range
        {0x61, 0x2022}, {0x40, 0xF040},                    // before the first range
        {0xE041, 0xF0E9}, {0xF8FF, 0xF0FF},                // private-use codes by their low byte
        {0x4E00, 0x4E00}, {0xE000, 0xE000}, {0x1F600, 0x1F600},
    };
    for (const Case& c : cases) EXPECT_EQ(face->MapSymbolCodepoint(c.in), c.out) << std::hex << c.in;
    // A face with ranges and a Unicode map maps byte codes only for the font
    // of the mapping's name, while it has no symbol block.
    EXPECT_EQ(face->MapCodepointForFont(0x41, "kzr dings"), 0xF0E9u);
    EXPECT_EQ(face->MapCodepointForFont(0x41, "Other"), 0x41u);
    // 0x2041 has the low byte 0x41 but is no byte code, so it stays unchanged even under the
    // mapping's own name.
    EXPECT_EQ(face->MapCodepointForFont(0x2041, "Kzr Dings"), 0x2041u);
    // Equal ranges change nothing, not even the name.
    face->SetSymbolMapping({{0x41, 2, 0xF0E9}, {0x61, 1, 0x2022}}, "Other");
    EXPECT_EQ(face->GetSymbolMapping()->name, "Kzr Dings");
    // A mapping named after a known family gives the face that family's block.
    face->SetSymbolMapping({{0x20, 0x60, 0xF020}}, "Wingdings");
    // The range covers 0x20 to 0x7F. 0xEE41 lies in the family's block, is cut to 0x41 and becomes
    // 0xF020 + 0x21 = 0xF041, whatever font name is asked for. 0xED41 belongs to a different block
    // and is left alone.
    EXPECT_EQ(face->GetSymbolBase(), 0xEE00u);
    EXPECT_EQ(face->MapCodepointForFont(0xEE41, "x"), 0xF041u);
    EXPECT_EQ(face->MapCodepointForFont(0xED41, "x"), 0xED41u);
}

TEST_F(FreeTypeFaceTest, SizeAndResolution) {
    const Bytes bytes = test::BuildFont({});
    test::DirectFace direct(bytes);
    ASSERT_NE(direct.Get(), nullptr);

    // A size of 0 in the key opens the face without a character size. Changing the resolution must
    // then be remembered without making up a size, so GetCharSize stays 0 while GetResolution
    // becomes 144.
    const auto unsized = Open(bytes, "", FaceSizeKey(0, 72));
    EXPECT_EQ(unsized->GetCharSize(), 0u);
    unsized->SetCharSize(0, 0);
    unsized->SetResolution(144);
    EXPECT_EQ(unsized->GetCharSize(), 0u);
    EXPECT_EQ(unsized->GetResolution(), 144u);

    const auto face = Open(bytes);
    // Width and height share one 64-bit value, height in the upper half: 64000 is 0xFA00, so the
    // pair is 0x0000FA000000FA00.
    EXPECT_EQ(face->GetCharSize(), UInt64{64000} << 32 | 64000);
    EXPECT_EQ(face->GetResolution(), 72u);
    EXPECT_TRUE(face->MatchesSizeKey(kMeasuringSizeKey));
    EXPECT_FALSE(face->MatchesSizeKey(FaceSizeKey(64000, 96)));
    ASSERT_EQ(FT_Set_Char_Size(direct.Get(), 64000, 64000, 72, 72), 0);
    EXPECT_EQ(face->GetAscender(), direct.Get()->size->metrics.ascender);

    // The resolution alone: the same size applied again at 144 dpi.
    face->SetResolution(144);
    EXPECT_EQ(face->GetResolution(), 144u);
    EXPECT_TRUE(face->MatchesSizeKey(FaceSizeKey(64000, 144)));
    // The direct face holds the metrics of the size set last, so it is sized again before each
    // comparison.
    ASSERT_EQ(FT_Set_Char_Size(direct.Get(), 64000, 64000, 144, 144), 0);
    EXPECT_EQ(face->GetAscender(), direct.Get()->size->metrics.ascender);

    // Width in the low, height in the high half.
    face->SetCharSize(UInt64{2048} << 32 | 1024);
    EXPECT_EQ(face->GetCharSize(), UInt64{2048} << 32 | 1024);
    // A key holds a single size. With a width of 1024 and a height of 2048 the face does not
    // match, although the width and the resolution are those of the key.
    EXPECT_FALSE(face->MatchesSizeKey(FaceSizeKey(1024, 144)));
    ASSERT_EQ(FT_Set_Char_Size(direct.Get(), 1024, 2048, 144, 144), 0);
    EXPECT_EQ(face->GetAscender(), direct.Get()->size->metrics.ascender);
    // 1024 is 16 points, which at 144 dpi makes 32 pixels per em across; the height of 2048 makes
    // 64. Checking x_ppem as well as the ascender would show the two halves swapped.
    EXPECT_EQ(face->GetFTFace()->size->metrics.x_ppem, direct.Get()->size->metrics.x_ppem);
}

TEST_F(FreeTypeFaceTest, Names) {
    // Platform 1 is Macintosh, with Roman encoding 0 and language 0. Platform 3 is Windows, with
    // Unicode encoding 1 and language 0x409, US English.
    auto record = [](std::uint16_t platform, std::uint16_t id, const std::string& text) {
        test::NameRecord r;
        r.platform = platform;
        r.encoding = platform == 1 ? 0 : 1;
        r.language = platform == 1 ? 0 : 0x409;
        r.name_id = id;
        r.text = text;
        return r;
    };
    struct Case {
        const char* what;
        std::vector<test::NameRecord> names;
        const char* postscript;
    };
    // The PostScript name is name id 6. The Macintosh record wins even when the Windows one is
    // listed before it, and without either the name is put together as family, hyphen and style.
    const Case cases[] = {
        {"Windows id 6", {record(3, 1, "Fam"), record(3, 2, "Bold"), record(3, 6, "Fam-PS")}, "Fam-PS"},
        {"Macintosh id 6 first",
         {record(3, 1, "Fam"), record(3, 6, "WinName"), record(1, 6, "MacName")},
         "MacName"},
        {"no id 6", {record(3, 1, "Fam"), record(3, 2, "Bold")}, "Fam-Bold"},
    };
    for (const Case& c : cases) {
        test::FontRecipe recipe;
        recipe.names = c.names;
        EXPECT_EQ(Open(test::BuildFont(recipe))->GetPostScriptName(), c.postscript) << c.what;
    }

    // Strings outside the BMP are joined from their surrogates; a lone
    // surrogate becomes U+FFFD.
    test::FontRecipe recipe;
    test::NameRecord lone = record(3, 0, "");
    lone.use_raw = true;
    // Big-endian UTF-16 written as it stands: 0xD800 is a high surrogate with no partner and
    // 0x0041 is "A". Given as text, the record could not hold such broken input.
    lone.raw = {0xD8, 0x00, 0x00, 0x41};
    recipe.names = {record(3, 1, "Fam"), record(3, 2, "Italic"), record(1, 3, "mac id"), lone,
                  record(3, 5, "Version \xF0\x9F\x98\x80"), record(3, 9, "not listed")};
    const auto face = Open(test::BuildFont(recipe));
    std::vector<std::pair<UInt16, std::string>> names;
    // The return value counts all six records of the font, while the list leaves out id 9 and has
    // five entries, in the order of the records.
    EXPECT_EQ(face->GetSfntNames(names), 6u);
    // The literal is split before "A" because "A" is a hexadecimal digit and would otherwise be
    // read as part of the escape "\xBD".
    const std::vector<std::pair<UInt16, std::string>> expected = {
        {1, "Fam"}, {2, "Italic"}, {3, "mac id"}, {0, "\xEF\xBF\xBD" "A"}, {5, "Version \xF0\x9F\x98\x80"}};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(face->GetNoticeString(), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(face->GetSfntName(5), "Version \xF0\x9F\x98\x80");
    EXPECT_EQ(face->GetSfntName(7), "");
    // The font has no full name record, id 4, so the name is joined from family and style.
    EXPECT_EQ(face->GetFullName(), "Fam Italic");
}

TEST_F(FreeTypeFaceTest, BoxFontByItsLastWindowsDescription) {
    auto description = [](std::uint16_t platform, const std::string& text) {
        test::NameRecord r;
        r.platform = platform;
        r.encoding = platform == 1 ? 0 : 1;
        r.language = platform == 1 ? 0 : 0x409;
        // Name id 10 is the description record.
        r.name_id = 10;
        r.text = text;
        return r;
    };
    struct Case {
        std::vector<test::NameRecord> extra;
        bool box;
    };
    // The text must match to the letter, lower case included, and must come from a Windows record:
    // the same words in a Macintosh record do not make a box font.
    const Case cases[] = {
        {{description(3, "vantrel box font")}, true},
        {{description(1, "vantrel box font")}, false},
        {{description(3, "Vantrel Box Font")}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        test::FontRecipe recipe;
        recipe.names = test::StandardNames("Box", "Regular", "Box", "Box");
        // The descriptions are added after the standard names, so a face without one still has its
        // family and style names.
        recipe.names.insert(recipe.names.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Open(test::BuildFont(recipe))->IsBoxFont(), c.box);
    }
}

// A face name selects the face of a collection and the named instance of a
// variable font by its style name; without a match the last instance.
TEST_F(FreeTypeFaceTest, FaceIndexAndNamedInstances) {
    test::FontRecipe a, b;
    a.names = test::StandardNames("First", "Regular", "First", "First");
    b.names = test::StandardNames("Second", "Regular", "Second", "Second");
    const Bytes ttc = test::WriteCollection({test::BuildFont(a), test::BuildFont(b)});
    EXPECT_EQ(Open(ttc, "0")->GetFamilyName().ToString(), "First");
    EXPECT_EQ(Open(ttc, "1")->GetFamilyName().ToString(), "Second");
    // A name that is not a number selects face 0, even when it is the family name of another face
    // in the collection.
    EXPECT_EQ(Open(ttc, "Second")->GetFamilyName().ToString(), "First");  // a family name is no index
    // Two faces have the indices 0 and 1, so 2 is the first index that must be refused.
    EXPECT_TRUE(support::CatchReport([&] { Open(ttc, "2"); }).thrown);

    test::FontRecipe variable;
    variable.instances = {{"Light", 300}, {"Regular", 400}, {"Bold", 700}};
    const Bytes font = test::BuildFont(variable);
    struct Case {
        const char* face_name;
        const char* style;
        FT_Fixed weight;
    };
    // The number selects the face and the text after the space selects the instance. With no text
    // the font's default stays, while text that matches no style ends at the last instance, which
    // is why "0 Black" gives Bold at 700.
    const Case cases[] = {
        {"0", "Regular", 400},        // no style asked: the default instance
        {"0 Light", "Light", 300},
        {"0 Bold", "Bold", 700},      // the last named instance is reached
        {"0 Black", "Bold", 700},     // no match: the last one
        {"Kzr Test", "Regular", 400}, // the family name itself
    };
    for (const Case& c : cases) {
        const auto face = Open(font, c.face_name);
        EXPECT_EQ(face->GetStyleName().ToString(), c.style) << c.face_name;
        FT_Fixed coords[1] = {0};
        ASSERT_EQ(FT_Get_Var_Design_Coordinates(face->GetFTFace(), 1, coords), 0) << c.face_name;
        // Design coordinates are 16.16 fixed point: a weight of 300 comes back as 300 * 65536 =
        // 19660800. This shows that the outline really moved to the instance and not just the
        // style name.
        EXPECT_EQ(coords[0], c.weight << 16) << c.face_name;
    }
}

// A face keeps the FreeType handle it was opened on: it may outlive the
// library object that made it.
TEST_F(FreeTypeFaceTest, FaceOutlivesItsLibrary) {
    auto face = Open(test::BuildFont({}));
    // Everything after this line runs without the library object, so the face must hold whatever
    // part of FreeType it still needs.
    m_library.reset();
    face->LoadGlyph(face->GetGlyphIndex(0x41), FT_LOAD_NO_BITMAP);
    // The glyph for U+0041 in the built font is an outline of four points, so the count shows that
    // it was really loaded.
    EXPECT_EQ(face->GetFTFace()->glyph->outline.n_points, 4);
    EXPECT_EQ(face->GetFamilyName().ToString(), "Kzr Test");
}

}  // namespace
}  // namespace kzr::FT

namespace kzr::FT {
namespace {

// Spells the ranges out as single codes for comparison with a plain list. A range's end is
// exclusive, and the counter has 64 bits so that it can pass the largest 32-bit code.
std::vector<UInt32> Listed(const CodepointSet& set) {
    std::vector<UInt32> codes;
    for (const CodepointRange& r : set)
        for (UInt64 c = r.start; c < r.End(); ++c) codes.push_back(static_cast<UInt32>(c));
    return codes;
}

// A plain scan over the ranges themselves, so the coverage tests do not depend on the set's own
// lookup.
bool Lists(const CodepointSet& set, UInt32 cp) {
    for (const CodepointRange& r : set)
        if (cp >= r.start && cp < r.End()) return true;
    return false;
}

// The character maps of the system's fonts, as fontconfig lists them, plus
// the code points every face counts as present.
TEST_F(FreeTypeFaceTest, CoverageAgreesWithFontconfig) {
    // All expected values come from fc-query here, so without it there is nothing left to compare.
    if (!support::HaveTool("fc-query")) KZR_SKIP_MISSING("fc-query");
    int compared = 0;
    for (const char* file : {"LiberationSans-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationSerif-Italic.ttf"}) {
        const std::string path = std::string(test::kLiberationDir) + file;
        const Bytes bytes = test::ReadFontFile(path);
        if (bytes.empty()) continue;
        ++compared;
        std::vector<UInt32> expected;
        for (const unsigned cp : test::FcQueryCharset(path)) expected.push_back(cp);
        // Starts at 1, so U+0000 is not expected to be present.
        for (UInt32 cp = 1; cp <= 0x20; ++cp) expected.push_back(cp);
        expected.push_back(0xA0);
        expected.push_back(0xFEFF);
        std::sort(expected.begin(), expected.end());
        // The space and U+00A0 are usually in the font's own charset as well, so adding them
        // leaves duplicates. The result must be ascending and free of repeats to equal the listed
        // ranges.
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(Listed(Open(bytes)->GetCodepointCoverage()), expected) << file;
    }
    if (compared == 0) KZR_SKIP_MISSING("fonts-liberation2");
}

TEST_F(FreeTypeFaceTest, CoverageOfSymbolFontsAndRanges) {
    const auto symbol = Open(SymbolFont("Kzr Symbolic"));
    const CodepointSet& plain = symbol->GetCodepointCoverage();
    EXPECT_TRUE(Lists(plain, 0xF041));
    // Coverage lists the codes of the map, not the bytes that reach them: 0x41 is absent although
    // GetMappedGlyphIndex finds a glyph for it.
    EXPECT_FALSE(Lists(plain, 0x41));
    EXPECT_FALSE(Lists(plain, 0xEE41));
    const auto wingdings = Open(SymbolFont("Wingdings"));
    // A known family is covered twice, in its own block and at the codes of the map itself.
    EXPECT_TRUE(Lists(wingdings->GetCodepointCoverage(), 0xEE41));
    EXPECT_TRUE(Lists(wingdings->GetCodepointCoverage(), 0xF041));
    EXPECT_FALSE(Lists(wingdings->GetCodepointCoverage(), 0xEE42));  // no glyph for 0xF042

    // Ranges stand for the character map, and replacing them rebuilds the
    // coverage.
    const auto face = Open(test::BuildFont({}));
    EXPECT_TRUE(Lists(face->GetCodepointCoverage(), 0x41));
    EXPECT_FALSE(Lists(face->GetCodepointCoverage(), 0x61));
    // The range covers 0x60, 0x61 and 0x62. Since the family's base is 0xE200, the byte 0x61 also
    // counts as present at 0xE261 and 0xF061.
    face->SetSymbolMapping({{0x60, 3, 0xF041}}, "Webdings");
    EXPECT_EQ(face->GetSymbolBase(), 0xE200u);
    const CodepointSet& ranged = face->GetCodepointCoverage();
    for (const UInt32 cp : {0x60u, 0x61u, 0x62u, 0xE261u, 0xF061u}) EXPECT_TRUE(Lists(ranged, cp)) << std::hex << cp;
    // 0x41 was covered by the character map a moment ago and is gone now that ranges are set; 0x63
    // is the first code past the range.
    EXPECT_FALSE(Lists(ranged, 0x41));
    EXPECT_FALSE(Lists(ranged, 0x63));

    // Always present, in any face.
    for (const UInt32 cp : {0x1u, 0x9u, 0x20u, 0xA0u}) EXPECT_TRUE(face->HasCodepoint(cp)) << std::hex << cp;
    EXPECT_TRUE(face->HasCodepoint(0xFEFF));

    // The library hands a face the coverage it knows for the font.
    CodepointSet known;
    known.AddText("xyz");
    // Coverage set from outside replaces what the face had worked out, so 0x60 is no longer
    // present although the range still contains it.
    face->SetCoverage(known);
    EXPECT_TRUE(face->HasCodepoint('y'));
    EXPECT_FALSE(face->HasCodepoint(0x60));
    CodepointSet copy;
    face->CopyCodepointCoverage(copy);
    EXPECT_EQ(copy, known);
    CodepointSet asked;
    asked.AddText("zx");
    EXPECT_TRUE(face->CoversCodepoints(asked));
    // AddText adds to the set, which now holds "z", "x" and "a". One missing character is enough
    // for the answer to be no.
    asked.AddText("a");
    EXPECT_FALSE(face->CoversCodepoints(asked));
}

// A format 12 map may claim codes up to 2^32 - 1: the coverage stops at the
// end of Unicode instead of walking them all.
TEST_F(FreeTypeFaceTest, CoverageEndsAtTheEndOfUnicode) {
    Bytes group;
    // Appends the value in big-endian order, as SFNT tables store numbers: put(12, 2) writes 0x00
    // 0x0C.
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) group.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    // The header of a format 12 map: format, reserved, length, language and number of groups. The
    // length of 28 is the 16 bytes of the header plus 12 for one group, and must change if groups
    // are added.
    put(12, 2), put(0, 2), put(28, 4), put(0, 4), put(1, 4);
    // The group gives first code, last code and first glyph, so U+10FF00 is glyph 1 and U+10FFFF
    // is glyph 256. The large glyph count below keeps all of these within the font.
    put(0x10FF00, 4), put(0xFFFFFFFF, 4), put(1, 4);
    test::FontRecipe recipe;
    recipe.glyph_count = 0xFFFF;
    recipe.cmaps = {{3, 10, {}, group}};
    const Bytes font = test::BuildFont(recipe);
    test::DirectFace direct(font);
    ASSERT_NE(direct.Get(), nullptr);
    // Makes sure FreeType accepted the handmade map; had it dropped the map, the coverage checks
    // would say nothing about the limit.
    ASSERT_EQ(direct.Get()->num_charmaps, 1);
    const auto face = Open(font);
    CodepointSet coverage;
    face->CopyCodepointCoverage(coverage);
    // Must hold before the next line, where an empty set would make the index of the last range
    // wrap around.
    ASSERT_FALSE(coverage.IsEmpty());
    // The end is exclusive, so 0x110000 means that U+10FFFF is the last code listed.
    EXPECT_EQ(coverage[coverage.GetRangeCount() - 1].End(), 0x110000u);
    EXPECT_TRUE(Lists(coverage, 0x10FF00));
}

TEST_F(FreeTypeFaceTest, SyntheticItalic) {
    FontRequest italic;
    italic.AddStyle(StyleBits::kItalic);
    test::FontRecipe upright, slanted;
    // Bit 1 of the head table's macStyle marks an italic face. The names are changed to match, so
    // the font says the same thing in both places.
    slanted.mac_style = 2;
    slanted.names = test::StandardNames("Kzr Test", "Italic", "Kzr Test Italic", "KzrTest-Italic");
    EXPECT_TRUE(Open(test::BuildFont(upright))->NeedsSyntheticItalic(italic));
    EXPECT_FALSE(Open(test::BuildFont(slanted))->NeedsSyntheticItalic(italic));
    EXPECT_FALSE(Open(test::BuildFont(upright))->NeedsSyntheticItalic(FontRequest()));
}

}  // namespace
}  // namespace kzr::FT

namespace kzr::FT {
namespace {

// Lets a weight be stated in up to three places: the OS/2 class, the style name and bit 0 of the
// head table's macStyle. Without an OS/2 table the class passed in has nowhere to be stored.
Bytes StyledFont(std::uint16_t os2_weight, const std::string& style, bool with_os2, std::uint16_t mac_style = 0) {
    test::FontRecipe recipe;
    recipe.with_os2 = with_os2;
    recipe.weight_class = os2_weight;
    recipe.mac_style = mac_style;
    recipe.names = test::StandardNames("Kzr Test", style, "Kzr Test " + style, "");
    return test::BuildFont(recipe);
}

// Opens faces of several weights and asks each whether a heavier request needs emboldening. A
// request at or below the face's weight never does in these rows.
TEST_F(FreeTypeFaceTest, SyntheticBold) {
    FontRequest regular, semibold, bold, heavy, ultra, beyond, bold_by_name;
    semibold.AddStyle(5);  // 600
    bold.AddStyle(StyleBits::kBold);
    heavy.AddStyle(8);  // 900
    ultra.AddStyle(9);  // 1000
    beyond.AddStyle(10);  // past the weight table
    // The same bold flag as in the request before, but marked as taken from the font's name. That
    // alone turns emboldening off, even for a regular face.
    bold_by_name.AddStyle(StyleBits::kBold).SetBoldFromName(true);
    struct Case {
        const char* what;
        Bytes font;
        bool regular, semibold, bold, heavy, ultra;
    };
    // The distance in weight matters: 600 on a 400 face and 900 on a 700 face are emboldened,
    // while bold on a 600 face is not. The black face shows the name overruling its OS/2 class,
    // since with 400 it would give the same answers as the regular face.
    const Case cases[] = {
        {"a regular face", StyledFont(400, "Regular", true), false, true, true, true, true},
        {"a bold face", StyledFont(700, "Bold", true), false, false, false, true, true},
        {"bold by its head table", StyledFont(0, "Bold", false, 1), false, false, false, true, true},
        {"a black face whose OS/2 says 400", StyledFont(400, "Black", true), false, false, false, false, false},
        {"a semibold face", StyledFont(600, "SemiBold", true), false, false, false, true, true},
    };
    for (const Case& c : cases) {
        const auto face = Open(c.font);
        EXPECT_EQ(face->NeedsSyntheticBold(regular), c.regular) << c.what;
        EXPECT_EQ(face->NeedsSyntheticBold(semibold), c.semibold) << c.what;
        EXPECT_EQ(face->NeedsSyntheticBold(bold), c.bold) << c.what;
        EXPECT_EQ(face->NeedsSyntheticBold(heavy), c.heavy) << c.what;
        EXPECT_EQ(face->NeedsSyntheticBold(ultra), c.ultra) << c.what;
        EXPECT_FALSE(face->NeedsSyntheticBold(beyond)) << c.what;
        EXPECT_FALSE(face->NeedsSyntheticBold(bold_by_name)) << c.what;
    }
}

// A face described as a request: its full name parsed, its coverage, and
// fixed pitch where fontconfig finds a monospaced font.
TEST_F(FreeTypeFaceTest, DescribeAsRequest) {
    const bool fc = support::HaveTool("fc-query");
    int described = 0;
    // One bold monospaced font and one italic proportional font, so each flag is seen both set and
    // clear.
    for (const char* file : {"LiberationMono-Bold.ttf", "LiberationSans-Italic.ttf"}) {
        const std::string path = std::string(test::kLiberationDir) + file;
        const Bytes bytes = test::ReadFontFile(path);
        if (bytes.empty()) continue;
        ++described;
        const auto face = Open(bytes);
        FontRequest request;
        face->DescribeAsRequest(request);
        test::DirectFace direct(bytes);
        EXPECT_EQ(request.GetFamilyName().ToString(), direct.Get()->family_name) << file;
        EXPECT_EQ(request.IsBold(), (direct.Get()->style_flags & FT_STYLE_FLAG_BOLD) != 0) << file;
        EXPECT_EQ(request.IsItalic(), (direct.Get()->style_flags & FT_STYLE_FLAG_ITALIC) != 0) << file;
        EXPECT_EQ(request.GetCodepoints(), face->GetCodepointCoverage()) << file;
        if (fc) {
            // 100 is fontconfig's value for monospaced. Proportional fonts do not give it, and
            // then the request must lack the fixed-pitch style.
            const bool mono = test::FcQuery(path, "%{spacing}") == "100";
            EXPECT_EQ(request.HasStyle(StyleBits::kFixedPitch), mono) << file;
        }
    }
    if (described == 0) KZR_SKIP_MISSING("fonts-liberation2");
    if (!fc) KZR_SKIP_MISSING("fc-query (the FreeType comparisons ran)");
}

TEST_F(FreeTypeFaceTest, FaceAtAnotherResolution) {
    auto fonts_data = Share(test::BuildFont({}));
    FaceSource source(GetFileDataProvider(), "kzr-test-font");
    FontRequest request = FontRequest::FromName("Kzr Test");
    FontDataPtr data = fonts_data;
    const FreeTypeFacePtr face = m_library->GetFace(source, request, kMeasuringSizeKey, data, nullptr);
    ASSERT_NE(face, nullptr);
    // The other resolution gives a separate face of the same font, and the first one keeps its own
    // size. Asking again returns the very same object, as the pointer comparison below shows.
    const FreeTypeFacePtr large = face->GetFaceAtResolution(*m_library, 144);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(large, face);
    EXPECT_TRUE(large->MatchesSizeKey(FaceSizeKey(64000, 144)));
    EXPECT_EQ(large->GetFamilyName().ToString(), "Kzr Test");
    EXPECT_EQ(face->GetFaceAtResolution(*m_library, 144), large);
    // A resolution of 0 asks for no change, so the face returns itself.
    EXPECT_EQ(face->GetFaceAtResolution(*m_library, 0), face);

    // Borrowed data without a source: the library opens a copy of its own.
    const Bytes bytes = test::BuildFont({});
    // This face is opened on the caller's buffer, so the buffer is declared first and outlives it.
    FreeTypeFace borrowed(*m_library, bytes.data(), static_cast<UInt32>(bytes.size()), kMeasuringSizeKey);
    borrowed.SetSymbolMapping({{0x61, 1, 0x41}}, "Kzr Test");
    const FreeTypeFacePtr copy = borrowed.GetFaceAtResolution(*m_library, 96);
    ASSERT_NE(copy, nullptr);
    // A different address shows that the new face does not lean on the borrowed buffer. The symbol
    // ranges must come along as well, because they were set on the face and are not in the font's
    // bytes.
    EXPECT_NE(copy->GetFontData(), bytes.data());
    EXPECT_TRUE(copy->MatchesSizeKey(FaceSizeKey(64000, 96)));
    EXPECT_TRUE(copy->HasSymbolRanges());
}

TEST_F(FreeTypeFaceTest, FamilyNameOfTheMonoVendorClass) {
    struct Case {
        const char* vendor;
        const char* family;
        const char* expected;
    };
    // For this vendor id the last "W" followed by two digits is cut out of the family name, so
    // "KzrGothicW12" becomes "KzrGothic". In "KzrW12 W3" the last "W" has one digit, and the
    // search does not go back to "W12".
    const Case cases[] = {
        {"MONO", "KzrGothicW12", "KzrGothic"},
        {"MONO", "Kzr W05 Mincho", "Kzr  Mincho"},  // the text on both sides, joined as it stands
        {"MONO", "Kzr W5", "Kzr W5"},                // one digit only
        {"MONO", "KzrW12 W3", "KzrW12 W3"},          // only the last "W" counts
        {"TEST", "KzrGothicW12", "KzrGothicW12"},
    };
    for (const Case& c : cases) {
        test::FontRecipe recipe;
        recipe.vendor = c.vendor;
        recipe.names = test::StandardNames(c.family, "Regular", c.family, "");
        const auto face = Open(test::BuildFont(recipe));
        // The result may point into this string, so it has to live as long as the name is in use.
        std::string scratch;
        EXPECT_EQ(face->GetFamilyName(scratch).ToString(), c.expected) << c.vendor << " " << c.family;
        // Without the scratch string the family name comes back as the font states it; the full
        // name on the next line is built from the shortened one.
        EXPECT_EQ(face->GetFamilyName().ToString(), c.family);
        EXPECT_EQ(face->GetFullName(), std::string(c.expected) + " Regular");
    }
}

}  // namespace
}  // namespace kzr::FT
