// The cost of compiling the worst format codes of the longest length the
// formatter accepts (4096 bytes): the literal pre-pass, the split into at
// most four sections and the section compiler, as Format runs them on a
// cache miss. Literal markers grow with the number of literals (the n-th is
// n + 2 bytes), so 2048 literals make sections of about 2 MB. A compile may
// end with the regular-expression library's complexity error (counted as
// "refused"); either way it must stay well below a second.
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/DataFormatter.h"

namespace {

using kzr::Common::DataFormatter;

// Runs a table of hostile format codes through the compiler, one registered benchmark per code.
// CompileBenchCases builds the codes, the static initialiser at the end registers them, and
// BM_CompileWorstCode times CompileBenchCompile on each. That helper repeats the formatter's steps
// by hand, so it has to be kept in step with what Format does. A refusal is reported as a counter
// and does not stop the run.
constexpr std::size_t kLongestCode = 4096;

// Appends whole units only, so the result can fall short of the limit but never passes it: "[>0"
// in 4096 bytes gives 1365 units, 4095 bytes. A unit longer than the limit gives an empty string.
// The unit must not be empty, or the loop would not end.
std::string CompileBenchRepeat(const std::string& unit, std::size_t bytes) {
    std::string code;
    while (code.size() + unit.size() <= bytes) code += unit;
    return code;
}

// Returns whether the compiler refused the code.
bool CompileBenchCompile(DataFormatter& formatter, const std::string& code) {
    try {
        // The split below works on m_code, what the literal pre-pass leaves, and not on the raw
        // code.
        const DataFormatter::ExtractedCode extracted = DataFormatter::ExtractLiterals(code);
        // Starting with one section means a code without a semicolon still has one to compile.
        // Each semicolon opens another, so "a;b" gives two and 4096 semicolons give 4097 empty
        // ones.
        std::vector<std::string> sections(1);
        for (const char c : extracted.m_code) {
            if (c == ';')
                sections.emplace_back();
            else
                sections.back() += c;
        }
        // Sections past the fourth are dropped before compiling, so the count passed to
        // CompileSection is at most 4.
        if (sections.size() > 4) sections.resize(4);
        // Summing the sizes of the results gives DoNotOptimize one value that depends on every
        // compiled section.
        std::size_t operations = 0;
        for (std::size_t i = 0; i < sections.size(); ++i)
            operations += DataFormatter::CompileSection(formatter, sections[i], static_cast<kzr::Int64>(i),
                                                        static_cast<kzr::Int64>(sections.size()))
                              .size();
        benchmark::DoNotOptimize(operations);
        return false;
    } catch (const std::runtime_error&) {
        // std::regex_error derives from std::runtime_error, so a complexity error ends up here, as
        // does any other runtime_error. Exceptions outside that family, such as std::bad_alloc,
        // pass through and are not counted as refusals.
        return true;
    }
}

// The name becomes the last part of the benchmark's name, so it should be unique in the table.
struct CompileBenchCase {
    const char* name;
    std::string code;
};

// Each code repeats a pattern up to the limit, and some end in a tail that makes the section a
// number, fraction or date. The repeat length leaves room for the tail: for "0.0E+0", 4096 - 6 =
// 4090 bytes hold 2045 "_x" pairs, and the total is exactly 4096. A new case should keep to this
// sum, as a longer code is outside what the formatter accepts.
std::vector<CompileBenchCase> CompileBenchCases() {
    const std::size_t n = kLongestCode;
    const std::string markers_half = CompileBenchRepeat("_x", n / 2);  // 1024 literals
    return {
        {"quotes", std::string(n, '"')},
        {"unterminated_quote", "\"" + std::string(n - 1, 'a')},
        {"backslashes", std::string(n, '\\')},
        {"underscores", std::string(n, '_')},
        {"stars", std::string(n, '*')},
        {"space_pairs", CompileBenchRepeat("_x", n)},
        {"space_pairs_number", CompileBenchRepeat("_x", n - 2) + "0"},
        {"space_pairs_decimal", CompileBenchRepeat("_x", n - 4) + "0.0"},
        {"space_pairs_exponent", CompileBenchRepeat("_x", n - 6) + "0.0E+0"},
        {"space_pairs_fraction", CompileBenchRepeat("_x", n - 6) + "# ?/?"},
        {"space_pairs_date", CompileBenchRepeat("_x", n - 2) + "d"},
        {"space_pairs_four_sections", CompileBenchRepeat("_x;", n - 6) + "0.0E+0"},
        {"open_brackets", std::string(n, '[')},
        {"open_brackets_then_markers", std::string(n / 2, '[') + markers_half},
        {"bracket_dollars", CompileBenchRepeat("[$", n)},
        {"bracket_d_run", "[" + std::string(n - 2, 'd') + "0"},
        {"bracket_d_pairs", CompileBenchRepeat("[d", n - 1) + "0"},
        {"comparisons", CompileBenchRepeat("[>0", n)},
        {"comparison_digits", "[>=" + std::string(n - 3, '0')},
        {"zeros", std::string(n, '0')},
        {"e_run", "0" + std::string(n - 1, 'e')},
        {"e_plus_run", CompileBenchRepeat("0e+", n)},
        {"dot_e_pairs", "0" + CompileBenchRepeat(".e", n - 1)},
        {"dots", std::string(n - 1, '.') + "0"},
        {"dots_then_markers", std::string(n / 2, '.') + CompileBenchRepeat("_x", n / 2 - 1) + "0"},
        {"dots_then_markers_exponent", std::string(n / 2, '.') + CompileBenchRepeat("_x", n / 2 - 4) + "0E+0"},
        {"markers_then_dots", markers_half + std::string(n / 2 - 1, '.') + "0"},
        {"letter_dot_pairs", "0" + CompileBenchRepeat("x.", n - 1)},
        {"zero_dot_pairs", CompileBenchRepeat("0.", n)},
        {"slashes", "0" + std::string(n - 1, '/')},
        {"zero_slash_pairs", CompileBenchRepeat("0/", n)},
        {"slash_dot_mix", CompileBenchRepeat("0/.", n)},
        {"percent_slash_mix", CompileBenchRepeat("0%/", n)},
        {"markers_then_slashes", markers_half + CompileBenchRepeat("0/x", n / 2)},
        {"commas_then_letter", "0" + std::string(n - 6, ',') + "x0.0"},
        {"comma_runs", CompileBenchRepeat("0,,,,,,,x", n - 3) + "0.0"},
        {"commas_then_markers", "0" + std::string(500, ',') + CompileBenchRepeat("_x", n - 504) + "0.0"},
        {"commas_then_markers_long", "0" + std::string(100, ',') + CompileBenchRepeat("_x", n - 104) + "0.0"},
        {"markers_letter_dot", CompileBenchRepeat("_x", n - 3) + "a.0"},
        {"semicolons", std::string(n, ';')},
        {"general_words", CompileBenchRepeat("General", n)},
        {"colours", CompileBenchRepeat("[Red]", n - 1) + "0"},
    };
}

// One formatter serves all iterations, but the helper calls the compile steps directly and does
// not go through Format and its cache lookup.
void BM_CompileWorstCode(benchmark::State& state, const std::string& code) {
    DataFormatter formatter;
    bool refused = false;
    // Keeps the answer of the last iteration; the code is the same each time.
    for (auto _ : state) refused = CompileBenchCompile(formatter, code);
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["code_bytes"] = static_cast<double>(code.size());
}

// Initialising this constant is what registers the cases, during static initialisation; its value
// is of no use. The table is a temporary that lives until the loop ends, while the benchmarks run
// later, which works because RegisterBenchmark keeps its own copies of the name and the code.
const int kCompileBenchRegistered = [] {
    for (const CompileBenchCase& c : CompileBenchCases())
        benchmark::RegisterBenchmark((std::string("BM_CompileWorstCode/") + c.name).c_str(), BM_CompileWorstCode,
                                     c.code)
            ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
