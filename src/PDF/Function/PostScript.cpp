/*
 * Parses a calculator program into a flat instruction list and evaluates it on an operand stack.
 * The parser turns procedure braces into jump targets, so a branch is an index into the list. Eval
 * goes through the memo for long programs and reaches Compute, which pushes the inputs, runs Run
 * or the recursive Execute, and pops the clamped outputs. EvalSpan takes branch-free numeric
 * programs through many points at once and answers false when the caller has to evaluate another
 * way. Much of the arithmetic sits in helpers that the three runs share.
 */
#include "PDF/Function/PostScript.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "PDF/Function/FunctionLimits.h"
#include "PDF/Function/FunctionReport.h"
#include "SDF/Obj.h"
#include "SDF/Parser.h"

namespace kzr::PDF::Funct {
namespace {

using Instruction = PostScript::Instruction;
using StackEntry = PostScript::StackEntry;

// The parser stores a name's index in this table as the instruction code, so the order here must
// agree with the operator codes that the interpreters switch on. Moving or inserting a name alone
// would make programs run other operators.
constexpr const char* kOperatorNames[] = {
    "abs", "add", "and", "atan", "bitshift", "ceiling", "copy", "cos", "cvi", "cvr",
    "div", "dup", "eq", "exch", "exp", "false", "floor", "ge", "gt", "idiv",
    "if", "ifelse", "index", "le", "ln", "log", "lt", "mod", "mul", "ne",
    "neg", "not", "or", "pop", "roll", "round", "sin", "sqrt", "sub", "true",
    "truncate", "xor"};
constexpr UInt8 kOperatorCount = sizeof kOperatorNames / sizeof kOperatorNames[0];

constexpr double kDegToRad = 0.017453292519943295;

[[noreturn]] void Fail(int line, const char* condition, const char* function, const char* message) {
    FunctionFail(kFilePostScript, line, condition, function, message);
}

// A double truncated to a 32-bit integer, saturating outside the range (and
// 0 for NaN): no operand makes the conversion undefined.
Int32 ToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 0x7FFFFFFF;
    if (v <= -2147483648.0) return static_cast<Int32>(-2147483647 - 1);
    return static_cast<Int32>(v);
}

// Parses the program into the instruction list: the COS tokenizer reads the
// operands up to each keyword.
class PostScriptFunctionParser : public SDF::Parser {
public:
    PostScriptFunctionParser(Filters::Filter* input, std::vector<Instruction>& funct)
        : SDF::Parser(nullptr, input), m_funct(funct) {
        m_cur_expr.reserve(8);
    }

    // Every keyword ends a container and reaches OprDispatch.
    bool ContainerOperator(const char*) override { return false; }

    // Reads the operands up to the next keyword and the keyword; false at
    // the end of the data.
    bool OprDispatch() {
        const char* keyword = NextOperator();
        // The operands stand before their keyword in the program, so they are appended first and
        // the keyword's own instruction follows them.
        const UInt32 operands = GetValueCount();
        for (UInt32 i = 0; i < operands; ++i) {
            const Value& value = GetValue(i);
            if (value.m_type == eNumber) {
                Push(PostScript::e_number, value.m_number);
            } else if (value.m_type == eBool) {
                Push(value.m_bool ? PostScript::e_true : PostScript::e_false, 0);
            } else if (value.m_type == eObject && value.m_obj && value.m_obj->IsBool()) {
                Push(value.m_obj->GetBool() ? PostScript::e_true : PostScript::e_false, 0);
            } else if (value.m_type == eObject && value.m_obj && value.m_obj->IsNumber() &&
                       !value.m_obj->IsIndirect()) {
                Push(PostScript::e_number, value.m_obj->GetNumber());
            } else {
                // Strings, names, arrays and the like have no place on a calculator stack, so they
                // fail at parsing and the interpreters meet only numbers and booleans.
                Fail(__LINE__, "false", "OprDispatch", "Invalid operand to a PostScript function");
            }
        }
        // An empty keyword marks the end of the data. Operands that stood before the end have been
        // appended by then.
        if (keyword[0] == '\0') return false;
        if (std::strcmp(keyword, "{") == 0) {
            if (m_cur_expr.size() >= static_cast<std::size_t>(FunctionLimits::kMaxPostScriptNesting)) {
                Fail(__LINE__, "m_cur_expr.size()<kMaxPostScriptNesting", "OprDispatch",
                     "PostScript function nests procedures too deeply");
            }
            // The index is noted before the push, so it names the placeholder appended on the next
            // line. The if or ifelse that follows the procedure finds the placeholder through it
            // and fills in the jump.
            m_cur_expr.push_back(static_cast<Int32>(m_funct.size()));
            Push(PostScript::e_expression, 0);
            return true;
        }
        if (std::strcmp(keyword, "}") == 0) return true;  // the if or ifelse after it closes it
        if (std::strcmp(keyword, "if") == 0) {
            // At least one procedure must be open, for the if turns its placeholder into the
            // conditional jump.
            if (!(!m_cur_expr.empty() && m_cur_expr.back() < static_cast<Int32>(m_funct.size()))) {
                Fail(__LINE__, "m_cur_expr.size()>0&& m_cur_expr.back()<(int)m_funct.size()", "OprDispatch",
                     "Invalid PostScript function");
            }
            Instruction& proc = m_funct[m_cur_expr.back()];
            if (proc.instruct_id != PostScript::e_expression) {
                Fail(__LINE__, "m_funct[m_cur_expr.back()].instruct_id == e_expression", "OprDispatch",
                     "Invalid PostScript function");
            }
            proc.instruct_id = PostScript::e_if;
            // The jump target is the next instruction to be appended. In { dup 0 lt { neg } if }
            // the placeholder is instruction 4 and neg is 5, so at the if the list has 6 entries
            // and instruction 4 becomes an if that jumps to 6 when the condition is false.
            proc.value = static_cast<double>(m_funct.size());
            m_cur_expr.pop_back();
            return true;
        }
        if (std::strcmp(keyword, "ifelse") == 0) {
            // An ifelse closes two procedures, the last two noted, so both must still be open.
            if (!(m_cur_expr.size() > 1 && m_cur_expr.back() < static_cast<Int32>(m_funct.size()))) {
                Fail(__LINE__, "m_cur_expr.size()>1&& m_cur_expr.back()<(int)m_funct.size()", "OprDispatch",
                     "Invalid PostScript function");
            }
            Instruction& second = m_funct[m_cur_expr.back()];
            if (second.instruct_id != PostScript::e_expression) {
                Fail(__LINE__, "m_funct[m_cur_expr.back()].instruct_id == e_expression", "OprDispatch",
                     "Invalid PostScript function");
            }
            Instruction& first = m_funct[m_cur_expr[m_cur_expr.size() - 2]];
            if (first.instruct_id != PostScript::e_expression) {
                Fail(__LINE__, "m_funct[m_cur_expr[m_cur_expr.size()-2]].instruct_id == e_expression",
                     "OprDispatch", "Invalid PostScript function");
            }
            // The second placeholder keeps its code and gets the index of its last instruction. In
            // { 0 gt { 1 } { 2 } ifelse } the placeholders are 3 and 5 and the list has 7 entries,
            // so instruction 5 gets the value 6.
            second.value = static_cast<double>(m_funct.size() - 1);
            first.instruct_id = PostScript::e_ifelse;
            // The first placeholder becomes the branch and points at the second: instruction 3
            // gets the value 5 in the same example. A true condition then runs 4 and leaves at 5,
            // and a false one goes straight to 6.
            first.value = static_cast<double>(m_cur_expr.back());
            m_cur_expr.pop_back();
            m_cur_expr.pop_back();
            return true;
        }
        // The names if and ifelse are in the table too but have returned above, so this search
        // never appends them without a jump target.
        for (UInt8 code = 0; code < kOperatorCount; ++code) {
            if (std::strcmp(keyword, kOperatorNames[code]) == 0) {
                Push(code, 0);
                return true;
            }
        }
        const std::string message =
            std::string("Unknown operator: ") + keyword + " encountered in a PostScript function";
        Fail(__LINE__, "ins.instruct_id != e_null", "OprDispatch", message.c_str());
    }

