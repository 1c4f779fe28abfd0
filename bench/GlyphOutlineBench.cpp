// Resolving the codes of a page of dense CID text to glyph outlines: a
// Type0 font (Identity-H) over an embedded CIDFontType2 program (DejaVu
// Sans, fonts-dejavu-core), 3000 two-byte codes on 200 distinct glyphs.
// Each code is cut from the string with the font's CMap and its outline
// taken: through the outline cache of text rendering, cold (a new cache for
// every page) and warm (the cache already holds the page's glyphs), and
// straight from the font for every code. Reports outlines per second.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/GlyphOutline.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

const char* const kProgram = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kCodes = 3000;
constexpr int kDistinct = 200;

// A one-font PDF: object 1 the Type0 font, 2 its CIDFont, 3 the descriptor,
// 4 the program.
std::string MakePdf(const std::string& program) {
    std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H /DescendantFonts [2 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDToGIDMap /Identity"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /FontDescriptor 3 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0"
        " /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 4 0 R >>",
        "<< /Length " + std::to_string(program.size()) + " /Length1 " + std::to_string(program.size()) +
            " >>\nstream\n" + program + "\nendstream",
        "<< /Type /Catalog /Pages 6 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>"};
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t at : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 5 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

struct Page {
    std::string pdf;
    std::unique_ptr<PDF::PDFDoc> doc;
    PDF::Font font;
    std::vector<UInt8> text;

    Page() {
        std::ifstream in(kProgram, std::ios::binary);
        const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (program.empty()) return;
        pdf = MakePdf(program);
        doc = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(pdf.data()), pdf.size());
        font = PDF::Font(doc->GetSDFDoc()->GetObj(1));
        for (int i = 0; i < kCodes; ++i) {
            const int glyph = 36 + (i * 7) % kDistinct;  // Latin letters onwards
            text.push_back(static_cast<UInt8>(glyph >> 8));
            text.push_back(static_cast<UInt8>(glyph));
        }
    }
};

// Cuts the string into codes and takes each outline through cache.
std::size_t Outline(const Page& page, PDF::GlyphOutlineCache& cache) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < page.text.size();) {
        UInt32 code = 0, cid = 0;
        const int used = page.font.MapToCID(&page.text[at], static_cast<int>(page.text.size() - at), &code, &cid);
        if (used <= 0) break;
        at += static_cast<std::size_t>(used);
        n += cache.GetGlyph(page.font, code).m_valid;
    }
    return n;
}

class Library {
public:
    Library() { FT::CreateFreeTypeLibrary(UString(), nullptr); }
    ~Library() { FT::ReleaseFreeTypeLibrary(); }
};

void BM_PageOutlinesCold(benchmark::State& state) {
    Library library;
    Page page;
    if (!page.doc) return state.SkipWithError("DejaVuSans.ttf missing");
    std::size_t outlines = 0;
    for (auto _ : state) {
        PDF::GlyphOutlineCache cache(0, page.font.GetUnitsPerEm());
        outlines += Outline(page, cache);
    }
    state.counters["outlines/s"] = benchmark::Counter(static_cast<double>(outlines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageOutlinesCold)->Unit(benchmark::kMillisecond);

void BM_PageOutlinesWarm(benchmark::State& state) {
    Library library;
    Page page;
    if (!page.doc) return state.SkipWithError("DejaVuSans.ttf missing");
    PDF::GlyphOutlineCache cache(0, page.font.GetUnitsPerEm());
    Outline(page, cache);
    std::size_t outlines = 0;
    for (auto _ : state) outlines += Outline(page, cache);
    state.counters["outlines/s"] = benchmark::Counter(static_cast<double>(outlines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageOutlinesWarm)->Unit(benchmark::kMillisecond);

void BM_PageOutlinesUncached(benchmark::State& state) {
    Library library;
    Page page;
    if (!page.doc) return state.SkipWithError("DejaVuSans.ttf missing");
    std::vector<UInt8> oprs;
    std::vector<double> points;
    std::size_t outlines = 0;
    for (auto _ : state) {
        for (std::size_t at = 0; at < page.text.size();) {
            UInt32 code = 0, cid = 0;
            const int used =
                page.font.MapToCID(&page.text[at], static_cast<int>(page.text.size() - at), &code, &cid);
            if (used <= 0) break;
            at += static_cast<std::size_t>(used);
            outlines += page.font.GetGlyphPath(code, oprs, points, false, nullptr, false, nullptr);
        }
    }
    state.counters["outlines/s"] = benchmark::Counter(static_cast<double>(outlines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageOutlinesUncached)->Unit(benchmark::kMillisecond);

}  // namespace
