// Visual order of a line against the Unicode conformance data
// (BidiCharacterTest.txt of the unicode-data package), and the cases the
// line builder relies on.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Paginate/BidiOrder.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

UString BidiOrderText(const std::vector<UInt32>& code_points, std::vector<Int32>& unit_to_char) {
    std::vector<Unicode> units;
    for (size_t c = 0; c < code_points.size(); ++c) {
        const UInt32 cp = code_points[c];
        if (cp > 0xFFFF) {
            units.push_back(Unicode(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(Unicode(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            unit_to_char.push_back(Int32(c));
            unit_to_char.push_back(Int32(c));
        } else {
            units.push_back(Unicode(cp));
            unit_to_char.push_back(Int32(c));
        }
    }
    return UString(units.data(), int(units.size()));
}

TEST(BidiOrderTest, LineCases) {
    BidiWrap bidi;
    std::vector<Int32> map;
    // Latin only at level 0: nothing to reorder.
    const auto latin = VisualOrder(bidi, BidiOrderText({'a', 'b', ' ', 'c'}, map), 0);
    EXPECT_EQ(latin, (std::vector<Int32>{0, 1, 2, 3}));
    EXPECT_FALSE(NeedsReordering(latin));
    // A Hebrew word is reversed, at either paragraph level.
    map.clear();
    const UString hebrew = BidiOrderText({0x05D0, 0x05D1, 0x05D2}, map);
    EXPECT_EQ(VisualOrder(bidi, hebrew, 0), (std::vector<Int32>{2, 1, 0}));
    EXPECT_EQ(VisualOrder(bidi, hebrew, 1), (std::vector<Int32>{2, 1, 0}));
    EXPECT_TRUE(NeedsReordering(VisualOrder(bidi, hebrew, 0)));
    // Runs of spaces are collapsed for the analysis but every unit comes back once.
    map.clear();
    const auto spaced = VisualOrder(bidi, BidiOrderText({0x05D0, ' ', ' ', ' ', 0x05D1, 'x'}, map), 0);
    EXPECT_EQ(spaced, (std::vector<Int32>{4, 3, 2, 1, 0, 5}));
    EXPECT_TRUE(VisualOrder(bidi, UString(), 1).empty());
}

// Field 4 lists the characters that keep a level, in visual order.
TEST(BidiOrderTest, ConformanceData) {
    std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
    if (!in) KZR_SKIP_MISSING("unicode-data (/usr/share/unicode/BidiCharacterTest.txt)");
    BidiWrap bidi;
    UInt64 total = 0;
    UInt64 passed = 0;
    std::string first_failure;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; std::getline(split, f, ';');) fields.push_back(f);
        if (fields.size() < 5) continue;
        std::vector<UInt32> cps;
        std::stringstream hex(fields[0]);
        for (std::string h; hex >> h;) cps.push_back(UInt32(std::stoul(h, nullptr, 16)));
        std::vector<bool> kept;
        std::stringstream levels(fields[3]);
        for (std::string l; levels >> l;) kept.push_back(l != "x");
        std::vector<Int32> expected;
        std::stringstream order(fields[4]);
        for (std::string o; order >> o;) expected.push_back(std::stoi(o));
        const int direction = std::stoi(fields[1]);
        const UBiDiLevel level = direction == 0 ? 0 : direction == 1 ? 1 : 0xFE;

        std::vector<Int32> map;
        const UString text = BidiOrderText(cps, map);
        // Every test line is a paragraph of its own: nothing carried over.
        bidi.SetEmbeddingStack(UStringRef());
        std::vector<Int32> got;
        Int32 last_char = -1;
        for (const Int32 unit : VisualOrder(bidi, text, level)) {
            const Int32 c = map[size_t(unit)];
            if (c == last_char || c >= Int32(kept.size()) || !kept[size_t(c)]) continue;
            got.push_back(c);
            last_char = c;
        }
        ++total;
        if (got == expected) ++passed;
        else if (first_failure.empty()) first_failure = line;
    }
    ASSERT_GT(total, 90000u);
    const double share = double(passed) / double(total);
    RecordProperty("bidi_order_share", std::to_string(share));
    std::cerr << "visual order as the conformance data: " << passed << " of " << total << " (" << share * 100
              << " %)\n";
    if (!first_failure.empty()) std::cerr << "first difference: " << first_failure << "\n";
    EXPECT_GE(share, 0.999) << "first difference: " << first_failure;
}

}  // namespace
}  // namespace kzr::Layout
