/*
 * Formats a value by compiling its format code into a list of operations and running them on two
 * stacks. The front of the variable stack holds the state of the run: value, kind, literals,
 * result and done flag. Records pushed above it carry the arguments of single operations, and the
 * return stack passes results from one operation to the next. Format caches the compiled list by
 * code and starts each run by pushing a fresh state. Once MakeResult sets the done flag,
 * operations that check it do nothing, so the first section to finish decides the result.
 */
#include "Common/DataFormatter.h"

#include <boost/regex.hpp>

#include <array>
#include <stdexcept>

#include "Common/Exception.h"

namespace kzr::Common {

// The variables are held through a shared pointer to const, so copying an operation between
// programs and the cache does not copy its strings and nested programs.
DataFormatter::Operation::Operation(DataFormatter& formatter, WithVariables function, FuncVariables variables)
    : m_formatter(&formatter),
      m_with_variables(function),
      m_variables(std::make_shared<const FuncVariables>(std::move(variables))) {}

// An operation holds either a plain function or one that takes the stored variables; the plain one
// is tried first.
void DataFormatter::Operation::operator()() const {
    if (m_plain) return m_plain(*m_formatter);
    if (m_with_variables) return m_with_variables(*m_formatter, *m_variables);
    KZR_FAIL("empty operation in a compiled format");
}

// Reads the front record, since the back may be an argument record with no done flag. An empty
// stack or an unset flag counts as not done.
bool DataFormatter::IsDone(const DataFormatter& object) {
    if (object.m_variable_stack.empty()) return false;
    const auto& done = object.m_variable_stack.front().m_done;
    return done && *done;
}

// Callers read the stacks straight after a failed check, so this has to leave by an exception and
// must not return.
void DataFormatter::ReportPrecondition(const char* condition, const char* function, int line) {
    ::kzr::Common::ReportText<Exception>(ReportSite{condition, line, "Common/DataFormatter", function},
                                         condition, 0);
}

// Pushes a copy, because a cached operation runs again for later values and its variables must
// stay unchanged.
void DataFormatter::PushVariables(DataFormatter& object, const FuncVariables& variables) {
    object.m_variable_stack.push_back(variables);
}

namespace {

// Longer codes are refused: the marker of the n-th literal is n + 2 bytes
// long, so the markers of a long code grow quadratically, and several section
// patterns backtrack quadratically over the section text.
constexpr std::size_t kMachineMaxCodeBytes = 4096;
// Sections past the fourth are dropped without an error, unlike an overlong code, which throws.
constexpr std::size_t kMachineMaxSections = 4;

struct MachineColorRow {
    boost::regex name;
    UInt32 argb;
};

// Built once per process and only read afterwards (thread-safe static
// initialisation), so every formatter shares them.
const std::array<MachineColorRow, 8>& MachineColorRows() {
    // The patterns are not anchored, so a name is found anywhere in the text and in any letter
    // case. The order of the rows matters to AssignResultColor, where the last matching row wins.
    static const std::array<MachineColorRow, 8> rows{{
        {boost::regex("red", boost::regex::perl | boost::regex::icase), 0xFFFF0000u},
        {boost::regex("green", boost::regex::perl | boost::regex::icase), 0xFF00FF00u},
        {boost::regex("white", boost::regex::perl | boost::regex::icase), 0xFFFFFFFFu},
        {boost::regex("blue", boost::regex::perl | boost::regex::icase), 0xFF0000FFu},
        {boost::regex("magenta", boost::regex::perl | boost::regex::icase), 0xFFFF00FFu},
        {boost::regex("yellow", boost::regex::perl | boost::regex::icase), 0xFFFFFF00u},
        {boost::regex("cyan", boost::regex::perl | boost::regex::icase), 0xFF00FFFFu},
        {boost::regex("black", boost::regex::perl | boost::regex::icase), 0xFF000000u},
    }};
    return rows;
}

const boost::regex& MachineLiteralMarker() {
    // Group 1 matches when the brackets hold nothing but "$" signs, and its length is the
    // literal's number counted from 1. Other bracketed text, such as "[Red]", falls to group 2.
    static const boost::regex marker(R"(\[(?:(\$*?)|(.*?))\])", boost::regex::perl);
    return marker;
}

// The sections of a marked code: split at every ";", empty ones kept.
std::vector<std::string> MachineSplitSections(const std::string& code) {
    // Gives at least one section: "a;;b" yields "a", "" and "b", and "a;" yields "a" and "". It
    // works on the code after the literals have been taken out, so a ";" inside a literal does not
    // split.
    std::vector<std::string> sections;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = code.find(';', start);
        if (end == std::string::npos) {
            sections.push_back(code.substr(start));
            return sections;
        }
        sections.push_back(code.substr(start, end - start));
        start = end + 1;
    }
}

void MachineRunProgram(const DataFormatter::OperationList& program) {
    for (const DataFormatter::Operation& operation : program) operation();
}

// A number kind whose value text reads whole by the C library's rules (not
// trimmed; "1e3", "inf" and "nan" read); NaN then fails every comparison.
bool MachineIsNumberKind(const DataFormatter::FuncVariables& state, double& number) {
    // The kind is tested first, so `number` is not touched for a value of another kind.
    return state.m_type == 1 && StringRef(state.m_value).ToDouble(number);
}

// The condition operations: done check, precondition, one truth value pushed.
template <class Holds>
void MachinePushCondition(DataFormatter& object, const char* function, Holds holds) {
    // A finished run pushes nothing, so whoever reads the truth value afterwards must make the
    // same done check first.
    if (DataFormatter::IsDone(object)) return;
    if (!(object.m_variable_stack.size() >= 1))
        DataFormatter::ReportPrecondition("object.m_variable_stack.size() >= 1", function, __LINE__);
    DataFormatter::ReturnValue ret;
    ret.m_bool = holds(object.m_variable_stack.front());
    object.m_return_stack.push(std::move(ret));
}

}  // namespace

