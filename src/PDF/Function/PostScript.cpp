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
                Fail(__LINE__, "false", "OprDispatch", "Invalid operand to a PostScript function");
            }
        }
        if (keyword[0] == '\0') return false;
        if (std::strcmp(keyword, "{") == 0) {
            if (m_cur_expr.size() >= static_cast<std::size_t>(FunctionLimits::kMaxPostScriptNesting)) {
                Fail(__LINE__, "m_cur_expr.size()<kMaxPostScriptNesting", "OprDispatch",
                     "PostScript function nests procedures too deeply");
            }
            m_cur_expr.push_back(static_cast<Int32>(m_funct.size()));
            Push(PostScript::e_expression, 0);
            return true;
        }
        if (std::strcmp(keyword, "}") == 0) return true;  // the if or ifelse after it closes it
        if (std::strcmp(keyword, "if") == 0) {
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
            proc.value = static_cast<double>(m_funct.size());
            m_cur_expr.pop_back();
            return true;
        }
        if (std::strcmp(keyword, "ifelse") == 0) {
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
            second.value = static_cast<double>(m_funct.size() - 1);
            first.instruct_id = PostScript::e_ifelse;
            first.value = static_cast<double>(m_cur_expr.back());
            m_cur_expr.pop_back();
            m_cur_expr.pop_back();
            return true;
        }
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

    std::size_t OpenProcedures() const noexcept { return m_cur_expr.size(); }

private:
    void Push(UInt8 code, double value) { m_funct.push_back(Instruction{code, value}); }

    std::vector<Instruction>& m_funct;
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
    OperandStack(const OperandStack&) = delete;
    OperandStack& operator=(const OperandStack&) = delete;

    UInt32 Size() const noexcept { return m_size; }
    bool Empty() const noexcept { return m_size == 0; }
    StackEntry& At(UInt32 i) noexcept { return m_data[i]; }
    StackEntry& Top(UInt32 below = 0) noexcept { return m_data[m_size - 1 - below]; }
    void Push(UInt8 kind, double value) {
        if (m_size == m_capacity) Grow();
        m_data[m_size++] = StackEntry{kind, value};
    }
    void Push(const StackEntry& e) { Push(e.kind, e.value); }
    void PushBool(bool b) { Push(b ? e_true : e_false, b ? 1.0 : 0.0); }
    StackEntry Pop() noexcept { return m_data[--m_size]; }
    void Drop(UInt32 n) noexcept { m_size -= n; }

private:
    // Doubles the block (held to the limit), keeping the entries.
    void Grow() {
        if (m_size >= FunctionLimits::kMaxPostScriptStack) {
            Common::ReportText<Common::BadAllocException>(
                KZR_SITE("new_size is over the maximum capacity of AlignedBuffer.", "Push"), "Bad Allocation");
        }
        UInt64 capacity = UInt64{m_capacity} * 2;
        if (capacity > UInt64(FunctionLimits::kMaxPostScriptStack)) {
            capacity = UInt64(FunctionLimits::kMaxPostScriptStack);
        }
        AlignedBuffer<16> fresh;
        fresh.Allocate(static_cast<UInt32>(capacity * sizeof(StackEntry)));
        std::memcpy(fresh.GetData(), static_cast<const void*>(m_data), std::size_t{m_size} * sizeof(StackEntry));
        m_heap.Swap(fresh);
        m_data = reinterpret_cast<StackEntry*>(m_heap.GetData());
        m_capacity = static_cast<UInt32>(capacity);
    }

    StackEntry* m_data;
    UInt32 m_size = 0;
    UInt32 m_capacity = kInlineEntries;
    AlignedBuffer<16> m_heap;
    StackEntry m_inline[kInlineEntries];
};
static_assert(UInt64(FunctionLimits::kMaxPostScriptStack) * sizeof(PostScript::StackEntry) <= kMaxAlignedBufferBytes,
              "the largest operand stack fits one buffer");

PostScript::PostScript(SDF::Obj* obj) : FunctionImpl(obj) {
    KZR_FUNCT_VERIFY(kFilePostScript, m_clip_to_range, "m_clip_to_range", "PostScript",
                     "PostScript function is missing the range");
    m_funct.reserve(128);
    ParseExpression();
}

PostScript::~PostScript() = default;

