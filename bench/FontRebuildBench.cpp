// Rebuilding a 2,000-glyph CID font as an OpenType font from its outlines:
// a Type0 font (Identity-H) over an embedded CIDFontType2 program (DejaVu
// Sans, fonts-dejavu-core), codes 1 to 2000 each drawn through the font,
// written as charstrings and wrapped with the sfnt tables. Once with the
// converter's operator budget (outlines of more operators are simplified)
// and once exact. Reports glyphs per second.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontRebuild.h"
#include "PDF/Font/TType/CFFGenerator.h"
#include "PDF/Font/TType/OpenTypeCreator.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

// Sets both the number of codes drawn and the factor in the reported rate. Codes equal glyph
// indices here, because the encoding and the CIDToGIDMap are both identities, so the program needs
// glyphs up to this index.
constexpr UInt32 kGlyphs = 2000;

// Objects 1 to 4 (font, CIDFont, descriptor, program) of a document
// without pages, with its cross-reference table.
std::string CIDFontDocument(const std::string& program) {
    // Position decides the object number: the first body becomes object 1. The references between
    // bodies, the trailer's /Root 5 and the later GetObj(1) all rely on this order.
    const std::string bodies[] = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Bench /Encoding /Identity-H /DescendantFonts [2 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Bench /CIDToGIDMap /Identity /CIDSystemInfo"
        " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /FontDescriptor 3 0 R >>",
        "<< /Type /FontDescriptor /FontName /Bench /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0"
        " /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 4 0 R >>",
        "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream",
        "<< /Type /Catalog /Pages 6 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
    };
    std::string pdf = "%PDF-1.7\n";
    // Seven entries are the free entry 0 and the six bodies. Adding a body means raising this
    // count and the trailer's /Size.
    std::string table = "xref\n0 7\n0000000000 65535 f \n";
    int number = 0;
    for (const std::string& body : bodies) {
        char entry[24];
        // The size before appending is the object's offset: the header has 9 bytes, so the first
        // entry reads "0000000009 00000 n". Each entry must be exactly 20 bytes including its
        // space and newline, and the 24-byte buffer leaves room for the terminator.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        table += entry;
        pdf += std::to_string(++number) + " 0 obj\n" + body + "\nendobj\n";
    }
    // Taken before the table is appended, since startxref must give the offset of the word "xref".
    const std::size_t start = pdf.size();
    return pdf + table + "trailer\n<< /Size 7 /Root 5 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

void Rebuild(benchmark::State& state, Int32 budget) {
    // Paired with a release on both ways out: the early one for a missing font and the one at the
    // end.
    FT::CreateFreeTypeLibrary(UString(), nullptr);
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (program.empty()) {
        FT::ReleaseFreeTypeLibrary();
        return state.SkipWithError("DejaVuSans.ttf missing");
    }
    const std::string pdf = CIDFontDocument(program);
    {
        // The inner block ends the lives of the document, creator and rebuilt font before the
        // FreeType library is released. The PDF bytes are declared outside it and outlive the
        // document.
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size());
        SDF::Obj* dict = doc.GetSDFDoc()->GetObj(1);
        PDF::FontRebuildSource source;
        source.number = 1;
        // Starts at 1, leaving out glyph 0, the missing-glyph shape; the inclusive bound gives
        // exactly 2000 codes. Each code maps to itself, so nothing is renumbered.
        for (UInt32 code = 1; code <= kGlyphs; ++code) {
            source.used_codes.push_back(code);
            source.new_codes.emplace(code, static_cast<UInt16>(code));
        }
        CFF::OpenTypeCreator creator;
        // Declared outside the loop so that the font from the last iteration remains to be
        // measured afterwards.
        std::unique_ptr<Filters::Filter> out;
        for (auto _ : state) {
            PDF::RebuildFontFromOutlines(out, creator, dict, source, budget);
            benchmark::DoNotOptimize(out.get());
        }
        // Reading the font through to count its bytes comes after the loop and adds nothing to the
        // timing.
        Filters::FilterReader reader(out.get());
        unsigned char chunk[4096];
        std::size_t bytes = 0;
        while (const UInt64 n = reader.Read(chunk, sizeof chunk)) bytes += n;
        // kIsRate divides by the elapsed time: 10 iterations in one second report 20,000 glyphs
        // per second.
        state.counters["glyphs/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kGlyphs, benchmark::Counter::kIsRate);
        // A plain value, not a rate; it shows what the operator budget does to the font's size
        // compared with the exact run.
        state.counters["font bytes"] = static_cast<double>(bytes);
    }
    FT::ReleaseFreeTypeLibrary();
}

void BM_RebuildCIDFontWithBudget(benchmark::State& state) { Rebuild(state, PDF::kRebuiltGlyphOperatorBudget); }
BENCHMARK(BM_RebuildCIDFontWithBudget)->Unit(benchmark::kMillisecond);

void BM_RebuildCIDFontExact(benchmark::State& state) { Rebuild(state, CFF::CFFGenerator::kNoSimplification); }
BENCHMARK(BM_RebuildCIDFontExact)->Unit(benchmark::kMillisecond);

}  // namespace