// ---- Object ----

DataFormatter::DataFormatter()
    : m_decimal_separator("."),
      m_decimal_separator_regex("\\."),
      m_thousands_separator(","),
      m_thousands_separator_regex(","),
      m_days{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      m_days_short{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      m_months{"January", "February", "March",     "April",   "May",      "June",
               "July",    "August",   "September", "October", "November", "December"},
      m_months_short{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"} {}

// Compiled operations point at the formatter that compiled them, so a copy or
// a move starts with an empty cache and empty stacks and compiles anew.
DataFormatter::DataFormatter(const DataFormatter& other)
    : m_decimal_separator(other.m_decimal_separator),
      m_decimal_separator_regex(other.m_decimal_separator_regex),
      m_thousands_separator(other.m_thousands_separator),
      m_thousands_separator_regex(other.m_thousands_separator_regex),
      m_locale(other.m_locale),
      m_days(other.m_days),
      m_days_short(other.m_days_short),
      m_months(other.m_months),
      m_months_short(other.m_months_short) {}

// The source keeps its settings (and its own cache) and stays usable.
DataFormatter::DataFormatter(DataFormatter&& other) : DataFormatter(static_cast<const DataFormatter&>(other)) {}

DataFormatter& DataFormatter::operator=(const DataFormatter& other) {
    if (this == &other) return *this;
    // Copied before anything here changes, so a failure while copying leaves this formatter's
    // settings and cache untouched.
    DataFormatter copy(other);
    // The cached programs were compiled under the old settings, so they go along with them.
    m_cache.clear();
    m_return_stack = {};
    m_variable_stack.clear();
    m_decimal_separator.swap(copy.m_decimal_separator);
    m_decimal_separator_regex.swap(copy.m_decimal_separator_regex);
    m_thousands_separator.swap(copy.m_thousands_separator);
    m_thousands_separator_regex.swap(copy.m_thousands_separator_regex);
    m_locale.swap(copy.m_locale);
    m_days.swap(copy.m_days);
    m_days_short.swap(copy.m_days_short);
    m_months.swap(copy.m_months);
    m_months_short.swap(copy.m_months_short);
    return *this;
}

// Copies instead of moving, since the source's cached operations point at the source and could not
// serve this object.
DataFormatter& DataFormatter::operator=(DataFormatter&& other) {
    return *this = static_cast<const DataFormatter&>(other);
}

DataFormatter::~DataFormatter() = default;

// Runs one value through one code. The compiled operations do not contain the value, which enters
// through the state pushed first, so one cache entry serves every value with the same code. The
// early returns hand the value back with no pattern and no colour.
DataFormatter::FormatResult DataFormatter::Format(const std::string& value, Int32 kind, const std::string& code,
                                                  const std::string& locale) {
    m_locale = locale;
    if ((kind == 1 || kind == 5) &&
        (StringRef(code).EqualsIgnoreCase("General") || StringRef(code).EqualsIgnoreCase("@")))
        return FormatResult{value, std::string(), std::nullopt};

    // Leftovers are cleared here and not after a run: the state stays on the stack once a run
    // ends, and a run that threw may leave records behind.
    m_return_stack = {};
    m_variable_stack.clear();
    if (code.empty()) return FormatResult{value, std::string(), std::nullopt};
    if (code.size() > kMachineMaxCodeBytes)
        KZR_THROW(Exception, "code.size() <= 4096", "Format code longer than 4096 bytes");

    FuncVariables state;
    state.m_value = value;
    state.m_type = kind;

    try {
        OperationList program;
        auto found = m_cache.find(code);
        if (found != m_cache.end()) {
            state.m_literals = found->second.m_literals;
            // This must be the first operation, because the others take the front of the stack to
            // be the state of the run.
            program.PushBack(Operation(*this, &DataFormatter::PushVariables, std::move(state)));
            program.AppendRange(found->second.m_codes.begin(), found->second.m_codes.end());
        } else {
            // The entry goes in only once the whole code has compiled: an
            // entry left half-built by a failure would run as an empty
            // program on the next call.
            ExtractedCode extracted = ExtractLiterals(code);
            std::vector<std::string> sections = MachineSplitSections(extracted.m_code);
            if (sections.size() > kMachineMaxSections) sections.resize(kMachineMaxSections);
            // The count is taken after the cut to four, so for "a;b;c;d;e" each section is
            // compiled as one of four.
            const Int64 count = static_cast<Int64>(sections.size());
            CompiledFormat compiled;
            for (Int64 i = 0; i < count; ++i) {
                OperationList section_program = CompileSection(*this, sections[static_cast<std::size_t>(i)], i, count);
                compiled.m_codes.AppendRange(section_program.begin(), section_program.end());
            }
            // Copied before the next statement moves the literals into the cache entry.
            state.m_literals = extracted.m_literals;
            compiled.m_literals = std::move(extracted.m_literals);
            program.PushBack(Operation(*this, &DataFormatter::PushVariables, std::move(state)));
            program.AppendRange(compiled.m_codes.begin(), compiled.m_codes.end());
            // The program already has its own copies of the operations, so the entry can be moved
            // from. It is stored before the run, so a value that fails does not cause the code to
            // be compiled again.
            m_cache.emplace(code, std::move(compiled));
        }
        MachineRunProgram(program);
    } catch (const std::runtime_error& e) {
        // Regex complexity limits and other foreign failures leave as the
        // toolkit's exception; the calendar's std::out_of_range is no
        // runtime_error and passes unchanged.
        KZR_RETHROW_FOREIGN(e);
    }

    // The state is still in front, because operations that pop a record require another one
    // beneath it or a record of their own on top.
    const FuncVariables& result = m_variable_stack.front();
    return FormatResult{result.m_result, result.m_pattern, result.m_color};
}

// ---- Operations: conditions, sections, results ----

void DataFormatter::Condition1(DataFormatter& object) {
    // For the value "0" this is false and Condition2 is true. A value of another kind, or text
    // that does not read as a number, gives false in both and in Condition3.
    MachinePushCondition(object, "Condition1", [](const FuncVariables& state) {
        double number = 0;
        return MachineIsNumberKind(state, number) && number > 0;
    });
}

void DataFormatter::Condition2(DataFormatter& object) {
    MachinePushCondition(object, "Condition2", [](const FuncVariables& state) {
        double number = 0;
        return MachineIsNumberKind(state, number) && number >= 0;
    });
}

void DataFormatter::Condition3(DataFormatter& object) {
    MachinePushCondition(object, "Condition3", [](const FuncVariables& state) {
        double number = 0;
        return MachineIsNumberKind(state, number) && number < 0;
    });
}

void DataFormatter::Condition4(DataFormatter& object) {
    // Looks at the kind alone, so number-kind text that does not read as a number still passes.
    MachinePushCondition(object, "Condition4", [](const FuncVariables& state) { return state.m_type == 1; });
}

void DataFormatter::Condition6(DataFormatter& object) {
    MachinePushCondition(object, "Condition6", [](const FuncVariables& state) { return state.m_type == 2; });
}

// No precondition of its own; an empty variable stack (no run) is reported
// rather than read.
void DataFormatter::TestValueKind(DataFormatter& object) {
    if (IsDone(object)) return;
    if (object.m_variable_stack.empty())
        ReportPrecondition("object.m_variable_stack.size() >= 1", "TestValueKind", __LINE__);
    const Int32 kind = object.m_variable_stack.front().m_type;
    // One value is pushed whatever the kind. For a kind other than 1 or 2 both flags stay unset,
    // and FinalGeneralCode then runs neither program.
    ReturnValue ret;
    if (kind == 1) ret.m_is_number = true;
    if (kind == 2) ret.m_is_date = true;
    object.m_return_stack.push(std::move(ret));
}

void DataFormatter::CheckNumber(DataFormatter& object) {
    if (IsDone(object)) return;
    if (object.m_variable_stack.empty())
        ReportPrecondition("object.m_variable_stack.size() >= 1", "CheckNumber", __LINE__);
    // The converted number is not kept. What goes on the return stack is a truth value that is
    // present but false, and FinalNumberCode asks only that it be present.
    StringToDouble(object.m_variable_stack.front().m_value);
    ReturnValue ret;
    ret.m_bool = false;
    object.m_return_stack.push(std::move(ret));
}

// Expects a record on top holding the section's program and, optionally, its condition. The record
// is popped whether or not the condition holds, so the next section finds the stack as this one
// did.
void DataFormatter::FinalSectionCode(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes))
        ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes",
                           "FinalSectionCode", __LINE__);
    // Copies: the record goes before the program runs.
    const OperationList program = *object.m_variable_stack.back().m_codes;
    // The condition is copied too, so the call does not depend on the record staying in the stack.
    const std::optional<Operation> condition = object.m_variable_stack.back().m_condition;
    if (condition) {
        (*condition)();
        // The condition pushes its truth value, which is read here but not popped; it stays until
        // later operations or the next Format call remove it.
        if (!(!object.m_return_stack.empty() && object.m_return_stack.top().m_bool))
            ReportPrecondition("!object.m_return_stack.empty() && object.m_return_stack.top().m_bool",
                               "FinalSectionCode", __LINE__);
        object.m_variable_stack.pop_back();
        if (!*object.m_return_stack.top().m_bool) return;
    } else {
        object.m_variable_stack.pop_back();
    }
    // The record has to be gone by now, because MakeResult accepts a stack with nothing but the
    // state on it.
    MachineRunProgram(program);
}