void PostScript::ParseExpression() {
    Filters::FilterPtr data = mp_obj->GetDecodedStream();
    PostScriptFunctionParser parser(data.get(), m_funct);
    parser.OprDispatch();
    if (!(m_funct.size() == 1 && m_funct[0].instruct_id == e_expression)) {
        Fail(__LINE__, "m_funct.size() == 1 && m_funct[0].instruct_id == e_expression", "ParseExpression",
             "Invalid PostScript function");
    }
    while (parser.OprDispatch()) {
    }
    m_funct[0].value = static_cast<double>(m_funct.size() - 1);
    if (parser.OpenProcedures() != 1) {
        Fail(__LINE__, "m_cur_expr.size() == 1", "ParseExpression",
             "Invalid PostScript function. if/ifelse statements don't match the procedure brackets.");
    }
    if (m_funct.size() >= static_cast<std::size_t>(FunctionLimits::kPostScriptCacheInstructions)) {
        m_cache = std::make_unique<FunctionEvalCache>(m_domain, m_input_sz, m_output_sz);
    }
}

void PostScript::Eval(const double* in, double* out) const {
    if (!m_cache) {
        Compute(in, out);
        return;
    }
    m_cache->Eval(in, out, m_output_sz, [this](const double* i, double* o) { Compute(i, o); });
}

