// Writing the markup of one large fixed page: 100,000 paths (filled and
// stroked, with abbreviated data) and 10,000 glyph runs with indices and
// text, into memory, and the same page read back by the reader. Reports the
// markup written and read per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XPS/Brush.h"
#include "XPS/FixedPage.h"
#include "XPS/Package.h"
#include "XPS/PageReader.h"
#include "XPS/TextHelpers.h"
#include "XPS/XPSContext.h"
#include "ZIP/PartsMergerFilter.h"

namespace {

using namespace kzr;
using namespace kzr::xps;

// A colour written as an attribute value.
class ColorBrush : public Brush {
public:
    int GetResourceType() const override { return e_SolidColorBrush; }
    int GetBrushType() const override { return e_SolidColor; }
    std::unique_ptr<ResourceElement> Clone() const override { return std::make_unique<ColorBrush>(*this); }
    void Write(XPSContext&, Filters::FilterWriter& out) const override {
        out.WriteStringRef("<SolidColorBrush Color=\"#FF102030\"/>\n");
    }
    // Writes the same colour as Write does, but as a bare value with its own quotation marks, so
    // whoever calls it must not add quotes around it.
    void WriteReference(XPSContext&, Filters::FilterWriter& out) const override {
        out.WriteStringRef("\"#FF102030\"");
    }
    bool IsReferenceable(const XPSContext&) const override { return true; }
};

// A package of one part, the page.
class PagePart : public opc::iPackage, public opc::iPackagePart {
public:
    explicit PagePart(const std::string& markup) : m_markup(markup) {}
    // Any name finds this one part, so the URI that the read benchmark passes is arbitrary.
    const opc::iPackagePart* FindPart(StringRef) const override { return this; }
    // Each call returns a new filter over the same bytes, so every opening reads the markup from
    // its start.
    Filters::FilterPtr OpenPart(const opc::iPackagePart&) const override {
        return std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(m_markup.data()),
                                                            m_markup.size());
    }

private:
    // A reference, not a copy: the string must outlive the package that owns this part. The read
    // benchmark declares its markup before the timing loop for that reason.
    const std::string& m_markup;
};

// Writes the whole page into memory and returns the byte count that memory then reports. The read
// benchmark sizes its string by this result.
UInt64 WritePage(XPSContext& context, ElementFactory& factory, const std::vector<GlyphIndexEntry>& run,
                 const UString& text, Filters::MemoryFilter& memory) {
    Filters::FilterWriter out(&memory);
    ColorBrush brush;
    WriteXMLDeclaration(out);
    FixedPageHeader header("en-US", 816, 1056);
    header.WriteStart(context, out);
    for (int i = 0; i < 100000; ++i) {
        // Paths fill a grid of 400 columns and 250 rows that stays inside the 816 by 1056 page.
        // For example, i = 401 gives column 1, row 1, so x = 2.04 and y = 4.2; the last row starts
        // at 1045.8 and its curve ends at 1048.925.
        const double x = (i % 400) * 2.04;
        const double y = (i / 400) * 4.2;
        // The path data builder is shared by all iterations, so it is emptied before the next
        // figure is begun.
        factory.Clear();
        factory.MoveTo(false, x, y);
        factory.LineTo(false, x + 1.5, y + 0.25);
        factory.CurveTo(false, x + 2, y + 1, x + 1.75, y + 2.5, x, y + 3.125);
        factory.ClosePath();
        Path& path = factory.GetPath();
        path.SetPathData(&factory.GetPathDataBuilder());
        path.SetFill(&brush);
        // Every fourth path is stroked as well as filled, 25,000 of the 100,000.
        if (i % 4 == 0) {
            path.SetStroke(&brush);
            path.SetStrokeThickness(0.5);
        }
        path.Write(context, out);
    }
    for (int i = 0; i < 10000; ++i) {
        Glyphs& glyphs = factory.GetGlyphs(Glyphs::e_StandardGlyphs);
        glyphs.SetFontUri("/Documents/1/Resources/Fonts/F.odttf");
        glyphs.SetFontRenderingEmSize(1);
        // The em size is 1 and the matrix scales by 10, so the text comes out at size 10. Origins
        // form 10 columns and 1000 rows: i = 23 gives column 3, row 2, at x = 246 and y = 22.06.
        glyphs.SetRenderTransform(Common::Matrix2D(10, 0, 0, 10, 36 + (i % 10) * 70, 20 + (i / 10) * 1.03));
        glyphs.SetIndices(run);
        glyphs.SetText(text);
        glyphs.SetFill(&brush);
        glyphs.Write(context, out);
    }
    header.WriteEnd(context, out);
    // Must come before the count, or bytes still held in the writer would be missing from it.
    out.Flush();
    return memory.Count();
}

std::vector<GlyphIndexEntry> GlyphRun() {
    // One entry for each of the 24 characters in the text that both benchmarks pass along with
    // this run.
    std::vector<GlyphIndexEntry> run(24);
    for (size_t k = 0; k < run.size(); ++k) {
        run[k].hasIndex = 1;
        run[k].hasAdvance = 1;
        run[k].glyphIndex = static_cast<UInt16>(36 + k);
        // Advances differ from entry to entry, from 55.61 to 78.61, so that fractional numbers are
        // formatted throughout the run.
        run[k].advance = 55.61 + k;
        // Entries 0, 7, 14 and 21 also carry a vertical offset, which gives the run both short and
        // long index entries.
        if (k % 7 == 0) run[k].vOffset = -12.5;
    }
    return run;
}

void BM_XPSWriteLargePage(benchmark::State& state) {
    XPSContext context;
    context.SetKeepSourceNames(true);
    ElementFactory factory;
    const std::vector<GlyphIndexEntry> run = GlyphRun();
    const UString text(StringRef("The quick brown fox jump"));
    UInt64 bytes = 0;
    for (auto _ : state) {
        // A new memory filter for each iteration, so the count returned covers one page only; the
        // context and the factory are reused.
        Filters::MemoryFilter memory(1 << 20, false);
        bytes += WritePage(context, factory, run, text, memory);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // The sum over all iterations divided by their number, which is the size of one page in units
    // of 10^6 bytes.
    state.counters["markup_MB"] = static_cast<double>(bytes) / state.iterations() / 1e6;
}
BENCHMARK(BM_XPSWriteLargePage)->Unit(benchmark::kMillisecond);

// The same page read back into elements by the reader (markup per second).
void BM_XPSReadLargePage(benchmark::State& state) {
    XPSContext context;
    context.SetKeepSourceNames(true);
    ElementFactory factory;
    Filters::MemoryFilter memory(1 << 20, false);
    const UInt64 size = WritePage(context, factory, GlyphRun(), UString(StringRef("The quick brown fox jump")), memory);
    // The filter was written to until now; it is switched to input before a reader is put on it.
    memory.SetAsInputFilter();
    // Exactly as long as the page written, so no padding follows the closing tag when the markup
    // is parsed.
    std::string markup(size, '\0');
    Filters::FilterReader reader(&memory);
    reader.Read(reinterpret_cast<unsigned char*>(markup.data()), size);
    UInt64 bytes = 0;
    std::size_t elements = 0;
    for (auto _ : state) {
        // Building the package is timed together with the reading; writing the page and copying it
        // to the string happen before the loop.
        Package package(std::make_unique<PagePart>(markup));
        elements = ReadFixedPage(package, URI("/p.fpage"))->elements.size();
        bytes += size;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["markup_MB"] = static_cast<double>(size) / 1e6;
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_XPSReadLargePage)->Unit(benchmark::kMillisecond);

}  // namespace
