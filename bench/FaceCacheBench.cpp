// What the face records save: opening a face from font data (FreeType's
// open, the character-map choice and the size), building its coverage, and
// GetFace answered by a live face, by the data cache after the face has
// gone, and by a file read. The font is Liberation Sans (fonts-liberation2);
// without it the benchmarks report an error.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace {

using namespace kzr;

const char* const kFont = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

FT::FontDataPtr ReadFont() {
    FT::FreeTypeLibrary library(UString(), nullptr);
    FT::FaceSource source{StringRef(kFont)};
    FontRequest request;
    FT::FontDataPtr data;
    library.GetFace(source, request, FT::kMeasuringSizeKey, data, nullptr);
    return data;
}

void BM_OpenFace(benchmark::State& state) {
    FT::FreeTypeLibrary library(UString(), nullptr);
    const FT::FontDataPtr data = ReadFont();
    if (!data) return state.SkipWithError("LiberationSans-Regular.ttf missing");
    for (auto _ : state) {
        FT::FreeTypeFace face(library, data, FT::kMeasuringSizeKey);
        benchmark::DoNotOptimize(face.GetFTFace());
    }
}
BENCHMARK(BM_OpenFace);

void BM_BuildCoverage(benchmark::State& state) {
    FT::FreeTypeLibrary library(UString(), nullptr);
    const FT::FontDataPtr data = ReadFont();
    if (!data) return state.SkipWithError("LiberationSans-Regular.ttf missing");
    FT::FreeTypeFace face(library, data, FT::kMeasuringSizeKey);
    for (auto _ : state) {
        CodepointSet set;
        face.CopyCodepointCoverage(set);
        benchmark::DoNotOptimize(set.GetRangeCount());
    }
}
BENCHMARK(BM_BuildCoverage);

// mode 0: a live face; 1: the data cache (face and recent list let go);
// 2: the file read again (a fresh library each time).
void BM_GetFace(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    auto library = std::make_unique<FT::FreeTypeLibrary>(UString(), nullptr);
    FontRequest request;
    request.SetFamilyName("Liberation Sans");
    request.GetCodepoints().AddText("Hello");
    FT::FreeTypeFacePtr held;
    for (auto _ : state) {
        if (mode == 2) library = std::make_unique<FT::FreeTypeLibrary>(UString(), nullptr);
        FT::FaceSource source{StringRef(kFont)};
        FT::FontDataPtr data;
        FT::FreeTypeFacePtr face = library->GetFace(source, request, FT::kMeasuringSizeKey, data, nullptr);
        if (!face) return state.SkipWithError("LiberationSans-Regular.ttf missing");
        if (mode == 0) {
            held = face;
        } else if (mode == 1) {
            state.PauseTiming();
            face.reset();
            // Eight other sizes push the face out of the recent list.
            for (UInt32 dpi = 100; dpi < 108; ++dpi) {
                FT::FontDataPtr none;
                library->GetFace(source, request, FT::FaceSizeKey(64000, dpi), none, nullptr);
            }
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_GetFace)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
