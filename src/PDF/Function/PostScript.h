#pragma once
// kzr::PDF::Funct::PostScript: /FunctionType 4, a program in the PostScript
// calculator subset, compiled once at construction into a flat instruction
// list whose procedure starts carry their jump targets, and run on an
// operand stack at each evaluation in one pass over the list (an ifelse's
// first procedure in line, not by recursion).
//
// Bounds: jumps only go forward, so a run takes at most one step per
// instruction; procedures nest at most FunctionLimits::kMaxPostScriptNesting
// deep (parse and execution); copy cannot make the stack deeper than 100.
// Integer operators work on 32-bit truncations with saturation, so no
// operand causes undefined behaviour. Too few operands fail with
// kzr::Common::Exception; the function stays usable. Programs of 81
// instructions or more keep an evaluation cache.
#include <memory>
#include <vector>

#include "Common/Types.h"
#include "PDF/Function/FunctionEvalCache.h"
#include "PDF/Function/FunctionImpl.h"

namespace kzr::PDF::Funct {

class PostScript : public FunctionImpl {
public:
    // Instruction codes: the operators in alphabetical order, then the
    // procedure start, a number and no instruction.
    enum InstructId : UInt8 {
        e_abs, e_add, e_and, e_atan, e_bitshift, e_ceiling, e_copy, e_cos, e_cvi, e_cvr,
        e_div, e_dup, e_eq, e_exch, e_exp, e_false, e_floor, e_ge, e_gt, e_idiv,
        e_if, e_ifelse, e_index, e_le, e_ln, e_log, e_lt, e_mod, e_mul, e_ne,
        e_neg, e_not, e_or, e_pop, e_roll, e_round, e_sin, e_sqrt, e_sub, e_true,
        e_truncate, e_xor, e_expression, e_number, e_null
    };
    struct Instruction {
        UInt8 instruct_id;
        double value;
    };
    struct StackEntry {
        UInt8 kind;  // e_number, e_true or e_false
        double value;
    };
    class OperandStack;

    explicit PostScript(SDF::Obj* obj);
    ~PostScript() override;
    int GetType() const override { return e_postscript; }
    void Eval(const double* in, double* out) const override;
    // One evaluation past the cache: by the flat run, or with reference by
    // the recursive interpreter the run replaced, which it is held to.
    void EvalUncached(const double* in, double* out, bool reference) const;

    // Evaluations of count points, point i's inputs from in + i * in_stride
    // and its outputs to out + i * out_stride: the outputs Eval gives each
    // point, to the bit. Only a program of numbers alone (no branch, no
    // boolean test, no cache) whose stack takes the same shape at every
    // point runs this way, each instruction once for a block of points;
    // false otherwise, and for a run Eval would fail or warn in, with out
    // unspecified: the caller then evaluates point by point.
    bool EvalSpan(UInt32 count, const double* in, UInt32 in_stride, double* out, UInt32 out_stride) const;

    const std::vector<Instruction>& GetInstructions() const noexcept { return m_funct; }
    bool HasCache() const noexcept { return m_cache != nullptr; }

private:
    void ParseExpression();
    void Compute(const double* in, double* out, bool reference) const;
    void Execute(std::size_t first, std::size_t end, OperandStack& stack, Int32 depth) const;
    void Run(OperandStack& stack) const;
    bool RunSpan(UInt32 lanes, const double* in, UInt32 in_stride, double* out, UInt32 out_stride) const;

    std::vector<Instruction> m_funct;
    std::unique_ptr<FunctionEvalCache> m_cache;
    // Every instruction after the first reads only numbers' values (EvalSpan).
    bool m_numbers_only = false;
};

}  // namespace kzr::PDF::Funct
