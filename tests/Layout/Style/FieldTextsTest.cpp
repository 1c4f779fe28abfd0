// Field texts for the page being laid out: page numbers with chapter
// numbers, counts not known yet, references and style references.
#include "Layout/Style/FieldTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace kzr::Layout {
namespace {

// Answers for page 3 and refuses any other page, so one object can show both the resolved text and
// the fallback.
class FieldTextsResolver final : public iFieldTextResolver {
public:
    bool GetText(const FieldTextState& state, std::string& text) const override {
        if (state.m_page_number != 3) return false;
        text = "three";
        return true;
    }
};

TEST(FieldTextsTest, PagesAndCounts) {
    FieldTextState state;
    state.m_page_number = 7;
    state.m_chapter_level = 1;
    state.m_heading_numbers[1] = {"", "2"};
    FieldElement page{e_field_page_number, 3, {}, "x", nullptr};
    // Format 3 writes 7 as VII, and chapter level 1 puts the number of heading level 1 in front
    // with a hyphen. Looking up that number also sets m_uses_heading_fields.
    EXPECT_EQ(FieldText(page, state), "2-VII");
    EXPECT_TRUE(state.m_uses_heading_fields);
    // A negative level turns the chapter prefix off.
    state.m_chapter_level = -1;
    page.m_format = 0;
    EXPECT_EQ(FieldText(page, state), "7");

    FieldElement total{e_field_total_pages, 0, {}, "", nullptr};
    // An unknown count shows the field's own text, or "N" when that is empty. Once the count is
    // known it wins over the own text.
    EXPECT_EQ(FieldText(total, state), "N");
    total.m_own_text = "12";
    EXPECT_EQ(FieldText(total, state), "12");
    state.m_total_pages = 40;
    EXPECT_EQ(FieldText(total, state), "40");
    FieldElement section{e_field_section_pages, 0, {}, "", nullptr};
    EXPECT_EQ(FieldText(section, state), "N");
    state.m_section_pages = 5;
    // Format 4 counts in lower-case letters, so 5 becomes "e".
    section.m_format = 4;
    EXPECT_EQ(FieldText(section, state), "e");
    state.m_note_number = 2;
    EXPECT_EQ(FieldText({e_field_note_number, 0, {}, "", nullptr}, state), "2");

    FieldTextsResolver resolver;
    FieldElement resolved{e_field_resolver, 0, {}, "own", &resolver};
    EXPECT_EQ(FieldText(resolved, state), "own");
    state.m_page_number = 3;
    EXPECT_EQ(FieldText(resolved, state), "three");
    // A field kind with no rule of its own keeps its stored text.
    EXPECT_EQ(FieldText({8, 0, {}, "kept", nullptr}, state), "kept");
}

TEST(FieldTextsTest, References) {
    FieldTextState state;
    // Only number 42 is resolved. A well-formed number that is not resolved yields the stored text
    // and is remembered, negative ones included. Malformed or oversized arguments yield the same
    // text but leave no record; the long row has the value 1 and is refused for its length.
    state.m_resolved_references[42] = "page 9";
    struct Case {
        const char* argument;
        const char* expected;
        bool remembered;
    } const cases[] = {
        {"#42", "page 9", false},
        {"#17", "stored", true},
        {"#-3", "stored", true},
        {"#4x", "stored", false},
        {"#", "stored", false},
        {"", "stored", false},
        {"#99999999999", "stored", false},
        {"#000000000000000000000000000000001", "stored", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        // Emptied for each row, so the size checked below counts this row alone.
        state.m_reference_own_texts.clear();
        EXPECT_EQ(FieldText({e_field_reference, 0, c.argument, "stored", nullptr}, state), c.expected);
        EXPECT_EQ(state.m_reference_own_texts.size(), c.remembered ? 1u : 0u);
    }
}

TEST(FieldTextsTest, StyleReferences) {
    FieldTextState state;
    state.m_referenced_styles = {"Heading2", "Title"};
    state.m_heading_texts["Heading2"] = {"", "Results"};
    // The own text holds the style name, then the old text and any switches, split by form feeds.
    // "HeadLine2" and "Heading 2" both lead to the style "Heading2".
    EXPECT_EQ(FieldText({e_field_style_reference, 0, {}, "HeadLine2\x0C" "old", nullptr}, state), "Results");
    EXPECT_TRUE(state.m_uses_heading_fields);
    EXPECT_EQ(FieldText({e_field_style_reference, 0, {}, "Heading 2\x0C" "old\x0C" "\\p", nullptr}, state), "Results");
    // A style that never occurred: the text after the first separator.
    EXPECT_EQ(FieldText({e_field_style_reference, 0, {}, "Quote\x0C" "old\x0C" "\\p", nullptr}, state), "old\x0C\\p");
    // Title is a referenced style but has no text yet, which gives an empty result and not the old
    // text.
    EXPECT_EQ(FieldText({e_field_style_reference, 0, {}, "Title\x0C" "old", nullptr}, state), "");
    // The chapter number switch.
    EXPECT_EQ(FieldText({e_field_style_reference, 0, {}, "Heading 1\x0C" "old\x0C" "\\n", nullptr}, state), "old");
    // Until level 1 has a number, the number switch falls back to the old text without the switch
    // itself.
    state.m_heading_numbers[1] = {"4", ""};
    EXPECT_EQ(FieldText({e_field_style_reference, 0, {}, "Heading 1\x0C" "old\x0C" "\\n", nullptr}, state), "4");
    std::string text;
    EXPECT_FALSE(LookupStyleRefText(state, "Other", text));
}

}  // namespace
}  // namespace kzr::Layout
