// Glyph boxes of text extraction: path bounds, outline glyphs with and
// without ink, the document cache that answers a glyph a second time, the
// selection box of a font, and Type 3 glyph procedures walked with their
// forms, clips, shadings and recursion.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontTestFont.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Text/GlyphBox.h"
#include "SDF/Dict.h"
#include "SDF/GlyphBboxCache.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::StreamBody;

// Checks glyph boxes in three stages: the bounds of a bare path, the ink of outline glyphs, and
// the painting done by Type 3 procedures. The outline tests hand a made-up font to the box code,
// whose dictionary is also the key of its cache entries; the Type 3 tests build a small PDF in
// memory and walk its content streams. Each fixture carries a cache and a set of visited forms.
// The cache keeps its first answer, so a glyph that must be measured anew needs a fresh fixture.
// Outline boxes have y pointing down, while Type 3 boxes keep the y direction of their procedure.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Compares with the few-ulp tolerance of EXPECT_DOUBLE_EQ, under which NaN equals nothing, so a
// box with a NaN side fails here.
void ExpectRect(const Rect& got, double x1, double y1, double x2, double y2, const std::string& what) {
    EXPECT_DOUBLE_EQ(got.x1, x1) << what;
    EXPECT_DOUBLE_EQ(got.y1, y1) << what;
    EXPECT_DOUBLE_EQ(got.x2, x2) << what;
    EXPECT_DOUBLE_EQ(got.y2, y2) << what;
}

