// Cost of painting the rows of glyph-sized fills as text pages paint them,
// without the rasteriser: 4,000 glyphs of 20 rows in 50 lines of text over an
// A4 page at 150 dpi (BGRA, opaque white, with an ink record as later pages
// of a drawing keep one), each row two or three stems made of the spans a
// glyph's sweep gives: lone cells, cover runs of two to seven pixels and
// short solid runs at full cover (a fixed seed). Opaque black in the fast
// copy mode, as text is usually painted; a second run paints it at half
// alpha, where every pixel is blended. items_per_second counts glyphs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/RendererBase.h"

namespace {

using namespace kzr::PDF;

constexpr int kPageW = 1240, kPageH = 1754;
constexpr int kGlyphs = 4000, kRows = 20, kPerLine = 80;

// One span of a row: a cover run (len > 0, covers) or a solid run of one
// cover (len < 0).
struct Span
{
    int x;
    int len;
    uint8_t covers[8];
};

struct Row
{
    int y;
    std::vector<Span> spans;
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = [] {
        std::mt19937 rng(20261231);
        std::vector<Row> out;
        for (int g = 0; g < kGlyphs; ++g) {
            const int x0 = 40 + (g % kPerLine) * 14, y0 = 40 + (g / kPerLine) * 33;
            const int stems = 2 + int(rng() % 2);
            for (int r = 0; r < kRows; ++r) {
                Row row{y0 + r, {}};
                int x = x0;
                for (int s = 0; s < stems; ++s, x += 2) {
                    Span left{x, 1, {uint8_t(1 + rng() % 254)}};
                    row.spans.push_back(left);
                    x += 1;
                    if (rng() % 2) {
                        const int n = 1 + int(rng() % 2);
                        row.spans.push_back({x, -n, {255}});
                        x += n;
                        row.spans.push_back({x, 1, {uint8_t(1 + rng() % 254)}});
                        x += 1;
                    } else {
                        Span run{x, 2 + int(rng() % 6), {}};
                        for (int i = 0; i < run.len; ++i) run.covers[i] = uint8_t(rng() % 256);
                        row.spans.push_back(run);
                        x += run.len;
                    }
                }
                out.push_back(std::move(row));
            }
        }
        return out;
    }();
    return rows;
}

void Paint(benchmark::State& state, uint8_t alpha)
{
    std::vector<uint8_t> page(size_t(kPageW) * kPageH * 4, 255);
    RenderingBuffer rbuf(page.data(), kPageW, kPageH, int64_t(kPageW) * 4);
    RowInk ink;
    ink.Reset(kPageW, kPageH);
    rbuf.ink = &ink;
    PixFmt pf;
    pf.SetLayout(3);
    pf.Attach(&rbuf);
    pf.m_fast_copy = 4;
    RendererBase ren(pf);
    NColor colour{};
    colour[3] = alpha;
    const std::vector<Row>& rows = Rows();
    AggScanlineP8 sl;
    sl.reset(0, kPageW);
    for (auto _ : state) {
        for (const Row& row : rows) {
            sl.reset_spans();
            for (const Span& s : row.spans) {
                if (s.len > 0)
                    sl.add_cells(s.x, unsigned(s.len), s.covers);
                else
                    sl.add_span(s.x, unsigned(-s.len), s.covers[0]);
            }
            sl.finalize(row.y);
            AggRenderScanlineAASolid(sl, ren, colour);
        }
        benchmark::DoNotOptimize(page.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kGlyphs);
}

void BM_GlyphRowsOpaque(benchmark::State& state) { Paint(state, 255); }
void BM_GlyphRowsHalfAlpha(benchmark::State& state) { Paint(state, 128); }

}  // namespace

BENCHMARK(BM_GlyphRowsOpaque)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphRowsHalfAlpha)->Unit(benchmark::kMicrosecond);
