// Text extraction speed and bounds.
//   BM_TextExtractCorpus   every page of the corpus through the extractor in
//                          this process; characters/s counts the characters
//                          of the page text results
//   BM_PdftotextCorpus     pdftotext, one process per file (start-up
//   BM_MutoolTextCorpus    included), and mutool draw -F txt likewise, over
//                          the same files in the same run; characters/s
//                          counts the characters of their output; a run
//                          is held to 60 s of CPU and 2 GiB (stopped_runs
//                          counts those stopped)
//   BM_TextExtractGlyphs/<layout>   one generated page of 200,000 glyphs:
//                          "grid" 1,000 lines of 200 glyphs; "repeat" one
//                          line drawn 1,000 times at one place; "pile"
//                          1,000 different lines at one place (every run
//                          overlaps every other: the worst case of grouping
//                          and of duplicate detection); "pile_kept" the
//                          pile with repeats kept. Held against kPageSeconds
//                          of CPU and kPageBytes of peak memory growth; a
//                          page over either limit ends the case with an
//                          error naming it. "flood": 2,000,000 glyphs, past
//                          the page's glyph limit, held to kFloodSeconds and
//                          kFloodBytes.
// Run: ./build-bench/bench/TextExtractBench (KZR_CORPUS_DIR names the corpus
// when it is not ../shared/corpus).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusBench.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Startup/Norvance.h"
#include "PDF/Text/ExtractedText.h"
#include "PDF/Text/TextExtractor.h"

namespace {

using namespace kzr;
using bench::CorpusFile;
using bench::CorpusFiles;

// The limits of one 200,000-glyph page.
constexpr double kPageSeconds = 2.0;
constexpr long kPageBytes = 256L << 20;
constexpr int kLines = 1000;
constexpr int kGlyphsPerLine = 200;
// A page of 2,000,000 glyphs: past kMaxPageGlyphs, so what it may cost is
// bounded by that limit, not by the content.
constexpr int kFloodLines = 10000;
constexpr double kFloodSeconds = 10.0;
constexpr long kFloodBytes = 512L << 20;
// The limits of one run of a reference tool on one corpus file.
constexpr rlim_t kToolSeconds = 60;
constexpr rlim_t kToolBytes = rlim_t(2) << 30;

void Initialise()
{
    static const bool done = [] {
        PDF::Norvance::Initialize();
        return true;
    }();
    (void)done;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// VmHWM and VmRSS of this process in bytes, from /proc/self/status.
long StatusBytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size()) * 1024;
    }
    return 0;
}

// Starts a new peak: the heap gives back what it holds free (else an
// earlier case's pages would hide this one's growth) and the kernel sets
// VmHWM back to the current RSS.
void ResetPeak()
{
    malloc_trim(0);
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// Characters of every page of one file.
UInt64 ExtractFile(const CorpusFile& file, PDF::TextExtractor& extractor)
{
    UInt64 characters = 0;
    try {
        PDF::PDFDoc doc(UString::FromStdStringUtf8(file.path.string()));
        if (!doc.InitStdSecurityHandler(UString::FromStdStringUtf8(file.password))) return 0;
        PDF::PageIterator end = doc.GetPageEnd();
        for (PDF::PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
            try {
                PDF::Page page(it.Current().GetSDFObj());
                extractor.Begin(page, nullptr, 0, nullptr);
                characters += extractor.GetText().m_text.size();
            } catch (const Common::Exception& ex) {
                if (Common::IsResourceFailure(ex)) throw;
            }
        }
    } catch (const Common::Exception& ex) {
        if (Common::IsResourceFailure(ex)) throw;
    }
    return characters;
}

void BM_TextExtractCorpus(benchmark::State& state)
{
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    Initialise();
    UInt64 characters = 0;
    for (auto _ : state) {
        PDF::TextExtractor extractor;
        characters = 0;
        for (const CorpusFile& file : files) characters += ExtractFile(file, extractor);
    }
    state.counters["characters"] = double(characters);
    state.counters["characters/s"] =
        benchmark::Counter(double(characters), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TextExtractCorpus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Tool runs ended by a signal (a limit reached) since the last reset.
long g_tool_stopped = 0;

// Runs the tool with its output in a scratch file; answers the number of
// characters (UTF-8 code points) it wrote, -1 when it could not run.
long RunCounting(const char* tool, const std::vector<std::string>& args)
{
    char scratch[] = "/tmp/kzr-text-bench-XXXXXX";
    const int fd = mkstemp(scratch);
    if (fd < 0) return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool));
    for (const std::string& arg : args) argv.push_back(arg == "OUT" ? scratch : const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The corpus holds a decompression bomb: each run is held to
        // kToolSeconds of CPU and kToolBytes of address space.
        const rlimit cpu{kToolSeconds, kToolSeconds};
        const rlimit space{kToolBytes, kToolBytes};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &space);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execvp(tool, argv.data());
        _exit(127);
    }
    int status = 0;
    const bool ran = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) != 127;
    if (pid > 0 && WIFSIGNALED(status)) ++g_tool_stopped;
    close(fd);
    // Read by name: a tool may replace the file rather than write into it.
    long characters = 0;
    char buf[65536];
    ssize_t n;
    const int in = open(scratch, O_RDONLY);
    while (in >= 0 && (n = read(in, buf, sizeof buf)) > 0) {
        for (ssize_t i = 0; i < n; ++i) characters += (static_cast<unsigned char>(buf[i]) & 0xC0) != 0x80;
    }
    if (in >= 0) close(in);
    unlink(scratch);
    return ran ? characters : -1;
}

