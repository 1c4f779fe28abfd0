// The output side of the flow layout.
//
// Replay: recorded element streams walked by the dispatcher into the null
// handler, alone and through a pass-through handler, in elements per second.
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

// Writes elements as the record format lays them out.
class ReplayStreamWriter {
public:
    uStreamContent* Element(UInt32 type, Int32 m, UInt32 payload) {
        const UInt32 at = m_records.size();
        m_records.Resize(at + 1 + payload);
        m_records[at].m_op_and_int.m_element_type = type;
        m_records[at].m_op_and_int.m_int = m;
        ++m_elements;
        return &m_records[at];
    }
    void Pair(UInt32 type, Int32 m, Int32 lo, Int32 hi) {
        uStreamContent* e = Element(type, m, 1);
        e[1].m_pair.lo = lo;
        e[1].m_pair.hi = hi;
    }
    void Text(UInt32 type, const char* text) {
        const UInt32 n = static_cast<UInt32>(std::strlen(text));
        uStreamContent* e = Element(type, static_cast<Int32>(n), (n + 7) / 8);
        std::memcpy(e[1].m_text, text, n);
    }
    void TextState(const char* font) {
        const UInt32 n = static_cast<UInt32>(std::strlen(font));
        uStreamContent* e = Element(eTextState, static_cast<Int32>(6 + (n + 7) / 8), 5 + (n + 7) / 8);
        e[2].m_pair.lo = 440;
        e[3].m_double = 1.0;
        e[4].m_upair.lo = 0xFF000000u;
        e[5].m_upair.hi = n;
        std::memcpy(e[6].m_text, font, n);
    }
    void Font(const kzr::FontRequest& request) {
        const UInt32 at = m_records.size();
        Element(eFont, 0, 3);
        m_records[at + 1].m_pair.lo = 800;
        m_records[at + 1].m_pair.hi = -200;
        kzr::AppendingByteStream<ElementVector> bytes(m_records);
        request.Serialize(bytes);
        m_records[at].m_op_and_int.m_int = static_cast<Int32>(bytes.Written());
    }
    void Glyphs(const PositionedGlyph* glyphs, UInt32 count) {
        uStreamContent* e = Element(eGlyphs, 3, 2);
        e[1].m_pointer = glyphs;
        e[2].m_upair.lo = count;
    }
    void Transform(const char* name) {
        const UInt32 n = static_cast<UInt32>(std::strlen(name));
        uStreamContent* e = Element(ePushTransform, static_cast<Int32>((n + 7) / 8), 6 + (n + 7) / 8);
        const double m[6] = {1, 0, 0, 1, 400, 800};
        for (int i = 0; i < 6; ++i) e[1 + i].m_double = m[i];
        std::memcpy(e[7].m_text, name, n);
    }
    void Box(Int32 kind) {
        uStreamContent* e = Element(eBoundingBox, kind, 2);
        e[1].m_pair = {0, -400};
        e[2].m_pair = {4000, 480};
    }

    ElementSpan Span() const { return ElementSpan{m_records.data(), m_records.size()}; }
    unsigned long long Elements() const { return m_elements; }

private:
    ElementVector m_records;
    unsigned long long m_elements = 0;
};

// A page of laid-out text: per line a tag, text state, font, a move, the
// glyph run, a bounding box and a signal; every few lines a box border
// (drawing state and a path) inside a named transform.
struct ReplayPage {
    std::vector<PositionedGlyph> glyphs;
    ReplayStreamWriter writer;

