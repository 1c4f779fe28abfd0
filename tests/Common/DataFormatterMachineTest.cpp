/*
 * Drives the formatter's operations by hand on prepared stacks, then checks whole Format calls on
 * stored and on compiled programs. The variable stack holds the state record at the front with a
 * parameter record above it, while the return stack carries what one operation leaves for the
 * next. PushVariables puts a parameter record in place, the operation after it consumes that
 * record and writes to the state, and MakeResult closes a section by restoring literals and
 * setting m_done. Order matters: the state goes in first, and a parameter record must lie at the
 * back when its operation runs. The later tests rely on Format rebuilding the state for a full
 * call and keeping programs in m_cache under the text of the code.
 */
#include "Common/DataFormatter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Support/ExceptionText.h"

namespace kzr::Common {
namespace {

using Variables = DataFormatter::FuncVariables;
using OperationList = DataFormatter::OperationList;
using Operation = DataFormatter::Operation;

// The machine driven by hand: a state record, then parameter records and
// return values as a compiled program would leave them.
class DataFormatterMachine : public ::testing::Test {
protected:
    // Call this on an empty variable stack. The record is appended, yet State() reads the front,
    // so a state pushed after something else would not be the one the tests look at.
    void PushState(const std::string& value, Int32 kind) {
        Variables state;
        state.m_value = value;
        state.m_type = kind;
        m_formatter.m_variable_stack.push_back(state);
    }
    // Needs a non-empty stack, since front() on an empty container is undefined. The tests call it
    // again for each access instead of keeping the reference across a push.
    Variables& State() { return m_formatter.m_variable_stack.front(); }
    void PushStr1(const std::string& text) {
        Variables record;
        record.m_str1 = text;
        m_formatter.m_variable_stack.push_back(record);
    }
    // Engages m_bool alone and leaves the other members of the return value unset, which is the
    // shape a condition or CheckNumber leaves behind.
    void PushBool(bool value) {
        DataFormatter::ReturnValue ret;
        ret.m_bool = value;
        m_formatter.m_return_stack.push(ret);
    }
    void PushString(const std::string& text) {
        DataFormatter::ReturnValue ret;
        ret.m_string = text;
        m_formatter.m_return_stack.push(ret);
    }
    // PushVariables with m_str1, then AssignResultValueAndPattrern: a program
    // step that writes a recognisable result.
    void AppendWrite(OperationList& program, const std::string& text) {
        // The record is stored inside the operation and reaches the variable stack when the
        // program runs, not while it is being built. No MakeResult is added here, so a program
        // made of this step alone leaves m_done unset.
        Variables record;
        record.m_str1 = text;
        program.PushBack(Operation(m_formatter, &DataFormatter::PushVariables, record));
        program.PushBack(Operation(m_formatter, &DataFormatter::AssignResultValueAndPattrern));
    }
    // MakeResult requires exactly one record on the variable stack. It can stand last here because
    // the write step has popped its own record by then, leaving just the state.
    OperationList WriteProgram(const std::string& text) {
        OperationList program;
        AppendWrite(program, text);
        program.PushBack(Operation(m_formatter, &DataFormatter::MakeResult));
        return program;
    }
    // EXPECT_FALSE records a failure but lets the function go on, so emptiness is tested again
    // before top(), which is undefined on an empty stack. A missing m_bool likewise fails the test
    // and then reads as false.
    bool TopBool() {
        EXPECT_FALSE(m_formatter.m_return_stack.empty());
        if (m_formatter.m_return_stack.empty()) return false;
        const auto& top = m_formatter.m_return_stack.top();
        EXPECT_TRUE(top.m_bool.has_value());
        return top.m_bool.value_or(false);
    }