// Runs where no section has finished yet, so it makes no done check.
void DataFormatter::FinalGeneralCode(DataFormatter& object) {
    if (object.m_variable_stack.empty() || !object.m_variable_stack.back().m_switch1 ||
        !object.m_variable_stack.back().m_switch2)
        ReportPrecondition("object.m_variable_stack.back().m_switch1 && object.m_variable_stack.back().m_switch2",
                           "FinalGeneralCode", __LINE__);
    // TestValueKind pushes nothing once a section is done, so there may be no kind to act on.
    if (object.m_return_stack.empty()) return;
    const OperationList number_program = *object.m_variable_stack.back().m_switch1;
    const OperationList date_program = *object.m_variable_stack.back().m_switch2;
    // Both programs run while the record and the kind are still on the stacks. They must leave the
    // return stack as they found it, as the next test reads the top again and the pops below
    // remove whatever is there. MakeResult cannot succeed inside them, since the stack then holds
    // more than the state.
    if (object.m_return_stack.top().m_is_number) MachineRunProgram(number_program);
    if (object.m_return_stack.top().m_is_date) MachineRunProgram(date_program);
    object.m_return_stack.pop();
    object.m_variable_stack.pop_back();
}

void DataFormatter::FinalNumberCode(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(!object.m_return_stack.empty() && object.m_return_stack.top().m_bool &&
          object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes))
        ReportPrecondition("!object.m_return_stack.empty() && object.m_return_stack.top().m_bool && "
                           "object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_codes",
                           "FinalNumberCode", __LINE__);
    const OperationList program = *object.m_variable_stack.back().m_codes;
    // Both stacks are popped before the program runs, unlike in FinalGeneralCode, so its
    // operations start without this record or the value CheckNumber left.
    object.m_variable_stack.pop_back();
    object.m_return_stack.pop();
    MachineRunProgram(program);
}

