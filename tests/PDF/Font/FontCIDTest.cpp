// Composite fonts: CIDFont widths, vertical metrics and glyph indices from
// /W, /W2, /DW2 and /CIDToGIDMap (malformed and oversized arrays and maps
// among them), and Type0 fonts: the encoding CMap, the descendant, the
// Unicode chain (collection CMap, ToUnicode, supplement, private-use
// fallback) and the GID map handed to a descendant without program.
// Embedded programs are real ones (a TrueType file of the font packages, a
// CID-keyed CFF program of a corpus file); FreeType, opening the same bytes,
// is the reference, and poppler-data's file that of the collection CMap.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/UnicodeUtils.h"
#include "Common/WarningCapture.h"
#include "Filters/FilterReader.h"
#include "FontTestFont.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/CIDFont.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/Type0Font.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "CorpusManifest.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testing::ColorDoc;
using testing::FileBytes;
using testing::HexStream;

// Writes small PDF documents in memory, opens their font dictionaries as Font objects and compares
// widths, glyph indices, text and outlines with literal values or with what FreeType and
// command-line readers find in the same bytes. In the ColorDoc tests object 4 is usually the
// CIDFont and object 3 the Type0 font that refers to it, so a test can vary one and keep the
// other. The fixtures build up shared state in steps: FreeType alone, then the width tables and
// the resource document, then also the toolkit's initialised flag. What a SetUp builds, its
// TearDown frees. A missing corpus folder or tool skips a test, while a missing system font or
// CMap file fails it.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Corpus files, under the corpus folder.
constexpr const char* kCidCffPdf = "pdfjs/text_clip_cff_cid.pdf";
constexpr const char* kWrappedCidCffPdf = "pdfjs/Embedded_font.pdf";
constexpr const char* kJapan1UCS2 = "/usr/share/poppler/cMap/Adobe-Japan1/Adobe-Japan1-UCS2";

// The GID-map pair a Type0 font leaves on its descendant.
struct GidMapPeek : FontImpl {
    using FontImpl::m_gid_map_flag;
    using FontImpl::m_gid_map_value;
};
// The using declarations in GidMapPeek make the two members nameable here. A pointer to member
// formed this way still has the type of a FontImpl member, so it applies to any FontImpl object
// without a cast.
std::pair<bool, Int32> GidMap(const Font& font) {
    FontImpl* impl = font.GetImpl();
    return {impl->*(&GidMapPeek::m_gid_map_flag), impl->*(&GidMapPeek::m_gid_map_value)};
}

// The cast to a reference throws std::bad_cast when the font is not a CIDFont. Callers pass
// temporary Font handles and keep the result, so they rely on the implementation outliving the
// handle.
Fnt::CIDFont& AsCID(const Font& font) { return dynamic_cast<Fnt::CIDFont&>(*font.GetImpl()); }

// The message of the error building the font of object n throws, or "".
std::string BuildError(ColorDoc& doc, unsigned n) {
    // Construction alone must bring the error out: no width or metric is asked for, so a malformed
    // array has to be read by the time the constructor returns.
    try {
        const Font font(doc.Get(n));
        return "";
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
}

// A descendant CIDFont dictionary (non-embedded unless extra says so).
std::string CIDFontDict(const std::string& subtype, const std::string& extra) {
    // The descriptor is closed before extra is added, so extra holds entries of the font
    // dictionary, such as /W or /CIDToGIDMap, and not of the descriptor.
    return "<< /Type /Font /Subtype /" + subtype +
           " /BaseFont /Test /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
           " /FontDescriptor << /Type /FontDescriptor /FontName /Test /Flags 4 >> " +
           extra + " >>";
}

// The descendant is a reference to object 4, so the caller has to define that object in the same
// document.
std::string Type0Dict(const std::string& encoding, const std::string& extra = "") {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding + " /DescendantFonts [4 0 R] " +
           extra + " >>";
}

class CIDFonts : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so this member is constructed before
    // the test body and destroyed after it.
    testing::ScopedFreeTypeLibrary m_freetype;
};

// Widths ------------------------------------------------------------------------

TEST_F(CIDFonts, WidthsFromWAndDW) {
    struct Case {
        const char* entries;
        // CIDs are unsigned here, while /W may hold negative numbers: -6 in the array is CID
        // 4294967290 in this list.
        std::vector<std::pair<UInt32, double>> widths;
        // The largest width taken from /W. /DW does not count, so "/DW 500.7" alone gives 0, and
        // neither does a width that lost to an earlier one: the 60 of the last case leaves the
        // maximum at 50.
        double max_width;
    };
    // /W mixes two forms. In "1 [500 500 600]" CIDs 1, 2 and 3 take the widths in turn; in "10 20
    // 700" the CIDs from 10 to 20 share one. CIDs 4 and 21 lie outside both and fall to /DW 250.
    // With "-6 [1 2 ... 8]" the widths 1 to 5 land on 4294967290 to 4294967294; the maximum of 5
    // shows that 6, 7 and 8 were dropped.
    const Case cases[] = {
        {"", {{5, 1000}}, 0},
        {"/DW 500.7", {{5, 500}}, 0},
        {"/DW 250 /W [1 [500 500 600] 10 20 700]",
         {{0, 250}, {1, 500}, {2, 500}, {3, 600}, {4, 250}, {10, 700}, {20, 700}, {21, 250}},
         700},
        // The first definition of a CID wins.
        {"/W [5 [300] 5 [400] 4 6 900]", {{4, 900}, {5, 300}, {6, 900}}, 900},
        // A range over the whole CID space is one entry, not one per CID;
        // CIDs saturate at 32 signed bits, and -1 stands for the last CID.
        {"/W [0 4294967295 640]", {{0, 640}, {70000, 640}, {0x7FFFFFFF, 640}, {0x80000000u, 1000}}, 640},
        {"/W [0 -1 640]", {{0, 640}, {0x80000000u, 640}, {4294967294u, 640}}, 640},
        // An array running past the last CID stops there instead of wrapping
        // to CID 0.
        {"/W [-6 [1 2 3 4 5 6 7 8]]", {{4294967290u, 1}, {4294967294u, 5}, {0, 1000}, {1, 1000}}, 5},
        // A wide range over many earlier entries fills only the gaps.
        {"/W [2 [10 20] 6 [30] 0 9 50 0 9 60]", {{0, 50}, {2, 10}, {3, 20}, {4, 50}, {6, 30}, {9, 50}, {10, 1000}},
         50},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(4, CIDFontDict("CIDFontType2", c.entries));
        const Font font(doc.Get(4));
        for (const auto& [cid, width] : c.widths) EXPECT_EQ(font.GetWidth(cid), width) << c.entries << " CID " << cid;
        EXPECT_EQ(font.GetMaxWidth(), c.max_width) << c.entries;
    }
}

TEST_F(CIDFonts, LongWidthArraysReadInTimeOfTheirEntries) {
    // 20,000 single CIDs of alternating widths, then 20,000 ranges over all
    // of them: each range only has the tail beyond them left to fill.
    std::string w = "/W [0 [";
    // Neighbouring CIDs get different widths, 2 for even and 1 for odd, so the array cannot be
    // folded into a few ranges.
    for (int i = 0; i < 20000; ++i) w += i % 2 ? "1 " : "2 ";
    w += "]";
    // Range i runs from 0 to 20000 + i, one CID further than the range before, so just that CID is
    // new. Going through every range from CID 0 would take about 600 million steps.
    for (int i = 0; i < 20000; ++i) w += " 0 " + std::to_string(20000 + i) + " 7";
    w += "]";
    ColorDoc doc;
    doc.Obj(4, CIDFontDict("CIDFontType0", w));
    const Font font(doc.Get(4));
    EXPECT_EQ(font.GetWidth(0), 2);
    EXPECT_EQ(font.GetWidth(19999), 1);
    EXPECT_EQ(font.GetWidth(20000), 7);
    EXPECT_EQ(font.GetWidth(39999), 7);
    // The last range ends at 20000 + 19999 = 39999, so this CID is the first to fall back to the
    // default width.
    EXPECT_EQ(font.GetWidth(40000), 1000);
}

