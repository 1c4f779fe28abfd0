// Glyph runs drawn and measured by a FreeTypeFace, against FreeType's own
// bitmaps of the same glyphs (FT_Render_Glyph on a face of its own, opened
// on the same bytes at the same size) and its outline boxes.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/SfntBuilder.h"
#include "Support/Missing.h"

namespace kzr::FT {
namespace {

using test::Bytes;

constexpr int kPixels = 24;  // the em, in pixels at 72 dpi

FontDataPtr ShareBytes(const Bytes& bytes) {
    auto data = std::make_shared<FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->GetData());
    return data;
}

// FreeType's own view of the font: the coverage bitmap of a glyph at a
// 26.6 position, placed in raster coordinates.
class Reference {
public:
    explicit Reference(const Bytes& bytes) {
        FT_Init_FreeType(&m_library);
        FT_New_Memory_Face(m_library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &m_face);
        FT_Set_Char_Size(m_face, kPixels * 64, kPixels * 64, 72, 72);
    }
    ~Reference() {
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    UInt32 Glyph(UInt32 codepoint) const { return FT_Get_Char_Index(m_face, codepoint); }
    Int32 Advance(UInt32 glyph) {
        FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_HINTING);
        return static_cast<Int32>(m_face->glyph->advance.x);
    }
    // Coverage at raster (x, y) of the glyph at (px, py), by FT_Render_Glyph.
    struct Bitmap {
        int left = 0, top = 0, width = 0, rows = 0;
        std::vector<UInt8> cover;
        int At(int x, int y) const {
            const int c = x - left;
            const int r = top - 1 - y;
            if (c < 0 || r < 0 || c >= width || r >= rows) return 0;
            return cover[size_t(r) * width + c];
        }
    };
    Bitmap Render(UInt32 glyph, FT_Pos px, FT_Pos py) {
        FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline_Translate(&m_face->glyph->outline, px, py);
        // Outlines marked as overlapping are supersampled by the bitmap
        // renderer; drawn from spans they are not.
        m_face->glyph->outline.flags &= ~FT_OUTLINE_OVERLAP;
        FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL);
        const FT_Bitmap& b = m_face->glyph->bitmap;
        Bitmap out;
        out.left = m_face->glyph->bitmap_left;
        out.top = m_face->glyph->bitmap_top;
        out.width = static_cast<int>(b.width);
        out.rows = static_cast<int>(b.rows);
        for (int r = 0; r < out.rows; ++r)
            out.cover.insert(out.cover.end(), b.buffer + r * b.pitch, b.buffer + r * b.pitch + b.width);
        return out;
    }
    FT_BBox OutlineBox(UInt32 glyph, FT_Pos px, FT_Pos py) {
        FT_Load_Glyph(m_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        FT_Outline_Translate(&m_face->glyph->outline, px, py);
        FT_BBox box;
        FT_Outline_Get_CBox(&m_face->glyph->outline, &box);
        return box;
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

class FreeTypeGlyphRun : public ::testing::Test {
protected:
    void SetUp() override {
        m_bytes = test::ReadFontFile(std::string(test::kLiberationDir) + "LiberationSans-Regular.ttf");
        if (m_bytes.empty()) KZR_SKIP_MISSING("LiberationSans-Regular.ttf");
        m_library = std::make_unique<FreeTypeLibrary>(UString(), nullptr);
        m_face = Open(m_bytes);
        m_ref = std::make_unique<Reference>(m_bytes);
    }

    std::unique_ptr<FreeTypeFace> Open(const Bytes& bytes) {
        FaceSource source(GetFileDataProvider(), "test");
        auto face = std::make_unique<FreeTypeFace>(*m_library, ShareBytes(bytes), source, kMeasuringSizeKey);
        face->SetCharSize(kPixels * 64, kPixels * 64);
        return face;
    }

    // The text laid out from pen (x, y), advancing by FreeType's advances.
    std::vector<ShapedGlyph> Run(const std::string& text, Int32 x, Int32 y) {
        std::vector<ShapedGlyph> run;
        for (unsigned char c : text) {
            ShapedGlyph g;
            g.glyph = m_ref->Glyph(c);
            g.x = x;
            g.y = y;
            g.advance = m_ref->Advance(g.glyph);
            x += g.advance;
            run.push_back(g);
        }
        return run;
    }

    Bytes m_bytes;
    std::unique_ptr<FreeTypeLibrary> m_library;
    std::unique_ptr<FreeTypeFace> m_face;
    std::unique_ptr<Reference> m_ref;
};

// Each drawn pixel is the coverage a of that pixel in FreeType's bitmap of
// the glyph blended as
// (old x (255 - a) + colour x a + 128) >> 8, exact at 0 (the pixel stays)
// and 255 (the colour), with the fourth byte the larger of old and a; whole
// and fractional positions.
TEST_F(FreeTypeGlyphRun, DrawnPixelsAreFreeTypesCoverageBlended) {
    constexpr int kW = 40, kH = 40;
    const UInt8 background[4] = {10, 200, 30, 60};
    const UInt8 colour[4] = {0x40, 0x80, 0xC0, 0x00};
    UInt32 colour_word;
    std::memcpy(&colour_word, colour, 4);
    // Whole and fractional positions; all lie at negative raster lines (the
    // rows of the bitmap), where FreeType's rasteriser gives other
    // coverages than at positive ones unless the outline is moved.
    const struct {
        char c;
        Int32 x, y;
    } cases[] = {{'A', 8 * 64, -30 * 64}, {'g', 10 * 64 + 21, -25 * 64 - 40}, {'@', 3 * 64 + 63, -28 * 64 + 1},
                 {'O', 5 * 64, -30 * 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.c) + " at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        std::vector<UInt32> pixels(kW * kH);
        for (UInt32& p : pixels) std::memcpy(&p, background, 4);
        ShapedGlyph g;
        g.glyph = m_ref->Glyph(static_cast<unsigned char>(c.c));
        const GlyphBitmap bitmap{pixels.data(), kW, kH, kW * 4};
        // The offset is added to the glyph's own position.
        g.x = c.x - 64;
        g.y = c.y + 64;
        m_face->RenderGlyphs(&g, 1, bitmap, 64, -64, colour_word);
        const Reference::Bitmap ref = m_ref->Render(g.glyph, c.x, c.y);
        int covered = 0;
        for (int row = 0; row < kH; ++row) {
            for (int x = 0; x < kW; ++x) {
                const unsigned a = ref.At(x, -row);
                covered += a > 0;
                UInt8 expected[4];
                for (int i = 0; i < 3; ++i) {
                    expected[i] = a == 0     ? background[i]
                                  : a == 255 ? colour[i]
                                             : UInt8((background[i] * (255 - a) + colour[i] * a + 128) >> 8);
                }
                expected[3] = UInt8(std::max<unsigned>(background[3], a));
                const UInt8* got = reinterpret_cast<const UInt8*>(&pixels[size_t(row) * kW + x]);
                ASSERT_EQ(std::vector<int>(got, got + 4), std::vector<int>(expected, expected + 4))
                    << "pixel " << x << ", " << row;
            }
        }
        EXPECT_GT(covered, 20);
    }
}

// Coverage 255 gives the colour exactly; rows and columns outside the
// bitmap (here: the stride's padding and the rows around it) are never
// written, and the fourth byte never drops.
TEST_F(FreeTypeGlyphRun, DrawingStaysInsideTheBitmap) {
    constexpr int kW = 12, kH = 10, kStride = 16, kGuard = 4;
    std::vector<UInt32> buffer(size_t(kStride) * (kH + 2 * kGuard), 0xA5A5A5A5u);
    for (int row = 0; row < kH; ++row)
        for (int x = 0; x < kW; ++x) buffer[size_t(row + kGuard) * kStride + x] = 0xC8000000u;  // alpha 200
    const GlyphBitmap bitmap{buffer.data() + size_t(kGuard) * kStride, kW, kH, kStride * 4};
    // A big "W" from left of the bitmap to right of it, over its top and
    // bottom rows.
    std::vector<ShapedGlyph> run = Run("WMW", -10 * 64, -12 * 64);
    m_face->RenderGlyphs(run.data(), UInt32(run.size()), bitmap, 0, 0, 0x00FFFFFFu);
    int solid = 0;
    for (int row = 0; row < kH + 2 * kGuard; ++row) {
        for (int x = 0; x < kStride; ++x) {
            const UInt32 p = buffer[size_t(row) * kStride + x];
            const bool inside = row >= kGuard && row < kGuard + kH && x < kW;
            if (!inside) {
                ASSERT_EQ(p, 0xA5A5A5A5u) << x << ", " << row;
                continue;
            }
            ASSERT_GE(p >> 24, 200u) << x << ", " << row;
            if (p == 0xFFFFFFFFu) ++solid;
        }
    }
    EXPECT_GT(solid, 0);
}

// The measured box is the pixels FreeType covers for the run: left and
// bottom the least column and raster line, width the columns covered,
// height the distance between the first and the last line.
TEST_F(FreeTypeGlyphRun, MeasuredBoxIsWhatFreeTypeCovers) {
    const struct {
        const char* text;
        Int32 x, y, dx, dy;
    } cases[] = {{"Hag", 0, 0, 0, 0}, {"jW", 100, -300, 33, 17}, {"i", -640, 640, 0, 0}, {". ,", 5, 7, -64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<ShapedGlyph> run = Run(c.text, c.x, c.y);
        const UInt64 offset = UInt64(UInt32(c.dy)) << 32 | UInt32(c.dx);
        const GlyphRunPixelBox box = m_face->MeasureGlyphs(run.data(), UInt32(run.size()), offset);
        int left = 1 << 30, right = -(1 << 30), bottom = 1 << 30, top = -(1 << 30);
        for (const ShapedGlyph& g : run) {
            const Reference::Bitmap ref = m_ref->Render(g.glyph, g.x + c.dx, g.y + c.dy);
            for (int r = 0; r < ref.rows; ++r) {
                for (int col = 0; col < ref.width; ++col) {
                    if (!ref.cover[size_t(r) * ref.width + col]) continue;
                    left = std::min(left, ref.left + col);
                    right = std::max(right, ref.left + col + 1);
                    bottom = std::min(bottom, ref.top - 1 - r);
                    top = std::max(top, ref.top - 1 - r);
                }
            }
        }
        EXPECT_EQ(box.left, left);
        EXPECT_EQ(box.width, right - left);
        EXPECT_EQ(box.bottom, bottom);
        EXPECT_EQ(box.height, top - bottom);
    }
}

// The outline box is the union of FreeType's control boxes of the glyphs
// placed relative to the origin, y pointing down.
TEST_F(FreeTypeGlyphRun, OutlineBoxIsTheUnionOfFreeTypesControlBoxes) {
    const struct {
        const char* text;
        Int32 x, y, ox, oy;
    } cases[] = {{"Hag", 0, 0, 0, 0}, {"Wj", 300, -100, 64, -64}, {"Q", -50, 2000, 100, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<ShapedGlyph> run = Run(c.text, c.x, c.y);
        const UInt64 origin = UInt64(UInt32(c.oy)) << 32 | UInt32(c.ox);
        const GlyphRunOutlineBox box = m_face->GetGlyphRunBox(run.data(), UInt32(run.size()), origin);
        FT_Pos x1 = 1 << 30, x2 = -(1 << 30), y1 = 1 << 30, y2 = -(1 << 30);
        for (const ShapedGlyph& g : run) {
            const FT_BBox b = m_ref->OutlineBox(g.glyph, g.x - c.ox, g.y - c.oy);
            x1 = std::min(x1, b.xMin);
            x2 = std::max(x2, b.xMax);
            y1 = std::min(y1, b.yMin);
            y2 = std::max(y2, b.yMax);
        }
        EXPECT_EQ(box.left, x1);
        EXPECT_EQ(box.top, -y2);
        EXPECT_EQ(box.width, x2 - x1);
        EXPECT_EQ(box.height, y2 - y1);
    }
}

// Runs that cover nothing measure as zeros: no glyphs, and a space.
TEST_F(FreeTypeGlyphRun, EmptyRunsMeasureNothing) {
    const std::vector<ShapedGlyph> space = Run(" ", 640, -640);
    for (UInt32 count : {0u, 1u}) {
        SCOPED_TRACE(count);
        const GlyphRunPixelBox pixels = m_face->MeasureGlyphs(space.data(), count, UInt64(7) << 32 | 9);
        EXPECT_EQ(std::vector<Int32>({pixels.left, pixels.bottom, pixels.width, pixels.height}),
                  std::vector<Int32>(4, 0));
        const GlyphRunOutlineBox outline = m_face->GetGlyphRunBox(space.data(), count, 0);
        EXPECT_EQ(std::vector<Int32>({outline.left, outline.top, outline.width, outline.height}),
                  std::vector<Int32>(4, 0));
    }
}

// The box font's runs are measured from its size metrics, whatever its
// glyphs cover: from the point, an ascender up, as wide as the last
// glyph's position and advance, ascender less descender high.
TEST_F(FreeTypeGlyphRun, TheBoxFontMeasuresFromItsMetrics) {
    test::FontRecipe recipe;
    recipe.names = test::StandardNames("Box", "Regular", "Box", "Box");
    test::NameRecord description;
    description.name_id = 10;
    description.text = "vantrel box font";
    recipe.names.push_back(description);
    std::unique_ptr<FreeTypeFace> box_font = Open(test::BuildFont(recipe));
    ASSERT_TRUE(box_font->IsBoxFont());
    // Glyph 2 has no outline; glyph 1 is a square.
    for (UInt32 glyph : {1u, 2u}) {
        SCOPED_TRACE(glyph);
        std::vector<ShapedGlyph> run(2);
        run[0].glyph = glyph;
        run[1].glyph = glyph;
        run[1].x = 700;
        run[1].advance = 300;
        const Int32 asc = box_font->GetAscender();
        const Int32 desc = box_font->GetDescender();
        const GlyphRunPixelBox m = box_font->MeasureGlyphs(run.data(), 2, UInt64(UInt32(-50)) << 32 | 20);
        EXPECT_EQ(std::vector<Int32>({m.left, m.bottom, m.width, m.height}),
                  std::vector<Int32>({20, -50 - asc, 1000, asc - desc}));
        const GlyphRunOutlineBox o = box_font->GetGlyphRunBox(run.data(), 2, UInt64(UInt32(-50)) << 32 | 20);
        if (glyph == 2) {
            EXPECT_EQ(std::vector<Int32>({o.left, o.top, o.width, o.height}),
                      std::vector<Int32>({20, -50 - asc, 1000, asc - desc}));
        } else {
            EXPECT_GT(o.width, 0);
            EXPECT_GT(o.height, 0);
        }
    }
}

}  // namespace
}  // namespace kzr::FT
