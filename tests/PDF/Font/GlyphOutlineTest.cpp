// Glyph outlines: the capture of a FreeType outline into path operators and
// points, the face utilities built on it, and the renderer's outline cache.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "FontTestFont.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphOutline.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using Fnt::GlyphOutlineSink;

TEST(GlyphOutlineSink, QuadraticSegmentsAreKeptOrMadeCubic) {
    for (bool cubic : {true, false}) {
        std::vector<UInt8> oprs;
        std::vector<double> data;
        GlyphOutlineSink sink{&oprs, &data, cubic};
        sink.MoveTo(0, 0);
        sink.ConicTo(30, 30, 60, 0);
        if (cubic) {
            EXPECT_EQ(oprs, (std::vector<UInt8>{1, 3}));
            EXPECT_EQ(data, (std::vector<double>{0, 0, 20, -20, 40, -20, 60, 0}));
        } else {
            EXPECT_EQ(oprs, (std::vector<UInt8>{1, 4}));
            EXPECT_EQ(data, (std::vector<double>{0, 0, 30, -30, 60, 0}));
        }
    }
}

TEST(GlyphOutlineSink, ANewContourClosesThePreviousOneAndYIsNegated) {
    std::vector<UInt8> oprs;
    std::vector<double> data;
    GlyphOutlineSink sink{&oprs, &data, true};
    sink.MoveTo(1, 2);
    sink.LineTo(3, 4);
    sink.CubicTo(5, 6, 7, 8, 9, 10);
    sink.MoveTo(11, 12);
    // The conic after the cubic starts from the cubic's end point.
    sink.ConicTo(11, 12, 11, 12);
    EXPECT_EQ(oprs, (std::vector<UInt8>{1, 2, 3, 6, 1, 3}));
    EXPECT_EQ(data, (std::vector<double>{1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12, 11, -12, 11, -12, 11, -12}));
}

// A glyph's fill needs no search for shapes to draw apart when every
// close-path before the last returns to the path's first point bit for bit:
// points equal bit for bit stay equal through any one matrix.
TEST(GlyphOutline, ClosesOnFirstPointOnlyWhenEveryEarlierCloseReturnsThere) {
    const double minus_zero = -0.0;
    struct Case {
        const char* name;
        std::vector<UInt8> oprs;
        std::vector<double> data;
        bool expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}, true},
        {"one contour", {1, 2, 3, 2, 6}, {0, 0, 5, 0, 6, 1, 6, 4, 5, 5, 0, 0}, true},
        {"second contour ends the path", {1, 2, 2, 6, 1, 2, 2, 6}, {0, 0, 4, 0, 0, 0, 9, 9, 12, 9, 9, 9}, true},
        {"second contour followed by a third", {1, 2, 2, 6, 1, 2, 2, 6, 1, 2, 2, 6},
         {0, 0, 4, 0, 0, 0, 9, 9, 12, 9, 9, 9, 20, 0, 24, 0, 20, 0}, false},
        {"each contour back on the first point", {1, 2, 2, 6, 1, 2, 2, 6, 1, 2, 6},
         {0, 0, 4, 0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 3, 3}, true},
        {"equal but not bit for bit", {1, 2, 2, 6, 1, 2, 6}, {0, 0, 4, 0, 0, minus_zero, 0, 0, 1, 1}, false},
        {"a close before any point", {6, 1, 2, 6}, {0, 0, 3, 3}, true},
        {"quadratic segments", {1, 4, 6, 1, 4, 6}, {0, 0, 5, 5, 0, 0, 9, 9, 10, 10, 0, 1}, true},
        {"a rectangle", {5, 6, 1, 2, 6}, {0, 0, 2, 2, 0, 0, 1, 1}, false},
        {"a retired point", {1, 7, 6}, {0, 0, 1, 1}, false},
        {"data short of its numbers", {1, 3, 6}, {0, 0, 1, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fnt::ClosesOnFirstPoint(c.oprs, c.data), c.expected) << c.name;
    }
}

class FaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_face = testing::OpenTestFace(testing::kLiberationSans);
        if (!m_face) KZR_SKIP_MISSING(testing::kLiberationSans);
    }
    void TearDown() override {
        if (m_face) FT_Done_Face(m_face);
    }
    FT_Face m_face = nullptr;
};

TEST_F(FaceTest, OutlinesAreNarrowedToTheDeclaredWidthNeverWidened) {
    std::vector<UInt8> full_oprs;
    std::vector<double> full;
    ASSERT_TRUE(Fnt::LoadGlyphOutline(m_face, 'H', false, full_oprs, full, 1e9, true, true));
    ASSERT_GT(full.size(), 4u);
    EXPECT_EQ(full_oprs.back(), Fnt::e_closepath);
    FT_Load_Char(m_face, 'H', FT_LOAD_NO_SCALE);
    const double advance = m_face->glyph->metrics.horiAdvance * 1000.0 / m_face->units_per_EM;
    struct WidthCase {
        double declared;
        double x_factor;
    };
    // Half the advance halves every x; more than the advance changes
    // nothing; a damaged width (negative, NaN) must neither mirror nor
    // erase the glyph.
    const WidthCase cases[] = {{advance / 2, 0.5}, {advance * 1.5, 1}, {-advance, 1}, {std::nan(""), 1}};
    for (const auto& c : cases) {
        std::vector<UInt8> oprs;
        std::vector<double> data;
        ASSERT_TRUE(Fnt::LoadGlyphOutline(m_face, 'H', false, oprs, data, c.declared, true, true));
        ASSERT_EQ(data.size(), full.size());
        for (size_t i = 0; i < data.size(); ++i) {
            const double expected = (i % 2 == 0) ? full[i] * c.x_factor : full[i];
            ASSERT_DOUBLE_EQ(data[i], expected) << "declared " << c.declared << " point " << i;
        }
    }
}

TEST_F(FaceTest, MissingAndOutOfRangeGlyphsFail) {
    std::vector<UInt8> oprs;
    std::vector<double> data;
    // U+10FFFD has no glyph: strict refuses glyph 0, loose draws it.
    EXPECT_FALSE(Fnt::LoadGlyphOutline(m_face, 0x10FFFD, false, oprs, data, 1000, true, true));
    EXPECT_TRUE(Fnt::LoadGlyphOutline(m_face, 0x10FFFD, false, oprs, data, 1000, true, false));
    EXPECT_FALSE(Fnt::LoadGlyphOutline(m_face, static_cast<UInt32>(m_face->num_glyphs), true, oprs, data, 1000,
                                       true, false));
    EXPECT_FALSE(Fnt::LoadGlyphOutline(nullptr, 'A', false, oprs, data, 1000, true, false));
}

TEST_F(FaceTest, GlyphWidthsAreInThousandthsAfterTheDescriptorIsWritten) {
    SDF::Dict fd;
    ASSERT_TRUE(Fnt::FreeTypeInitFontDescriptor(m_face, &fd));
    auto number = [&](const char* key) {
        SDF::Obj* v = fd.FindObj(SDF::Name(key));
        return v ? v->GetNumber() : std::nan("");
    };
    const double upem = m_face->units_per_EM;
    EXPECT_STREQ(fd.FindObj(SDF::Name("FontName"))->GetName(), "LiberationSans");
    EXPECT_EQ(number("Ascent"), std::nearbyint(m_face->ascender * 1000.0 / upem));
    EXPECT_EQ(number("Descent"), std::nearbyint(m_face->descender * 1000.0 / upem));
    EXPECT_EQ(number("Flags"), 4);  // symbolic; neither fixed pitch nor italic
    EXPECT_EQ(number("ItalicAngle"), 0);
    EXPECT_EQ(fd.FindObj(SDF::Name("FontBBox"))->Size(), 4u);
    EXPECT_GT(number("CapHeight"), 600);
    EXPECT_LT(number("CapHeight"), 800);
    EXPECT_GT(number("StemV"), 0);
    EXPECT_EQ(number("MaxWidth"), std::nearbyint(m_face->max_advance_width * 1000.0 / upem));
    FT_Load_Char(m_face, 'x', FT_LOAD_NO_SCALE);
    const double x_advance = m_face->glyph->metrics.horiAdvance * 1000.0 / upem;
    EXPECT_NEAR(number("AvgWidth"), x_advance, 1);
    Int32 width = -1;
    ASSERT_TRUE(Fnt::GetFaceGlyphWidth(m_face, 'x', 0, width, true));
    EXPECT_NEAR(width, x_advance, 1);
    width = -1;
    EXPECT_FALSE(Fnt::GetFaceGlyphWidth(m_face, 0x10FFFD, 0, width, true));
    EXPECT_EQ(width, -1);
}

