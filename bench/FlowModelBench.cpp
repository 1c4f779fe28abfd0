// Text-style edits through the document's frugal style store beside the
// same edits on plain style copies: 1,000 styles, 10^6 edits per run (font
// size, bold, colour and face, each from a few values, so that equal styles
// recur and the store can share them). Counters: ns_per_edit, and
// heap_bytes, the bytes in use on the heap after the edits less before the
// styles were made (mallinfo2), i.e. what the 1,000 styles cost. Then the
// paragraph styles of separate lists (ns_per_list).
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Style/StyleInheritance.h"
#include "Layout/Style/iTextStyle.h"

namespace {

using kzr::UInt32;
namespace L = kzr::Layout;

constexpr std::size_t kFlowBenchStyles = 1000;
constexpr std::size_t kFlowBenchEdits = 1000000;

struct FlowBenchEdit {
    UInt32 style;
    UInt32 what;
    UInt32 value;
};

// Fixed seed: every run makes the same edits.
const std::vector<FlowBenchEdit>& FlowBenchEdits() {
    static const std::vector<FlowBenchEdit> edits = [] {
        std::mt19937 random(0x5EED);
        std::vector<FlowBenchEdit> out(kFlowBenchEdits);
        for (FlowBenchEdit& e : out) e = {UInt32(random() % kFlowBenchStyles), UInt32(random() % 4), UInt32(random() % 4)};
        return out;
    }();
    return edits;
}

void FlowBenchApply(L::iTextStyle& style, const FlowBenchEdit& e) {
    static const char* const kFaces[4] = {"Arial", "Times New Roman", "Courier New", "Verdana"};
    switch (e.what) {
    case 0: style.SetFontSize(8.0 + 2.0 * e.value); break;
    case 1: style.SetBold((e.value & 1) != 0); break;
    case 2: {
        L::TextColor color;
        color.argb = 0xFF000000u | (e.value * 0x3F3F3Fu);
        color.is_auto = false;
        style.SetColor(color);
        break;
    }
    default: style.SetFontFace(kFaces[e.value]); break;
    }
}

std::size_t FlowBenchHeapInUse() { return mallinfo2().uordblks; }

void FlowBenchReport(benchmark::State& state, std::size_t heap_before, std::size_t heap_after) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFlowBenchEdits));
    state.counters["ns_per_edit"] = benchmark::Counter(static_cast<double>(state.iterations() * kFlowBenchEdits),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["heap_bytes"] = static_cast<double>(heap_after > heap_before ? heap_after - heap_before : 0);
}

void BM_FrugalStoreEdits(benchmark::State& state) {
    const std::vector<FlowBenchEdit>& edits = FlowBenchEdits();
    std::size_t before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        before = FlowBenchHeapInUse();
        auto store = std::make_unique<L::FrugalStyleManager>();
        std::vector<L::StyleHandle> handles;
        handles.reserve(kFlowBenchStyles);
        for (std::size_t i = 0; i < kFlowBenchStyles; ++i) handles.push_back(store->NewTextStyle());
        state.ResumeTiming();
        for (const FlowBenchEdit& e : edits) FlowBenchApply(*handles[e.style].TextStyle(), e);
        state.PauseTiming();
        after = FlowBenchHeapInUse();
        handles.clear();
        store.reset();
        state.ResumeTiming();
    }
    FlowBenchReport(state, before, after);
}
BENCHMARK(BM_FrugalStoreEdits)->Unit(benchmark::kMillisecond);

void BM_PlainStyleCopyEdits(benchmark::State& state) {
    const std::vector<FlowBenchEdit>& edits = FlowBenchEdits();
    std::size_t before = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        before = FlowBenchHeapInUse();
        const L::SimpleTextStyle prototype;
        auto styles = std::make_unique<std::vector<L::SimpleTextStyle>>(kFlowBenchStyles, prototype);
        state.ResumeTiming();
        for (const FlowBenchEdit& e : edits) FlowBenchApply((*styles)[e.style], e);
        state.PauseTiming();
        after = FlowBenchHeapInUse();
        styles.reset();
        state.ResumeTiming();
    }
    FlowBenchReport(state, before, after);
}
BENCHMARK(BM_PlainStyleCopyEdits)->Unit(benchmark::kMillisecond);

// Separate lists as the markup writer makes them: per list a label paragraph
// style (equal to every other list's, but its own handle) and an item style
// inheriting from it. Stored items differ only by their parent, so the cost
// per list stays flat only while their hashes differ; ns_per_list over
// 250 to 2,000 lists shows whether it grows with the count.
void BM_FrugalStoreSeparateLists(benchmark::State& state) {
    const std::size_t lists = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<L::FrugalStyleManager>();
        std::vector<L::StyleHandle> handles;
        handles.reserve(2 * lists + 1);
        state.ResumeTiming();
        for (std::size_t i = 0; i < lists; ++i) {
            L::StyleHandle label = store->NewParagraphStyle();
            label.ParagraphStyle()->SetStartIndent(36).SetTextIndent(-18);
            L::StyleHandle item = store->NewParagraphStyle();
            item.ParagraphStyle()->AddParentStyle(*label.ParagraphStyle(), L::kPrimaryParent, 0);
            item.ParagraphStyle()->SetSpaceAfter(0);
            handles.push_back(std::move(label));
            handles.push_back(std::move(item));
        }
        handles.push_back(store->NewParagraphStyle());  // commits the last item
        state.PauseTiming();
        handles.clear();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_list"] = benchmark::Counter(static_cast<double>(state.iterations() * lists),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrugalStoreSeparateLists)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
