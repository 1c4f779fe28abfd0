// The font classes the factory builds: which class a /Subtype gets, the
// standard fonts made in a document, embedded programs opened in FreeType
// (the program kinds a font type takes, the size hint, bare CFF tables,
// programs that do not open), TrueType glyph tables from the chosen cmap,
// and Type 3 fonts. Real programs come from the font packages the set-up
// installs; FreeType, opening the same files directly, is the reference.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../SDF/PdfFixture.h"
#include "../Color/ColorDocFixture.h"
#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "FontTestFont.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/TrueTypeFont.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/Font/Type3Font.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::ColorDoc;
using testing::FileBytes;
using testing::HexStream;

// Both paths name the same typeface, as a plain Type 1 program and as an sfnt whose outlines sit
// in a "CFF " table. A test that reads its file as empty goes through KZR_SKIP_MISSING before
// anything else.
constexpr const char* kNimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
constexpr const char* kNimbusSansOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Reads four bytes, highest first, as sfnt files store their numbers: 00 01 02 03 gives 66051.
// There is no bounds check, so at + 3 must lie inside the vector.
UInt32 Be32(const std::vector<unsigned char>& b, std::size_t at) {
    // The casts come before the shifts because a byte promotes to signed int, where a value of
    // 0x80 or more shifted by 24 would not fit.
    return (UInt32(b[at]) << 24) | (UInt32(b[at + 1]) << 16) | (UInt32(b[at + 2]) << 8) | b[at + 3];
}

// The same sfnt with the tables of `drop` left out of its table directory
// (the data stays where it is; FreeType checks no checksums).
std::vector<unsigned char> WithoutTables(std::vector<unsigned char> sfnt, const std::set<std::string>& drop) {
    // The table count is a two-byte number at offset 4, and the 16-byte directory records start at
    // offset 12. Nothing is checked against the size, so the caller must pass a whole sfnt; the
    // test makes sure the file was not empty.
    const unsigned count = (sfnt[4] << 8) | sfnt[5];
    std::vector<unsigned char> kept;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t rec = 12 + 16 * i;
        // A record begins with its four-character tag, so a name in `drop` must have exactly four
        // characters, padded with a space where the tag is shorter.
        if (drop.count(std::string(reinterpret_cast<const char*>(&sfnt[rec]), 4))) continue;
        kept.insert(kept.end(), sfnt.begin() + rec, sfnt.begin() + rec + 16);
    }
    const unsigned left = static_cast<unsigned>(kept.size() / 16);
    // The vector keeps its length and the table data does not move, because the records hold
    // offsets counted from the start of the file. Removing the bytes of a record would shift each
    // table away from its offset.
    sfnt[4] = static_cast<unsigned char>(left >> 8);
    sfnt[5] = static_cast<unsigned char>(left);
    // With 12 tables and one dropped, the 11 kept records fill bytes 12 to 187, and the fill below
    // zeroes bytes 188 to 203. It relies on `count` still being the old number.
    std::copy(kept.begin(), kept.end(), sfnt.begin() + 12);
    // Blank the records that moved up, so no stale entry is read.
    std::fill(sfnt.begin() + 12 + kept.size(), sfnt.begin() + 12 + 16 * count, 0);
    return sfnt;
}

// The bytes of one table of an sfnt.
std::vector<unsigned char> Table(const std::vector<unsigned char>& sfnt, const char* tag) {
    // Walks the same directory layout as WithoutTables. `tag` needs at least four characters,
    // since memcmp reads four, and the result is a copy that outlives `sfnt`.
    const unsigned count = (sfnt[4] << 8) | sfnt[5];
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t rec = 12 + 16 * i;
        if (std::memcmp(&sfnt[rec], tag, 4) != 0) continue;
        // Inside a record the offset is at byte 8 and the length at byte 12, after the tag and the
        // checksum.
        const UInt32 offset = Be32(sfnt, rec + 8);
        return std::vector<unsigned char>(sfnt.begin() + offset, sfnt.begin() + offset + Be32(sfnt, rec + 12));
    }
    // An absent table comes back as an empty vector, which the caller tests for before using the
    // bytes.
    return {};
}

