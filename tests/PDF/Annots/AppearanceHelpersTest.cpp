// The appearance helpers: the interior colour's device space and text
// blocks measured against independent metrics (the Core14 AFM widths of
// Helvetica, hb-shape's advances and extents of DejaVu Sans).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "PDF/Annots/AppearanceHelpers.h"
#include "PDF/Annots/Markup.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;
using PDF::testing::OpenObjects;

// These are fixed system paths. Where a file is absent, the tests that need it skip instead of
// failing.
constexpr const char* kHelveticaAfm = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts/Helvetica.afm";
constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Code -> WX of the AFM's character metrics ("C 65 ; WX 667 ; N A ; ...").
std::map<int, double> HelperAfmWidths(const std::string& path) {
    // The map stays empty when the file cannot be opened or holds no character metrics, and
    // callers take that as the sign that the metrics are missing.
    std::map<int, double> widths;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // The blank after the C matters: lines such as "Comment ..." also start with a C but carry
        // no glyph width.
        if (line.compare(0, 2, "C ") != 0) continue;
        std::istringstream fields(line.substr(2));
        int code = -1;
        std::string semi, wx;
        double width = 0;
        // The semicolon is read as a word of its own, so "65 ; WX 667" yields 65 -> 667. Glyphs
        // without a code are listed as C -1 and are dropped by the test for code >= 0.
        if (fields >> code >> semi >> wx >> width && code >= 0 && wx == "WX") widths[code] = width;
    }
    return widths;
}

// The AFM width of the bytes at size.
double HelperAfmTextWidth(const std::map<int, double>& widths, const std::string& bytes, double size) {
    double total = 0;
    // The loop variable must be unsigned: with a signed char, bytes above 127 would look up
    // negative codes and be missed.
    for (unsigned char c : bytes) {
        const auto it = widths.find(c);
        if (it != widths.end()) total += it->second;
    }
    // AFM widths are thousandths of the font size. "Hello" in Helvetica is 722 + 556 + 222 + 222 +
    // 556 = 2278, which is 22.78 at size 10.
    return total * size / 1000;
}

TEST(InteriorDeviceColorSpaceTest, SpaceFollowsTheEntryCountOfIC) {
    const struct {
        const char* entries;
        int type;
    } cases[] = {
        {"/IC [0.5]", ColorSpace::e_device_gray},
        {"/IC [1 0 0]", ColorSpace::e_device_rgb},
        {"/IC [0 0 0 1]", ColorSpace::e_device_cmyk},
        // Neither one nor three entries: CMYK.
        {"", ColorSpace::e_device_cmyk},
        {"/IC [0.2 0.4]", ColorSpace::e_device_cmyk},
        {"/IC [0.1 0.2 0.3 0.4 0.5]", ColorSpace::e_device_cmyk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // A new document is built for each entry string. Object 10 is the square under test, and
        // an empty string leaves it without /IC.
        PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                  {10, std::string("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] ") + c.entries +
                                           " >>"}});
        const ColorSpace cs = InteriorDeviceColorSpace(Markup(ObjOf(doc, 10)));
        EXPECT_EQ(cs.GetType(), c.type);
    }
}

class TextBlockTest : public ::testing::Test {
protected:
    // The width tables and the FreeType library have to exist before a test body creates its first
    // font.
    void SetUp() override {
        Fnt::BuildBase14WidthTables();
        FT::CreateFreeTypeLibrary(UString(), nullptr);
    }
    void TearDown() override {
        FT::ReleaseFreeTypeLibrary();
        Fnt::FreeBase14WidthTables();
    }

    // Declared last: its fonts go before the library does.
    SDF::SDFDoc m_doc;
};