void PostScript::Compute(const double* in, double* out) const {
    OperandStack stack;
    for (Int32 i = 0; i < m_input_sz; ++i) stack.Push(e_number, in[i]);
    Execute(0, m_funct.size(), stack, 0);
    for (Int32 j = m_output_sz - 1; j >= 0; --j) {
        double y = 0;
        if (!stack.Empty()) {
            y = stack.Pop().value;
        } else {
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

[[noreturn]] void ExecFail(int line, const char* condition, const char* function = "Execute") {
    Fail(line, condition, function, "");
}

// Both top entries are numbers with whole values (fails below two entries).
bool IsInt2Opr(PostScript::OperandStack& stack);

}  // namespace

void PostScript::Execute(std::size_t first, std::size_t end, OperandStack& stack, Int32 depth) const {
    if (depth > FunctionLimits::kMaxPostScriptNesting) ExecFail(__LINE__, "depth<=kMaxPostScriptNesting");
    std::size_t p = first;
    while (p < end) {
        const Instruction& ins = m_funct[p];
        const auto need1 = [&] {
            if (stack.Empty()) ExecFail(__LINE__, "!exec_stack.empty()");
        };
        const auto need2 = [&] {
            if (stack.Size() < 2) ExecFail(__LINE__, "exec_stack.size()>=2");
        };
        std::size_t next = p + 1;
        switch (ins.instruct_id) {
            case e_expression:
            case e_cvr:
                break;
            case e_number:
            case e_true:
            case e_false:
                stack.Push(ins.instruct_id, ins.instruct_id == e_true ? 1.0 : ins.value);
                break;
            case e_if: {
                need1();
                if (stack.Pop().kind == e_false) next = static_cast<std::size_t>(ins.value);
                break;
            }
            case e_ifelse: {
                need1();
                const std::size_t q = static_cast<std::size_t>(ins.value);
                if (stack.Pop().kind != e_true) {
                    next = q + 1;
                } else {
                    Execute(p + 1, q, stack, depth + 1);
                    if (m_funct[q].instruct_id != e_expression) {
                        ExecFail(__LINE__, "m_funct[i].instruct_id==e_expression");
                    }
                    next = static_cast<std::size_t>(m_funct[q].value) + 1;
                }
                break;
            }
            case e_abs: need1(); stack.Top().value = std::fabs(stack.Top().value); break;
            case e_neg: need1(); stack.Top().value = -stack.Top().value; break;
            case e_ceiling: need1(); stack.Top().value = std::ceil(stack.Top().value); break;
            case e_floor: need1(); stack.Top().value = std::floor(stack.Top().value); break;
            case e_truncate: need1(); stack.Top().value = std::trunc(stack.Top().value); break;
            case e_round: {
                need1();
                const double a = stack.Top().value;
                stack.Top().value = a >= 0 ? std::floor(a + 0.5) : std::ceil(a - 0.5);
                break;
            }
            case e_cvi: need1(); stack.Top().value = ToInt32(stack.Top().value); break;
            case e_sqrt: {
                need1();
                const double a = stack.Top().value;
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
                const double b = stack.Pop().value;
                double& a = stack.Top().value;
                switch (ins.instruct_id) {
                    case e_add: a = a + b; break;
                    case e_sub: a = a - b; break;
                    case e_mul: a = a * b; break;
                    case e_div: if (b != 0) a = a / b; break;
                    case e_exp: a = std::pow(a, b); break;
                    default: {
                        if (a == 0 && b == 0) {
                            a = 0;
                        } else {
                            double deg = std::atan2(a, b) / kDegToRad;
                            if (deg < 0) deg += 360;
                            if (deg >= 360) deg -= 360;
                            a = deg;
                        }
                        break;
                    }
                }
                break;
            }
            case e_idiv:
            case e_mod: {
                need2();
                // In 64 bits: the quotient of -2^31 by -1 is representable.
                const Int64 b = ToInt32(stack.Pop().value);
                double& a = stack.Top().value;
                if (b != 0) {
                    const Int64 ai = ToInt32(a);
                    a = static_cast<double>(ins.instruct_id == e_idiv ? ai / b : ai % b);
                }
                break;
            }
            case e_bitshift: {
                need2();
                const Int32 shift = ToInt32(stack.Pop().value);
                double& a = stack.Top().value;
                const UInt32 bits = static_cast<UInt32>(ToInt32(a));
                UInt32 r = bits;
                if (shift >= 32 || shift <= -32) {
                    r = 0;
                } else if (shift > 0) {
                    r = bits << shift;
                } else if (shift < 0) {
                    r = bits >> -shift;
                }
                a = static_cast<double>(static_cast<Int32>(r));
                break;
            }
            case e_eq:
            case e_ne: {
                need2();
                const StackEntry b = stack.Pop();
                const StackEntry a = stack.Pop();
                bool equal;
                if (b.kind == e_number) {
                    equal = a.value == b.value;
                } else {
                    equal = (a.kind == e_true) == (b.kind == e_true);
                }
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
                bool r = ins.instruct_id == e_gt ? a > b : ins.instruct_id == e_ge ? a >= b
                                                 : ins.instruct_id == e_lt ? a < b : a <= b;
                stack.PushBool(r);
                break;
            }
            case e_and:
            case e_or:
            case e_xor: {
                const bool ints = IsInt2Opr(stack);
                const StackEntry b = stack.Pop();
                StackEntry& a = stack.Top();
                if (ints) {
                    const Int32 x = ToInt32(a.value);
                    const Int32 y = ToInt32(b.value);
                    a.value = ins.instruct_id == e_and ? (x & y) : ins.instruct_id == e_or ? (x | y) : (x ^ y);
                } else {
                    const bool x = a.kind == e_true;
                    const bool y = b.kind == e_true;
                    const bool r = ins.instruct_id == e_and ? (x && y) : ins.instruct_id == e_or ? (x || y) : (x != y);
                    a.kind = r ? e_true : e_false;
                    a.value = r ? 1.0 : 0.0;
                }
                break;
            }
            case e_not: {
                need1();
                StackEntry& a = stack.Top();
                if (a.kind == e_number) {
                    a.value = ~ToInt32(a.value);
                } else {
                    const bool r = a.kind != e_true;
                    a.kind = r ? e_true : e_false;
                    a.value = r ? 1.0 : 0.0;
                }
                break;
            }
            case e_dup: need1(); stack.Push(stack.Top()); break;
            case e_exch: {
                if (stack.Size() < 2) ExecFail(__LINE__, "stack_sz>=2");
                std::swap(stack.Top(), stack.Top(1));
                break;
            }
            case e_pop:
                if (!stack.Empty()) stack.Drop(1);
                break;
            case e_copy: {
                need1();
                const Int64 n = ToInt32(stack.Pop().value);
                const Int64 s = stack.Size();
                if (!(n <= s && n + s < FunctionLimits::kMaxPostScriptCopyDepth + 1)) {
                    ExecFail(__LINE__, "i1<=stack_sz && i1+stack_sz<101");
                }
                for (Int64 i = 0; i < n; ++i) stack.Push(stack.At(static_cast<UInt32>(s - n + i)));
                break;
            }
            case e_index: {
                need1();
                const Int64 n = ToInt32(stack.Pop().value);
                const Int64 s = stack.Size();
                if (!(n >= 0 && n < s)) ExecFail(__LINE__, "i1<stack_sz");
                stack.Push(stack.Top(static_cast<UInt32>(n)));
                break;
            }
            case e_roll: {
                need2();
                const Int64 j = ToInt32(stack.Pop().value);
                const Int64 n = ToInt32(stack.Pop().value);
                const Int64 s = stack.Size();
                if (!(n >= 0 && n <= s)) ExecFail(__LINE__, "i1>=0 && i1<=stack_sz");
                if (n > 0) {
                    Int64 r = j >= 0 ? j % n : n - (-j % n);
                    if (r == n) r = 0;
                    StackEntry* last = &stack.Top() + 1;
                    std::rotate(last - n, last - r, last);
                }
                break;
            }
            default:
                break;
        }
        p = next;
    }
}

namespace {

bool IsInt2Opr(PostScript::OperandStack& stack) {
    if (stack.Size() < 2) Fail(__LINE__, "sz>=2", "IsInt2Opr", "");
    const StackEntry& a = stack.Top(1);
    const StackEntry& b = stack.Top();
    const auto whole = [](const StackEntry& e) {
        return e.kind == PostScript::e_number && e.value == static_cast<double>(ToInt32(e.value));
    };
    return whole(a) && whole(b);
}

}  // namespace
}  // namespace kzr::PDF::Funct
