// Opening documents.
// - BM_OpenCorpus: opens every file of the development corpus (KZR_CORPUS_DIR,
//   default ../shared/corpus beside the checkout, files from its MANIFEST.tsv) through the path
//   entry point and loads every object of its table; one iteration is the
//   whole corpus. BM_QpdfCheckCorpus runs `qpdf --check` over the same files
//   the same way (one process per file, so its figure includes process
//   start-up), when qpdf is installed.
// - BM_OpenLargeFile: writes a PDF of about 100 MB (2000 pages, one 50 KB
//   content stream each) to a temporary file, opens it, loads every object
//   and reports the peak resident size of the process during that as
//   peak_rss_mb, beside file_mb. Stream data stays in the file, so the peak
//   must stay far below the file's size.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;
namespace fs = std::filesystem;

using bench::CorpusFile;
using bench::CorpusFiles;
using bench::HaveQpdf;

// Reads a stream's decoded data to its end; answers the bytes.
UInt64 DecodeAll(Obj& stream) {
    try {
        Filters::FilterPtr data = stream.GetDecodedStream();
        Filters::FilterReader reader(data.get());
        unsigned char buffer[16384];
        UInt64 total = 0;
        while (const UInt64 n = reader.Read(buffer, sizeof buffer)) total += n;
        return total;
    } catch (const Common::Exception&) {
        return 0;
    }
}

// Opens the file and loads every object (and, with decode, reads every
// stream's decoded data to its end, as a full check does); answers the
// objects loaded.
UInt64 OpenAndLoad(const fs::path& path, bool decode = false) {
    Common::CountedRef<SDFLinarDoc> doc;
    try {
        doc = SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(path.string()));
    } catch (const Common::Exception&) {
        return 0;
    }
    UInt64 loaded = 0;
    const UInt32 size = doc->XRefSize();
    for (UInt32 n = 1; n < size; ++n) {
        Indirect* entry = doc->FindEntry(n);
        if (!entry || entry->IsFree()) continue;
        try {
            Obj* obj = entry->Resolve(true);
            ++loaded;
            if (decode && obj && obj->IsStream()) DecodeAll(*obj);
        } catch (const Common::Exception&) {
        }
    }
    return loaded;
}

// Argument 1: every stream is also decoded to its end, the work nearest to
// a full check.
void BM_OpenCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus (KZR_CORPUS_DIR)");
        return;
    }
    const bool decode = state.range(0) != 0;
    UInt64 objects = 0;
    for (auto _ : state) {
        objects = 0;
        for (const CorpusFile& file : files) objects += OpenAndLoad(file.path, decode);
    }
    state.counters["files"] = double(files.size());
    state.counters["objects"] = double(objects);
}
BENCHMARK(BM_OpenCorpus)->ArgName("decode")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

void BM_QpdfCheckCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty() || !HaveQpdf()) {
        state.SkipWithError("no corpus or no qpdf");
        return;
    }
    UInt64 failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (const CorpusFile& file : files) failed += bench::RunQpdf("--check", file) == 2;
    }
    state.counters["files"] = double(files.size());
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_QpdfCheckCorpus)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

// Writes a PDF of `pages` pages, each with one content stream of
// `stream_bytes` bytes, objects numbered catalog 1, page tree 2, then page
// and stream pairs; answers the file's size.
UInt64 WriteLargePdf(const fs::path& path, UInt32 pages, UInt32 stream_bytes) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::vector<UInt64> offsets(3 + UInt64{2} * pages, 0);
    UInt64 pos = 0;
    auto write = [&](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), out);
        pos += text.size();
    };
    write("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    offsets[1] = pos;
    write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    offsets[2] = pos;
    std::string kids;
    for (UInt32 i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    write("2 0 obj\n<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>\nendobj\n");
    // Stream data: drawing operators, so that the file is a real document.
    std::string content;
    while (content.size() + 32 < stream_bytes) content += "10 10 200 300 re f 0.5 g\n";
    content.resize(stream_bytes, ' ');
    for (UInt32 i = 0; i < pages; ++i) {
        const UInt32 page = 3 + 2 * i;
        offsets[page] = pos;
        write(std::to_string(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
              std::to_string(page + 1) + " 0 R >>\nendobj\n");
        offsets[page + 1] = pos;
        write(std::to_string(page + 1) + " 0 obj\n<< /Length " + std::to_string(content.size()) +
              " >>\nstream\n");
        write(content);
        write("\nendstream\nendobj\n");
    }
    const UInt64 xref = pos;
    write("xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f\r\n");
    char row[32];
    for (std::size_t n = 1; n < offsets.size(); ++n) {
        std::snprintf(row, sizeof row, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offsets[n]));
        write(row);
    }
    write("trailer\n<< /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n");
    std::fclose(out);
    return pos;
}

// The peak resident size (VmHWM) in bytes.
UInt64 PeakRss() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    }
    return 0;
}

// Starts a new peak at the current resident size.
void ResetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

void BM_OpenLargeFile(benchmark::State& state) {
    const fs::path path = fs::temp_directory_path() / ("kzr-docopen-bench-" + std::to_string(getpid()) + ".pdf");
    const UInt64 file_size = WriteLargePdf(path, 2000, 50000);
    if (file_size == 0) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    UInt64 objects = 0;
    UInt64 peak = 0;
    UInt64 base = ~UInt64{0};
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakRss();
        base = std::min(base, PeakRss());
        state.ResumeTiming();
        objects = OpenAndLoad(path);
        state.PauseTiming();
        peak = std::max(peak, PeakRss());
        state.ResumeTiming();
    }
    fs::remove(path);
    state.counters["file_mb"] = double(file_size) / 1e6;
    state.counters["objects"] = double(objects);
    state.counters["rss_before_mb"] = double(base) / 1e6;
    state.counters["peak_rss_mb"] = double(peak) / 1e6;
    state.counters["peak_per_file_size"] = double(peak) / double(file_size);
    if (objects == 0) state.SkipWithError("the file did not open");
}
BENCHMARK(BM_OpenLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Reads every content stream of a file of short unfiltered streams, each
// several times: every read tests the stream's /Length against the file, so
// this is the cost of that test where it weighs most.
void BM_ReadShortUnfilteredStreams(benchmark::State& state) {
    const fs::path path = fs::temp_directory_path() / ("kzr-docopen-bench-" + std::to_string(getpid()) + "-s.pdf");
    if (WriteLargePdf(path, 2000, 200) == 0) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    Common::CountedRef<SDFLinarDoc> doc = SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(path.string()));
    std::vector<Obj*> streams;
    for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
        Obj* obj = doc->FindEntry(n)->Resolve(true);
        if (obj && obj->IsStream()) streams.push_back(obj);
    }
    UInt64 bytes = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 10; ++pass) {
            for (Obj* stream : streams) bytes += DecodeAll(*stream);
        }
    }
    fs::remove(path);
    state.counters["streams"] = double(streams.size());
    state.counters["reads_per_s"] =
        benchmark::Counter(double(streams.size()) * 10 * double(state.iterations()), benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ReadShortUnfilteredStreams)->Unit(benchmark::kMillisecond)->UseRealTime();