// An 8-pixel bitmap font of one glyph: a face that is not scalable and has
// no units per em.
const char kBitmapFont[] = R"(STARTFONT 2.1
FONT -test-fixed-medium-r-normal--8-80-75-75-c-80-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 8 8 0 -1
STARTPROPERTIES 4
FAMILY_NAME "Test Fixed"
SPACING "C"
FONT_ASCENT 7
FONT_DESCENT 1
ENDPROPERTIES
CHARS 1
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 8 8 0 -1
BITMAP
18
24
42
42
7E
42
42
00
ENDCHAR
ENDFONT
)";

TEST(FaceDescriptor, ABitmapFaceGetsTheBasicEntriesWithFiniteNumbers) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(testing::TestFreeType(), reinterpret_cast<const FT_Byte*>(kBitmapFont),
                           sizeof(kBitmapFont) - 1, 0, &face) != 0) {
        GTEST_SKIP() << "SKIPPED: this FreeType reads no BDF fonts";
    }
    ASSERT_FALSE(FT_IS_SCALABLE(face));
    SDF::Dict fd;
    EXPECT_FALSE(Fnt::FreeTypeInitFontDescriptor(face, &fd));
    for (const char* key : {"Type", "FontName", "Ascent", "Descent", "FontBBox", "ItalicAngle", "Flags"}) {
        EXPECT_NE(fd.FindObj(SDF::Name(key)), nullptr) << key;
    }
    for (const char* key : {"CapHeight", "StemV", "AvgWidth", "MaxWidth"}) {
        EXPECT_EQ(fd.FindObj(SDF::Name(key)), nullptr) << key;
    }
    EXPECT_STREQ(fd.FindObj(SDF::Name("FontName"))->GetName(), "TestFixed");
    EXPECT_EQ(fd.FindObj(SDF::Name("Flags"))->GetNumber(), 5);  // symbolic, fixed pitch
    // Without units per em there is no ratio to take: the numbers written
    // into the document must still be numbers.
    for (const char* key : {"Ascent", "Descent"}) {
        EXPECT_TRUE(std::isfinite(fd.FindObj(SDF::Name(key))->GetNumber())) << key;
    }
    SDF::Obj* box = fd.FindObj(SDF::Name("FontBBox"));
    for (UInt32 i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(box->GetAt(i)->GetNumber())) << i;
    FT_Done_Face(face);
}

TEST(FaceFamily, StandInsAndSeparators) {
    struct FamilyCase {
        const char* family;
        const char* style;
        const char* requested;
        bool match;
    };
    const FamilyCase cases[] = {
        {"Liberation Serif", "Regular", "times new roman", true},
        {"Liberation Serif", "Regular", "Times", false},
        {"DejaVu_Sans", "Book", "DejaVu Sans", true},
        {"Arimo", "Regular", "ARIAL", true},
        {"Arial", "Narrow", "Arial Narrow", true},
        {"Arial", "Regular", "Arial Narrow", false},
        {"Arial Unicode MS", "Regular", "arial unicode", true},
        {"Arial", "Regular", "Arial Black", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fnt::IsFaceOfFamily(c.family, c.style, c.requested), c.match) << c.family << " / " << c.requested;
    }
}

