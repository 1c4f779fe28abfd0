// Page rendering through the drawing object over a list of corpus pages, all
// in this one process.
//   RenderPagesBench [--benchmark_format=console|json] [--benchmark_min_time=T]
//                    [--digests=FILE] [--simd-check] PAGES.tsv [DPI [WORKERS]]
// PAGES.tsv has "file<TAB>page" lines, files relative to the corpus
// (KZR_CORPUS_DIR, or ../shared/corpus), as scripts/path-only-pages writes
// them; passwords come from the corpus's MANIFEST.tsv. DPI is 150 unless
// given. WORKERS is the rasteriser's "threads" option, the image
// pipeline's worker count (1 draws every image on the calling thread); the
// rasteriser's default unless given.
// - BM_RenderPages: one pass opens each file of the list once and draws
//   each of its listed pages with PDFDraw into an RGB buffer over white
//   (what render-page draws, without writing a PNG); pages_per_second is
//   the rate, "failed" the pages that could not be opened or drawn.
// - --digests=FILE: a check run, not a timing one. Each drawn page's pixels
//   get a 64-bit digest; without FILE they are written to it ("file<TAB>
//   page<TAB>digest"), with it they are compared with it, and every page
//   that differs or is not in it counts as "mismatched" and makes the exit
//   status 1. A reference drawn by the build before a change (or with one
//   image worker) shows that the change draws the same pixels.
// - --simd-check: a check run as well. Each page is drawn twice in the
//   run: at the machine's level, then with the process-wide SIMD level
//   capped to 0 (every routine in its scalar form) through a second
//   drawing object and a second opening of the file; a page whose two
//   digests differ counts as "simd_mismatched", is named, and makes the
//   exit status 1. With --digests the first drawing is the one compared
//   with (or written to) FILE.
// The one pass is the measurement, written as the benchmark programs write
// a run of one iteration (a table, or with --benchmark_format=json the same
// fields as JSON); --benchmark_min_time is taken and changes nothing. The
// program does not link the benchmark library: scripts/bench-render-pages
// times this whole process beside the other renderers' processes, and the
// library's start (reading the processor's description from /proc and
// /sys for its report) is not the drawing's.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/PlatformInfo.h"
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
std::string g_digest_path;
// "file<TAB>page" to the page's digest: the reference read, or the run's.
std::map<std::string, UInt64> g_reference;
bool g_have_reference = false;
std::map<std::string, UInt64> g_digests;
UInt64 g_mismatched = 0;
bool g_simd_check = false;
UInt64 g_simd_mismatched = 0;

void IgnoreRasterMessage(const char*, void*) {}

// Word-wise FNV-style mix over the size and each row's pixel bytes, not
// the padding: cheap enough to run over every page of a check run.
UInt64 PixelDigest(const UInt8* buffer, UInt64 width, UInt64 height, UInt64 stride, UInt64 pixel_bytes) {
    constexpr UInt64 kPrime = 0x100000001b3ULL;
    UInt64 h = 0xcbf29ce484222325ULL;
    const auto mix = [&h](UInt64 v) { h = (h ^ v) * kPrime; h ^= h >> 29; };
    mix(width);
    mix(height);
    const UInt64 row_bytes = width * pixel_bytes;
    for (UInt64 y = 0; y < height; ++y) {
        const UInt8* row = buffer + y * stride;
        UInt64 x = 0;
        for (; x + 8 <= row_bytes; x += 8) {
            UInt64 v;
            std::memcpy(&v, row + x, 8);
            mix(v);
        }
        UInt64 tail = 0;
        std::memcpy(&tail, row + x, std::size_t(row_bytes - x));
        mix(tail ^ (row_bytes - x) << 56);
    }
    return h;
}

// Calls fn(head, last field) for each line with a tab that does not start
// with one; false when the file cannot be read.
template <typename Fn>
bool ReadTabLines(const char* path, Fn fn) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.rfind('\t');
        if (tab != std::string::npos && tab != 0) fn(line.substr(0, tab), line.c_str() + tab + 1);
    }
    return true;
}

bool ReadDigests(const std::string& path, std::map<std::string, UInt64>& out) {
    return ReadTabLines(path.c_str(), [&out](const std::string& head, const char* last) {
        out[head] = std::strtoull(last, nullptr, 16);
    });
}

bool WriteDigests(const std::string& path, const std::map<std::string, UInt64>& digests) {
    std::ofstream out(path);
    for (const auto& [key, digest] : digests) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
        out << key << '\t' << hex << '\n';
    }
    return bool(out);
}

// Consecutive lines of one file become one entry, so each file opens once.
bool ReadList(const char* path, std::vector<ListedFile>& out) {
    return ReadTabLines(path, [&out](const std::string& file, const char* last) {
        const int page = std::atoi(last);
        if (page < 1) return;
        if (out.empty() || out.back().file != file) out.push_back({file, {}});
        out.back().pages.push_back(page);
    });
}

