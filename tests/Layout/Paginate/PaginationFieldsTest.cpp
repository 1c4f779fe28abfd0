// Field texts as the pagination core gives them: every kind from the core's
// numbers and registries, the marks a field leaves (heading fields, a page
// count shown before it was known), what untrusted fields fall back to, the
// request to place a heading's page again, and the field in the properties
// form.
#include <gtest/gtest.h>

#include <string>

#include "Common/Exception.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Model/SimpleField.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationFields.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {
namespace {

// A field made here has no resolver; a test that needs one sets m_resolver afterwards.
FieldElement Field(Int32 kind, std::string_view own = {}, std::string_view argument = {}, UInt8 format = 0) {
    FieldElement field;
    field.m_kind = kind;
    field.m_own_text = own;
    field.m_argument = argument;
    field.m_format = format;
    return field;
}

struct FieldCase {
    const char* name;
    FieldElement field;
    const char* text;
};

// The description is declared before the core, which keeps only a pointer to it, so it is
// destroyed after the core.
TEST(PaginationFields, EveryKindReadsTheCoreOrFallsBackToItsOwnText) {
    PaginationDescription description;
    // With no expected page count there is no estimate to show, so the section pages row, which
    // has no own text either, comes out as "N".
    description.SetExpectedNumPages(0);
    PaginationContextCore core;
    core.m_description = &description;
    core.m_display_page_number = 7;
    core.m_pagination_state.m_footnote_counter = 3;
    core.m_total_page_count = 12;
    // The key is the number behind the "R" of a field's argument: "R12" finds this entry and shows
    // its text "iv", not the 4 beside it. "R13" has no entry and "Rtwelve" gives no number, so
    // both of those show their own text "see".
    core.m_reference_pages[12] = {4, "iv"};
    PaginationContext context(core);
    // A style reference keeps two things in its own text, split by a form feed: the style's name
    // and the text to fall back to. "Title" has no heading slot here, so "Title\x0Cstored" shows
    // "stored" and not the whole string.
    const FieldCase cases[] = {
        {"page number", Field(e_field_page_number, "x"), "7"},
        {"page number in its own format", Field(e_field_page_number, "", "", 2), "vii"},
        {"note number", Field(e_field_note_number, "x"), "3"},
        {"total pages known", Field(e_field_total_pages, "x"), "12"},
        {"section pages unknown", Field(e_field_section_pages), "N"},
        {"reference resolved", Field(e_field_reference, "see", "R12"), "iv"},
        {"reference not yet met", Field(e_field_reference, "see", "R13"), "see"},
        {"reference not a number", Field(e_field_reference, "see", "Rtwelve"), "see"},
        {"resolver missing", Field(e_field_resolver, "own"), "own"},
        {"style reference never met", Field(e_field_style_reference, "Title\x0Cstored"), "stored"},
        {"kind 0", Field(0, "own"), "own"},
        {"kind above 9", Field(42, "own"), "own"},
        {"negative kind", Field(-1, "own"), "own"},
    };
    // The rows share one core, so marks left by a row stay for the checks after the loop, which
    // therefore speak for the whole table.
    for (const FieldCase& c : cases) {
        EXPECT_EQ(EvaluateFieldText(c.field, context), c.text) << c.name;
    }
    // A reference shown before its target remembers the text it showed.
    EXPECT_EQ(FieldTextsOf(core).m_reference_own_texts.at(13), "see");
    EXPECT_FALSE(core.m_heading_field_mark);
    // Neither the known total of 12 nor the "N" for the section pages is an estimate, so the mark
    // stays down.
    EXPECT_FALSE(FieldTextsOf(core).m_estimated);
}

// The order of fallbacks while the total is unknown: an expected count above zero is shown as the
// estimate; without one the field's own text is shown, and "N" if that is empty too.
TEST(PaginationFields, ATotalPageCountNotYetKnownShowsTheEstimateOrN) {
    PaginationDescription description;
    PaginationContextCore core;
    core.m_description = &description;
    PaginationContext context(core);
    description.SetExpectedNumPages(0);
    EXPECT_EQ(EvaluateFieldText(Field(e_field_total_pages), context), "N");
    EXPECT_EQ(EvaluateFieldText(Field(e_field_total_pages, "?"), context), "?");
    description.SetExpectedNumPages(5);
    EXPECT_EQ(EvaluateFieldText(Field(e_field_total_pages), context), "5");
    EXPECT_TRUE(FieldTextsOf(core).m_estimated);
}

// The mark records that a text shown on the page depends on a heading. RequestHeadingReplacement
// reads it later, so a mark set too freely would have pages placed again for nothing.
TEST(PaginationFields, FieldsThatReferToHeadingsSetTheHeadingMarkAndNoOthers) {
    PaginationContextCore core;
    PaginationContext context(core);
    core.m_heading_slots["Heading1"] = "Chapter One";
    core.m_display_page_number = 1;
    // The name before the form feed is the key of the slot. Naming the style directly finds
    // "Chapter One" but leaves the mark down.
    EXPECT_EQ(EvaluateFieldText(Field(e_field_style_reference, "Heading1\x0Cstored"), context), "Chapter One");
    EXPECT_FALSE(core.m_heading_field_mark);
    EXPECT_EQ(EvaluateFieldText(Field(e_field_page_number), context), "1");
    EXPECT_FALSE(core.m_heading_field_mark);
    // A running head: "HeadLine" names the heading style.
    EXPECT_EQ(EvaluateFieldText(Field(e_field_style_reference, "HeadLine1\x0Cstored"), context), "Chapter One");
    EXPECT_TRUE(core.m_heading_field_mark);
    // A later field that does not refer to headings leaves the mark.
    EXPECT_EQ(EvaluateFieldText(Field(e_field_note_number), context), "0");
    EXPECT_TRUE(core.m_heading_field_mark);

    // A second core is needed because the mark of the first is already up and could not show
    // whether the page number raised it.
    PaginationContextCore chapters;
    PaginationContext chapter_context(chapters);
    // Chapter style 1 picks the heading text of level 1, here "2", and puts it before the page
    // number with a hyphen: "2" and 7 give "2-7". The page number now depends on a heading, so it
    // sets the mark, unlike the plain "1" above.
    chapters.CurrentSectionDescription().SetChapterStyle(1);
    chapters.m_heading_level_slots[1] = "2";
    chapters.m_display_page_number = 7;
    EXPECT_EQ(EvaluateFieldText(Field(e_field_page_number), chapter_context), "2-7");
    EXPECT_TRUE(chapters.m_heading_field_mark);
}

class TextResolver : public iFieldTextResolver {
public:
    explicit TextResolver(std::string text) : m_text(std::move(text)) {}
    // Returning true makes the evaluation take the text from here, yet it is still cleaned,
    // checked and cut before it is shown.
    bool GetText(const FieldTextState&, std::string& text) const override {
        text = m_text;
        return true;
    }
    std::string m_text;
};

// Asks for a field's text from inside a field's evaluation.
class NestingResolver : public iFieldTextResolver {
public:
    bool GetText(const FieldTextState&, std::string& text) const override {
        ++m_calls;
        text = "outer:" + EvaluateFieldText(*m_field, *m_context);
        return true;
    }
    // Both pointers are borrowed and must be set before the first evaluation, since GetText
    // dereferences them unchecked. They are set after construction because the field and its
    // resolver refer to each other.
    const FieldElement* m_field = nullptr;
    PaginationContext* m_context = nullptr;
    mutable int m_calls = 0;
};

TEST(PaginationFields, UntrustedTextsCannotMakeSignalsBadTextOrEndlessFields) {
    PaginationContextCore core;
    PaginationContext context(core);
    FieldElement field = Field(e_field_resolver, "own");
    const TextResolver controls("a\tb\fc\r\nd");
    field.m_resolver = &controls;
    // Each control character turns into one space, so the pair "\r\n" leaves two spaces between
    // "c" and "d".
    EXPECT_EQ(EvaluateFieldText(field, context), "a b c  d");
    // 0xC3 opens a two-byte UTF-8 character, but "(" cannot continue it. Such a text is dropped as
    // a whole and the field's own text is shown.
    const TextResolver broken("\xC3(");
    field.m_resolver = &broken;
    EXPECT_EQ(EvaluateFieldText(field, context), "own");
    // Cut at a character boundary: no half of the two-byte letter stays.
    std::string letters = "a";
    // The single "a" in front makes the two-byte letters end at odd lengths, so a cut at the even
    // limit would fall inside a letter. With a limit of 8, "a" and three letters fit, which is 7
    // bytes: one below the limit, as expected further down.
    for (UInt32 i = 0; i < kMaxFieldTextBytes; ++i) letters += "\xC3\xA9";
    const TextResolver longer(letters);
    field.m_resolver = &longer;
    const std::string cut = EvaluateFieldText(field, context);
    EXPECT_EQ(cut.size(), kMaxFieldTextBytes - 1);
    EXPECT_EQ(cut.substr(0, 3), "a\xC3\xA9");

    NestingResolver nesting;
    FieldElement outer = Field(e_field_resolver, "inner own");
    outer.m_resolver = &nesting;
    nesting.m_field = &outer;
    nesting.m_context = &context;
    // The resolver runs once for the outer evaluation. Its nested request for the same field does
    // not reach the resolver again but gets the own text, which ends the recursion after one
    // level.
    EXPECT_EQ(EvaluateFieldText(outer, context), "outer:inner own");
    EXPECT_EQ(nesting.m_calls, 1);
    // The flag has to be down again once the outer evaluation returns, as it lives with the core
    // and not with the single call.
    EXPECT_FALSE(FieldTextsOf(core).m_evaluating);
}

struct ReplacementCase {
    const char* name;
    bool second_placement;
    bool mark;
    Int32 outline_level;
    UInt32 flags;
    bool requested;
};

TEST(PaginationFields, AHeadingAfterAHeadingFieldAsksForItsPageOnce) {
    // The first row meets every condition: a mark, a first placement, an outline level from 0 to
    // 9, and a place outside headers and footers. Each row that expects no request breaks exactly
    // one of them.
    const ReplacementCase cases[] = {
        {"heading after a heading field", false, true, 0, 0, true},
        {"outline level 9", false, true, 9, 0, true},
        {"no heading field", false, false, 0, 0, false},
        {"already the second placement", true, true, 0, 0, false},
        {"not a heading", false, true, -1, 0, false},
        {"outline level above 9", false, true, 10, 0, false},
        {"in a header or footer", false, true, 0, PaginationContext::eHeaderFooter, false},
    };
    for (const ReplacementCase& c : cases) {
        // A fresh core for each row keeps a request raised by one row from showing up in the next.
        PaginationContextCore core;
        core.m_second_placement = c.second_placement;
        core.m_heading_field_mark = c.mark;
        PaginationContext context(core);
        context.m_flags[1] = c.flags;
        SimpleParagraphStyle style;
        style.SetOutlineLevel(c.outline_level);
        RequestHeadingReplacement(context, &style);
        EXPECT_EQ(core.m_replace_request, c.requested) << c.name;
        // Asking for the page again does not use up the mark; it stays as it was in either
        // outcome.
        EXPECT_EQ(core.m_heading_field_mark, c.mark) << c.name;
    }
}

// Builds a document with one section. Key "1" holds an element's type, "5" its children and "4"
// its text. In a paragraph the field comes second, after the run "page ", and FirstField counts on
// that; with in_paragraph false the field sits directly in the section.
std::string FieldDocument(const std::string& field, bool in_paragraph = true) {
    const std::string content = in_paragraph ? "{\"1\": 14, \"5\": [{\"1\": 7, \"4\": \"page \"}, " + field + "]}" : field;
    return "{\"1\": 8, \"5\": [{\"1\": 23, \"5\": [" + content + "]}]}";
}

// Returns null when a step of the way is missing or the second child is not a field; the kind
// check is what makes the downcast valid. The field still belongs to the document.
const SimpleField* FirstField(SimpleFlowDocument& document) {
    const iContentElement* paragraph = document.CurrentSection().FirstChild();
    const iContentNode* node = paragraph ? paragraph->AsContentNode() : nullptr;
    const iContentElement* run = node ? node->FirstChild() : nullptr;
    const iContentElement* field = run ? run->NextElement() : nullptr;
    return field && field->IsKind(TypeId::kField) ? static_cast<const SimpleField*>(field) : nullptr;
}

// The function returns void because ASSERT_NE needs that, and a failed assertion leaves only this
// helper, not the calling test.
void ExpectReferenceField(const SimpleField* field) {
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetKind(), 5);
    EXPECT_EQ(field->GetFormat(), 2);
    EXPECT_EQ(field->GetArgument(), "R12");
    EXPECT_EQ(field->GetOwnText(), "see above");
    ASSERT_NE(field->GetTextStyle(), nullptr);
    EXPECT_EQ(field->GetTextStyle()->GetFontSize(), 9);
}

