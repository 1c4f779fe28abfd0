/*
 * Checks how working text is prepared: cut into text and signal pieces, raised to small capitals,
 * and trimmed by rules taken from the paragraph. The cutting test passes its rules directly, while
 * the last test checks how such rules are derived from paragraph settings. Stray or incomplete
 * UTF-8 bytes appear in several inputs, because the functions have to go on past them.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/TextSignals.h"
#include "Layout/Model/WorkingTextRuns.h"

namespace kzr::Layout {

namespace {

// Flattens each piece to a string for comparison: "T:" with the text, or "S", the signal's number
// and its length in bytes. "S3:2" is signal 3 made of two bytes.
std::vector<std::string> WorkingRunsPieces(std::string_view text, SignalCutRules rules) {
    std::vector<std::string> out;
    for (const TextPiece& p : CutAtSignals(text, rules))
        out.push_back(p.signal == e_text_signal_none ? "T:" + std::string(p.text)
                                                     : "S" + std::to_string(p.signal) + ":" +
                                                           std::to_string(p.text.size()));
    return out;
}

}  // namespace

TEST(WorkingTextRuns, CutsAtSignals) {
    using V = std::vector<std::string>;
    const SignalCutRules plain{};
    const SignalCutRules justified{true, true};
    // A carriage return and line feed make one signal in either order, while a lone carriage
    // return is a different signal. Text trimmed to nothing leaves no empty piece behind.
    struct Case {
        std::string text;
        SignalCutRules rules;
        V pieces;
    } cases[] = {
        {"a\tb", plain, {"T:a", "S2:1", "T:b"}},
        {"a\r\nb", plain, {"T:a", "S3:2", "T:b"}},
        {"a\n\rb", plain, {"T:a", "S3:2", "T:b"}},
        {"a\rb", plain, {"T:a", "S5:1", "T:b"}},
        {"\f", plain, {"S4:1"}},
        {"x\xEF\xBB\xBFy", plain, {"T:x", "S7:3", "T:y"}},
        {"", plain, {}},
        {"word   \nnext  ", justified, {"T:word", "S3:1", "T:next"}},
        {"word   \nnext  ", plain, {"T:word   ", "S3:1", "T:next  "}},
        {"   \n", justified, {"S3:1"}},
        {"a  \tb", justified, {"T:a  ", "S2:1", "T:b"}},  // only breaks trim
        // A stray byte stays in the text; the walk goes on past it.
        {"\xFF\t\xEF\xBB", plain, {"T:\xFF", "S2:1", "T:\xEF\xBB"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WorkingRunsPieces(c.text, c.rules), c.pieces) << c.text;
}

// The space does not end the reduced stretch: "b c" stays one piece. Start and length count in
// `upper`, not in the source, since a replaced byte grows to three. The sizes fit four fifths,
// rounded: 11 gives 8.8, so 9.
TEST(WorkingTextRuns, SmallCapitals) {
    const SmallCapsText caps = SmallCapsStretches("Ab c");
    EXPECT_EQ(caps.upper, "AB C");
    ASSERT_EQ(caps.stretches.size(), 2u);
    EXPECT_FALSE(caps.stretches[0].reduced);
    EXPECT_EQ(caps.upper.substr(caps.stretches[1].start, caps.stretches[1].length), "B C");
    EXPECT_TRUE(caps.stretches[1].reduced);
    EXPECT_DOUBLE_EQ(SmallCapsSize(11), 9);
    EXPECT_DOUBLE_EQ(SmallCapsSize(10), 8);
    EXPECT_DOUBLE_EQ(SmallCapsSize(12.5), 10);

    // Bytes that do not decode become U+FFFD and keep their own stretch.
    const SmallCapsText bad = SmallCapsStretches("a\xFFz");
    EXPECT_EQ(bad.upper, "A\xEF\xBF\xBDZ");
    ASSERT_EQ(bad.stretches.size(), 3u);
    EXPECT_FALSE(bad.stretches[1].reduced);
    // The sharp s stays as it is. The literal is split after \x9F because the following e would be
    // read as another hex digit.
    EXPECT_EQ(UpperCaseForStyle("stra\xC3\x9F" "e \xC3\xA9"), "STRA\xC3\x9F" "E \xC3\x89");
}

// Justification 2 trims before breaks in every row. The end is kept when something follows, or
// when rule 4 meets mode 2; either value with another partner still trims.
TEST(WorkingTextRuns, TrimRulesFromTheParagraph) {
    struct Case {
        Int32 justification, rule, mode;
        bool following, before, end;
    } cases[] = {
        {2, 0, 0, false, true, true},  {2, 0, 0, true, true, false}, {2, 4, 2, false, true, false},
        {2, 4, 1, false, true, true},  {2, 3, 2, false, true, true}, {0, 0, 0, false, false, false},
        {4, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        const SignalCutRules r = SignalCutRulesFor(c.justification, c.rule, c.mode, c.following);
        EXPECT_EQ(r.trim_before_breaks, c.before) << c.justification << " " << c.rule << " " << c.mode;
        EXPECT_EQ(r.trim_at_end, c.end) << c.justification << " " << c.rule << " " << c.mode;
    }
    EXPECT_TRUE(UsesEastAsianClasses(4, true));
    EXPECT_FALSE(UsesEastAsianClasses(4, false));
    EXPECT_FALSE(UsesEastAsianClasses(2, true));
}

}  // namespace kzr::Layout