TEST_F(TextBlockTest, ByteTextBlocksHaveTheAfmWidthOfTheWidestLine) {
    const std::map<int, double> afm = HelperAfmWidths(kHelveticaAfm);
    // An empty map would make every expected width 0, so the test skips rather than compare
    // against nothing.
    if (afm.empty()) KZR_SKIP_MISSING("the Core14 AFM metrics (python-matplotlib-data)");
    const Font helvetica = Font::Create(m_doc, Font::e_helvetica, false);
    const struct {
        const char* utf8;
        double size;
        // The expected lines hold the bytes after escaping, so the single character é counts as
        // the six bytes of \U00E9 when its width is summed.
        std::vector<std::string> lines;  // as written, bytes
    } cases[] = {
        {"", 12, {""}},
        {"Hello", 10, {"Hello"}},
        {"Wide line\nnarrow", 12, {"Wide line", "narrow"}},
        {"ab\nWWWWW\ncd", 9, {"ab", "WWWWW", "cd"}},
        // Each of CR and LF breaks a line: CR LF leaves an empty one between.
        {"A\r\nB", 12, {"A", "", "B"}},
        {"\n\n", 8, {"", "", ""}},
        {"x\ry", 20, {"x", "y"}},
        // Units above 127 are written as \U and four hex digits.
        {"caf\xC3\xA9", 10, {"caf\\U00E9"}},
        {"\xE2\x82\xAC 5", 10, {"\\U20AC 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const Rect block = MeasureByteTextBlock(helvetica, UString(StringRef(c.utf8)), c.size);
        // Starting from 0 gives the empty text a width of 0. For "ab\nWWWWW\ncd" at size 9 the
        // middle line wins: 5 * 944 * 9 / 1000 = 42.48, although it is neither the first nor the
        // last.
        double widest = 0;
        for (const std::string& line : c.lines) widest = std::max(widest, HelperAfmTextWidth(afm, line, c.size));
        EXPECT_EQ(block.x1, 0);
        EXPECT_EQ(block.y1, 0);
        EXPECT_NEAR(block.x2, widest, 1e-9);
        // The height depends on the line count alone, at 1.2 times the size for each line: three
        // lines at size 9 give 32.4. Empty lines count too, so "\n\n" is three lines high.
        EXPECT_DOUBLE_EQ(block.y2, c.lines.size() * c.size * 1.2);
        EXPECT_EQ(block.mp_rect, nullptr);
    }
}

// Both numbers are in font units. The top is the height of the glyph's upper edge above the
// baseline, which the ink height is checked against.
struct HelperHbGlyph {
    double advance;
    double top;
};

// hb-shape's advances and glyph tops (font units) of one line, without
// kerning or ligatures, as our widths array has neither.
bool HelperHbShape(const support::ScratchDir& dir, const std::string& text, std::vector<HelperHbGlyph>& out) {
    // The text goes through a file, so that no character of it can be taken for an option. The
    // file is overwritten for each line, which works because the command has ended before the next
    // call.
    const std::string text_file = dir.Write("line.txt", text);
    const support::CommandResult r = support::RunCommand(
        {"env", "LC_ALL=C", "hb-shape", "--font-funcs=ot", "--no-glyph-names", "--show-extents",
         "--features=-kern,-liga", "-O", "json", "--text-file=" + text_file, kDejaVuSansFile},
        support::ErrorOutput::e_discard);
    // On failure the output vector is left as it was, and the caller's ASSERT_TRUE stops the test.
    if (!r.ran || r.status != 0) return false;
    const WorkerVar json = WorkerVar::FromJson(StringRef(r.output));
    if (!json.IsArray()) return false;
    for (UInt32 i = 0; i < json.Size(); ++i) {
        const WorkerVar& g = json.At(i);
        out.push_back(HelperHbGlyph{double(g.GetByKey(StringRef("ax")).AsInt()),
                                    double(g.GetByKey(StringRef("yb")).AsInt())});
    }
    return true;
}

TEST_F(TextBlockTest, UnicodeTextBlocksAgainstHbShape) {
    // The tool and the font file are checked separately, so the skip message names the one that is
    // lacking.
    if (!support::HaveTool("hb-shape")) KZR_SKIP_MISSING("hb-shape (libharfbuzz-bin)");
    std::ifstream in(kDejaVuSansFile, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) KZR_SKIP_MISSING("fonts-dejavu-core");
    // Code points as CIDs, so Unicode runs show the text itself.
    const Font font = Fnt::CreateCIDTrueTypeFont(m_doc, reinterpret_cast<const UInt8*>(data.data()), data.size(),
                                                 true, false, 0);
    // This is the divisor for all of hb-shape's numbers below, hence the assertion that it is
    // positive.
    const double units_per_em = font.GetUnitsPerEm();
    ASSERT_GT(units_per_em, 0);
    support::ScratchDir dir("kzr-textblock");

    const struct {
        const char* utf8;
        double size;
        std::vector<std::string> lines;
    } cases[] = {
        {"Hello", 10, {"Hello"}},
        {"ace", 24, {"ace"}},
        {"Caf\xC3\xA9 \xE2\x82\xAC", 12, {"Caf\xC3\xA9 \xE2\x82\xAC"}},
        {"\xCE\xA9mega\nab", 14, {"\xCE\xA9mega", "ab"}},
        {"ab\r\nlonger line", 11, {"ab", "", "longer line"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        double widest = 0;
        double first_top = 0;
        std::size_t glyphs = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            std::vector<HelperHbGlyph> shaped;
            // An empty line is not shaped. It keeps width 0 and no glyphs but still adds to the
            // height.
            if (!c.lines[i].empty()) ASSERT_TRUE(HelperHbShape(dir, c.lines[i], shaped));
            double width = 0;
            for (const HelperHbGlyph& g : shaped) {
                width += g.advance;
                // Tops are taken from the first line alone, since the ink height is measured for
                // that line. Starting from 0 means glyphs that stay below the baseline cannot make
                // it negative.
                if (i == 0) first_top = std::max(first_top, g.top);
            }
            widest = std::max(widest, width * c.size / units_per_em);
            // The largest glyph count of any line bounds the rounding error of whichever line is
            // widest. "Hello" at size 10 allows 5 * 0.0005 * 10 = 0.025.
            glyphs = std::max(glyphs, shaped.size());
        }
        // The value -1 cannot be a correct result here, so an ink height that was not written
        // fails the checks below.
        double ink = -1;
        const Rect block = MeasureTextBlock(font, UString(StringRef(c.utf8)), &ink, c.size);
        // Our widths are whole thousandths of the em: half a unit a glyph.
        EXPECT_NEAR(block.x2, widest, glyphs * 0.0005 * c.size + 1e-9);
        EXPECT_DOUBLE_EQ(block.y2, c.lines.size() * c.size * 1.2);
        EXPECT_EQ(block.x1, 0);
        EXPECT_EQ(block.y1, 0);
        // Outlines come back from FreeType in 26.6 fixed point: within one
        // font unit of the glyph table's.
        const double font_unit = c.size / units_per_em;
        // With several lines the height may exceed the first line's own top, so equality is tested
        // for single lines and a lower bound for the rest.
        if (c.lines.size() == 1) EXPECT_NEAR(ink, first_top * font_unit, font_unit);
        // Later lines only ever raise the first line's height.
        EXPECT_GE(ink + font_unit, first_top * font_unit);

        // The ink output is optional, and leaving it out must not change the measured box.
        const Rect without = MeasureTextBlock(font, UString(StringRef(c.utf8)), nullptr, c.size);
        EXPECT_EQ(without.x2, block.x2);
        EXPECT_EQ(without.y2, block.y2);
    }
}

TEST_F(TextBlockTest, EmptyTextIsOneEmptyLine) {
    const Font helvetica = Font::Create(m_doc, Font::e_helvetica, false);
    // The start value 7 shows that the ink height is really set to 0 for empty text, not left
    // untouched. The box is still one line high, 10 * 1.2 = 12.
    double ink = 7;
    const Rect block = MeasureTextBlock(helvetica, UString(), &ink, 10);
    EXPECT_EQ(block.x2, 0);
    EXPECT_DOUBLE_EQ(block.y2, 12);
    EXPECT_EQ(ink, 0);
    const Rect bytes = MeasureByteTextBlock(helvetica, UString(), 10);
    EXPECT_EQ(bytes.x2, 0);
    EXPECT_DOUBLE_EQ(bytes.y2, 12);
}

}  // namespace
}  // namespace kzr::PDF::Annots
