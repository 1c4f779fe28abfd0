#pragma once
// Glyph outlines decomposed by FreeType on its own, independently of the
// font layer's capture, in the same path form: one move a contour, a close
// before every contour after the first and one at the end, quadratic
// segments kept, y negated and every coordinate multiplied by a scale.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

#include "Common/Types.h"

namespace kzr::PDF::testing {

struct Outline {
    std::vector<UInt8> ops;
    std::vector<double> points;
    // FreeType loaded and walked the glyph.
    bool loaded = false;
};

namespace detail {
struct Decomposer {
    Outline* out;
    double scale;
    void Add(const FT_Vector* v) {
        out->points.push_back(v->x * scale);
        out->points.push_back(-v->y * scale);
    }
};
}  // namespace detail

// The outline of glyph with load flags; a glyph FreeType cannot load or
// walk comes back with loaded false.
inline Outline ReferenceOutline(FT_Face face, FT_UInt glyph, FT_Int32 flags, double scale) {
    Outline out;
    if (FT_Load_Glyph(face, glyph, flags) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
    detail::Decomposer d{&out, scale};
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        auto* self = static_cast<detail::Decomposer*>(u);
        if (!self->out->ops.empty()) self->out->ops.push_back(6);
        self->out->ops.push_back(1);
        self->Add(to);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        auto* self = static_cast<detail::Decomposer*>(u);
        self->out->ops.push_back(2);
        self->Add(to);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
        auto* self = static_cast<detail::Decomposer*>(u);
        self->out->ops.push_back(4);
        self->Add(c);
        self->Add(to);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        auto* self = static_cast<detail::Decomposer*>(u);
        self->out->ops.push_back(3);
        self->Add(c1);
        self->Add(c2);
        self->Add(to);
        return 0;
    };
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &d) != 0) return out;
    out.ops.push_back(6);
    out.loaded = true;
    return out;
}

}  // namespace kzr::PDF::testing
