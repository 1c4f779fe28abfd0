#include "FontSupport/TextShaper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_ADVANCES_H

#include "Common/TextDirection.h"
#include "Common/UString.h"
#include "Common/WorkerVar.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/LayoutFont.h"
#include "FontSupport/SymbolFontCodes.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr {
namespace {

using FT::FreeTypeFace;
using FT::ShapedGlyph;
using test::Bytes;

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLohitDevanagari = "/usr/share/fonts/truetype/lohit-devanagari/Lohit-Devanagari.ttf";
const std::string kLiberationSans = std::string(test::kLiberationDir) + "LiberationSans-Regular.ttf";

FT::FontDataPtr Share(const Bytes& bytes) {
    auto data = std::make_shared<FT::FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data->GetData());
    return data;
}

// The code points of a UTF-8 text (well-formed test texts only).
std::vector<UInt32> Codepoints(StringRef text) {
    std::vector<UInt32> cps;
    while (!text.empty()) cps.push_back(text.ConsumeCodePoint());
    return cps;
}

class TextShaperTest : public ::testing::Test {
protected:
    void SetUp() override { m_library = std::make_unique<FT::FreeTypeLibrary>(UString(), nullptr); }

    std::unique_ptr<FreeTypeFace> Open(const Bytes& bytes) {
        return std::make_unique<FreeTypeFace>(*m_library, Share(bytes), FT::kMeasuringSizeKey);
    }
    // Null when the file is not there.
    std::unique_ptr<FreeTypeFace> OpenFile(const std::string& path) {
        const Bytes bytes = test::ReadFontFile(path);
        return bytes.empty() ? nullptr : Open(bytes);
    }

    std::vector<ShapedGlyph> Shape(FreeTypeFace& face, StringRef text, bool rtl = false,
                                   FeatureMask mask = FeatureMask(), double scale = 1.0, Int32 dx = 0) {
        const FeatureArrayPtr features = m_buffers.GetFeatureArray(mask);
        ShapeText(m_run, m_buffers, text, face.GetTextShaper(), PackShapingPair(0, 0), PackShapingPair(dx, 0),
                  scale, features, rtl);
        return std::vector<ShapedGlyph>(m_run.glyphs, m_run.glyphs + m_run.glyph_count);
    }

    std::unique_ptr<FT::FreeTypeLibrary> m_library;
    ShapingBuffers m_buffers;
    GlyphRun m_run;
};

UInt32 Tag(const char* four) {
    return UInt32(UInt8(four[0])) << 24 | UInt32(UInt8(four[1])) << 16 | UInt32(UInt8(four[2])) << 8 | UInt8(four[3]);
}

// Feature lists ------------------------------------------------------------------

