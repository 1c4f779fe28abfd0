// Reading page content.
// - BM_ContentReadCorpus: every page of every file of the development corpus
//   (KZR_CORPUS_DIR, files from its MANIFEST.tsv) through the content
//   reader, forms, tiling patterns and soft masks entered, each element's
//   graphics state read (matrix, colours, line and text state, alpha, soft
//   mask); one iteration is the whole corpus.
// - BM_MutoolTraceCorpus: `mutool trace` over the same files, one process
//   a file with its output discarded, timed whole (start-up included). Its
//   elements_per_second divides our element count by mutool's time, so the
//   two figures read side by side. Each file is cut at kToolSeconds
//   (files_capped counts them).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CorpusBench.h"

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/PDFDoc.h"
#include "PDF/PatternColor.h"
#include "PDF/Startup/Norvance.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

using bench::CorpusFile;
using bench::CorpusFiles;

constexpr int kMaxDepth = 32;
// mutool spends minutes on the corpus's decompression bomb: each file gets
// at most this long, and the files that reach it are counted.
constexpr int kToolSeconds = 20;

// Base-14 fonts and predefined CMaps load, as in a program.
void Initialise() {
    static const bool done = [] {
        Norvance::Initialize();
        InstallType3GlyphReader();
        return true;
    }();
    (void)done;
}

double ReadState(const Element& e) {
    GState& gs = e.GetGState();
    const Common::Matrix2D m = e.GetCTM();
    double sum = m.a + m.d + m.h + gs.GetLineWidth() + gs.GetFillAlpha() + gs.GetStrokeAlpha();
    sum += gs.GetFillColor().Get(0) + gs.GetStrokeColor().Get(0) + gs.GetBlendMode();
    sum += gs.GetFontSize() + gs.GetTextRenderMode() + gs.GetCharSpacing() + gs.GetLineCap();
    sum += gs.GetSoftMask() != nullptr;
    return sum;
}

UInt64 Walk(IElementReader& reader, double& checksum, int depth) {
    UInt64 n = 0;
    while (Element* e = reader.Next()) {
        ++n;
        checksum += ReadState(*e);
        if (depth >= kMaxDepth) continue;
        try {
            const SoftMask* mask = e->GetGState().GetSoftMask();
            const int type = e->GetType();
            const bool drawn = type == Element::e_path || type == Element::e_image ||
                               type == Element::e_inline_image || type == Element::e_shading ||
                               type == Element::e_form;
            if (drawn && mask && !mask->IsEmpty()) {
                reader.SoftMaskBegin(false);
                n += Walk(reader, checksum, depth + 1);
                reader.End();
            }
            if (type == Element::e_form) {
                reader.FormBegin();
                n += Walk(reader, checksum, depth + 1);
                reader.End();
            } else if (type == Element::e_path && e->IsFilled()) {
                GState& gs = e->GetGState();
                const ColorSpace cs = gs.GetFillColorSpace();
                if (!cs.IsEmpty() && cs.GetType() == ColorSpace::e_pattern) {
                    const int kind = gs.GetFillPattern().GetType();
                    if (kind == IPatternColor::e_colored_tiling_pattern ||
                        kind == IPatternColor::e_uncolored_tiling_pattern) {
                        reader.PatternBegin(&gs, true, false);
                        n += Walk(reader, checksum, depth + 1);
                        reader.End();
                    }
                }
            }
        } catch (const Common::Exception& ex) {
            if (Common::IsResourceFailure(ex)) throw;
        }
    }
    return n;
}

// Every element of every page of the file; answers the count.
UInt64 ReadFile(const CorpusFile& file, double& checksum) {
    UInt64 elements = 0;
    try {
        PDFDoc doc(UString::FromStdStringUtf8(file.path.string()));
        if (!file.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
        ElementReader reader;
        PageIterator end = doc.GetPageEnd();
        for (PageIterator it = doc.GetPageIterator(); it != end; it.Next()) {
            try {
                reader.Begin(it.Current());
                elements += Walk(reader, checksum, 0);
            } catch (const Common::Exception& ex) {
                if (Common::IsResourceFailure(ex)) throw;
            }
        }
    } catch (const Common::Exception& ex) {
        if (Common::IsResourceFailure(ex)) throw;
    }
    return elements;
}

UInt64 CorpusElements(const std::vector<CorpusFile>& files) {
    static UInt64 count = [&] {
        double checksum = 0;
        UInt64 n = 0;
        for (const CorpusFile& file : files) n += ReadFile(file, checksum);
        return n;
    }();
    return count;
}

void BM_ContentReadCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    Initialise();
    UInt64 elements = 0;
    double checksum = 0;
    for (auto _ : state) {
        elements = 0;
        for (const CorpusFile& file : files) elements += ReadFile(file, checksum);
        benchmark::DoNotOptimize(checksum);
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["elements_per_second"] =
        benchmark::Counter(static_cast<double>(elements) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ContentReadCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolTraceCorpus(benchmark::State& state) {
    const std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    if (bench::RunToolArgs("mutool", {"-v"}) < 0) {
        state.SkipWithError("SKIPPED: mutool is not installed");
        return;
    }
    Initialise();
    const UInt64 elements = CorpusElements(files);
    int capped = 0;
    for (auto _ : state) {
        capped = 0;
        for (const CorpusFile& file : files) {
            std::vector<std::string> args = {std::to_string(kToolSeconds), "mutool", "trace"};
            if (!file.password.empty()) args.insert(args.end(), {"-p", file.password});
            args.push_back(file.path.string());
            if (bench::RunToolArgs("timeout", args) == 124) ++capped;
        }
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["files_capped"] = capped;
    state.counters["elements_per_second"] =
        benchmark::Counter(static_cast<double>(elements) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MutoolTraceCorpus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