TEST_F(CIDFonts, MalformedArraysFailTheFontAndItsType0) {
    struct Case {
        const char* entries;
        const char* message;
    };
    // The first two messages come from different checks. "10 5" is a range that runs backwards,
    // while in "1 [500] 2" the 2 opens a new entry with nothing after it, so the read goes past
    // the end of the array.
    const Case cases[] = {
        {"/W [10 5 700]", "Range start must be less than or equal to end"},
        {"/W [1 [500] 2]", "Array::GetAt - Index is out of range"},
        {"/W [1 2]", "Array::GetAt - Index is out of range"},
        {"/W2 [10 5 -1000 500 880]", "Range start must be less than or equal to end"},
        {"/W2 [1 2 -1000 500]", "Array::GetAt - Index is out of range"},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, Type0Dict("/Identity-H"));
        doc.Obj(4, CIDFontDict("CIDFontType2", c.entries));
        EXPECT_EQ(BuildError(doc, 4), c.message) << c.entries;
        // The same message must arrive through the Type0 font, which builds its descendant in its
        // own constructor and lets the error through unchanged.
        EXPECT_EQ(BuildError(doc, 3), c.message) << c.entries;
    }
    // A width of the wrong kind fails too.
    ColorDoc doc;
    doc.Obj(4, CIDFontDict("CIDFontType2", "/W [1 [/Wide]]"));
    EXPECT_NE(BuildError(doc, 4), "");
    // No descriptor is no failure: the font is substituted (below).
    ColorDoc bare;
    bare.Obj(4, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test >>");
    EXPECT_EQ(BuildError(bare, 4), "");
}

TEST_F(CIDFonts, VerticalMetrics) {
    struct Case {
        const char* entries;
        UInt32 cid;
        // The vertical advance, then the x and y of the position vector.
        double w1y, vx, vy;
    };
    // A /W2 array takes three numbers per CID: CID 3 gets -1000 500 880 and CID 4 gets -900 400
    // 800. The lone 5 at the end is no full triple and is ignored, so CID 5 has the defaults. A
    // CID without an entry takes half its width as vx, with the fraction dropped: 555 gives 277. A
    // /DW2 with one number is set aside whole, so 880 and -1000 apply. In the last case the
    // earlier range wins for CID 11.
    const Case cases[] = {
        {"/DW2 [900 -1100] /W [7 [555]]", 7, -1100, 277, 900},
        {"/DW2 [900] /W [7 [555]]", 7, -1000, 277, 880},
        {"/W2 [3 [-1000 500 880 -900 400 800 5]]", 3, -1000, 500, 880},
        {"/W2 [3 [-1000 500 880 -900 400 800 5]]", 4, -900, 400, 800},
        {"/W2 [3 [-1000 500 880 -900 400 800 5]]", 5, -1000, 500, 880},
        {"/W2 [10 12 -800 300 700]", 12, -800, 300, 700},
        {"/W2 [10 12 -800 300 700 11 [-1 -1 -1]]", 11, -800, 300, 700},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(4, CIDFontDict("CIDFontType0", c.entries));
        const Font font(doc.Get(4));
        // The advance is the return value, and the position vector comes back through the two
        // pointers.
        double vx = 0, vy = 0;
        EXPECT_EQ(font.GetVerticalAdvance(c.cid, &vx, &vy), c.w1y) << c.entries << " CID " << c.cid;
        EXPECT_EQ(vx, c.vx) << c.entries;
        EXPECT_EQ(vy, c.vy) << c.entries;
    }
    // CID 5 above falls to the defaults: half of /DW 1000.
    ColorDoc doc;
    doc.Obj(4, CIDFontDict("CIDFontType0", "/W2 [3 [-1000 500 880 -900 400 800 5]]"));
    double vx = 0, vy = 0;
    EXPECT_EQ(Font(doc.Get(4)).GetVerticalAdvance(5, &vx, &vy), -1000);
    EXPECT_EQ(vx, 500);
    EXPECT_EQ(vy, 880);
}

// Glyph indices -------------------------------------------------------------------

