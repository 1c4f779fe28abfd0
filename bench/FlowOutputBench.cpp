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
//
// 200 pages of 4,000 glyphs (80 lines of 50) in Liberation Sans: one page
// recorded once (font with its face, text state, a move and a glyph run per
// line) and replayed 200 times into a page-mode FlowToPDFStream on a new
// document, which is then saved; beside it the same glyphs at the same
// places drawn on cairo's PDF surface with the same face and finished. Both
// embed the face and compress their streams; each is timed once, from the
// first page to the saved file.

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/SDFDoc.h"

namespace {

constexpr int kOutputPages = 200;
constexpr int kOutputLines = 80;
constexpr int kOutputGlyphsPerLine = 50;
constexpr double kOutputSize = 7.5;  // points: 50 glyphs fit a line of 532 pt

// The installed Liberation Sans, as fontconfig names it; empty without one.
std::string OutputFontFile() {
    std::string path;
    if (FILE* p = popen("fc-match -f '%{file}' 'Liberation Sans:style=Regular' 2>/dev/null", "r")) {
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, p)) path += buffer;
        pclose(p);
    }
    return path.find("LiberationSans") == std::string::npos ? std::string() : path;
}

// The page's glyphs: a sample text's glyphs and advances from the face,
// laid out in lines from the top left margin; positions in points, y down.
struct OutputGlyph {
    UInt32 glyph;
    int codepoint;
    double x, y, advance;
};

std::vector<OutputGlyph> OutputPageGlyphs(FT_Face face) {
    const std::string text =
        "The quick brown fox jumps over the lazy dog, pack my box with five dozen liquor jugs. ";
    std::vector<OutputGlyph> glyphs;
    const double scale = kOutputSize / face->units_per_EM;
    for (int line = 0; line < kOutputLines; ++line) {
        double x = 40;
        const double y = 60 + line * 9;
        for (int i = 0; i < kOutputGlyphsPerLine; ++i) {
            const int c = static_cast<unsigned char>(text[(line * 7 + i) % text.size()]);
            const UInt32 g = FT_Get_Char_Index(face, c);
            FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE);
            const double advance = face->glyph->metrics.horiAdvance * scale;
            glyphs.push_back({g, c, x, y, advance});
            x += advance;
        }
    }
    return glyphs;
}

struct OutputFace {
    std::string path;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<OutputGlyph> glyphs;

    OutputFace() : path(OutputFontFile()) {
        if (path.empty() || FT_Init_FreeType(&library) || FT_New_Face(library, path.c_str(), 0, &face)) return;
        glyphs = OutputPageGlyphs(face);
    }
    ~OutputFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    bool Usable() const { return face && !glyphs.empty(); }
};

OutputFace& TheOutputFace() {
    static OutputFace face;
    return face;
}

std::string OutputScratchFile(const char* name) {
    return "/tmp/kzr-flow-output-" + std::to_string(::getpid()) + "-" + name + ".pdf";
}

// The saved file's size and the rates of the one run; the file goes.
void OutputReport(benchmark::State& state, const std::string& out, double seconds) {
    std::ifstream saved(out, std::ios::binary | std::ios::ate);
    state.counters["bytes"] = double(saved.tellg());
    state.counters["pages/s"] = kOutputPages / seconds;
    state.counters["glyphs/s"] = double(kOutputPages) * kOutputLines * kOutputGlyphsPerLine / seconds;
    std::remove(out.c_str());
}

Int32 OutputUnits(double points) { return static_cast<Int32>(std::lround(points * 40)); }