void DataFormatter::AssignResultValue(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(!object.m_return_stack.empty() && object.m_return_stack.top().m_string &&
          object.m_variable_stack.size() >= 1))
        ReportPrecondition("!object.m_return_stack.empty() && object.m_return_stack.top().m_string && "
                           "object.m_variable_stack.size() >= 1",
                           "AssignResultValue", __LINE__);
    // Takes the string that an operation such as ReplaceText left on top. It is moved out, so the
    // entry is popped at once.
    object.m_variable_stack.front().m_result = std::move(*object.m_return_stack.top().m_string);
    object.m_return_stack.pop();
}

void DataFormatter::AssignResultValueAndPattrern(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1))
        ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                           "AssignResultValueAndPattrern", __LINE__);
    FuncVariables& state = object.m_variable_stack.front();
    // A reference into the top record, so the pop has to stay last. The value plays no part here:
    // the pattern text itself becomes the result.
    const std::string& pattern = *object.m_variable_stack.back().m_str1;
    state.m_result = pattern;
    state.m_pattern = pattern;
    object.m_variable_stack.pop_back();
}

void DataFormatter::AssignResultColor(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 1))
        ReportPrecondition("object.m_variable_stack.size() > 1", "AssignResultColor", __LINE__);
    const std::optional<std::string>& names = object.m_variable_stack.back().m_str1;
    if (names) {
        std::optional<UInt32>& color = object.m_variable_stack.front().m_color;
        // There is no early exit, so the last matching row decides, not the order in the text:
        // "[Blue][Red]" and "[Red][Blue]" both give blue, whose row comes after red. With no
        // match, or no names, the colour stays as it was.
        for (const MachineColorRow& row : MachineColorRows())
            if (boost::regex_search(*names, row.name)) color = row.argb;
    }
    object.m_variable_stack.pop_back();
}

