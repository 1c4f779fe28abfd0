/*
 * Checks text shaping from single code points up to whole shaped runs, mostly against outside
 * references: Python's Unicode database for mathematical letters and the hb-shape tool for glyphs,
 * clusters and advances. The comparisons hand the same font, text and feature mask to both
 * shapers, measure at 64000 units to the em and scale down to layout units, 40 to the point. Tests
 * that need a tool or font that is not installed are skipped. The last two tests show how options
 * set on a document reach the text rules through the pagination core.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/StyledShaping.h"
#include "Support/Command.h"
#include "Support/HbShape.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Layout {

namespace {

// The fonts are read from their usual Linux package folders; a missing file leads to a skip, not a
// failure.
const char* const kShapingLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const char* const kShapingDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kShapingLohit = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";

// Every mapped code point is the input letter in compatibility form and is
// named for the class and weight asked for: checked by Python's Unicode
// database, not by our tables.
const char* const kShapingMathCheck = R"PY(
import re, sys, unicodedata
styles = {3: {1: "BOLD", 2: "ITALIC", 3: "BOLD ITALIC"},
          4: {0: "SANS-SERIF", 1: "SANS-SERIF BOLD", 2: "SANS-SERIF ITALIC", 3: "SANS-SERIF BOLD ITALIC"}}
n = 0
for line in open(sys.argv[1]):
    cls, bits, cin, cout = (int(v) for v in line.split())
    n += 1
    a, b = chr(cin), chr(cout)
    if unicodedata.normalize("NFKC", a) != unicodedata.normalize("NFKC", b):
        print("bad form", cls, bits, hex(cin), hex(cout)); continue
    name = unicodedata.name(b, "")
    if not name:
        print("unassigned", cls, bits, hex(cin), hex(cout)); continue
    if cout < 0x1D400 or not a.isalpha() or not "A" <= a <= "z":
        continue
    bold = bits & 1
    style = {5: "MONOSPACE", 6: "DOUBLE-STRUCK", 7: "BOLD FRAKTUR" if bold else "FRAKTUR",
             8: "BOLD SCRIPT" if bold else "SCRIPT"}.get(cls) or styles[cls][bits]
    if not re.match("MATHEMATICAL " + style + " (CAPITAL|SMALL) ", name):
        print("bad style", cls, bits, hex(cin), name)
print("done", n)
)PY";

}  // namespace

// Runs a large set of letters through the mapping, writes the changed ones to a file and lets the
// script judge them, so an error in our tables cannot hide behind the same error in the expected
// values.
TEST(TextShaping, MathLettersMatchTheUnicodeDatabase) {
    const std::string python = support::Python();
    if (!support::HaveTool(python)) KZR_SKIP_MISSING("python3");
    std::ostringstream cases;
    int count = 0;
    std::vector<UInt32> inputs;
    for (UInt32 c = 'A'; c <= 'Z'; ++c) inputs.push_back(c);
    for (UInt32 c = 'a'; c <= 'z'; ++c) inputs.push_back(c);
    for (UInt32 c = '0'; c <= '9'; ++c) inputs.push_back(c);
    // U+03A2 is left out because Unicode has no character there, between the capital rho and
    // sigma.
    for (UInt32 c = 0x391; c <= 0x3A9; ++c)
        if (c != 0x3A2) inputs.push_back(c);
    for (UInt32 c = 0x3B1; c <= 0x3C9; ++c) inputs.push_back(c);
    for (UInt32 c : {0x3F4u, 0x2207u, 0x2202u, 0x3F5u, 0x3D1u, 0x3F0u, 0x3D5u, 0x3F1u, 0x3D6u, 0x3DCu, 0x3DDu})
        inputs.push_back(c);
    // Bit 0 of the style is bold and bit 1 italic, as the script reads them. Class 3 without
    // either has no style name in the script, so a Latin letter mapped into the mathematical block
    // there would stop it before the "done" line.
    for (Int32 cls = 3; cls <= 8; ++cls)
        for (UInt32 bits = 0; bits < 4; ++bits)
            for (UInt32 c : inputs) {
                const UInt32 out = MapMathCodePoint(c, cls, bits);
                // Unmapped inputs are not written, so the number of lines is also the number of
                // mappings made.
                if (out == c) continue;
                cases << cls << ' ' << bits << ' ' << c << ' ' << out << '\n';
                ++count;
            }
    support::ScratchDir dir("kzr-math");
    const std::string file = dir.Write("cases.txt", cases.str());
    const std::string script = dir.Write("check.py", kShapingMathCheck);
    const support::CommandResult r = support::RunCommand({python, script, file});
    ASSERT_TRUE(r.ran);
    // The script prints a line for every mismatch before the final one, so equality with the bare
    // "done" line means that none was found and that all lines were read.
    EXPECT_EQ(r.output, "done " + std::to_string(count) + "\n");
    // Without a lower bound a mapping that returned its input unchanged would pass with zero
    // cases.
    EXPECT_GT(count, 1500);
}

// Pins single values, among them letters that Unicode keeps outside the mathematical block:
// double-struck R is U+211D, while S lies in the block at U+1D54A. Characters without a
// counterpart in the class come back unchanged.
TEST(TextShaping, MathMappingKeepsWhatItDoesNotMap) {
    EXPECT_EQ(MapMathCodePoint('R', 6, 0), 0x211Du);
    EXPECT_EQ(MapMathCodePoint('S', 6, 0), 0x1D54Au);
    EXPECT_EQ(MapMathCodePoint('e', 8, 0), 0x212Fu);
    EXPECT_EQ(MapMathCodePoint('x', 3, 0), UInt32('x'));    // serif upright: unchanged
    EXPECT_EQ(MapMathCodePoint('-', 3, 0), 0x2212u);        // minus in every class
    EXPECT_EQ(MapMathCodePoint(0x3DC, 3, 2), 0x3DCu);       // digamma only bold
    EXPECT_EQ(MapMathCodePoint('A', 2, 1), UInt32('A'));    // not a mathematical class
    // A stray byte becomes one replacement character and the rest still maps.
    EXPECT_EQ(MapMathAlphanumerics("\xFF" "A", 6, 0), "\xEF\xBF\xBD\xF0\x9D\x94\xB8");
}

// Turns the point (100, 7) into each line direction. Left negates both values, up gives (y, -x)
// and down gives (-y, x), so progress along the line always ends up on the axis the line runs
// along.
TEST(TextShaping, PositionsTurnIntoTheLineDirection) {
    struct Case {
        UInt32 direction;
        Int32 x, y;
    } cases[] = {{eRightDir, 100, 7}, {eLeftDir, -100, -7}, {eUpDir, 7, -100}, {eDownDir, -7, 100}};
    for (const Case& c : cases) {
        GlyphRecord g;
        g.x = 100;
        g.y = 7;
        RotateIntoDirection(&g, 1, c.direction);
        EXPECT_EQ(g.x, c.x) << c.direction;
        EXPECT_EQ(g.y, c.y) << c.direction;
    }
}

TEST(TextShaping, StyleFeaturesAndBreakMarkWidth) {
    SimpleTextStyle style;
    style.SetKerning(true);
    // The same style is asked in two layout modes, since the mode switches features on or off
    // around what the style wants.
    const FeatureMask mode1 = StyleFeatureMask(style, 1);
    const FeatureMask mode0 = StyleFeatureMask(style, 0);
    // Features count from 1 and take bit f - 1, hence the subtraction.
    const UInt32 kern = 1u << (e_feature_kern - 1), calt = 1u << (e_feature_calt - 1);
    const UInt32 smcp = 1u << (e_feature_smcp - 1);
    // The packed mask keeps the enabled features in the low 32 bits and the disabled ones in the
    // high 32. A feature in neither half is left to the shaper's default.
    auto enabled = [](const FeatureMask& m) { return static_cast<UInt32>(m.GetPacked()); };
    auto disabled = [](const FeatureMask& m) { return static_cast<UInt32>(m.GetPacked() >> 32); };
    EXPECT_TRUE(enabled(mode1) & kern);   // the style's kerning comes back after the mode's reset
    EXPECT_TRUE(disabled(mode1) & calt);  // no contextual alternates in mode 1
    // Mode 0 says nothing about contextual alternates, neither on nor off.
    EXPECT_FALSE((enabled(mode0) | disabled(mode0)) & calt);
    EXPECT_TRUE(disabled(mode0) & smcp);
    EXPECT_EQ(BreakMarkerWidth(0, false, 0), 180);
    EXPECT_EQ(BreakMarkerWidth(10, true, 0), 580);
    EXPECT_EQ(BreakMarkerWidth(10, true, 20), 800);
}

TEST(TextShaping, MeasuresAlongTheLine) {
    // Zeroed first, so the fields not named below have known values.
    GlyphRecord g[3] = {};
    g[0].x = 0;   g[0].advance = 100; g[0].glyph = 5;
    g[1].x = 100; g[1].advance = 101; g[1].glyph = 6;
    g[2].x = 201; g[2].advance = 0;   g[2].glyph = kPlaceholderGlyph;  // a further code point of the cluster
    // 100 + 101 + 0: the placeholder has no advance and adds nothing.
    EXPECT_EQ(TotalAdvance(g, 3, 1.0), 201);
    EXPECT_EQ(TotalAdvance(g, 3, 0.5), 100);  // 100.5 rounds to even
    ShapedText shaped;
    shaped.glyphs = g;
    shaped.count = 3;
    EXPECT_EQ(ExtentToLastGlyph(shaped, 1.0, eRightDir), 201);
    // A run left with nothing but the placeholder has extent 0, even though that record's own
    // position is 201.
    shaped.count = 1;
    shaped.glyphs = g + 2;
    EXPECT_EQ(ExtentToLastGlyph(shaped, 1.0, eRightDir), 0);

    GlyphRecord word[2] = {};
    word[0].codepoint = 'a';
    word[0].advance = 300;
    word[1].codepoint = ' ';
    word[1].advance = 80;
    RunPlacementState state;
    // The state learns the line direction before glyphs are added to it.
    state.ResetForLine(eLeftDir);
    state.AppendGlyphs(word, 2, "a ", false, e_span_word_and_space);
    // Of the 380 units appended only the final space's 80 count as trailing, also on a line that
    // runs to the left.
    EXPECT_EQ(TrailingSpaceExtent(state, 1.0), 80);
}

namespace {

// What is kept of a glyph from the tool: its index in the font, the byte offset where its cluster
// starts, and its advance at 64000 units to the em.
struct ShapingToolGlyph {
    UInt32 glyph, cluster;
    Int32 ax;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which the
// callers take as a missing font.
std::string ShapingReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The features as hb-shape takes them, from the mask we pass our shaper.
std::string ShapingToolFeatures(const FeatureMask& mask) {
    std::string out;
    const UInt64 packed = mask.GetPacked();
    // Feature f has its enabled bit at f - 1 and its disabled bit at 31 + f, so feature 1 uses
    // bits 0 and 32.
    for (UInt32 f = 1; f <= 22; ++f) {
        const bool on = (packed >> (f - 1)) & 1, off = (packed >> (31 + f)) & 1;
        // A feature that is neither on nor off is not named to the tool, which then applies its
        // own default.
        if (!on && !off) continue;
        if (!out.empty()) out += ',';
        // The + 1 moves the pointer past the leading minus of the table text, so that the right
        // sign can be put in front.
        out += (on ? "+" : "-") + std::string(GetShapingFeatureText(f) + 1);  // the table holds "-tag"
    }
    return out;
}

}  // namespace

// Our runs against hb-shape on the same font files at 12 pt: the same glyphs
// and clusters, advances within one layout unit.
TEST(TextShaping, GlyphsAgreeWithHbShape) {
    if (!support::HaveTool("hb-shape")) KZR_SKIP_MISSING("hb-shape (libharfbuzz-bin)");
    struct Case {
        const char* font;
        const char* text;
        bool rtl;
        UInt32 flags;  // style flags beyond the defaults
        Int32 mode;
    } cases[] = {
        {kShapingLiberation, "AVATAR Wave office fi", false, 0, 0},
        {kShapingLiberation, "AVATAR Wave office fi", false, TextFlags::kKerning, 0},
        {kShapingLiberation, "AVATAR Wave office fi", false, TextFlags::kKerning | TextFlags::kStandardLigatures, 0},
        {kShapingLiberation, "AVATAR Wave office fi", false, TextFlags::kStandardLigatures, 1},
        {kShapingLiberation, "AVATAR Wave office fi", false, TextFlags::kKerning | TextFlags::kContextualAlternates, 1},
        {kShapingDejaVu, "office affluent fi", false, TextFlags::kStandardLigatures, 0},  // ligatures
        {kShapingDejaVu, "office affluent fi", false, 0, 0},
        {kShapingDejaVu, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", true,
         TextFlags::kKerning | TextFlags::kStandardLigatures, 0},
        {kShapingDejaVu, "\xD9\x84\xD8\xA7 (\xD8\xA8\xD9\x8E\xD9\x8A\xD8\xAA)", true, TextFlags::kKerning, 0},
        {kShapingLohit, "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87", false,
         TextFlags::kKerning, 0},
        {kShapingLohit,
         "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF", false,
         TextFlags::kKerning, 0},
    };
    // Declared outside the loop, because the faces made for the cases use it.
    FT::FreeTypeLibrary library(UString(), nullptr);
    const double points = 12;
    // 12 points are 480 layout units, so the factor is 480 / 64000 = 0.0075 and an advance of half
    // an em, 32000, becomes 240.
    const double scale = points * 40 / 64000.0;  // measuring size: 64000 units to the em
    int compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + ": " + c.text);
        const std::string bytes = ShapingReadFile(c.font);
        if (bytes.empty()) {
            KZR_SKIP_MISSING(c.font);
        }
        auto data = std::make_shared<FT::FontData>();
        data->Allocate(static_cast<UInt32>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), data->GetData());
        FT::FreeTypeFace face(library, data, FT::kMeasuringSizeKey);
        SimpleTextStyle style;
        // The flags are added to the style's defaults, so a case with 0 tests the defaults
        // themselves.
        style.SetFlags(style.GetFlags() | c.flags);
        ShapingScratch scratch;
        ShapeSettings settings;
        settings.layout_mode = c.mode;
        settings.scale = scale;
        settings.rtl = c.rtl;
        const ShapedText ours = ShapeTextWithFace(scratch, c.text, face, style, settings);

        // Both sides take their features from the same mask, so a difference in the result comes
        // from the shaping and not from the request.
        const std::string features = ShapingToolFeatures(StyleFeatureMask(style, c.mode));
        // The size must match the divisor in the scale above, otherwise the advances would not be
        // comparable.
        support::HbShapeRequest request{c.font, c.text, 64000, features, c.rtl ? "rtl" : "ltr"};
        // Clusters are asked for as byte offsets, because our records count cluster lengths in
        // bytes.
        request.utf8_clusters = true;
        const support::HbShapeResult r = support::RunHbShape(request);
        ASSERT_TRUE(r.ok) << r.output;
        std::vector<ShapingToolGlyph> tool;
        for (const support::HbShapeGlyph& g : r.glyphs)
            tool.push_back({g.glyph, g.cluster, static_cast<Int32>(g.x_advance)});
        // Records that only carry a further code point of a cluster draw nothing.
        std::vector<GlyphRecord> drawn;
        for (UInt32 i = 0; i < ours.count; ++i)
            if (ours.glyphs[i].glyph != kPlaceholderGlyph) drawn.push_back(ours.glyphs[i]);
        // Must hold before going on: the loops below index our glyphs and cluster starts by the
        // tool's count.
        ASSERT_EQ(drawn.size(), tool.size());
        // Cluster starts: in reading order the byte counts add up; a shaped
        // right-to-left run lists its clusters from the end of the text.
        std::vector<UInt32> starts;
        // Left to right the offset starts at 0 and grows after use. Right to left it starts at the
        // text's size and shrinks before use: two clusters of two bytes in a four-byte text start
        // at 2 and then 0.
        UInt64 at = c.rtl ? std::string(c.text).size() : 0;
        UInt32 last = 0;
        for (UInt32 i = 0; i < ours.count; ++i) {
            const GlyphRecord& g = ours.glyphs[i];
            UInt32 start = last;
            // A record with length 0 belongs to the cluster before it and takes over that start.
            if (g.cluster_length > 0) {
                if (c.rtl) at -= g.cluster_length;
                start = static_cast<UInt32>(at);
                if (!c.rtl) at += g.cluster_length;
            }
            last = start;
            // Filtered by the same condition as the drawn glyphs, so both lists keep the same
            // indices.
            if (g.glyph != kPlaceholderGlyph) starts.push_back(start);
        }
        for (std::size_t i = 0; i < tool.size(); ++i) {
            EXPECT_EQ(drawn[i].glyph, tool[i].glyph) << i;
            // Our advances are whole layout units while the tool's scaled value is not, so a
            // difference of up to one unit is allowed.
            EXPECT_LE(std::abs(drawn[i].advance - tool[i].ax * scale), 1.0) << i << " ours " << drawn[i].advance << " tool " << tool[i].ax;
            EXPECT_EQ(starts[i], tool[i].cluster) << i;
        }
        // These sums are only printed for reading; the checks on widths are in the next test.
        Int64 ours_width = 0;
        double tool_width = 0;
        for (std::size_t i = 0; i < tool.size(); ++i) {
            ours_width += drawn[i].advance;
            tool_width += tool[i].ax * scale;
        }
        std::printf("shaping %-28s mode %d %-40s glyphs %3zu width %7lld tool %9.2f\n",
                    std::string(c.font).substr(std::string(c.font).rfind('/') + 1).c_str(), c.mode,
                    features.c_str(), tool.size(), static_cast<long long>(ours_width), tool_width);
        ++compared;
    }
    // Shows that no case was passed over on the way.
    EXPECT_EQ(compared, static_cast<int>(std::size(cases)));
}

// A run's width is the shaper's width rounded once: rounding each advance
// made long words and lines up to a point narrow and kept words on lines
// they do not fit. Sizes whose advances fall between layout units.
TEST(TextShaping, RunWidthIsTheShapersWidthRoundedOnce) {
    if (!support::HaveTool("hb-shape")) KZR_SKIP_MISSING("hb-shape (libharfbuzz-bin)");
    const std::string bytes = ShapingReadFile(kShapingLiberation);
    if (bytes.empty()) KZR_SKIP_MISSING(kShapingLiberation);
    std::string line;
    // Twelve copies of 49 characters, less the final space, make a line of 587 characters, long
    // enough for small rounding errors to add up to a visible amount.
    for (int i = 0; i < 12; ++i) line += "the quick brown fox jumps over minimal lazy dogs ";
    line.pop_back();
    struct Case {
        const char* name;
        std::string text;
        double points;
    } cases[] = {
        {"long word", "Honorificabilitudinitatibus", 11},
        {"long word", "Honorificabilitudinitatibus", 9.7},
        {"line", line, 11},
        {"line", line, 13.3},
    };
    FT::FreeTypeLibrary library(UString(), nullptr);
    auto data = std::make_shared<FT::FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->GetData());
    FT::FreeTypeFace face(library, data, FT::kMeasuringSizeKey);
    SimpleTextStyle style;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.points));
        const std::string features = ShapingToolFeatures(StyleFeatureMask(style, 0));
        // The tool runs at the measuring size, so one scale serves for every point size.
        const support::HbShapeResult tool = support::RunHbShape({kShapingLiberation, c.text, 64000, features});
        ASSERT_TRUE(tool.ok) << tool.output;
        const double scale = c.points * 40 / 64000.0;
        // The total is scaled once and not rounded, which makes it the exact width to compare
        // with.
        const double tool_width = double(tool.TotalAdvance()) * scale;

        ShapingScratch scratch;
        ShapeSettings settings;
        settings.scale = scale;
        const ShapedText ours = ShapeTextWithFace(scratch, c.text, face, style, settings);
        Int64 width = 0;
        for (UInt32 i = 0; i < ours.count; ++i) {
            width += ours.glyphs[i].advance;
            // Each glyph still starts where the shaper's pen put it.
            if (i + 1 < ours.count) EXPECT_LE(std::abs(ours.glyphs[i + 1].x - ours.glyphs[i].x - ours.glyphs[i].advance), 1) << i;
        }
        // The allowance is one unit for the entire run, not for each glyph. Rounding every advance
        // alone could be off by up to half a unit per glyph, hundreds of units over the long line.
        EXPECT_LE(std::fabs(double(width) - tool_width), 1.0) << "ours " << width << " tool " << tool_width;
    }
}

// Hidden marks show a space as the face's middle dot, keeping the space's
// advance; the paragraph mark's placeholder is one record of its own, never
// shaped; a line direction other than rightwards turns a copy of the records.
TEST(TextShaping, HiddenMarksPlaceholderAndTurnedCopies) {
    const std::string bytes = ShapingReadFile(kShapingLiberation);
    if (bytes.empty()) KZR_SKIP_MISSING(kShapingLiberation);
    FT::FreeTypeLibrary library(UString(), nullptr);
    auto data = std::make_shared<FT::FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->GetData());
    FT::FreeTypeFace face(library, data, FT::kMeasuringSizeKey);
    const UInt32 dot = face.GetGlyphIndex(0xB7);
    // Index 0 is the font's missing glyph; if the font had no middle dot, the comparison below
    // would prove nothing.
    ASSERT_NE(dot, 0u);
    SimpleTextStyle style;
    ShapingScratch scratch;
    ShapeSettings settings;
    // The size is 11 points: 440 layout units over 64000.
    settings.scale = 11 * 40 / 64000.0;

    const ShapedText plain = ShapeTextWithFace(scratch, "a b", face, style, settings);
    ASSERT_EQ(plain.count, 3u);
    // The records are copied out because the same scratch is used for the next calls, while these
    // values are needed to the end of the test.
    const std::vector<GlyphRecord> spaces(plain.glyphs, plain.glyphs + plain.count);
    EXPECT_EQ(spaces[1].glyph, face.GetGlyphIndex(' '));
    // Ordinary text comes back without the shared mark; the changed records further down, with
    // dots or turned, carry it.
    EXPECT_FALSE(plain.shared);

    settings.show_hidden_marks = true;
    const ShapedText marked = ShapeTextWithFace(scratch, "a b", face, style, settings);
    ASSERT_EQ(marked.count, 3u);
    EXPECT_EQ(marked.glyphs[1].glyph, dot);
    // The dot takes the space's advance and not its own, so showing the marks does not move the
    // text.
    EXPECT_EQ(marked.glyphs[1].advance, spaces[1].advance);
    EXPECT_EQ(marked.glyphs[0].glyph, spaces[0].glyph);
    EXPECT_TRUE(marked.shared);

    // The three bytes are U+FEFF in UTF-8, the text that stands for the paragraph mark.
    const ShapedText mark = ShapeTextWithFace(scratch, "\xEF\xBB\xBF", face, style, settings);
    ASSERT_EQ(mark.count, 1u);
    // The result points at the record inside the scratch, so it is valid no longer than the
    // scratch itself.
    EXPECT_EQ(mark.glyphs, &scratch.placeholder);
    EXPECT_EQ(mark.direction, 'N');
    EXPECT_FALSE(mark.uncovered);

    // Marks are switched off again, so the turned records can be compared with the plain ones
    // saved first.
    settings.show_hidden_marks = false;
    settings.direction = eDownDir;
    const ShapedText down = ShapeTextWithFace(scratch, "a b", face, style, settings);
    ASSERT_EQ(down.count, 3u);
    EXPECT_TRUE(down.shared);
    for (UInt32 i = 0; i < 3; ++i) {
        // Downwards the old x becomes y and the old y becomes x with its sign changed: a glyph 100
        // along the line moves to 100 down the page.
        EXPECT_EQ(down.glyphs[i].x, -spaces[i].y) << i;
        EXPECT_EQ(down.glyphs[i].y, spaces[i].x) << i;
    }
}

// The text rules read the document's options through the core: the
// hyphenation zone is the options' integer value, and the layout version is
// the level that the rules compare with 14 and 15 (a document without one is
// laid out by the current rules).
TEST(DocumentTextOptions, APaginationTakesTheHyphenationZoneAndTheLevelFromTheDocument) {
    struct Case {
        float version;
        Int32 zone;
        Int32 level;
    };
    // The level is the version with its fraction cut: 14.9 gives 14, not 15, and 16.5 gives 16.
    // Version 0 stands for a document without one and gives 15. The zones vary separately, so
    // neither value can be taken from the other.
    const Case cases[] = {{0.0f, 720, 15}, {14.9f, 1000, 14}, {15.0f, 40, 15}, {16.5f, 720, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SimpleFlowDocument document;
        // This float option carries the layout version.
        document.SetOptionFloat(c.version);
        document.PaginationOptions().SetIntegerOption(c.zone);
        // Built after the options are set, because its text rules are read straight from the
        // finished object.
        PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
        EXPECT_EQ(core.m_text.hyphenation_zone, c.zone);
        EXPECT_EQ(core.m_text.mode_level, c.level);
        // The tab rules hold the level in a field of their own, which has to agree with the one
        // for text.
        EXPECT_EQ(core.m_tab_compat_version, c.level);
        PaginationContext context(core);
        // Placement code asks through the context, so that route is checked as well.
        EXPECT_EQ(PlacementModeLevel(context), c.level);
    }
}

// Sets three switches through the options and reads them from the core's text rules, while the
// numbered layout flags must stay at their defaults.
TEST(DocumentTextOptions, TheTextSwitchesOfTheOptionsReachTheTextRules) {
    struct Case {
        bool auto_hyphenation, no_break_at_hyphens, east_asian;
    };
    // Each switch is on alone once, so one that was wired to another's field would show; the first
    // and last cases cover none and all.
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true},
                          {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.auto_hyphenation << c.no_break_at_hyphens << c.east_asian);
        SimpleFlowDocument document;
        // Held by reference: the changes must land in the document's own options, which the core
        // reads.
        iPaginationOptions& options = document.PaginationOptions();
        options.SetAutoHyphenation(c.auto_hyphenation);
        options.SetNoBreakAtHyphens(c.no_break_at_hyphens);
        options.SetEastAsianPunctuationClasses(c.east_asian);
        // The layout flags, which other rules read, stay as they were.
        EXPECT_TRUE(options.GetLayoutFlag1());
        const bool flags[] = {options.GetLayoutFlag2(), options.GetLayoutFlag3(), options.GetLayoutFlag4(),
                              options.GetLayoutFlag5(), options.GetLayoutFlag6(), options.GetLayoutFlag7(),
                              options.GetLayoutFlag8(), options.GetLayoutFlag9(), options.GetLayoutFlag10()};
        // The list starts with flag 2, hence i + 2 in the message.
        for (size_t i = 0; i < std::size(flags); ++i) EXPECT_FALSE(flags[i]) << "layout flag " << i + 2;
        PaginationContextCore core(&document, &document.CurrentDescription(), nullptr, nullptr, PaginationSettings{});
        EXPECT_EQ(core.m_text.auto_hyphenation, c.auto_hyphenation);
        EXPECT_EQ(core.m_text.no_break_at_hyphens, c.no_break_at_hyphens);
        EXPECT_EQ(core.m_text.east_asian_punctuation, c.east_asian);
    }
}

}  // namespace kzr::Layout
