// Reading cross-reference sections: a classic table and an uncompressed
// cross-reference stream of n entries, parsed into a fresh document's table
// (the document's construction is not timed).
#include <cstdio>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Filters/ExtBufInputFilter.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefParser.h"

namespace {

using namespace kzr;
using namespace kzr::SDF;

// n objects "k 0 obj k endobj", then the table or stream naming them.
std::string MakeFile(int n, bool stream) {
    // The second line is a comment of bytes above 127, the usual PDF sign that a file holds binary
    // data.
    std::string bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::string entries;
    char line[64];
    std::string data;
    // Object 0 is the head of the free list and has no body, so n entries need only n - 1 objects.
    for (int k = 1; k < n; ++k) {
        // The offset is taken before the object is appended. The header is 15 bytes long, so
        // object 1 gets the entry "0000000015 00000 n".
        const std::size_t at = bytes.size();
        bytes += std::to_string(k) + " 0 obj " + std::to_string(k) + " endobj\n";
        // Classic entries have a fixed width of 20 bytes, counting the two of the line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", at);
        entries += line;
        // The same entry in binary, with field widths 1, 4 and 1: type 1, the offset with its high
        // byte first, generation 0. Offset 15 becomes 01 00 00 00 0F 00.
        data.push_back(1);
        for (int b = 3; b >= 0; --b) data.push_back(static_cast<char>((at >> (8 * b)) & 0xFF));
        data.push_back(0);
    }
    const std::size_t xref = bytes.size();
    if (stream) {
        // The free entry of object 0. The length is given explicitly because a string built from
        // the literal alone would end at its first zero byte.
        std::string zero("\0\0\0\0\0\0", 6);
        // The stream is itself object n, hence a Size of n + 1, while Index covers only objects 0
        // to n - 1.
        bytes += std::to_string(n) + " 0 obj\n<</Type/XRef/W[1 4 1]/Size " + std::to_string(n + 1) + "/Index[0 " +
                 std::to_string(n) + "]/Length " + std::to_string(data.size() + 6) + ">>\nstream\n" + zero + data +
                 "\nendstream\nendobj\n";
    } else {
        bytes += "xref\n0 " + std::to_string(n) + "\n0000000000 65535 f\r\n" + entries + "trailer\n<</Size " +
                 std::to_string(n) + ">>\n";
    }
    bytes += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return bytes;
}

void Run(benchmark::State& state, bool stream) {
    const int n = static_cast<int>(state.range(0));
    const std::string bytes = MakeFile(n, stream);
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<SDFDoc>();
        SDFDocImpl& impl = *doc->GetImpl();
        // Empties the table of the new document, so that the size read after parsing comes from
        // this file's entries.
        impl.m_xref.Clear();
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        state.ResumeTiming();
        XRefParser parser(&impl, impl.m_source.m_input.get());
        parser.Parse();
        benchmark::DoNotOptimize(impl.m_xref.size());
        // Destroying the document is kept out of the measured time too.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_XRefClassicTable(benchmark::State& state) { Run(state, false); }
void BM_XRefStream(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_XRefClassicTable)->Arg(1000)->Arg(100000);
BENCHMARK(BM_XRefStream)->Arg(1000)->Arg(100000);

}  // namespace