// A Type 1 font that shows the face its program opened in.
class FaceProbe : public Fnt::Type1Font {
public:
    using Type1Font::Type1Font;
    // Hands out the font's own face without passing on ownership, so callers here do not free it.
    // The test reads it after LoadFont() has answered true.
    FT_Face Face() const { return m_font_face; }
};

// The built-in width tables exist from SetUp to TearDown, and the FreeType member lives longer
// still: it is constructed before SetUp and destroyed after TearDown. Fonts local to a test body
// are therefore gone before either is released.
class FontKinds : public ::testing::Test {
protected:
    void SetUp() override { Fnt::BuildBase14WidthTables(); }
    void TearDown() override { Fnt::FreeBase14WidthTables(); }

    testing::ScopedFreeTypeLibrary m_freetype;
};

TEST_F(FontKinds, TheSubtypeChoosesTheClass) {
    ColorDoc doc;
    struct Case {
        const char* dict;
        int type;
    };
    // An unknown subtype such as /Foo falls back to the Type 1 class, and /OpenType is built as
    // TrueType. The rows also show that an empty /Widths or an empty /CharProcs does not stop
    // construction.
    const Case cases[] = {
        {"<< /Subtype /Type1 /BaseFont /Helvetica >>", Font::e_Type1},
        {"<< /Subtype /Foo /BaseFont /Helvetica >>", Font::e_Type1},
        {"<< /Subtype /MMType1 /BaseFont /Foo_366_465_11 >>", Font::e_MMType1},
        {"<< /Subtype /TrueType /BaseFont /Arial /Widths [] >>", Font::e_TrueType},
        {"<< /Subtype /OpenType /BaseFont /Arial >>", Font::e_TrueType},
        {"<< /Subtype /Type3 /CharProcs << >> /FontMatrix [0.001 0 0 0.001 0 0] >>", Font::e_Type3},
    };
    // The six rows take objects 10 to 15, clear of object 30 used below. The second loop restarts
    // at 10 and must walk the rows in the same order, since the number is the sole link between a
    // row and its font.
    unsigned n = 10;
    for (const Case& c : cases) doc.Obj(n++, c.dict);
    doc.Obj(30, "<< /Subtype /Type0 /BaseFont /Foo /Encoding /Identity-H /DescendantFonts [] >>");
    n = 10;
    for (const Case& c : cases) {
        const Font font(doc.Get(n++));
        EXPECT_EQ(font.GetType(), c.type) << c.dict;
        EXPECT_TRUE(font.IsSimple()) << c.dict;
        EXPECT_TRUE(font.IsHorizontalMode()) << c.dict;
    }
    // A composite font needs its descendant (FontCIDTest.cpp has the rest).
    try {
        const Font type0(doc.Get(30));
        ADD_FAILURE() << "a Type0 font was built";
    } catch (const Common::Exception& e) {
        // The message comes from reading an element of the empty /DescendantFonts array, so it
        // shows that the Type0 branch was taken and failed there, not earlier for the subtype.
        EXPECT_STREQ(e.GetMessage(), "Array::GetAt - Index is out of range");
    }
}

