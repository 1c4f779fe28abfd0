// PostScript calculator functions: the operators, parse and run-time
// failures, the bounds the issue asks for (integer edge cases, stack
// limits, nesting, long programs) and the evaluation cache.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "FunctionTestUtil.h"
#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/PostScript.h"

namespace kzr::PDF {
namespace {

using testing::FailedCondition;
using testing::FailureOf;
using testing::FunctionDoc;
using testing::TextStream;

// A PostScript function of the given inputs (Domain [-1e9 1e9] each, written out) and
// outputs (Range [-1e12 1e12] each) in a document of its own.
class Program {
public:
    Program(const std::string& text, int inputs = 1, int outputs = 1, const std::string& range = "")
        : m_doc({TextStream("/FunctionType 4 /Domain [" + Pairs(inputs, "-1000000000 1000000000 ") + "] /Range [" +
                                (range.empty() ? Pairs(outputs, "-1000000000000 1000000000000 ") : range) + "]",
                            text)}) {}
    Function Get() { return Function(m_doc.Get(2)); }

    static std::string Pairs(int n, const char* pair) {
        std::string out;
        for (int i = 0; i < n; ++i) out += pair;
        return out;
    }

private:
    FunctionDoc m_doc;
};

struct OperatorCase {
    const char* program;
    std::vector<double> in;
    std::vector<double> out;  // the top entries, deepest first
};

TEST(PostScript, OperatorsGiveTheirResults) {
    const std::vector<OperatorCase> cases = {
        {"{ 2 mul }", {3}, {6}},  // the input is not limited to the domain
        {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.7}, {1}},
        {"{ dup 0.5 gt { pop 1 } { pop 0 } ifelse }", {0.5}, {0}},
        {"{ 0.5 gt { 1 } if }", {0.7}, {1}},
        {"{ pop pop pop }", {1}, {0}},
        {"{ 7 2 idiv }", {}, {3}},
        {"{ -7 2 mod }", {}, {-1}},
        {"{ 1 0 div }", {}, {1}},
        {"{ 5 0 mod }", {}, {5}},
        {"{ 5 0 idiv }", {}, {5}},
        {"{ -2.5 round }", {}, {-3}},
        {"{ 2.5 round }", {}, {3}},
        {"{ -2.7 truncate }", {}, {-2}},
        {"{ 0 1 atan }", {}, {0}},
        {"{ 1 0 atan }", {}, {90}},
        {"{ -1 0 atan }", {}, {270}},
        {"{ 0 0 atan }", {}, {0}},
        // sin 360 is -2.4e-16: the angle rounds to 360 and must wrap to 0.
        {"{ 360 sin 360 cos atan }", {}, {0}},
        {"{ 90 sin }", {}, {1}},
        {"{ 180 cos }", {}, {-1}},
        {"{ 1 3 bitshift }", {}, {8}},
        {"{ 8 -2 bitshift }", {}, {2}},
        {"{ -1 -28 bitshift }", {}, {15}},
        {"{ 3 4 and }", {}, {0}},
        {"{ 3 5 or }", {}, {7}},
        {"{ 3 5 xor }", {}, {6}},
        {"{ 5 not }", {}, {-6}},
        {"{ true false or { 1 } { 2 } ifelse }", {}, {1}},
        {"{ true not { 1 } { 2 } ifelse }", {}, {2}},
        {"{ 1 2 3 3 1 roll }", {}, {3, 1, 2}},
        {"{ 1 2 3 3 -1 roll }", {}, {2, 3, 1}},
        {"{ 1 2 3 3 7 roll }", {}, {3, 1, 2}},
        {"{ 1 2 3 1 index }", {}, {2, 3, 2}},
        {"{ 1 2 3 2 copy }", {}, {3, 2, 3}},
        {"{ 1 2 exch }", {}, {2, 1}},
        {"{ -4 sqrt }", {}, {-4}},  // a negative operand stays
        {"{ 0 ln 100 log }", {}, {0, 2}},
        {"{ 2 10 exp 2.5 cvi 3.7 cvr }", {}, {1024, 2, 3.7}},
        {"{ -3.5 abs 2 neg 1.2 ceiling 1.8 floor }", {}, {3.5, -2, 2, 1}},
        {"{ 1 1 eq 1 2 ne true true eq }", {}, {1, 1, 1}},
        {"{ 2 1 ge 1 2 le 1 1 lt }", {}, {1, 1, 0}},
        {"{ 5 3 sub 2 add }", {}, {4}},
        {"{ 1 2 }", {}, {1, 2}},  // deeper entries are discarded
    };
    for (const OperatorCase& c : cases) {
        Program p(c.program, static_cast<int>(c.in.size()), static_cast<int>(c.out.size()));
        const Function f = p.Get();
        std::vector<double> out(c.out.size());
        f.Eval(c.in.data(), out.data());
        for (std::size_t j = 0; j < c.out.size(); ++j) {
            EXPECT_NEAR(out[j], c.out[j], 1e-12) << c.program << " output " << j;
        }
    }
}

TEST(PostScript, OutputsAreLimitedToTheRangeAndMissingOnesWarn) {
    Program clipped("{ 2 mul }", 1, 1, "0 10");
    double in = 7, out = 0;
    clipped.Get().Eval(&in, &out);
    EXPECT_EQ(out, 10);
    Program empty("{ 0.5 gt { 1 } if }");
    in = 0.2;
    Common::WarningCapture warnings;
    empty.Get().Eval(&in, &out);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(warnings.Contains("Invalid number of arguments to PS Type 4 function."));
}

TEST(PostScript, ParseFailures) {
    struct Case {
        const char* defect;
        std::string program;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"number before the brace", "1 { 2 }", "Invalid PostScript function"},
        {"no brace", "2 mul", "Invalid PostScript function"},
        {"empty stream", "", "Invalid PostScript function"},
        {"procedure without if", "{ { 1 } }", "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
        {"unknown operator", "{ 1 foo }", "Unknown operator: foo encountered in a PostScript function"},
        {"string operand", "{ (abc) }", "Invalid operand to a PostScript function"},
        {"array operand", "{ [1 2] }", "Invalid operand to a PostScript function"},
        {"name operand", "{ /x }", "Invalid operand to a PostScript function"},
        // if and ifelse take the innermost open procedures, the outer one too.
        {"if without procedure", "{ } if if", "Invalid PostScript function"},
        {"ifelse with one procedure", "{ ifelse }", "Invalid PostScript function"},
        {"if taking the outer procedure", "{ true { 1 } if if }",
         "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
        {"ifelse taking the outer procedure", "{ true { 1 } ifelse }",
         "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
        // Unbalanced braces: the closing brace ends nothing by itself, the
        // count of procedures decides.
        {"missing closing braces", "{ true { 1 } { 2 ifelse", ""},
        {"opening braces left over", "{ { { 1 } if", "Invalid PostScript function. if/ifelse statements don't match the procedure brackets."},
        {"closing braces left over", "{ 1 } } } }", ""},
    };
    for (const Case& c : cases) {
        Program p(c.program);
        EXPECT_EQ(FailureOf([&] { p.Get(); }), c.message) << c.defect;
    }
    FunctionDoc no_range({TextStream("/FunctionType 4 /Domain [0 1]", "{ }")});
    EXPECT_EQ(FailureOf([&] { Function f(no_range.Get(2)); }), "PostScript function is missing the range");
}

TEST(PostScript, TooFewOperandsFailAtRunTimeAndTheFunctionStaysUsable) {
    struct Case {
        const char* program;
        const char* condition;
    };
    const std::vector<Case> cases = {
        {"{ pop abs }", "!exec_stack.empty()"},
        {"{ pop 1 add }", "exec_stack.size()>=2"},
        {"{ exch }", "stack_sz>=2"},
        {"{ pop 1 and }", ""},  // IsInt2Opr's own check, below
        {"{ pop { 1 } if }", "!exec_stack.empty()"},
        {"{ 5 index }", "i1<stack_sz"},
        {"{ -1 index }", "i1<stack_sz"},
        {"{ 1 5 index }", "i1<stack_sz"},
        {"{ 5 1 roll }", "i1>=0 && i1<=stack_sz"},
        {"{ -1 1 roll }", "i1>=0 && i1<=stack_sz"},
        {"{ 2 copy }", "i1<=stack_sz && i1+stack_sz<101"},
    };
    for (const Case& c : cases) {
        Program p(c.program);
        const Function f = p.Get();
        double in = 0.5, out = 0;
        const std::string condition = FailedCondition([&] { f.Eval(&in, &out); });
        EXPECT_EQ(condition, *c.condition ? c.condition : "sz>=2") << c.program;
        EXPECT_EQ(FailedCondition([&] { f.Eval(&in, &out); }), condition) << c.program << " again";
    }
}

// The faults the issue names: none may be undefined behaviour (UBSan
// stops the test), a hang or unbounded memory.
TEST(PostScript, IntegerEdgeCasesAreDefined) {
    const std::vector<OperatorCase> cases = {
        {"{ -2147483648 -1 idiv }", {}, {2147483648.0}},
        {"{ -2147483648 -1 mod }", {}, {0}},
        {"{ -2147483648 0 idiv }", {}, {-2147483648.0}},
        {"{ -2147483648 0 mod }", {}, {-2147483648.0}},
        {"{ 99999999999999999999 cvi }", {}, {2147483647.0}},
        {"{ -99999999999 cvi }", {}, {-2147483648.0}},
        {"{ 99999999999 3 idiv }", {}, {715827882}},
        {"{ 1 40 bitshift }", {}, {0}},
        {"{ 1 -40 bitshift }", {}, {0}},
        {"{ 1 99999999999 bitshift }", {}, {0}},
        {"{ 1 31 bitshift }", {}, {-2147483648.0}},
        {"{ 99999999999 not }", {}, {-2147483648.0}},
        {"{ 1 2 3 3 -2147483648 roll }", {}, {3, 1, 2}},  // -2^31 mod 3 = 1
        {"{ 0 0 div }", {}, {0}},
    };
    for (const OperatorCase& c : cases) {
        Program p(c.program, 0, static_cast<int>(c.out.size()), Program::Pairs(static_cast<int>(c.out.size()), "-10000000000 10000000000 "));
        std::vector<double> out(c.out.size());
        p.Get().Eval(nullptr, out.data());
        for (std::size_t j = 0; j < c.out.size(); ++j) EXPECT_EQ(out[j], c.out[j]) << c.program;
    }
}

std::string Nested(int depth) {
    std::string text = "{ 1 ";
    for (int i = 0; i < depth; ++i) text += "true { ";
    text += "2 add ";
    for (int i = 0; i < depth; ++i) text += "} { 0 } ifelse ";
    return text + "}";
}

TEST(PostScript, NestingIsBoundedAndLongProgramsRunInTime) {
    // 98 nested ifelse keep 100 procedures open at once (the outer one, 98
    // first procedures and the innermost second one), the limit.
    Program deep(Nested(98), 0);
    double out = 0;
    deep.Get().Eval(nullptr, &out);
    EXPECT_EQ(out, 3);
    Program deeper(Nested(99), 0);
    EXPECT_EQ(FailureOf([&] { deeper.Get(); }), "PostScript function nests procedures too deeply");
    std::string braces(100000, '{');
    Program unbalanced(braces);
    EXPECT_EQ(FailureOf([&] { unbalanced.Get(); }), "PostScript function nests procedures too deeply");

    // A long program runs once through (no operator loops) and its stack
    // moves past its inline entries to the heap.
    std::string text = "{ ";
    for (int i = 0; i < 20000; ++i) text += "dup ";
    for (int i = 0; i < 20000; ++i) text += "add ";
    Program long_program(text + "}", 1, 1);
    double in = 1;
    long_program.Get().Eval(&in, &out);
    EXPECT_EQ(out, 20001);
    // Every entry survives each move to a bigger block (128, 256, 512): the
    // numbers 1 .. 600 summed.
    text = "{ ";
    for (int i = 1; i < 600; ++i) text += "dup 1 add ";
    for (int i = 1; i < 600; ++i) text += "add ";
    Program counting(text + "}", 1, 1);
    counting.Get().Eval(&in, &out);
    EXPECT_EQ(out, 600 * 601 / 2);
    // copy cannot make the stack deeper than 100 entries.
    Program copies("{ 50 copy 50 copy }", 50, 1);
    std::vector<double> inputs(50, 1);
    EXPECT_EQ(FailedCondition([&] { copies.Get().Eval(inputs.data(), &out); }),
              "i1<=stack_sz && i1+stack_sz<101");
}

TEST(PostScript, LongProgramsKeepACacheThatForgetsFailedRuns) {
    std::string text = "{ ";
    for (int i = 0; i < 39; ++i) text += "1 add ";
    Program short_one(text + "}");  // 79 instructions
    text += "1 add ";
    EXPECT_FALSE(static_cast<Funct::PostScript*>(short_one.Get().GetImpl())->HasCache());
    Program cached(text + "dup 50 gt { pop pop abs } if }");
    const Function f = cached.Get();
    ASSERT_TRUE(static_cast<Funct::PostScript*>(f.GetImpl())->HasCache());
    double in = 0.25, a = 0, b = 0;
    f.Eval(&in, &a);
    f.Eval(&in, &b);
    EXPECT_EQ(a, 40.25);
    EXPECT_EQ(b, a);
    // 10.75 + 40 > 50: abs finds an empty stack and the run fails; a second
    // run fails the same way instead of answering zeros from the cache.
    in = 10.75;
    EXPECT_EQ(FailedCondition([&] { f.Eval(&in, &a); }), "!exec_stack.empty()");
    EXPECT_EQ(FailedCondition([&] { f.Eval(&in, &a); }), "!exec_stack.empty()");
}

// What one evaluation past the cache gives: the outputs' bits, or the failure's type,
// message, condition, function and line.
std::string Outcome(const Function& f, bool reference, const std::vector<double>& in, int outputs) {
    const auto* ps = static_cast<const Funct::PostScript*>(f.GetImpl());
    std::vector<double> out(static_cast<std::size_t>(outputs), -7.0);
    try {
        ps->EvalUncached(in.data(), out.data(), reference);
    } catch (const Common::Exception& e) {
        return std::string("fails ") + e.GetTypeName() + " " + e.GetMessage() + " [" + e.GetConditionalExpression() +
               "] " + e.GetFunction() + ":" + std::to_string(e.GetLineNumber());
    }
    std::string bits;
    for (double v : out) {
        UInt64 u;
        std::memcpy(&u, &v, sizeof u);
        bits += std::to_string(u) + " ";
    }
    return bits;
}

// Programs for comparing two ways of running them: every operator on
// numbers, booleans, whole and fractional values, signed zeros, infinities
// and NaN; too few operands at every kind of operator; if and ifelse taken
// and not, nested, with procedures apart and ifs ending at a second
// procedure; copy, index and roll at their bounds; a stack moving to the
// heap; nesting at the limit.
std::vector<std::string> ComparisonPrograms() {
    const char* const operators[] = {"abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi",
                                     "cvr", "div", "dup", "eq", "exch", "exp", "floor", "ge", "gt", "idiv", "index",
                                     "le", "ln", "log", "lt", "mod", "mul", "ne", "neg", "not", "or", "pop", "roll",
                                     "round", "sin", "sqrt", "sub", "truncate", "xor"};
    const char* const operands[] = {"", "1", "true", "false", "1 2", "-3 2", "7.5 -2", "true false", "1 true",
                                    "0 0", "-0.0 0", "2147483648 -1", "-2147483649 3", "3 0", "2 1 0", "1 2 3 2",
                                    "1 2 3 -1", "1 2 3 3 1", "5 6 7 3 -2", "1 2 3 4 5 6 7 3", "-1 0.5", "1e308 10",
                                    "4 -0.5", "-8 0.333", "0 -1", "1e-320 1e-320"};
    std::vector<std::string> programs;
    for (const char* op : operators) {
        for (const char* args : operands) programs.push_back(std::string("{ ") + args + " " + op + " }");
        programs.push_back(std::string("{ ") + op + " }");            // the inputs only
        programs.push_back(std::string("{ pop pop ") + op + " }");  // nothing left
    }
    const char* const control[] = {
        "{ { 1 } if }",
        "{ 0.5 gt { 10 } if }",
        "{ 0.5 gt { 10 } { 20 } ifelse }",
        "{ dup 0.5 gt { dup 0.75 gt { 1 } { 2 } ifelse } { dup 0.25 lt { 3 } if 4 } ifelse }",
        "{ dup 0 lt { pop 0 true { 5 } if } { 1 { 6 } { 7 } ifelse } ifelse }",
        "{ 1 { 2 } 3 { 4 } ifelse }",
        "{ true { 2 } 3 { 4 } ifelse }",
        "{ false { 2 } 3 { 4 } ifelse }",
        "{ true { dup 0.5 lt { 8 } if } { 9 } ifelse }",
        "{ true { false { 8 } if } { 9 } ifelse 10 }",
        "{ 0.5 lt { } { } ifelse }",
        "{ pop { 1 } if }",
        "{ pop { 1 } { 2 } ifelse }",
        "{ 0.5 gt { pop pop abs } { 3 } ifelse }",
        "{ 2 copy 2 copy 4 index 3 -1 roll 1 1 roll 0 1 roll 2 0 roll }",
        "{ 0 copy 0 index -1 copy }",
        "{ 1 2 3 4 5 6 7 8 9 10 11 12 9 copy 20 -7 roll 21 2147483647 roll }",
        "{ 99 copy }",
        "{ 1 2147483647 roll }",
        "{ -2147483648 index }",
        "{ dup not exch not and dup true eq exch false ne or }",
        "{ 1.5 2 and }",
        "{ 6 3 xor 5 or -1 bitshift 2 31 bitshift 1 -33 bitshift }",
        "{ true 1 add false neg true abs }",
        "{ 1 0 div 0 0 atan 1 -1 atan -1 -1 atan 0 -1 atan exp }",
        "{ 360 sin 90 cos 1e300 sin -1 sqrt 0 ln -5 log 1e10 cvi -0.5 round 0.5 round -2.5 round }",
        "{ 1 0 idiv 7 0 mod -7 2 mod 7 -2 idiv }",
        "{ 1 2 eq 1 1.0 eq true true eq true 1 eq 1 true eq 0 false eq }",
    };
    for (const char* c : control) programs.push_back(c);
    // Procedures nested to the limit, taken every way.
    std::string deep = "{ ";
    for (int i = 0; i < 98; ++i) deep += "dup 0.5 gt { ";
    deep += "1 add ";
    for (int i = 0; i < 98; ++i) deep += "} { 2 mul } ifelse ";
    programs.push_back(deep + "}");
    // A stack past its inline entries, with a failure far into the heap.
    std::string tall = "{ ";
    for (int i = 0; i < 300; ++i) tall += "dup 1 add ";
    for (int i = 0; i < 299; ++i) tall += "add ";
    programs.push_back(tall + "}");
    programs.push_back(tall + "pop pop add }");

    return programs;
}

// Two inputs each: ordinary, swapped, equal, signed zeros, NaN, infinities,
// the domain's ends, outside it.
std::vector<std::vector<double>> ComparisonInputs() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {{0.25, 0.75}, {0.75, 0.25}, {0.5, 0.5}, {-0.0, 0.0}, {nan, 1}, {inf, -inf}, {-1e9, 1e9}, {3, -3}};
}

// The flat run against the recursive interpreter it replaced, on the
// comparison programs: the same outputs to the bit, or the same failure.
TEST(PostScript, TheFlatRunMatchesTheRecursiveInterpreter) {
    const std::vector<std::string> programs = ComparisonPrograms();
    const std::vector<std::vector<double>> inputs = ComparisonInputs();
    int compared = 0;
    for (const std::string& text : programs) {
        std::unique_ptr<Program> program;
        try {
            program = std::make_unique<Program>(text, 2, 3);
            program->Get();
        } catch (const Common::Exception&) {
            continue;  // fails to parse: no run to compare
        }
        const Function f = program->Get();
        for (const std::vector<double>& in : inputs) {
            const std::string want = Outcome(f, true, in, 3);
            ASSERT_EQ(Outcome(f, false, in, 3), want) << text << " at " << in[0] << ", " << in[1];
            ++compared;
        }
    }
    EXPECT_GT(compared, 8000);
}

// The last if takes the program's own opening brace for its procedure, so
// the program starts with that if, and the procedure opened after it stays
// open: the recursion runs the if first and the open procedure in line.
// The flat run skipped the first instruction and took the open brace for
// the end of an ifelse's first procedure, going back to the start: here
// until too few operands were left (a program that keeps its stack's size
// ran for ever, one that grows it until the stack's limit, 4 GB).
TEST(PostScript, AProgramWhoseBraceAnIfTookRunsAsTheRecursionRunsIt) {
    Program program("{ add add true { } if true if { 7 }", 4, 1);
    const Function f = program.Get();
    const std::vector<double> in = {1, 2, 3, 4};
    const std::string want = Outcome(f, true, in, 1);
    EXPECT_EQ(Outcome(f, false, in, 1), want);
    double out = 0;
    f.Eval(in.data(), &out);
    EXPECT_EQ(out, 7);
}

// EvalSpan against Eval point by point, on the comparison programs: a span
// of the comparison inputs and one of 70 equal points (past the block of
// 64) either give every point's outputs to the bit, or are declined; they
// are never taken where a point's run fails or warns. Then the programs a
// span must take (numbers alone, copy, index and roll of equal counts,
// comparisons) and those it must decline: branches, boolean tests, counts
// that differ between points, too few operands or outputs, a stack past
// its depth, a program that keeps a cache.
TEST(PostScript, ASpanEvaluatesAsEachPointDoes) {
    const auto outcomes = [](const Function& f, const std::vector<std::vector<double>>& points) {
        std::vector<std::string> each;
        for (const std::vector<double>& in : points) each.push_back(Outcome(f, false, in, 3));
        return each;
    };
    // The span's outputs in Outcome's form, or "declined".
    const auto span = [](const Function& f, const std::vector<std::vector<double>>& points) {
        const auto* ps = static_cast<const Funct::PostScript*>(f.GetImpl());
        std::vector<double> in, out(3 * points.size() + 1, -7.0);
        for (const std::vector<double>& p : points) in.insert(in.end(), p.begin(), p.end());
        std::vector<std::string> each;
        if (!ps->EvalSpan(static_cast<UInt32>(points.size()), in.data(), 2, out.data(), 3)) return each;
        EXPECT_EQ(out.back(), -7.0);
        for (std::size_t i = 0; i < points.size(); ++i) {
            std::string bits;
            for (int j = 0; j < 3; ++j) {
                UInt64 u;
                std::memcpy(&u, &out[3 * i + j], sizeof u);
                bits += std::to_string(u) + " ";
            }
            each.push_back(bits);
        }
        return each;
    };
    const std::vector<std::vector<double>> mixed = ComparisonInputs();
    const std::vector<std::vector<double>> equal(70, {0.25, -3.5});
    int taken = 0;
    for (const std::string& text : ComparisonPrograms()) {
        std::unique_ptr<Program> program;
        try {
            program = std::make_unique<Program>(text, 2, 3);
            program->Get();
        } catch (const Common::Exception&) {
            continue;
        }
        const Function f = program->Get();
        for (const auto* points : {&mixed, &equal}) {
            const std::vector<std::string> got = span(f, *points);
            if (got.empty()) continue;
            ++taken;
            const std::vector<std::string> want = outcomes(f, *points);
            ASSERT_EQ(got, want) << text;
        }
    }
    EXPECT_GT(taken, 500);

    struct Case {
        const char* program;
        bool mixed_taken;  // over the comparison inputs
        bool equal_taken;  // over 70 equal points
    };
    const Case cases[] = {
        {"{ 2 copy add 90 mul sin dup mul 3 1 roll 180 mul sin exch 180 mul cos }", true, true},
        {"{ 0.5 sub exch 0.5 sub dup mul exch dup mul add sqrt 2 sqrt mul 1 1 }", true, true},
        {"{ 4 mul floor exch 4 mul floor add 2 mod 0 index 1 index }", true, true},
        {"{ 1 2 3 4 5 6 7 8 9 10 11 12 9 copy 20 -7 roll 21 2147483647 roll }", true, true},
        {"{ 2 copy gt 3 1 roll le true false }", true, true},
        {"{ dup 0.5 gt { 1 } if 1 1 }", false, false},
        {"{ 2 copy 1 2 eq }", false, false},
        {"{ 2 copy not }", false, false},
        {"{ 2 copy 1 add cvi copy }", false, true},  // the count follows the input
        {"{ 2 copy exch cvi 3 add 1 roll }", false, true},
        {"{ pop pop 1 }", false, false},  // too few outputs: Eval warns
        {"{ pop pop pop 1 2 3 }", true, true},  // pop on an empty stack does nothing
        {"{ add add 1 2 }", false, false},
    };
    for (const Case& c : cases) {
        Program program(c.program, 2, 3);
        const Function f = program.Get();
        const std::vector<std::string> a = span(f, mixed);
        const std::vector<std::string> b = span(f, equal);
        EXPECT_EQ(!a.empty(), c.mixed_taken) << c.program;
        EXPECT_EQ(!b.empty(), c.equal_taken) << c.program;
        if (!a.empty()) {
            EXPECT_EQ(a, outcomes(f, mixed)) << c.program;
        }
        if (!b.empty()) {
            EXPECT_EQ(b, outcomes(f, equal)) << c.program;
        }
    }
    // 33 entries: one past the span's depth.
    std::string deep = "{ ";
    for (int i = 0; i < 31; ++i) deep += "1 ";
    Program tall(deep + "}", 2, 3);
    EXPECT_TRUE(span(tall.Get(), mixed).empty());
    Program fits(deep.substr(0, deep.size() - 2) + "}", 2, 3);
    EXPECT_FALSE(span(fits.Get(), mixed).empty());
    std::string text = "{ ";
    for (int i = 0; i < 40; ++i) text += "1 add ";
    Program cached(text + "1 1 }", 2, 3);
    ASSERT_TRUE(static_cast<Funct::PostScript*>(cached.Get().GetImpl())->HasCache());
    EXPECT_TRUE(span(cached.Get(), mixed).empty());
}

}  // namespace
}  // namespace kzr::PDF