// Operator codes and coordinates are separate arrays: codes 1 and 2 take one point, 3 takes three,
// 4 takes two, 5 takes x, y, width and height, and 6 takes none. The rectangle 2, 3, 10, -4
// therefore spans x 2 to 12 and y -1 to 3. The cubic case that runs short needs six numbers but
// finds four, which makes the whole answer false even though a move-to came before it.
TEST(CalcTextBBox, BoundsOfEveryOperatorKind) {
    struct Case {
        const char* what;
        std::vector<UInt8> ops;
        std::vector<double> coords;
        bool found;
        double x1, y1, x2, y2;
    } const cases[] = {
        {"move and line", {1, 2}, {1, 2, 5, -3}, true, 1, -3, 5, 2},
        {"a cubic counts its control points", {1, 3}, {0, 0, -4, 9, 8, -9, 6, 1}, true, -4, -9, 8, 9},
        {"a quadratic takes two points", {1, 4}, {0, 0, 3, 7, 6, 0}, true, 0, 0, 6, 7},
        {"a rectangle takes its two corners", {5}, {2, 3, 10, -4}, true, 2, -1, 12, 3},
        {"close and unknown codes take nothing", {1, 6, 0, 9, 2}, {0, 0, 4, 4}, true, 0, 0, 4, 4},
        {"a move-to last ends the walk without its point", {1, 2, 1}, {0, 0, 1, 1, 50, 50}, true, 0, 0, 1, 1},
        {"coordinates running short", {1, 3}, {0, 0, 1, 1, 2, 2}, false, 0, 0, 0, 0},
        {"no operator", {}, {0, 0}, false, 0, 0, 0, 0},
        {"only a move-to", {1}, {3, 3}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        const bool found = CalcTextBBox(c.coords.data(), c.coords.size(), c.ops.data(), c.ops.size(), x1, y1, x2, y2);
        EXPECT_EQ(found, c.found) << c.what;
        // The bounds are compared just where a box was both found and expected; a disagreement has
        // already been reported by the line above.
        if (!found || !c.found) continue;
        ExpectRect(Rect(x1, y1, x2, y2), c.x1, c.y1, c.x2, c.y2, c.what);
    }
}

// An outline font whose glyphs, widths, units per em and Unicode values the
// test sets; it counts the outline requests.
class OutlineFont : public FontImpl {
public:
    // The member order matters, because the case tables fill this aggregate by position:
    // operators, points, width, Unicode value.
    struct Glyph {
        std::vector<UInt8> ops;
        std::vector<double> points;
        double width = 500;
        UInt16 unicode = 'x';
    };

    explicit OutlineFont(SDF::Obj* dict) : FontImpl(dict) {}

    int GetType() const override { return Font::e_TrueType; }
    bool IsHorizontalMode() const override { return true; }
    // Indexing the map creates a missing glyph, so a code the test never set has width 500, maps
    // to 'x' and has no outline.
    double GetWidth(UInt32 code) override { return m_glyphs[code].width; }
    double GetMaxWidth() override { return 1000; }
    UInt16 GetUnitsPerEm() override { return m_upm; }
    // Writes through the pointers only where the caller passed them and gave room, and reports one
    // UTF-16 unit for whatever code is asked.
    bool MapToUnicode(UInt32 code, UInt32* u, Unicode* out, Int32 cap, Int32* count, bool) override {
        const UInt16 unit = m_glyphs[code].unicode;
        if (u) *u = unit;
        if (cap > 0) out[0] = unit;
        if (count) *count = 1;
        return true;
    }
    const char* const* GetEncoding() override { return nullptr; }
    bool GetGlyphPath(UInt32 code, std::vector<UInt8>& ops, std::vector<double>& data, bool, const Common::Matrix2D*,
                      bool, UInt32*) override {
        // Counted before the answer is known, so a request that yields no outline counts too. The
        // cache tests rely on this to tell a measured answer from a remembered one.
        ++m_outline_calls;
        ops = m_glyphs[code].ops;
        data = m_glyphs[code].points;
        // An empty operator list means that the font cannot give the outline. A glyph that has an
        // outline but draws nothing needs at least one operator, such as a lone close (6).
        return !ops.empty();
    }
    Rect GetBBoxForSelection() override { return m_selection; }

    std::map<UInt32, Glyph> m_glyphs;
    UInt16 m_upm = 1000;
    // Font metrics have y pointing up, unlike the outlines, so -200 to 800 here is -800 to 200 in
    // outline units.
    Rect m_selection{0, -200, 1000, 800};
    int m_outline_calls = 0;
};

// Members are destroyed in reverse order, so the dictionary, declared first, outlives the font
// that was built on it. The raw pointer lets a test change glyphs and metrics after the font has
// been made.
struct OutlineFontFixture {
    OutlineFontFixture() : dict(new SDF::Dict()) {
        impl = new OutlineFont(dict.get());
        font = Font::Adopt(impl);
    }
    std::unique_ptr<SDF::Dict> dict;
    OutlineFont* impl;
    Font font;
    SDF::GlyphBboxCache cache;
    VisitedForms visited;
};

// A box outline from (x1, y1) to (x2, y2), in outline units (y down).
OutlineFont::Glyph BoxGlyph(double x1, double y1, double x2, double y2, UInt16 unicode = 'x', double width = 500) {
    // Move, three lines and a close, with one point for each of the first four operators. With y
    // pointing down, y1 is the upper edge: a capital letter runs from about -700 to 0.
    return {{1, 2, 2, 2, 6}, {x1, y1, x2, y1, x2, y2, x1, y2}, width, unicode};
}

// Pairs each outline with the ink answer and the box after widening. Ink from x 50 to 450 with
// advance 500 gives 0 to 500, and ink from -20 to 640 gives 0 to 640, so the part left of the
// origin is dropped. The line of zero height has no ink yet keeps its y of -300. In the case of
// infinite extent both ends are finite, but their distance, 2e308, overflows a double.
TEST(GlyphBoxOutline, InkAndTheBoxesOfGlyphsWithout) {
    struct Case {
        const char* what;
        OutlineFont::Glyph glyph;
        bool visible;
        int ink;
        double x1, y1, x2, y2;  // after the widening to the advance
    } const cases[] = {
        {"ink: x from 0 to the larger of ink and advance", BoxGlyph(50, -700, 450, 10), true, 1, 0, -700, 500, 10},
        {"ink wider than the advance", BoxGlyph(-20, -700, 640, 0), true, 1, 0, -700, 640, 0},
        {"a space with no outline: its advance, no height", {{}, {}, 278, ' '}, true, 0, 0, 0, 278, 0},
        {"a horizontal line has no area", {{1, 2}, {0, -300, 400, -300}, 500, '_'}, true, 0, 0, -300, 500, -300},
        {"drawn invisibly, an outline mapping to a space has no ink", BoxGlyph(0, -10, 100, 0, ' '), false, 0, 0, 0,
         500, 0},
        {"drawn visibly, the same outline has ink", BoxGlyph(0, -10, 100, 0, ' '), true, 1, 0, -10, 500, 0},
        {"drawn invisibly, other text keeps its ink", BoxGlyph(0, -10, 100, 0, 'a'), false, 1, 0, -10, 500, 0},
        {"outline x not numbers: no ink", BoxGlyph(kNaN, -10, kNaN, 0), true, 0, 0, 0, 500, 0},
        {"outline of infinite extent: no ink", BoxGlyph(-1e308, -10, 1e308, 0), true, 0, 0, 0, 500, 0},
        {"a width that is not a number widens nothing", {{1, 2, 2}, {0, -5, 40, -5, 40, 0}, kNaN, 'v'}, true, 1,
         0, -5, 40, 0},
    };
    for (const Case& c : cases) {
        // A new fixture for each case: all of them use code 65, and a shared cache would answer
        // with the first case's box.
        OutlineFontFixture f;
        f.impl->m_glyphs[65] = c.glyph;
        Rect box;
        EXPECT_EQ(GlyphBboxCache::GetCharBBox(f.cache, f.font, 65, box, f.visited, c.visible), c.ink) << c.what;
        ExpectRect(box, c.x1, c.y1, c.x2, c.y2, c.what);
        // The set of visited forms must come back as it went in, since the same set is passed on
        // to later glyphs.
        EXPECT_TRUE(f.visited.empty()) << c.what;
    }
}

// A glyph whose outline the font cannot give is no glyph with an empty
// outline: both have no ink and their advance as box, but only the first is
// reported without outline, when measured and again from the cache.
TEST(GlyphBoxOutline, AnOutlineTheFontCannotGiveIsToldFromAnEmptyOne) {
    // The operator list makes the difference: {} has the font refuse the outline, while {6} is an
    // outline that holds a close and no points.
    struct Case {
        const char* what;
        OutlineFont::Glyph glyph;
        int ink;
        bool no_outline;
        double x2;
    } const cases[] = {
        {"the font gives no outline", {{}, {}, 600, 'h'}, 0, true, 600},
        {"an empty outline", {{6}, {}, 278, ' '}, 0, false, 278},
        {"an outline with ink", BoxGlyph(50, -700, 450, 0, 'h'), 1, false, 500},
    };
    for (const Case& c : cases) {
        OutlineFontFixture f;
        f.impl->m_glyphs[65] = c.glyph;
        for (const char* pass : {"measured", "cached"}) {
            Rect box;
            // Starts as the opposite of what is expected, so a call that leaves the flag unwritten
            // fails, on the cached pass as well.
            bool no_outline = !c.no_outline;
            EXPECT_EQ(GlyphBboxCache::GetCharBBox(f.cache, f.font, 65, box, f.visited, true, &no_outline), c.ink)
                << c.what << ", " << pass;
            EXPECT_EQ(no_outline, c.no_outline) << c.what << ", " << pass;
            EXPECT_DOUBLE_EQ(box.x2, c.x2) << c.what << ", " << pass;
        }
        // One outline request for two passes shows that the second answer, flag included, came
        // from the cache.
        EXPECT_EQ(f.impl->m_outline_calls, 1) << c.what;
    }
}

// The tight box is not widened to the advance. The same glyph asked through GetCharBBox gives x 0
// to 500; here an invisible space leaves all four sides zero.
TEST(GlyphBoxOutline, TheTightBoxOfAnInvisibleSpaceIsZero) {
    OutlineFontFixture f;
    f.impl->m_glyphs[32] = BoxGlyph(0, -10, 100, 0, ' ');
    Rect box;
    EXPECT_FALSE(GlyphBboxCache::CalcTightBbox(f.cache, f.font, 32, box, f.visited, false));
    ExpectRect(box, 0, 0, 0, 0, "space");
}

TEST(GlyphBoxOutline, TheAdvanceIsInOutlineUnits) {
    OutlineFontFixture f;
    f.impl->m_upm = 2048;
    // The ink ends at 800 and the advance of 600 thousandths is 600 * 2048 / 1000 = 1228.8 outline
    // units, so the advance sets the right edge. Left unscaled, 600 would lose to the ink and the
    // box would end at 800.
    f.impl->m_glyphs[65] = BoxGlyph(0, -1400, 800, 0, 'A', 600);
    Rect box;
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(f.cache, f.font, 65, box, f.visited, true), 1);
    EXPECT_DOUBLE_EQ(box.x2, 600 * 2.048);
    // The matrix takes outline units to a text space of one unit per em; its negative d turns y
    // from down to up.
    const Common::Matrix2D m = GlyphBboxCache::GlyphMatrix(f.font);
    EXPECT_DOUBLE_EQ(m.a, 1 / 2048.0);
    EXPECT_DOUBLE_EQ(m.d, -1 / 2048.0);

    // A font that reports no units per em is taken as 1000.
    f.impl->m_upm = 0;
    // Without this fallback a font reporting zero would lead to a division by zero.
    EXPECT_DOUBLE_EQ(GlyphBboxCache::GlyphMatrix(f.font).a, 1 / 1000.0);
}

