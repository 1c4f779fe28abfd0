/*
 * The constructor collects the subfunctions, frames the inner bounds with the two ends of Domain
 * and copies the Encode pairs; Eval uses these to pick one interval and pass a single remapped
 * number to its subfunction. Index i means the same piece in all three vectors.
 */
#include "PDF/Function/Stitching.h"

#include "Common/FloatCompare.h"
#include "PDF/Function/FunctionReport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Funct {

Stitching::Stitching(SDF::Obj* obj) : FunctionImpl(obj) {
    KZR_FUNCT_VERIFY(kFileStitching, m_input_sz == 1, "m_input_sz==1", "Stitching",
                     "Stitching function expects a single input value");
    SDF::Obj* functions = obj->Get(SDF::Name(SDF::BuiltinName::kFunctions))->second;
    const UInt32 k = functions->IsArray() ? functions->Size() : 0;
    // The caller sizes its output buffer by this function's output count, so
    // subfunctions must agree with a /Range of our own too.
    const bool own_range = m_clip_to_range;
    m_functions.reserve(k);
    for (UInt32 i = 0; i < k; ++i) {
        m_functions.emplace_back(functions->GetAt(i));
        const Function& f = m_functions.back();
        // Without a Range the first subfunction fixes the output count, and the later ones are
        // held to it.
        if (m_output_sz == 0 && !own_range) m_output_sz = f.GetOutputCardinality();
        const bool same = f.GetInputCardinality() == 1 && f.GetOutputCardinality() == m_output_sz;
        KZR_FUNCT_VERIFY(kFileStitching, same, "false", "Stitching",
                         "Stitching functions must have the same cardinality");
    }
    SDF::Obj* bounds = obj->Get(SDF::Name(SDF::BuiltinName::kBounds))->second;
    // Testing k > 0 first keeps the unsigned k - 1 from wrapping when there are no subfunctions.
    KZR_FUNCT_VERIFY(kFileStitching, k > 0 && bounds->IsArray() && bounds->Size() == k - 1,
                     "arr->IsArray() && arr->Size() == k-1", "Stitching",
                     "Invalid size of Stitching Bounds array");
    // Domain 0 to 1 with one bound 0.5 gives 0, 0.5, 1, so interval i runs from entry i to entry i
    // + 1 with no special case at the ends.
    m_bounds.reserve(k + 1);
    m_bounds.push_back(m_domain[0]);
    for (UInt32 i = 0; i + 1 < k; ++i) m_bounds.push_back(bounds->GetAt(i)->GetNumber());
    m_bounds.push_back(m_domain[1]);
    SDF::Obj* encode = obj->Get(SDF::Name(SDF::BuiltinName::kEncode))->second;
    KZR_FUNCT_VERIFY(kFileStitching, encode->IsArray() && encode->Size() == 2 * k,
                     "arr->IsArray() && arr->Size() == k2", "Stitching",
                     "Invalid size of Stitching Encode array");
    m_encode.reserve(2 * k);
    for (UInt32 i = 0; i < 2 * k; ++i) m_encode.push_back(encode->GetAt(i)->GetNumber());
}

void Stitching::Eval(const double* in, double* out) const {
    double x = in[0];
    if (x < m_domain[0]) {
        x = m_domain[0];
    } else if (x > m_domain[1]) {
        x = m_domain[1];
    }
    const std::size_t k = m_functions.size();
    // An input equal to an inner bound belongs to the interval above it: with bounds 0, 0.5, 1,
    // input 0.5 selects piece 1. The search stops at the last piece, which therefore includes the
    // upper end of Domain.
    std::size_t i = 0;
    while (i + 1 < k && !(x < m_bounds[i + 1])) ++i;
    const double lo = m_bounds[i];
    const double hi = m_bounds[i + 1];
    double t = m_encode[2 * i];
    // An interval of practically no width would divide by about zero, so it keeps the low Encode
    // value. Otherwise, from 0.5 to 1 with Encode 1 to 0, input 0.75 gives 1 + 0.5 * -1 = 0.5.
    if (!ApproximatelyEqual(lo, hi)) t += (x - lo) / (hi - lo) * (m_encode[2 * i + 1] - m_encode[2 * i]);
    m_functions[i].Eval(&t, out);
}

}  // namespace kzr::PDF::Funct
