#pragma once
// kzr::PDF::Funct::FunctionEvalCache: the memo of a function's outputs keyed
// by its quantised inputs (each input's position in its domain, in steps of
// 2^-30), kept by sampled functions of many inputs and long PostScript
// programs. It drops the entry an evaluation failed to fill, and empties
// itself when it holds more than FunctionLimits::kMaxEvalCacheBytes. Lookup and filling happen under the cache's mutex, which the
// evaluation holds from the lookup to the end (Lock).
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "Common/Types.h"

namespace kzr::PDF::Funct {

class FunctionEvalCache {
public:
    // domain: low, high per input (2m numbers); n outputs per entry.
    FunctionEvalCache(const std::vector<double>& domain, Int32 input_count, Int32 output_count);
    FunctionEvalCache(const FunctionEvalCache&) = delete;
    FunctionEvalCache& operator=(const FunctionEvalCache&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_mutex); }

    // With the lock held. A hit copies the stored outputs to out and answers
    // true. A miss adds an entry and answers false with slot pointing at its
    // n zeroed outputs, valid until the next Lookup, for the caller to fill.
    bool Lookup(const double* in, double* out, double*& slot);
    // With the lock held: drops the entry the last miss added (its outputs
    // were never computed).
    void ForgetLast();

    // The outputs for `in` into out (n of them): from an entry, or computed by
    // compute(in, slot) into a new one. A computation that throws leaves no
    // entry behind, so the same inputs fail again instead of answering zeros.
    template <class Compute>
    void Eval(const double* in, double* out, Int32 n, Compute&& compute) {
        auto lock = Lock();
        double* slot = nullptr;
        if (Lookup(in, out, slot)) return;
        try {
            compute(in, slot);
        } catch (...) {
            ForgetLast();
            throw;
        }
        if (n > 0) std::memcpy(out, slot, static_cast<std::size_t>(n) * sizeof(double));
    }

    // Entries held, and about how many bytes they take.
    std::size_t Size() const noexcept { return m_map.size(); }
    std::size_t HeldBytes() const noexcept;

private:
    void Clear() noexcept;

    struct KeyLess {
        const FunctionEvalCache* cache;
        bool operator()(std::size_t a, std::size_t b) const;
    };

    Int32 m_m;
    Int32 m_n;
    std::vector<UInt32> m_keys;
    std::vector<double> m_values;
    std::vector<double> m_domain;  // low, 1 / (high - low) per input
    // Key offset in m_keys -> value offset in m_values.
    std::map<std::size_t, std::size_t, KeyLess> m_map;
    std::mutex m_mutex;
};

}  // namespace kzr::PDF::Funct
