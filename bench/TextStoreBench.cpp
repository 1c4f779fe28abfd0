// The page text store's writers: a page of words in one style, and a page
// whose characters cycle through many distinct styles (each change looks the
// style up among all styles of the page; the cost per character must stay
// logarithmic in their number, not linear), and the hidden-text test's
// look-up among a page's image regions, with and without the figure index,
// and the geometric reading order of a layout of many columns, with and
// without its index.
#include <memory>

#include <benchmark/benchmark.h>

#include "PDF/Text/EmitFlowOrder.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/GlyphContext.h"

namespace {

using kzr::PDF::ExtractedText;
using kzr::PDF::Quad;
using kzr::PDF::Rect;
using kzr::PDF::RectRecord;

const kzr::SDF::Obj* const kFont = reinterpret_cast<const kzr::SDF::Obj*>(0x1000);
const kzr::UInt8 kBlack[3] = {0, 0, 0};

// Writes chars characters in words of 6 and lines of 60; style_count > 1
// gives consecutive characters sizes from a cycle of that many styles.
void WritePage(ExtractedText& text, long chars, long style_count) {
    text.Reset(ExtractedText::e_punctuation_in_words, static_cast<kzr::UInt32>(chars));
    for (long i = 0; i < chars; ++i) {
        const double x = static_cast<double>(i % 60) * 10.0;
        const double y = -12.0 * static_cast<double>(i / 60);
        if (i % 60 == 0) text.BeginLine(RectRecord{Rect(0, y, 600, y + 10), 0}, Quad(), true);
        const double size = 10.0 + 0.05 * static_cast<double>(i % style_count);
        text.AddChar(static_cast<kzr::UInt16>('a' + i % 26), static_cast<kzr::Int32>(i),
                     RectRecord{Rect(x, y, x + 10, y + 10), 0}, Quad(x, y, x + 10, y, x + 10, y + 10, x, y + 10), kFont,
                     size, kBlack, static_cast<kzr::Int32>(i));
        if (i % 6 == 5) text.EndWord(false);
        if (i % 60 == 59) text.EndLine();
    }
    text.EndLine();
}

void BM_StoreWords(benchmark::State& state) {
    ExtractedText text;
    for (auto _ : state) {
        WritePage(text, state.range(0), 1);
        benchmark::DoNotOptimize(text.m_numbers.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StoreWords)->Range(1 << 12, 1 << 18);

void BM_StoreManyStyles(benchmark::State& state) {
    ExtractedText text;
    for (auto _ : state) {
        WritePage(text, state.range(0), state.range(0) / 4);
        benchmark::DoNotOptimize(text.m_styles.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StoreManyStyles)->Range(1 << 12, 1 << 18)->Complexity(benchmark::oNLogN);

// A page of figures figures tiled 100 to a row, drawn after every run, and
// runs of glyph size looked up at positions between and inside them.
void HiddenTextLookups(benchmark::State& state, bool indexed) {
    kzr::PDF::GlyphContext context;
    const long figures = state.range(0);
    for (long i = 0; i < figures; ++i) {
        auto figure = std::make_shared<kzr::PDF::Figure>();
        const double x = static_cast<double>(i % 100) * 10.0;
        const double y = static_cast<double>(i / 100) * 10.0;
        figure->m_id = 1000000 + i;
        figure->m_rect.m_rect = Rect(x, y, x + 6, y + 6);
        context.m_figures.push_back(figure);
    }
    if (indexed) context.m_figure_index.Build(context.m_figures);
    long queries = 0;
    for (auto _ : state) {
        for (long i = 0; i < 1000; ++i) {
            const double x = static_cast<double>((i * 37) % 1000);
            const double y = static_cast<double>((i * 53) % (figures / 10 + 1));
            benchmark::DoNotOptimize(kzr::PDF::FindHidingFigure(context, 0, Rect(x, y, x + 3, y + 3)));
        }
        queries += 1000;
    }
    state.SetItemsProcessed(queries);
}

void BM_HiddenTextIndexed(benchmark::State& state) { HiddenTextLookups(state, true); }
BENCHMARK(BM_HiddenTextIndexed)->Range(1 << 8, 20000);

void BM_HiddenTextWalk(benchmark::State& state) { HiddenTextLookups(state, false); }
BENCHMARK(BM_HiddenTextWalk)->Range(1 << 8, 20000);

// A layout of range(0) blocks in a square grid: as many columns as rows.
void GeometricOrder(benchmark::State& state, bool indexed) {
    long side = 1;
    while (side * side < state.range(0)) ++side;
    for (auto _ : state) {
        state.PauseTiming();
        kzr::PDF::TextLayout layout(0x100, 0, false);
        for (long row = 0; row < side; ++row) {
            for (long column = 0; column < side; ++column) {
                auto run = std::make_unique<kzr::PDF::TRun>(0);
                const double x = static_cast<double>(column) * 120.0;
                const double top = -14.0 * static_cast<double>(row);
                run->m_rect = Rect(x, top - 10, x + 100, top);
                run->m_size = 10;
                layout.m_blocks.push_back(run.release());
            }
        }
        state.ResumeTiming();
        auto flows = kzr::PDF::GeometricFlows(layout, indexed);
        benchmark::DoNotOptimize(flows.get());
        state.PauseTiming();
        flows.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}

void BM_GeometricOrderIndexed(benchmark::State& state) { GeometricOrder(state, true); }
BENCHMARK(BM_GeometricOrderIndexed)->RangeMultiplier(4)->Range(1 << 8, 1 << 16);

void BM_GeometricOrderWalk(benchmark::State& state) { GeometricOrder(state, false); }
BENCHMARK(BM_GeometricOrderWalk)->RangeMultiplier(4)->Range(1 << 8, 1 << 14);

}  // namespace