// The passwords of the listed files, from the corpus's MANIFEST.tsv (a
// header line, then the file in the first field and its password in the
// sixth). Read whole: the manifest lists every corpus file, the list a few.
std::map<std::string, std::string> ListedPasswords(const std::string& dir) {
    std::set<std::string_view> listed;
    for (const ListedFile& f : g_list) listed.insert(f.file);
    std::map<std::string, std::string> out;
    std::FILE* in = std::fopen((dir + "MANIFEST.tsv").c_str(), "rb");
    if (!in) return out;
    std::string text;
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, n);
    std::fclose(in);
    std::string_view rest(text);
    bool header = true;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (std::exchange(header, false)) continue;
        std::string_view fields[6];
        std::size_t count = 0;
        while (count < 6) {
            const std::size_t tab = line.find('\t');
            fields[count++] = line.substr(0, tab);
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        // The password field ends at the next tab, as each field does.
        if (count == 6 && !fields[0].empty() && listed.count(fields[0]))
            out[std::string(fields[0])] = std::string(fields[5]);
    }
    return out;
}

struct RunCounters {
    UInt64 pages = 0, failed = 0, pixels = 0;
    double real_ms = 0, cpu_ms = 0;
};

double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Optimisers may not drop a read of the drawn pixels.
void KeepRead(UInt8 value) { asm volatile("" : : "r"(value) : "memory"); }

RunCounters RenderPages() {
    const std::string dir = bench::CorpusDir().string() + "/";
    std::map<std::string, std::string> passwords = ListedPasswords(dir);
    UInt64 pages = 0, failed = 0, pixels = 0;
    const auto set_up = [](PDF::PDFDraw& draw) {
        draw.GetRasterizer().SetErrorReportProc(&IgnoreRasterMessage, nullptr);
        draw.SetBackgroundColor(255, 255, 255, 255);
        if (g_workers > 0) {
            const std::string workers = std::to_string(g_workers);
            draw.GetRasterizer().SetRasterizerOption("threads", workers.c_str());
        }
    };
    const auto digest_of = [](const PDF::PDFDraw& draw) {
        return PixelDigest(draw.GetBuffer(), UInt64(draw.GetWidth()), UInt64(draw.GetHeight()), draw.GetStride(), 3);
    };
    const double real_start = ClockMs(CLOCK_MONOTONIC);
    const double cpu_start = ClockMs(CLOCK_THREAD_CPUTIME_ID);
    {
        PDF::PDFDraw draw(false, g_dpi);
        set_up(draw);
        // The scalar drawings of a SIMD check go through a drawing object
        // and a document of their own: a page drawn a second time through
        // the same caches is not always drawn as the first time.
        std::unique_ptr<PDF::PDFDraw> scalar_draw;
        if (g_simd_check) {
            scalar_draw = std::make_unique<PDF::PDFDraw>(false, g_dpi);
            set_up(*scalar_draw);
        }
        for (const ListedFile& listed : g_list) {
            try {
                const UString password = UString::FromStdStringUtf8(passwords[listed.file]);
                PDF::PDFDoc doc(UString::FromStdStringUtf8(dir + listed.file));
                if (!doc.InitStdSecurityHandler(password)) {
                    failed += listed.pages.size();
                    continue;
                }
                std::unique_ptr<PDF::PDFDoc> scalar_doc;
                if (g_simd_check) {
                    scalar_doc = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8(dir + listed.file));
                    if (!scalar_doc->InitStdSecurityHandler(password)) scalar_doc.reset();
                }
                const int count = doc.GetPageCount();
                for (int number : listed.pages) {
                    if (number > count) {
                        ++failed;
                        continue;
                    }
                    PDF::Page page(doc.GetPageIterator(number).Current().GetSDFObj());
                    const std::string key = listed.file + "\t" + std::to_string(number);
                    if (draw.DrawPage(page, PDF::PDFDraw::e_rgb, false, false, false)) {
                        ++pages;
                        pixels += UInt64(draw.GetWidth()) * UInt64(draw.GetHeight());
                        KeepRead(draw.GetBuffer()[0]);
                        if (g_simd_check) {
                            std::optional<UInt64> scalar_digest;
                            if (scalar_doc) {
                                PDF::Page scalar_page(scalar_doc->GetPageIterator(number).Current().GetSDFObj());
                                Common::SetSimdLevelLimit(0);
                                const bool drawn =
                                    scalar_draw->DrawPage(scalar_page, PDF::PDFDraw::e_rgb, false, false, false);
                                Common::SetSimdLevelLimit(-1);
                                if (drawn) scalar_digest = digest_of(*scalar_draw);
                            }
                            if (scalar_digest != digest_of(draw)) {
                                if (g_simd_mismatched < 20)
                                    std::cerr << "RenderPagesBench: SIMD and scalar pixels differ: " << key << "\n";
                                ++g_simd_mismatched;
                            }
                        }
                        if (!g_digest_path.empty()) {
                            const UInt64 digest = digest_of(draw);
                            g_digests[key] = digest;
                            if (g_have_reference) {
                                const auto it = g_reference.find(key);
                                if (it == g_reference.end() || it->second != digest) {
                                    if (g_mismatched < 20) std::cerr << "RenderPagesBench: pixels differ: " << key << "\n";
                                    ++g_mismatched;
                                }
                            }
                        }
                    } else {
                        ++failed;
                    }
                }
            } catch (const Common::Exception&) {
                failed += listed.pages.size();
            }
        }
    }
    RunCounters run;
    run.real_ms = ClockMs(CLOCK_MONOTONIC) - real_start;
    run.cpu_ms = ClockMs(CLOCK_THREAD_CPUTIME_ID) - cpu_start;
    run.pages = pages;
    run.failed = failed;
    run.pixels = pixels;
    return run;
}

