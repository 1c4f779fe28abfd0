// The cost of turning an EMF region record into a clip: its rectangles
// united in one operation (as the converter does) beside the naive union of
// one rectangle at a time, whose cost grows with the square of the count;
// and a clip combined with such a region by each mode.
#include <vector>

#include <benchmark/benchmark.h>

#include "PDF/EMF/EMF_PolygonSet.h"
#include "PDF/EMF/EMF_Regions.h"

namespace {

using namespace kzr::PDF::EMF;

// A region as GDI makes them: bands of rectangles, here a checkerboard of
// n cells with every other one joined to its right neighbour.
std::vector<RectL> Bands(int n) {
    std::vector<RectL> rects;
    int side = 1;
    while (side * side < n) ++side;
    for (int i = 0; i < n; ++i) {
        const int x = (i % side) * 10, y = (i / side) * 10;
        rects.push_back({x, y, x + ((i & 1) ? 15 : 8), y + 8});
    }
    return rects;
}

const MapPointFn kMap = [](double x, double y) { return PolygonVertex{x * 0.75, y * 0.75}; };

void BM_RegionOneUnion(benchmark::State& state) {
    const std::vector<RectL> rects = Bands(static_cast<int>(state.range(0)));
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 1000, 1000);
    for (auto _ : state) {
        const PolygonSet set = RegionToPolygons(rects.data(), rects.size(), kMap, grid);
        benchmark::DoNotOptimize(set.contours.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RegionOneUnion)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RegionUnionOneAtATime(benchmark::State& state) {
    const std::vector<RectL> rects = Bands(static_cast<int>(state.range(0)));
    const PolygonGrid grid = PolygonGrid::ForBox(0, 0, 1000, 1000);
    for (auto _ : state) {
        PolygonSet set;
        for (const RectL& r : rects) PolygonClip(PolygonOp::Union, set, RectToPolygons(r, kMap), set, grid);
        benchmark::DoNotOptimize(set.contours.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// 10,000 this way take minutes (1,400 times the one union under the
// sanitizers): 3,000 shows the growth.
BENCHMARK(BM_RegionUnionOneAtATime)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_ClipCombinedWithRegion(benchmark::State& state) {
    const std::vector<RectL> rects = Bands(10000);
    RegionState start = InitialRegionState(0, 0, 1000, 1000);
    const PolygonGrid grid = GridForRegionState(start);
    const PolygonSet region = RegionToPolygons(rects.data(), rects.size(), kMap, grid);
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RegionState s = start;
        CombineClip(s, RectToPolygons({100, 100, 900, 900}, kMap), kRgnAnd, kClipSourceShape, grid);
        CombineClip(s, region, mode, kClipSourceRegion, grid);
        benchmark::DoNotOptimize(s.clip.contours.size());
    }
}
BENCHMARK(BM_ClipCombinedWithRegion)->DenseRange(kRgnAnd, kRgnDiff)->Unit(benchmark::kMillisecond);

}  // namespace