TEST_F(FontKinds, StandardFontsMadeInADocument) {
    SDF::SDFDoc doc;
    const Font helvetica = Font::Create(doc, Font::e_helvetica, false);
    SDF::Obj* dict = helvetica.GetImpl()->GetSDFObj();
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"Type", "Font"},
                                     {"Subtype", "Type1"},
                                     {"BaseFont", "Helvetica"},
                                     {"Encoding", "WinAnsiEncoding"}}) {
        SDF::Obj* entry = dict->FindObj(SDF::Name(key));
        // Stops the test when the key is missing or holds another kind of object, because
        // GetName() is called on the entry right after.
        ASSERT_TRUE(entry && entry->IsName()) << key;
        EXPECT_STREQ(entry->GetName(), value) << key;
    }
    EXPECT_EQ(helvetica.GetType(), Font::e_Type1);
    EXPECT_EQ(helvetica.GetStandardType1FontType(), Font::e_helvetica);
    EXPECT_EQ(helvetica.GetWidth('A'), 667);
    EXPECT_EQ(helvetica.GetWidth(0x80), 556);  // Euro in WinAnsiEncoding
    EXPECT_FALSE(helvetica.IsEmbedded());
    EXPECT_EQ(helvetica.GetAscent(), 718);  // the built-in record: no descriptor

    const Font symbol = Font::Create(doc, Font::e_symbol, false);
    // Symbol's characters are not those of WinAnsiEncoding, so unlike Helvetica above its
    // dictionary carries no /Encoding.
    EXPECT_EQ(symbol.GetImpl()->GetSDFObj()->FindObj(SDF::Name("Encoding")), nullptr);

    // Embedded: a copy of the built-in dictionary with its program.
    const Font times = Font::Create(doc, Font::e_times_roman, true);
    EXPECT_TRUE(times.IsEmbedded());
    // The copied dictionary must belong to the document passed to Create, so that it can be saved
    // and changed along with it.
    EXPECT_EQ(times.GetImpl()->GetDoc(), &doc);
    EXPECT_EQ(times.GetWidth('A'), 722);
    UInt32 glyph = 0;
    EXPECT_TRUE(times.GetGlyphIndex('A', &glyph));
    EXPECT_NE(glyph, 0u);
    std::vector<UInt8> oprs;
    std::vector<double> points;
    EXPECT_TRUE(times.GetGlyphPath('A', oprs, points, nullptr, false));
    // Asks for more than three path operators so that an empty or nearly empty path does not pass
    // for the outline of the letter.
    EXPECT_GT(oprs.size(), 3u);
}

// The fonts of the conformance log a document read for a conformance level
// records when a font's program is looked for.
TEST_F(FontKinds, TheProgramKindMustFitTheFontType) {
    struct Case {
        const char* subtype;
        const char* descriptor;
        const char* found;  // the entry answered
        bool fits;
    };
    // Where both entries are present, /FontFile is answered even for a TrueType font that has a
    // fitting /FontFile2 beside it. For /FontFile3 the stream's own /Subtype decides: OpenType
    // fits both font types, while Type1C fits Type1 but not TrueType.
    const Case cases[] = {
        {"Type1", "/FontFile 10 0 R", "FontFile", true},
        {"TrueType", "/FontFile2 11 0 R", "FontFile2", true},
        {"TrueType", "/FontFile 10 0 R", "FontFile", false},
        {"Type1", "/FontFile 10 0 R /FontFile2 11 0 R", "FontFile", true},
        {"TrueType", "/FontFile 10 0 R /FontFile2 11 0 R", "FontFile", false},
        {"Type1", "/FontFile3 12 0 R", "FontFile3", true},   // OpenType
        {"TrueType", "/FontFile3 12 0 R", "FontFile3", true},
        {"Type1", "/FontFile3 13 0 R", "FontFile3", true},   // Type1C
        {"TrueType", "/FontFile3 13 0 R", "FontFile3", false},
        {"TrueType", "/FontFile3 14 0 R", "FontFile3", false},  // CIDFontType0C
    };
    // Each row gets its own document and log, so an issue recorded for one row cannot be counted
    // for the next.
    for (const Case& c : cases) {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        pdf.Obj(3, std::string("<< /Type /Font /Subtype /") + c.subtype +
                       " /BaseFont /F /FirstChar 0 /LastChar 0 /Widths [0] /Encoding /WinAnsiEncoding "
                       "/FontDescriptor << /Type /FontDescriptor " + c.descriptor + " >> >>");
        // The streams hold three arbitrary bytes each, since the test is about which entry is
        // answered and how its kind is judged, not about opening a program. LoadFont() is not
        // called here.
        pdf.Obj(10, "<< /Length 3 >>\nstream\nabc\nendstream");
        pdf.Obj(11, "<< /Length 3 >>\nstream\nabd\nendstream");
        pdf.Obj(12, "<< /Subtype /OpenType /Length 3 >>\nstream\nabe\nendstream");
        pdf.Obj(13, "<< /Subtype /Type1C /Length 3 >>\nstream\nabf\nendstream");
        pdf.Obj(14, "<< /Subtype /CIDFontType0C /Length 3 >>\nstream\nabg\nendstream");
        const std::string bytes = pdf.Build("/Root 1 0 R");
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 12);
        SDF::ConformanceLog& log = SDF::GetConformanceLog(*doc.GetImpl());
        const Font font(doc.GetObj(3));
        // Cleared after the font is built, so that what is found below was logged by
        // GetEmbeddedFont() and not by the constructor.
        log.Clear();
        SDF::Obj* program = font.GetEmbeddedFont();
        ASSERT_NE(program, nullptr) << c.descriptor;
        SDF::Obj* expected = font.GetDescriptor()->FindObj(SDF::Name(c.found));
        // Compares object numbers because both values reach the same indirect stream by different
        // routes. A program of the wrong kind is still answered; the mismatch shows up in the log
        // alone.
        EXPECT_EQ(program->GetObjNum(), expected->GetObjNum()) << c.subtype << " " << c.descriptor;
        bool logged = false;
        for (const auto& [code, issue] : log.Issues()) logged = logged || code == SDF::kIssueFontProgramKind;
        EXPECT_EQ(logged, !c.fits) << c.subtype << " " << c.descriptor;
    }
}

