// Cost of the matrix operations that sit in the inner loops of content
// reading, rendering and layout (points and products), and of the
// decompositions that text extraction and layout call once per run.
#include <benchmark/benchmark.h>

#include "Common/Matrix2D.h"

namespace {

using kzr::Common::Matrix2D;

void BM_Matrix2DMultPoint(benchmark::State& state) {
    const Matrix2D m(0.9, 0.1, -0.2, 1.1, 72, 700);
    double x = 1.0, y = 2.0;
    for (auto _ : state) {
        m.Mult(x, y);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
}
BENCHMARK(BM_Matrix2DMultPoint);

void BM_Matrix2DConcat(benchmark::State& state) {
    Matrix2D m(1, 0, 0, 1, 0, 0);
    for (auto _ : state) {
        m.Concat(1.0000001, 0.0000001, -0.0000001, 0.9999999, 0.5, 0.25);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Matrix2DConcat);

void BM_Matrix2DInverse(benchmark::State& state) {
    const Matrix2D m(0.9, 0.1, -0.2, 1.1, 72, 700);
    for (auto _ : state) benchmark::DoNotOptimize(m.Inverse());
}
BENCHMARK(BM_Matrix2DInverse);

void BM_Matrix2DDecompose(benchmark::State& state) {
    const Matrix2D m(12, 0.5, 2.5, 11, 72, 700);
    Matrix2D scale, stretch, rotation, translation;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.Decompose(scale, stretch, rotation, translation));
        benchmark::DoNotOptimize(scale);
    }
}
BENCHMARK(BM_Matrix2DDecompose);

void BM_Matrix2DDecomposeQR(benchmark::State& state) {
    const Matrix2D m(12, 0.5, 2.5, 11, 72, 700);
    Matrix2D scale, shear, rotation, translation;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.DecomposeQR(scale, shear, rotation, translation));
        benchmark::DoNotOptimize(scale);
    }
}
BENCHMARK(BM_Matrix2DDecomposeQR);

}  // namespace
