// Cost of drawing one image slice under a rotation with the transformed-image
// renderer: a 256 x 256 RGB image (random bytes) turned by 30 degrees and
// scaled to about 720 x 720 device pixels (or to 180 x 180 for area
// resampling and two mip levels, which serve minification) on a 1024 x 1024
// BGRA page, for each sampling kind, without and with a clip path (a disc
// as stored scanlines). items_per_second counts the device pixels the slice
// covers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggScanlineStorage.h"
#include "PDF/Render/PDFAGG/GenericAGGRenderer.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RenderingBuffer.h"

namespace {

using kzr::PDF::ImageSliceRenderers::GenericAGGRenderer;

constexpr int kPage = 1024;
constexpr int kImage = 256;

enum Kind { e_nearest, e_bilinear, e_resample, e_mip_pair };

void BM_RenderRotatedSlice(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    const bool clipped = state.range(1) != 0;
    const bool minify = kind == e_resample || kind == e_mip_pair;
    const double side = minify ? 180 : 720;

    std::vector<kzr::UInt8> rows(size_t(kImage) * kImage * 3), half(size_t(kImage / 2) * (kImage / 2) * 3);
    std::mt19937 rng(11);
    for (auto& b : rows) b = static_cast<kzr::UInt8>(rng());
    for (auto& b : half) b = static_cast<kzr::UInt8>(rng());

    std::vector<kzr::UInt8> pixels(size_t(kPage) * kPage * 4);
    kzr::PDF::RenderingBuffer rbuf(pixels.data(), kPage, kPage, kPage * 4);
    kzr::PDF::PixFmt pf;
    pf.SetLayout(3);
    pf.Attach(&rbuf);

    // Plane pixels to device: 30 degrees about the page's centre.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const auto plane = [&](const std::vector<kzr::UInt8>& data, int n) {
        kzr::PDF::SourceBitmap p;
        p.m_rows = p.m_width = kzr::UInt32(n);
        p.m_channels = 3;
        p.m_bits = 8;
        p.m_stride = kzr::UInt64(n) * 3;
        p.mp_rows = data.data();
        const double k = side / n;
        const double m[6] = {k * c, k * s, -k * s, k * c, kPage / 2 - side / 2 * (c - s), kPage / 2 - side / 2 * (s + c)};
        for (int i = 0; i < 6; ++i) p.m_matrix[i] = m[i];
        p.m_image_rows = kzr::UInt32(n);
        p.m_image_width = n;
        return p;
    };
    kzr::PDF::ImageSlice slice;
    slice.m_plane0 = plane(rows, kImage);
    if (kind == e_mip_pair) {
        slice.m_plane1 = plane(half, kImage / 2);
        slice.m_blend_weight = 0.5f;
    }
    const double* m = slice.m_plane0.m_matrix;
    double quad[8];
    const double pts[4][2] = {{0, 0}, {kImage, 0}, {kImage, kImage}, {0, kImage}};
    for (int i = 0; i < 4; ++i) {
        quad[2 * i] = m[0] * pts[i][0] + m[2] * pts[i][1] + m[4];
        quad[2 * i + 1] = m[1] * pts[i][0] + m[3] * pts[i][1] + m[5];
    }

    kzr::PDF::AggScanlineStorage clip;
    if (clipped) {
        kzr::PDF::AggRasterizer ras;
        for (int i = 0; i < 64; ++i) {
            const double a = 2 * M_PI * i / 64, r = side * 0.45;
            const double x = kPage / 2 + r * std::cos(a), y = kPage / 2 + r * std::sin(a);
            if (i == 0)
                ras.MoveTo(x, y);
            else
                ras.LineTo(x, y);
        }
        ras.ClosePolygon();
        kzr::PDF::AggScanlineP8 sl;
        ras.RenderToStorage(sl, clip);
    }

    const kzr::UInt32 flags = GenericAGGRenderer::kAntiAliased |
                              (kind == e_nearest ? GenericAGGRenderer::kNearest : 0) |
                              (kind == e_resample ? GenericAGGRenderer::kAreaResample : 0);
    const double box[4] = {0, 0, kPage, kPage};
    GenericAGGRenderer r;
    r.SetImage(flags, nullptr, pf, box, quad, clipped ? &clip : nullptr);
    const kzr::Int32 kinds[4] = {4, 4, 4, 4};
    for (auto _ : state) {
        benchmark::DoNotOptimize(r.RenderSlice(slice, quad, kinds));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(side * side));
}

BENCHMARK(BM_RenderRotatedSlice)
    ->ArgsProduct({{e_nearest, e_bilinear, e_resample, e_mip_pair}, {0, 1}})
    ->ArgNames({"kind", "clipped"});

}  // namespace
