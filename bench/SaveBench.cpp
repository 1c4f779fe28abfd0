// Saving the development corpus (KZR_CORPUS_DIR, default ../shared/corpus,
// files from its MANIFEST.tsv), one iteration being the whole corpus, each
// file opened (with its password), saved to a temporary file and closed:
// - BM_SaveCorpus/mode:0 a full save with a classic cross-reference table;
//   mode:1 a full save with object streams (after a one-key edit of the
//   catalog, since an unchanged document saved with flags 0 is a copy of
//   its file); mode:2 a linearized save. Files that do not open or do not
//   save are counted in "failed" and cost what they cost.
// - BM_QpdfSaveCorpus/mode:0 `qpdf in.pdf out.pdf`, mode:2 `qpdf --linearize
//   in.pdf out.pdf` over the same files, one process per file (so its figure
//   includes process start-up), when qpdf is installed.
// Compare the seconds per iteration of the rows with the same mode.
// - BM_SaveNumbersAsRead/numbers:n a full save to memory of a file whose one
//   object is an array of n reals, each written back with the text it was
//   read with: the time per number should not grow with n.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/LinearizedWrite.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;
namespace fs = std::filesystem;

using bench::CorpusFile;
using bench::CorpusFiles;
using bench::HaveQpdf;

enum SaveMode { kFull = 0, kObjectStreams = 1, kLinearized = 2 };

fs::path OutputPath() {
    return fs::temp_directory_path() / ("kzr-save-bench-" + std::to_string(getpid()) + ".pdf");
}

// Opens, saves and closes one file; false when it does not open or save.
bool SaveOne(const CorpusFile& file, SaveMode mode, const fs::path& output) {
    bool saved = false;
    try {
        const auto doc = SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(file.path.string()));
        if (!doc->IsAuthorized() && !file.password.empty()) {
            doc->InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
        }
        UInt32 flags = SDFDoc::e_no_object_streams;
        if (mode == kObjectStreams) {
            flags = 0;
            doc->GetRoot()->Put(Name("KzrSaveBench"), new Str("edited"));
        } else if (mode == kLinearized) {
            flags = SDFDoc::e_linear_layout;
        }
        doc->Save(UString::FromStdStringUtf8(output.string()), flags, nullptr, "%PDF-1.7");
        saved = true;
    } catch (const Common::Exception&) {
    }
    return saved;
}

void BM_SaveCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus (KZR_CORPUS_DIR)");
        return;
    }
    PDF::InstallLinearizer();
    const SaveMode mode = static_cast<SaveMode>(state.range(0));
    const fs::path output = OutputPath();
    UInt64 failed = 0;
    for (auto _ : state) {
        failed = 0;
        for (const CorpusFile& file : files) failed += !SaveOne(file, mode, output);
    }
    std::error_code ec;
    fs::remove(output, ec);
    state.counters["files"] = double(files.size());
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_SaveCorpus)->ArgName("mode")->Arg(kFull)->Arg(kObjectStreams)->Arg(kLinearized)->Unit(benchmark::kSecond)
    ->UseRealTime()->Iterations(3);

// `qpdf [--linearize] --password=<password> <in> <out>`.
int RunQpdfSave(const CorpusFile& file, bool linearize, const fs::path& output) {
    std::vector<std::string> args;
    if (linearize) args.push_back("--linearize");
    args.push_back("--password=" + file.password);
    args.push_back(file.path.string());
    args.push_back(output.string());
    return bench::RunQpdfArgs(args);
}

void BM_QpdfSaveCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty() || !HaveQpdf()) {
        state.SkipWithError("no corpus or no qpdf");
        return;
    }
    const bool linearize = state.range(0) == kLinearized;
    const fs::path output = OutputPath();
    UInt64 failed = 0;
    for (auto _ : state) {
        failed = 0;
        // Exit status 3 means warnings: the file is written.
        for (const CorpusFile& file : files) {
            const int status = RunQpdfSave(file, linearize, output);
            failed += status != 0 && status != 3;
        }
    }
    std::error_code ec;
    fs::remove(output, ec);
    state.counters["files"] = double(files.size());
    state.counters["failed"] = double(failed);
}
BENCHMARK(BM_QpdfSaveCorpus)->ArgName("mode")->Arg(kFull)->Arg(kLinearized)->Unit(benchmark::kSecond)->UseRealTime()
    ->Iterations(3);

// A file whose object 4 is an array of n reals.
std::string NumbersFile(Int64 n) {
    std::string body = "[";
    for (Int64 i = 0; i < n; ++i) body += std::to_string(i) + ".123456789 ";
    body += "]";
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    const std::string objects[] = {"<< /Type /Catalog /Pages 2 0 R /Numbers 4 0 R >>",
                                   "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", body};
    for (std::size_t i = 0; i < 4; ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f\r\n";
    char row[24];
    for (std::size_t offset : offsets) {
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", offset);
        out += row;
    }
    out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

void BM_SaveNumbersAsRead(benchmark::State& state) {
    const std::string file = NumbersFile(state.range(0));
    for (auto _ : state) {
        SDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size(), true, 0);
        doc.GetRoot()->Put(Name("KzrSaveBench"), new Str("edited"));  // not a copy of the file
        const UInt8* data = nullptr;
        UInt64 size = 0;
        doc.Save(data, size, SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveNumbersAsRead)->ArgName("numbers")->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