TEST_F(CIDFonts, GlyphIndicesOfAnEmbeddedTrueTypeProgram) {
    const std::vector<unsigned char> program = FileBytes(kDejaVuSans);
    ASSERT_FALSE(program.empty()) << kDejaVuSans;
    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_TRUE(face);
    // CIDs 0-3 stand for "A", "g", "é" and "€" through the map; FreeType
    // gives the glyphs and their advances.
    const UInt32 chars[] = {'A', 'g', 0xE9, 0x20AC};
    std::vector<unsigned char> map;
    std::vector<FT_UInt> glyphs;
    for (UInt32 ch : chars) {
        const FT_UInt g = FT_Get_Char_Index(face, ch);
        // Glyph 0 would mean that the font lacks the character, and the comparisons below would
        // then prove nothing.
        ASSERT_NE(g, 0u);
        glyphs.push_back(g);
        // The map stores each glyph index as two bytes, high byte first, so the entry of CID n
        // starts at byte 2n.
        map.push_back(static_cast<unsigned char>(g >> 8));
        map.push_back(static_cast<unsigned char>(g));
    }
    map.push_back(0x01);  // an odd byte is dropped
    ColorDoc doc;
    doc.Obj(3, Type0Dict("/Identity-H"));
    doc.Obj(4, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap 6 0 R"
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R >>");
    doc.Obj(5, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 7 0 R >>");
    doc.Obj(6, HexStream("", map));
    doc.Obj(7, HexStream("/Length1 " + std::to_string(program.size()), program));
    // Objects 13 and 14 form a second font pair over the same descriptor and program, with
    // /Identity in place of the map stream.
    doc.Obj(13, "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [14 0 R] >>");
    doc.Obj(14, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity"
                " /FontDescriptor 5 0 R >>");
    const Font type0(doc.Get(3));
    const Font cid = type0.GetDescendant();
    EXPECT_EQ(cid.GetType(), Font::e_CIDType2);
    EXPECT_FALSE(cid.GetImpl()->HasIdentityCIDToGIDMap());
    // The stream is nine bytes long: four pairs and the odd byte, which makes no entry.
    EXPECT_EQ(AsCID(cid).GetCIDToGIDMap().size(), 4u);
    for (UInt32 c = 0; c < 4; ++c) {
        // Set to a value that is not expected, so a call that leaves g untouched is noticed.
        UInt32 g = 99;
        EXPECT_TRUE(type0.GetGlyphIndex(c, &g));
        EXPECT_EQ(g, glyphs[c]) << "CID " << c;
        ASSERT_EQ(FT_Load_Glyph(face, glyphs[c], FT_LOAD_NO_SCALE), 0);
        // Without scaling FreeType reports the advance in font units; times 1000 over the units
        // per em it becomes the PDF measure. With 2048 units per em, for example, 1024 units
        // become 500.
        EXPECT_NEAR(type0.GetGIDHorzAdvance(g), face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM, 1e-9);
    }
    UInt32 g = 99;
    EXPECT_FALSE(cid.GetGlyphIndex(4, &g));  // past the map
    EXPECT_EQ(g, 0u);
    EXPECT_EQ(type0.GetUnitsPerEm(), face->units_per_EM);

    // /Identity: the CID is the glyph.
    const Font identity = Font(doc.Get(13)).GetDescendant();
    EXPECT_TRUE(identity.GetImpl()->HasIdentityCIDToGIDMap());
    EXPECT_TRUE(identity.GetGlyphIndex(glyphs[2], &g));
    EXPECT_EQ(g, glyphs[2]);
    FT_Done_Face(face);
}

TEST_F(CIDFonts, GlyphIndicesWithoutProgramOrWithOddMaps) {
    // A map of 5 bytes: two entries; nothing embedded gives glyph 0 always.
    ColorDoc doc;
    doc.Obj(4, CIDFontDict("CIDFontType2", "/CIDToGIDMap 6 0 R"));
    doc.Obj(6, HexStream("", {0x00, 0x07, 0x00, 0x09, 0x01}));
    // A map far longer than the CID space is read for 65,536 CIDs only.
    std::vector<unsigned char> huge(2 * 70000);
    // Each CID maps to its own low 16 bits. Entry 65535 therefore holds 65535, and entry 65536
    // would start again at 0 if it were read.
    for (std::size_t i = 0; i < huge.size(); i += 2) {
        huge[i] = static_cast<unsigned char>((i / 2) >> 8);
        huge[i + 1] = static_cast<unsigned char>(i / 2);
    }
    doc.Obj(8, CIDFontDict("CIDFontType2", "/CIDToGIDMap 9 0 R"));
    doc.Obj(9, HexStream("", huge));
    const Font font(doc.Get(4));
    EXPECT_EQ(AsCID(font).GetCIDToGIDMap(), (std::vector<UInt16>{7, 9}));
    for (UInt32 cid : {0u, 1u, 2u, 300u}) {
        UInt32 g = 99;
        // CIDs 0 and 1 do have map entries, 7 and 9, yet the answer is still false: without an
        // embedded program a map entry names no glyph.
        EXPECT_FALSE(font.GetGlyphIndex(cid, &g)) << cid;
        EXPECT_EQ(g, 0u);
    }
    const std::vector<UInt16>& long_map = AsCID(Font(doc.Get(8))).GetCIDToGIDMap();
    ASSERT_EQ(long_map.size(), 65536u);
    EXPECT_EQ(long_map[65535], 65535);
}

TEST_F(CIDFonts, CFFTestByProgramKind) {
    struct Case {
        const char* descriptor_entry;
        bool cff;
    };
    // Both the key and the stream's subtype count. Stream 6 is taken for CFF under /FontFile3 but
    // not under /FontFile2, and the /OpenType stream is not, even under /FontFile3.
    const Case cases[] = {
        {"/FontFile3 6 0 R", true},
        {"/FontFile3 7 0 R", false},
        {"/FontFile2 6 0 R", false},
        {"", false},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(4, std::string("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /T /FontDescriptor << ") +
                       c.descriptor_entry + " >> >>");
        // The stream is empty, so the answer has to come from the dictionaries and not from the
        // font program.
        doc.Obj(6, "<< /Subtype /CIDFontType0C /Length 0 >>\nstream\n\nendstream");
        doc.Obj(7, "<< /Subtype /OpenType /Length 0 >>\nstream\n\nendstream");
        EXPECT_EQ(Font(doc.Get(4)).IsCFF(), c.cff) << c.descriptor_entry;
    }
}

// A CID-keyed CFF program of a real document: the CID is FreeType's glyph
// index, the widths are /W's.
TEST_F(CIDFonts, CIDKeyedCFFProgramOfACorpusFile) {
    const auto corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const std::vector<unsigned char> file = FileBytes((corpus / kCidCffPdf).string().c_str());
    // With the corpus folder present, a missing or empty file is a failure and no longer a reason
    // to skip.
    ASSERT_FALSE(file.empty()) << kCidCffPdf;
    SDF::SDFDoc doc(file.data(), file.size(), false, 0);
    // Object 5 is the Type0 font, 7 its CIDFontType0, 8 the descriptor.
    const Font type0(doc.GetObj(5));
    ASSERT_EQ(type0.GetType(), Font::e_Type0);
    const Font cid = type0.GetDescendant();
    EXPECT_EQ(cid.GetType(), Font::e_CIDType0);
    EXPECT_TRUE(type0.IsCFF());
    EXPECT_EQ(cid.GetImpl()->GetOrdering(), "Identity");
    EXPECT_EQ(type0.GetWidth(20), 629);
    EXPECT_EQ(type0.GetWidth(38), 680);
    EXPECT_EQ(type0.GetWidth(68), 707);
    EXPECT_EQ(type0.GetWidth(69), 1000);

    Filters::FilterPtr decoded = cid.GetEmbeddedFont()->GetDecodedStream();
    std::vector<unsigned char> cff;
    Filters::FilterReader reader(decoded.get());
    unsigned char buf[4096];
    // Collects the decoded program in one buffer. Read returns the number of bytes it delivered,
    // and 0 ends the loop.
    for (UInt64 got; (got = reader.Read(buf, sizeof buf)) > 0;) cff.insert(cff.end(), buf, buf + got);
    FT_Face face = nullptr;
    // FreeType reads from this memory without copying it, so cff has to stay alive and unchanged
    // until FT_Done_Face at the end of the test.
    ASSERT_EQ(FT_New_Memory_Face(testing::TestFreeType(), cff.data(), static_cast<FT_Long>(cff.size()), 0, &face), 0);
    EXPECT_TRUE(face->face_flags & FT_FACE_FLAG_CID_KEYED);
    for (UInt32 c : {20u, 37u, 68u}) {
        UInt32 g = 0;
        EXPECT_TRUE(type0.GetGlyphIndex(c, &g));
        // The CID comes back unchanged as the glyph index, so the same number c can be given to
        // FreeType for the advance.
        EXPECT_EQ(g, c);
        ASSERT_EQ(FT_Load_Glyph(face, c, FT_LOAD_NO_SCALE), 0);
        EXPECT_NEAR(cid.GetGIDHorzAdvance(g), face->glyph->metrics.horiAdvance * 1000.0 / face->units_per_EM, 1e-9);
    }
    // The drawing glyphs: glyph 0 only when blanks count.
    const std::set<UInt16> all = AsCID(cid).GetUsableGlyphs(type0, false);
    const std::set<UInt16> ink = AsCID(cid).GetUsableGlyphs(type0, true);
    EXPECT_TRUE(all.count(0));
    EXPECT_FALSE(ink.count(0));
    EXPECT_TRUE(ink.count(20));
    FT_Done_Face(face);
}

// A CID-keyed CFF program in an OpenType wrapper (/FontFile3 /OpenType):
// FreeType addresses it by glyph index, so the CID is looked up in the
// program's charset. The subset holds two glyphs, the CID is 43281.
TEST_F(CIDFonts, WrappedCIDKeyedProgramIsAddressedThroughItsCharset) {
    const auto corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const std::vector<unsigned char> file = FileBytes((corpus / kWrappedCidCffPdf).string().c_str());
    ASSERT_FALSE(file.empty()) << kWrappedCidCffPdf;
    SDF::SDFDoc doc(file.data(), file.size(), false, 0);
    // Object 8 is the Type0 font, 12 its CIDFontType0.
    const Font type0(doc.GetObj(8));
    ASSERT_EQ(type0.GetType(), Font::e_Type0);
    const Font cid = type0.GetDescendant();
    ASSERT_EQ(cid.GetType(), Font::e_CIDType0);
    UInt32 g = 0;
    ASSERT_TRUE(type0.GetGlyphIndex(43281, &g));
    FontImpl& impl = *cid.GetImpl();
    // Asked for after the glyph look-up above, which needs the embedded program; every later check
    // goes through this face.
    ASSERT_NE(impl.GetProgramFace(), nullptr);
    FT_UInt glyph_cid = 0;
    // Goes the opposite way to the look-up: FreeType turns the glyph index back into a CID through
    // the charset, and the CID asked for must come out.
    ASSERT_EQ(FT_Get_CID_From_Glyph_Index(impl.GetProgramFace(), g, &glyph_cid), 0);
    EXPECT_EQ(glyph_cid, 43281u);
    EXPECT_NE(g, 0u);
    // The outline is the glyph's, not glyph 0's or none.
    std::vector<UInt8> oprs;
    std::vector<double> points;
    UInt32 drawn = 0;
    EXPECT_TRUE(type0.GetGlyphPath(43281, oprs, points, false, nullptr, false, &drawn));
    // The path call reports the glyph it drew, which must be the one the index look-up named.
    EXPECT_EQ(drawn, g);
    EXPECT_GT(points.size(), 20u);
    // A CID the subset does not hold has no glyph.
    EXPECT_FALSE(type0.GetGlyphIndex(43282, &g));
    // The miss also overwrites g, which still held the glyph found for CID 43281.
    EXPECT_EQ(g, 0u);
}

TEST_F(CIDFonts, UsableGlyphsLeaveOutBlanksAndFollowTheMap) {
    const std::vector<unsigned char> program = FileBytes(kDejaVuSans);
    ASSERT_FALSE(program.empty()) << kDejaVuSans;
    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_TRUE(face);
    const FT_UInt space = FT_Get_Char_Index(face, ' ');
    const FT_UInt a = FT_Get_Char_Index(face, 'a');
    char to_unicode[64];
    // Under Identity-H with an /Identity map the code, the CID and the glyph index are one number,
    // so the glyph index of the space serves as the code in this ToUnicode entry.
    std::snprintf(to_unicode, sizeof to_unicode, "1 beginbfchar <%04X> <0020> endbfchar", space);
    ColorDoc doc;
    doc.Obj(3, Type0Dict("/Identity-H", "/ToUnicode 9 0 R"));
    doc.Obj(4, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity"
               " /FontDescriptor 5 0 R >>");
    doc.Obj(5, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 7 0 R >>");
    doc.Obj(7, HexStream("", program));
    doc.Obj(9, std::string("<< /Length LEN >>\nstream\n") + to_unicode + "\nendstream");
    doc.Obj(13, "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H /DescendantFonts [14 0 R]"
                " /ToUnicode 9 0 R >>");
    doc.Obj(14, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap 16 0 R"
                " /FontDescriptor 5 0 R >>");
    // Two entries of two bytes each: CID 0 gives glyph 0, and CID 1 gives the glyph of 'a'.
    doc.Obj(16, HexStream("", {0x00, 0x00, static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a)}));
    const Font type0(doc.Get(3));
    Fnt::CIDFont& cid = AsCID(type0.GetDescendant());
    // The program is not loaded yet: nothing to walk.
    EXPECT_TRUE(cid.GetUsableGlyphs(type0, false).empty());
    UInt32 g = 0;
    // This look-up brings the program in. The sets below are filled because of it, while the same
    // call before it returned an empty set.
    ASSERT_TRUE(type0.GetGlyphIndex(a, &g));
    const std::set<UInt16> all = cid.GetUsableGlyphs(type0, false);
    const std::set<UInt16> ink = cid.GetUsableGlyphs(type0, true);
    EXPECT_TRUE(all.count(0) && all.count(space) && all.count(a));
    // Leaving out blanks removes glyph 0 as well as the space.
    EXPECT_FALSE(ink.count(0) || ink.count(space));
    EXPECT_TRUE(ink.count(a));
    // A large remainder shows that the filter takes out the blanks and not most of the font.
    EXPECT_GT(ink.size(), 1000u);

    // A map naming glyphs 0 and 'a' keeps at most those.
    const Font mapped(doc.Get(13));
    Fnt::CIDFont& mapped_cid = AsCID(mapped.GetDescendant());
    ASSERT_TRUE(mapped.GetGlyphIndex(1, &g));
    EXPECT_EQ(g, a);
    // The space is missing even though blanks are allowed here: the program holds it, but the map
    // never names it.
    EXPECT_EQ(mapped_cid.GetUsableGlyphs(mapped, false), (std::set<UInt16>{0, static_cast<UInt16>(a)}));
    FT_Done_Face(face);
}

// Type0 fonts ---------------------------------------------------------------------

class Type0Fonts : public CIDFonts {
protected:
    // Runs after the FreeType member of the base fixture is constructed. TearDown frees the two in
    // reverse order while that member still exists.
    void SetUp() override {
        Fnt::BuildBase14WidthTables();
        LoadBuiltInResourceDoc();
    }
    void TearDown() override {
        FreeResourceDoc();
        Fnt::FreeBase14WidthTables();
    }
};

TEST_F(Type0Fonts, TheEncodingCMapSetsCodesAndWritingMode) {
    struct Case {
        const char* encoding;
        bool horizontal;
        // True when the font reads its codes as single bytes, which happens here for the CMap that
        // cannot be found.
        bool simple;
        UInt32 cid_of_0x41;
        int bytes_of_code;
    };
    const Case cases[] = {
        {"/Identity-H", true, false, 0x41, 2},
        {"/Identity-V", false, false, 0x41, 2},
        // A predefined CMap the resources lack: one byte a code, CID 0.
        {"/No-Such-CMap-H", true, true, 0, 1},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, Type0Dict(c.encoding));
        doc.Obj(4, CIDFontDict("CIDFontType2", ""));
        const Font font(doc.Get(3));
        EXPECT_EQ(font.GetType(), Font::e_Type0);
        EXPECT_EQ(font.IsHorizontalMode(), c.horizontal) << c.encoding;
        // The writing mode comes from the Type0 font's CMap, yet the descendant has to report the
        // same one.
        EXPECT_EQ(font.GetDescendant().IsHorizontalMode(), c.horizontal) << c.encoding;
        EXPECT_EQ(font.IsSimple(), c.simple) << c.encoding;
        EXPECT_EQ(font.MapToCID(0x41), c.cid_of_0x41) << c.encoding;
        // Two-byte reading takes 00 41 as one code and gives CID 0x41; one-byte reading stops
        // after 00 and gives CID 0. The spare byte 42 shows that one call consumes a single code.
        const UInt8 bytes[] = {0x00, 0x41, 0x42};
        UInt32 code = 9, cid = 9;
        EXPECT_EQ(font.MapToCID(bytes, 3, &code, &cid), c.bytes_of_code) << c.encoding;
        EXPECT_EQ(cid, c.bytes_of_code == 2 ? 0x41u : 0u) << c.encoding;
    }
}

// A font read before the toolkit is started finds the predefined CMaps too
// (CIDs from the installed CMap files).
TEST_F(Type0Fonts, PredefinedCMapsServeBeforeTheToolkitStarts) {
    struct Case {
        const char* encoding;
        bool horizontal;
        std::vector<UInt8> bytes;
        int bytes_of_code;
        UInt32 cid;
    };
    // Both cases end with bytes beyond the first code, so a result of 2 shows that the reader
    // stopped at the code's end: 82 A0 leaves 41 unread, and 4E 2D leaves 00 41.
    const Case cases[] = {
        {"/90ms-RKSJ-H", true, {0x82, 0xA0, 0x41}, 2, 843},
        {"/UniGB-UTF16-V", false, {0x4E, 0x2D, 0x00, 0x41}, 2, 4559},
    };
    for (const Case& c : cases) {
        // SetUp has loaded the resource document. It is freed again, in each round, so the CMap
        // has to be found without it having been loaded beforehand.
        FreeResourceDoc();
        ColorDoc doc;
        doc.Obj(3, Type0Dict(c.encoding));
        doc.Obj(4, CIDFontDict("CIDFontType2", ""));
        const Font font(doc.Get(3));
        EXPECT_FALSE(font.IsSimple()) << c.encoding;
        EXPECT_EQ(font.IsHorizontalMode(), c.horizontal) << c.encoding;
        UInt32 code = 0, cid = 0;
        EXPECT_EQ(font.MapToCID(c.bytes.data(), static_cast<int>(c.bytes.size()), &code, &cid), c.bytes_of_code)
            << c.encoding;
        EXPECT_EQ(cid, c.cid) << c.encoding;
    }
}

TEST_F(Type0Fonts, DescendantsThatCannotServe) {
    struct Case {
        const char* type0;
        const char* descendant;
        const char* message;
    };
    // The second case names itself as its descendant, and in the third objects 3 and 4 name each
    // other; both must end in an error instead of recursing without end. In the last case the
    // descendant is unusable too, but the missing /Encoding is what gets reported.
    const Case cases[] = {
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
         "<< /Subtype /Type1 /BaseFont /Helvetica >>", "Wrong type of the descendant font"},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] >>", "<< >>",
         "Wrong type of the descendant font"},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [4 0 R] >>",
         "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] >>", "Wrong type of the descendant font"},
        {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [] >>", "<< >>",
         "Array::GetAt - Index is out of range"},
        {"<< /Subtype /Type0 /Encoding /Identity-H >>", "<< >>",
         "The dictionary does not contain required key: DescendantFonts"},
        {"<< /Subtype /Type0 /DescendantFonts [4 0 R] >>", "<< >>",
         "The dictionary does not contain required key: Encoding"},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, c.type0);
        doc.Obj(4, c.descendant);
        EXPECT_EQ(BuildError(doc, 3), c.message) << c.type0 << " " << c.descendant;
    }
}

