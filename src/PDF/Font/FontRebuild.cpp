#include "PDF/Font/FontRebuild.h"

#include <cmath>
#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/TType/OpenTypeCreator.h"

namespace kzr::PDF {
namespace {

// Outlines reaching past this many units are brought to fewer units per em,
// keeping every coordinate and difference within the 16-bit integer part
// of charstring numbers.
constexpr double kMaxOutlineUnits = 10000;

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

}  // namespace

double GetMaxOutlineCoordinate(const Font& font, const std::vector<UInt32>& codes,
                               const std::map<UInt32, UInt16>& in_set) {
    double m = 0;
    std::vector<UInt8> oprs;
    std::vector<double> points;
    for (UInt32 code : codes) {
        if (in_set.find(code) == in_set.end()) continue;
        oprs.clear();
        points.clear();
        if (!font.GetGlyphPath(code, oprs, points, nullptr, false)) continue;
        // Magnitudes: outlines point y down, so the tallest glyphs reach far
        // into negative values.
        for (double v : points) {
            const double a = std::fabs(v);
            if (a > m) m = a;
        }
    }
    return m;
}

Filters::Filter* RebuildFontFromOutlines(std::unique_ptr<Filters::Filter>& out, CFF::OpenTypeCreator& creator,
                                         SDF::Obj* font_dict, const FontRebuildSource& source,
                                         Int32 operator_budget) {
    Font font(font_dict);
    UInt16 units = font.GetUnitsPerEm();
    if (units == 0) units = 1000;
    const double m = GetMaxOutlineCoordinate(font, source.used_codes, source.new_codes);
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
            oprs.clear();
            points.clear();
            if (!font.GetGlyphPath(code, oprs, points, nullptr, false)) {
                oprs.clear();
                points.clear();
            }
            double width = font.GetWidth(code) * scale.width_scale;
            width = std::isfinite(width) ? std::trunc(width) : 0;
            creator.AddGlyph(it->second, oprs, points, width);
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
