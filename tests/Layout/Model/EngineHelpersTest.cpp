// Small engine helpers: block edges of the symbol class, the contrast colour
// at its threshold, list utilities, and the font checks on real fontconfig
// patterns.
#include "Layout/Model/EngineHelpers.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/StringStream.h"

namespace kzr::Layout {
namespace {

// Most blocks are pinned by a pair on either side of an edge: 0x218F is out and 0x2190 in, 0x21FF
// is in and 0x2200 out. Widening or narrowing a range by one code point therefore fails on one
// exact row.
TEST(EngineHelpersTest, SymbolBlocksAndTheirEdges) {
    const struct {
        UInt32 cp;
        bool symbol;
    } cases[] = {
        {0x41, false},    {0x2080, false},  {0x218F, false},  {0x2190, true},   {0x2192, true},
        {0x21FF, true},   {0x2200, false},  {0x23FF, false},  {0x2400, true},   {0x243F, true},
        {0x2440, false},  {0x24FF, false},  {0x2500, true},   {0x27BF, true},   {0x27C0, false},
        {0x27EF, false},  {0x27F0, true},   {0x27FF, true},   {0x2800, false},  {0x2900, true},
        {0x297F, true},   {0x2980, false},  {0x2B00, true},   {0x2BFF, true},   {0x2C00, false},
        {0x1EFFF, false}, {0x1F000, true},  {0x1F0FF, true},  {0x1F100, false}, {0x1F2FF, false},
        {0x1F300, true},  {0x1F600, true},  {0x1FAFF, true},  {0x1FB00, true},  {0x1FBFF, true},
        {0x1FC00, false}, {0x10FFFF, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSymbolOrPictograph(c.cp), c.symbol) << std::hex << c.cp;
}

TEST(EngineHelpersTest, ContrastColourOverWhite) {
    // Left at its defaults, the setting has to mean automatic, since nothing here switches it on.
    const ContrastColorSetting automatic;
    const struct {
        UInt32 argb;
        UInt32 text;
    } cases[] = {
        {0xFF000000u, 0xFFFFFFFFu},  // black: white text
        {0x80000000u, 0xFF000000u},  // half-transparent black shows as grey 127
        {0x00FFFFFFu, 0xFF000000u},  // transparent
        {0x00000000u, 0xFF000000u},
        {0xFFFFFFFFu, 0xFF000000u},
        {0xFF00007Fu, 0xFFFFFFFFu},  // dark blue: luma 14
        {0xFF3C3C3Cu, 0xFF000000u},  // grey 60: just not dark
        {0xFF3B3B3Bu, 0xFFFFFFFFu},  // grey 59
        {0xFFFF0000u, 0xFF000000u},  // red: luma 76
        {0xFF0000FFu, 0xFFFFFFFFu},  // blue: luma 29
    };
    // The background is judged as it shows over white: alpha 0x80 over black leaves 255 - 128 =
    // 127, well above the limit. The grey rows fix that limit between 59, which gets white text,
    // and 60, which gets black.
    for (const auto& c : cases) EXPECT_EQ(ContrastTextColor(automatic, c.argb), c.text) << std::hex << c.argb;
    ContrastColorSetting fixed;
    fixed.m_automatic = false;
    fixed.m_fixed_color = 0xFF123456u;
    // With automatic off the fixed colour comes back unchanged, even over black, where the
    // automatic choice would be white.
    EXPECT_EQ(ContrastTextColor(fixed, 0xFF000000u), 0xFF123456u);
}

TEST(EngineHelpersTest, ListAndNameUtilities) {
    std::pair<Int32, Int32> pairs[] = {{1, 10}, {2, 20}, {1, 30}, {3, 40}, {1, 50}};
    // The return value is the number of pairs kept, not removed: three of five have key 1, so 2
    // remain, moved to the front in their old order. Later calls must pass that count, as entries
    // beyond it are leftovers.
    ASSERT_EQ(RemoveAllWithKey(pairs, 5, 1), 2u);
    EXPECT_EQ(pairs[0], std::make_pair(2, 20));
    EXPECT_EQ(pairs[1], std::make_pair(3, 40));
    EXPECT_EQ(RemoveAllWithKey(pairs, 2, 9), 2u);
    EXPECT_EQ(RemoveAllWithKey(nullptr, 0, 1), 0u);

    Record4 records[] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}};
    // The end pointer is exclusive. Whole records change places while the four values inside each
    // keep their order, so the first becomes 9, 10, 11, 12.
    ReverseRecords(records, records + 3);
    EXPECT_EQ(records[0].m_value[0], 9);
    EXPECT_EQ(records[0].m_value[3], 12);
    EXPECT_EQ(records[2].m_value[1], 2);
    ReverseRecords(records, records);  // empty range

    const struct {
        const char* a;
        const char* b;
        bool less;
    } names[] = {
        {"Body", "Bodytext", true}, {"Bodytext", "Body", false}, {"A", "a", true},
        {"\xC3\xA9", "z", false},  // bytes compare unsigned
        {"", "a", true},             {"a", "a", false},
    };
    // The order is strict, so equal names give false, and a prefix sorts before the longer name.
    // The accented name starts with byte 0xC3, 195 unsigned, and sorts after "z" at 122; as a
    // signed char it would be negative and sort first.
    for (const auto& n : names) EXPECT_EQ(CompareNames(n.a, n.b), n.less) << n.a << " < " << n.b;

