// The display cache's byte limit over the whole corpus (KZR_CORPUS_DIR, files
// from its MANIFEST.tsv): every page drawn through the display cache at
// 36 dpi with the document's limit at 1 MiB, again with the default limit,
// and once from its content streams with the cache off.
// - While a document is drawn under a limit, a watcher sums every few
//   milliseconds the sizes and the allocated blocks of the files in its
//   cache folder and reads the cache's own account (GetDiskSize); the
//   largest of each are kept, for each limit (max_*_bytes, limit_bytes).
// - Evictions are counted from the folder: each content file deleted while
//   the document is open is a Disp that left the cache (inotify, so none is
//   missed between two looks).
// - Pixels are hashed: pages_differing_limits are pages whose drawing under
//   1 MiB differs from the one under the default limit however often the
//   file is drawn again under both (pages_differing_limits_once: the
//   drawings met when drawn again; some pages are not drawn the same from
//   one drawing to the next, even from their content), and
//   pages_differing_direct those where a cached drawing differs from the
//   one from content; each such page is named on standard error, with
//   whether it is drawn alike from its content twice in a row.
// One iteration is the whole corpus; `DispCacheEvictionBench [DPI [TEXT
// [LIMIT]]]` draws at DPI (36) the files whose name contains TEXT (all; "-"
// for all) with the small limit LIMIT bytes (1 MiB; the default limit as
// LIMIT shows what differs from one cached drawing to the next).
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

double g_dpi = 36;
std::string g_only;
UInt64 g_small_limit = 1u << 20;
constexpr UInt64 kDefaultLimit = 536870912;
constexpr auto kWatchPeriod = std::chrono::milliseconds(2);
constexpr int kRedraws = 4;
constexpr const char* kContentPrefix = "DispCache-ContentStreams#";

struct Peak {
    Int64 file_bytes = 0;   // sum of st_size
    Int64 block_bytes = 0;  // sum of st_blocks * 512
    Int64 account = 0;      // the cache's GetDiskSize
    UInt64 evictions = 0;   // content files deleted while the document was open
    UInt64 samples = 0;

    void Merge(const Peak& other) {
        file_bytes = std::max(file_bytes, other.file_bytes);
        block_bytes = std::max(block_bytes, other.block_bytes);
        account = std::max(account, other.account);
        samples += other.samples;
    }
};

// Looks at one document's cache folder until stopped.
class Watcher {
public:
    Watcher(DispCache* cache, Peak& peak) : m_cache(cache), m_peak(peak) {
        m_folder = cache->GetFolder();
        if (m_folder.empty()) return;
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_inotify >= 0) inotify_add_watch(m_inotify, m_folder.c_str(), IN_DELETE);
        m_thread = std::thread([this] { Run(); });
    }
    ~Watcher() {
        m_stop.store(true);
        if (m_thread.joinable()) m_thread.join();
        if (m_inotify >= 0) {
            Drain();
            close(m_inotify);
        }
    }

private:
    void Run() {
        while (!m_stop.load()) {
            Sample();
            Drain();
            std::this_thread::sleep_for(kWatchPeriod);
        }
        Sample();
    }

    void Sample() {
        Int64 size = 0, blocks = 0;
        if (DIR* dir = opendir(m_folder.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                struct stat st;
                if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                size += st.st_size;
                blocks += static_cast<Int64>(st.st_blocks) * 512;
            }
            closedir(dir);
        }
        const Int64 account = m_cache->GetDiskSize();
        m_peak.file_bytes = std::max(m_peak.file_bytes, size);
        m_peak.block_bytes = std::max(m_peak.block_bytes, blocks);
        m_peak.account = std::max(m_peak.account, account);
        ++m_peak.samples;
    }

    void Drain() {
        if (m_inotify < 0) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(m_inotify, buffer, sizeof buffer);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_DELETE) && event->len &&
                    std::strncmp(event->name, kContentPrefix, std::strlen(kContentPrefix)) == 0)
                    ++m_peak.evictions;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    DispCache* m_cache;
    Peak& m_peak;
    std::string m_folder;
    int m_inotify = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The page's pixels hashed (FNV-1a over size and bytes), or of its failure.
