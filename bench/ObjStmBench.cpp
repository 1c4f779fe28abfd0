// Loading every object of one object stream: objects listed in increasing
// offset order and in decreasing order (both read with one decoding), plain
// and Flate-compressed data.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/Flate.h"
#include "Filters/FilterWriter.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// StreamFile composes a small PDF file in memory, compressing the stream through a FlateEncode
// that ends in this sink when asked to. LoadAll does not read a cross-reference table from that
// file: it fills the table of a new document by hand to match the layout StreamFile wrote, then
// times the first access to a compressed object. The two functions therefore have to agree on
// object numbers and on where object 1 starts.
class StringSink : public Filters::BufFilter {
public:
    StringSink() : BufFilter(nullptr, 4096, false) {}
    const char* GetName() const override { return "StringSink"; }
    void Flush() override { m_size = Process(); }
    // The bytes between mp_buf_begin and mp_begin are the ones written since the last call. They
    // are appended to the string and the write position goes back to the start, so the whole
    // buffer is free again, which is the size returned.
    UInt64 Process() override {
        m_out.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    std::string m_out;
};

std::string Deflated(const std::string& text) {
    auto sink_owner = std::make_unique<StringSink>();
    // The plain pointer is taken before ownership moves to the encoder and is valid only while the
    // encoder lives; the return statement copies the string before the encoder is destroyed.
    StringSink* sink = sink_owner.get();
    Filters::FlateEncode encoder(std::move(sink_owner));
    Filters::FilterWriter writer(&encoder);
    writer.WriteBuffer(text.data(), text.size());
    // Without the flush, data still held in the writer or the encoder would be missing from the
    // string.
    writer.Flush();
    return sink->m_out;
}

// A file whose object 1 is an object stream of `count` dictionaries,
// numbered from 2.
std::string StreamFile(UInt32 count, bool reversed, bool deflate) {
    std::string pairs;
    std::string body;
    std::vector<UInt32> offsets(count);
    for (UInt32 i = 0; i < count; ++i) {
        // Reversed, the bodies are written from the last slot to the first: with 3 objects, bodies
        // 0, 1 and 2 belong to slots 2, 1 and 0, so the offsets listed for objects 2, 3 and 4
        // fall.
        const UInt32 slot = reversed ? count - 1 - i : i;
        offsets[slot] = static_cast<UInt32>(body.size());
        body += "<</Type/Annot/Rect[0 0 " + std::to_string(i) + " 10]/P 1 0 R/T(field" + std::to_string(i) + ")>>\n";
    }
    for (UInt32 i = 0; i < count; ++i) pairs += std::to_string(2 + i) + " " + std::to_string(offsets[i]) + " ";
    pairs += "\n";
    std::string data = pairs + body;
    if (deflate) data = Deflated(data);
    // First counts decoded bytes, so it uses the uncompressed size of the number and offset pairs,
    // while Length is the size of the data as stored. One object gives the pairs "2 0 " and a
    // newline, hence First 5.
    return "%PDF-1.7\n1 0 obj\n<</Type/ObjStm/N " + std::to_string(count) + "/First " + std::to_string(pairs.size()) +
           (deflate ? "/Filter/FlateDecode" : "") + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + data +
           "\nendstream\nendobj\n";
}

void LoadAll(benchmark::State& state, bool reversed, bool deflate) {
    const UInt32 count = static_cast<UInt32>(state.range(0));
    const std::string bytes = StreamFile(count, reversed, deflate);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<SDFDoc>();
        SDFDocImpl& impl = *doc->GetImpl();
        impl.GetTrailer()->Erase(Name("Info"));
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
        // Slot 0, the stream as object 1 and the dictionaries as 2 to count + 1 need count + 2
        // entries: 102 for 100 objects.
        impl.m_xref.Resize(count + 2);
        // An entry the new document already has under number 1 is released before its slot is
        // overwritten.
        if (Indirect* old = impl.m_xref.Get(1)) {
            old->ReleaseRefObj();
            delete old;
        }
        // Offset 9 is where "1 0 obj" starts, right after the 8 characters of "%PDF-1.7" and the
        // newline; a change to that header line has to be matched here.
        impl.m_xref.Set(1, new Indirect(&impl, nullptr, 9, 1, 0, Indirect::e_used));
        for (UInt32 i = 0; i < count; ++i) {
            // For a compressed entry the 1 is the number of the containing stream and i the
            // position of the object within it.
            impl.m_xref.Set(2 + i, new Indirect(&impl, nullptr, 1, 2 + i, i, Indirect::e_compressed));
        }
        state.ResumeTiming();
        // This one access to object 2 is all that is timed; the setup above and the destruction
        // below run with the clock stopped.
        benchmark::DoNotOptimize(impl.m_xref.Get(2)->GetRefObj());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_ObjStmLoadInOrder(benchmark::State& state) { LoadAll(state, false, false); }
void BM_ObjStmLoadReversed(benchmark::State& state) { LoadAll(state, true, false); }
void BM_ObjStmLoadFlate(benchmark::State& state) { LoadAll(state, false, true); }
void BM_ObjStmLoadFlateReversed(benchmark::State& state) { LoadAll(state, true, true); }
BENCHMARK(BM_ObjStmLoadInOrder)->Arg(100)->Arg(5000);
BENCHMARK(BM_ObjStmLoadReversed)->Arg(100)->Arg(5000);
BENCHMARK(BM_ObjStmLoadFlate)->Arg(100)->Arg(5000);
BENCHMARK(BM_ObjStmLoadFlateReversed)->Arg(100)->Arg(5000);

}  // namespace