// A font whose outlines are squares, counting the outlines it makes.
class SquareFont : public testing::TestFont {
public:
    SquareFont(SDF::Obj* dict, int type = Font::e_Type1, double side = 0) : TestFont(dict, type), m_side(side) {}
    bool GetGlyphPath(UInt32 code, std::vector<UInt8>& oprs, std::vector<double>& data, bool, const Common::Matrix2D*,
                      bool, UInt32*) override {
        ++m_paths;
        if (code == 32) return false;  // no outline
        oprs = {1, 2, 2, 2, 6};
        const double side = m_side > 0 ? m_side : double(code);
        data = {0, 0, side, 0, side, side, 0, side};
        return true;
    }
    double GetBuiltInWidth(UInt32 code) override { return code * 2.0; }
    // Squares of this side for every code; 0: of the code's value.
    double m_side;
    int m_paths = 0;
};

TEST(GlyphOutlineCache, KeepsTheNewestGlyphsFirstInFirstOut) {
    SDF::Dict dict;
    auto* impl = new SquareFont(&dict);
    const Font font = Font::Adopt(impl);
    GlyphOutlineCache cache(0, 1000);
    const CachedGlyphOutline& a = cache.GetGlyph(font, 100);
    EXPECT_TRUE(a.m_valid);
    EXPECT_EQ(a.m_builtin_width, 200);
    EXPECT_EQ(a.m_bbox[2], 100);
    EXPECT_EQ(a.m_bbox[3], 100);
    EXPECT_TRUE(a.m_closes_on_first_point);
    const CachedGlyphOutline& space = cache.GetGlyph(font, 32);
    EXPECT_FALSE(space.m_valid);
    EXPECT_EQ(space.m_bbox[2], 0);
    for (UInt32 code = 1000; cache.Size() < 257; ++code) cache.GetGlyph(font, code);
    EXPECT_EQ(impl->m_paths, 257);
    cache.GetGlyph(font, 100);  // still cached
    EXPECT_EQ(impl->m_paths, 257);
    cache.GetGlyph(font, 5000);  // the 258th drops the oldest, 100
    EXPECT_EQ(cache.Size(), 257u);
    EXPECT_FALSE(cache.Contains(100));
    EXPECT_TRUE(cache.Contains(32));
    cache.GetGlyph(font, 100);  // made again
    EXPECT_EQ(impl->m_paths, 259);
}

TEST(GlyphOutlineCache, TypeThreeGlyphsHaveNoOutline) {
    SDF::Dict dict;
    auto* impl = new SquareFont(&dict, Font::e_Type3);
    const Font font = Font::Adopt(impl);
    GlyphOutlineCache cache(0, 1000);
    const CachedGlyphOutline& g = cache.GetGlyph(font, 65);
    EXPECT_FALSE(g.m_valid);
    EXPECT_TRUE(g.m_oprs.empty());
    EXPECT_EQ(g.m_builtin_width, 130);
    EXPECT_EQ(impl->m_paths, 0);
}