struct UnicodeCase {
    const char* name;
    std::string extra_type0;  // ToUnicode, supplement
    const char* ordering;
    UInt32 code;
    // The expected return value. False does not mean that nothing is written: the private-use
    // fallback stores one unit and still returns false.
    bool mapped;
    UInt32 unicode;  // the representative value
    std::vector<Unicode> units;
};

TEST_F(Type0Fonts, UnicodeFromCollectionToUnicodeSupplementOrPrivateUse) {
    // The collection's Unicode CMap as poppler-data writes it: its range
    // starting at CID 1 gives CID 34 (the code under Identity-H) a value.
    std::ifstream ucs2(kJapan1UCS2);
    ASSERT_TRUE(ucs2.good()) << kJapan1UCS2;
    unsigned first = 0, last = 0, value = 0;
    for (std::string line; std::getline(ucs2, line);) {
        // Keeps the first line that holds three hex numbers and whose range includes 34. Any other
        // line sets all three back to 0, so a range that was passed over cannot be mistaken for
        // the result.
        if (std::sscanf(line.c_str(), "<%x> <%x> <%x>", &first, &last, &value) == 3 && first <= 34 && 34 <= last) break;
        first = last = value = 0;
    }
    // Still 0 when the file has no such range, and the expected text could then not be worked out.
    ASSERT_NE(value, 0u);
    // A range gives its first CID the value itself and each later CID one more. For a range
    // starting at 1, CID 34 is value + 33.
    const Unicode japan1_34 = static_cast<Unicode>(value + 34 - first);
    const std::string to_unicode = "/ToUnicode 9 0 R";
    // Fallback codes are added to 0xE000, so 5 becomes 0xE005. The private use area has 6400
    // places, so 7000 does not fit and gives U+FFFD. Supplement keys are hex codes: 65.4 under
    // /0041 is cut to 65, the letter A. A number or a string is accepted there, a name is not. An
    // empty ToUnicode target counts as mapped with no units. For a surrogate pair alone the
    // representative value is the code itself, 5; with a letter after it, it is the letter.
    const UnicodeCase cases[] = {
        {"collection CMap", "", "Japan1", 34, true, japan1_34, {japan1_34}},
        // A ToUnicode CMap keeps the collection's CMap from being made.
        {"ToUnicode before collection", to_unicode, "Japan1", 34, true, 0x42, {0x42}},
        {"no collection CMap, private use", "", "Identity", 5, false, 0, {0xE005}},
        {"past the private use area", "", "Identity", 7000, false, 0, {0xFFFD}},
        {"ToUnicode", to_unicode, "Identity", 1, true, 0x41, {0x41}},
        {"ToUnicode to no text", to_unicode, "Identity", 3, true, 0xFFFD, {}},
        {"corporate use folded", to_unicode, "Identity", 4, true, 0x61, {0x61}},
        {"surrogate pair", to_unicode, "Identity", 5, true, 5, {0xD835, 0xDC00}},
        {"surrogates then a letter", to_unicode, "Identity", 6, true, 0x41, {0xD835, 0xDC00, 0x41}},
        {"supplement number", "/__toUnicodeSup << /0041 65.4 /00010000 (\xE2\x82\xAC) >>", "Identity", 0x41, true,
         0x41, {0x41}},
        {"supplement key of 8 digits", "/__toUnicodeSup << /0041 65 /00010000 (\xE2\x82\xAC) >>", "Identity",
         0x10000, true, 0x20AC, {0x20AC}},
        {"supplement of another kind", "/__toUnicodeSup << /0041 /A >>", "Identity", 0x41, false, 0, {0xE041}},
        {"bad ToUnicode name", "/ToUnicode /No-Such-CMap", "Identity", 2, false, 0, {0xE002}},
    };
    for (const UnicodeCase& c : cases) {
        ColorDoc doc;
        doc.Obj(3, Type0Dict("/Identity-H", c.extra_type0));
        doc.Obj(4, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test /CIDSystemInfo << /Registry (Adobe)"
                   " /Ordering (" + std::string(c.ordering) + ") /Supplement 0 >> /FontDescriptor << /Flags 4 >> >>");
        // Code 0x22 is 34, the same code the collection case asks for. The two cases differ in
        // whether the font refers to this stream, so 0x42 shows which source won.
        doc.Obj(9, "<< /Length LEN >>\nstream\n6 beginbfchar <0001> <0041> <0003> <> <0004> <F761> <0005> <D835DC00>"
                   " <0006> <D835DC000041> <0022> <0042> endbfchar\nendstream");
        const Font font(doc.Get(3));
        UInt32 u = 0;
        Unicode units[4] = {};
        // Starts at -1 so that a call which never writes the count is noticed, even in the case
        // that expects 0 units.
        Int32 n = -1;
        EXPECT_EQ(font.GetImpl()->MapToUnicode(c.code, &u, units, 4, &n, true), c.mapped) << c.name;
        // Must hold before the next line, which uses n as the length of the range it copies.
        ASSERT_EQ(n, static_cast<Int32>(c.units.size())) << c.name;
        EXPECT_EQ(std::vector<Unicode>(units, units + n), c.units) << c.name;
        // The representative value is compared for mapped codes only; after a false return this
        // test expects nothing of it.
        if (c.mapped) EXPECT_EQ(u, c.unicode) << c.name;
    }
}

