// Recording and holding back layout content.
//
// Recording: path elements and glyph runs appended to a reused sink, in
// elements (glyphs) per second. Blocks: the steady state of pagination, one
// block with a child per cycle made, filled, finished, streamed and
// released. Both must not allocate once the sink and the pool have reached
// their working size: every block taken from the toolkit's aligned allocator
// (where all growable arrays get their storage) is counted while the loop
// runs, and "allocs/element" and "allocs/cycle" report them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/PromiseStream.h"

namespace {

using namespace kzr;
using namespace kzr::Layout;

std::atomic<unsigned long long> g_buffer_blocks{0};

void* CountingAllocator(std::size_t n) {
    g_buffer_blocks.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n);
}

// Counts the blocks taken while it lives.
class BufferBlockCounter {
public:
    BufferBlockCounter() : m_previous(SetAlignedBufferAllocator(&CountingAllocator)), m_start(g_buffer_blocks.load()) {}
    ~BufferBlockCounter() { SetAlignedBufferAllocator(m_previous); }
    unsigned long long Taken() const { return g_buffer_blocks.load() - m_start; }

private:
    AlignedBufferAllocFn m_previous;
    unsigned long long m_start;
};

void BM_RecordPathElements(benchmark::State& state) {
    const int elements = static_cast<int>(state.range(0));
    ContentBufferSink sink;
    for (int i = 0; i < elements; ++i) sink.LineTo(i, -i);  // the working size
    BufferBlockCounter counter;
    for (auto _ : state) {
        sink.Resize(0);
        for (int i = 0; i < elements; i += 2) {
            sink.MoveTo(i, 1);
            sink.LineTo(-i, 2);
        }
        benchmark::DoNotOptimize(sink.RecordAt(0));
    }
    const double total = static_cast<double>(state.iterations()) * elements;
    state.counters["elements/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["allocs/element"] = static_cast<double>(counter.Taken()) / total;
}
BENCHMARK(BM_RecordPathElements)->Arg(4000);

// Glyph runs are copied into the records: what that costs beside a path.
void BM_RecordGlyphRuns(benchmark::State& state) {
    const int glyphs_per_run = static_cast<int>(state.range(0));
    const int runs = 200;
    std::vector<PositionedGlyph> glyphs(glyphs_per_run, PositionedGlyph{0, 0, 36, 480, 'a', 1});
    const PositionedGlyphSpan span{glyphs.data(), static_cast<UInt32>(glyphs.size())};
    ContentBufferSink sink;
    for (int r = 0; r < runs; ++r) sink.AddGlyphs(span);
    BufferBlockCounter counter;
    for (auto _ : state) {
        sink.Resize(0);
        for (int r = 0; r < runs; ++r) sink.AddGlyphs(span);
        benchmark::DoNotOptimize(sink.RecordAt(0));
    }
    const double total = static_cast<double>(state.iterations()) * runs * glyphs_per_run;
    state.counters["glyphs/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["allocs/element"] = static_cast<double>(counter.Taken()) / total;
}
BENCHMARK(BM_RecordGlyphRuns)->Arg(8)->Arg(80);

// A streaming parent waits on a child whose offset comes later; both are
// finished and released.
void BlockCycle(PromiseStream& stream) {
    const ContentHandle parent = stream.NewBlock();
    stream.GetBlock(parent).SetMaxTarget(ContentBlock::eBaseStream);
    stream.GetBlock(parent).m_pre_move = BlockMove{0, 0, true, true};
    stream.GetBlock(parent).CheckPreMove();
    const ContentHandle child = stream.NewBlock();
    for (int i = 0; i < 40; ++i) stream.GetBlock(child).LineTo(i, i);
    stream.GetBlock(parent).AttachDependent(child);
    for (int i = 0; i < 20; ++i) stream.GetBlock(parent).LineTo(i, -i);
    stream.GetBlock(child).m_pre_move = BlockMove{5, 5, true, true};
    stream.GetBlock(child).CheckPreMove();
    stream.GetBlock(child).FinalizeContent();
    stream.GetBlock(parent).FinalizeContent();
    stream.GetBlock(child).Release();
    stream.GetBlock(parent).Release();
}

void BM_BlockCycle(benchmark::State& state) {
    NullContentStream down;
    PromiseStream stream(&down, nullptr);
    for (int i = 0; i < 4; ++i) BlockCycle(stream);
    BufferBlockCounter counter;
    for (auto _ : state) BlockCycle(stream);
    const double cycles = static_cast<double>(state.iterations());
    state.counters["cycles/s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["allocs/cycle"] = static_cast<double>(counter.Taken()) / cycles;
}
BENCHMARK(BM_BlockCycle);

}  // namespace