    // One procedure is left open by a well-formed program: its own outer brace, which no if or
    // ifelse closes.
    std::size_t OpenProcedures() const noexcept { return m_cur_expr.size(); }

private:
    void Push(UInt8 code, double value) { m_funct.push_back(Instruction{code, value}); }

    // The function's own list, filled in place, so the caller sees the instructions as they are
    // appended.
    std::vector<Instruction>& m_funct;
    // Indexes of the placeholders not yet taken by an if or ifelse, innermost or latest last. A
    // closing brace does not remove one, because the operator that decides its meaning comes after
    // it.
    std::vector<Int32> m_cur_expr;
};

}  // namespace

// The evaluation's operand stack: 128 entries inline, then the heap, up to
// FunctionLimits::kMaxPostScriptStack entries. The inline entries are left
// uninitialised (a stack is made per evaluation; only entries below the size
// are ever read), and the current block is reached through one pointer.
class PostScript::OperandStack {
public:
    static constexpr UInt32 kInlineEntries = 128;

    OperandStack() noexcept : m_data(m_inline) {}
    // While the stack is small m_data points into the object itself, so a plain copy would point
    // at the block of another stack.
    OperandStack(const OperandStack&) = delete;
    OperandStack& operator=(const OperandStack&) = delete;

    UInt32 Size() const noexcept { return m_size; }
    bool Empty() const noexcept { return m_size == 0; }
    StackEntry& At(UInt32 i) noexcept { return m_data[i]; }
    // Counts down from the top: 0 is the top entry and 1 the one below it. The size is not
    // checked, so callers make sure that enough entries are there.
    StackEntry& Top(UInt32 below = 0) noexcept { return m_data[m_size - 1 - below]; }
    void Push(UInt8 kind, double value) {
        if (m_size == m_capacity) Grow();
        m_data[m_size++] = StackEntry{kind, value};
    }
    // Hands on the kind and value by value. The entry may lie in this very stack, as when dup
    // pushes the top, and growing would release the block it is read from.
    void Push(const StackEntry& e) { Push(e.kind, e.value); }
    // A boolean carries 1 or 0 as its value beside its kind, so code that reads just the value
    // gets a usable number.
    void PushBool(bool b) { Push(b ? e_true : e_false, b ? 1.0 : 0.0); }
    // On an empty stack the unsigned size would wrap round, so every caller tests the size first.
    StackEntry Pop() noexcept { return m_data[--m_size]; }
    void Drop(UInt32 n) noexcept { m_size -= n; }

    // The block, for a run that keeps the size itself and hands it back
    // before growing and at its end.
    StackEntry* Data() const noexcept { return m_data; }
    UInt32 Capacity() const noexcept { return m_capacity; }
    void SetSize(UInt32 size) noexcept { m_size = size; }

    // Doubles the block (held to the limit), keeping the entries; fails at
    // the limit.
    void Grow() {
        if (m_size >= FunctionLimits::kMaxPostScriptStack) {
            Common::ReportText<Common::BadAllocException>(
                KZR_SITE("new_size is over the maximum capacity of AlignedBuffer.", "Push"), "Bad Allocation");
        }
        // Computed in 64 bits and then held to the limit. Doubling from 128 would reach 268435456,
        // just above the limit of 268435200, so the last growth is cut to the limit.
        UInt64 capacity = UInt64{m_capacity} * 2;
        if (capacity > UInt64(FunctionLimits::kMaxPostScriptStack)) {
            capacity = UInt64(FunctionLimits::kMaxPostScriptStack);
        }
        AlignedBuffer<16> fresh;
        fresh.Allocate(static_cast<UInt32>(capacity * sizeof(StackEntry)));
        // The entries are copied before the swap, because m_data may still point into the old heap
        // block. After the swap that block belongs to the local buffer and goes when it leaves
        // scope.
        std::memcpy(fresh.GetData(), static_cast<const void*>(m_data), std::size_t{m_size} * sizeof(StackEntry));
        m_heap.Swap(fresh);
        m_data = reinterpret_cast<StackEntry*>(m_heap.GetData());
        m_capacity = static_cast<UInt32>(capacity);
    }

private:
    StackEntry* m_data;
    UInt32 m_size = 0;
    UInt32 m_capacity = kInlineEntries;
    AlignedBuffer<16> m_heap;
    StackEntry m_inline[kInlineEntries];
};
static_assert(UInt64(FunctionLimits::kMaxPostScriptStack) * sizeof(PostScript::StackEntry) <= kMaxAlignedBufferBytes,
              "the largest operand stack fits one buffer");

