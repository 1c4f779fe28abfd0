/*
 * The constructor checks the dictionary and flattens the stream into one sample vector; Compute
 * interpolates in it, and Eval reaches Compute either directly or through the cache. The vector
 * holds the outputs of one grid point side by side, with the first input varying fastest, and
 * m_strides records how far one grid step along each input moves the index. Sizes, encode, scale,
 * decode and strides are fixed once construction ends, and Compute relies on their lengths
 * matching the input and output counts checked there.
 */
#include "PDF/Function/Sampled.h"

#include <cmath>
#include <cstring>

#include "Common/StackBackedStorage.h"
#include "Filters/BitStreamReader.h"
#include "PDF/Function/FunctionLimits.h"
#include "PDF/Function/FunctionReport.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Funct {
namespace {

bool IsValidBitsPerSample(double b) {
    // Exact comparison of doubles works because the constructor drops the fraction before calling
    // this.
    return b == 1 || b == 2 || b == 4 || b == 8 || b == 12 || b == 16 || b == 24 || b == 32;
}

// The numbers of an array in order.
void ReadNumbers(SDF::Obj* arr, std::vector<double>& out) {
    out.clear();
    out.reserve(arr->Size());
    for (UInt32 i = 0; i < arr->Size(); ++i) out.push_back(arr->GetAt(i)->GetNumber());
}

// The failure a corner buffer of more than 2^28 values meets.
[[noreturn]] void CornerCapacityFailure(UInt64 corners) {
    // Makes the same call that Compute makes for too many corners, so both paths meet the same
    // capacity limit.
    StackBackedStorage<double, 256> storage;
    storage.GrowHeapArray(0, corners);
    // GrowHeapArray refuses anything past 2^28 doubles.
    Common::ReportText<Common::BadAllocException>({"false", __LINE__, __FILE__, "GrowHeapArray"},
                                                  "new_size is over the maximum capacity of AlignedBuffer.");
}

}  // namespace

Sampled::Sampled(SDF::Obj* obj) : FunctionImpl(obj) {
    KZR_FUNCT_VERIFY(kFileSampled, m_clip_to_range, "m_clip_to_range", "Sampled",
                     "Sampled function is missing the range");
    const Int32 m = m_input_sz;
    const Int32 n = m_output_sz;

    SDF::Obj* size = obj->Get(SDF::Name(SDF::BuiltinName::kSize))->second;
    KZR_FUNCT_VERIFY(kFileSampled, size->IsArray() && size->Size() == static_cast<UInt32>(m),
                     "arr->Size() == m_input_sz", "Sampled", "The function has invalid sample size.");
    // The sample count in 64 bits: an empty grid, or one larger than any
    // table we keep, is rejected before anything is allocated.
    Int64 count = n;
    m_sizes.reserve(m);
    for (Int32 i = 0; i < m; ++i) {
        const double v = size->GetAt(i)->GetNumber();
        // Written so that a NaN fails as well. Both bounds are tested before the cast below, which
        // drops a fraction: 3.9 becomes 3.
        KZR_FUNCT_VERIFY(kFileSampled, v >= 1, "sizes[i]>=1", "Sampled", "The function has invalid sample size.");
        KZR_FUNCT_VERIFY(kFileSampled, v <= static_cast<double>(FunctionLimits::kMaxSamples),
                         "count<=kMaxSamples", "Sampled", "The function's sample table is too large.");
        m_sizes.push_back(static_cast<Int32>(v));
        count *= m_sizes.back();
        // The product starts at the output count, so a 10 by 10 grid with 3 outputs counts 300
        // values. Testing after every factor means the next multiplication starts from a count
        // within the limit.
        KZR_FUNCT_VERIFY(kFileSampled, count <= FunctionLimits::kMaxSamples, "count<=kMaxSamples", "Sampled",
                         "The function's sample table is too large.");
    }

    if (SDF::Obj* encode = obj->FindObj(SDF::Name(SDF::BuiltinName::kEncode))) {
        KZR_FUNCT_VERIFY(kFileSampled, encode->Size() == 2 * static_cast<UInt32>(m), "arr_sz == 2*m_input_sz",
                         "Sampled", "The function has invalid Encode array.");
        ReadNumbers(encode, m_encode);
    } else {
        for (Int32 i = 0; i < m; ++i) {
            m_encode.push_back(0);
            m_encode.push_back(m_sizes[i] - 1);
        }
    }
    m_scale.reserve(m);
    for (Int32 i = 0; i < m; ++i) {
        // Encoded units per unit of input: Domain 0 to 2 with Encode 0 to 4 gives 2. An empty
        // domain divides by zero and leaves an infinite or NaN scale, which Compute has to cope
        // with.
        m_scale.push_back((m_encode[2 * i + 1] - m_encode[2 * i]) * (1 / (m_domain[2 * i + 1] - m_domain[2 * i])));
    }

    if (SDF::Obj* decode = obj->FindObj(SDF::Name(SDF::BuiltinName::kDecode))) {
        KZR_FUNCT_VERIFY(kFileSampled, decode->Size() == 2 * static_cast<UInt32>(n),
                         "arr->Size() == 2*m_output_sz", "Sampled", "The function has invalid Decode array.");
        ReadNumbers(decode, m_decode);
    } else {
        m_decode = m_range;
    }

    const double bps = obj->Get(SDF::Name(SDF::BuiltinName::kBitsPerSample))->second->GetNumber();
    // Rounds towards zero, so 8.5 is accepted as 8.
    const double bps_whole = bps < 0 ? -std::floor(-bps) : std::floor(bps);
    KZR_FUNCT_VERIFY(kFileSampled, IsValidBitsPerSample(bps_whole), "bps in {1,2,4,8,12,16,24,32}", "Sampled",
                     "The function has invalid BitsPerSample.");
    const int b = static_cast<int>(bps_whole);

    // The table grows with what the stream holds: a /Size that claims more
    // than the data fails in the bit reader after at most one more chunk.
    Filters::FilterPtr data = obj->GetDecodedStream();
    Filters::BitStreamReader reader(data.get(), b);
    // Maps the largest code to exactly 1: for 8 bits the unit is 1/255. The shift is done in 64
    // bits because a depth of 32 would not fit a 32-bit shift.
    const double unit = 1.0 / static_cast<double>((UInt64{1} << b) - 1);
    Int64 read = 0;
    while (read < count) {
        const Int64 chunk = count - read < FunctionLimits::kSampleReadChunk ? count - read
                                                                             : FunctionLimits::kSampleReadChunk;
        m_samples.reserve(static_cast<std::size_t>(read + chunk));
        for (Int64 s = 0; s < chunk; ++s) m_samples.push_back(reader.GetSample() * unit);
        read += chunk;
    }

    m_strides.reserve(m);
    // Outputs are adjacent, so the first input's stride is the output count. With sizes 4 and 3
    // and 2 outputs the strides are 2 and 8, and output j at grid point (1, 2) is at j + 2 + 16.
    Int64 stride = n;
    for (Int32 i = 0; i < m; ++i) {
        m_strides.push_back(static_cast<Int32>(stride));
        stride *= m_sizes[i];
    }
    if (m >= FunctionLimits::kSampledCacheInputs) m_cache = std::make_unique<FunctionEvalCache>(m_domain, m, n);
}