TEST(PaginationFields, TheFieldIsReadAndWrittenInThePropertiesForm) {
    SimpleFlowDocument first;
    ReadFlowDocument(FieldDocument("{\"1\": 42, \"127\": 5, \"130\": 2, \"8\": \"R12\", \"4\": \"see above\","
                                   " \"3\": {\"34\": 9}}"),
                     first);
    ExpectReferenceField(FirstField(first));

    for (UInt32 flags : {0u, 1u}) {
        const std::string written = WriteFlowDocument(first, flags);
        SimpleFlowDocument second;
        ReadFlowDocument(written, second);
        // Equal texts alone would also come out if both writes lost the field, so the field itself
        // is checked as well.
        EXPECT_EQ(WriteFlowDocument(second, flags), written) << flags;
        ExpectReferenceField(FirstField(second));
    }
}

TEST(PaginationFields, ACopyKeepsTheFieldAndItsStyle) {
    SimpleFlowDocument source;
    ReadFlowDocument(FieldDocument("{\"1\": 42, \"127\": 5, \"130\": 2, \"8\": \"R12\", \"4\": \"see above\","
                                   " \"3\": {\"34\": 9}}"),
                     source);
    // CloneInto is called through a non-const pointer. The cast is valid because the document, and
    // so the field in it, is not const.
    auto* field = const_cast<SimpleField*>(FirstField(source));
    ASSERT_NE(field, nullptr);
    SimpleFlowDocument target;
    auto* paragraph = target.CurrentSection().AddChild<SimpleParagraph>(ChildPosition::End());
    const auto* copy = static_cast<const SimpleField*>(field->CloneInto(*paragraph, 0, ChildPosition::End()));
    ExpectReferenceField(copy);
    // With flags 0 the copy gets a style object of its own with the same values, while
    // kCloneSameStyle makes it point to the source's style.
    EXPECT_NE(copy->GetTextStyle(), field->GetTextStyle());
    const auto* shared = static_cast<const SimpleField*>(
        field->CloneInto(*paragraph, SimpleTextRun::kCloneSameStyle, ChildPosition::End()));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetTextStyle(), field->GetTextStyle());
    // A field is text: a paragraph holding only one has text to show.
    EXPECT_TRUE(copy->IsKind(TypeId::kTextBearing));
    // Code that looks for text to show has to ask for kTextBearing; a test for kTextRun would pass
    // over fields.
    EXPECT_FALSE(copy->IsKind(TypeId::kTextRun));
}