TEST(FontOutlineCache, KeepsThirtyOneFontsLeastRecentlyUsedFirstOut) {
    std::vector<std::unique_ptr<SDF::Dict>> dicts;
    std::vector<Font> fonts;
    SquareFont* first = nullptr;
    for (int i = 0; i < 32; ++i) {
        dicts.push_back(std::make_unique<SDF::Dict>());
        auto* impl = new SquareFont(dicts.back().get());
        if (i == 0) first = impl;
        fonts.push_back(Font::Adopt(impl));
    }
    FontOutlineCache cache;
    for (int i = 0; i < 31; ++i) cache.SelectFont(fonts[i], 1000);
    cache.SelectFont(fonts[0], 1000);  // the first becomes the most recent
    cache.SelectFont(fonts[31], 1000);
    EXPECT_EQ(cache.Size(), 31u);
    EXPECT_TRUE(cache.Contains(fonts[0]));
    EXPECT_FALSE(cache.Contains(fonts[1]));
    EXPECT_TRUE(cache.Contains(fonts[31]));

    // Other units per em empty a font's cache but keep its place.
    cache.SelectFont(fonts[0], 1000);
    cache.GetCurrent()->GetGlyph(fonts[0], 65);
    const int made = first->m_paths;
    cache.SelectFont(fonts[0], 2048);
    EXPECT_EQ(cache.GetCurrent()->Size(), 0u);
    EXPECT_EQ(cache.GetCurrent()->GetUnitsPerEm(), 2048);
    cache.GetCurrent()->GetGlyph(fonts[0], 65);  // made again
    EXPECT_EQ(first->m_paths, made + 1);
    EXPECT_TRUE(cache.Contains(fonts[0]));
    // An empty handle has a slot of its own.
    cache.SelectFont(Font(), 1000);
    EXPECT_TRUE(cache.Contains(Font()));
}

// Whatever came before (a new font, one found again, the same one again,
// an eviction), the current cache is the one of the font selected last.
TEST(FontOutlineCache, TheCurrentCacheIsTheLastSelectedFonts) {
    std::vector<std::unique_ptr<SDF::Dict>> dicts;
    std::vector<Font> fonts;
    for (int i = 0; i < 33; ++i) {
        dicts.push_back(std::make_unique<SDF::Dict>());
        fonts.push_back(Font::Adopt(new SquareFont(dicts.back().get(), Font::e_Type1, 10 + i)));
    }
    FontOutlineCache cache;
    // Font indices in the order selected: new, again at once, back to an
    // older one, and (from 3 on) enough new ones to evict 0 and 1.
    std::vector<int> order = {0, 0, 1, 0, 1, 1, 2, 0, 2};
    for (int i = 3; i < 33; ++i) order.push_back(i);
    order.insert(order.end(), {32, 31, 32, 2, 2, 0, 0});
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        cache.SelectFont(fonts[i], 1000);
        ASSERT_NE(cache.GetCurrent(), nullptr);
        EXPECT_EQ(cache.GetCurrent()->GetGlyph(fonts[i], 65).m_bbox[2], 10 + i) << "selection " << k;
    }
    // 0 came back after its eviction, which evicted the oldest then (3).
    EXPECT_TRUE(cache.Contains(fonts[0]));
    EXPECT_FALSE(cache.Contains(fonts[1]));
    EXPECT_FALSE(cache.Contains(fonts[3]));
    EXPECT_TRUE(cache.Contains(fonts[4]));
    EXPECT_EQ(cache.Size(), 31u);
}

// A font built where another was, on the same dictionary address (as when
// a freed dictionary's memory is taken by the next one made), draws its
// own outlines, also with the first font's glyphs still cached.
TEST(FontOutlineCache, AFontInThePlaceOfAFreedOneDrawsItsOwnGlyphs) {
    SDF::Dict dict;
    FontOutlineCache cache;
    {
        const Font first = Font::Adopt(new SquareFont(&dict, Font::e_Type1, 10));
        cache.SelectFont(first, 1000);
        EXPECT_EQ(cache.GetCurrent()->GetGlyph(first, 65).m_bbox[2], 10);
    }
    auto* impl = new SquareFont(&dict, Font::e_Type1, 700);
    const Font second = Font::Adopt(impl);
    EXPECT_FALSE(cache.Contains(second));
    cache.SelectFont(second, 1000);
    const CachedGlyphOutline& glyph = cache.GetCurrent()->GetGlyph(second, 65);
    EXPECT_EQ(glyph.m_bbox[2], 700);
    EXPECT_EQ(impl->m_paths, 1);
    EXPECT_EQ(cache.Size(), 2u);
}

}  // namespace
}  // namespace kzr::PDF
