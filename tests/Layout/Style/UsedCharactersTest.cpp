// The register of the characters a document uses per font variant, on its
// own and through the style manager's text styles.
#include "Layout/Style/UsedCharacters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

TEST(UsedCharacters, KeysFoundAgainAfterTheyMoveToTheSortedPart) {
    UsedCharacters used;
    std::vector<const CodepointSet*> sets;
    // Twelve keys: the first nine are folded into the sorted part on the way.
    const std::vector<std::string> keys{"Serif", "Sans_B", "Mono", "Serif_B", "Serif_I", "A",
                                        "Serif_B_I", "Z_SYM", "M_MATH", "Sans", std::string("Serif\0x", 7), "Se"};
    for (size_t i = 0; i < keys.size(); ++i) {
        used.AddUsedText(keys[i], std::string(1, static_cast<char>('a' + i)));
        sets.push_back(&used.GetUsedCharacters(keys[i]));
    }
    EXPECT_EQ(used.EntryCount(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        const CodepointSet& set = used.GetUsedCharacters(keys[i]);
        // Sets handed out stay where they were while more keys come.
        EXPECT_EQ(&set, sets[i]);
        EXPECT_EQ(set.ToText(), std::string(1, static_cast<char>('a' + i)));
    }
    EXPECT_EQ(used.EntryCount(), keys.size());
}

TEST(UsedCharacters, RecordingCoveredTextChangesNothing) {
    UsedCharacters used;
    EXPECT_TRUE(used.GetUsedCharacters("Serif").IsEmpty());
    EXPECT_EQ(used.EntryCount(), 1u);
    used.AddUsedText("Serif", "caf\xC3\xA9 \xF0\x9F\x98\x80");
    const std::string first = used.GetUsedCharacters("Serif").ToString();
    EXPECT_EQ(first, "U+20,U+61,U+63,U+66,U+E9,U+1F600");
    used.AddUsedText("Serif", "\xC3\xA9 fac");
    used.AddUsedText("Serif", "");
    EXPECT_EQ(used.GetUsedCharacters("Serif").ToString(), first);
    // More than a short text: the whole text is still recorded.
    used.AddUsedText("Serif", std::string(600, 'z') + "Q");
    EXPECT_TRUE(used.GetUsedCharacters("Serif").Contains('Q'));
    EXPECT_EQ(used.EntryCount(), 1u);
}

TEST(UsedCharacters, TheStyleManagerKeepsOneSetPerFontVariant) {
    FrugalStyleManager manager;
    StyleHandle plain = manager.NewTextStyle();
    plain.TextStyle()->SetFontFace("Serif");
    StyleHandle bold = manager.NewTextStyle();
    bold.TextStyle()->SetFontFace("Serif").SetBold(true);
    StyleHandle symbol = manager.NewTextStyle();
    symbol.TextStyle()->SetFontFace("Serif").SetBold(true).SetItalic(true).SetTextClass(2);
    StyleHandle bold_again = manager.NewTextStyle();
    bold_again.TextStyle()->SetFontFace("Serif").SetBold(true).SetFontSize(30);

    manager.AddUsedText(*plain.TextStyle(), "ab");
    manager.AddUsedText(*bold.TextStyle(), "cd");
    manager.AddUsedText(*symbol.TextStyle(), "ef");
    manager.AddUsedText(*bold_again.TextStyle(), "g");
    EXPECT_EQ(FrugalStyleManager::FontKeyOf(*symbol.TextStyle(), 0), "Serif_B_I_SYM");
    EXPECT_EQ(manager.GetUsedCharacters(*plain.TextStyle()).ToText(), "ab");
    // The size is no part of the variant.
    EXPECT_EQ(manager.GetUsedCharacters(*bold.TextStyle()).ToText(), "cdg");
    EXPECT_EQ(manager.GetUsedCharacters(*symbol.TextStyle()).ToText(), "ef");

    StyleHandle unused = manager.NewTextStyle();
    unused.TextStyle()->SetFontFace("Mono");
    EXPECT_TRUE(manager.GetUsedCharacters(*unused.TextStyle()).IsEmpty());
}

}  // namespace
}  // namespace kzr::Layout
