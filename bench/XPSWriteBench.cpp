// Writing the markup of one large fixed page: 100,000 paths (filled and
// stroked, with abbreviated data) and 10,000 glyph runs with indices and
// text, into memory. Reports the markup written per second.
#include <benchmark/benchmark.h>

#include <memory>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XPS/Brush.h"
#include "XPS/FixedPage.h"
#include "XPS/TextHelpers.h"
#include "XPS/XPSContext.h"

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
    void WriteReference(XPSContext&, Filters::FilterWriter& out) const override {
        out.WriteStringRef("\"#FF102030\"");
    }
    bool IsReferenceable(const XPSContext&) const override { return true; }
};

UInt64 WritePage(XPSContext& context, ElementFactory& factory, const std::vector<GlyphIndexEntry>& run,
                 const UString& text) {
    Filters::MemoryFilter memory(1 << 20, false);
    Filters::FilterWriter out(&memory);
    ColorBrush brush;
    WriteXMLDeclaration(out);
    FixedPageHeader header("en-US", 816, 1056);
    header.WriteStart(context, out);
    for (int i = 0; i < 100000; ++i) {
        const double x = (i % 400) * 2.04;
        const double y = (i / 400) * 4.2;
        factory.Clear();
        factory.MoveTo(false, x, y);
        factory.LineTo(false, x + 1.5, y + 0.25);
        factory.CurveTo(false, x + 2, y + 1, x + 1.75, y + 2.5, x, y + 3.125);
        factory.ClosePath();
        Path& path = factory.GetPath();
        path.SetPathData(&factory.GetPathDataBuilder());
        path.SetFill(&brush);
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
        glyphs.SetRenderTransform(Common::Matrix2D(10, 0, 0, 10, 36 + (i % 10) * 70, 20 + (i / 10) * 1.03));
        glyphs.SetIndices(run);
        glyphs.SetText(text);
        glyphs.SetFill(&brush);
        glyphs.Write(context, out);
    }
    header.WriteEnd(context, out);
    out.Flush();
    return memory.Count();
}

void BM_XPSWriteLargePage(benchmark::State& state) {
    XPSContext context;
    context.SetKeepSourceNames(true);
    ElementFactory factory;
    std::vector<GlyphIndexEntry> run(24);
    for (size_t k = 0; k < run.size(); ++k) {
        run[k].hasIndex = 1;
        run[k].hasAdvance = 1;
        run[k].glyphIndex = static_cast<UInt16>(36 + k);
        run[k].advance = 55.61 + k;
        if (k % 7 == 0) run[k].vOffset = -12.5;
    }
    const UString text(StringRef("The quick brown fox jump"));
    UInt64 bytes = 0;
    for (auto _ : state) bytes += WritePage(context, factory, run, text);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["markup_MB"] = static_cast<double>(bytes) / state.iterations() / 1e6;
}
BENCHMARK(BM_XPSWriteLargePage)->Unit(benchmark::kMillisecond);

}  // namespace
