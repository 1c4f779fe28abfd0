#pragma once
// kzr::PDF::Funct::Stitching: /FunctionType 3, one input split by /Bounds
// over k subfunctions, each fed the input mapped through its /Encode pair.
// Subfunctions are shared handles; a stitching function that contains
// itself fails at construction (FunctionLimits::kMaxNesting).
#include <vector>

#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"

namespace kzr::PDF::Funct {

class Stitching : public FunctionImpl {
public:
    explicit Stitching(SDF::Obj* obj);
    int GetType() const override { return e_stitching; }
    void Eval(const double* in, double* out) const override;

private:
    std::vector<Function> m_functions;
    std::vector<double> m_bounds;  // k + 1: Domain low, /Bounds, Domain high
    std::vector<double> m_encode;  // 2k
};

}  // namespace kzr::PDF::Funct
