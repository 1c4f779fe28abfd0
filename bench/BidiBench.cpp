// The costs on the text paths: the visual form of an extracted line, the runs
// of a justified layout line (one ICU object reused, spaces collapsed), the
// presentation-form lookups per glyph and the charset guess of a font run.
#include <string>

#include <benchmark/benchmark.h>

#include "Common/CharsetGuess.h"
#include "Common/PresentationForms.h"
#include "Common/icu/BIDIwrap.h"

namespace {

kzr::UString Make(std::u16string_view s) {
    return kzr::UString(reinterpret_cast<const kzr::Unicode*>(s.data()), static_cast<int>(s.size()));
}

const std::u16string_view kMixedLine =
    u"The price \u05D4\u05DE\u05D7\u05D9\u05E8 is 12.50 \u0627\u0644\u0633\u0639\u0631 "
    u"(\u0644\u0627 \u0634\u064A\u0621) today.";

void BM_LogicalToVisual(benchmark::State& state) {
    const kzr::UString text = Make(kMixedLine);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kzr::LogicalToVisual(text, 1, false).GetLength());
    }
    state.SetItemsProcessed(state.iterations() * text.GetLength());
}
BENCHMARK(BM_LogicalToVisual);

// A justified line: words padded with runs of spaces, three segments.
void BM_ComputeVisualRuns(benchmark::State& state) {
    std::u16string line;
    for (int i = 0; i < 12; ++i) {
        line += i % 3 == 1 ? u"\u05E9\u05DC\u05D5\u05DD" : u"word";
        line += u"      ";
    }
    const kzr::UString text = Make(line);
    kzr::FlexVector<kzr::BidiSegment, 8> segments;
    segments.PushBack({0, 0});
    segments.PushBack({1, 40});
    segments.PushBack({0, 80});
    kzr::BidiWrap wrap;
    for (auto _ : state) {
        wrap.ComputeVisualRuns(text, segments, false);
        benchmark::DoNotOptimize(wrap.GetRunCount());
    }
    state.SetItemsProcessed(state.iterations() * text.GetLength());
}
BENCHMARK(BM_ComputeVisualRuns);

// One lookup per glyph over the presentation-form blocks and plain letters.
void BM_DecomposePresentationForm(benchmark::State& state) {
    for (auto _ : state) {
        kzr::Int32 total = 0;
        for (kzr::UInt32 u = 0xFB00; u <= 0xFF00; ++u) {
            const kzr::Unicode unit = static_cast<kzr::Unicode>(u);
            const kzr::Unicode* seq = nullptr;
            total += kzr::DecomposePresentationForm(&unit, &seq, 3);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * (0xFF00 - 0xFB00 + 1));
}
BENCHMARK(BM_DecomposePresentationForm);

void BM_ComposeLigature(benchmark::State& state) {
    const kzr::Unicode pairs[][2] = {{0x66, 0x69}, {0x644, 0x627}, {0x626, 0x62C}, {0x61, 0x62}};
    for (auto _ : state) {
        for (const auto& p : pairs) benchmark::DoNotOptimize(kzr::ComposeLigature(p, 2));
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ComposeLigature);

void BM_GetCharsetForText(benchmark::State& state) {
    const std::u16string_view text =
        u"Za\u017C\u00F3\u0142\u0107 g\u0119\u015Bl\u0105 ja\u017A\u0144 and some plain words";
    const auto* units = reinterpret_cast<const kzr::Unicode*>(text.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(kzr::GetCharsetForText(units, static_cast<kzr::Int32>(text.size())).charset);
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_GetCharsetForText);

}  // namespace
