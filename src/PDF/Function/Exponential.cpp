/*
 * Blends two coefficient arrays by a power of the single input. The constructor lets the base
 * class read the domain and range, then reads /C0 before /C1, since without a range an array that
 * is present sets the output count. Eval clamps the input, raises it once and uses that power for
 * every output.
 */
#include "PDF/Function/Exponential.h"

#include <cmath>

#include "PDF/Function/FunctionReport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Funct {
namespace {

// /C0 or /C1 into out (the default value n times when absent). Without
// /Range a present array sets the output count.
void ReadCoefficients(SDF::Obj* obj, SDF::BuiltinName key, double fallback, bool clip,
                      Int32& output_sz, std::vector<double>& out, const char* message) {
    SDF::Obj* arr = obj->FindObj(SDF::Name(key));
    if (!arr) {
        out.assign(static_cast<std::size_t>(output_sz), fallback);
        return;
    }
    if (clip) {
        KZR_FUNCT_VERIFY(kFileExponential, static_cast<UInt32>(output_sz) == arr->Size(),
                         "m_output_sz == arr->Size()", "Exponential", message);
    } else {
        // The array's length is about to become the output count, so it is bounded before any
        // vector is sized by it.
        KZR_FUNCT_VERIFY(kFileExponential, arr->Size() <= 1024, "m_output_sz == arr->Size()",
                         "Exponential", message);
        output_sz = static_cast<Int32>(arr->Size());
    }
    out.clear();
    for (UInt32 i = 0; i < arr->Size(); ++i) out.push_back(arr->GetAt(i)->GetNumber());
}

}  // namespace

Exponential::Exponential(SDF::Obj* obj) : FunctionImpl(obj) {
    KZR_FUNCT_VERIFY(kFileExponential, m_input_sz == 1, "m_input_sz==1", "Exponential",
                     "Exponential function expects a single input.");
    // With neither array present this leaves one output with coefficients 0 and 1, so y is simply
    // x^N.
    if (!m_clip_to_range) m_output_sz = 1;
    ReadCoefficients(obj, SDF::BuiltinName::kC0, 0.0, m_clip_to_range, m_output_sz, m_c0,
                     "Invalid size of function's C0 array.");
    ReadCoefficients(obj, SDF::BuiltinName::kC1, 1.0, m_clip_to_range, m_output_sz, m_c1,
                     "Invalid size of function's C1 array.");
    // Without /Range, /C1's size wins over /C0's; a shorter /C0 is padded
    // with its default so that evaluation never reads past it.
    m_c0.resize(static_cast<std::size_t>(m_output_sz), 0.0);
    m_n = obj->Get(SDF::Name(SDF::BuiltinName::kN))->second->GetNumber();
}

void Exponential::Eval(const double* in, double* out) const {
    double x = in[0];
    if (x < m_domain[0]) {
        x = m_domain[0];
    } else if (m_domain[1] < x) {
        x = m_domain[1];
    }
    // With N = 2, C0 = 0.2 and C1 = 1.0, an input of 0.5 gives p = 0.25 and y = 0.2 + 0.25 * 0.8 =
    // 0.4.
    const double p = std::pow(x, m_n);
    for (Int32 j = 0; j < m_output_sz; ++j) {
        double y = m_c0[j] + p * (m_c1[j] - m_c0[j]);
        if (m_clip_to_range) {
            if (y < m_range[2 * j]) {
                y = m_range[2 * j];
            } else if (y > m_range[2 * j + 1]) {
                y = m_range[2 * j + 1];
            }
        }
        out[j] = y;
    }
}

}  // namespace kzr::PDF::Funct