// Visibility is not part of the cache key. Whichever call measures a glyph first settles its ink
// answer and box for later calls, so the order of the calls below is what is being tested.
TEST(GlyphBoxCache, TheFirstAnswerStaysForTheDocument) {
    OutlineFontFixture f;
    f.impl->m_glyphs[32] = BoxGlyph(0, -10, 100, 0, ' ');
    Rect box;
    // First asked invisibly: no ink, and so it stays when asked visibly.
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(f.cache, f.font, 32, box, f.visited, false), 0);
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(f.cache, f.font, 32, box, f.visited, true), 0);
    EXPECT_EQ(f.impl->m_outline_calls, 1);
    SDF::GlyphBox entry;
    // The entry is filed under the font's dictionary and the character code. It is found by
    // FindText and not by FindGlyph, so the two lookups do not share their entries.
    EXPECT_TRUE(f.cache.FindText(entry, f.dict.get(), 32));
    EXPECT_FALSE(f.cache.FindGlyph(entry, f.dict.get(), 32));

    f.impl->m_glyphs[65] = BoxGlyph(0, -700, 400, 100);
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(f.cache, f.font, 65, box, f.visited, true), 1);
    // The outline is swapped after the first answer. Measuring again would give y -10 to 0, so the
    // old box below can only come from the cache.
    f.impl->m_glyphs[65] = BoxGlyph(0, -10, 10, 0);
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(f.cache, f.font, 65, box, f.visited, true), 1);
    ExpectRect(box, 0, -700, 500, 100, "cached ink box");
    // Two requests in all: one for code 32 and one for code 65, out of four box calls.
    EXPECT_EQ(f.impl->m_outline_calls, 2);

    // Ink boxes make and grow the font's selection box, which holds the
    // origin; glyphs without ink do not touch it.
    Rect font_box;
    ASSERT_TRUE(f.cache.FindFontBox(font_box, f.dict.get()));
    // The font box equals the widened box of code 65: its right edge is the advance of 500, not
    // the end of the ink at 400.
    ExpectRect(font_box, 0, -700, 500, 100, "font box");
}

