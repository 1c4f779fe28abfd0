#pragma once
// kzr::PDF::Funct::Sampled: /FunctionType 0, a table of samples over an
// m-dimensional grid read once from the stream at construction (as doubles
// in 0..1), interpolated multilinearly (/Order is not read).
//
// Validated at load: /Size entries of at least 1, /BitsPerSample one of 1,
// 2, 4, 8, 12, 16, 24, 32, a sample count (computed in 64 bits) within
// FunctionLimits::kMaxSamples, and a stream that holds the whole table; the
// table grows with the data read, never ahead of it. Evaluation therefore
// only indexes inside the table. From 6 inputs on the function keeps an
// evaluation cache.
#include <memory>
#include <vector>

#include "PDF/Function/FunctionEvalCache.h"
#include "PDF/Function/FunctionImpl.h"

namespace kzr::PDF::Funct {

class Sampled : public FunctionImpl {
public:
    explicit Sampled(SDF::Obj* obj);
    ~Sampled() override;
    int GetType() const override { return e_sampled; }
    void Eval(const double* in, double* out) const override;

    bool HasCache() const noexcept { return m_cache != nullptr; }
    FunctionEvalCache* GetCache() const noexcept { return m_cache.get(); }

private:
    void Compute(const double* in, double* out) const;

    std::vector<Int32> m_sizes;
    std::vector<double> m_encode;
    std::vector<double> m_decode;
    std::vector<double> m_scale;
    std::vector<Int32> m_strides;
    std::vector<double> m_samples;
    std::unique_ptr<FunctionEvalCache> m_cache;
};

}  // namespace kzr::PDF::Funct
