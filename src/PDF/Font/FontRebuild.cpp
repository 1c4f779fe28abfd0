#include "PDF/Font/FontRebuild.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/TType/OpenTypeCreator.h"

namespace kzr::PDF {
namespace {

// Outlines reaching past this many units are brought to fewer units per em,
// keeping every coordinate and difference within the 16-bit integer part
// of charstring numbers.
constexpr double kMaxOutlineUnits = 10000;

// Outlines kept between the scale pass and the rebuild; past this many bytes
// the rest are read a second time instead.
constexpr std::size_t kMaxKeptOutlineBytes = std::size_t(32) << 20;

struct Scale {
    UInt16 target_units;
    double width_scale;
    double notdef_width;
};

Scale ChooseScale(double m, UInt16 u) {
    if (m <= kMaxOutlineUnits) return {u, u / 1000.0, u / 1000.0 * 800};
    const int h = static_cast<int>(std::trunc(kMaxOutlineUnits / m / 100 * u));
    if (h <= 0) return {100, 0.1, 80};
    const UInt16 target = static_cast<UInt16>(100 * h);
    if (target <= 1000) return {target, target / 1000.0, target / 1000.0 * 800};
    return {1000, 1, 800};
}

// A glyph's outline as read once for both the scale and the rebuild; empty
// when the font has none for the code.
struct GlyphOutline {
    bool kept = false;  // read in the scale pass and still held
    std::vector<UInt8> oprs;
    std::vector<double> points;
};

double MaxMagnitude(const std::vector<double>& points, double m) {
    // Outlines point y down, so the tallest glyphs reach far into negative
    // values.
    for (double v : points) {
        const double a = std::fabs(v);
        if (a > m) m = a;
    }
    return m;
}

using OutlineMap = std::unordered_map<UInt32, GlyphOutline>;

// Reads the outline of code into g, empty when the font has none.
bool ReadOutline(const Font& font, UInt32 code, GlyphOutline& g) {
    g.oprs.clear();
    g.points.clear();
    if (font.GetGlyphPath(code, g.oprs, g.points, nullptr, false)) return true;
    g.oprs.clear();
    g.points.clear();
    return false;
}

// The largest coordinate magnitude over the outlines of the codes in
// `in_set`. With `keep`, each outline is read once and kept (up to
// kMaxKeptOutlineBytes) for the rebuild to reuse.
double ScanOutlines(const Font& font, const std::vector<UInt32>& codes, const std::map<UInt32, UInt16>& in_set,
                    OutlineMap* keep) {
    GlyphOutline scratch;
    std::size_t kept_bytes = 0;
    double m = 0;
    for (UInt32 code : codes) {
        if (in_set.find(code) == in_set.end()) continue;
        GlyphOutline* g = &scratch;
        if (keep) {
            if (keep->count(code)) continue;
            g = &(*keep)[code];
        }
        if (ReadOutline(font, code, *g)) m = MaxMagnitude(g->points, m);
        if (!keep) continue;
        kept_bytes += g->oprs.size() + g->points.size() * sizeof(double);
        g->kept = kept_bytes <= kMaxKeptOutlineBytes;
        if (!g->kept) {
            g->oprs = {};
            g->points = {};
        }
    }
    return m;
}

}  // namespace

double GetMaxOutlineCoordinate(const Font& font, const std::vector<UInt32>& codes,
                               const std::map<UInt32, UInt16>& in_set) {
    return ScanOutlines(font, codes, in_set, nullptr);
}

Filters::Filter* RebuildFontFromOutlines(std::unique_ptr<Filters::Filter>& out, CFF::OpenTypeCreator& creator,
                                         SDF::Obj* font_dict, const FontRebuildSource& source,
                                         Int32 operator_budget) {
    Font font(font_dict);
    UInt16 units = font.GetUnitsPerEm();
    if (units == 0) units = 1000;
    // Each outline is read once: the largest coordinate decides the scale
    // before the first glyph is added.
    OutlineMap outlines;
    const double m = ScanOutlines(font, source.used_codes, source.new_codes, &outlines);
    const Scale scale = ChooseScale(m, units);
    creator.Reset();
    creator.SetSourceUnitsPerEm(units);
    creator.SetTargetUnitsPerEm(scale.target_units);
    creator.SetOperatorBudget(operator_budget);
    const UInt8* data = nullptr;
    UInt32 size = 0;
    try {
        std::vector<UInt8> oprs;
        std::vector<double> points;
        creator.AddGlyph(0xFFFD, oprs, points, scale.notdef_width);
        for (UInt32 code : source.used_codes) {
            auto it = source.new_codes.find(code);
            if (it == source.new_codes.end()) continue;
            GlyphOutline& g = outlines[code];
            if (!g.kept) ReadOutline(font, code, g);
            double width = font.GetWidth(code) * scale.width_scale;
            width = std::isfinite(width) ? std::trunc(width) : 0;
            creator.AddGlyph(it->second, g.oprs, g.points, width);
            if (!g.kept) {
                g.oprs = {};
                g.points = {};
            }
        }
        const double t = scale.target_units;
        const double matrix[6] = {1 / t, 0, 0, 1 / t, 0, 0};
        const std::string family = "Generic" + std::to_string(source.number);
        const std::string ps_name = family + "-Regular";
        data = creator.CreateFont(&size, ps_name.c_str(), family.c_str(), matrix);
    } catch (...) {
        creator.Reset();
        throw;
    }
    if (!data) creator.Reset();
    out = std::make_unique<Filters::ExtBufInputFilter>(data, size);
    return out.get();
}

}  // namespace kzr::PDF