TEST(PaginationFields, ReadFieldsAreBoundedAndLiveInParagraphsOnly) {
    SimpleFlowDocument document;
    const std::string own(3 * SimpleField::kMaxTextBytes, 'x');
    // The kind 99 is kept as read, since evaluation falls back to the own text for kinds it does
    // not know. The format 300 does not fit a byte and becomes 0, not the 44 that dropping the
    // high bits would give. The own text is cut from three times the limit to the limit.
    ReadFlowDocument(FieldDocument("{\"1\": 42, \"127\": 99, \"130\": 300, \"4\": \"" + own + "\"}"), document);
    const SimpleField* field = FirstField(document);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetKind(), 99);
    EXPECT_EQ(field->GetFormat(), 0);
    EXPECT_EQ(field->GetOwnText().size(), SimpleField::kMaxTextBytes);

    SimpleFlowDocument outside;
    EXPECT_THROW(ReadFlowDocument(FieldDocument("{\"1\": 42, \"127\": 1}", false), outside), Common::Exception);
}

// The total is known only when the last page is laid out, so showing it from the first page on
// takes a pagination that counts beforehand. Kind 3 asks for that, kind 1 does not.
TEST(PaginationFields, OnlyATotalPagesFieldAsksForACountingPagination) {
    SimpleFlowDocument plain;
    ReadFlowDocument(FieldDocument("{\"1\": 42, \"127\": 1}"), plain);
    EXPECT_FALSE(HasTotalPagesField(plain));
    SimpleFlowDocument total;
    ReadFlowDocument(FieldDocument("{\"1\": 42, \"127\": 3}"), total);
    EXPECT_TRUE(HasTotalPagesField(total));
}

}  // namespace
}  // namespace kzr::Layout
