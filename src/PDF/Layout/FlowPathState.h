#pragma once
// The drawing state of FlowToPDFStream's path area and its clip and
// transform scopes; shared by the stream's page and path sources only.
#include <memory>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Style/GradientFill.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Layout/LayoutClipPath.h"

namespace kzr::PDF {

struct FlowToPDFStream::PathState {
    double m_line_width = 0.0;
    double m_start_x = 0.0;
    double m_start_y = 0.0;
    // Nothing is stroked until a stroke colour is set: a fill alone draws
    // no outline, as in the bitmap output of the same stream.
    UInt32 m_stroke_color = 0;
    UInt32 m_fill_color = 0;
    bool m_even_odd = false;  // the fill rule; non-zero until set
    double m_miter_limit = 0.0;
    Int32 m_blend_mode = 1;
    bool m_path_open = false;
    Int32 m_line_cap = 0;
    Int32 m_line_join = 1;
    std::vector<double> m_dash;
    bool m_close_pending = false;
    double m_gradient_origin_x = 0.0;
    double m_gradient_origin_y = 0.0;
    std::unique_ptr<Layout::GradientFill> m_fill_gradient;
    std::unique_ptr<Layout::GradientFill> m_stroke_gradient;
    // The path being written carries a soft mask in the builder's state.
    bool m_mask_set = false;
    // The builder's current point is not the pen (after a rectangle).
    bool m_off_pen = false;
    // Patterns and mask made for the gradients as they stand (null: none
    // yet); a new gradient drops them.
    SDF::Obj* m_fill_pattern = nullptr;
    SDF::Obj* m_stroke_pattern = nullptr;
    // The transformation each pattern was made under.
    Common::Matrix2D m_fill_pattern_space;
    Common::Matrix2D m_stroke_pattern_space;
};

// One open clip or transform scope. A clip whose path had no elements wrote
// no q and has no Q to write; every scope that wrote a q is closed with a Q.
struct FlowToPDFStream::Scope {
    enum Kind { eClip, eTransform };
    Kind m_kind = eClip;
    std::string m_name;
    bool m_wrote_save = false;
    std::unique_ptr<ClippingPath> m_clip;
};

}  // namespace kzr::PDF