// Both entry points must throw on a default-made font rather than go on to use it.
TEST(GlyphBoxCache, AnEmptyFontHandleIsABadFont) {
    SDF::GlyphBboxCache cache;
    VisitedForms visited;
    Rect box;
    EXPECT_THROW(GlyphBboxCache::GetCharBBox(cache, Font(), 65, box, visited, true), Common::Exception);
    EXPECT_THROW(GlyphBboxCache::GetSelectionBBox(cache, Font()), Common::Exception);
}

TEST(GlyphBoxSelection, GrowsAtMostFourfoldAndIsNeverCreated) {
    OutlineFontFixture f;
    const SDF::Obj* key = f.dict.get();
    Rect stored;
    // No selection box yet: the font's metrics alone make none.
    f.impl->m_selection = Rect(0, -200, 1000, 800);
    // The return value is ignored on purpose here: the test looks at what the call leaves in the
    // cache.
    GlyphBboxCache::GetSelectionBBox(f.cache, f.font);
    EXPECT_FALSE(f.cache.FindFontBox(stored, key));

    // An ink box makes one: y from -700 to 100 (outline y points down).
    f.impl->m_glyphs[65] = BoxGlyph(0, -700, 400, 100);
    Rect box;
    GlyphBboxCache::GetCharBBox(f.cache, f.font, 65, box, f.visited, true);
    // Selection metrics from -200 to 800, reversed: -800 to 200; the union
    // -800 to 200 is 1000 high, within 4 x 800.
    GlyphBboxCache::GetSelectionBBox(f.cache, f.font);
    ASSERT_TRUE(f.cache.FindFontBox(stored, key));
    // Only the vertical extent is taken from the metrics: x still ends at 500 although the
    // selection box reaches 1000.
    ExpectRect(stored, 0, -800, 500, 200, "grown");

    // Metrics that would make it more than four times as high are refused.
    f.impl->m_selection = Rect(0, -5000, 0, 1000);
    GlyphBboxCache::GetSelectionBBox(f.cache, f.font);
    ASSERT_TRUE(f.cache.FindFontBox(stored, key));
    ExpectRect(stored, 0, -800, 500, 200, "refused");

    // A comparison with NaN is false, so a height limit alone might let such metrics through; the
    // stored box must not take them over.
    f.impl->m_selection = Rect(0, kNaN, 0, 1000);
    GlyphBboxCache::GetSelectionBBox(f.cache, f.font);
    ASSERT_TRUE(f.cache.FindFontBox(stored, key));
    ExpectRect(stored, 0, -800, 500, 200, "not finite");
}

