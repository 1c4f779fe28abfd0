// Content writing into a new stream (uncompressed, so the figure is the
// writer's own), reported as MB/s of content produced: 100,000 path
// elements, and 10,000 text runs of a standard font, each on a line of its
// own so that every run is one Tj.
#include <benchmark/benchmark.h>

#include <string>

#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;

// Times the serialising half of content writing on its own: a builder holds one element at a time,
// and the writer turns it into operators on each WriteElement between Begin and End. Both
// benchmarks load this small in-memory PDF, a catalog over an empty page tree, just to have a
// document to open streams in. Each iteration opens a stream, writes its elements, adds the
// stream's size to a running total and closes it, so building the document, font and writer stays
// outside the timing.
const char kDoc[] =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 "
    ">>\nendobj\ntrailer\n<< /Size 3 /Root 1 0 R >>\n";

void BM_WritePaths(benchmark::State& state) {
    // The size leaves out the terminating NUL of the literal, so the parser is given the PDF text
    // and nothing after it.
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(kDoc), sizeof kDoc - 1);
    PDF::ElementBuilderImpl path;
    path.Reset();
    path.MoveTo(10.25, 20.5);
    path.l(100.125, 20.5);
    path.c(110, 30, 120, 40, 130.75, 50);
    path.h();
    path.f();
    PDF::ElementWriterImpl writer;
    std::size_t bytes = 0;
    for (auto _ : state) {
        writer.Begin(*doc.GetSDFDoc(), false);
        // The path is built once above and never reset here, so the same element goes out each
        // time and the loop holds no building cost.
        for (int i = 0; i < 100000; ++i) writer.WriteElement(path);
        // The size is taken while the stream is still open, after the last element and before End.
        bytes += writer.GetWrittenBytes().size();
        writer.End();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WritePaths)->Unit(benchmark::kMillisecond);

void BM_WriteTextRuns(benchmark::State& state) {
    PDF::Norvance::Initialize();
    {
        // The inner block destroys the writer, builder, font and document before Terminate runs
        // below.
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(kDoc), sizeof kDoc - 1);
        const PDF::Font font = PDF::Font::Create(*doc.GetSDFDoc(), PDF::Font::e_helvetica);
        SDF::Str text("The quick brown fox jumps over the lazy dog, 0123456789");
        PDF::ElementBuilderImpl b;
        PDF::ElementWriterImpl writer;
        std::size_t bytes = 0;
        std::size_t runs = 0;
        for (auto _ : state) {
            b.Reset();
            writer.Begin(*doc.GetSDFDoc(), false);
            b.BT();
            writer.WriteElement(b);
            b.ResetElement();
            // The font is set once, ahead of the loop. The loop calls ResetElement and not Reset,
            // so the runs count on the font outlasting ResetElement.
            b.SetFont(font, 10);
            for (int i = 0; i < 10000; ++i) {
                // Offsets add up: after 10,000 moves of -12 the text line is at y = -120,000, far
                // off any page, which is harmless as only the bytes produced are counted.
                b.Td(0, -12);
                writer.WriteElement(b);
                b.ResetElement();
                b.Tj(&text);
                writer.WriteElement(b);
                b.ResetElement();
                ++runs;
            }
            b.ET();
            writer.WriteElement(b);
            b.ResetElement();
            bytes += writer.GetWrittenBytes().size();
            writer.End();
        }
        state.SetBytesProcessed(static_cast<int64_t>(bytes));
        state.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    }
    PDF::Norvance::Terminate();
}
BENCHMARK(BM_WriteTextRuns)->Unit(benchmark::kMillisecond);

}  // namespace
