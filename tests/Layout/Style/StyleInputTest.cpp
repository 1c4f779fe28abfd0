// Style input helpers and the CSS text-decoration reader.
#include "Layout/Style/StyleInput.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/TextStyleHash.h"

namespace kzr::Layout {
namespace {

// Spaces, tabs, newlines, carriage returns and form feeds are cut from both ends, while inner
// blanks stay. A vertical tab is not trimmed, so "\v x" also keeps the space behind it.
TEST(StyleInputTest, TrimStyleText) {
    struct Case {
        StringRef text;
        StringRef trimmed;
    };
    const Case cases[] = {
        {"\t 12pt \n", "12pt"}, {" ", ""}, {"", ""}, {"\f\ra b\r\f", "a b"}, {"\v x", "\v x"},
    };
    for (const Case& c : cases) EXPECT_EQ(TrimStyleText(c.text), c.trimmed) << c.text.ToString();
    const StringRef text = "  inside  ";
    EXPECT_EQ(TrimStyleText(text).data(), text.data() + 2);  // a view, not a copy
}

// The count is of matching pairs of whole words, not of distinct words: for "x y" against "y x x",
// x matches twice and y once, giving 3. Likewise "a a" against "a" gives 2, but "ab" matches
// neither "a" nor "b".
TEST(StyleInputTest, CountSharedWords) {
    struct Case {
        StringRef words;
        StringRef candidates;
        Int32 count;
    };
    const Case cases[] = {
        {"a b", "b c b", 2}, {"  x   y ", "y x x", 3}, {"", "a", 0}, {"a", "", 0},
        {"a a", "a", 2},     {"ab", "a b", 0},         {"   ", "   ", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountSharedWords(c.words, c.candidates), c.count) << c.words.ToString() << "|"
                                                                     << c.candidates.ToString();
    }
}

TEST(StyleInputTest, OneBuiltInHyphenationContainer) {
    // The threads race for the first call. Each writes only its own slot of a vector sized
    // beforehand, so the test needs no lock, and the joins must come before the slots are read.
    std::vector<std::thread> threads;
    std::vector<const void*> seen(4, nullptr);
    for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = GetHyphenationData(); });
    for (std::thread& t : threads) t.join();
    ASSERT_NE(GetHyphenationData(), nullptr);
    for (const void* p : seen) EXPECT_EQ(p, GetHyphenationData());
}

// The first word alone picks the decoration, so "line-through underline" sets no underline. After
// "underline" come a colour and then a line style; unknown or differently cased styles such as
// "Wavy" give 2, and further words are ignored.
TEST(StyleInputTest, TextDecorationWords) {
    struct Case {
        const char* value;
        Int32 underline;
        bool strike;
        UInt32 color;  // 0x1 means: left as it was
    };
    const Case cases[] = {
        {"underline", 2, false, 0x1},
        {"underline \t  blue", 2, false, 0xFF0000FFu},
        {"underline red dashed", 256, false, 0xFFFF0000u},
        {"underline blue wavy more", 0x10000, false, 0xFF0000FFu},
        {"underline blue bold", 2, false, 0xFF0000FFu},
        {"underline #0f0 dotted", 64, false, 0xFF00FF00u},
        {"underline #000 double", 8, false, 0xFF000000u},
        {"underline #000 solid", 2, false, 0xFF000000u},
        {"underline #000 Wavy", 2, false, 0xFF000000u},
        {"line-through", 0, true, 0x1},
        {"line-through underline", 0, true, 0x1},
        {"none", 0, false, 0x1},
        {"Underline", 0, false, 0x1},
        {"", 0, false, 0x1},
    };
    for (const Case& c : cases) {
        SimpleTextStyle style;
        // All three values start away from the results expected below, so a field that is not
        // reset shows up, and so does a colour overwritten when the text names none.
        style.SetUnderlineStyle(8).SetStrikeThrough(true).SetUnderlineColor(0x12345678u);
        ApplyTextDecoration(style, c.value);
        EXPECT_EQ(style.GetUnderlineStyle(), c.underline) << c.value;
        EXPECT_EQ(style.GetStrikeThrough(), c.strike) << c.value;
        EXPECT_EQ(style.GetUnderlineColor(), c.color == 0x1 ? 0x12345678u : c.color) << c.value;
    }
    EXPECT_EQ(UnderlineStyleFromCssName("dashed"), 256);
    // The name must match exactly: the trailing blank is not trimmed, so the lookup falls back to
    // 2.
    EXPECT_EQ(UnderlineStyleFromCssName("dashed "), 2);
}

}  // namespace
}  // namespace kzr::Layout
