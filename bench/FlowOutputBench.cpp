// The output side of the flow layout.
//
// Replay: element streams written by the recorder, walked by the dispatcher
// into the null handler, alone and through a pass-through handler, in
// elements per second.
// Replay must not allocate per element (arguments are built on the stack,
// strings and spans point into the stream): every allocation of the C
// allocator and of operator new is counted while the benchmark loop runs, and
// "allocs/element" reports them.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "FontSupport/FontRequest.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/StreamContent.h"

// ===== allocation counting =====

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<unsigned long long> g_allocations{0};
void CountOne() { g_allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    CountOne();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    CountOne();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    CountOne();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    CountOne();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    CountOne();
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void free(void* p) { __libc_free(p); }
}

// operator new and delete go through the counted malloc and free.
void* operator new(std::size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = aligned_alloc(static_cast<std::size_t>(a), (n + std::size_t(a) - 1) / std::size_t(a) * std::size_t(a)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

// ===== replay into the null handler =====

namespace {

using kzr::Int32;
using kzr::UInt32;
using namespace kzr::Layout;

// A stream as the recorder writes it, with its element count.
struct ReplayStream {
    ContentBufferSink recorder;
    unsigned long long elements = 0;

    ElementSpan Span() const { return static_cast<const ContentBufferSink&>(recorder).SavedStream(false); }
    unsigned long long Elements() const { return elements; }
    // Counts the elements of the recording.
    void Count() {
        const ElementSpan span = Span();
        elements = 0;
        for (UInt32 at = 0; at < span.m_count; at += ElementSize(span.m_data[at])) ++elements;
    }
};

// A page of laid-out text: per line a tag, text state, font, a move, the
// glyph run, a bounding box and a signal; every few lines a box border
// (drawing state and a path) inside a named transform.
struct ReplayPage : ReplayStream {
    explicit ReplayPage(int lines) {
        std::vector<PositionedGlyph> glyphs(60);
        for (UInt32 i = 0; i < glyphs.size(); ++i) glyphs[i] = PositionedGlyph{Int32(i * 220), 0, Int32(i + 3), 220, 'a', 1};
        kzr::FontRequest request;
        request.SetFamilyName("Liberation Sans");
        const Int32 metrics[3] = {800, -200, 0};
        TextState state;
        state.m_font_size = 440;
        state.m_horizontal_stretch = 1.0;
        state.m_fill_color = 0xFF000000u;
        state.m_font_name = "Liberation Sans";
        const kzr::Common::Matrix2D shift(1, 0, 0, 1, 400, 800);
        recorder.BeginPage(24480, 31680);
        for (int line = 0; line < lines; ++line) {
            recorder.BeginTag("<P>");
            recorder.SetTextState(state);
            recorder.SetFont(request, metrics, nullptr);
            recorder.MoveTo(2880, 480);
            recorder.AddGlyphs(PositionedGlyphSpan{glyphs.data(), static_cast<UInt32>(glyphs.size())});
            recorder.OnBoundingBox(0, -400, 4000, 480, 2);
            recorder.Signal("{{PotentialParaBreak}}");
            recorder.EndTag("P");
            if (line % 8 == 0) {
                recorder.PushTransform("border", shift);
                recorder.SetLineWidth(40);
                recorder.SetStrokeColor(0xFF000080u);
                recorder.MoveTo(-40, -40);
                recorder.LineTo(20000, 0);
                recorder.LineTo(0, 4000);
                recorder.LineTo(-20000, 0);
                recorder.ClosePath();
                recorder.PopTransform("border");
            }
        }
        recorder.EndPage();
        Count();
    }
};

// A path-heavy stream: moves, lines, curves and rectangles with colours.
struct ReplayPaths : ReplayStream {
    explicit ReplayPaths(int shapes) {
        for (int i = 0; i < shapes; ++i) {
            recorder.SetFillColor(0xFF000000u | UInt32(i));
            recorder.MoveTo(100, 100);
            recorder.LineTo(400, 0);
            recorder.CurveTo(CurveSegment{100, 0, 200, 100, 200, 200});
            recorder.Rect(0, 0, 50, 50);
            recorder.ClosePath();
        }
        Count();
    }
};

// Both routes of allocation must show in the count, or a 0 means nothing.
bool AllocationCountingWorks() {
    const unsigned long long before = g_allocations.load();
    void* volatile block = std::malloc(64);
    std::free(block);
    int* volatile object = new int[16];
    delete[] object;
    return g_allocations.load() - before == 2;
}

template <class Handler>
void RunReplay(benchmark::State& state, const ReplayStream& stream, Handler& handler) {
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not counted");
        return;
    }
    const ElementSpan span = stream.Span();
    handler.AddElements(span);  // warm up outside the count
    const unsigned long long before = g_allocations.load();
    for (auto _ : state) {
        handler.AddElements(span);
        benchmark::ClobberMemory();
    }
    const unsigned long long allocations = g_allocations.load() - before;
    const double elements = double(stream.Elements()) * double(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(elements));
    state.counters["elements/s"] = benchmark::Counter(elements, benchmark::Counter::kIsRate);
    state.counters["allocs/element"] = double(allocations) / elements;
    state.counters["records"] = double(span.m_count);
}

void BM_ReplayPageIntoNullHandler(benchmark::State& state) {
    ReplayPage page(static_cast<int>(state.range(0)));
    NullContentStream null;
    RunReplay(state, page, null);
}
BENCHMARK(BM_ReplayPageIntoNullHandler)->Arg(60)->Arg(600);

void BM_ReplayPathsIntoNullHandler(benchmark::State& state) {
    ReplayPaths paths(static_cast<int>(state.range(0)));
    NullContentStream null;
    RunReplay(state, paths, null);
}
BENCHMARK(BM_ReplayPathsIntoNullHandler)->Arg(1000);

void BM_ReplayPageThroughPassThrough(benchmark::State& state) {
    ReplayPage page(static_cast<int>(state.range(0)));
    PassThroughContentHandler pass;
    RunReplay(state, page, pass);
}
BENCHMARK(BM_ReplayPageThroughPassThrough)->Arg(60);

}  // namespace

// ===== end replay =====

// ===== page output: pages replayed into the PDF handler and saved =====
// ===== end page output =====