void BM_PageOutput200x4000IntoFlowToPDF(benchmark::State& state) {
    OutputFace& f = TheOutputFace();
    if (!f.Usable()) {
        state.SkipWithError("Liberation Sans is not installed (fonts-liberation2)");
        return;
    }
    kzr::PDF::Norvance::Initialize();
    // The face as the layout's font library holds it, from the same file.
    std::ifstream in(f.path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto data = std::make_shared<kzr::FT::FontData>();
    data->Allocate(static_cast<UInt32>(bytes.size()));
    std::memcpy(data->GetData(), bytes.data(), bytes.size());
    std::shared_ptr<kzr::FT::FreeTypeLibrary> library = kzr::FT::GetFreeTypeLibrary();
    auto face = std::make_shared<kzr::FT::FreeTypeFace>(*library, data, kzr::FT::kMeasuringSizeKey);

    // One page recorded.
    ContentBufferSink page;
    kzr::FontRequest request = kzr::FontRequest::FromName("Liberation Sans");
    const Int32 metrics[3] = {OutputUnits(kOutputSize * 0.905), OutputUnits(kOutputSize * 0.212), 0};
    TextState text;
    text.m_font_size = OutputUnits(kOutputSize);
    text.m_horizontal_stretch = 1.0;
    text.m_fill_color = 0xFF000000u;
    text.m_outline_color = 0xFF000000u;
    page.BeginPage(24480, 31680);
    page.SetFont(request, metrics, face.get());
    page.SetTextState(text);
    std::vector<PositionedGlyph> run(kOutputGlyphsPerLine);
    Int32 pen_x = 0, pen_y = 0;
    for (int line = 0; line < kOutputLines; ++line) {
        const OutputGlyph* g = &f.glyphs[static_cast<std::size_t>(line) * kOutputGlyphsPerLine];
        const Int32 x0 = OutputUnits(g[0].x), y0 = OutputUnits(g[0].y);
        for (int i = 0; i < kOutputGlyphsPerLine; ++i) {
            run[i] = PositionedGlyph{OutputUnits(g[i].x) - x0, 0, Int32(g[i].glyph), OutputUnits(g[i].advance),
                                     g[i].codepoint, 1};
        }
        page.MoveTo(x0 - pen_x, y0 - pen_y);
        pen_x = x0;
        pen_y = y0;
        page.AddGlyphs(PositionedGlyphSpan{run.data(), static_cast<UInt32>(run.size())});
    }
    page.EndPage();
    const ElementSpan records = static_cast<const ContentBufferSink&>(page).SavedStream(false);

    const std::string out = OutputScratchFile("flow");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto sdf = kzr::Common::CountedRef<kzr::SDF::SDFLinarDoc>::Adopt(kzr::SDF::SDFLinarDoc::CreateScratch());
        kzr::PDF::PDFDoc doc(sdf.Get());
        {
            kzr::PDF::ElementWriter writer;
            kzr::PDF::FlowToPDFStream stream(doc, writer);
            stream.SetPageMode(true);
            for (int p = 0; p < kOutputPages; ++p) stream.AddElements(records);
            stream.EndDocument();
        }
        sdf->Save(kzr::UString::FromStdStringUtf8(out), 0, nullptr, "%PDF-1.7");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    OutputReport(state, out, seconds);
}
BENCHMARK(BM_PageOutput200x4000IntoFlowToPDF)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PageOutput200x4000OnCairoPDF(benchmark::State& state) {
    OutputFace& f = TheOutputFace();
    if (!f.Usable()) {
        state.SkipWithError("Liberation Sans is not installed (fonts-liberation2)");
        return;
    }
    std::vector<cairo_glyph_t> glyphs(f.glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        glyphs[i] = cairo_glyph_t{f.glyphs[i].glyph, OutputUnits(f.glyphs[i].x) / 40.0,
                                  OutputUnits(f.glyphs[i].y) / 40.0};
    }
    const std::string out = OutputScratchFile("cairo");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        cairo_surface_t* surface = cairo_pdf_surface_create(out.c_str(), 612, 792);
        cairo_t* cr = cairo_create(surface);
        cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(f.face, 0);
        cairo_set_font_face(cr, font);
        cairo_set_font_size(cr, kOutputSize);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int p = 0; p < kOutputPages; ++p) {
            for (int line = 0; line < kOutputLines; ++line) {
                cairo_show_glyphs(cr, &glyphs[static_cast<std::size_t>(line) * kOutputGlyphsPerLine],
                                  kOutputGlyphsPerLine);
            }
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        cairo_font_face_destroy(font);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    OutputReport(state, out, seconds);
}
BENCHMARK(BM_PageOutput200x4000OnCairoPDF)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// ===== end page output =====