// The run as the benchmark programs report one iteration: the counters in
// name order, the rate over the real time.
void Report(const RunCounters& run, bool json, const char* executable) {
    const char* const name = "BM_RenderPages/iterations:1/real_time";
    std::vector<std::pair<std::string, double>> counters = {
        {"failed", double(run.failed)},
        {"megapixels", double(run.pixels) / 1e6},
        {"pages", double(run.pages)},
        {"pages_per_second", run.real_ms > 0 ? double(run.pages) / (run.real_ms / 1e3) : 0.0},
    };
    if (g_have_reference) counters.emplace_back("mismatched", double(g_mismatched));
    if (g_simd_check) counters.emplace_back("simd_mismatched", double(g_simd_mismatched));
    std::sort(counters.begin(), counters.end());
    std::ostringstream out;
    if (json) {
        out << std::scientific << std::setprecision(16);
        // The program's path as a JSON string: quotes and backslashes
        // escaped, control characters left out.
        std::string quoted;
        for (const char* c = executable; *c; ++c) {
            if (*c == '"' || *c == '\\') quoted += '\\';
            if (static_cast<unsigned char>(*c) >= 0x20) quoted += *c;
        }
        out << "{\n  \"context\": {\n    \"executable\": \"" << quoted << "\"\n  },\n"
            << "  \"benchmarks\": [\n    {\n"
            << "      \"name\": \"" << name << "\",\n"
            << "      \"run_name\": \"" << name << "\",\n"
            << "      \"run_type\": \"iteration\",\n"
            << "      \"repetitions\": 1,\n"
            << "      \"repetition_index\": 0,\n"
            << "      \"threads\": 1,\n"
            << "      \"iterations\": 1,\n"
            << "      \"real_time\": " << run.real_ms << ",\n"
            << "      \"cpu_time\": " << run.cpu_ms << ",\n"
            << "      \"time_unit\": \"ms\"";
        for (const auto& [key, value] : counters) out << ",\n      \"" << key << "\": " << value;
        out << "\n    }\n  ]\n}\n";
    } else {
        out << name << std::fixed << std::setprecision(run.real_ms < 10 ? 3 : 1) << std::setw(11) << run.real_ms
            << " ms" << std::setprecision(run.cpu_ms < 10 ? 3 : 1) << std::setw(11) << run.cpu_ms
            << " ms            1";
        out.unsetf(std::ios::floatfield);
        out << std::setprecision(6);
        for (const auto& [key, value] : counters)
            out << ' ' << key << '=' << value << (key == "pages_per_second" ? "/s" : "");
        out << '\n';
    }
    std::cout << out.str() << std::flush;
}

}  // namespace

int main(int argc, char** argv) {
    const char* const executable = argv[0];
    bool json = false;
    for (bool more = true; more && argc >= 2;) {
        more = true;
        const char* const arg = argv[1];
        if (std::strncmp(arg, "--digests=", 10) == 0) {
            g_digest_path = arg + 10;
        } else if (std::strcmp(arg, "--simd-check") == 0) {
            g_simd_check = true;
        } else if (std::strcmp(arg, "--benchmark_format=json") == 0 ||
                   std::strcmp(arg, "--benchmark_format=console") == 0) {
            json = arg[19] == 'j';
        } else if (std::strncmp(arg, "--benchmark_min_time=", 21) == 0) {
            // One pass is always the run.
        } else if (std::strncmp(arg, "--", 2) == 0) {
            std::cerr << "RenderPagesBench: unknown option " << arg << "\n";
            return 1;
        } else {
            more = false;
        }
        if (more) {
            --argc;
            ++argv;
        }
    }
    if (argc < 2 || argc > 4) {
        std::cerr << "usage: RenderPagesBench [--benchmark_format=console|json] [--benchmark_min_time=T]"
                     " [--digests=FILE] [--simd-check] PAGES.tsv [DPI [WORKERS]]\n";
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
    if (!g_digest_path.empty()) g_have_reference = ReadDigests(g_digest_path, g_reference);
    PDF::Norvance::Initialize();
    const RunCounters run = RenderPages();
    Report(run, json, executable);
    PDF::Norvance::Terminate();
    if (!g_digest_path.empty() && !g_have_reference && !WriteDigests(g_digest_path, g_digests)) {
        std::cerr << "RenderPagesBench: cannot write " << g_digest_path << "\n";
        return 1;
    }
    return g_mismatched > 0 || g_simd_mismatched > 0 ? 1 : 0;
}
