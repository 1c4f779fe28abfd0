// Colour spaces: a Separation colour through a sampled tint transform (one
// input; three outputs over DeviceRGB, four over DeviceCMYK) converted to
// RGB, value by value and as a row of 8-bit pixels, with the function's
// table and the space built and warm; beside it the tint transform
// evaluated alone, for what the space adds to it.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Function/Function.h"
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

// A 256-entry 8-bit ramp of n outputs, as spot colours' tint transforms are.
SDF::Indirect* SampledTint(SDF::SDFDoc& doc, int n) {
    std::string data;
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < n; ++k) data += static_cast<char>((i * (k + 1)) & 255);
    }
    SDF::Indirect* obj = SDF::CreateIndirectStream(doc, StringRef(data.data(), data.size()));
    SDF::PutNumber(*obj, SDF::BuiltinName::kFunctionType, 0);
    PutNumbers(*obj, SDF::BuiltinName::kDomain, {0, 1});
    std::vector<double> range;
    for (int k = 0; k < n; ++k) range.insert(range.end(), {0, 1});
    PutNumbers(*obj, SDF::BuiltinName::kRange, range);
    PutNumbers(*obj, SDF::BuiltinName::kSize, {256});
    SDF::PutNumber(*obj, SDF::BuiltinName::kBitsPerSample, 8);
    return obj;
}

// [/Separation /Spot <alternate> <tint>] as an indirect array of doc.
SDF::Indirect* SeparationObj(SDF::SDFDoc& doc, const char* alternate, int n) {
    SDF::Indirect* arr = SDF::SDFDoc::CreateIndirectArray(doc);
    arr->PushBack(new SDF::Name("Separation"));
    arr->PushBack(new SDF::Name("Spot"));
    arr->PushBack(new SDF::Name(alternate));
    arr->PushBack(SampledTint(doc, n));
    return arr;
}

// Tints as a page has them: a few thousand, many repeated.
std::vector<double> Tints() {
    std::vector<double> tints(65536);
    for (std::size_t i = 0; i < tints.size(); ++i) tints[i] = static_cast<double>((i * 7919) % 1024) / 1023;
    return tints;
}

void SeparationValues(benchmark::State& state, const char* alternate, int n) {
    SDF::SDFDoc doc;
    const PDF::ColorSpace cs(SeparationObj(doc, alternate, n));
    const std::vector<double> tints = Tints();
    Common::ColorComponents in, out;
    cs.Convert2RGB(in, out);  // warm
    for (auto _ : state) {
        for (double t : tints) {
            in[0] = t;
            cs.Convert2RGB(in, out);
            benchmark::DoNotOptimize(out.GetData());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tints.size()));
}

void BM_SeparationRGB_SampledTint1x3(benchmark::State& state) { SeparationValues(state, "DeviceRGB", 3); }
BENCHMARK(BM_SeparationRGB_SampledTint1x3);

void BM_SeparationRGB_SampledTint1x4(benchmark::State& state) { SeparationValues(state, "DeviceCMYK", 4); }
BENCHMARK(BM_SeparationRGB_SampledTint1x4);

// A row of 8-bit tints (an image in a spot colour) to RGB bytes.
void BM_SeparationRGBRow_SampledTint1x4(benchmark::State& state) {
    SDF::SDFDoc doc;
    const PDF::ColorSpace cs(SeparationObj(doc, "DeviceCMYK", 4));
    const int pixels = static_cast<int>(state.range(0));
    std::vector<UInt8> row(static_cast<std::size_t>(pixels));
    for (int i = 0; i < pixels; ++i) row[static_cast<std::size_t>(i)] = static_cast<UInt8>((i * 37) & 255);
    std::vector<UInt8> rgb(3 * row.size());
    cs.Convert2RGB(row.data(), pixels, rgb.data());  // warm
    for (auto _ : state) {
        cs.Convert2RGB(row.data(), pixels, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_SeparationRGBRow_SampledTint1x4)->Arg(4096);

// The tint transform alone, for comparison with the space.
void BM_SampledTint1x4_Alone(benchmark::State& state) {
    SDF::SDFDoc doc;
    const PDF::Function f(SampledTint(doc, 4));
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
BENCHMARK(BM_SampledTint1x4_Alone);

}  // namespace