UInt64 Hash(const void* data, std::size_t size, UInt64 h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

UInt64 DrawHash(const Page& page, bool cached) {
    PDFDraw draw(false, g_dpi);
    if (!cached) draw.GetRasterizerAdapter().SetDispListCaching(false);
    try {
        if (!draw.DrawPage(page, PDFDraw::e_bgra, false, false, false)) return 1;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        const std::string message = e.GetMessage();
        return Hash(message.data(), message.size(), 2);
    }
    const Int32 dims[3] = {draw.GetWidth(), draw.GetHeight(), static_cast<Int32>(draw.GetStride())};
    UInt64 h = Hash(dims, sizeof dims);
    if (draw.GetBuffer()) h = Hash(draw.GetBuffer(), draw.GetStride() * UInt64(draw.GetHeight()), h);
    return h;
}

// The hashes of every page of the file drawn under a limit (cached) or from
// content (limit 0); empty when it does not open.
std::vector<UInt64> DrawFile(const bench::CorpusFile& file, UInt64 limit, Peak* peak) {
    std::vector<UInt64> hashes;
    PDFDoc doc(UString::FromStdStringUtf8(file.path.string()));
    if (!file.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
    std::unique_ptr<Watcher> watcher;
    if (limit != 0) {
        doc.GetSDFDoc()->GetImpl()->m_caches.m_disp_disk_limit = limit;
        DispCache* cache = EnsureDispCache(*doc.GetSDFDoc());
        if (cache && peak) watcher = std::make_unique<Watcher>(cache, *peak);
    }
    PageIterator end = doc.GetPageEnd();
    for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
        hashes.push_back(DrawHash(it.Current(), limit != 0));
    }
    watcher.reset();
    return hashes;
}

// Draws page number (1-based) of the file from content, hashed.
UInt64 RedrawDirect(const bench::CorpusFile& file, int number) {
    PDFDoc doc(UString::FromStdStringUtf8(file.path.string()));
    if (!file.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
    return DrawHash(doc.GetPageIterator(number).Current(), false);
}

void BM_EvictionOverCorpus(benchmark::State& state) {
    const std::vector<bench::CorpusFile> files = bench::CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus (KZR_CORPUS_DIR)");
        return;
    }
    Peak small, large;
    UInt64 opened = 0, unopened = 0, pages = 0, differing_limits = 0, differing_direct = 0;
    UInt64 differing_direct_small = 0, differing_direct_large = 0, unrepeatable = 0, differing_limits_once = 0;
    for (auto _ : state) {
        for (const bench::CorpusFile& file : files) {
            if (!g_only.empty() && file.path.string().find(g_only) == std::string::npos) continue;
            std::vector<UInt64> a, b, c;
            try {
                a = DrawFile(file, g_small_limit, &small);
                b = DrawFile(file, kDefaultLimit, &large);
                c = DrawFile(file, 0, nullptr);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                ++unopened;
                std::cerr << file.path.lexically_relative(bench::CorpusDir()).string() << ": not drawn: "
                          << e.GetMessage() << "\n";
                continue;
            }
            ++opened;
            const std::string name = file.path.lexically_relative(bench::CorpusDir()).string();
            const std::size_t n = std::min({a.size(), b.size(), c.size()});
            pages += n;
            // A page drawn differently under the two limits: the file is
            // drawn again under both, and the page agrees when some drawing
            // under one limit equals some drawing under the other.
            std::vector<std::set<UInt64>> under_small(n), under_default(n);
            for (std::size_t i = 0; i < n; ++i) {
                under_small[i].insert(a[i]);
                under_default[i].insert(b[i]);
            }
            const auto settled = [&] {
                for (std::size_t i = 0; i < n; ++i) {
                    bool meet = false;
                    for (UInt64 h : under_small[i]) meet = meet || under_default[i].count(h) != 0;
                    if (!meet) return false;
                }
                return true;
            };
            for (int r = 0; r < kRedraws && !settled(); ++r) {
                // Their sizes count; their evictions are not the run's.
                Peak again_small, again_default;
                const std::vector<UInt64> a2 = DrawFile(file, g_small_limit, &again_small);
                const std::vector<UInt64> b2 = DrawFile(file, kDefaultLimit, &again_default);
                small.Merge(again_small);
                large.Merge(again_default);
                for (std::size_t i = 0; i < n && i < a2.size() && i < b2.size(); ++i) {
                    under_small[i].insert(a2[i]);
                    under_default[i].insert(b2[i]);
                }
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (a[i] == b[i] && b[i] == c[i]) continue;
                const bool repeatable = RedrawDirect(file, int(i) + 1) == c[i];
                bool meet = false;
                for (UInt64 h : under_small[i]) meet = meet || under_default[i].count(h) != 0;
                if (!repeatable) ++unrepeatable;
                if (a[i] != b[i]) ++(meet ? differing_limits_once : differing_limits);
                if (a[i] != c[i] || b[i] != c[i]) ++differing_direct;
                if (a[i] != c[i]) ++differing_direct_small;
                if (b[i] != c[i]) ++differing_direct_large;
                std::cerr << name << " page " << i + 1 << ": small " << (a[i] == c[i] ? "=" : "!=")
                          << " direct, default " << (b[i] == c[i] ? "=" : "!=") << " direct, small "
                          << (a[i] == b[i] ? "=" : (meet ? "!= (= when drawn again)" : "!= (again when drawn again)"))
                          << " default; from content " << (repeatable ? "repeatable" : "NOT repeatable") << "\n";
            }
        }
    }
    state.counters["files"] = double(opened);
    state.counters["files_not_opened"] = double(unopened);
    state.counters["pages"] = double(pages);
    state.counters["limit_bytes"] = double(g_small_limit);
    state.counters["max_file_bytes_small"] = double(small.file_bytes);
    state.counters["max_block_bytes_small"] = double(small.block_bytes);
    state.counters["max_account_bytes_small"] = double(small.account);
    state.counters["evictions_small"] = double(small.evictions);
    state.counters["max_file_bytes_default"] = double(large.file_bytes);
    state.counters["max_block_bytes_default"] = double(large.block_bytes);
    state.counters["max_account_bytes_default"] = double(large.account);
    state.counters["evictions_default"] = double(large.evictions);
    state.counters["samples"] = double(small.samples + large.samples);
    state.counters["pages_differing_limits"] = double(differing_limits);
    state.counters["pages_differing_limits_once"] = double(differing_limits_once);
    state.counters["pages_differing_direct"] = double(differing_direct);
    state.counters["pages_differing_direct_small"] = double(differing_direct_small);
    state.counters["pages_differing_direct_default"] = double(differing_direct_large);
    state.counters["pages_unrepeatable_from_content"] = double(unrepeatable);
    std::cerr << "limit " << g_small_limit << ": max file bytes " << small.file_bytes << ", max block bytes "
              << small.block_bytes << ", max account " << small.account << ", evictions " << small.evictions
              << "; default: max file bytes " << large.file_bytes << ", max block bytes " << large.block_bytes
              << ", max account " << large.account << ", evictions " << large.evictions << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 4 || (argc > 1 && !(std::strtod(argv[1], nullptr) > 0 && std::strtod(argv[1], nullptr) <= 2400))) {
        std::cerr << "usage: DispCacheEvictionBench [--benchmark_...] [DPI [TEXT [LIMIT]]]\n";
        return 1;
    }
    if (argc > 1) g_dpi = std::strtod(argv[1], nullptr);
    if (argc > 2 && std::string(argv[2]) != "-") g_only = argv[2];
    if (argc > 3) g_small_limit = std::strtoull(argv[3], nullptr, 10);
    if (g_small_limit == 0) {
        std::cerr << "DispCacheEvictionBench: bad LIMIT\n";
        return 1;
    }
    PDF::Norvance::Initialize();
    benchmark::RegisterBenchmark("BM_EvictionOverCorpus", BM_EvictionOverCorpus)
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PDF::Norvance::Terminate();
    return 0;
}