// Producers write <FFFF> in a ToUnicode map for a glyph without text: the
// non-character is never text. Alone it is no mapping, inside a longer
// text the replacement character; from a glyph name alike.
TEST_F(Type0Fonts, TheNonCharacterFFFFIsNoText) {
    struct Case {
        const char* what;
        std::string font;
        const char* to_unicode;
        UInt32 code;
        bool mapped;
        std::vector<Unicode> units;
    };
    const std::string simple = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ";
    // Code 0x41 would fit the private use area as 0xE041, yet U+FFFD is expected: an entry of FFFF
    // also rules out that fallback. In the range case code 1 is FFFE, so code 2 comes to FFFF by
    // counting on. 0x19D2 is 6610, beyond the 6400 private-use places.
    const Case cases[] = {
        {"composite, past the private use area", Type0Dict("/Identity-H", "/ToUnicode 9 0 R"),
         "1 beginbfchar <19D2> <FFFF> endbfchar", 0x19D2, false, {0xFFFD}},
        {"composite, a low code", Type0Dict("/Identity-H", "/ToUnicode 9 0 R"), "1 beginbfchar <0041> <FFFF> endbfchar",
         0x41, false, {0xFFFD}},
        {"composite, inside a longer text", Type0Dict("/Identity-H", "/ToUnicode 9 0 R"),
         "1 beginbfchar <0042> <0041FFFF> endbfchar", 0x42, true, {0x41, 0xFFFD}},
        {"composite, the end of a range", Type0Dict("/Identity-H", "/ToUnicode 9 0 R"),
         "1 beginbfrange <0001> <0002> <FFFE> endbfrange", 2, false, {0xFFFD}},
        {"simple, ToUnicode", simple + "/ToUnicode 9 0 R >>", "1 beginbfchar <41> <FFFF> endbfchar", 0x41, false,
         {0xFFFD}},
        {"simple, glyph name", simple + "/Encoding << /Differences [65 /uniFFFF] >> >>", "", 0x41, false, {0xFFFD}},
    };
    for (const Case& c : cases) {
        ColorDoc doc;
        doc.Obj(3, c.font);
        // Written for the simple fonts too, which have no reference to it.
        doc.Obj(4, CIDFontDict("CIDFontType2", ""));
        doc.Obj(9, std::string("<< /Length LEN >>\nstream\n") + c.to_unicode + "\nendstream");
        const Font font(doc.Get(3));
        Unicode units[4] = {};
        Int32 n = -1;
        EXPECT_EQ(font.MapToUnicode(c.code, units, 4, &n, true), c.mapped) << c.what;
        ASSERT_EQ(n, static_cast<Int32>(c.units.size())) << c.what;
        EXPECT_EQ(std::vector<Unicode>(units, units + n), c.units) << c.what;
    }
}