// The ink boxes of a TrueType program's glyphs against the bounds fontTools
// reads from its glyf table (y negated: outline y points down).
TEST(GlyphBoxOutline, InkBoxesOfARealFontAsFontToolsBoundsThem) {
    const std::vector<unsigned char> program = testing::FileBytes(testing::kLiberationSans);
    if (program.empty()) KZR_SKIP_MISSING(testing::kLiberationSans);
    const std::string python = support::Python();
    // Tries the import first, so that a machine without fontTools skips the test instead of
    // failing it.
    if (support::RunCommand({python, "-c", "import fontTools.ttLib"}).status != 0) {
        KZR_SKIP_MISSING("fontTools (python3-fonttools)");
    }
    // Mixes capitals, letters and a comma that reach below the baseline, a dot and a narrow bar,
    // so that both signs of y occur. The script prints one line of bounds per character in this
    // order.
    const std::string text = "AWgjO.,|";
    const support::CommandResult bounds = support::RunCommand(
        {python, "-c",
         "import sys\n"
         "from fontTools.ttLib import TTFont\n"
         "f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); glyf = f['glyf']\n"
         "print(f['head'].unitsPerEm)\n"
         "for c in sys.argv[2]:\n"
         "    g = glyf[cmap[ord(c)]]; g.recalcBounds(glyf)\n"
         "    print(g.xMin, g.yMin, g.xMax, g.yMax)\n",
         testing::kLiberationSans, text},
        support::ErrorOutput::e_discard);
    ASSERT_EQ(bounds.status, 0) << bounds.output;

    // Declared before the document and the font, so it is destroyed after both of them.
    testing::ScopedFreeTypeLibrary freetype;
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(5, "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding "
               "/FontDescriptor 6 0 R >>");
    pdf.Obj(6, "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 1000] "
               "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>");
    // Length1 gives the size of the font program in bytes. The string is built from a range
    // because the program contains zero bytes, at which a C string would end.
    pdf.Obj(7, "<< /Length LEN /Length1 " + std::to_string(program.size()) + " >>\nstream\n" +
                   std::string(program.begin(), program.end()) + "\nendstream");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const Font font(ObjOf(doc, 5));
    SDF::GlyphBboxCache& cache = GlyphBboxCache::OfDocument(*doc.GetSDFDoc());

    std::istringstream in(bounds.output);
    int upm = 0;
    in >> upm;
    // The first number printed is the units per em. If it differed from the font's own value, the
    // bounds that follow would be in another scale.
    EXPECT_EQ(upm, font.GetUnitsPerEm());
    VisitedForms visited;
    for (char c : text) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        // Reads in the same order as the script wrote; a short or malformed output stops the test
        // here instead of comparing zeros.
        ASSERT_TRUE(in >> x1 >> y1 >> x2 >> y2) << c;
        Rect box;
        EXPECT_TRUE(GlyphBboxCache::CalcTightBbox(cache, font, UInt8(c), box, visited, true)) << c;
        // The font layer's outlines are hinted vertically: within a unit.
        EXPECT_NEAR(box.x1, x1, 1.0) << c;
        // Negating y swaps the edges: a glyph from -20 to 700 in the font becomes -700 to 20, so
        // the top comes from yMax and the bottom from yMin.
        EXPECT_NEAR(box.y1, -y2, 1.0) << c;
        EXPECT_NEAR(box.x2, x2, 1.0) << c;
        EXPECT_NEAR(box.y2, -y1, 1.0) << c;
    }
    // The space has no outline: no ink, its advance as its box.
    Rect space;
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(cache, font, ' ', space, visited, true), 0);
    EXPECT_DOUBLE_EQ(space.x2, font.GetWidth(' ') / 1000 * upm);
    EXPECT_EQ(space.Height(), 0);
}