    StdStringStream text;
    for (Int32 kind = 0; kind <= 6; ++kind) AppendWordAndSeparator(text, std::to_string(kind), kind);
    // Kinds 0, 1 and 2 run together, later words are set apart by one space, and nothing follows
    // the last, so a stray trailing separator fails too.
    EXPECT_EQ(text.GetString(), "012 3 4 5 6");

    std::vector<std::string> specials;
    for (UInt32 i = 0; i < kSpecialCharacterCount; ++i) specials.push_back(SpecialCharacters()[i].ToString());
    // Comparing whole vectors fixes the count at twelve and the order as well as the characters.
    EXPECT_EQ(specials, (std::vector<std::string>{"\u00AD", "\n", "\u2029", "\u00A0", "\f", "\r", "\uFEFF",
                                                  "\u200A", ".", "-", "_", "\u00B7"}));
}

// A chain of immutable and working elements by hand.
struct EngineChainElement {
    // Links don't own their targets; the test's elements live on the stack.
    EngineChainElement* next = nullptr;
    bool working = false;
    EngineChainElement* Next() const { return next; }
    EngineChainElement* TryMutable() { return working ? this : nullptr; }
};

TEST(EngineHelpersTest, MutableChainStopsBeforeTheFirstImmutable) {
    EngineChainElement a, b, c, d;
    a.next = &b;
    b.next = &c;
    c.next = &d;
    b.working = c.working = true;
    // The starting element needn't be working itself: a is not, yet the walk goes on through b and
    // c and stops because d refuses.
    EXPECT_EQ(FollowMutableChain(&a), &c);
    EXPECT_EQ(FollowMutableChain(&d), &d);
    // The cast supplies the element type, which a bare nullptr doesn't carry.
    EXPECT_EQ(FollowMutableChain(static_cast<EngineChainElement*>(nullptr)), nullptr);
}

TEST(EngineHelpersTest, WeightDistanceOnFontconfigPatterns) {
    const struct {
        int font_weight;  // -1: the pattern has none
        Int32 requested;
        Int32 alternative;
        Int32 distance;
    } cases[] = {
        {96, 80, 100, 0},   // the alternative is nearer: 4 / 8
        {96, 80, 200, 2},   // the requested one is: 16 / 8
        {200, 100, 80, 12}, // an alternative only counts for a regular request
        {0, 210, 0, 26},
        {-1, 80, 100, 0},
    };
    for (const auto& c : cases) {
        FcPattern* pattern = FcPatternCreate();
        // Zero is a real weight, so only a negative value leaves the property out.
        if (c.font_weight >= 0) FcPatternAddInteger(pattern, FC_WEIGHT, c.font_weight);
        // Distances are divided by 8 and truncated, so 4 / 8 gives 0. In the 210 row the
        // alternative matches exactly but is ignored: 210 / 8 gives 26.
        EXPECT_EQ(FontWeightDistance(pattern, c.requested, c.alternative), c.distance) << c.font_weight;
        FcPatternDestroy(pattern);
    }
    EXPECT_EQ(FontWeightDistance(nullptr, 80, 100), 0);
}

TEST(EngineHelpersTest, NameScoreKnowsTheMetricCompatibleFamilies) {
    // Only the order of scores is checked, so their absolute values may change.
    EXPECT_GT(FontNameScore("Arial", "Helvetica"), FontNameScore("Times", "Helvetica"));
    EXPECT_GT(FontNameScore("Arimo", "Arial"), FontNameScore("Tinos", "Arial"));
    // A Unicode Arial is not served by the alias.
    EXPECT_LE(FontNameScore("Arimo", "Arial Unicode MS"), FontNameScore("Arimo", "Arial"));
}

TEST(EngineHelpersTest, GlyphBoundsAllowATenthOutside) {
    // Ten extremes in a 0..100 box, `outside` of them beyond it.
    auto check = [](UInt32 outside, bool scaled, UInt32 units_per_em) {
        // Each point is an x, y pair, and only x ever leaves the box.
        std::vector<Int32> points;
        for (UInt32 i = 0; i < 10; ++i) {
            points.push_back(i < outside ? 1000 : 50);
            points.push_back(50);
        }
        GlyphExtremes font;
        // The descriptor borrows the vector's storage, so points must outlive the call below.
        font.m_points = points.data();
        // This counts points, not coordinates: 10 for 20 integers.
        font.m_count = 10;
        font.m_scaled = scaled;
        font.m_units_per_em = units_per_em;
        font.m_x_max = font.m_y_max = 100;
        return GlyphBoundsPlausible(font);
    };
    EXPECT_TRUE(check(0, false, 0));
    EXPECT_TRUE(check(1, false, 0));
    // One point in ten outside is still accepted, two are not.
    EXPECT_FALSE(check(2, false, 0));
    // Scaled by 2048 / 81920: 1000 becomes 25, inside.
    EXPECT_TRUE(check(5, true, 2048));
    EXPECT_TRUE(GlyphBoundsPlausible(GlyphExtremes{}));
}

}  // namespace
}  // namespace kzr::Layout
