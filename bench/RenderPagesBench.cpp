// Page rendering through the drawing object over a list of corpus pages, all
// in this one process.
//   RenderPagesBench [--benchmark_...] PAGES.tsv [DPI [WORKERS]]
// PAGES.tsv has "file<TAB>page" lines, files relative to the corpus
// (KZR_CORPUS_DIR, or ../shared/corpus), as scripts/path-only-pages writes
// them; passwords come from the corpus's MANIFEST.tsv. DPI is 150 unless
// given. WORKERS is the rasteriser's "threads" option, the image
// pipeline's worker count (1 draws every image on the calling thread); the
// rasteriser's default unless given.
// - BM_RenderPages: one iteration opens each file of the list once and
//   draws each of its listed pages with PDFDraw into an RGB buffer over
//   white (what render-page draws, without writing a PNG); pages_per_second
//   is the rate, "failed" the pages that could not be opened or drawn.
// scripts/bench-render-pages runs this program, `mutool draw` and
// `pdftoppm` over the same list and times each whole process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Startup/Norvance.h"

namespace {

using namespace kzr;

struct ListedFile {
    std::string file;
    std::vector<int> pages;
};

std::vector<ListedFile> g_list;
double g_dpi = 150;
int g_workers = 0;  // 0: the rasteriser's default

void IgnoreRasterMessage(const char*, void*) {}

// Consecutive lines of one file become one entry, so each file opens once.
bool ReadList(const char* path, std::vector<ListedFile>& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.rfind('\t');
        if (tab == std::string::npos || tab == 0) continue;
        const int page = std::atoi(line.c_str() + tab + 1);
        if (page < 1) continue;
        const std::string file = line.substr(0, tab);
        if (out.empty() || out.back().file != file) out.push_back({file, {}});
        out.back().pages.push_back(page);
    }
    return true;
}

void BM_RenderPages(benchmark::State& state) {
    std::map<std::string, std::string> passwords;
    const std::string dir = bench::CorpusDir().string() + "/";
    for (const bench::CorpusFile& f : bench::CorpusFiles()) {
        passwords[f.path.string().substr(dir.size())] = f.password;
    }
    UInt64 pages = 0, failed = 0, pixels = 0;
    for (auto _ : state) {
        PDF::PDFDraw draw(false, g_dpi);
        draw.GetRasterizer().SetErrorReportProc(&IgnoreRasterMessage, nullptr);
        draw.SetBackgroundColor(255, 255, 255, 255);
        if (g_workers > 0) {
            const std::string workers = std::to_string(g_workers);
            draw.GetRasterizer().SetRasterizerOption("threads", workers.c_str());
        }
        for (const ListedFile& listed : g_list) {
            try {
                PDF::PDFDoc doc(UString::FromStdStringUtf8(dir + listed.file));
                if (!doc.InitStdSecurityHandler(UString::FromStdStringUtf8(passwords[listed.file]))) {
                    failed += listed.pages.size();
                    continue;
                }
                const int count = doc.GetPageCount();
                for (int number : listed.pages) {
                    if (number > count) {
                        ++failed;
                        continue;
                    }
                    PDF::Page page(doc.GetPageIterator(number).Current().GetSDFObj());
                    if (draw.DrawPage(page, PDF::PDFDraw::e_rgb, false, false, false)) {
                        ++pages;
                        pixels += UInt64(draw.GetWidth()) * UInt64(draw.GetHeight());
                        benchmark::DoNotOptimize(draw.GetBuffer()[0]);
                    } else {
                        ++failed;
                    }
                }
            } catch (const Common::Exception&) {
                failed += listed.pages.size();
            }
        }
    }
    state.counters["pages"] = double(pages);
    state.counters["failed"] = double(failed);
    state.counters["pages_per_second"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["megapixels"] = double(pixels) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: RenderPagesBench [--benchmark_...] PAGES.tsv [DPI [WORKERS]]\n";
        return 1;
    }
    if (argc >= 3) g_dpi = std::strtod(argv[2], nullptr);
    if (argc == 4) {
        g_workers = std::atoi(argv[3]);
        if (g_workers < 1 || g_workers > 256) {
            std::cerr << "RenderPagesBench: bad WORKERS " << argv[3] << "\n";
            return 1;
        }
    }
    if (!(g_dpi > 0 && g_dpi <= 2400)) {
        std::cerr << "RenderPagesBench: bad DPI " << argv[2] << "\n";
        return 1;
    }
    if (!ReadList(argv[1], g_list)) {
        std::cerr << "RenderPagesBench: cannot read " << argv[1] << "\n";
        return 1;
    }
    PDF::Norvance::Initialize();
    // One pass over the list is the measurement: the script times the whole
    // process beside the other renderers' processes.
    benchmark::RegisterBenchmark("BM_RenderPages", BM_RenderPages)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PDF::Norvance::Terminate();
    return 0;
}