TEST_F(Type0Fonts, SupplementValuesOutsideUnicodeThrow) {
    // 1114112 is 0x110000, one past the last Unicode code point. The second value is negative, and
    // the third is a single FF byte, which cannot occur in UTF-8 text.
    for (const char* sup : {"/0041 1114112", "/0041 -3", "/0041 (\xFF)"}) {
        ColorDoc doc;
        doc.Obj(3, Type0Dict("/Identity-H", std::string("/__toUnicodeSup << ") + sup + " >>"));
        doc.Obj(4, CIDFontDict("CIDFontType2", ""));
        // The font still builds with such a supplement; the values are judged when a code is
        // looked up.
        const Font font(doc.Get(3));
        Unicode units[4];
        Int32 n = 0;
        EXPECT_THROW(font.MapToUnicode(0x41, units, 4, &n, true), Uni::UnicodeException) << sup;
        // The lock is released: the next code answers.
        EXPECT_FALSE(font.MapToUnicode(0x42, units, 4, &n, true));
        // The ordinary fallback, 0xE000 + 0x42, shows that the failed call left the font usable.
        EXPECT_EQ(units[0], 0xE042);
    }
}

TEST_F(Type0Fonts, SetToUnicodeReplacesTheCMap) {
    ColorDoc doc;
    doc.Obj(3, Type0Dict("/Identity-H"));
    doc.Obj(4, CIDFontDict("CIDFontType2", ""));
    doc.Obj(9, "<< /Length LEN >>\nstream\n1 beginbfchar <0007> <0058> endbfchar\nendstream");
    const Font font(doc.Get(3));
    Unicode units[2];
    Int32 n = 0;
    // This look-up comes first on purpose of the check: if the font kept its answer for code 7,
    // the same question after the replacement would still fail.
    EXPECT_FALSE(font.MapToUnicode(7, units, 2, &n, true));
    EXPECT_TRUE(font.GetImpl()->SetToUnicode(doc.Get(9)));
    EXPECT_TRUE(font.MapToUnicode(7, units, 2, &n, true));
    EXPECT_EQ(units[0], 0x58);
}

TEST_F(Type0Fonts, WithoutProgramTheGIDMapSaysUnicodeOrCID) {
    ColorDoc doc;
    doc.Obj(3, Type0Dict("/Identity-H", "/ToUnicode 9 0 R"));
    doc.Obj(4, CIDFontDict("CIDFontType2", "/W [65 [610]]"));
    doc.Obj(9, "<< /Length LEN >>\nstream\n2 beginbfchar <0041> <0041> <0000> <FFFD> endbfchar\nendstream");
    const Font font(doc.Get(3));
    const Font cid = font.GetDescendant();
    EXPECT_FALSE(font.IsEmbedded());
    EXPECT_EQ(font.GetWidth(0x41), 610);
    // Asking for a width also leaves a pair on the descendant. Code 0x41 has a ToUnicode value, so
    // the flag is false and the number is that value.
    EXPECT_EQ(GidMap(cid), std::make_pair(false, Int32(0x41)));
    EXPECT_EQ(font.GetWidth(0x42), 1000);
    // Code 0x42 has no Unicode value, so the flag is true and the number is the CID.
    EXPECT_EQ(GidMap(cid), std::make_pair(true, Int32(0x42)));
    // A hint counts as a Unicode value.
    const UInt32 hint = 0x43;
    EXPECT_EQ(static_cast<Fnt::Type0Font*>(font.GetImpl())->GetWidth(0x42, &hint), 1000);
    // The hint 0x43 turns the flag to false, but the number stored is 0x42 and not the hint.
    EXPECT_EQ(GidMap(cid), std::make_pair(false, Int32(0x42)));
    // Code 0 standing only for U+FFFD has no outline, and the descendant is
    // not asked.
    cid.GetImpl()->SetGIDMap(true, 12345);
    std::vector<UInt8> oprs;
    std::vector<double> points;
    EXPECT_FALSE(font.GetGlyphPath(0, oprs, points, nullptr, false));
    // 12345 is a marker set just before the path call. Had the descendant been asked, the pair
    // would have been overwritten with one for code 0.
    EXPECT_EQ(GidMap(cid), std::make_pair(true, Int32(12345)));
    // Non-embedded: no glyph for any CID.
    UInt32 g = 9;
    EXPECT_FALSE(font.GetGlyphIndex(0x41, &g));
    EXPECT_EQ(g, 0u);
}

TEST_F(Type0Fonts, FontsMadeForARequestRecordSubstituteWidths) {
    ColorDoc doc;
    doc.Obj(3, Type0Dict("/Identity-H"));
    // /W starts with two elements, the CID 1 and its array, and gives no width for CID 65.
    doc.Obj(4, CIDFontDict("CIDFontType2", "/_CharSet 0 /W [1 [500]]"));
    const Font font(doc.Get(3));
    Fnt::CIDFont& cid = AsCID(font.GetDescendant());
    const double w = cid.GetWidth(65);
    SDF::Obj* widths = doc.Get(4)->FindObj(SDF::Name("W"));
    // The width asked for CID 65 was added to the document's own array as "65 [w]", which takes it
    // from two elements to four. The elements are read below, so a wrong size stops the test.
    ASSERT_EQ(widths->Size(), 4u);
    EXPECT_EQ(widths->GetAt(2)->GetNumber(), 65);
    ASSERT_EQ(widths->GetAt(3)->Size(), 1u);
    EXPECT_EQ(widths->GetAt(3)->GetAt(0)->GetNumber(), w);
    // Asked again, the map answers and /W stays.
    EXPECT_EQ(cid.GetWidth(65), w);
    // A second entry for CID 65 would make six elements, so the recorded width must have been
    // found instead of being added again.
    EXPECT_EQ(widths->Size(), 4u);
    EXPECT_EQ(cid.GetWidth(1), 500);
}