TEST_F(FontKinds, ProgramsThatDoNotOpenLeaveTheFontUnembedded) {
    ColorDoc doc;
    const std::string widths = "/FirstChar 65 /LastChar 65 /Widths [500] /Encoding /WinAnsiEncoding";
    doc.Obj(3, "<< /Subtype /TrueType /BaseFont /F " + widths + " /FontDescriptor << /FontFile2 10 0 R >> >>");
    doc.Obj(4, "<< /Subtype /TrueType /BaseFont /F " + widths + " /FontDescriptor << /FontFile2 11 0 R >> >>");
    doc.Obj(5, "<< /Subtype /Type1 /BaseFont /F " + widths + " /FontDescriptor << /FontFile3 11 0 R >> >>");
    doc.Obj(6, "<< /Subtype /Type1 /BaseFont /F " + widths + " /FontDescriptor << /Flags 32 >> >>");
    doc.Obj(10, "<< /Length 0 >>\nstream\n\nendstream");
    // The length of 20 is the 19 characters of the text plus the newline before endstream.
    doc.Obj(11, "<< /Length 20 >>\nstream\nnot a font program.\nendstream");
    for (unsigned n : {3u, 4u, 5u}) {
        const Font font(doc.Get(n));
        // Before a load the font counts as embedded because its descriptor names a program. The
        // order of the checks matters: the failed LoadFont() is what turns IsEmbedded() to false
        // and GetEmbeddedFont() to null.
        ASSERT_TRUE(font.IsEmbedded()) << n;
        EXPECT_FALSE(font.GetImpl()->LoadFont()) << n;  // empty, refused by FreeType, or no /Subtype
        EXPECT_FALSE(font.IsEmbedded()) << n;
        EXPECT_EQ(font.GetEmbeddedFont(), nullptr) << n;
        EXPECT_FALSE(font.GetImpl()->LoadFont()) << n;  // final
        // The width comes from /Widths, so it survives the loss of the program.
        EXPECT_EQ(font.GetWidth(65), 500) << n;
    }
    // A descriptor with no program entry gives an unembedded font from the start, without a load
    // attempt.
    const Font bare(doc.Get(6));
    EXPECT_FALSE(bare.IsEmbedded());
    EXPECT_EQ(bare.GetEmbeddedFont(), nullptr);
}