TEST_F(TextShaperTest, FeatureListsFromMasks) {
    // Each number names its table tag; enabled records come with value 1,
    // disabled with 0, both over the whole text.
    const char* const tags[] = {"liga", "rlig", "dlig", "smcp", "sups", "subs", "falt", "hist",
                                "init", "hlig", "ccmp", "locl", "mark", "mkmk", "rclt", "curs",
                                "kern", "calt", "clig", "half", "mset", "abvm"};
    for (UInt32 n = 1; n <= kShapingFeatureCount; ++n) {
        ShapingBuffers buffers;
        const FeatureArrayPtr on = buffers.GetFeatureArray(FeatureMask().Enable(n));
        const FeatureArrayPtr off = buffers.GetFeatureArray(FeatureMask().Disable(n));
        ASSERT_EQ(on->size(), 1u) << n;
        ASSERT_EQ(off->size(), 1u) << n;
        EXPECT_EQ((*on)[0].tag, Tag(tags[n - 1])) << n;
        EXPECT_EQ((*on)[0].value, 1u) << n;
        EXPECT_EQ((*off)[0].tag, Tag(tags[n - 1])) << n;
        EXPECT_EQ((*off)[0].value, 0u) << n;
        EXPECT_EQ((*on)[0].start, 0u);
        EXPECT_EQ((*on)[0].end, 0xFFFFFFFFu);
    }

    // Enabled first, then disabled, each in ascending number; the same mask
    // gives the same array.
    ShapingBuffers buffers;
    const FeatureMask mask = FeatureMask().Enable(e_feature_kern).Disable(e_feature_liga);
    const FeatureArrayPtr list = buffers.GetFeatureArray(mask);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].tag, Tag("kern"));
    EXPECT_EQ((*list)[0].value, 1u);
    EXPECT_EQ((*list)[1].tag, Tag("liga"));
    EXPECT_EQ((*list)[1].value, 0u);
    EXPECT_EQ(buffers.GetFeatureArray(mask).get(), list.get());
    const FeatureArrayPtr many =
        buffers.GetFeatureArray(FeatureMask().Disable(3).Enable(20).Disable(2).Enable(11).Enable(1));
    std::vector<std::pair<UInt32, UInt32>> order;
    for (const FeatureRecord& r : *many) order.emplace_back(r.tag, r.value);
    EXPECT_EQ(order, (std::vector<std::pair<UInt32, UInt32>>{
                         {Tag("liga"), 1}, {Tag("ccmp"), 1}, {Tag("half"), 1}, {Tag("rlig"), 0}, {Tag("dlig"), 0}}));

    // Enable and Disable take the bit out of the other word; a raw mask
    // with a bit in both words disables; bits past the table and numbers
    // outside it name nothing.
    FeatureMask flip;
    flip.Enable(5).Disable(5);
    EXPECT_EQ(flip.GetEnabled(), 0u);
    EXPECT_EQ(flip.GetDisabled(), 0x10u);
    flip.Set(5, true);
    EXPECT_EQ(flip.GetPacked(), 0x10u);
    EXPECT_EQ(FeatureMask().Enable(0).Enable(23).Disable(99).GetPacked(), 0u);
    const FeatureArrayPtr both = buffers.GetFeatureArray(FeatureMask(UInt64{0xFFC00001} << 32 | 0xFFC00001));
    ASSERT_EQ(both->size(), 1u);
    EXPECT_EQ((*both)[0].tag, Tag("liga"));
    EXPECT_EQ((*both)[0].value, 0u);
    EXPECT_TRUE(buffers.GetFeatureArray(FeatureMask())->empty());
}

// Comparison with hb-shape ----------------------------------------------------------

struct ToolGlyph {
    UInt32 glyph;
    UInt32 cluster;
    Int32 dx, dy, ax;
};

// hb-shape on the same file with FreeType's metrics at our measuring scale
// (64000 units to the em), UTF-8 clusters; the text goes through a file
// so that no locale conversion touches it.
bool RunHbShape(const support::ScratchDir& dir, const std::string& font, const std::string& text, bool rtl,
                const std::string& features, std::vector<ToolGlyph>& out) {
    const std::string text_file = dir.Write("text.txt", text);
    std::vector<std::string> argv = {"env",          "LC_ALL=C",          "hb-shape",      "--font-funcs=ft",
                                     "--font-size=64000", "--no-glyph-names", "--utf8-clusters", "-O",
                                     "json",         "--text-file=" + text_file, rtl ? "--direction=rtl" : "--direction=ltr"};
    if (!features.empty()) argv.push_back("--features=" + features);
    argv.push_back(font);
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    if (!r.ran || r.status != 0) return false;
    const WorkerVar json = WorkerVar::FromJson(StringRef(r.output));
    if (!json.IsArray()) return false;
    for (UInt32 i = 0; i < json.Size(); ++i) {
        const WorkerVar& g = json.At(i);
        out.push_back(ToolGlyph{static_cast<UInt32>(g.GetByKey(StringRef("g")).AsInt()),
                                static_cast<UInt32>(g.GetByKey(StringRef("cl")).AsInt()),
                                g.GetByKey(StringRef("dx")).AsInt(), g.GetByKey(StringRef("dy")).AsInt(),
                                g.GetByKey(StringRef("ax")).AsInt()});
    }
    return true;
}

struct ShapeCase {
    const char* script;
    const char* font;  // a path; empty for Liberation Sans
    const char* text;
    bool rtl;
    UInt64 features;  // a FeatureMask
    const char* tool_features;
};