    // GoogleTest builds a new fixture object for each test, so this starts with empty stacks and
    // an empty cache. An Operation made with it acts on this very object when called, so programs
    // built by the helpers belong to m_formatter and not to another formatter.
    DataFormatter m_formatter;
};

// The regex forms differ from the plain ones where the character has a meaning in a regular
// expression: an unescaped "." would match any character, while "," stands for itself.
TEST_F(DataFormatterMachine, ConstructionSetsSeparatorsAndEnglishNames) {
    EXPECT_EQ(m_formatter.m_decimal_separator, ".");
    EXPECT_EQ(m_formatter.m_decimal_separator_regex, "\\.");
    EXPECT_EQ(m_formatter.m_thousands_separator, ",");
    EXPECT_EQ(m_formatter.m_thousands_separator_regex, ",");
    EXPECT_EQ(m_formatter.m_locale, "");
    EXPECT_TRUE(m_formatter.m_cache.empty());
    EXPECT_TRUE(m_formatter.m_variable_stack.empty());
    EXPECT_TRUE(m_formatter.m_return_stack.empty());
    EXPECT_EQ(m_formatter.m_days,
              (std::vector<std::string>{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                        "Saturday"}));
    EXPECT_EQ(m_formatter.m_days_short,
              (std::vector<std::string>{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}));
    EXPECT_EQ(m_formatter.m_months,
              (std::vector<std::string>{"January", "February", "March", "April", "May", "June", "July", "August",
                                        "September", "October", "November", "December"}));
    EXPECT_EQ(m_formatter.m_months_short, (std::vector<std::string>{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                                                    "Aug", "Sep", "Oct", "Nov", "Dec"}));
}

// ---- Conditions ----

TEST_F(DataFormatterMachine, PositionalConditionsReadTheWholeValueText) {
    // The three flags are the expected answers of Condition1 (> 0), Condition2 (>= 0) and
    // Condition3 (< 0).
    struct Case {
        const char* value;
        Int32 kind;
        bool greater, not_below, below;
    };
    // The rows fix how the text is read. Leading space is accepted (" 5") but trailing space is
    // not ("5 "), and "12abc" counts as no number instead of 12. A text that does not read, and
    // "nan", make all three conditions false, so "not below zero" is not the same as "not (below
    // zero)". "-0" equals zero and satisfies >= 0 alone. With kind 2 or 3 the answers are false
    // even for "5", because the number kind 1 is required.
    const Case cases[] = {
        {"0", 1, false, true, false},     {"-0.5", 1, false, false, true}, {" 5", 1, true, true, false},
        {"5 ", 1, false, false, false},   {"abc", 1, false, false, false}, {"12abc", 1, false, false, false},
        {"1e3", 1, true, true, false},    {"inf", 1, true, true, false},   {"-inf", 1, false, false, true},
        {"nan", 1, false, false, false},  {"5", 2, false, false, false},   {"-5", 2, false, false, false},
        {"0", 3, false, false, false},    {"-0", 1, false, true, false},
    };
    using Fn = void (*)(DataFormatter&);
    // The order must match expected[] below, since the same index picks the function and its
    // answer.
    const Fn conditions[] = {&DataFormatter::Condition1, &DataFormatter::Condition2, &DataFormatter::Condition3};
    for (const Case& c : cases) {
        const bool expected[] = {c.greater, c.not_below, c.below};
        for (int i = 0; i < 3; ++i) {
            // A new formatter per condition keeps earlier results off the return stack, so the
            // size check proves that one condition pushes exactly one value, also when the answer
            // is false.
            DataFormatter f;
            Variables state;
            state.m_value = c.value;
            state.m_type = c.kind;
            f.m_variable_stack.push_back(state);
            conditions[i](f);
            ASSERT_EQ(f.m_return_stack.size(), 1u);
            const auto& top = f.m_return_stack.top();
            EXPECT_EQ(top.m_bool, std::optional<bool>(expected[i]))
                << "Condition" << (i + 1) << " value '" << c.value << "' kind " << c.kind;
            EXPECT_FALSE(top.m_string || top.m_is_number || top.m_is_date);
            EXPECT_EQ(f.m_variable_stack.size(), 1u);
        }
    }
}

TEST_F(DataFormatterMachine, KindConditionsIgnoreTheValueText) {
    struct Case {
        const char* value;
        Int32 kind;
        bool any_number, date;
    };
    const Case cases[] = {{"abc", 1, true, false}, {"5", 1, true, false}, {"5", 2, false, true},
                          {"abc", 2, false, true}, {"5", 3, false, false}, {"5", 5, false, false}};
    for (const Case& c : cases) {
        DataFormatter f;
        Variables state;
        state.m_value = c.value;
        state.m_type = c.kind;
        f.m_variable_stack.push_back(state);
        // Both results are pushed before either is read, so they come off in reverse: the top
        // belongs to Condition6 and the one below it to Condition4.
        DataFormatter::Condition4(f);
        DataFormatter::Condition6(f);
        ASSERT_EQ(f.m_return_stack.size(), 2u);
        EXPECT_EQ(f.m_return_stack.top().m_bool, std::optional<bool>(c.date)) << c.kind;
        f.m_return_stack.pop();
        EXPECT_EQ(f.m_return_stack.top().m_bool, std::optional<bool>(c.any_number)) << c.kind;
    }
}

TEST_F(DataFormatterMachine, TestValueKindEngagesOnlyTheMatchingFlag) {
    // Kinds 3, 0 and -1 still push a value, one with nothing engaged. FinalGeneralCode relies on
    // that, because it pops one return value whichever kind the state has.
    for (Int32 kind : {1, 2, 3, 0, -1}) {
        DataFormatter f;
        Variables state;
        state.m_type = kind;
        f.m_variable_stack.push_back(state);
        DataFormatter::TestValueKind(f);
        ASSERT_EQ(f.m_return_stack.size(), 1u);
        const auto& top = f.m_return_stack.top();
        EXPECT_EQ(top.m_is_number, kind == 1 ? std::optional<bool>(true) : std::nullopt) << kind;
        EXPECT_EQ(top.m_is_date, kind == 2 ? std::optional<bool>(true) : std::nullopt) << kind;
        EXPECT_FALSE(top.m_bool || top.m_string);
    }
}

TEST_F(DataFormatterMachine, CheckNumberRequiresANumberAfterTrimmingSpaces) {
    // Success is reported as m_bool false, not true; failure is an exception. A caller must
    // therefore not take the false for a failed check. Spaces on both sides are accepted here,
    // unlike in the positional conditions, where "5 " is refused.
    for (const char* value : {" 12 ", "12", "-0.5", "1e3"}) {
        DataFormatter f;
        Variables state;
        state.m_value = value;
        state.m_type = 3;  // the kind is not looked at
        f.m_variable_stack.push_back(state);
        DataFormatter::CheckNumber(f);
        ASSERT_EQ(f.m_return_stack.size(), 1u) << value;
        EXPECT_EQ(f.m_return_stack.top().m_bool, std::optional<bool>(false)) << value;
        EXPECT_EQ(f.m_variable_stack.front().m_value, value);  // the text is not rewritten
    }
    // "12\t" shows that the trimming covers spaces and not other white space, and "12 5" that an
    // inner space is not skipped. Kind 1 does not help: the text itself has to read completely.
    for (const char* value : {"12abc", "abc", "12 5", "12\t"}) {
        DataFormatter f;
        Variables state;
        state.m_value = value;
        state.m_type = 1;
        f.m_variable_stack.push_back(state);
        const support::ExceptionReport report = support::CatchReport([&] { DataFormatter::CheckNumber(f); });
        EXPECT_TRUE(report.thrown) << value;
        EXPECT_EQ(report.message, "Cannot convert from string to double") << value;
        EXPECT_TRUE(f.m_return_stack.empty()) << value;
    }
}

// ---- Section control ----

TEST_F(DataFormatterMachine, FinalSectionCodeRunsTheProgramOnlyWhenTheConditionHolds) {
    // Condition1 asks for a value above zero, so "-3" must leave the state untouched and "3" must
    // run the program. The stacks are emptied by hand for each value because m_formatter is shared
    // by both rounds.
    for (const char* value : {"-3", "3"}) {
        DataFormatter& f = m_formatter;
        f.m_variable_stack.clear();
        f.m_return_stack = {};
        PushState(value, 1);
        // A marker text that tells "the program did not run" from "the program wrote an empty
        // result".
        State().m_result = "before";
        Variables section;
        section.m_codes = WriteProgram("ran");
        section.m_condition = Operation(f, &DataFormatter::Condition1);
        f.m_variable_stack.push_back(section);
        DataFormatter::FinalSectionCode(f);
        ASSERT_EQ(f.m_variable_stack.size(), 1u) << value;  // the record is consumed either way
        const bool applies = std::string(value) == "3";
        EXPECT_EQ(State().m_result, applies ? "ran" : "before");
        EXPECT_EQ(State().m_done, applies ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(TopBool(), applies);  // the condition's result stays on the return stack
    }
}

// With m_condition unset nothing is evaluated, so neither the unreadable text nor the kind 7 stops
// the section, and no boolean is left on the return stack.
TEST_F(DataFormatterMachine, FinalSectionCodeWithoutConditionAlwaysRuns) {
    PushState("abc", 7);
    Variables section;
    section.m_codes = WriteProgram("text only");
    m_formatter.m_variable_stack.push_back(section);
    DataFormatter::FinalSectionCode(m_formatter);
    EXPECT_EQ(State().m_result, "text only");
    EXPECT_EQ(State().m_pattern, "text only");
    EXPECT_TRUE(m_formatter.m_return_stack.empty());
}

TEST_F(DataFormatterMachine, FirstApplyingSectionWinsAndLaterSectionsArePassedOver) {
    // Three sections as a compiled code lays them out: > 0, < 0, any number.
    PushState("-2", 1);
    // For "-2" the first section's condition is false and its record is dropped. The second holds,
    // writes "negative" and sets m_done. PushVariables then still pushes the third record, as it
    // makes no done check, but FinalSectionCode returns at once. That leaves two variable records
    // (state and third section) and two return values (false, then true), because Condition4 did
    // not run.
    OperationList program;
    const char* texts[] = {"positive", "negative", "zero"};
    const Operation::Plain conditions[] = {&DataFormatter::Condition1, &DataFormatter::Condition3,
                                           &DataFormatter::Condition4};
    for (int i = 0; i < 3; ++i) {
        Variables section;
        section.m_codes = WriteProgram(texts[i]);
        section.m_condition = Operation(m_formatter, conditions[i]);
        program.PushBack(Operation(m_formatter, &DataFormatter::PushVariables, section));
        program.PushBack(Operation(m_formatter, &DataFormatter::FinalSectionCode));
    }
    for (const Operation& op : program) op();
    EXPECT_EQ(State().m_result, "negative");
    // The third section's record was pushed after done and stays unread.
    EXPECT_EQ(m_formatter.m_variable_stack.size(), 2u);
    EXPECT_EQ(m_formatter.m_return_stack.size(), 2u);
}

// A default-constructed Operation has no function behind it. Calling it must raise an exception,
// so a program with a hole in it stops instead of passing over the step.
TEST_F(DataFormatterMachine, AnEmptyOperationSlotEndsTheRun) {
    PushState("1", 1);
    Variables section;
    OperationList codes;
    codes.PushBack(Operation());
    section.m_codes = codes;
    m_formatter.m_variable_stack.push_back(section);
    EXPECT_TRUE(support::CatchReport([&] { DataFormatter::FinalSectionCode(m_formatter); }).thrown);
}

// The record pushed by TestValueKind selects the branch: is-number runs m_switch1, is-date runs
// m_switch2, and with neither flag the earlier m_result stays. For kind 3 the result is therefore
// still "pattern".
TEST_F(DataFormatterMachine, FinalGeneralCodeChoosesTheBranchByValueKind) {
    for (Int32 kind : {1, 2, 3}) {
        DataFormatter& f = m_formatter;
        f.m_variable_stack.clear();
        f.m_return_stack = {};
        PushState("45000", kind);
        State().m_result = "pattern";
        // This lies below the record of TestValueKind. Finding it alone at the end proves that
        // FinalGeneralCode pops exactly one return value, and that the branch leaves nothing
        // extra.
        PushBool(true);  // an earlier condition's result underneath
        DataFormatter::TestValueKind(f);
        Variables general;
        OperationList number_branch, date_branch;
        AppendWrite(number_branch, "number");
        AppendWrite(date_branch, "date");
        general.m_switch1 = number_branch;
        general.m_switch2 = date_branch;
        f.m_variable_stack.push_back(general);
        DataFormatter::FinalGeneralCode(f);
        EXPECT_EQ(State().m_result, kind == 1 ? "number" : kind == 2 ? "date" : "pattern") << kind;
        EXPECT_EQ(f.m_variable_stack.size(), 1u) << kind;
        ASSERT_EQ(f.m_return_stack.size(), 1u) << kind;  // only its own record went
        EXPECT_TRUE(TopBool());
    }
}

// The boolean must be on the return stack before the call, since its presence is a precondition,
// but its value does not steer anything here: the program runs although it is false. Both the
// boolean and the parameter record are gone afterwards.
TEST_F(DataFormatterMachine, FinalNumberCodeDropsTheCheckResultAndRunsTheProgram) {
    PushState("12", 1);
    PushBool(false);  // what CheckNumber leaves
    Variables number;
    OperationList codes;
    AppendWrite(codes, "laid out");
    number.m_codes = codes;
    m_formatter.m_variable_stack.push_back(number);
    DataFormatter::FinalNumberCode(m_formatter);
    EXPECT_EQ(State().m_result, "laid out");
    EXPECT_EQ(m_formatter.m_variable_stack.size(), 1u);
    EXPECT_TRUE(m_formatter.m_return_stack.empty());
}

// ---- Results ----

TEST_F(DataFormatterMachine, AssignResultValueTakesTheTopText) {
    // Two texts are pushed to show that one call takes one value. The pattern stays empty because
    // this operation writes m_result alone, in contrast to AssignResultValueAndPattrern.
    PushState("v", 1);
    PushString("under");
    PushString("top");
    DataFormatter::AssignResultValue(m_formatter);
    EXPECT_EQ(State().m_result, "top");
    EXPECT_EQ(State().m_pattern, "");
    ASSERT_EQ(m_formatter.m_return_stack.size(), 1u);
    EXPECT_EQ(m_formatter.m_return_stack.top().m_string, std::optional<std::string>("under"));
}

TEST_F(DataFormatterMachine, ReplaceTextCopiesTheValueLiterally) {
    struct Case {
        const char* pattern;
        const char* value;
        const char* text;
    };
    // "$1", "$&", "$0" and the backslash have a meaning in regex replacement texts. The value is
    // user data, so it has to arrive unchanged, and at each "@" of the pattern, not just the
    // first. An empty value simply removes the placeholder.
    const Case cases[] = {{"Total: @ (@)", "x$1", "Total: x$1 (x$1)"},
                          {"no placeholder", "v", "no placeholder"},
                          {"@", "a\\b$&$0", "a\\b$&$0"},
                          {"[@]", "", "[]"}};
    for (const Case& c : cases) {
        DataFormatter f;
        Variables state;
        state.m_value = c.value;
        f.m_variable_stack.push_back(state);
        Variables record;
        record.m_str1 = c.pattern;
        f.m_variable_stack.push_back(record);
        DataFormatter::ReplaceText(f);
        EXPECT_EQ(f.m_variable_stack.size(), 1u);
        ASSERT_EQ(f.m_return_stack.size(), 1u);
        EXPECT_EQ(f.m_return_stack.top().m_string, std::optional<std::string>(c.text)) << c.pattern;
        EXPECT_EQ(f.m_variable_stack.front().m_result, "");  // AssignResultValue's job
    }
}

TEST_F(DataFormatterMachine, AssignResultColorTakesTheLastMatchingRow) {
    struct Case {
        std::optional<std::string> names;
        std::optional<UInt32> color;
    };
    // Colours have the alpha byte on top, then red, green and blue, so opaque red is 0xFFFF0000.
    // Names match in either letter case and also inside a longer word. When several match, the
    // order of the colour table decides and not the order in the text: "black red" gives black
    // although red stands last, and "Redblue" gives blue.
    const Case cases[] = {
        {std::string("Red"), 0xFFFF0000u},     {std::string("BLUE"), 0xFF0000FFu},
        {std::string("Black"), 0xFF000000u},   {std::string("green"), 0xFF00FF00u},
        {std::string("White"), 0xFFFFFFFFu},   {std::string("mAgEnTa"), 0xFFFF00FFu},
        {std::string("Yellow"), 0xFFFFFF00u},  {std::string("Cyan"), 0xFF00FFFFu},
        {std::string("Gold"), std::nullopt},   {std::string("black red"), 0xFF000000u},
        {std::string("Redblue"), 0xFF0000FFu}, {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        DataFormatter f;
        f.m_variable_stack.emplace_back();
        Variables record;
        record.m_str1 = c.names;
        f.m_variable_stack.push_back(record);
        DataFormatter::AssignResultColor(f);
        EXPECT_EQ(f.m_variable_stack.size(), 1u);
        EXPECT_EQ(f.m_variable_stack.front().m_color, c.color) << c.names.value_or("(none)");
    }
    // No hit leaves an earlier colour as it was.
    DataFormatter f;
    // Starts the state with a colour that is not in the table, so the check can tell "left alone"
    // from both "reset" and "set".
    f.m_variable_stack.emplace_back();
    f.m_variable_stack.front().m_color = 0xFF123456u;
    Variables record;
    record.m_str1 = "Gold";
    f.m_variable_stack.push_back(record);
    DataFormatter::AssignResultColor(f);
    EXPECT_EQ(f.m_variable_stack.front().m_color, std::optional<UInt32>(0xFF123456u));
}

// The number of "$" inside the brackets is the literal's position counted from one: "[$]" is
// literal 0 and "[$$]" literal 1. A marker past the end of the list becomes a single "$", as
// "[$$$$]" does with three literals. Brackets holding anything other than "$" are copied with
// their content, which keeps codes such as "[h]" and "[Red]" for other steps.
TEST_F(DataFormatterMachine, RestoreLiteralsReplacesNumberedMarkers) {
    DataFormatter::TextList literals;
    literals.PushBack("a");
    literals.PushBack("b");
    literals.PushBack("");
    struct Case {
        const char* text;
        const char* restored;
    };
    const Case cases[] = {
        {"[$]x[$$]", "axb"},
        {"[$$$$]", "$"},          // past the last literal
        {"[$$$]|", "|"},          // an empty literal
        {"[Red]0[]", "[Red]0[]"}, // not markers
        {"[h]:mm", "[h]:mm"},
        {"[$a]", "[$a]"},
        {"[[$]", "[[$]"},         // the first "[" starts a bracket holding "[$"
        {"[$]]", "a]"},
        {"[$][", "a["},
        {"[$$", "[$$"},
        {"", ""},
        {"plain", "plain"},
        {"[$-409]", "[$-409]"},
        {"x[$$]y[$]z", "xbyaz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataFormatter::RestoreLiterals(c.text, literals), c.restored) << c.text;
    EXPECT_EQ(DataFormatter::RestoreLiterals("[$]", DataFormatter::TextList()), "$");
}

TEST_F(DataFormatterMachine, RestoreLiteralsStaysLinearOnLongBracketRuns) {
    // A value text full of "[" without a closing "]" after them.
    DataFormatter::TextList literals;
    // The text is a marker, a stray "]", 1048576 opening brackets and a last marker. Searching
    // again for a "]" from each "[" would take around half a trillion steps, so a scan that is not
    // linear shows up as a test that hardly ends; no time limit is asserted. The second text has
    // no "]" at all, where such a search would run to the end each time.
    literals.PushBack("L");
    const std::string text = "[$]]" + std::string(1 << 20, '[') + "[$]";
    const std::string restored = DataFormatter::RestoreLiterals(text, literals);
    // The run's first "[" opens a bracket that ends at the last marker's "]".
    EXPECT_EQ(restored, "L]" + std::string(1 << 20, '[') + "[$]");
    const std::string open_only(1 << 20, '[');
    EXPECT_EQ(DataFormatter::RestoreLiterals(open_only, literals), open_only);
}

TEST_F(DataFormatterMachine, MakeResultRestoresResultAndPatternAndMarksDone) {
    // Result and pattern carry different markers, so the test shows that both are restored from
    // the same literal list. "[Red]" and "[]" in the pattern are not markers and stay.
    PushState("v", 1);
    State().m_literals.PushBack("a");
    State().m_literals.PushBack("b");
    State().m_result = "[$]x[$$]";
    State().m_pattern = "[$$]0[Red][]";
    DataFormatter::MakeResult(m_formatter);
    EXPECT_EQ(State().m_result, "axb");
    EXPECT_EQ(State().m_pattern, "b0[Red][]");
    EXPECT_EQ(State().m_done, std::optional<bool>(true));
    EXPECT_TRUE(DataFormatter::IsDone(m_formatter));
}

// ---- Done check and preconditions ----

TEST_F(DataFormatterMachine, EveryOperationButFinalGeneralCodeIsSkippedOnceDone) {
    // The table leaves out FinalGeneralCode, which has its own test below, and PushVariables,
    // which takes a record and pushes it even after done.
    struct Case {
        const char* name;
        Operation::Plain op;
    };
    const Case cases[] = {
        {"Condition1", &DataFormatter::Condition1},
        {"Condition2", &DataFormatter::Condition2},
        {"Condition3", &DataFormatter::Condition3},
        {"Condition4", &DataFormatter::Condition4},
        {"Condition6", &DataFormatter::Condition6},
        {"TestValueKind", &DataFormatter::TestValueKind},
        {"CheckNumber", &DataFormatter::CheckNumber},
        {"FinalSectionCode", &DataFormatter::FinalSectionCode},
        {"FinalNumberCode", &DataFormatter::FinalNumberCode},
        {"AssignResultValue", &DataFormatter::AssignResultValue},
        {"AssignResultValueAndPattrern", &DataFormatter::AssignResultValueAndPattrern},
        {"AssignResultColor", &DataFormatter::AssignResultColor},
        {"ReplaceText", &DataFormatter::ReplaceText},
        {"MakeResult", &DataFormatter::MakeResult},
    };
    for (const Case& c : cases) {
        DataFormatter f;
        Variables state;
        state.m_value = "abc";  // not a number: CheckNumber would fail if it read it
        state.m_type = 1;
        state.m_result = "[$]done";
        state.m_pattern = "[$]pattern";
        state.m_literals.PushBack("L");
        state.m_done = true;
        f.m_variable_stack.push_back(state);
        // The records are filled so that an operation that failed to stop would leave a trace:
        // "Red" would set a colour, "@" would be replaced, and the return value offers both a
        // boolean and a text to pop. MakeResult also shows the order of the checks, because two
        // records break its precondition and yet nothing is thrown: done is tested first.
        Variables record;
        record.m_str1 = "Red @";
        record.m_codes = OperationList();
        f.m_variable_stack.push_back(record);
        DataFormatter::ReturnValue ret;
        ret.m_bool = true;
        ret.m_string = "returned";
        f.m_return_stack.push(ret);

        c.op(f);
        ASSERT_EQ(f.m_variable_stack.size(), 2u) << c.name;
        ASSERT_EQ(f.m_return_stack.size(), 1u) << c.name;
        const Variables& after = f.m_variable_stack.front();
        EXPECT_EQ(after.m_result, "[$]done") << c.name;
        EXPECT_EQ(after.m_pattern, "[$]pattern") << c.name;
        EXPECT_FALSE(after.m_color) << c.name;
        EXPECT_EQ(f.m_variable_stack.back().m_str1, std::optional<std::string>("Red @")) << c.name;
        EXPECT_EQ(f.m_return_stack.top().m_string, std::optional<std::string>("returned")) << c.name;
    }
}

TEST_F(DataFormatterMachine, FinalGeneralCodeRunsEvenWhenDone) {
    // Although m_done is set, the return value and the parameter record are both popped. Neither
    // branch runs, as the return value has no flag engaged.
    PushState("1", 3);
    State().m_done = true;
    DataFormatter::ReturnValue ret;  // what TestValueKind pushes for kind 3
    m_formatter.m_return_stack.push(ret);
    Variables general;
    general.m_switch1 = OperationList();
    general.m_switch2 = OperationList();
    m_formatter.m_variable_stack.push_back(general);
    DataFormatter::FinalGeneralCode(m_formatter);
    EXPECT_EQ(m_formatter.m_variable_stack.size(), 1u);
    EXPECT_TRUE(m_formatter.m_return_stack.empty());
}

TEST_F(DataFormatterMachine, BrokenPreconditionsReportTheirConditionText) {
    // Each case sets up the stacks just short of what the operation needs.
    struct Case {
        const char* function;
        Operation::Plain op;
        std::function<void(DataFormatter&)> setup;
        const char* condition;
    };
    // The setups give the stacks different depths: a state alone lacks the parameter record, and a
    // state with an empty record has the depth but not the member the operation reads.
    const auto state_only = [](DataFormatter& f) { f.m_variable_stack.emplace_back(); };
    const auto with_empty_record = [](DataFormatter& f) {
        f.m_variable_stack.emplace_back();
        f.m_variable_stack.emplace_back();
    };
    const auto nothing = [](DataFormatter&) {};
    // These strings repeat the checked expressions character for character, since the report
    // carries the expression's own text. Rewording or reformatting such a check in the formatter
    // means changing the string here too.
    const char* const kStr1 = "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1";
    const char* const kSize1 = "object.m_variable_stack.size() >= 1";
    const char* const kNumber =
        "!object.m_return_stack.empty() && object.m_return_stack.top().m_bool && "
        "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes";
    const char* const kResult =
        "!object.m_return_stack.empty() && object.m_return_stack.top().m_string && "
        "object.m_variable_stack.size() >= 1";
    const char* const kSection = "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes";
    const char* const kGeneral =
        "object.m_variable_stack.back().m_switch1 && object.m_variable_stack.back().m_switch2";
    const Case cases[] = {
        {"Condition1", &DataFormatter::Condition1, nothing, kSize1},
        {"Condition2", &DataFormatter::Condition2, nothing, kSize1},
        {"Condition3", &DataFormatter::Condition3, nothing, kSize1},
        {"Condition4", &DataFormatter::Condition4, nothing, kSize1},
        {"Condition6", &DataFormatter::Condition6, nothing, kSize1},
        {"FinalSectionCode", &DataFormatter::FinalSectionCode, state_only, kSection},
        {"FinalSectionCode", &DataFormatter::FinalSectionCode, with_empty_record, kSection},
        {"FinalSectionCode", &DataFormatter::FinalSectionCode,
         [](DataFormatter& f) {
             // The condition pushes a value without m_bool.
             f.m_variable_stack.emplace_back();
             Variables section;
             section.m_codes = OperationList();
             // TestValueKind does not engage m_bool, so the section record itself is complete and
             // the failure comes from the second check, the one made after the condition has run.
             section.m_condition = Operation(f, &DataFormatter::TestValueKind);
             f.m_variable_stack.push_back(section);
         },
         "!object.m_return_stack.empty() && object.m_return_stack.top().m_bool"},
        {"FinalGeneralCode", &DataFormatter::FinalGeneralCode, nothing, kGeneral},
        {"FinalGeneralCode", &DataFormatter::FinalGeneralCode,
         [](DataFormatter& f) {
             f.m_variable_stack.emplace_back();
             Variables general;
             general.m_switch1 = OperationList();
             f.m_variable_stack.push_back(general);
         },
         kGeneral},
        {"FinalNumberCode", &DataFormatter::FinalNumberCode, with_empty_record, kNumber},
        {"FinalNumberCode", &DataFormatter::FinalNumberCode,
         [](DataFormatter& f) {
             f.m_variable_stack.emplace_back();
             DataFormatter::ReturnValue ret;
             ret.m_bool = false;
             f.m_return_stack.push(ret);
             f.m_variable_stack.emplace_back();  // no m_codes
         },
         kNumber},
        {"AssignResultValue", &DataFormatter::AssignResultValue, state_only, kResult},
        {"AssignResultValue", &DataFormatter::AssignResultValue,
         [](DataFormatter& f) {
             DataFormatter::ReturnValue ret;
             ret.m_string = "x";
             f.m_return_stack.push(ret);
         },
         kResult},
        {"AssignResultValueAndPattrern", &DataFormatter::AssignResultValueAndPattrern, with_empty_record, kStr1},
        {"AssignResultValueAndPattrern", &DataFormatter::AssignResultValueAndPattrern, state_only, kStr1},
        {"AssignResultColor", &DataFormatter::AssignResultColor, state_only, "object.m_variable_stack.size() > 1"},
        {"ReplaceText", &DataFormatter::ReplaceText, with_empty_record, kStr1},
        {"MakeResult", &DataFormatter::MakeResult, with_empty_record, "object.m_variable_stack.size() == 1"},
        {"MakeResult", &DataFormatter::MakeResult, nothing, "object.m_variable_stack.size() == 1"},
    };
    for (const Case& c : cases) {
        DataFormatter f;
        c.setup(f);
        // Taken after the setup and before the call, so that the comparison below measures the
        // operation alone.
        const auto sizes = std::make_pair(f.m_variable_stack.size(), f.m_return_stack.size());
        const support::ExceptionReport report = support::CatchReport([&] { c.op(f); });
        ASSERT_TRUE(report.thrown) << c.function << ": " << c.condition;
        EXPECT_EQ(report.message, c.condition) << c.function;
        EXPECT_EQ(report.condition, c.condition) << c.function;
        EXPECT_EQ(report.function, c.function);
        EXPECT_EQ(report.file, "DataFormatter") << c.function;  // the report keeps the last path part
        // FinalSectionCode is left out because it runs its condition between its two checks. In
        // the TestValueKind case above a return value has already been pushed when the second
        // check fails, so the sizes differ.
        if (c.op != &DataFormatter::FinalSectionCode) {
            // Nothing of the operation's own happened before the check.
            EXPECT_EQ(std::make_pair(f.m_variable_stack.size(), f.m_return_stack.size()), sizes) << c.function;
        }
    }
}

// ---- Format ----

// A cache entry made by hand, as the compiler would leave it for a code with
// one literal-only section: the section's program writes the marked text.
void MachineStoreLiteralSection(DataFormatter& f, const std::string& code, const std::string& marked,
                                const std::vector<std::string>& literals) {
    // Two programs are nested. The outer one, which Format runs, pushes a section record and calls
    // FinalSectionCode; the inner one travels in that record's m_codes and writes the text. There
    // is no step for the state record, because Format supplies it with the current value. The
    // operations are bound to f, so the entry is usable in the cache of f alone. An entry already
    // stored under the same code is replaced.
    OperationList section;
    Variables write;
    write.m_str1 = marked;
    section.PushBack(Operation(f, &DataFormatter::PushVariables, write));
    section.PushBack(Operation(f, &DataFormatter::AssignResultValueAndPattrern));
    section.PushBack(Operation(f, &DataFormatter::MakeResult));
    Variables final_section;
    final_section.m_codes = section;
    DataFormatter::CompiledFormat compiled;
    compiled.m_codes.PushBack(Operation(f, &DataFormatter::PushVariables, final_section));
    compiled.m_codes.PushBack(Operation(f, &DataFormatter::FinalSectionCode));
    for (const std::string& literal : literals) compiled.m_literals.PushBack(literal);
    f.m_cache[code] = compiled;
}

// "General" in any letter case and "@" return the value text directly for the kinds listed. One
// record is placed on each stack beforehand: a size of one afterwards shows that the call neither
// cleared nor used them. The locale is taken over even so, and no program is cached.
TEST_F(DataFormatterMachine, FormatShortcutLeavesTheMachineAlone) {
    struct Case {
        Int32 kind;
        const char* code;
    };
    const Case cases[] = {{1, "General"}, {1, "general"}, {1, "GENERAL"}, {1, "gEnErAl"},
                          {1, "@"},       {5, "@"},       {5, "General"}};
    for (const Case& c : cases) {
        DataFormatter f;
        f.m_variable_stack.emplace_back();  // left from an earlier call
        f.m_return_stack.emplace();
        const DataFormatter::FormatResult r = f.Format("12.5", c.kind, c.code, "de-DE");
        EXPECT_EQ(r.m_text, "12.5") << c.code;
        EXPECT_EQ(r.m_pattern, "");
        EXPECT_FALSE(r.m_color);
        EXPECT_EQ(f.m_locale, "de-DE");
        EXPECT_EQ(f.m_variable_stack.size(), 1u) << c.code;
        EXPECT_EQ(f.m_return_stack.size(), 1u) << c.code;
        EXPECT_TRUE(f.m_cache.empty());
    }
}

// Unlike the shortcut above, an empty code does reset both stacks, so the leftover records must be
// gone. It returns before anything is compiled or cached, and the value is not read as a number:
// "abc 1.5" comes back for kind 1 as well.
TEST_F(DataFormatterMachine, FormatEmptyCodeGivesTheValueForEveryKind) {
    for (Int32 kind : {1, 2, 3, 5, 0}) {
        DataFormatter f;
        f.m_variable_stack.emplace_back();
        f.m_return_stack.emplace();
        const DataFormatter::FormatResult r = f.Format("abc 1.5", kind, "", "");
        EXPECT_EQ(r.m_text, "abc 1.5") << kind;
        EXPECT_EQ(r.m_pattern, "");
        EXPECT_FALSE(r.m_color);
        EXPECT_TRUE(f.m_variable_stack.empty()) << kind;  // reset, as on every full call
        EXPECT_TRUE(f.m_return_stack.empty()) << kind;
        EXPECT_TRUE(f.m_cache.empty());
    }
}

TEST_F(DataFormatterMachine, FormatRefusesCodesLongerThan4096Bytes) {
    // The limit is inclusive. The 4096-byte code has a hand-made entry, so getting "stored" back
    // shows that the length check let it through, without involving the compiler. With one byte
    // more the call throws and leaves no cache entry.
    const std::string longest(4096, 'x');
    MachineStoreLiteralSection(m_formatter, longest, "stored", {});
    EXPECT_EQ(m_formatter.Format("1", 1, longest, "").m_text, "stored");
    const std::string too_long(4097, 'x');
    EXPECT_EQ(support::MessageOf([&] { m_formatter.Format("1", 1, too_long, ""); }),
              "Format code longer than 4096 bytes");
    EXPECT_EQ(m_formatter.m_cache.size(), 1u);
    EXPECT_EQ(m_formatter.m_cache.count(too_long), 0u);
}

TEST_F(DataFormatterMachine, FormatCacheHitCopiesLiteralsAndRunsTheStoredProgram) {
    // The markers name literals "A" and "B", so the result can be "A-B" only if Format copied the
    // entry's literals into the state before running the program. Value and kind come from the
    // call and not from the entry, which is what lets one program serve different values.
    MachineStoreLiteralSection(m_formatter, "code", "[$]-[$$]", {"A", "B"});
    for (Int32 kind : {1, 2, 3}) {
        const DataFormatter::FormatResult r = m_formatter.Format("v", kind, "code", "");
        EXPECT_EQ(r.m_text, "A-B") << kind;
        EXPECT_EQ(r.m_pattern, "A-B");
        EXPECT_FALSE(r.m_color);
        ASSERT_FALSE(m_formatter.m_variable_stack.empty());
        const Variables& state = m_formatter.m_variable_stack.front();
        EXPECT_EQ(state.m_value, "v");
        EXPECT_EQ(state.m_type, kind);
        ASSERT_EQ(state.m_literals.size(), 2u);
        EXPECT_EQ(state.m_literals[1], "B");
    }
    EXPECT_EQ(m_formatter.m_cache.size(), 1u);
    // The key is the code's bytes: another spelling is another entry.
    EXPECT_EQ(m_formatter.m_cache.count("CODE"), 0u);
}

// Both have the signature of an operation and can therefore stand in a program as a step that
// fails in a chosen way.
void MachineThrowRuntimeError(DataFormatter&) { throw std::runtime_error("complexity exceeded"); }
void MachineThrowOutOfRange(DataFormatter&) { throw std::out_of_range("Year is out of valid range: 1400..10000"); }

// std::out_of_range derives from std::logic_error, not from std::runtime_error, so a handler for
// the latter does not catch it. The first kind comes out as the toolkit exception with its text
// kept; the second reaches the caller with its own type, which callers can rely on for dates
// outside the calendar.
TEST_F(DataFormatterMachine, FormatConvertsRuntimeErrorsButNotTheCalendarRangeError) {
    DataFormatter::CompiledFormat runtime, range;
    runtime.m_codes.PushBack(Operation(m_formatter, &MachineThrowRuntimeError));
    range.m_codes.PushBack(Operation(m_formatter, &MachineThrowOutOfRange));
    m_formatter.m_cache["runtime"] = runtime;
    m_formatter.m_cache["range"] = range;

    const support::ExceptionReport report =
        support::CatchReport([&] { m_formatter.Format("1", 1, "runtime", ""); });
    ASSERT_TRUE(report.thrown);
    EXPECT_EQ(report.message, "complexity exceeded");
    EXPECT_THROW(m_formatter.Format("1", 1, "range", ""), std::out_of_range);
    // The second call is made to read the text. A call that did not throw would pass through this
    // block unnoticed, which is why EXPECT_THROW stands before it.
    try {
        m_formatter.Format("1", 1, "range", "");
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Year is out of valid range: 1400..10000");
    }
    // The stacks keep what they held; the next call starts clean and works.
    EXPECT_EQ(m_formatter.m_variable_stack.size(), 1u);
    MachineStoreLiteralSection(m_formatter, "ok", "fine", {});
    EXPECT_EQ(m_formatter.Format("1", 1, "ok", "").m_text, "fine");
    EXPECT_EQ(m_formatter.m_variable_stack.size(), 1u);
}

TEST_F(DataFormatterMachine, CopiesAndMovesStartWithEmptyCacheAndStacks) {
    MachineStoreLiteralSection(m_formatter, "code", "x", {});
    m_formatter.Format("1", 1, "code", "fr-FR");
    ASSERT_FALSE(m_formatter.m_variable_stack.empty());
    // Settings are carried over while the cache and both stacks are not. Cached operations act on
    // the formatter they were made for, so a copied program would write its results into the
    // source's stacks.
    const auto expect_fresh_copy = [&](const DataFormatter& f, const char* what) {
        EXPECT_TRUE(f.m_cache.empty()) << what;
        EXPECT_TRUE(f.m_variable_stack.empty()) << what;
        EXPECT_TRUE(f.m_return_stack.empty()) << what;
        EXPECT_EQ(f.m_locale, "fr-FR") << what;
        EXPECT_EQ(f.m_decimal_separator_regex, "\\.") << what;
        EXPECT_EQ(f.m_thousands_separator, ",") << what;
        EXPECT_EQ(f.m_months, m_formatter.m_months) << what;
        EXPECT_EQ(f.m_days_short, m_formatter.m_days_short) << what;
    };
    DataFormatter copy(m_formatter);
    expect_fresh_copy(copy, "copy");

    // The target gets a cache entry and a used stack of its own first. Assignment has to drop
    // these as well, not merely refrain from adding those of the source.
    DataFormatter assigned;
    MachineStoreLiteralSection(assigned, "own", "y", {});
    assigned.Format("1", 1, "own", "");
    assigned = m_formatter;
    expect_fresh_copy(assigned, "assigned");

    // The entry "code" writes "z" here, but "x" in m_formatter. Reading "z" from source after the
    // move proves that its own stored program survived, since an emptied cache would have led to
    // compiling "code" anew.
    DataFormatter source(m_formatter);
    MachineStoreLiteralSection(source, "code", "z", {});
    DataFormatter moved(std::move(source));
    expect_fresh_copy(moved, "moved");
    DataFormatter move_assigned;
    move_assigned = std::move(moved);
    expect_fresh_copy(move_assigned, "move-assigned");
    // The source of a move keeps its own programs and still works.
    EXPECT_EQ(source.Format("1", 1, "code", "").m_text, "z");
}

// ---- Format end to end (compiler and number layout included) ----

TEST_F(DataFormatterMachine, FormatCompilesOnceAndReusesTheProgramForEveryKind) {
    const std::string code = "\"abc\"";
    const DataFormatter::FormatResult first = m_formatter.Format("5", 1, code, "");
    EXPECT_EQ(first.m_text, "abc");
    EXPECT_EQ(first.m_pattern, "abc");
    ASSERT_EQ(m_formatter.m_cache.size(), 1u);
    // at() is used instead of the index operator because the latter would insert an empty entry
    // for a missing key and so hide the failure.
    const DataFormatter::CompiledFormat& entry = m_formatter.m_cache.at(code);
    ASSERT_EQ(entry.m_literals.size(), 1u);
    EXPECT_EQ(entry.m_literals[0], "abc");
    ASSERT_FALSE(entry.m_codes.empty());
    // Stored without the state record's PushVariables.
    EXPECT_NE(entry.m_codes[0].GetVariables(), nullptr);
    EXPECT_EQ(entry.m_codes[0].GetVariables()->m_value, "");
    // The addresses of the stored program and of its first record are remembered. Finding them
    // unchanged after three more calls shows that the entry was reused and not replaced, which
    // equal texts alone could not show.
    const Operation* stored = entry.m_codes.data();
    const DataFormatter::FuncVariables* stored_record = entry.m_codes[0].GetVariables();
    for (Int32 kind : {1, 2, 3}) {
        const DataFormatter::FormatResult again = m_formatter.Format("5", kind, code, "");
        EXPECT_EQ(again.m_text, first.m_text) << kind;
        EXPECT_EQ(again.m_pattern, first.m_pattern) << kind;
    }
    ASSERT_EQ(m_formatter.m_cache.size(), 1u);
    EXPECT_EQ(m_formatter.m_cache.at(code).m_codes.data(), stored);  // not compiled again
    EXPECT_EQ(m_formatter.m_cache.at(code).m_codes[0].GetVariables(), stored_record);
}

TEST_F(DataFormatterMachine, FormatGeneralOfADateTakesTheFullPath) {
    // Only numbers and kind 5 take the shortcut; a date runs the General
    // section's date branch, the day code "[d]".
    const DataFormatter::FormatResult r = m_formatter.Format("45366", 2, "General", "");
    EXPECT_EQ(r.m_text, "[15]");
    EXPECT_EQ(r.m_pattern, "General");
    EXPECT_EQ(m_formatter.m_cache.size(), 1u);
    // A kind that is neither keeps the section's pattern as the result.
    EXPECT_EQ(m_formatter.Format("45366", 3, "General", "").m_text, "General");
    // The whole code is not "General", so the shortcut does not apply and the first section lays
    // the number out with grouping and two decimals. The shortcut would have returned "1234.5" as
    // it came.
    EXPECT_EQ(m_formatter.Format("1234.5", 1, "General;0", "").m_text, "1,234.50");
}

TEST_F(DataFormatterMachine, FormatKeepsEmptySectionsAndDropsThoseAfterTheFourth) {
    // "0;": the negative section is empty and gives the empty text.
    EXPECT_EQ(m_formatter.Format("-5", 1, "0;", "").m_text, "");
    EXPECT_EQ(m_formatter.Format("-5", 1, "0;", "").m_pattern, "");
    // The positive value checks that the trailing ";" changes nothing for the first section.
    EXPECT_EQ(m_formatter.Format("5", 1, "0;", "").m_text, "5");
    EXPECT_EQ(m_formatter.Format("5", 1, "0;", "").m_pattern, "0");

    struct Case {
        const char* value;
        Int32 kind;
        const char* text;
    };
    // With four sections, 5 goes to "0", -5 to "-0", 0 to the literal "z", and the other kinds to
    // "@", which copies the value text. The minus in "-5" comes from the section itself:
    // "0;[Red]0" gives "5" for the same value in the colour test below.
    const Case cases[] = {{"5", 1, "5"},   {"-5", 1, "-5"},       {"0", 1, "z"},
                          {"txt", 3, "txt"}, {"45000", 2, "45000"}, {"abc", 7, "abc"}};
    const std::string four = "0;-0;\"z\";@";
    // In each variant the first ";" closes the fourth section, so what follows is a fifth or later
    // one. Comparing text, pattern and colour with the four-section code shows that these have no
    // influence, not even through "[Red]".
    for (const char* extra : {";x;y", ";;", ";[Red]0"}) {
        const std::string six = four + extra;
        for (const Case& c : cases) {
            const DataFormatter::FormatResult a = m_formatter.Format(c.value, c.kind, four, "");
            const DataFormatter::FormatResult b = m_formatter.Format(c.value, c.kind, six, "");
            EXPECT_EQ(a.m_text, c.text) << c.value;
            EXPECT_EQ(b.m_text, a.m_text) << six << " " << c.value;
            EXPECT_EQ(b.m_pattern, a.m_pattern) << six << " " << c.value;
            EXPECT_EQ(b.m_color, a.m_color) << six << " " << c.value;
        }
    }
}

TEST_F(DataFormatterMachine, FormatOfATextThatIsNoNumberFailsOnlyWhereASectionNeedsIt) {
    // A single section reaches the number check, which throws for "abc". With two sections both
    // conditions, > or >= 0 and < 0, are false for an unreadable text, so no section runs and the
    // result stays empty. The number text "1.5" with kind 3 also ends empty, because the kind does
    // not fit the section.
    EXPECT_EQ(support::MessageOf([&] { m_formatter.Format("abc", 1, "0.00", ""); }),
              "Cannot convert from string to double");
    EXPECT_EQ(m_formatter.m_cache.size(), 1u);  // stored before it ran
    // Neither positional condition holds for a text that does not read.
    const DataFormatter::FormatResult two = m_formatter.Format("abc", 1, "0.00;-0.00", "");
    EXPECT_EQ(two.m_text, "");
    EXPECT_EQ(two.m_pattern, "");
    EXPECT_FALSE(two.m_color);
    EXPECT_EQ(m_formatter.Format("1.5", 3, "0.00", "").m_text, "");
    // After the failure the same code works.
    const DataFormatter::FormatResult ok = m_formatter.Format("1.5", 1, "0.00", "");
    EXPECT_EQ(ok.m_text, "1.50");
    EXPECT_EQ(ok.m_pattern, "0.00");
    EXPECT_EQ(m_formatter.m_variable_stack.size(), 1u);
}

TEST_F(DataFormatterMachine, FormatReportsTheSectionColour) {
    const DataFormatter::FormatResult red = m_formatter.Format("-5", 1, "0;[Red]0", "");
    EXPECT_EQ(red.m_text, "5");
    EXPECT_EQ(red.m_color, std::optional<UInt32>(0xFFFF0000u));
    // Uses the same formatter and the same cached program after the red result, so a colour kept
    // from the previous call would show up here.
    const DataFormatter::FormatResult plain = m_formatter.Format("5", 1, "0;[Red]0", "");
    EXPECT_EQ(plain.m_text, "5");
    EXPECT_FALSE(plain.m_color);  // the state record is rebuilt for every call
}

TEST_F(DataFormatterMachine, FormatCompilesTheLongestAcceptedCode) {
    // One piece is five characters: backslash, a, quote, b, quote. The loop appends while the size
    // is at most 4092, so it ends at 4095 with 819 pieces, and resize adds one "x" to reach the
    // limit exactly. A piece yields "ab", which makes the expected length 819 * 2 + 1 = 1639.
    std::string code;
    while (code.size() + 4 <= 4096) code += "\\a\"b\"";
    code.resize(4096, 'x');
    const std::string text = m_formatter.Format("1", 3, code, "").m_text;
    EXPECT_EQ(text.size(), std::count(code.begin(), code.end(), 'a') * 2 +
                               std::count(code.begin(), code.end(), 'x'));
    EXPECT_EQ(text.substr(0, 4), "abab");
}

TEST_F(DataFormatterMachine, ACopyFormatsAfterTheOriginalIsGone) {
    // Held by pointer so that it can be destroyed before the copies are used. Both codes are run
    // first to fill its cache; if a copy had taken those programs over, they would now refer to a
    // destroyed object.
    auto original = std::make_unique<DataFormatter>();
    EXPECT_EQ(original->Format("1234.5", 1, "#,##0.00", "").m_text, "1,234.50");
    EXPECT_EQ(original->Format("1", 1, "\"lit\"", "").m_text, "lit");
    DataFormatter copy(*original);
    DataFormatter assigned;
    assigned = *original;
    original.reset();
    // The three calls use two different codes, so each copy must end with two cache entries: both
    // compiled by itself, and the repeated call served from the second.
    for (DataFormatter* f : {&copy, &assigned}) {
        EXPECT_EQ(f->Format("1234.5", 1, "#,##0.00", "").m_text, "1,234.50");
        EXPECT_EQ(f->Format("1", 1, "\"lit\"", "").m_text, "lit");
        EXPECT_EQ(f->Format("1", 1, "\"lit\"", "").m_text, "lit");  // from its own cache
        EXPECT_EQ(f->m_cache.size(), 2u);
    }
}

}  // namespace
}  // namespace kzr::Common