    explicit ReplayPage(int lines) : glyphs(60) {
        for (UInt32 i = 0; i < glyphs.size(); ++i) glyphs[i] = PositionedGlyph{Int32(i * 220), 0, Int32(i + 3), 220, 'a', 1};
        kzr::FontRequest request;
        request.SetFamilyName("Liberation Sans");
        writer.Pair(eBeginPage, 0, 24480, 31680);
        for (int line = 0; line < lines; ++line) {
            writer.Text(eBeginTag, "<P>");
            writer.TextState("Liberation Sans");
            writer.Font(request);
            writer.Pair(eMoveRelative, 0, 2880, 480);
            writer.Glyphs(glyphs.data(), static_cast<UInt32>(glyphs.size()));
            writer.Box(2);
            writer.Text(eSignal, "{{PotentialParaBreak}}");
            writer.Text(eEndTag, "P");
            if (line % 8 == 0) {
                writer.Transform("border");
                writer.Pair(eDrawingState, eStateLineWidth, 40, 0);
                writer.Pair(eDrawingState, eStateStrokeColor, Int32(0xFF000080u), 0);
                writer.Pair(eMoveRelative, 0, -40, -40);
                writer.Pair(eLineRelative, 0, 20000, 0);
                writer.Pair(eLineRelative, 0, 0, 4000);
                writer.Pair(eLineRelative, 0, -20000, 0);
                writer.Element(eClosePath, 0, 0);
                writer.Text(ePopTransform, "border");
            }
        }
        writer.Element(eEndPage, 0, 0);
    }
};

// A path-heavy stream: moves, lines, curves and rectangles with colours.
struct ReplayPaths {
    ReplayStreamWriter writer;
    explicit ReplayPaths(int shapes) {
        for (int i = 0; i < shapes; ++i) {
            writer.Pair(eDrawingState, eStateFillColor, Int32(0xFF000000u | UInt32(i)), 0);
            writer.Pair(eMoveRelative, 0, 100, 100);
            writer.Pair(eLineRelative, 0, 400, 0);
            uStreamContent* c = writer.Element(eCurveRelative, 0, 3);
            c[1].m_pair = {100, 0};
            c[2].m_pair = {200, 100};
            c[3].m_pair = {200, 200};
            uStreamContent* r = writer.Element(eRect, 0, 2);
            r[1].m_pair = {0, 0};
            r[2].m_pair = {50, 50};
            writer.Element(eClosePath, 0, 0);
        }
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
void RunReplay(benchmark::State& state, const ReplayStreamWriter& writer, Handler& handler) {
    if (!AllocationCountingWorks()) {
        state.SkipWithError("allocations are not counted");
        return;
    }
    const ElementSpan span = writer.Span();
    handler.AddElements(span);  // warm up outside the count
    const unsigned long long before = g_allocations.load();
    for (auto _ : state) {
        handler.AddElements(span);
        benchmark::ClobberMemory();
    }
    const unsigned long long allocations = g_allocations.load() - before;
    const double elements = double(writer.Elements()) * double(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(elements));
    state.counters["elements/s"] = benchmark::Counter(elements, benchmark::Counter::kIsRate);
    state.counters["allocs/element"] = double(allocations) / elements;
    state.counters["records"] = double(span.m_count);
}

void BM_ReplayPageIntoNullHandler(benchmark::State& state) {
    ReplayPage page(static_cast<int>(state.range(0)));
    NullContentStream null;
    RunReplay(state, page.writer, null);
}
BENCHMARK(BM_ReplayPageIntoNullHandler)->Arg(60)->Arg(600);

void BM_ReplayPathsIntoNullHandler(benchmark::State& state) {
    ReplayPaths paths(static_cast<int>(state.range(0)));
    NullContentStream null;
    RunReplay(state, paths.writer, null);
}
BENCHMARK(BM_ReplayPathsIntoNullHandler)->Arg(1000);

void BM_ReplayPageThroughPassThrough(benchmark::State& state) {
    ReplayPage page(static_cast<int>(state.range(0)));
    PassThroughContentHandler pass;
    RunReplay(state, page.writer, pass);
}
BENCHMARK(BM_ReplayPageThroughPassThrough)->Arg(60);

}  // namespace

// ===== end replay =====

// ===== page output: pages replayed into the PDF handler and saved =====
// ===== end page output =====
