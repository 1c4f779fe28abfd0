// Decoding speed of the image filters (DCT, JPEG 2000, JBIG2, CCITT fax) in
// megapixels per second, over every image stream of the development corpus
// that uses one of them (KZR_CORPUS_DIR, default ../shared/corpus). Each
// benchmark decodes all streams of its filter once per iteration, through
// the stream's whole decode chain as the converter reads it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusBench.h"
#include "Filters/FilterReader.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

// Opens the corpus once, sorts its image streams into four groups by the last filter of their
// chain, and then times each group on its own. Collecting a stream includes a full trial decode,
// so the timed loop meets only streams that have already decoded to their end. Pixel counts come
// from the Width and Height entries and not from the decoded bytes. The group number ties
// everything together: it indexes the filter names, the stream lists and the benchmark's argument.
struct ImageStream {
    SDF::Obj* stream;
    double pixels;
};

// Position i of by_filter holds the streams whose filter is kFilters[i], so the two arrays must
// keep the same order and length.
struct Corpus {
    std::vector<Common::CountedRef<SDF::SDFLinarDoc>> docs;
    std::vector<ImageStream> by_filter[4];
};

const char* const kFilters[4] = {"DCTDecode", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode"};

// Follows an indirect reference to the object behind it, and gives null when the key is absent,
// which callers check before use.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    SDF::Obj* v = dict->FindObj(SDF::Name(key));
    return v ? v->Resolve(true) : nullptr;
}

// Filters in an array apply from first to last when decoding, so the last one yields the pixels
// and decides the group. An array of FlateDecode then DCTDecode gives 0, while the reverse order
// gives -1. DCT and CCF are PDF's short names for the first and last entries of kFilters.
int FilterIndex(SDF::Obj* stream) {
    SDF::Obj* f = Entry(stream, "Filter");
    if (f && f->IsArray() && f->Size() > 0) f = f->GetAt(f->Size() - 1)->Resolve(true);
    if (!f || !f->IsName()) return -1;
    const std::string name = f->GetName();
    for (int i = 0; i < 4; ++i) {
        if (name == kFilters[i]) return i;
    }
    if (name == "DCT") return 0;
    if (name == "CCF") return 3;
    return -1;
}

// Reads until a read returns 0 and gives the byte total. The static buffer is overwritten by each
// read, as only the amount matters.
UInt64 Drain(Filters::Filter& f) {
    Filters::FilterReader r(&f);
    static unsigned char buf[65536];
    UInt64 total = 0;
    while (UInt64 n = r.Read(buf, sizeof buf)) total += n;
    return total;
}

Corpus& Images() {
    static Corpus corpus = [] {
        Corpus c;
        for (const bench::CorpusFile& file : bench::CorpusFiles()) {
            try {
                auto doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(file.path.string()));
                if (!doc->IsAuthorized() && !file.password.empty()) {
                    doc->InitStdSecurityHandler(UString::FromStdStringUtf8(file.password));
                }
                if (!doc->IsAuthorized()) continue;
                // Starts at 1 because object 0 of a PDF cross-reference table heads the list of
                // free entries.
                for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
                    SDF::Indirect* entry = doc->FindEntry(n);
                    if (!entry || entry->IsFree()) continue;
                    SDF::Obj* obj = entry->Resolve(true);
                    if (!obj || !obj->IsStream()) continue;
                    const int index = FilterIndex(obj);
                    SDF::Obj* w = Entry(obj, "Width");
                    SDF::Obj* h = Entry(obj, "Height");
                    if (index < 0 || !w || !h || !w->IsNumber() || !h->IsNumber()) continue;
                    // Streams that fail to decode are left out of the timing.
                    try {
                        Drain(*obj->GetDecodedStream());
                    } catch (const Common::Exception&) {
                        continue;
                    }
                    c.by_filter[index].push_back({obj, w->GetNumber() * h->GetNumber()});
                }
                c.docs.push_back(doc);
            } catch (const Common::Exception&) {
            }
        }
        return c;
    }();
    return corpus;
}

void BM_ImageDecode(benchmark::State& state) {
    // The first call to Images() loads and trial-decodes the corpus, here and ahead of the loop,
    // so none of that is timed.
    const std::vector<ImageStream>& streams = Images().by_filter[state.range(0)];
    state.SetLabel(std::string(kFilters[state.range(0)]) + ", " + std::to_string(streams.size()) + " streams");
    if (streams.empty()) {
        state.SkipWithError("no such streams in the corpus");
        return;
    }
    double pixels = 0;
    for (const ImageStream& s : streams) pixels += s.pixels;
    for (auto _ : state) {
        for (const ImageStream& s : streams) benchmark::DoNotOptimize(Drain(*s.stream->GetDecodedStream()));
    }
    // The pixel sum is for one pass; the flag makes the library multiply it by the iterations
    // before dividing by the time. Streams adding up to 50 million pixels, at half a second a
    // pass, show as 100.
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_ImageDecode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