TEST_F(Type0Fonts, RefusedAndForwardedOperations) {
    ColorDoc doc;
    doc.Obj(3, Type0Dict("/Identity-V"));
    doc.Obj(4, CIDFontDict("CIDFontType0", "/DW 400 /W2 [9 [-700 100 800]]"));
    const Font font(doc.Get(3));
    const Font cid = font.GetDescendant();
    // Each call is wrapped in a lambda, so one loop can run them all and compare the message each
    // one throws.
    for (const auto& [call, message] :
         std::vector<std::pair<std::function<void()>, const char*>>{
             {[&] { font.GetImpl()->GetEncoding(); }, "GetEncoding() can't be applied to Type0 font."},
             {[&] { cid.GetImpl()->GetEncoding(); }, "GetEncoding() can't be applied to CIDFont font."},
             {[&] {
                  Unicode u[1];
                  Int32 n = 0;
                  cid.MapToUnicode(1, u, 1, &n, true);
              },
              "MapToUnicode() can't be applied to CIDFont font."},
             {[&] { cid.MapToCID(1); }, "This method can be used only on Type0 font"},
         }) {
        try {
            call();
            ADD_FAILURE() << message;
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), message);
        }
    }
    double vx = 0, vy = 0;
    // The metrics stand in the descendant's /W2; the Type0 font passes the question on and returns
    // its numbers.
    EXPECT_EQ(font.GetVerticalAdvance(9, &vx, &vy), -700);
    EXPECT_EQ(vx, 100);
    // The missing width is the descendant's /DW.
    EXPECT_EQ(font.GetMissingWidth(), 400);
    EXPECT_EQ(font.GetDescriptor(), cid.GetDescriptor());
    // The descriptor made by CIDFontDict has /Flags 4, the bit that marks a font as symbolic.
    EXPECT_TRUE(font.IsSymbolic());
    EXPECT_EQ(font.GetImpl()->GetOrdering(), "Identity");
    EXPECT_EQ(static_cast<Fnt::Type0Font*>(font.GetImpl())->GetRegistryOrdering(), "Adobe-Identity");
}


// Three-byte codes -----------------------------------------------------------------