PostScript::PostScript(SDF::Obj* obj) : FunctionImpl(obj) {
    // The output count comes from /Range alone here, and Compute clamps each output by it, so a
    // program without one cannot be evaluated.
    KZR_FUNCT_VERIFY(kFilePostScript, m_clip_to_range, "m_clip_to_range", "PostScript",
                     "PostScript function is missing the range");
    m_funct.reserve(128);
    ParseExpression();
}

PostScript::~PostScript() = default;

void PostScript::ParseExpression() {
    // Held in a local so that the stream outlives the parser, which reads from its raw pointer.
    Filters::FilterPtr data = mp_obj->GetDecodedStream();
    PostScriptFunctionParser parser(data.get(), m_funct);
    // The first call must yield the outer brace and nothing else. An operand in front of it, or
    // another operator, leaves a different list and fails the test below.
    parser.OprDispatch();
    if (!(m_funct.size() == 1 && m_funct[0].instruct_id == e_expression)) {
        Fail(__LINE__, "m_funct.size() == 1 && m_funct[0].instruct_id == e_expression", "ParseExpression",
             "Invalid PostScript function");
    }
    while (parser.OprDispatch()) {
    }
    m_funct[0].value = static_cast<double>(m_funct.size() - 1);
    // An if that takes the program's own brace, as in { 1 if }, leaves none open, and a procedure
    // without an operator, as in { { 1 } }, leaves two. Both are refused here.
    if (parser.OpenProcedures() != 1) {
        Fail(__LINE__, "m_cur_expr.size() == 1", "ParseExpression",
             "Invalid PostScript function. if/ifelse statements don't match the procedure brackets.");
    }
    // The opening brace counts as an instruction, so 80 numbers and operators inside it are enough
    // to get a cache.
    if (m_funct.size() >= static_cast<std::size_t>(FunctionLimits::kPostScriptCacheInstructions)) {
        m_cache = std::make_unique<FunctionEvalCache>(m_domain, m_input_sz, m_output_sz);
    }
    // Branches and the operators that look at an entry's kind (a boolean
    // or a number) would let the points of a span part ways.
    m_numbers_only = std::none_of(m_funct.begin() + 1, m_funct.end(), [](const Instruction& ins) {
        // The scan starts after the program's own brace, which would otherwise match. True and
        // false are let through, since the operators that remain read just the value and so treat
        // them as 1 and 0.
        switch (ins.instruct_id) {
            case e_if: case e_ifelse: case e_eq: case e_ne: case e_and: case e_or: case e_xor: case e_not:
            case e_expression: case e_null:
                return true;
            default:
                return false;
        }
    });
}

void PostScript::Eval(const double* in, double* out) const {
    if (!m_cache) {
        Compute(in, out, false);
        return;
    }
    // A hit skips the program altogether. On a miss Compute runs while the cache's mutex is held,
    // so evaluations of one long program on several threads take turns. Inputs that fall on the
    // same quantised key get the outputs of the first of them.
    m_cache->Eval(in, out, m_output_sz, [this](const double* i, double* o) { Compute(i, o, false); });
}

// Goes round the memo, so the program really runs; reference picks the recursive interpreter in
// place of the flat one.
void PostScript::EvalUncached(const double* in, double* out, bool reference) const { Compute(in, out, reference); }

void PostScript::Compute(const double* in, double* out, bool reference) const {
    OperandStack stack;
    // Pushed in order, so the last input ends on top, where the program expects it.
    for (Int32 i = 0; i < m_input_sz; ++i) stack.Push(e_number, in[i]);
    // A program whose own opening brace an if or ifelse took for its
    // procedure starts with that operator, and its open procedure is another:
    // the flat run reads every brace after the first as the end of an
    // ifelse's first procedure, so such a program takes the recursion.
    if (reference || m_funct[0].instruct_id != e_expression) {
        Execute(0, m_funct.size(), stack, 0);
    } else {
        Run(stack);
    }
    // The last output is on top, so the outputs are popped from the last to the first. Entries
    // left below them are ignored.
    for (Int32 j = m_output_sz - 1; j >= 0; --j) {
        double y = 0;
        if (!stack.Empty()) {
            y = stack.Pop().value;
        } else {
            // Too few results do not fail the evaluation: the output starts from 0 and is still
            // clamped, so a range of 0.2 to 1 gives 0.2.
            KZR_WARN("!exec_stack.empty()", "Invalid number of arguments to PS Type 4 function.");
        }
        if (y < m_range[2 * j]) {
            y = m_range[2 * j];
        } else if (y > m_range[2 * j + 1]) {
            y = m_range[2 * j + 1];
        }
        out[j] = y;
    }
}

