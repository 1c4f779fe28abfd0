// Functions: a sampled tint transform (1 input, 4 outputs, as a Separation
// space's) evaluated over many colours directly and through an evaluation
// cache, a sampled function of 6 inputs answered from its own cache, and a
// PostScript calculator tint transform over a row of pixels.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PDF/Function/Function.h"
#include "PDF/Function/FunctionEvalCache.h"
#include "PDF/Function/FunctionImpl.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

void PutNumbers(SDF::Obj& dict, SDF::BuiltinName key, const std::vector<double>& values) {
    SDF::Array* arr = SDF::PutArray(dict, key);
    for (double v : values) SDF::PushBackNumber(*arr, v);
}

// A function stream of the document: data and dictionary entries.
SDF::Indirect* FunctionStream(SDF::SDFDoc& doc, const std::string& data, int type, const std::vector<double>& domain,
                              const std::vector<double>& range) {
    SDF::Indirect* obj = SDF::CreateIndirectStream(doc, StringRef(data.data(), data.size()));
    SDF::PutNumber(*obj, SDF::BuiltinName::kFunctionType, type);
    PutNumbers(*obj, SDF::BuiltinName::kDomain, domain);
    PutNumbers(*obj, SDF::BuiltinName::kRange, range);
    return obj;
}

// 1 input, 4 outputs, 256 grid points of 8-bit samples: a spot colour's
// CMYK ramp.
PDF::Function TintRamp(SDF::SDFDoc& doc) {
    std::string data;
    for (int i = 0; i < 256; ++i) {
        data += static_cast<char>(i / 4);
        data += static_cast<char>(i);
        data += static_cast<char>(255 - i);
        data += static_cast<char>(i / 2);
    }
    SDF::Indirect* obj = FunctionStream(doc, data, 0, {0, 1}, {0, 1, 0, 1, 0, 1, 0, 1});
    PutNumbers(*obj, SDF::BuiltinName::kSize, {256});
    SDF::PutNumber(*obj, SDF::BuiltinName::kBitsPerSample, 8);
    return PDF::Function(obj);
}

// Colours as a page has them: a few thousand, many repeated.
std::vector<double> Tints() {
    std::vector<double> tints(65536);
    for (std::size_t i = 0; i < tints.size(); ++i) tints[i] = static_cast<double>((i * 7919) % 1024) / 1023;
    return tints;
}

void BM_SampledTint1x4_Direct(benchmark::State& state) {
    SDF::SDFDoc doc;
    const PDF::Function f = TintRamp(doc);
    const std::vector<double> tints = Tints();
    double out[4];
    for (auto _ : state) {
        for (double t : tints) {
            f.Eval(&t, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tints.size()));
}
BENCHMARK(BM_SampledTint1x4_Direct);

// The same colours through an evaluation cache kept beside the function:
// for one input the lookup costs about what the interpolation does, which
// is why sampled functions keep a cache only from 6 inputs on.
void BM_SampledTint1x4_Cached(benchmark::State& state) {
    SDF::SDFDoc doc;
    const PDF::Function f = TintRamp(doc);
    const std::vector<double> tints = Tints();
    PDF::Funct::FunctionEvalCache cache(f.GetImpl()->GetDomain(), 1, 4);
    double out[4];
    for (auto _ : state) {
        for (double t : tints) {
            auto lock = cache.Lock();
            double* slot = nullptr;
            if (!cache.Lookup(&t, out, slot)) {
                f.Eval(&t, slot);
                for (int j = 0; j < 4; ++j) out[j] = slot[j];
            }
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tints.size()));
}
BENCHMARK(BM_SampledTint1x4_Cached);

// 6 inputs, 4 outputs, 4 grid points each: 64 corners per output. The
// function keeps its own cache; Hits repeats 16 colours (answered from it),
// Misses never repeats one (interpolation plus a new entry each time; the
// cache grows, so the iterations are fixed).
SDF::Indirect* SixInputs(SDF::SDFDoc& doc) {
    std::string data;
    for (int i = 0; i < 4 * 4096; ++i) data += static_cast<char>((i * 37) & 255);
    SDF::Indirect* obj =
        FunctionStream(doc, data, 0, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 0, 1, 0, 1});
    PutNumbers(*obj, SDF::BuiltinName::kSize, {4, 4, 4, 4, 4, 4});
    SDF::PutNumber(*obj, SDF::BuiltinName::kBitsPerSample, 8);
    return obj;
}

void Sampled6x4(benchmark::State& state, bool repeat) {
    SDF::SDFDoc doc;
    const PDF::Function f(SixInputs(doc));
    double out[4];
    long counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4096; ++i, ++counter) {
            const double v = repeat ? static_cast<double>(i % 16) / 16 : static_cast<double>(counter) / (1 << 24);
            const double in[6] = {v, 1 - v, v / 2, v * v, 0.3, 0.7};
            f.Eval(in, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}

void BM_Sampled6x4_Hits(benchmark::State& state) { Sampled6x4(state, true); }
BENCHMARK(BM_Sampled6x4_Hits);
void BM_Sampled6x4_Misses(benchmark::State& state) { Sampled6x4(state, false); }
BENCHMARK(BM_Sampled6x4_Misses)->Iterations(100);

// A calculator tint transform (1 input, 4 outputs) over a row of pixels.
void BM_PostScriptTintRow(benchmark::State& state) {
    SDF::SDFDoc doc;
    const std::string program =
        "{ dup 0.5 gt { 1 exch sub 0.2 mul } { 0.9 mul } ifelse dup 0.3 mul exch dup 0.6 mul exch dup mul 0 }";
    const PDF::Function f(FunctionStream(doc, program, 4, {0, 1}, {0, 1, 0, 1, 0, 1, 0, 1}));
    std::vector<double> row(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<double>(i % 256) / 255;
    std::vector<double> out(row.size() * 4);
    for (auto _ : state) {
        for (std::size_t i = 0; i < row.size(); ++i) f.Eval(&row[i], &out[4 * i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(row.size()));
}
BENCHMARK(BM_PostScriptTintRow)->Arg(4096);

}  // namespace
