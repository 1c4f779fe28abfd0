// The glyph subset of embedded TrueType programs on damaged programs: no
// read past the data (the sanitizer watches), refusal where the tables do
// not fit, and composite glyphs that refer to themselves or to glyphs that
// do not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/Layout/FlowFontSubset.h"
#include "PDF/Layout/FlowTextFixture.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// The installed Liberation Sans, found by fontconfig.
std::vector<UInt8> SubsetFontBytes() {
    const flowtext::InstalledFace face = flowtext::LoadInstalledFace("Liberation Sans");
    return std::vector<UInt8>(face.bytes.begin(), face.bytes.end());
}

UInt32 SubsetTestRead32(const std::vector<UInt8>& d, size_t at) {
    return UInt32(d[at]) << 24 | UInt32(d[at + 1]) << 16 | UInt32(d[at + 2]) << 8 | d[at + 3];
}

// The offset of a table of the font, or 0.
size_t SubsetTestTable(const std::vector<UInt8>& d, const char* tag) {
    const size_t count = size_t(d[4]) << 8 | d[5];
    for (size_t i = 0; i < count; ++i) {
        const size_t r = 12 + 16 * i;
        if (std::string(reinterpret_cast<const char*>(&d[r]), 4) == tag) return SubsetTestRead32(d, r + 8);
    }
    return 0;
}

TEST(FlowFontSubset, DamagedProgramsAreRefusedOrCutSafely) {
    const std::vector<UInt8> font = SubsetFontBytes();
    if (font.empty()) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    std::vector<bool> keep(4000, false);
    for (UInt32 g : {36u, 37u, 38u, 200u, 3999u}) keep[g] = true;
    std::vector<UInt8> out;
    ASSERT_TRUE(SubsetTrueTypeGlyphs(font.data(), font.size(), keep, out));
    EXPECT_LT(out.size(), font.size());

    // Cut anywhere: the table directory or a table no longer fits.
    for (const size_t length : {size_t(0), size_t(4), size_t(11), size_t(12), size_t(100), size_t(400), font.size() / 2,
                                font.size() - 1}) {
        std::vector<UInt8> cut;
        EXPECT_FALSE(SubsetTrueTypeGlyphs(font.data(), length, keep, cut)) << length;
        EXPECT_TRUE(cut.empty());
    }
    // Glyph offsets that run backwards or past glyf, a glyph count larger
    // than loca holds, table records pointing outside the data.
    const size_t loca = SubsetTestTable(font, "loca");
    const size_t maxp = SubsetTestTable(font, "maxp");
    ASSERT_NE(loca, 0u);
    ASSERT_NE(maxp, 0u);
    struct Damage {
        size_t at;
        std::vector<UInt8> bytes;
        bool refused;
    };
    const Damage damages[] = {
        {loca + 4 * 37, {0xFF, 0xFF, 0xFF, 0xF0}, true},  // past glyf
        {loca + 4 * 37, {0, 0, 0, 0}, true},              // before glyph 36's start: backwards
        {maxp + 4, {0xFF, 0xFF}, true},                   // 65535 glyphs, loca too short
        {12 + 8, {0x7F, 0xFF, 0xFF, 0xFF}, true},         // first table far outside
        {4, {0xFF, 0xFF}, true},                          // 65535 table records
        {0, {'O', 'T', 'T', 'O'}, true},                  // no TrueType outlines
    };
    for (const Damage& d : damages) {
        std::vector<UInt8> bad = font;
        std::copy(d.bytes.begin(), d.bytes.end(), bad.begin() + d.at);
        std::vector<UInt8> cut;
        EXPECT_EQ(SubsetTrueTypeGlyphs(bad.data(), bad.size(), keep, cut), !d.refused) << d.at;
    }
}

TEST(FlowFontSubset, CompositesKeepTheirPartsAndEndOnLoops) {
    std::vector<UInt8> font = SubsetFontBytes();
    if (font.empty()) KZR_SKIP_MISSING("the font Liberation Sans (fonts-liberation2)");
    const size_t loca = SubsetTestTable(font, "loca");
    const size_t glyf = SubsetTestTable(font, "glyf");
    // Glyph 36 becomes a composite of itself and of glyph 40, then of a
    // glyph that does not exist, with a flag asking for more components
    // after the last one.
    const size_t at = glyf + SubsetTestRead32(font, loca + 4 * 36);
    const UInt8 composite[] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,  // contours -1, box
                               0x00, 0x20, 0, 36, 0, 0,                  // more, glyph 36, byte args
                               0x00, 0x21, 0, 40, 0, 0, 0, 0,            // more, glyph 40, word args
                               0x00, 0x20, 0xFF, 0xF0, 0, 0};            // more, glyph 65520
    ASSERT_GE(SubsetTestRead32(font, loca + 4 * 37) - SubsetTestRead32(font, loca + 4 * 36), sizeof(composite));
    std::copy(std::begin(composite), std::end(composite), font.begin() + at);
    std::vector<bool> keep(100, false);
    keep[36] = true;
    std::vector<UInt8> out;
    ASSERT_TRUE(SubsetTrueTypeGlyphs(font.data(), font.size(), keep, out));
    // Glyphs 0, 36 and 40 are left: the new glyf holds their bytes only.
    const size_t new_loca = SubsetTestTable(out, "loca");
    auto length = [&](UInt32 g) { return SubsetTestRead32(out, new_loca + 4 * (g + 1)) - SubsetTestRead32(out, new_loca + 4 * g); };
    EXPECT_GT(length(0), 0u);
    EXPECT_GT(length(36), 0u);
    EXPECT_GT(length(40), 0u);
    EXPECT_EQ(length(37), 0u);
    EXPECT_EQ(length(41), 0u);
}

}  // namespace
}  // namespace kzr::PDF