namespace {

// The run-time failures, one place each, so that both interpreters report
// them alike.
[[noreturn]] void ExecFail(int line, const char* condition, const char* function = "Execute") {
    Fail(line, condition, function, "");
}
[[noreturn]] void FailDepth() { ExecFail(__LINE__, "depth<=kMaxPostScriptNesting"); }
[[noreturn]] void FailNeedOne() { ExecFail(__LINE__, "!exec_stack.empty()"); }
[[noreturn]] void FailNeedTwo() { ExecFail(__LINE__, "exec_stack.size()>=2"); }
[[noreturn]] void FailSecondProcedure() { ExecFail(__LINE__, "m_funct[i].instruct_id==e_expression"); }
[[noreturn]] void FailExch() { ExecFail(__LINE__, "stack_sz>=2"); }
[[noreturn]] void FailCopy() { ExecFail(__LINE__, "i1<=stack_sz && i1+stack_sz<101"); }
[[noreturn]] void FailIndex() { ExecFail(__LINE__, "i1<stack_sz"); }
[[noreturn]] void FailRoll() { ExecFail(__LINE__, "i1>=0 && i1<=stack_sz"); }
[[noreturn]] void FailIntPair() { Fail(__LINE__, "sz>=2", "IsInt2Opr", ""); }

// The operators' arithmetic, shared by both interpreters.
double Round(double a) { return a >= 0 ? std::floor(a + 0.5) : std::ceil(a - 0.5); }

// The angle of a over b in degrees, from 0 up to but not including 360: a = -1 and b = 0 give -90,
// which becomes 270.
double Atan(double a, double b) {
    if (a == 0 && b == 0) return 0;
    double deg = std::atan2(a, b) / kDegToRad;
    if (deg < 0) deg += 360;
    // A tiny negative angle plus 360 can round to exactly 360, which is brought back to 0.
    if (deg >= 360) deg -= 360;
    return deg;
}

// a op b for add, sub, mul, div, exp and atan.
double Binary(UInt8 op, double a, double b) {
    switch (op) {
        case PostScript::e_add: return a + b;
        case PostScript::e_sub: return a - b;
        case PostScript::e_mul: return a * b;
        // A zero divisor leaves the dividend as the result, as IntDivide does, so no infinity
        // arises from the division by zero.
        case PostScript::e_div: return b != 0 ? a / b : a;
        case PostScript::e_exp: return std::pow(a, b);
        // Callers pass just the six codes named above, so what falls through is atan.
        default: return Atan(a, b);
    }
}

// idiv or mod of 32-bit truncations; a stays for a zero divisor. In 64
// bits: the quotient of -2^31 by -1 is representable.
double IntDivide(bool idiv, double a, double b_value) {
    const Int64 b = ToInt32(b_value);
    if (b == 0) return a;
    const Int64 ai = ToInt32(a);
    // Both operations truncate towards zero: -7 and 2 give -3 for idiv and -1 for mod. Fractions
    // are dropped beforehand, so 7.9 and 2.9 are divided as 7 and 2.
    return static_cast<double>(idiv ? ai / b : ai % b);
}

double BitShift(double a, double shift_value) {
    const Int32 shift = ToInt32(shift_value);
    // Shifted as unsigned, so a right shift brings in zeros instead of the sign: -1 shifted by -28
    // gives 15.
    const UInt32 bits = static_cast<UInt32>(ToInt32(a));
    UInt32 r = bits;
    // C++ leaves shifts by 32 bits or more undefined, so they are answered here. The test also
    // catches the lowest 32-bit value, whose negation below would overflow.
    if (shift >= 32 || shift <= -32) {
        r = 0;
    } else if (shift > 0) {
        r = bits << shift;
    } else if (shift < 0) {
        r = bits >> -shift;
    }
    return static_cast<double>(static_cast<Int32>(r));
}

bool Equal(const StackEntry& a, const StackEntry& b) {
    // The upper operand's kind picks the test. Against a number the values are compared, with 1 or
    // 0 standing for a boolean; against a boolean, whatever is not true counts as false.
    if (b.kind == PostScript::e_number) return a.value == b.value;
    return (a.kind == PostScript::e_true) == (b.kind == PostScript::e_true);
}

bool Compare(UInt8 op, double a, double b) {
    return op == PostScript::e_gt ? a > b : op == PostScript::e_ge ? a >= b : op == PostScript::e_lt ? a < b : a <= b;
}

bool Whole(const StackEntry& e) {
    // ToInt32 saturates, so a value beyond 32 bits, such as 3000000000, does not match its
    // conversion and is not whole. Neither is a fraction or NaN.
    return e.kind == PostScript::e_number && e.value == static_cast<double>(ToInt32(e.value));
}

// and, or, xor into a: bitwise on whole numbers, else logical.
void Logic(UInt8 op, bool ints, StackEntry& a, const StackEntry& b) {
    // The entry stays a number here and just its value changes, so 6 and 3 give 2. In the other
    // branch it becomes a boolean, and a number that got there counts as false.
    if (ints) {
        const Int32 x = ToInt32(a.value);
        const Int32 y = ToInt32(b.value);
        a.value = op == PostScript::e_and ? (x & y) : op == PostScript::e_or ? (x | y) : (x ^ y);
    } else {
        const bool x = a.kind == PostScript::e_true;
        const bool y = b.kind == PostScript::e_true;
        const bool r = op == PostScript::e_and ? (x && y) : op == PostScript::e_or ? (x || y) : (x != y);
        a.kind = r ? PostScript::e_true : PostScript::e_false;
        a.value = r ? 1.0 : 0.0;
    }
}

void Not(StackEntry& a) {
    if (a.kind == PostScript::e_number) {
        // Flips the bits of the 32-bit truncation: 5 gives -6.
        a.value = ~ToInt32(a.value);
    } else {
        const bool r = a.kind != PostScript::e_true;
        a.kind = r ? PostScript::e_true : PostScript::e_false;
        a.value = r ? 1.0 : 0.0;
    }
}

// Rolls the n entries below last by j (n > 0).
void Roll(StackEntry* last, Int64 n, Int64 j) {
    // The shift is brought into 0 to n - 1. For entries a b c with n = 3, j = 1 gives r = 1 and c
    // a b, while j = -1 gives r = 2 and b c a. With j = -3 the formula yields 3, a full turn,
    // which the next line makes 0.
    Int64 r = j >= 0 ? j % n : n - (-j % n);
    if (r == n) r = 0;
    std::rotate(last - n, last - r, last);
}

// Both top entries are numbers with whole values (fails below two entries).
bool IsInt2Opr(PostScript::OperandStack& stack) {
    if (stack.Size() < 2) FailIntPair();
    return Whole(stack.Top(1)) && Whole(stack.Top());
}

}  // namespace

