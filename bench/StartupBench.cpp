// The toolkit's start-up inside one process (what `tesselink --version` pays
// on top of loading the program; scripts/startup-time measures the whole).
#include <benchmark/benchmark.h>

#include "PDF/Startup/Norvance.h"
#include "PDF/Startup/StartupServices.h"
#include "PageModel/ZQGlobal.h"

namespace {

// Initialise and terminate at once: the fontconfig set-up is cancelled when
// its thread has not begun, or waited for when it has.
void BM_InitializeTerminate(benchmark::State& state) {
    for (auto _ : state) {
        kzr::PDF::Norvance::Initialize();
        kzr::PDF::Norvance::Terminate();
    }
}
BENCHMARK(BM_InitializeTerminate)->Unit(benchmark::kMillisecond);

// The same with the fontconfig set-up run to its end, as a program that
// converts documents sees it.
void BM_InitializeFontConfigTerminate(benchmark::State& state) {
    for (auto _ : state) {
        kzr::PDF::Norvance::Initialize();
        benchmark::DoNotOptimize(kzr::PDF::WaitForFontConfig());
        kzr::PDF::Norvance::Terminate();
    }
}
BENCHMARK(BM_InitializeFontConfigTerminate)->Unit(benchmark::kMillisecond);

// The page-model engine's share of Initialize: its global record built and
// freed (Terminate keeps it, so the one left by the runs above goes first).
void BM_PageModelInitTerm(benchmark::State& state) {
    kzr::PageModel::zqdTerm();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kzr::PageModel::zqdInit());
        kzr::PageModel::zqdTerm();
    }
}
BENCHMARK(BM_PageModelInitTerm)->Unit(benchmark::kMicrosecond);

}  // namespace
