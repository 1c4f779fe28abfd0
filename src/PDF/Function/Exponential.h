#pragma once
// kzr::PDF::Funct::Exponential: /FunctionType 2, y = C0 + x^N (C1 - C0) for
// one input limited to the domain, each output limited to /Range.
#include <vector>

#include "PDF/Function/FunctionImpl.h"

namespace kzr::PDF::Funct {

class Exponential : public FunctionImpl {
public:
    explicit Exponential(SDF::Obj* obj);
    int GetType() const override { return e_exponential; }
    void Eval(const double* in, double* out) const override;

private:
    std::vector<double> m_c0;
    std::vector<double> m_c1;
    double m_n = 1;
};

}  // namespace kzr::PDF::Funct
