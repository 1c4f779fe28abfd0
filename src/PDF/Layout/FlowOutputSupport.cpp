#include "PDF/Layout/FlowOutputSupport.h"

#include "PDF/Content/GState.h"

namespace kzr::PDF {

Common::Matrix2D PlaceImageMatrix(double p0x, double p0y, double sx, double sy, double p1x, double p1y,
                                  const Common::Matrix2D& m) noexcept {
    // The scale after the shift by -(p1 - p0) / s is the scale followed by
    // a shift of -(p1 - p0): written so, the scale is never divided by.
    const Common::Matrix2D scaled(sx, 0.0, 0.0, sy, -(p1x - p0x), -(p1y - p0y));
    return Common::Matrix2D(1.0, 0.0, 0.0, 1.0, p1x, p1y) * m * scaled;
}

int LayoutBlendMode(Int32 kind) noexcept {
    static const int kModes[] = {GState::e_bl_multiply,    GState::e_bl_screen,      GState::e_bl_overlay,
                                 GState::e_bl_darken,      GState::e_bl_lighten,     GState::e_bl_color_dodge,
                                 GState::e_bl_color_burn, GState::e_bl_hard_light};
    return kind >= 2 && kind <= 9 ? kModes[kind - 2] : -1;
}

void SetLayoutBlendMode(GState& gs, Int32 kind) {
    const int mode = LayoutBlendMode(kind);
    if (mode >= 0) gs.SetBlendMode(mode);
}

}  // namespace kzr::PDF
