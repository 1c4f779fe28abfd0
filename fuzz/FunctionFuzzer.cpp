// Fuzz target for PDF functions: a function object built from the input and
// evaluated at points across its domain, beyond it and at NaN.
// The first byte picks what the rest is:
//   0: a PostScript calculator program; the next byte gives the inputs
//      (1-4, low bits) and outputs (1-4, next bits).
//   1: the sample data of a sampled function; the next bytes give the
//      inputs (1-4), outputs (1-4), /BitsPerSample (one of the eight, or an
//      invalid 3 when the index is 8) and each /Size (1-8, 0 when the byte
//      is 255).
//   2: the text of a function object, dictionary or stream, in PDF syntax,
//      as object 2 of a file (it may refer to itself as 2 0 R).
// A calculator program is also run by the recursive interpreter the flat
// run replaced, at every point: a different output bit or failure aborts;
// and all the points as one span, where the program takes it: an output
// bit other than the point's own run, or a span taken where a run fails,
// aborts.
// Contract: returns, or building or evaluating throws
// kzr::Common::Exception, which is caught here; no sanitizer report; time
// and memory bounded by FunctionLimits.h (at most 2^26 samples, a run of
// a program takes one step per instruction).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/PostScript.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

std::string Stream(const std::string& entries, const std::uint8_t* data, std::size_t size) {
    return "<< " + entries + " /Length " + std::to_string(size) + " >>\nstream\n" +
           std::string(reinterpret_cast<const char*>(data), size) + "\nendstream";
}

std::string Pairs(int n, const char* pair) {
    std::string out;
    for (int i = 0; i < n; ++i) out += pair;
    return out;
}

std::string Body(const std::uint8_t* data, std::size_t size) {
    const unsigned kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0) {
        if (size < 1) return "";
        const int m = 1 + (data[0] & 3);
        const int n = 1 + ((data[0] >> 2) & 3);
        return Stream("/FunctionType 4 /Domain [" + Pairs(m, "0 1 ") + "] /Range [" + Pairs(n, "-10 10 ") + "]",
                      data + 1, size - 1);
    }
    if (kind == 1) {
        if (size < 3) return "";
        const int m = 1 + (data[0] & 3);
        const int n = 1 + ((data[0] >> 2) & 3);
        static const int kBits[] = {1, 2, 4, 8, 12, 16, 24, 32, 3};
        const int bits = kBits[data[1] % 9];
        std::string sizes;
        for (int i = 0; i < m; ++i) {
            const std::uint8_t b = 2 + i < static_cast<int>(size) ? data[2 + i] : 1;
            sizes += std::to_string(b == 255 ? 0 : 1 + b % 8) + " ";
        }
        const std::size_t skip = 2 + static_cast<std::size_t>(m) < size ? 2 + static_cast<std::size_t>(m) : size;
        return Stream("/FunctionType 0 /Domain [" + Pairs(m, "0 1 ") + "] /Range [" + Pairs(n, "0 1 ") +
                          "] /Size [" + sizes + "] /BitsPerSample " + std::to_string(bits) +
                          (data[0] & 0x10 ? " /Encode [" + Pairs(m, "1 0 ") + "]" : "") +
                          (data[0] & 0x20 ? " /Decode [" + Pairs(n, "1 -1 ") + "]" : ""),
                      data + skip, size - skip);
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

// One uncached run's outputs and failure, for comparing the two interpreters.
struct RunResult {
    std::vector<double> out;
    bool failed = false;
    std::string failure;
};

RunResult RunOnce(const PDF::Funct::PostScript& ps, const std::vector<double>& in, std::size_t outputs,
                  bool reference) {
    RunResult r;
    r.out.assign(outputs, 0.0);
    try {
        ps.EvalUncached(in.data(), r.out.data(), reference);
    } catch (const Common::Exception& e) {
        r.failed = true;
        r.failure = std::string(e.GetMessage()) + "|" + e.GetConditionalExpression() + "|" +
                    std::to_string(e.GetLineNumber());
    }
    return r;
}

void CheckAgainstReference(const PDF::FunctionImpl& impl, const std::vector<double>& in, std::size_t outputs) {
    if (impl.GetType() != PDF::FunctionImpl::e_postscript) return;
    const auto& ps = static_cast<const PDF::Funct::PostScript&>(impl);
    const RunResult a = RunOnce(ps, in, outputs, false);
    const RunResult b = RunOnce(ps, in, outputs, true);
    const bool same_outputs =
        a.failed || outputs == 0 || std::memcmp(a.out.data(), b.out.data(), outputs * sizeof(double)) == 0;
    const bool same = a.failed == b.failed && a.failure == b.failure && same_outputs;
    if (!same) std::abort();
}

// The points' evaluation as one span, when the program takes it: every
// point's outputs to the bit of its own run, which must not fail.
void CheckSpan(const PDF::FunctionImpl& impl, const std::vector<double>& points, std::size_t inputs,
               std::size_t outputs) {
    if (impl.GetType() != PDF::FunctionImpl::e_postscript || inputs == 0) return;
    const auto& ps = static_cast<const PDF::Funct::PostScript&>(impl);
    const std::size_t count = points.size() / inputs;
    std::vector<double> out(count * outputs + 1);
    if (!ps.EvalSpan(static_cast<kzr::UInt32>(count), points.data(), static_cast<kzr::UInt32>(inputs), out.data(),
                     static_cast<kzr::UInt32>(outputs)))
        return;
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<double> in(points.begin() + static_cast<std::ptrdiff_t>(i * inputs),
                                     points.begin() + static_cast<std::ptrdiff_t>((i + 1) * inputs));
        const RunResult r = RunOnce(ps, in, outputs, false);
        if (r.failed || (outputs && std::memcmp(r.out.data(), &out[i * outputs], outputs * sizeof(double)) != 0))
            std::abort();
    }
}

void Evaluate(const PDF::Function& f) {
    const PDF::FunctionImpl& impl = *f.GetImpl();
    const int m = impl.GetInputCount();
    const int n = impl.GetOutputCount();
    const std::vector<double>& domain = impl.GetDomain();
    std::vector<double> in(static_cast<std::size_t>(m) + 1);
    std::vector<double> out(static_cast<std::size_t>(n) + 1);
    std::vector<double> points;
    for (int p = 0; p < 10; ++p) {
        for (int i = 0; i < m; ++i) {
            const double low = 2 * i + 1 < static_cast<int>(domain.size()) ? domain[2 * i] : 0;
            const double high = 2 * i + 1 < static_cast<int>(domain.size()) ? domain[2 * i + 1] : 1;
            in[i] = p < 8 ? low + (high - low) * p / 7 : p == 8 ? std::numeric_limits<double>::quiet_NaN() : low - 1;
        }
        try {
            f.Eval(in.data(), out.data());
        } catch (const Common::Exception&) {
        }
        CheckAgainstReference(impl, in, static_cast<std::size_t>(n));
        points.insert(points.end(), in.begin(), in.begin() + m);
    }
    CheckSpan(impl, points, static_cast<std::size_t>(m), static_cast<std::size_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65536) return 0;
    const std::string file = fuzz::FileWithObject2(Body(data, size));
    try {
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size(), false, 0);
        PDF::Function f(doc.GetObj(2));
        if (!f.IsEmpty()) Evaluate(f);
    } catch (const Common::Exception&) {
    }
    return 0;
}