TEST_F(FontKinds, Type1ProgramsGiveTheirEncodingAndGlyphs) {
    const std::vector<unsigned char> program = FileBytes(kNimbusSansType1);
    if (program.empty()) KZR_SKIP_MISSING(kNimbusSansType1);
    FT_Face face = testing::OpenTestFace(kNimbusSansType1);
    ASSERT_NE(face, nullptr);
    ColorDoc doc;
    doc.Obj(3, "<< /Subtype /Type1 /BaseFont /ABCDEF+NimbusSans-Regular /FontDescriptor 4 0 R >>");
    doc.Obj(4, "<< /Type /FontDescriptor /Flags 32 /FontFile 5 0 R >>");
    // The whole file is declared as /Length1 with the other two parts zero, so loading must not
    // depend on these lengths splitting the program correctly. The buffer size checked below is
    // that of the full file.
    doc.Obj(5, HexStream("/Length1 " + std::to_string(program.size()) + " /Length2 0 /Length3 0", program));
    const Font font(doc.Get(3));
    // The program's own encoding (its StandardEncoding), read from FreeType.
    auto* simple = static_cast<Fnt::SimpleFont*>(font.GetImpl());
    EXPECT_EQ(simple->GetEncodingKind(), 0);
    EXPECT_STREQ(simple->GetGlyphName('A'), "A");
    // Code 0xE1 tells the encodings apart: StandardEncoding has AE there, while WinAnsiEncoding
    // has aacute. Likewise 0x80 is unassigned in StandardEncoding but is Euro in WinAnsiEncoding.
    EXPECT_STREQ(simple->GetGlyphName(0xE1), "AE");
    EXPECT_EQ(simple->GetGlyphName(0x80), nullptr);
    EXPECT_FALSE(font.IsCFF());
    EXPECT_EQ(font.GetImpl()->GetEmbeddedFontBufSize(), static_cast<Int32>(program.size()));
    for (UInt32 code : {0x41u, 0x61u, 0xE1u}) {
        UInt32 glyph = 0;
        ASSERT_TRUE(font.GetGlyphIndex(code, &glyph));
        // Glyph indices can be compared across the two faces because both were opened from the
        // same bytes. The name links them: the font maps code to glyph, and FreeType maps the
        // code's name to a glyph.
        EXPECT_EQ(glyph, FT_Get_Name_Index(face, const_cast<char*>(simple->GetGlyphName(code)))) << code;
    }
    // No /Widths: the advances of the program, in thousandths of the em.
    FT_Load_Glyph(face, FT_Get_Name_Index(face, const_cast<char*>("A")), FT_LOAD_NO_SCALE);
    EXPECT_NEAR(font.GetWidth('A'), face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM, 0.8);
    FT_Done_Face(face);
}

TEST_F(FontKinds, CFFProgramsOpenBareOrUnwrapped) {
    const std::vector<unsigned char> otf = FileBytes(kNimbusSansOtf);
    if (otf.empty()) KZR_SKIP_MISSING(kNimbusSansOtf);
    // The trailing space is part of the four-character tag; the bare CFF bytes taken here become
    // object 10.
    const std::vector<unsigned char> cff = Table(otf, "CFF ");
    ASSERT_FALSE(cff.empty());
    ColorDoc doc;
    const char* font = "<< /Subtype /Type1 /BaseFont /NimbusSans-Regular /Encoding /WinAnsiEncoding "
                       "/FirstChar 65 /LastChar 65 /Widths [667] /FontDescriptor << /Flags 32 /FontFile3 %u 0 R >> >>";
    char text[256];
    // Fonts 3, 4 and 5 point to programs 10, 11 and 12: the bare CFF table, the OpenType file
    // without its cmap, and the untouched file.
    for (unsigned i = 0; i < 3; ++i) {
        std::snprintf(text, sizeof text, font, 10 + i);
        doc.Obj(3 + i, text);
    }
    doc.Obj(10, HexStream("/Subtype /Type1C", cff));
    doc.Obj(11, HexStream("/Subtype /OpenType", WithoutTables(otf, {"cmap"})));
    doc.Obj(12, HexStream("/Subtype /OpenType", otf));
    struct Case {
        unsigned obj;
        bool cff;
        bool sfnt_face;  // the face stays on the sfnt wrapper
    };
    // IsCFF() is asked before the load and follows the declared stream kind, so object 4 answers
    // false although its face ends up on the bare CFF data. Without a cmap the sfnt wrapper is
    // given up; with one, as in object 5, the face stays on it.
    for (const Case& c : {Case{3, true, false}, Case{4, false, false}, Case{5, false, true}}) {
        FaceProbe probe(doc.Get(c.obj));
        EXPECT_EQ(probe.IsCFF(), c.cff) << c.obj;
        ASSERT_TRUE(probe.LoadFont()) << c.obj;
        EXPECT_EQ(FT_IS_SFNT(probe.Face()) != 0, c.sfnt_face) << c.obj;
        UInt32 glyph = 0;
        EXPECT_TRUE(probe.GetGlyphIndex('A', &glyph));
        // Glyph 0 is the missing-glyph shape, so a nonzero index is needed to show that 'A' was
        // really found, also where the program has no cmap.
        EXPECT_NE(glyph, 0u) << c.obj;
        // Opened at the fixed em: 1280 pixels.
        EXPECT_EQ(probe.Face()->size->metrics.x_ppem, 1280) << c.obj;
    }
}