Sampled::~Sampled() = default;

void Sampled::Eval(const double* in, double* out) const {
    if (!m_cache) {
        Compute(in, out);
        return;
    }
    m_cache->Eval(in, out, m_output_sz, [this](const double* i, double* o) { Compute(i, o); });
}

void Sampled::Compute(const double* in, double* out) const {
    const Int32 m = m_input_sz;
    // Must come before the fixed arrays below, which have room for kMaxSampledInputs entries. The
    // exponent is capped at 62 to keep the 64-bit shift defined.
    if (m > FunctionLimits::kMaxSampledInputs) CornerCapacityFailure(UInt64{1} << (m > 62 ? 62 : m));
    // Per input: the lower index, and the fraction towards the upper one.
    // Only inputs whose upper index differs from the lower (at most
    // log2 of the table's size of them) span corners: for the others the
    // fraction is 0 and both corners are the same sample.
    Int64 base = 0;
    Int32 active[FunctionLimits::kMaxSampledInputs];
    double frac[FunctionLimits::kMaxSampledInputs];
    Int32 active_n = 0;
    for (Int32 i = 0; i < m; ++i) {
        // Position on the grid in sample units, then limited to 0 to last. For Domain 0 to 1,
        // Encode 0 to 4 and input 0.6 it is 2.4: lower index 2, fraction 0.4.
        const double e = (in[i] - m_domain[2 * i]) * m_scale[i] + m_encode[2 * i];
        const Int32 last = m_sizes[i] - 1;
        Int32 lower;
        double ep;
        if (!(e >= 0)) {  // also a NaN from an empty domain
            lower = 0;
            ep = 0;
        } else if (e > last) {
            lower = last;
            ep = last;
        } else {
            lower = static_cast<Int32>(e);
            ep = e;
        }
        base += Int64{lower} * m_strides[i];
        // An input at its last index has no upper neighbour; adding its stride would land in
        // another row or past the table.
        if (lower < last) {
            active[active_n] = i;
            frac[active_n] = ep - lower;
            ++active_n;
        }
    }
    const UInt32 corners = UInt32{1} << active_n;
    StackBackedStorage<double, 256> storage;
    if (corners > storage.Capacity()) storage.GrowHeapArray(0, corners);
    double* v = storage.Data();
    const Int64 table = static_cast<Int64>(m_samples.size());
    for (Int32 j = 0; j < m_output_sz; ++j) {
        for (UInt32 c = 0; c < corners; ++c) {
            Int64 index = j + base;
            for (Int32 a = 0; a < active_n; ++a) {
                // Bit a of the corner number selects the upper neighbour along active[a], so
                // corner 2 of 4 is lower in the first active input and upper in the second.
                if (c & (UInt32{1} << a)) index += m_strides[active[a]];
            }
            v[c] = index >= 0 && index < table ? m_samples[static_cast<std::size_t>(index)] : 0.0;
        }
        UInt32 count = corners;
        // Each pass blends neighbouring pairs and halves the list, which removes the lowest
        // remaining corner bit; the passes must therefore follow the bit order used above. Values
        // 0, 1, 2, 3 with fractions 0.5 and 0.5 become 0.5, 2.5 and then 1.5. Working in place is
        // possible because slot p is written only after slots 2p and 2p + 1 are read.
        for (Int32 a = 0; a < active_n; ++a) {
            const double f = frac[a];
            count /= 2;
            for (UInt32 p = 0; p < count; ++p) v[p] = v[2 * p] * (1 - f) + v[2 * p + 1] * f;
        }
        // The blended value is a fraction of the Decode interval: 0.25 with Decode -1 to 1 gives
        // -0.5, which is then limited to Range.
        double y = m_decode[2 * j] + v[0] * (m_decode[2 * j + 1] - m_decode[2 * j]);
        if (y < m_range[2 * j]) {
            y = m_range[2 * j];
        } else if (y > m_range[2 * j + 1]) {
            y = m_range[2 * j + 1];
        }
        out[j] = y;
    }
}

}  // namespace kzr::PDF::Funct
