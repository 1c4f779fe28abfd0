// The page text store's writers: a page of words in one style, and a page
// whose characters cycle through many distinct styles (each change looks the
// style up among all styles of the page; the cost per character must stay
// logarithmic in their number, not linear).
#include <benchmark/benchmark.h>

#include "PDF/Text/ExtractedText.h"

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

}  // namespace
