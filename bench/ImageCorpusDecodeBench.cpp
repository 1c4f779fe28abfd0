// Decoding the corpus's image XObjects (KZR_CORPUS_DIR) to RGB rows with
// our image object, by compression (megapixels per second, counter
// "MP/s"), beside poppler's pdfimages writing every image of the same files
// as PNG, timed in the same run over the same pixels. Images whose decoder
// this build lacks are counted ("undecodable") and left out of the figure.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "CorpusBench.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageConverters.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

struct CorpusImage {
    SDF::Obj* stream;
    double pixels;
};

struct Corpus {
    std::vector<Common::CountedRef<SDF::SDFLinarDoc>> docs;
    std::vector<bench::CorpusFile> files_with_images;
    std::map<int, std::vector<CorpusImage>> by_compression;
};

// Every image XObject of every corpus file that opens, read once.
Corpus& LoadCorpus() {
    static Corpus corpus = [] {
        Corpus c;
        for (const bench::CorpusFile& file : bench::CorpusFiles()) {
            try {
                auto doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(file.path.string()));
                if (!doc->IsAuthorized() && !file.password.empty())
                    doc->InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
                if (!doc->IsAuthorized()) continue;
                bool any = false;
                for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
                    try {
                        SDF::Indirect* entry = doc->FindEntry(n);
                        if (!entry || entry->IsFree() || !entry->IsStream()) continue;
                        SDF::Obj* subtype = entry->FindObj(SDF::Name("Subtype"));
                        if (!subtype || !subtype->IsName() || std::string(subtype->GetName()) != "Image") continue;
                        const PDF::Image image(entry);
                        const double pixels = double(image.GetImageWidth()) * image.GetImageHeight();
                        c.by_compression[image.GetCompressionType()].push_back({entry, pixels});
                        any = true;
                    } catch (const Common::Exception&) {
                    }
                }
                if (any) c.files_with_images.push_back(file);
                c.docs.push_back(doc);
            } catch (const Common::Exception&) {
            }
        }
        return c;
    }();
    return corpus;
}

const char* const kNames[] = {"JBIG2", "CCITT", "DCT", "JPX", "Flate", "LZW", "RunLength", "none"};

void BM_OurDecode(benchmark::State& state) {
    const int compression = static_cast<int>(state.range(0));
    state.SetLabel(kNames[compression]);
    const std::vector<CorpusImage>& images = LoadCorpus().by_compression[compression];
    double pixels = 0;
    int undecodable = 0;
    static unsigned char chunk[1 << 16];
    for (auto _ : state) {
        pixels = 0;
        undecodable = 0;
        for (const CorpusImage& image : images) {
            try {
                PDF::Image2RGB rgb(image.stream);
                Filters::FilterReader reader(&rgb);
                while (reader.Read(chunk, sizeof chunk) > 0) {
                }
                pixels += image.pixels;
            } catch (const Common::Exception&) {
                ++undecodable;
            }
        }
    }
    state.counters["images"] = double(images.size());
    state.counters["undecodable"] = undecodable;
    state.counters["MP"] = pixels / 1e6;
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OurDecode)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// pdfimages -png over every file that holds images, the PNGs written into a
// scratch folder; the figure counts the same image pixels as ours (its own
// include inline images and PNG encoding, so it is an upper bound of work).
void BM_PdfimagesPng(benchmark::State& state) {
    if (std::system("pdfimages -v >/dev/null 2>&1") != 0) {
        state.SkipWithError("pdfimages (poppler-utils) is not installed");
        return;
    }
    Corpus& corpus = LoadCorpus();
    double pixels = 0;
    for (const auto& [compression, images] : corpus.by_compression) {
        for (const CorpusImage& image : images) pixels += image.pixels;
    }
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "kzr-bench-pdfimages";
    for (auto _ : state) {
        for (const bench::CorpusFile& file : corpus.files_with_images) {
            std::filesystem::remove_all(out);
            std::filesystem::create_directories(out);
            // A decompression bomb of the corpus keeps pdfimages busy for
            // minutes: each file gets 60 seconds.
            std::vector<std::string> args = {"60", "pdfimages", "-png"};
            if (!file.password.empty()) args.insert(args.end(), {"-upw", file.password});
            args.insert(args.end(), {file.path.string(), (out / "img").string()});
            bench::RunToolArgs("timeout", args);
        }
    }
    std::filesystem::remove_all(out);
    state.counters["files"] = double(corpus.files_with_images.size());
    state.counters["MP"] = pixels / 1e6;
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PdfimagesPng)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
