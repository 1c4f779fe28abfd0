// Content writing: 100,000 path elements written into a new stream (uncompressed, so the figure is the writer's own), reported
// as MB/s of content produced.
#include <benchmark/benchmark.h>

#include <string>

#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

const char kDoc[] =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 "
    ">>\nendobj\ntrailer\n<< /Size 3 /Root 1 0 R >>\n";

void BM_WritePaths(benchmark::State& state) {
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
        for (int i = 0; i < 100000; ++i) writer.WriteElement(path);
        bytes += writer.GetWrittenBytes().size();
        writer.End();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WritePaths)->Unit(benchmark::kMillisecond);

}  // namespace