const ShapeCase kShapeCases[] = {
    {"Latin", "", "Hello, World!", false, 0, ""},
    {"Latin", "", "AVATAR Wave Today", false, 0, ""},  // kerning pairs
    {"Latin", "", "AVATAR Wave", false, FeatureMask().Disable(e_feature_kern).GetPacked(), "-kern"},
    {"Latin", "", "na\xC3\xAFve caf\xC3\xA9 e\xCC\x81", false, 0, ""},  // precomposed and combining
    {"Latin", kDejaVuSans, "office affluent fi", false, 0, ""},        // ligatures
    {"Latin", kDejaVuSans, "office affluent fi", false, FeatureMask().Disable(e_feature_liga).GetPacked(), "-liga"},
    {"Arabic", kDejaVuSans, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", true, 0, ""},
    {"Arabic", kDejaVuSans, "\xD9\x84\xD8\xA7 (\xD8\xA8\xD9\x8E\xD9\x8A\xD8\xAA)", true, 0, ""},  // lam-alef, harakat, brackets
    {"Arabic", kDejaVuSans, "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 123", true, 0, ""},
    {"Devanagari", kLohitDevanagari, "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87", false, 0,
     ""},  // namaste
    {"Devanagari", kLohitDevanagari,
     "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF\xE0\xA4\xAF", false, 0,
     ""},  // conjuncts and a pre-base matra
    {"Devanagari", kLohitDevanagari,
     "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 \xE0\xA4\xB0\xE0\xA5\x8D\xE0\xA4\x95",
     false, 0, ""},  // hindi, reph
};

// The glyphs, offsets and advances of our runs are hb-shape's on the same
// font file; every code point of the text lands on a record, in reading
// order, and the clusters' byte counts add up to the text.
TEST_F(TextShaperTest, RunsAgreeWithHbShape) {
    if (!support::HaveTool("hb-shape")) KZR_SKIP_MISSING("hb-shape (libharfbuzz-bin)");
    support::ScratchDir dir("kzr-shaper");
    int compared = 0;
    std::printf("%-11s %-26s %-4s %-6s %6s %12s %12s  %s\n", "script", "font", "dir", "feat", "glyphs", "width(ours)",
                "width(tool)", "text");
    for (const ShapeCase& c : kShapeCases) {
        const std::string path = *c.font ? c.font : kLiberationSans;
        SCOPED_TRACE(std::string(c.script) + ": " + c.text);
        const std::unique_ptr<FreeTypeFace> face = OpenFile(path);
        if (!face) {
            std::printf("%-11s %-26s SKIPPED: font missing\n", c.script, path.substr(path.rfind('/') + 1).c_str());
            continue;
        }
        std::vector<ToolGlyph> tool;
        ASSERT_TRUE(RunHbShape(dir, path, c.text, c.rtl, c.tool_features, tool));
        const std::vector<ShapedGlyph> ours = Shape(*face, c.text, c.rtl, FeatureMask(c.features));
        ++compared;

        std::vector<ShapedGlyph> drawn;
        for (const ShapedGlyph& g : ours)
            if (g.glyph != kPlaceholderGlyph) drawn.push_back(g);
        ASSERT_EQ(drawn.size(), tool.size());
        Int64 pen = 0;
        Int64 width = 0;
        for (const ShapedGlyph& g : drawn) width += g.advance;
        for (size_t i = 0; i < tool.size(); ++i) {
            EXPECT_EQ(drawn[i].glyph, tool[i].glyph) << i;
            EXPECT_EQ(drawn[i].advance, tool[i].ax) << i;
            EXPECT_EQ(drawn[i].x, pen + tool[i].dx) << i;
            EXPECT_EQ(drawn[i].y, -tool[i].dy) << i;
            pen += tool[i].ax;
        }
        std::printf("%-11s %-26s %-4s %-6s %6zu %12lld %12lld  %s\n", c.script,
                    path.substr(path.rfind('/') + 1).c_str(), c.rtl ? "rtl" : "ltr", c.tool_features, tool.size(),
                    static_cast<long long>(width),
                    static_cast<long long>(pen), c.text);

        // Every code point of the text lands on one record: in reading
        // order left-to-right, and right-to-left in visual order, the whole
        // run reversed (within clusters too), brackets mirrored.
        std::vector<UInt32> read;
        UInt64 bytes = 0;
        for (const ShapedGlyph& g : ours) {
            bytes += g.cluster_length;
            if (g.codepoint != 0) read.push_back(g.codepoint);
        }
        if (c.rtl) std::reverse(read.begin(), read.end());
        std::vector<UInt32> expected = Codepoints(c.text);
        if (c.rtl) {
            for (UInt32& cp : expected)
                if (const UInt32 m = GetMirroredCodePoint(cp)) cp = m;
        }
        EXPECT_EQ(read, expected);
        EXPECT_EQ(bytes, std::string(c.text).size());
        EXPECT_EQ(m_run.run_class, c.rtl ? 'L' : 'R');
        EXPECT_EQ(m_run.script, Tag(c.script[0] == 'L' ? "Latn" : c.script[0] == 'A' ? "Arab" : "Deva"));
    }
    if (compared == 0) KZR_SKIP_MISSING("the fonts of the comparison");
}

// Features switch the lookups of a font of our own; hb-shape, given the
// same font file and features, shapes alike.
TEST_F(TextShaperTest, FeaturesSwitchTheFontsLookups) {
    const Bytes font = test::BuildLayoutFont();
    const std::unique_ptr<FreeTypeFace> face = Open(font);
    support::ScratchDir dir("kzr-shaper");
    const std::string path = dir.File("layout.ttf");
    ASSERT_TRUE(support::WriteFile(path, std::string(font.begin(), font.end())));
    const bool tool = support::HaveTool("hb-shape");
    const Int32 unit = 64;  // 26.6 units per font unit at the measuring size
    struct Case {
        const char* text;
        bool rtl;
        FeatureMask mask;
        const char* tool_features;
        std::vector<UInt32> glyphs;
        std::vector<Int32> advances;
    };
    const Case cases[] = {
        {"fi", false, FeatureMask(), "", {3}, {530 * unit}},
        {"fi", false, FeatureMask().Disable(e_feature_liga), "-liga", {1, 2}, {510 * unit, 520 * unit}},
        {"a", false, FeatureMask(), "", {7}, {570 * unit}},
        {"a", false, FeatureMask().Enable(e_feature_smcp), "+smcp", {6}, {560 * unit}},
        {"AV", false, FeatureMask(), "", {4, 5}, {(540 + test::kLayoutFontKern) * unit, 550 * unit}},
        {"AV", false, FeatureMask().Disable(e_feature_kern), "-kern", {4, 5}, {540 * unit, 550 * unit}},
        {"\xD9\x84\xD8\xA7", true, FeatureMask(), "", {10}, {600 * unit}},
        {"\xD9\x84\xD8\xA7", true, FeatureMask().Disable(e_feature_rlig), "-rlig", {8, 9}, {580 * unit, 590 * unit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.tool_features);
        const std::vector<ShapedGlyph> run = Shape(*face, c.text, c.rtl, c.mask);
        std::vector<UInt32> glyphs;
        std::vector<Int32> advances;
        for (const ShapedGlyph& g : run) {
            if (g.glyph == kPlaceholderGlyph) continue;
            glyphs.push_back(g.glyph);
            advances.push_back(g.advance);
        }
        EXPECT_EQ(glyphs, c.glyphs);
        EXPECT_EQ(advances, c.advances);
        if (!tool) continue;
        std::vector<ToolGlyph> shaped;
        ASSERT_TRUE(RunHbShape(dir, path, c.text, c.rtl, c.tool_features, shaped));
        std::vector<UInt32> tool_glyphs;
        std::vector<Int32> tool_advances;
        for (const ToolGlyph& g : shaped) {
            tool_glyphs.push_back(g.glyph);
            tool_advances.push_back(g.ax);
        }
        EXPECT_EQ(glyphs, tool_glyphs);
        EXPECT_EQ(advances, tool_advances);
    }
    if (!tool) KZR_SKIP_MISSING("hb-shape (libharfbuzz-bin)");
}

// The PDF font layer's call: 4000 units to the em (scale 1/16), and for
// fonts whose CIDs are not glyph indices no substitution features (only
// positioning ones), so that every glyph is one of the font's CIDs.
TEST_F(TextShaperTest, RunsForThePdfFontLayer) {
    const Bytes font = test::BuildLayoutFont();
    const std::unique_ptr<FreeTypeFace> face = Open(font);
    const FeatureMask substituting = FeatureMask()
                                         .Enable(e_feature_liga).Enable(e_feature_rlig).Enable(e_feature_dlig)
                                         .Enable(e_feature_calt).Enable(e_feature_locl).Enable(e_feature_kern)
                                         .Enable(e_feature_mark).Enable(e_feature_ccmp).Enable(e_feature_mkmk);
    const FeatureMask positioning = FeatureMask()
                                        .Disable(e_feature_liga).Disable(e_feature_rlig).Disable(e_feature_dlig)
                                        .Disable(e_feature_calt).Disable(e_feature_locl).Disable(e_feature_ccmp)
                                        .Enable(e_feature_mark).Enable(e_feature_mkmk).Enable(e_feature_kern);
    EXPECT_EQ(m_buffers.GetFeatureArray(positioning)->size(), 9u);

    const std::vector<ShapedGlyph> plain = Shape(*face, "fiAV", false, positioning, 0.0625);
    std::vector<std::vector<Int32>> got;
    for (const ShapedGlyph& g : plain) got.push_back({Int32(g.glyph), g.x, g.advance});
    // 26.6 units at 1000 pixels to the em, divided by 16.
    EXPECT_EQ(got, (std::vector<std::vector<Int32>>{{1, 0, 2040}, {2, 2040, 2080}, {4, 4120, 1680}, {5, 5800, 2200}}));

    const std::vector<ShapedGlyph> shaped = Shape(*face, "fiAV", false, substituting, 0.0625);
    ASSERT_EQ(shaped.size(), 4u);
    EXPECT_EQ(shaped[0].glyph, 3u);
    EXPECT_EQ(shaped[1].glyph, kPlaceholderGlyph);
    EXPECT_EQ(shaped[2].x, 2120);

    if (!support::HaveTool("hb-shape")) KZR_SKIP_MISSING("hb-shape (libharfbuzz-bin)");
    support::ScratchDir dir("kzr-shaper");
    const std::string path = dir.File("layout.ttf");
    ASSERT_TRUE(support::WriteFile(path, std::string(font.begin(), font.end())));
    std::vector<ToolGlyph> tool;
    ASSERT_TRUE(RunHbShape(dir, path, "fiAV", false, "-liga,-rlig,-dlig,-calt,-locl,-ccmp,+mark,+mkmk,+kern", tool));
    ASSERT_EQ(tool.size(), plain.size());
    Int64 pen = 0;
    for (size_t i = 0; i < tool.size(); ++i) {
        EXPECT_EQ(plain[i].glyph, tool[i].glyph);
        EXPECT_EQ(plain[i].advance, tool[i].ax / 16);
        EXPECT_EQ(plain[i].x, (pen + tool[i].dx) / 16);
        pen += tool[i].ax;
    }
}

// Clusters and code points ------------------------------------------------------------

struct Rec {
    UInt32 glyph;
    UInt32 codepoint;
    UInt32 cluster_length;
};

std::vector<Rec> Records(const std::vector<ShapedGlyph>& glyphs) {
    std::vector<Rec> out;
    for (const ShapedGlyph& g : glyphs) out.push_back(Rec{g.glyph, g.codepoint, g.cluster_length});
    return out;
}

MATCHER_P3(IsRec, glyph, codepoint, cluster_length, "") {
    return arg.glyph == glyph && arg.codepoint == codepoint && arg.cluster_length == cluster_length;
}

TEST_F(TextShaperTest, CodepointsOfClusters) {
    const std::unique_ptr<FreeTypeFace> dejavu = OpenFile(kDejaVuSans);
    const std::unique_ptr<FreeTypeFace> liberation = OpenFile(kLiberationSans);
    if (!dejavu || !liberation) KZR_SKIP_MISSING("fonts-dejavu-core or fonts-liberation2");

    // A ligature: one glyph with the first code point and both bytes, then
    // a placeholder at its place with the second.
    std::vector<ShapedGlyph> run = Shape(*dejavu, "fi");
    ASSERT_EQ(run.size(), 2u);
    EXPECT_NE(run[0].glyph, dejavu->GetGlyphIndex('f'));
    EXPECT_EQ(run[0].codepoint, UInt32{'f'});
    EXPECT_EQ(run[0].cluster_length, 2u);
    EXPECT_EQ(run[1].glyph, kPlaceholderGlyph);
    EXPECT_EQ(run[1].codepoint, UInt32{'i'});
    EXPECT_EQ(run[1].advance, 0);
    EXPECT_EQ(run[1].cluster_length, 0u);
    EXPECT_EQ(run[1].x, run[0].x);
    EXPECT_EQ(run[1].y, run[0].y);
    EXPECT_EQ(m_run.run_class, 'R');
    EXPECT_EQ(m_run.script, Tag("Latn"));
    EXPECT_FALSE(m_run.flag);
    EXPECT_EQ(m_run.text_length, 2u);

    // The lam-alef ligature right-to-left: code points in visual order; a
    // bracket's code point is its mirror (as its glyph is).
    const UInt32 lam_alef = Shape(*dejavu, "\xD9\x84\xD8\xA7", true)[0].glyph;
    EXPECT_THAT(Records(Shape(*dejavu, "\xD9\x84\xD8\xA7(", true)),
                ::testing::ElementsAre(IsRec(dejavu->GetGlyphIndex(')'), UInt32{')'}, 1u),
                                       IsRec(lam_alef, 0x627u, 4u), IsRec(kPlaceholderGlyph, 0x644u, 0u)));
    EXPECT_EQ(m_run.run_class, 'L');
    EXPECT_EQ(m_run.script, Tag("Arab"));

    // A no-break space stands for a space.
    EXPECT_THAT(Records(Shape(*liberation, "a\xC2\xA0" "b")),
                ::testing::ElementsAre(IsRec(liberation->GetGlyphIndex('a'), UInt32{'a'}, 1u),
                                       IsRec(liberation->GetGlyphIndex(0xA0), 0x20u, 2u),
                                       IsRec(liberation->GetGlyphIndex('b'), UInt32{'b'}, 1u)));

    // No script of its own: class N, script 0.
    EXPECT_EQ(Shape(*liberation, "123").size(), 3u);
    EXPECT_EQ(m_run.run_class, 'N');
    EXPECT_EQ(m_run.script, 0u);

    // An empty text.
    EXPECT_TRUE(Shape(*liberation, "").empty());
    EXPECT_EQ(m_run.glyphs, nullptr);
    EXPECT_EQ(m_run.run_class, 'L');
    EXPECT_EQ(m_run.script, 0u);
}

// A font without the precomposed letter: the engine draws A and the accent,
// and only the first glyph stands for the text.
TEST_F(TextShaperTest, OneCharacterShapedIntoTwoGlyphs) {
    test::FontRecipe recipe;
    recipe.cmaps = {{3, 1, {{0x41, 1}, {0x301, 2}}, {}}};
    const std::unique_ptr<FreeTypeFace> face = Open(test::BuildFont(recipe));
    EXPECT_THAT(Records(Shape(*face, "\xC3\x81")),
                ::testing::ElementsAre(IsRec(1u, 0xC1u, 2u), IsRec(2u, 0u, 0u)));
}

// Ill-formed bytes are shaped as U+FFFD each; every byte still belongs to
// one cluster, and nothing is read past the text (the text is borrowed from
// a buffer of its exact size).
TEST_F(TextShaperTest, IllFormedText) {
    const std::unique_ptr<FreeTypeFace> face = OpenFile(kLiberationSans);
    if (!face) KZR_SKIP_MISSING("fonts-liberation2");
    for (const bool rtl : {false, true}) {
        const std::string text = "a\xFF\xE2\x82" "b\xED\xA0\x80\xF0\x9F";
        const std::unique_ptr<char[]> exact(new char[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        const std::vector<ShapedGlyph> run = Shape(*face, StringRef(exact.get(), UInt32(text.size())), rtl);
        std::vector<UInt32> cps;
        UInt32 bytes = 0;
        for (const ShapedGlyph& g : run) {
            cps.push_back(g.codepoint);
            bytes += g.cluster_length;
        }
        if (rtl) std::reverse(cps.begin(), cps.end());
        EXPECT_EQ(cps, (std::vector<UInt32>{'a', 0xFFFD, 0xFFFD, 0xFFFD, 'b', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
        EXPECT_EQ(bytes, text.size());
    }
}

// A text longer than the engine takes is refused before a byte of it is
// read (its length would turn negative, which the engine reads as a
// zero-terminated text).
TEST_F(TextShaperTest, OverlongTextIsRefused) {
    const std::unique_ptr<FreeTypeFace> face = Open(test::BuildFont({}));
    const char small[1] = {'A'};
    const support::ExceptionReport report = support::CatchReport([&] { Shape(*face, StringRef(small, 0x80000000u)); });
    EXPECT_EQ(report.type, "StorageCapacityException");
}

// A font whose map is the Microsoft symbol map draws ASCII-led text byte by
// byte: one record per byte, each glyph starting where the previous
// advance (scaled, with the spacing) ends.
TEST_F(TextShaperTest, SymbolFontTextByteByByte) {
    test::FontRecipe recipe;
    recipe.cmaps = {{3, 0, {{0xF041, 1}, {0xF0E9, 2}, {0xF020, 3}}, {}}};
    const Bytes bytes = test::BuildFont(recipe);
    const std::unique_ptr<FreeTypeFace> face = Open(bytes);
    ASSERT_TRUE(face->HasSymbolCharmap());
    // FreeType's own advances at the same size.
    test::DirectFace direct(bytes);
    ASSERT_NE(direct.Get(), nullptr);
    FT_Set_Char_Size(direct.Get(), 64000, 64000, 72, 72);
    const auto advance_of = [&](UInt32 glyph) {
        FT_Load_Glyph(direct.Get(), glyph, FT_LOAD_NO_HINTING);
        return direct.Get()->glyph->advance.x;
    };

    const std::vector<ShapedGlyph> run = Shape(*face, "A\xE9 ", false, FeatureMask(), 0.5, 10);
    ASSERT_EQ(run.size(), 3u);
    const UInt32 glyphs[] = {1, 2, 3};
    const UInt32 codes[] = {0x41, 0xE9, 0x20};
    Int32 x = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run[i].glyph, glyphs[i]);
        EXPECT_EQ(run[i].codepoint, codes[i]);
        EXPECT_EQ(run[i].cluster_length, 1u);
        EXPECT_EQ(run[i].advance, advance_of(glyphs[i]) / 2 + 10) << i;
        EXPECT_EQ(run[i].x, x) << i;
        x += run[i].advance;
    }
    EXPECT_EQ(m_run.script, 0u);
    EXPECT_EQ(m_run.run_class, 'L');

    // Text led by a byte above 127 is shaped.
    const std::vector<ShapedGlyph> shaped = Shape(*face, "\xC3\xA9" "A");
    EXPECT_EQ(shaped.size(), 2u);
    EXPECT_EQ(shaped[0].cluster_length, 2u);
}

// Fonts with a symbol block of their own shape their text rewritten into the
// codes their character map has. The records carry the font's block codes
// (the depicted characters for the box font) and count the caller's bytes,
// so that a run's cluster lengths add up to its text however long the
// rewritten text is.
TEST_F(TextShaperTest, SymbolFontsWithABlockOfTheirOwn) {
    const auto symbol_font = [](const char* family, bool box) {
        test::FontRecipe recipe;
        recipe.cmaps = {{3, 0, {{0xF041, 1}, {0xF0E9, 2}, {0xF020, 3}}, {}}};
        recipe.names = test::StandardNames(family, "Regular", family, "");
        if (box) recipe.names.push_back(test::NameRecord{3, 1, 0x409, 10, "vantrel box font", {}, false});
        return test::BuildFont(recipe);
    };
    const std::unique_ptr<FreeTypeFace> wingdings = Open(symbol_font("Wingdings", false));
    ASSERT_EQ(wingdings->GetSymbolBase(), 0xEE00u);
    EXPECT_THAT(Records(Shape(*wingdings, "\xC3\xA9" "A \xFF")),
                ::testing::ElementsAre(IsRec(2u, 0xEEE9u, 2u), IsRec(1u, 0xEE41u, 1u), IsRec(3u, 0xEE20u, 1u),
                                       IsRec(0u, 0xFFFDu, 1u)));
    EXPECT_EQ(m_run.text_length, 5u);

    // The Microsoft block itself: the text is shaped as it stands.
    const std::unique_ptr<FreeTypeFace> plain_symbol = Open(symbol_font("Kzr Symbolic", false));
    ASSERT_EQ(plain_symbol->GetSymbolBase(), 0xF000u);
    EXPECT_THAT(Records(Shape(*plain_symbol, "\xC3\xA9" "A")),
                ::testing::ElementsAre(IsRec(2u, 0xF0E9u, 2u), IsRec(1u, 0xF041u, 1u)));

    // The box font's records tell the characters its glyphs depict.
    const std::unique_ptr<FreeTypeFace> box = Open(symbol_font("Wingdings", true));
    ASSERT_TRUE(box->IsBoxFont());
    EXPECT_THAT(Records(Shape(*box, "\xC3\xA9")),
                ::testing::ElementsAre(IsRec(2u, FT::MapSymbolPUAToUnicode(0xEEE9), 2u)));

    // Byte-code ranges of a provider: codes through the ranges, others into
    // the Microsoft block; a range aimed past Unicode draws U+FFFD.
    const std::unique_ptr<FreeTypeFace> ranged = Open(test::BuildFont({}));
    ranged->SetSymbolMapping({{0x60, 2, 0x41}, {0x70, 1, 0xFFFFFF00}}, "Webdings");
    ASSERT_EQ(ranged->GetSymbolBase(), 0xE200u);
    EXPECT_THAT(Records(Shape(*ranged, "\x60\x61\x70")),
                ::testing::ElementsAre(IsRec(1u, 0x41u, 1u), IsRec(2u, 0x42u, 1u), IsRec(0u, 0xFFFDu, 1u)));
}

// The engine's font takes the face's size when it is made: after the size
// or the resolution changes, runs come out at the new scale.
TEST_F(TextShaperTest, SizeChangesReachTheShaper) {
    const Bytes bytes = test::BuildFont({});
    const std::unique_ptr<FreeTypeFace> face = Open(bytes);
    test::DirectFace direct(bytes);
    ASSERT_NE(direct.Get(), nullptr);
    const auto freetype_advance = [&](UInt32 size, UInt32 dpi) {
        FT_Set_Char_Size(direct.Get(), size, size, dpi, dpi);
        FT_Fixed advance = 0;
        FT_Get_Advance(direct.Get(), 1, FT_LOAD_NO_HINTING, &advance);
        return static_cast<Int32>((advance + 512) >> 10);
    };
    EXPECT_EQ(Shape(*face, "A")[0].advance, freetype_advance(64000, 72));
    face->SetCharSize(12800, 12800);
    EXPECT_EQ(Shape(*face, "A")[0].advance, freetype_advance(12800, 72));
    face->SetResolution(300);
    EXPECT_EQ(Shape(*face, "A")[0].advance, freetype_advance(12800, 300));
    // An unchanged size keeps the shaper.
    TextShaper* shaper = &face->GetTextShaper();
    face->SetCharSize(12800, 12800);
    EXPECT_EQ(&face->GetTextShaper(), shaper);
    EXPECT_EQ(shaper->GetFace(), face.get());
}

}  // namespace
}  // namespace kzr