// The interpreter the flat run replaced, kept as its reference: procedures
// of ifelse run by recursion, every operand through the stack object.
void PostScript::Execute(std::size_t first, std::size_t end, OperandStack& stack, Int32 depth) const {
    // Each nested call stands for one open procedure, so this bounds the recursion on the machine
    // stack.
    if (depth > FunctionLimits::kMaxPostScriptNesting) FailDepth();
    std::size_t p = first;
    while (p < end) {
        const Instruction& ins = m_funct[p];
        const auto need1 = [&] {
            if (stack.Empty()) FailNeedOne();
        };
        const auto need2 = [&] {
            if (stack.Size() < 2) FailNeedTwo();
        };
        // Straight-line order unless a branch below sets another target.
        std::size_t next = p + 1;
        switch (ins.instruct_id) {
            case e_expression:
            case e_cvr:
                break;
            case e_number:
            case e_true:
            case e_false:
                // The parser stores 0 as the value of true and false alike, so true gets its 1
                // here.
                stack.Push(ins.instruct_id, ins.instruct_id == e_true ? 1.0 : ins.value);
                break;
            case e_if: {
                need1();
                // Only a false entry skips the procedure, while ifelse enters its first procedure
                // only on a true one. A number therefore runs the body of an if but the second
                // procedure of an ifelse.
                if (stack.Pop().kind == e_false) next = static_cast<std::size_t>(ins.value);
                break;
            }
            case e_ifelse: {
                need1();
                const std::size_t q = static_cast<std::size_t>(ins.value);
                if (stack.Pop().kind != e_true) {
                    // The second procedure needs no recursion: its instructions follow its
                    // placeholder at q, and the loop simply runs on past their end.
                    next = q + 1;
                } else {
                    // The range ends before q, so the nested call returns when it reaches the
                    // second procedure's placeholder. That placeholder holds the index of its last
                    // instruction, and the loop goes on one after it.
                    Execute(p + 1, q, stack, depth + 1);
                    if (m_funct[q].instruct_id != e_expression) FailSecondProcedure();
                    next = static_cast<std::size_t>(m_funct[q].value) + 1;
                }
                break;
            }
            case e_abs: need1(); stack.Top().value = std::fabs(stack.Top().value); break;
            case e_neg: need1(); stack.Top().value = -stack.Top().value; break;
            case e_ceiling: need1(); stack.Top().value = std::ceil(stack.Top().value); break;
            case e_floor: need1(); stack.Top().value = std::floor(stack.Top().value); break;
            case e_truncate: need1(); stack.Top().value = std::trunc(stack.Top().value); break;
            case e_round: need1(); stack.Top().value = Round(stack.Top().value); break;
            case e_cvi: need1(); stack.Top().value = ToInt32(stack.Top().value); break;
            case e_sqrt: {
                need1();
                const double a = stack.Top().value;
                // A negative operand is left as it is instead of becoming NaN; ln and log below do
                // the same for operands that are not positive.
                if (a >= 0) stack.Top().value = std::sqrt(a);
                break;
            }
            case e_ln:
            case e_log: {
                need1();
                const double a = stack.Top().value;
                if (a > 0) stack.Top().value = ins.instruct_id == e_ln ? std::log(a) : std::log10(a);
                break;
            }
            case e_sin: need1(); stack.Top().value = std::sin(stack.Top().value * kDegToRad); break;
            case e_cos: need1(); stack.Top().value = std::cos(stack.Top().value * kDegToRad); break;
            case e_add:
            case e_sub:
            case e_mul:
            case e_div:
            case e_exp:
            case e_atan: {
                need2();
                // The upper entry is the second operand, and the result replaces the first in
                // place: 7 2 sub leaves 5.
                const double b = stack.Pop().value;
                stack.Top().value = Binary(ins.instruct_id, stack.Top().value, b);
                break;
            }
            case e_idiv:
            case e_mod: {
                need2();
                const double b = stack.Pop().value;
                stack.Top().value = IntDivide(ins.instruct_id == e_idiv, stack.Top().value, b);
                break;
            }
            case e_bitshift: {
                need2();
                const double shift = stack.Pop().value;
                stack.Top().value = BitShift(stack.Top().value, shift);
                break;
            }
            case e_eq:
            case e_ne: {
                need2();
                const StackEntry b = stack.Pop();
                const StackEntry a = stack.Pop();
                const bool equal = Equal(a, b);
                stack.PushBool(ins.instruct_id == e_eq ? equal : !equal);
                break;
            }
            case e_gt:
            case e_ge:
            case e_lt:
            case e_le: {
                need2();
                const double b = stack.Pop().value;
                const double a = stack.Pop().value;
                stack.PushBool(Compare(ins.instruct_id, a, b));
                break;
            }
            case e_and:
            case e_or:
            case e_xor: {
                // Judged before the pop, since the test needs both entries and also checks that
                // they are there.
                const bool ints = IsInt2Opr(stack);
                const StackEntry b = stack.Pop();
                Logic(ins.instruct_id, ints, stack.Top(), b);
                break;
            }
            case e_not: need1(); Not(stack.Top()); break;
            case e_dup: need1(); stack.Push(stack.Top()); break;
            case e_exch: {
                if (stack.Size() < 2) FailExch();
                std::swap(stack.Top(), stack.Top(1));
                break;
            }
            case e_pop:
                // Popping an empty stack does nothing, unlike the other operators, which fail for
                // want of operands.
                if (!stack.Empty()) stack.Drop(1);
                break;
            case e_copy: {
                need1();
                const Int64 n = ToInt32(stack.Pop().value);
                const Int64 s = stack.Size();
                // The depth after the copy may be 100 at most. A negative count passes the test
                // and copies nothing.
                if (!(n <= s && n + s < FunctionLimits::kMaxPostScriptCopyDepth + 1)) FailCopy();
                // Reads from the old top region by index: with 1 2 3 and a count of 2, s is 3 and
                // the entries at 1 and 2 are appended, giving 1 2 3 2 3.
                for (Int64 i = 0; i < n; ++i) stack.Push(stack.At(static_cast<UInt32>(s - n + i)));
                break;
            }
            case e_index: {
                need1();
                const Int64 n = ToInt32(stack.Pop().value);
                const Int64 s = stack.Size();
                // Measured after the count itself is popped; 0 means the entry now on top, so it
                // acts as dup.
                if (!(n >= 0 && n < s)) FailIndex();
                stack.Push(stack.Top(static_cast<UInt32>(n)));
                break;
            }
            case e_roll: {
                need2();
                // The amount lies on top and the number of entries below it, so they are popped in
                // this order and s excludes both.
                const Int64 j = ToInt32(stack.Pop().value);
                const Int64 n = ToInt32(stack.Pop().value);
                const Int64 s = stack.Size();
                if (!(n >= 0 && n <= s)) FailRoll();
                // Roll wants a pointer one past the top. The guard keeps out a zero count, which
                // would divide by zero there and could come with an empty stack.
                if (n > 0) Roll(&stack.Top() + 1, n, j);
                break;
            }
            default:
                break;
        }
        p = next;
    }
}

