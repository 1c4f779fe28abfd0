// Writing objects in PDF syntax: a page-like dictionary, a long array of
// numbers (the number formatting) and strings and names that need escapes
// (the run-wise writing), into a sink that discards the bytes.
#include <string>

#include <benchmark/benchmark.h>

#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// An output filter that drops every full buffer.
class NullSink : public Filters::BufFilter {
public:
    NullSink() : BufFilter(nullptr, 4096, false) {}
    const char* GetName() const override { return "NullSink"; }
    void Flush() override { m_size = Process(); }
    // Adds the bytes pending between mp_buf_begin and mp_begin to the total before rewinding
    // mp_begin; in the other order the difference would be zero. The returned full capacity is
    // what Flush stores in m_size.
    UInt64 Process() override {
        m_written += static_cast<UInt64>(mp_begin - mp_buf_begin);
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    UInt64 m_written = 0;
};

// One sink serves the whole run, so m_written adds up over the iterations, which is the total
// SetBytesProcessed expects. The flush inside the loop makes each iteration pay for its own last,
// partly filled buffer.
void WriteLoop(benchmark::State& state, const Obj& obj) {
    NullSink sink;
    for (auto _ : state) {
        Filters::FilterWriter writer(&sink);
        obj.Write(writer, nullptr);
        writer.Flush();
    }
    state.SetBytesProcessed(static_cast<Int64>(sink.m_written));
}

void BM_WritePageDict(benchmark::State& state) {
    Dict page;
    page.Put(Name("Type"), new Name("Page"));
    auto* box = new Array();
    for (double v : {0.0, 0.0, 612.0, 792.0}) box->PushBack(new Number(v));
    page.Put(Name("MediaBox"), box);
    auto* resources = new Dict();
    auto* fonts = new Dict();
    for (int i = 0; i < 8; ++i) fonts->Put(Name("F" + std::to_string(i)), new Name("Helvetica"));
    resources->Put(Name("Font"), fonts);
    page.Put(Name("Resources"), resources);
    page.Put(Name("Rotate"), new Number(90));
    WriteLoop(state, page);
}
BENCHMARK(BM_WritePageDict);

void BM_WriteNumberArray(benchmark::State& state) {
    Array numbers;
    // Even indexes give whole values and odd ones fractions: 0, 0.731, 2, 2.193. Both branches
    // convert to double, so the same Number constructor is used throughout.
    for (int i = 0; i < 1000; ++i) numbers.PushBack(new Number(i % 2 ? i * 0.731 : i));
    WriteLoop(state, numbers);
}
BENCHMARK(BM_WriteNumberArray);

void BM_WriteStrings(benchmark::State& state) {
    std::string plain(4096, 'x');
    std::string binary(4096, '\0');
    // 37 is odd, so each stretch of 256 indexes yields every byte value once, 16 times over in
    // 4096 bytes; i = 7 gives 259, stored as 3.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37);
    Array strings;
    strings.PushBack(new Str(reinterpret_cast<const UInt8*>(plain.data()), 4096));
    // The length is passed explicitly because the data holds zero bytes, the first at index 0.
    strings.PushBack(new Str(reinterpret_cast<const UInt8*>(binary.data()), 4096));
    strings.PushBack(new Name("A name with blanks and #(delimiters)"));
    WriteLoop(state, strings);
}
BENCHMARK(BM_WriteStrings);

}  // namespace