void DataFormatter::ReplaceText(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1))
        ReportPrecondition("object.m_variable_stack.size() > 1 && object.m_variable_stack.back().m_str1",
                           "ReplaceText", __LINE__);
    const std::string& pattern = *object.m_variable_stack.back().m_str1;
    const std::string& value = object.m_variable_stack.front().m_value;
    std::string text;
    // Puts the value in place of each "@": the pattern "@-@" with the value "7" gives "7-7". The
    // output is built apart from the pattern, so an "@" inside the value is not expanded again.
    for (const char c : pattern) {
        if (c == '@')
            text += value;
        else
            text += c;
    }
    ReturnValue ret;
    ret.m_string = std::move(text);
    object.m_return_stack.push(std::move(ret));
    object.m_variable_stack.pop_back();
}

// Ends a section. The stack must be back to the state alone, which shows that each argument record
// has been consumed.
void DataFormatter::MakeResult(DataFormatter& object) {
    if (IsDone(object)) return;
    if (!(object.m_variable_stack.size() == 1))
        ReportPrecondition("object.m_variable_stack.size() == 1", "MakeResult", __LINE__);
    FuncVariables& state = object.m_variable_stack.front();
    state.m_result = RestoreLiterals(state.m_result, state.m_literals);
    state.m_pattern = RestoreLiterals(state.m_pattern, state.m_literals);
    // Set after both texts are restored. From here on, the operations of later sections see the
    // flag and skip their work.
    state.m_done = true;
}

// Swaps each marker for its literal and copies all other text. With the literals "a" and "b",
// "[$$] x [Red]" becomes "b x [Red]".
std::string DataFormatter::RestoreLiterals(const std::string& text, const TextList& literals) {
    // Every match ends at a "]", so the search stops at the last one: past it
    // each "[" would scan to the end of the text in vain (quadratic on a long
    // value full of "[").
    const std::size_t last_close = text.rfind(']');
    if (last_close == std::string::npos) return text;
    const auto searched_end = text.begin() + static_cast<std::ptrdiff_t>(last_close + 1);
    std::string out;
    out.reserve(text.size());
    auto copied = text.begin();
    for (boost::sregex_iterator it(text.begin(), searched_end, MachineLiteralMarker()), end; it != end; ++it) {
        const boost::smatch& match = *it;
        out.append(copied, match[0].first);
        copied = match[0].second;
        // Zero covers both "[]" and bracketed text that is not a marker; both are copied through
        // unchanged. A marker numbered past the last literal becomes a single "$".
        const std::size_t k = match[1].matched ? static_cast<std::size_t>(match[1].length()) : 0;
        if (k == 0)
            out.append(match[0].first, match[0].second);
        else if (k > literals.size())
            out += '$';
        else
            out += literals[static_cast<UInt32>(k - 1)];
    }
    // Adds what follows the last match, including the part after the last "]" that was not
    // searched.
    out.append(copied, text.end());
    return out;
}

}  // namespace kzr::Common