// A page showing five 3-byte codes of a Type0 font through an embedded
// encoding CMap and a ToUnicode CMap of 3-byte codes, among them codes whose
// values are those of supplementary code points (01 02 03, 0F 00 00); the
// CIDs have widths of their own.
std::string ThreeByteCodePdf() {
    // Both CMaps below use this one range. It covers every three-byte value, so each code is three
    // bytes long in the encoding and in ToUnicode alike.
    const std::string space = "1 begincodespacerange <000000> <FFFFFF> endcodespacerange\n";
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>");
    // Fifteen bytes without separators: 010203, 010204, 0F0000, 200000 and 000041.
    pdf.Obj(4, "<< /Length LEN >>\nstream\nBT /F1 20 Tf 20 100 Td <0102030102040F0000200000000041> Tj ET\nendstream");
    pdf.Obj(5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding 8 0 R /DescendantFonts [6 0 R] "
               "/ToUnicode 7 0 R >>");
    // The /W array gives CIDs 1 to 5 the widths 500 to 900, so each code moves the pen by a
    // different amount and a mix-up would shift the positions.
    pdf.Obj(6, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R /DW 600 /W [1 [500 600 700 800 900]] >>");
    pdf.Obj(7, "<< /Length LEN >>\nstream\n/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
               "/CMapName /T def\n" + space +
                   "5 beginbfchar\n<010203> <0048>\n<010204> <0069>\n<0F0000> <0021>\n<200000> <D83DDE00>\n"
                   "<000041> <0041>\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\nendstream");
    // The range gives 010203 and 010204 the CIDs 1 and 2; the single entries give the other three
    // codes the CIDs 3, 4 and 5, in the order the page shows them.
    pdf.Obj(8, "<< /Type /CMap /CMapName /Three-H /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
               "/Supplement 0 >> /Length LEN >>\nstream\n/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
               "/CMapName /Three-H def\n" + space +
                   "1 begincidrange <010203> <010204> 1 endcidrange\n3 begincidchar <0F0000> 3 <200000> 4 <000041> 5 "
                   "endcidchar\nendcmap CMapName currentdict /CMap defineresource pop end end\nendstream");
    pdf.Obj(9, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
               "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>");
    return pdf.Build("/Root 1 0 R");
}

// The characters and their positions as `mutool draw -F stext` lists them
// (code point, x), without the spaces MuPDF adds between words. pdftotext
// is no reference here: it refuses ToUnicode entries longer than two bytes
// in a CID font ("Invalid entry in bfchar block").
std::vector<std::pair<UInt32, double>> MuPdfChars(const std::string& stext) {
    std::vector<std::pair<UInt32, double>> chars;
    for (size_t at = stext.find("<char "); at != std::string::npos; at = stext.find("<char ", at + 1)) {
        const std::string tag = stext.substr(at, stext.find('>', at) - at);
        // The leading space in the key keeps attributes whose names merely end in x from matching.
        const size_t x = tag.find(" x=\"");
        const size_t c = tag.find(" c=\"");
        if (x == std::string::npos || c == std::string::npos) continue;
        const std::string text = tag.substr(c + 4, tag.find('"', c + 4) - c - 4);
        UInt32 u = static_cast<unsigned char>(text[0]);
        // Characters outside plain ASCII come as references such as &#x1f600; and the hex digits
        // begin after the first three characters. The conversion stops at the semicolon.
        if (text.rfind("&#x", 0) == 0) u = static_cast<UInt32>(std::stoul(text.substr(3), nullptr, 16));
        if (u == ' ') continue;
        chars.emplace_back(u, std::stod(tag.substr(x + 4)));
    }
    return chars;
}

TEST_F(Type0Fonts, ThreeByteCodesGiveTheTextAndWidthsMuPdfReads) {
    const std::string bytes = ThreeByteCodePdf();
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    const Font font(doc.GetObj(5));
    // The same bytes as the string shown on the page, so the positions worked out here can be
    // compared with the rendered ones.
    const UInt8 shown[] = {0x01, 0x02, 0x03, 0x01, 0x02, 0x04, 0x0F, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x41};
    std::vector<std::pair<UInt32, double>> ours;
    // The page moves to x = 20 before it shows the text.
    double x = 20;
    for (int at = 0; at < int(sizeof shown);) {
        UInt32 code = 0, cid = 0;
        const int used = font.MapToCID(shown + at, int(sizeof shown) - at, &code, &cid);
        // Has to stop the test: a result of 0 would leave the loop at the same byte for ever.
        ASSERT_EQ(used, 3) << "at " << at;
        at += used;
        Unicode units[4] = {};
        Int32 count = 0;
        EXPECT_TRUE(font.MapToUnicode(code, units, 4, &count, true)) << std::hex << code;
        // Two units are taken for a surrogate pair. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600.
        const UInt32 u = count == 2 ? 0x10000 + ((units[0] - 0xD800) << 10) + (units[1] - 0xDC00) : units[0];
        ours.emplace_back(u, x);
        // Widths are in thousandths of the font size: 500 at size 20 moves the pen by 10.
        x += font.GetWidth(code) * 20 / 1000;
    }
    // The advances are 10, 12, 14 and 16, all whole numbers, so the positions can be compared for
    // equality without a tolerance.
    const std::vector<std::pair<UInt32, double>> expected = {
        {'H', 20}, {'i', 30}, {'!', 42}, {0x1F600, 56}, {'A', 72}};
    EXPECT_EQ(ours, expected);
    // The comparison with the literal values is already done, so without the tool only the second
    // opinion is lost.
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool");
    support::ScratchDir dir;
    const support::CommandResult r = support::RunCommand(
        {"mutool", "draw", "-q", "-F", "stext", dir.Write("in.pdf", bytes)}, support::ErrorOutput::e_discard);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(MuPdfChars(r.output), ours) << r.output;
}

// CIDFonts without a usable descriptor ------------------------------------------

// A page showing codes 1, 2 and 3 of a Type0 font (Identity-H, a ToUnicode
// giving "H", "i" and "!") as three words, one per line, over a CIDFont
// whose descriptor entry is `descriptor`; widths from /W and /DW.
std::string NoDescriptorPdf(const std::string& subtype, const std::string& descriptor) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>");
    // Each Td counts from the start of the line before, so the three codes stand below one another
    // at heights 150, 110 and 70.
    pdf.Obj(4, "<< /Length LEN >>\nstream\nBT /F1 20 Tf 20 150 Td <0001> Tj 0 -40 Td <0002> Tj 0 -40 Td <0003> Tj "
               "ET\nendstream");
    pdf.Obj(5, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [6 0 R] "
               "/ToUnicode 7 0 R >>");
    // Code 1 is 750 wide and code 2 is 300. Code 3 has no entry in /W and takes 700 from /DW.
    pdf.Obj(6, "<< /Type /Font /Subtype /" + subtype +
                   " /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                   "/DW 700 /W [1 [750 300]] " + descriptor + " >>");
    pdf.Obj(7, "<< /Length LEN >>\nstream\n/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
               "1 begincodespacerange <0000> <FFFF> endcodespacerange\n3 beginbfchar\n<0001> <0048>\n<0002> <0069>\n"
               "<0003> <0021>\nendbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\nendstream");
    return pdf.Build("/Root 1 0 R");
}

struct NoDescriptorCase {
    const char* what;
    const char* subtype;
    // Raw text placed inside the font dictionary; an empty string leaves the entry out altogether.
    const char* descriptor;
};

const NoDescriptorCase kNoDescriptorCases[] = {
    {"no descriptor", "CIDFontType2", ""},
    {"no descriptor, CFF-keyed kind", "CIDFontType0", ""},
    {"a reference to no object", "CIDFontType2", "/FontDescriptor 99 0 R"},
    {"a number", "CIDFontType0", "/FontDescriptor 12"},
    {"an array", "CIDFontType2", "/FontDescriptor [1 2]"},
};

// The toolkit counts as initialised, so that substitutes reach the
// standard programs.
class NoDescriptorCIDFontTest : public ::testing::TestWithParam<NoDescriptorCase> {
protected:
    void SetUp() override {
        Fnt::BuildBase14WidthTables();
        LoadBuiltInResourceDoc();
        SetInitialised(true);
    }
    // Undoes SetUp in reverse, starting with the standard fonts that the substitutes may have
    // created while the toolkit counted as initialised.
    void TearDown() override {
        FreeStandardFontImpls();
        SetInitialised(false);
        FreeResourceDoc();
        Fnt::FreeBase14WidthTables();
    }
    static void SetInitialised(bool on) {
        // The flag belongs to the whole process, so it is changed under the mutex that guards it,
        // and TearDown has to reset it for the tests that follow.
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = on;
    }
    testing::ScopedFreeTypeLibrary m_freetype;
};

// The font builds with a warning; its text comes from the ToUnicode CMap,
// its widths from /W and /DW, and its outlines are the substitute's that
// the same font not embedded, with a plain descriptor, gets.
TEST_P(NoDescriptorCIDFontTest, TheFontIsSubstitutedWithItsTextAndWidths) {
    const NoDescriptorCase& c = GetParam();
    const std::string bytes = NoDescriptorPdf(c.subtype, c.descriptor);
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    // In place before the font is built, because the expected warning is given during
    // construction.
    Common::WarningCapture warnings;
    // A pointer lets the font be made inside the try block and used after it.
    std::unique_ptr<Font> font;
    try {
        font = std::make_unique<Font>(doc.GetObj(5));
    } catch (const Common::Exception& e) {
        // Ends the test body at once, so the code below never meets a null font.
        FAIL() << c.what << ": " << e.GetMessage();
    }
    EXPECT_TRUE(warnings.Contains("The font is missing a FontDescriptor: substituted")) << c.what;
    EXPECT_FALSE(font->IsEmbedded()) << c.what;
    EXPECT_EQ(font->GetDescendant().GetDescriptor(), nullptr) << c.what;
    // The reference font has the same subtype, widths and ToUnicode and differs in having a proper
    // descriptor. It has no font program either, so it is substituted as well.
    const std::string plain_bytes =
        NoDescriptorPdf(c.subtype, "/FontDescriptor << /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 >>");
    SDF::SDFDoc plain_doc(reinterpret_cast<const UInt8*>(plain_bytes.data()), plain_bytes.size(), false, 0);
    const Font plain(plain_doc.GetObj(5));
    const std::vector<std::pair<UInt32, double>> widths = {{1, 750}, {2, 300}, {3, 700}};
    const std::string text = "Hi!";
    for (size_t i = 0; i < widths.size(); ++i) {
        const UInt32 code = widths[i].first;
        EXPECT_EQ(font->GetWidth(code), widths[i].second) << c.what << " code " << code;
        Unicode units[4] = {};
        Int32 count = 0;
        EXPECT_TRUE(font->MapToUnicode(code, units, 4, &count, true)) << c.what;
        EXPECT_EQ(count, 1) << c.what;
        EXPECT_EQ(units[0], Unicode(text[i])) << c.what;
        std::vector<UInt8> ops, plain_ops;
        std::vector<double> points, plain_points;
        EXPECT_TRUE(font->GetGlyphPath(code, ops, points, nullptr, false)) << c.what << " code " << code;
        ASSERT_TRUE(plain.GetGlyphPath(code, plain_ops, plain_points, nullptr, false)) << "code " << code;
        // Needed beside the comparisons that follow: two empty outlines would be equal too.
        EXPECT_FALSE(points.empty()) << c.what << " code " << code;
        EXPECT_EQ(ops, plain_ops) << c.what << " code " << code;
        EXPECT_EQ(points, plain_points) << c.what << " code " << code;
    }
}

// The same text and widths as pdftotext reads (each code its own word,
// its box as wide as its advance at size 20); MuPDF is no reference here:
// it gives up such a font ("missing font descriptor") and shows U+FFFD.
TEST_P(NoDescriptorCIDFontTest, TextAndWidthsAgreeWithPdftotext) {
    const NoDescriptorCase& c = GetParam();
    if (!support::HaveTool("pdftotext")) KZR_SKIP_MISSING("pdftotext");
    const std::string bytes = NoDescriptorPdf(c.subtype, c.descriptor);
    support::ScratchDir dir;
    // The final "-" makes pdftotext write to standard output, where the result can be read from
    // r.output.
    const support::CommandResult r =
        support::RunCommand({"pdftotext", "-bbox", dir.Write("in.pdf", bytes), "-"}, support::ErrorOutput::e_discard);
    ASSERT_EQ(r.status, 0) << r.output;
    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    const Font font(doc.GetObj(5));
    std::vector<std::pair<std::string, double>> words;  // text, width
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line.find("<word ") == std::string::npos) continue;
        // Finds the attribute by name and reads the number right behind it; the conversion stops
        // at the closing quote.
        const auto value = [&](const char* key) { return std::stod(line.substr(line.find(key) + std::strlen(key))); };
        const double x_min = value("xMin=\""), x_max = value("xMax=\"");
        // The word's text lies between the end of its opening tag and the next '<'.
        const size_t from = line.find('>') + 1;
        words.emplace_back(line.substr(from, line.find('<', from) - from), x_max - x_min);
    }
    // The loop below indexes words by code, so exactly one word per code has to be there first.
    ASSERT_EQ(words.size(), 3u) << c.what << "\n" << r.output;
    for (UInt32 code = 1; code <= 3; ++code) {
        Unicode unit = 0;
        Int32 count = 0;
        font.MapToUnicode(code, &unit, 1, &count, true);
        EXPECT_EQ(std::string(1, char(unit)), words[code - 1].first) << c.what;
        // Code 1, for example, is 750 * 20 / 1000 = 15 wide. The small tolerance allows for the
        // tool printing its coordinates with a limited number of decimals.
        EXPECT_NEAR(font.GetWidth(code) * 20 / 1000, words[code - 1].second, 0.01) << c.what << " code " << code;
    }
}

// Runs both tests of the fixture once for each descriptor case, with the cases reached through
// GetParam.
INSTANTIATE_TEST_SUITE_P(Descriptors, NoDescriptorCIDFontTest, ::testing::ValuesIn(kNoDescriptorCases));

}  // namespace
}  // namespace kzr::PDF