// One pass over the instruction list with the stack's block and size in
// locals. The first procedure of an ifelse runs in line: its end is the
// second procedure's start, reached in sequence only from there (the false
// way jumps past it, an if inside ends at most there), which goes on past
// the second procedure as the recursion's return did. The depth is counted
// as the recursion counts it.
void PostScript::Run(OperandStack& stack) const {
    const Instruction* const code = m_funct.data();
    const std::size_t end = m_funct.size();
    StackEntry* d = stack.Data();
    // From here on the size lives in this local. The stack object's own size is stale until it is
    // set before a growth or at the end, so nothing in the loop may call its Push or Pop.
    UInt32 n = stack.Size();
    UInt32 capacity = stack.Capacity();
    Int32 depth = 0;
    const auto push = [&](UInt8 kind, double value) {
        if (n == capacity) {
            // Grow copies as many entries as the stack object believes it holds, so the size is
            // handed back first. The block then moves, and both the pointer and the capacity must
            // be read again.
            stack.SetSize(n);
            stack.Grow();
            d = stack.Data();
            capacity = stack.Capacity();
        }
        d[n++] = StackEntry{kind, value};
    };
    const auto push_bool = [&](bool b) { push(b ? e_true : e_false, b ? 1.0 : 0.0); };
    // Instruction 0 opens the program.
    std::size_t p = 1;
    while (p < end) {
        const Instruction& ins = code[p];
        std::size_t next = p + 1;
        switch (ins.instruct_id) {
            case e_expression:
                // Met when an ifelse's first procedure has finished. The level opened there is
                // closed, and the jump goes past the second procedure: with a value of 6 the run
                // continues at 7.
                --depth;
                next = static_cast<std::size_t>(ins.value) + 1;
                break;
            case e_cvr:
                break;
            case e_number:
            case e_false:
                push(ins.instruct_id, ins.value);
                break;
            case e_true:
                push(e_true, 1.0);
                break;
            case e_if:
                if (n == 0) FailNeedOne();
                // The target is the first instruction after the procedure; otherwise the run falls
                // into the body and leaves it without any marker, so the depth is not touched.
                if (d[--n].kind == e_false) next = static_cast<std::size_t>(ins.value);
                break;
            case e_ifelse:
                if (n == 0) FailNeedOne();
                if (d[--n].kind != e_true) {
                    // Lands on the first instruction of the second procedure, past its
                    // placeholder. Landing on the placeholder itself would lower the depth and
                    // skip the procedure.
                    next = static_cast<std::size_t>(ins.value) + 1;
                } else if (++depth > FunctionLimits::kMaxPostScriptNesting) {
                    FailDepth();
                }
                break;
            case e_abs: if (n == 0) FailNeedOne(); d[n - 1].value = std::fabs(d[n - 1].value); break;
            case e_neg: if (n == 0) FailNeedOne(); d[n - 1].value = -d[n - 1].value; break;
            case e_ceiling: if (n == 0) FailNeedOne(); d[n - 1].value = std::ceil(d[n - 1].value); break;
            case e_floor: if (n == 0) FailNeedOne(); d[n - 1].value = std::floor(d[n - 1].value); break;
            case e_truncate: if (n == 0) FailNeedOne(); d[n - 1].value = std::trunc(d[n - 1].value); break;
            case e_round: if (n == 0) FailNeedOne(); d[n - 1].value = Round(d[n - 1].value); break;
            case e_cvi: if (n == 0) FailNeedOne(); d[n - 1].value = ToInt32(d[n - 1].value); break;
            case e_sqrt:
                if (n == 0) FailNeedOne();
                if (d[n - 1].value >= 0) d[n - 1].value = std::sqrt(d[n - 1].value);
                break;
            case e_ln:
                if (n == 0) FailNeedOne();
                if (d[n - 1].value > 0) d[n - 1].value = std::log(d[n - 1].value);
                break;
            case e_log:
                if (n == 0) FailNeedOne();
                if (d[n - 1].value > 0) d[n - 1].value = std::log10(d[n - 1].value);
                break;
            case e_sin: if (n == 0) FailNeedOne(); d[n - 1].value = std::sin(d[n - 1].value * kDegToRad); break;
            case e_cos: if (n == 0) FailNeedOne(); d[n - 1].value = std::cos(d[n - 1].value * kDegToRad); break;
            case e_add:
                if (n < 2) FailNeedTwo();
                --n;
                // After the decrement the popped operand is still in its place at d[n], so it can
                // be read without a copy. The other binary operators rely on the same.
                d[n - 1].value = d[n - 1].value + d[n].value;
                break;
            case e_sub:
                if (n < 2) FailNeedTwo();
                --n;
                d[n - 1].value = d[n - 1].value - d[n].value;
                break;
            case e_mul:
                if (n < 2) FailNeedTwo();
                --n;
                d[n - 1].value = d[n - 1].value * d[n].value;
                break;
            case e_div:
            case e_exp:
            case e_atan:
                if (n < 2) FailNeedTwo();
                --n;
                d[n - 1].value = Binary(ins.instruct_id, d[n - 1].value, d[n].value);
                break;
            case e_idiv:
            case e_mod:
                if (n < 2) FailNeedTwo();
                --n;
                d[n - 1].value = IntDivide(ins.instruct_id == e_idiv, d[n - 1].value, d[n].value);
                break;
            case e_bitshift:
                if (n < 2) FailNeedTwo();
                --n;
                d[n - 1].value = BitShift(d[n - 1].value, d[n].value);
                break;
            case e_eq:
            case e_ne: {
                if (n < 2) FailNeedTwo();
                n -= 2;
                // Both operands are read into a result before push_bool overwrites the slot at
                // d[n].
                const bool equal = Equal(d[n], d[n + 1]);
                push_bool(ins.instruct_id == e_eq ? equal : !equal);
                break;
            }
            case e_gt:
            case e_ge:
            case e_lt:
            case e_le:
                if (n < 2) FailNeedTwo();
                n -= 2;
                push_bool(Compare(ins.instruct_id, d[n].value, d[n + 1].value));
                break;
            case e_and:
            case e_or:
            case e_xor: {
                if (n < 2) FailIntPair();
                // Taken while both entries still count; an operand that is not whole sends the
                // pair to the logical way.
                const bool ints = Whole(d[n - 2]) && Whole(d[n - 1]);
                --n;
                Logic(ins.instruct_id, ints, d[n - 1], d[n]);
                break;
            }
            case e_not: if (n == 0) FailNeedOne(); Not(d[n - 1]); break;
            case e_dup: {
                if (n == 0) FailNeedOne();
                // Copied out first, since push may move the block that the entry lies in.
                const StackEntry top = d[n - 1];
                push(top.kind, top.value);
                break;
            }
            case e_exch:
                if (n < 2) FailExch();
                std::swap(d[n - 1], d[n - 2]);
                break;
            case e_pop:
                if (n != 0) --n;
                break;
            case e_copy: {
                if (n == 0) FailNeedOne();
                const Int64 count = ToInt32(d[--n].value);
                const Int64 s = n;
                // The limit of 100 entries after the copy lies below the 128 inline ones, so the
                // copies themselves never make the stack grow.
                if (!(count <= s && count + s < FunctionLimits::kMaxPostScriptCopyDepth + 1)) FailCopy();
                for (Int64 i = 0; i < count; ++i) {
                    const StackEntry e = d[s - count + i];
                    push(e.kind, e.value);
                }
                break;
            }
            case e_index: {
                if (n == 0) FailNeedOne();
                const Int64 k = ToInt32(d[--n].value);
                // The number is already popped, so n counts the entries below it; on an empty rest
                // even 0 fails.
                if (!(k >= 0 && k < Int64{n})) FailIndex();
                const StackEntry e = d[n - 1 - static_cast<UInt32>(k)];
                push(e.kind, e.value);
                break;
            }
            case e_roll: {
                if (n < 2) FailNeedTwo();
                const Int64 j = ToInt32(d[--n].value);
                const Int64 count = ToInt32(d[--n].value);
                if (!(count >= 0 && count <= Int64{n})) FailRoll();
                // The pointer d + n is one past the top now that both numbers are popped.
                if (count > 0) Roll(d + n, count, j);
                break;
            }
            default:
                break;
        }
        p = next;
    }
    // Compute pops the outputs through the stack object, so it must learn the final size.
    stack.SetSize(n);
}

