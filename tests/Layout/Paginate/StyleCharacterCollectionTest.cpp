#include "Layout/Paginate/StyleCharacterCollection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {
namespace {

std::string CharCollectRuns(const std::vector<CoverageRun>& runs) {
    std::string out;
    for (const CoverageRun& r : runs)
        out += std::to_string(r.kind) + ":" + std::to_string(r.begin) + "-" + std::to_string(r.end) + " ";
    return out;
}

TEST(StyleCharCollectSplit, RunsByCoverage) {
    CodepointSet latin;
    latin.AddText("abcdefghijklmnopqrstuvwxyz");
    const struct {
        const char* text;
        bool with_face;
        const char* runs;
    } rows[] = {
        {"ab", true, "1:0-2 "},
        // U+2192 (3 bytes) is a symbol, U+0416 (2 bytes) merely missing.
        {"a\xE2\x86\x92" "b", true, "1:0-1 2:1-4 1:4-5 "},
        {"\xD0\x96 a", true, "0:0-3 1:3-4 "},
        // A space after a missing character stays with it; a tab too.
        {"\xD0\x96\t\xE2\x86\x92", true, "0:0-3 2:3-6 "},
        {"ab", false, "0:0-2 "},
        // Without a face even a tab is not covered.
        {"\t", false, "0:0-1 "},
        // Broken UTF-8: one replacement a byte, never past the end.
        {"a\xE2\x86", true, "1:0-1 0:1-3 "},
        {"", true, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CharCollectRuns(SplitByCoverage(row.text, row.with_face ? &latin : nullptr)), row.runs) << row.text;
    EXPECT_TRUE(IsCollectedSymbol(0x2192));
    EXPECT_TRUE(IsCollectedSymbol(0x1F600));
    EXPECT_FALSE(IsCollectedSymbol(0x2200));
}

TEST(StyleCharCollectSets, KeysOfWhatTheFaceLacks) {
    CodepointSet latin;
    latin.AddText("abcdefghijklmnopqrstuvwxyz.");
    SimpleTextStyle style;
    style.SetFontFace("Face").SetBold(true);
    StyleCharacterSets sets;
    sets.CollectStyleChars("abc", style, &latin, "");
    EXPECT_EQ(sets.Find("Face_B"), nullptr);
    EXPECT_EQ(sets.Find("Face_B_SYM"), nullptr);

    sets.CollectStyleChars("a\xE2\x86\x92" "b\xD0\x96", style, &latin, "");
    ASSERT_NE(sets.Find("Face_B_SYM"), nullptr);
    EXPECT_TRUE(sets.Find("Face_B_SYM")->Contains(0x2192));
    ASSERT_NE(sets.Find("Face_B"), nullptr);
    EXPECT_TRUE(sets.Find("Face_B")->Contains(0x416));
    EXPECT_FALSE(sets.Find("Face_B")->Contains('a'));

    // Tab leaders are asked for even when the face has them.
    sets.CollectStyleChars("a\tb", style, &latin, ".");
    EXPECT_TRUE(sets.Find("Face_B")->Contains('.'));

    SimpleTextStyle math;
    math.SetFontFace("Face").SetTextClass(4);
    sets.CollectStyleChars("ab", math, &latin, "");
    ASSERT_NE(sets.Find("Face_MATH"), nullptr);
    EXPECT_EQ(sets.Find("Face_MATH")->GetCount(), 2u);

    sets.Clear();
    EXPECT_EQ(sets.Count(), 0u);
    EXPECT_TRUE(sets.NeedsRefresh(0));
    sets.MarkRefreshed(0);
    EXPECT_FALSE(sets.NeedsRefresh(0));
    EXPECT_TRUE(sets.NeedsRefresh(1));
}

}  // namespace
}  // namespace kzr::Layout