void ToolOverCorpus(benchmark::State& state, const char* tool,
                    std::vector<std::string> (*arguments)(const CorpusFile&))
{
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    if (RunCounting(tool, {"-v"}) < 0) {
        state.SkipWithError((std::string(tool) + " is missing").c_str());
        return;
    }
    long characters = 0;
    g_tool_stopped = 0;
    for (auto _ : state) {
        characters = 0;
        for (const CorpusFile& file : files) {
            const long n = RunCounting(tool, arguments(file));
            if (n > 0) characters += n;
        }
    }
    state.counters["characters"] = double(characters);
    state.counters["characters/s"] =
        benchmark::Counter(double(characters), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["stopped_runs"] = double(g_tool_stopped);
}

std::vector<std::string> PdftotextArgs(const CorpusFile& file)
{
    std::vector<std::string> args;
    if (!file.password.empty()) args = {"-upw", file.password};
    args.insert(args.end(), {file.path.string(), "OUT"});
    return args;
}

std::vector<std::string> MutoolArgs(const CorpusFile& file)
{
    std::vector<std::string> args = {"draw", "-F", "txt", "-o", "OUT"};
    if (!file.password.empty()) args.insert(args.end(), {"-p", file.password});
    args.push_back(file.path.string());
    return args;
}

void BM_PdftotextCorpus(benchmark::State& state) { ToolOverCorpus(state, "pdftotext", PdftotextArgs); }
void BM_MutoolTextCorpus(benchmark::State& state) { ToolOverCorpus(state, "mutool", MutoolArgs); }
BENCHMARK(BM_PdftotextCorpus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MutoolTextCorpus)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

enum Layout { e_grid, e_repeat, e_pile, e_pile_kept, e_flood };

// A one-page file of kLines lines of kGlyphsPerLine glyphs of Helvetica at
// 2 points: words of 9 letters and a space. grid: lines one below the
// other; repeat: the same line drawn kLines times at one place; pile:
// kLines different lines (the letters shifted) at one place; pile_kept:
// the pile extracted with repeats kept (caller bit 0x02), so that every
// glyph stays on the page; flood: kFloodLines lines of the grid, ten
// times over the page (2,000,000 glyphs, past the page's glyph limit).
std::string GlyphPage(Layout layout)
{
    std::string content = "BT /F1 2 Tf\n";
    const int lines = layout == e_flood ? kFloodLines : kLines;
    for (int l = 0; l < lines; ++l) {
        const int shift = layout >= e_pile ? l : 0;
        std::string line;
        for (int i = 0; i < kGlyphsPerLine; ++i) line += i % 10 == 9 ? ' ' : char('a' + (i + shift) % 26);
        const int y = layout == e_grid ? 1990 - 2 * l : layout == e_flood ? 1990 - l % 995 * 2 : 100;
        content += "1 0 0 1 10 " + std::to_string(y) + " Tm (" + line + ") Tj\n";
    }
    content += "ET\n";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 2000] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string out = "%PDF-1.7\n";
    std::string table = "xref\n0 6\n0000000000 65535 f\r\n";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", out.size());
        table += row;
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    return out + table + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

void BM_TextExtractGlyphs(benchmark::State& state)
{
    Initialise();
    const Layout layout = Layout(state.range(0));
    const std::string file = GlyphPage(layout);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    PDF::Page page(doc.GetPageIterator().Current().GetSDFObj());
    double worst_seconds = 0;
    long worst_bytes = 0;
    UInt64 characters = 0;
    for (auto _ : state) {
        PDF::TextExtractor extractor;
        ResetPeak();
        const long before = StatusBytes("VmRSS");
        const double start = CpuSeconds();
        try {
            extractor.Begin(page, nullptr, layout == e_pile_kept ? 0x02 : 0, nullptr);
        } catch (const Common::Exception& ex) {
            state.SkipWithError(ex.what());
            return;
        }
        const double seconds = CpuSeconds() - start;
        const long grown = StatusBytes("VmHWM") - before;
        characters = extractor.GetText().m_text.size();
        if (seconds > worst_seconds) worst_seconds = seconds;
        if (grown > worst_bytes) worst_bytes = grown;
    }
    static const char* const kNames[] = {"grid", "repeat", "pile", "pile_kept", "flood"};
    state.SetLabel(kNames[layout]);
    state.counters["glyphs"] = double(layout == e_flood ? kFloodLines : kLines) * kGlyphsPerLine;
    state.counters["characters"] = double(characters);
    state.counters["worst_cpu_s"] = worst_seconds;
    state.counters["peak_growth_MiB"] = double(worst_bytes) / (1 << 20);
    const double limit_seconds = layout == e_flood ? kFloodSeconds : kPageSeconds;
    const long limit_bytes = layout == e_flood ? kFloodBytes : kPageBytes;
    if (worst_seconds > limit_seconds)
        state.SkipWithError(("over the time limit: " + std::to_string(worst_seconds) + " s").c_str());
    else if (worst_bytes > limit_bytes)
        state.SkipWithError(("over the memory limit: " + std::to_string(worst_bytes >> 20) + " MiB").c_str());
}
BENCHMARK(BM_TextExtractGlyphs)->Arg(e_grid)->Arg(e_repeat)->Arg(e_pile)->Arg(e_pile_kept)->Arg(e_flood)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
