#include "Layout/Style/StyledShaping.h"

#include <algorithm>
#include <cmath>

#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

FeatureMask StyleFeatureMask(const iTextStyle& style, Int32 layout_mode) {
    FeatureMask mask;
    if (layout_mode == 1) {
        for (UInt32 f : {e_feature_kern, e_feature_liga, e_feature_dlig, e_feature_calt, e_feature_clig,
                         e_feature_hlig})
            mask.Disable(f);
    }
    mask.Disable(e_feature_smcp);
    auto set = [&mask](UInt32 feature, bool on) {
        if (on) mask.Enable(feature);
        else mask.Disable(feature);
    };
    set(e_feature_liga, style.GetStandardLigatures());
    set(e_feature_hlig, style.GetHistoricalLigatures());
    set(e_feature_clig, style.GetContextualLigatures());
    set(e_feature_dlig, style.GetDiscretionaryLigatures());
    set(e_feature_kern, style.GetKerning());
    return mask;
}

Int32 BreakMarkerWidth(double label_pt, bool has_label, double min_width_pt) {
    const double e = has_label ? 4.5 + label_pt : 4.5;
    const double w = std::max(min_width_pt, e);
    const double units = std::nearbyint(40.0 * w);
    // A width from untrusted sizes is kept inside the layout's range.
    return static_cast<Int32>(std::clamp(units, 0.0, 2147483647.0));
}

}  // namespace kzr::Layout