// A Type 3 font (object 5) with glyph procedures for 'a' on and the given
// resources; extra objects beside it.
struct Type3Doc {
    Type3Doc(const std::vector<std::string>& procedures, const std::string& resources,
             const std::map<unsigned, std::string>& extra = {}) {
        std::map<unsigned, std::string> objects = extra;
        std::string procs, names, widths;
        for (std::size_t i = 0; i < procedures.size(); ++i) {
            // Procedures take the object numbers from 10 up and are stored after the extra
            // objects, replacing one of the same number. Extra objects must therefore also keep
            // clear of 2 and 5.
            const unsigned number = 10 + static_cast<unsigned>(i);
            procs += "/g" + std::to_string(i) + " " + std::to_string(number) + " 0 R ";
            names += "/g" + std::to_string(i) + " ";
            widths += "1000 ";
            objects[number] = StreamBody(procedures[i]);
        }
        // Widths needs one entry for each code from 97 to 122. Two procedures give 1000 twice and
        // then 24 zeros, so 'z' has no advance.
        for (std::size_t i = procedures.size(); i < 26; ++i) widths += "0 ";
        // 'z' names no procedure.
        objects[5] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [97 " + names +
                     "122 /none] >> /FirstChar 97 /LastChar 122 /Widths [" + widths + "] /Resources " + resources +
                     " >>";
        objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
        const std::string bytes = testing::ObjectsFile(objects);
        doc = std::make_unique<PDFDoc>(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        font = Font(ObjOf(*doc, 5));
    }

    // The procedure's tight box; ink as answered.
    bool Tight(UInt32 code, Rect& box) {
        // Goes straight to the procedure walk, without the widening to the advance that
        // GetCharBBox does.
        return GlyphBboxCache::CalcType3GlyphBox(cache, font, font.GetType3GlyphStream(code), box, visited);
    }

    // The document comes before the font so that it is destroyed after it; the font refers to an
    // object inside it.
    std::unique_ptr<PDFDoc> doc;
    Font font;
    SDF::GlyphBboxCache cache;
    VisitedForms visited;
};

// An image is painted into the unit square, so the forms that use it scale it first, here to 100
// by 100.
const char* const kImage =
    "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Length 1 >>\n"
    "stream\nx\nendstream";
// It has no BBox, so nothing but the current clip bounds what it paints.
const char* const kShadingWithoutBox =
    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
    "/N 1 >> >>";

// Ink and box are separate answers: a shading gives a box without ink, and an image at 100 to 200
// inside a form cut at 50 by 60 gives ink without a box. In the form that draws itself, the inner
// call is passed over and the fill after it still counts, hence 500 by 500. A clipping path limits
// later painting only if it was itself painted: "W f" cuts the next fill to 30 by 40, "W n" does
// not.
TEST(GlyphBoxType3, ProcedureWalks) {
    const std::string resources =
        "<< /XObject << /Fm 20 0 R /Self 22 0 R /Im 21 0 R /Far 24 0 R >> /Shading << /Sh 23 0 R >> /Font << /T3 5 0 R >> >>";
    const std::map<unsigned, std::string> extra = {
        {20, StreamBody("100 0 0 100 0 0 cm /Im Do", "/Subtype /Form /BBox [0 0 50 60] "
                                                      "/Resources << /XObject << /Im 21 0 R >> >>")},
        {21, kImage},
        {22, StreamBody("/Self Do 0 0 500 500 re f", "/Subtype /Form /BBox [0 0 1000 1000] "
                                                      "/Resources << /XObject << /Self 22 0 R >> >>")},
        {23, kShadingWithoutBox},
        {24, StreamBody("100 0 0 100 100 100 cm /Im Do", "/Subtype /Form /BBox [0 0 50 60] "
                                                          "/Resources << /XObject << /Im 21 0 R >> >>")},
    };
    // The clip a walk starts with reaches this far on each side of the origin, so an unbounded
    // shading gets exactly that box.
    const double e = kGlyphWalkClipExtent;
    struct Case {
        const char* what;
        const char* procedure;
        bool ink;
        double x1, y1, x2, y2;
    } const cases[] = {
        {"a filled path", "1000 0 d0 10 -20 100 200 re f", true, 10, -20, 110, 180},
        {"an unpainted path is no ink", "1000 0 d0 10 20 100 200 re n", false, 0, 0, 0, 0},
        {"an image in a form is cut by the form's box", "1000 0 d0 /Fm Do", true, 0, 0, 50, 60},
        {"a shading without box gives the clip box and no ink", "1000 0 d0 /Sh sh", false, -e, -e, e, e},
        {"a painted clip cuts what follows", "1000 0 d0 0 0 30 40 re W f 0 0 100 100 re f", true, 0, 0, 30, 40},
        {"a clip ends with its q", "1000 0 d0 q 0 0 30 40 re W f Q 0 0 100 100 re f", true, 0, 0, 100, 100},
        {"a clip that paints nothing gives no box to clip with", "1000 0 d0 0 0 30 40 re W n 0 0 100 100 re f",
         true, 0, 0, 100, 100},
        {"ink clipped away by a form's box is still ink", "1000 0 d0 /Far Do", true, 0, 0, 0, 0},
        {"a form that draws itself is entered once", "1000 0 d0 0 0 10 10 re f /Self Do", true, 0, 0, 500, 500},
        {"text of the glyph's own font", "1000 0 d0 BT /T3 1 Tf (a) Tj ET 0 0 10 10 re f", true, 0, 0, 10, 10},
    };
    for (const Case& c : cases) {
        Type3Doc t3({c.procedure}, resources, extra);
        Rect box;
        EXPECT_EQ(t3.Tight('a', box), c.ink) << c.what;
        ExpectRect(box, c.x1, c.y1, c.x2, c.y2, c.what);
        EXPECT_TRUE(t3.visited.empty()) << c.what;
    }
}

TEST(GlyphBoxType3, TheCachedBoxReachesTheAdvance) {
    // The advance comes from the font's Widths, not from the procedure: 'b' declares 0 in its d0
    // and still gets a box 1000 wide.
    Type3Doc t3({"1000 0 d0 10 -20 100 200 re f", "0 0 d0"}, "<< >>");
    Rect box;
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(t3.cache, t3.font, 'a', box, t3.visited, true), 1);
    ExpectRect(box, 0, -20, 1000, 180, "a");
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(t3.cache, t3.font, 'b', box, t3.visited, true), 0);
    ExpectRect(box, 0, 0, 1000, 0, "b draws nothing");
    // No procedure: no ink, yet the box still reaches the advance (none).
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(t3.cache, t3.font, 'z', box, t3.visited, true), 0);
    ExpectRect(box, 0, 0, 0, 0, "z");
}