// The glyph a Unicode value has in the first (3,1) or Macintosh charmap of
// an independently opened face.
FT_UInt GlyphIn(FT_Face face, int platform, int encoding, FT_ULong code) {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if (map->platform_id == platform && map->encoding_id == encoding) {
            // FT_Get_Char_Index reads the active charmap, so the map must be selected first. The
            // selection stays on the face afterwards, which is harmless here because each lookup
            // selects its own map again.
            FT_Set_Charmap(face, map);
            return FT_Get_Char_Index(face, code);
        }
    }
    // A missing charmap and a character missing from the map both give 0, so callers must treat 0
    // as no reference at all.
    return 0;
}

TEST_F(FontKinds, TrueTypeCodesReachGlyphsThroughTheChosenCmap) {
    const std::vector<unsigned char> program = FileBytes(testing::kLiberationSans);
    if (program.empty()) KZR_SKIP_MISSING(testing::kLiberationSans);
    FT_Face face = testing::OpenTestFace(testing::kLiberationSans);
    ASSERT_NE(face, nullptr);
    ColorDoc doc;
    doc.Obj(20, HexStream("/Length1 " + std::to_string(program.size()), program));
    // Serves as the format for the flags and also closes the font dictionary that the loop below
    // opens, which is why it ends in two pairs of brackets.
    const std::string desc = " /FontDescriptor << /Flags %d /FontFile2 20 0 R >> >>";
    struct Case {
        const char* what;
        std::string dict;
        int flags;
        UInt32 code;
        int platform, encoding;  // the reference charmap
        FT_ULong value;          // looked up in it
    };
    // Codes and looked-up values differ where the route goes through Unicode: WinAnsi 0x80 is
    // Euro, hence U+20AC in (3,1). MacRoman 0x80 appears twice, once by raw code in (1,0) and once
    // as U+00C4 in (3,1), to show that both maps lead to the same glyph. Flags 32 marks a font
    // nonsymbolic and 4 symbolic.
    const Case cases[] = {
        {"WinAnsi: Unicode mode on (3,1)", "/Encoding /WinAnsiEncoding", 32, 0x80, 3, 1, 0x20AC},
        {"WinAnsi: Unicode mode on (3,1)", "/Encoding /WinAnsiEncoding", 32, 0x93, 3, 1, 0x201C},
        {"WinAnsi: Unicode mode on (3,1)", "/Encoding /WinAnsiEncoding", 32, 0xE9, 3, 1, 0xE9},
        {"MacRoman: Mac mode on (1,0)", "/Encoding /MacRomanEncoding", 32, 0x80, 1, 0, 0x80},
        {"MacRoman: Mac mode on (1,0)", "/Encoding /MacRomanEncoding", 32, 0x80, 3, 1, 0xC4},
        // "currency" at 0xDB: the font's Macintosh table has its Euro there.
        {"MacRoman: Mac mode on (1,0)", "/Encoding /MacRomanEncoding", 32, 0xDB, 1, 0, 0xDB},
        {"differences alone: Unicode mode", "/Encoding << /Differences [65 /Euro] >>", 32, 65, 3, 1, 0x20AC},
        {"no encoding: the Unicode cmap by code", "", 32, 0x41, 3, 1, 0x41},
        {"symbolic, no encoding: codes used directly", "", 4, 0x41, 3, 1, 0x41},
    };
    // The nine rows become objects 30 to 38 and share the one program in object 20. The later loop
    // counts from 30 again in the same order.
    unsigned n = 30;
    for (const Case& c : cases) {
        char text[160];
        std::snprintf(text, sizeof text, desc.c_str(), c.flags);
        doc.Obj(n++, "<< /Subtype /TrueType /BaseFont /LiberationSans " + c.dict + text);
    }
    n = 30;
    for (const Case& c : cases) {
        const Font font(doc.Get(n++));
        ASSERT_EQ(font.GetType(), Font::e_TrueType);
        UInt32 glyph = 0;
        ASSERT_TRUE(font.GetGlyphIndex(c.code, &glyph)) << c.what;
        const FT_UInt want = GlyphIn(face, c.platform, c.encoding, c.value);
        // Without this check a missing reference charmap would give 0 and could agree with a font
        // that found no glyph either.
        EXPECT_NE(want, 0u) << c.what;
        EXPECT_EQ(glyph, want) << c.what;
        // A simple font's codes are single bytes, so 300 is out of range: the call answers false
        // and also resets `glyph`, which still held the index found above.
        EXPECT_FALSE(font.GetGlyphIndex(300, &glyph)) << c.what;
        EXPECT_EQ(glyph, 0u) << c.what;
    }
    // Widths from the program when /Widths is missing, and its text.
    const Font font(doc.Get(30));
    FT_Load_Glyph(face, GlyphIn(face, 3, 1, 'A'), FT_LOAD_NO_SCALE);
    EXPECT_NEAR(font.GetWidth('A'), face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM, 0.8);
    Unicode units[4];
    Int32 count = 0;
    EXPECT_TRUE(font.MapToUnicode(0x80, units, 4, &count, true));
    EXPECT_EQ(units[0], 0x20AC);
    FT_Done_Face(face);

    // Without a program the WinAnsiEncoding names stand, and no code has a
    // glyph.
    ColorDoc bare_doc;
    // The name alone selects the built-in metrics here: "Arial,Bold" is matched to Helvetica-Bold,
    // with no descriptor and no /Widths to go by.
    bare_doc.Obj(3, "<< /Subtype /TrueType /BaseFont /Arial,Bold >>");
    const Font bare(bare_doc.Get(3));
    EXPECT_EQ(bare.GetStandardType1FontType(), Font::e_helvetica_bold);
    EXPECT_EQ(bare.GetWidth('A'), 722);  // Helvetica-Bold's built-in width
    // Starts at 5 so that the 0 expected below proves the failed call wrote the result.
    UInt32 glyph = 5;
    EXPECT_FALSE(bare.GetGlyphIndex('A', &glyph));
    EXPECT_EQ(glyph, 0u);
}