namespace {

// Points of one span evaluation, and the stack depth it keeps for them.
constexpr UInt32 kSpanLanes = 64;
// Together with 64 points per row this makes a table of 2048 doubles, 16 KiB, on the machine
// stack.
constexpr UInt32 kSpanDepth = 32;

// The count operand of copy, index or roll when every point has the same
// one; false when they differ (the span cannot go on as one).
bool SameCount(const double* row, UInt32 lanes, Int64& count) {
    // The counts are compared after truncation, so 2.0 and 2.9 agree. Copy, index and roll move
    // whole rows, which works only when the points ask for the same move.
    const Int32 first = ToInt32(row[0]);
    for (UInt32 l = 1; l < lanes; ++l) {
        if (ToInt32(row[l]) != first) return false;
    }
    count = first;
    return true;
}

// row[l] = f(row[l]) at every point.
template <class F>
inline void ForLanes(double* row, UInt32 lanes, F f) {
    for (UInt32 l = 0; l < lanes; ++l) row[l] = f(row[l]);
}

}  // namespace

bool PostScript::EvalSpan(UInt32 count, const double* in, UInt32 in_stride, double* out, UInt32 out_stride) const {
    // A function with a cache is refused too, so its points go through the memo in Eval.
    if (!m_numbers_only || m_cache) return false;
    // Works in blocks of up to 64 points: 150 points run as 64, 64 and 22. When a later block
    // answers false, the outputs of earlier blocks have already been written, so the caller must
    // be ready to compute the whole span again.
    for (UInt32 first = 0; first < count; first += kSpanLanes) {
        const UInt32 lanes = std::min(kSpanLanes, count - first);
        // The offsets are widened to 64 bits, as a point number times a stride could wrap in 32.
        if (!RunSpan(lanes, in + UInt64{first} * in_stride, in_stride, out + UInt64{first} * out_stride, out_stride))
            return false;
    }
    return true;
}