// Form n draws form n + 1; the last one fills a square.
std::map<unsigned, std::string> FormChain(unsigned count) {
    std::map<unsigned, std::string> forms;
    for (unsigned i = 0; i < count; ++i) {
        // Three forms are 100, 101 and 102: the first two draw the next one and the last fills.
        // The last also names a form 103 that does not exist, which does no harm as its content
        // never draws it.
        const unsigned number = 100 + i;
        const std::string content = i + 1 < count ? "/N Do" : "0 0 10 10 re f";
        forms[number] = StreamBody(content, "/Subtype /Form /BBox [0 0 1000 1000] /Resources << /XObject << /N " +
                                                std::to_string(number + 1) + " 0 R >> >>");
    }
    return forms;
}

TEST(GlyphBoxType3, AChainOfFormsIsWalkedToItsDepthLimit) {
    // The procedure itself takes one level, which leaves the limit less one for forms. A chain of
    // that length still reaches the fill in its last form; one form more and the fill is never
    // seen.
    const unsigned within = static_cast<unsigned>(kMaxGlyphWalkDepth) - 1;
    for (unsigned count : {within, within + 1, 500u}) {
        Type3Doc t3({"1000 0 d0 /N Do"}, "<< /XObject << /N 100 0 R >> >>", FormChain(count));
        Rect box;
        // The procedure and the forms it is inside count against the limit.
        EXPECT_EQ(t3.Tight('a', box), count <= within) << count;
        // The set must be emptied even when the walk was stopped by the limit, or those forms
        // would be passed over in later glyphs.
        EXPECT_TRUE(t3.visited.empty());
    }
}

TEST(GlyphBoxType3, ProceduresShowingEachOtherTerminate) {
    // 'a' shows 'b', which shows 'a' again: each walk ends where it began.
    Type3Doc t3({"1000 0 d0 BT /T3 1 Tf (b) Tj ET 0 0 10 10 re f", "1000 0 d0 BT /T3 1 Tf (a) Tj ET 0 0 5 5 re f"},
                "<< /Font << /T3 5 0 R >> >>");
    Rect box;
    EXPECT_EQ(GlyphBboxCache::GetCharBBox(t3.cache, t3.font, 'a', box, t3.visited, true), 1);
    EXPECT_TRUE(t3.visited.empty());
    // The exact box depends on how far the mutual calls are followed, so the test asks just for
    // ink and a finite edge.
    EXPECT_TRUE(std::isfinite(box.y2));
}

}  // namespace
}  // namespace kzr::PDF