TEST_F(FontKinds, Type3FontsAnswerTheirProceduresAndMatrix) {
    ColorDoc doc;
    // The box is given with its corners swapped, and the checks below expect it normalised to 0 0
    // 100 100. With no /BaseFont in the dictionary, the font's name comes from /Name.
    doc.Obj(3, "<< /Type /Font /Subtype /Type3 /Name /T3 /FontBBox [100 100 0 0] "
               "/FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 4 0 R /zzz 4 0 R >> "
               "/Encoding << /Differences [65 /a /zzz] >> /FirstChar 65 /LastChar 66 /Widths [50 70] >>");
    doc.Obj(4, "<< /Length LEN >>\nstream\n50 0 d0\nendstream");
    doc.Obj(5, "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] >>");
    doc.Obj(6, "<< /Type /Font /Subtype /Type3 /CharProcs << >> /FontMatrix [1 0 0 1 0 0] >>");
    // /b is a plain number where a stream belongs. Code 65 still reaches the good procedure, so
    // the broken entry affects just its own code.
    doc.Obj(7, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 4 0 R /b 12 >>"
               " /Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [50 70] >>");
    const Font font(doc.Get(3));
    EXPECT_EQ(font.GetType(), Font::e_Type3);
    EXPECT_STREQ(font.GetName(), "T3");
    EXPECT_TRUE(font.IsEmbedded());
    const Rect& box = font.GetImpl()->GetFontBBoxRect();
    EXPECT_EQ(box.x1, 0);
    EXPECT_EQ(box.y1, 0);
    EXPECT_EQ(box.x2, 100);
    EXPECT_EQ(box.y2, 100);
    EXPECT_EQ(font.GetType3FontMatrix().a, 0.01);
    EXPECT_EQ(font.GetWidth(65), 50);  // glyph space
    EXPECT_EQ(font.GetWidth(66), 70);
    ASSERT_NE(font.GetType3GlyphStream(65), nullptr);
    EXPECT_EQ(font.GetType3GlyphStream(65)->GetObjNum(), 4u);
    EXPECT_EQ(font.GetType3GlyphStream(67), nullptr);  // named C, no procedure
    // A code beyond one byte is an error here, unlike code 67, which is valid but has no procedure
    // and gives null.
    EXPECT_THROW(font.GetType3GlyphStream(300), Common::Exception);
    {
        // A procedure that is no stream draws nothing, with a warning.
        const Font bad(doc.Get(7));
        // The capture has to be in place before code 66 is asked for, since the lookup itself
        // issues the warning.
        Common::WarningCapture warnings;
        EXPECT_NE(bad.GetType3GlyphStream(65), nullptr);
        EXPECT_EQ(bad.GetType3GlyphStream(66), nullptr);
        EXPECT_TRUE(warnings.Contains("is not a stream"));
    }

    struct TextCase {
        UInt32 code;
        bool known;
        Unicode unit;
    };
    // Code 65 is named "a" and maps to it. The name "zzz" has no Unicode value, so 66 falls back
    // to the code itself, and 300 goes to the private use area: 0xE000 + 0x12C = 0xE12C. The
    // fallbacks answer false but still write one unit.
    for (const TextCase& t : {TextCase{65, true, 'a'}, TextCase{66, false, 66}, TextCase{300, false, 0xE12C}}) {
        Unicode units[4] = {};
        Int32 count = 0;
        EXPECT_EQ(font.MapToUnicode(t.code, units, 4, &count, true), t.known) << t.code;
        EXPECT_EQ(units[0], t.unit) << t.code;
        EXPECT_EQ(count, 1) << t.code;
    }

    // The lambdas hold `font` by reference and run in the loop below, while it is still alive.
    // Each call must throw exactly the message paired with it.
    std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"GetUnitsPerEm() can't be applied to Type3 font.", [&] { font.GetUnitsPerEm(); }},
        {"GetGlyphPath() can't be applied to Type3 font.", [&] {
             std::vector<UInt8> o;
             std::vector<double> d;
             font.GetGlyphPath(65, o, d, nullptr, false);
         }},
        {"GetEmbeddedFont() can't be applied to Type3 font.", [&] { font.GetEmbeddedFont(); }},
    };
    for (const auto& [message, call] : refused) {
        try {
            call();
            ADD_FAILURE() << message;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), message);
        }
    }
    EXPECT_TRUE(font.IsVisible(65));
    EXPECT_THROW(Font{doc.Get(5)}, Common::Exception);  // no /CharProcs
    const Font empty(doc.Get(6));
    // The cast relies on object 6 being built as a Type 3 font. It has no /FontBBox, which is what
    // makes the box count as empty.
    EXPECT_TRUE(static_cast<Fnt::Type3Font*>(empty.GetImpl())->HasEmptyBBox());
    EXPECT_EQ(empty.GetType3GlyphStream(65), nullptr);  // no encoding: no names
}

}  // namespace
}  // namespace kzr::PDF