// Run's steps on numbers, each on a row of the block's points, and
// Compute's outputs; false wherever Run would fail or take the heap and
// Compute would warn, and where the points' counts differ.
bool PostScript::RunSpan(UInt32 lanes, const double* in, UInt32 in_stride, double* out, UInt32 out_stride) const {
    // Checked before the table is filled, since the input loop does not test for a full stack.
    if (m_input_sz < 0 || UInt32(m_input_sz) > kSpanDepth) return false;
    // Indexed by stack level, then by point, so one operator runs along a row of neighbouring
    // numbers.
    double s[kSpanDepth][kSpanLanes];
    UInt32 n = 0;
    for (Int32 i = 0; i < m_input_sz; ++i, ++n) {
        for (UInt32 l = 0; l < lanes; ++l) s[n][l] = in[UInt64{l} * in_stride + UInt32(i)];
    }
    const auto push_row = [&](const double* row) {
        // A full table gives the span up instead of failing: the single-point run has room for
        // more entries.
        if (n == kSpanDepth) return false;
        // The source is a row below n and the target is row n, so the two do not overlap.
        std::copy(row, row + lanes, s[n]);
        ++n;
        return true;
    };
    const auto push_value = [&](double v) {
        if (n == kSpanDepth) return false;
        std::fill(s[n], s[n] + lanes, v);
        ++n;
        return true;
    };
    const Instruction* const code = m_funct.data();
    const std::size_t end = m_funct.size();
    // There are no jumps to follow, because programs with branches were refused by m_numbers_only.
    // The first instruction is the program's own brace.
    for (std::size_t p = 1; p < end; ++p) {
        const Instruction& ins = code[p];
        const UInt8 op = ins.instruct_id;
        // Here a is the top row and b the one below, so b holds the first operand and receives the
        // result. A null pointer means that the operand is absent.
        double* const a = n >= 1 ? s[n - 1] : nullptr;
        double* const b = n >= 2 ? s[n - 2] : nullptr;
        switch (op) {
            case e_cvr:
                break;
            case e_number:
            case e_false:
                if (!push_value(ins.value)) return false;
                break;
            case e_true:
                if (!push_value(1.0)) return false;
                break;
            case e_abs: if (!a) return false; ForLanes(a, lanes, [](double v) { return std::fabs(v); }); break;
            case e_neg: if (!a) return false; ForLanes(a, lanes, [](double v) { return -v; }); break;
            case e_ceiling: if (!a) return false; ForLanes(a, lanes, [](double v) { return std::ceil(v); }); break;
            case e_floor: if (!a) return false; ForLanes(a, lanes, [](double v) { return std::floor(v); }); break;
            case e_truncate: if (!a) return false; ForLanes(a, lanes, [](double v) { return std::trunc(v); }); break;
            case e_round: if (!a) return false; ForLanes(a, lanes, [](double v) { return Round(v); }); break;
            case e_cvi: if (!a) return false; ForLanes(a, lanes, [](double v) { return double(ToInt32(v)); }); break;
            case e_sqrt:
                if (!a) return false;
                ForLanes(a, lanes, [](double v) { return v >= 0 ? std::sqrt(v) : v; });
                break;
            case e_ln:
                if (!a) return false;
                ForLanes(a, lanes, [](double v) { return v > 0 ? std::log(v) : v; });
                break;
            case e_log:
                if (!a) return false;
                ForLanes(a, lanes, [](double v) { return v > 0 ? std::log10(v) : v; });
                break;
            case e_sin: if (!a) return false; ForLanes(a, lanes, [](double v) { return std::sin(v * kDegToRad); }); break;
            case e_cos: if (!a) return false; ForLanes(a, lanes, [](double v) { return std::cos(v * kDegToRad); }); break;
            case e_add:
                if (!b) return false;
                for (UInt32 l = 0; l < lanes; ++l) b[l] = b[l] + a[l];
                --n;
                break;
            case e_sub:
                if (!b) return false;
                for (UInt32 l = 0; l < lanes; ++l) b[l] = b[l] - a[l];
                --n;
                break;
            case e_mul:
                if (!b) return false;
                for (UInt32 l = 0; l < lanes; ++l) b[l] = b[l] * a[l];
                --n;
                break;
            case e_div:
            case e_exp:
            case e_atan:
                if (!b) return false;
                for (UInt32 l = 0; l < lanes; ++l) b[l] = Binary(op, b[l], a[l]);
                --n;
                break;
            case e_idiv:
            case e_mod:
                if (!b) return false;
                for (UInt32 l = 0; l < lanes; ++l) b[l] = IntDivide(op == e_idiv, b[l], a[l]);
                --n;
                break;
            case e_bitshift:
                if (!b) return false;
                for (UInt32 l = 0; l < lanes; ++l) b[l] = BitShift(b[l], a[l]);
                --n;
                break;
            case e_gt:
            case e_ge:
            case e_lt:
            case e_le:
                if (!b) return false;
                // Booleans are kept as 1 and 0 without a kind, which suffices because operators
                // that ask for the kind do not get here.
                for (UInt32 l = 0; l < lanes; ++l) b[l] = Compare(op, b[l], a[l]) ? 1.0 : 0.0;
                --n;
                break;
            case e_dup:
                if (!a || !push_row(a)) return false;
                break;
            case e_exch:
                if (!b) return false;
                for (UInt32 l = 0; l < lanes; ++l) std::swap(a[l], b[l]);
                break;
            case e_pop:
                if (n != 0) --n;
                break;
            case e_copy: {
                Int64 count = 0;
                if (!a || !SameCount(a, lanes, count)) return false;
                // The count row is dropped before the depth is taken, as Run does; count was read
                // out of it already.
                --n;
                const Int64 depth = n;
                if (!(count <= depth && count + depth < FunctionLimits::kMaxPostScriptCopyDepth + 1)) return false;
                for (Int64 i = 0; i < count; ++i) {
                    // Each copy raises n, but the source index is based on the fixed depth, so the
                    // rows are read from the original entries.
                    if (!push_row(s[depth - count + i])) return false;
                }
                break;
            }
            case e_index: {
                Int64 k = 0;
                if (!a || !SameCount(a, lanes, k)) return false;
                --n;
                if (!(k >= 0 && k < Int64{n})) return false;
                if (!push_row(s[n - 1 - static_cast<UInt32>(k)])) return false;
                break;
            }
            case e_roll: {
                Int64 j = 0, count = 0;
                // The top row holds the amount and the row below it the number of entries; both
                // must agree across the points. Testing b covers a, which exists whenever b does.
                if (!b || !SameCount(a, lanes, j) || !SameCount(b, lanes, count)) return false;
                n -= 2;
                if (!(count >= 0 && count <= Int64{n})) return false;
                // Leaves before the modulo below, which would divide by zero.
                if (count == 0) break;
                // Run rolls each point's entries the same way.
                double entries[kSpanDepth];
                for (UInt32 l = 0; l < lanes; ++l) {
                    // Gathers one point's entries from the rows, bottom first, so that they can be
                    // rotated as a plain array and scattered back.
                    for (Int64 i = 0; i < count; ++i) entries[i] = s[n - count + i][l];
                    Int64 r = j >= 0 ? j % count : count - (-j % count);
                    if (r == count) r = 0;
                    // Entries a b c with r = 1 rotate about index 2 and become c a b, which is
                    // what Roll gives for one point.
                    std::rotate(entries, entries + (count - r), entries + count);
                    for (Int64 i = 0; i < count; ++i) s[n - count + i][l] = entries[i];
                }
                break;
            }
            default:
                // An operator without a row form gives the span up, so one added to the other runs
                // alone still gets its result there.
                return false;
        }
    }
    for (Int32 j = m_output_sz - 1; j >= 0; --j) {
        // Compute would put 0 for the missing output and warn, so the span is left to it.
        if (n == 0) return false;
        --n;
        const double low = m_range[2 * j];
        const double high = m_range[2 * j + 1];
        for (UInt32 l = 0; l < lanes; ++l) {
            double y = s[n][l];
            if (y < low) {
                y = low;
            } else if (y > high) {
                y = high;
            }
            // Strides count numbers, not bytes: with an output stride of 4, output 1 of point 2
            // goes to out[9].
            out[UInt64{l} * out_stride + UInt32(j)] = y;
        }
    }
    return true;
}

}  // namespace kzr::PDF::Funct
