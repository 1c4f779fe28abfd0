#include "PDF/Content/LevelSetup.h"

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Font/Font.h"
#include "PDF/PatternColor.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

SDF::Obj* LevelEntry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

}  // namespace

void InstallDefaultColorSpaces(ElementBuilderImpl& builder, const ContentResources& resources, const char* source,
                               const char* function) {
    struct Slot {
        const char* name;
        int components;
        int family;
    };
    static const Slot kSlots[] = {{"DefaultRGB", 3, ColorSpace::e_device_rgb},
                                  {"DefaultCMYK", 4, ColorSpace::e_device_cmyk},
                                  {"DefaultGray", 1, ColorSpace::e_device_gray}};
    for (const Slot& slot : kSlots) {
        SDF::Obj* obj = resources.FindInTop("ColorSpace", slot.name);
        if (!obj) continue;
        ColorSpace cs;
        try {
            cs = ColorSpace(obj);
            if (cs.IsEmpty() || cs.GetComponentNum() != slot.components) continue;
            if (slot.components == 3 && cs.GetType() == ColorSpace::e_lab) continue;
            if (slot.components == 1 && cs.GetType() == ColorSpace::e_indexed) continue;
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, source, function}, "Bad default color space");
            continue;
        }
        builder.SetDefaultColorSpace(slot.components, cs, obj);
        GStateImpl& gs = builder.GetGStateImpl();
        if (!gs.GetFillColorSpace().IsEmpty() && gs.GetFillColorSpace().GetType() == slot.family) {
            gs.SetFillColorSpace(cs);
        }
        if (!gs.GetStrokeColorSpace().IsEmpty() && gs.GetStrokeColorSpace().GetType() == slot.family) {
            gs.SetStrokeColorSpace(cs);
        }
    }
}

void SetFormLevel(ElementBuilderImpl& builder, Common::Matrix2D level, SDF::Obj* form, Int32 index) {
    if (SDF::Obj* matrix = LevelEntry(form, "Matrix")) {
        const Common::Matrix2D m = MatrixFromArray(matrix).matrix;
        builder.GetGStateImpl().Concat(m);
        level = level * m;
    }
    builder.SetLevel(level, 3, index);
}

void SetGroupLevel(ElementBuilderImpl& builder) {
    builder.SetLevel(builder.GetLevelMatrix(), 2, builder.GetLevelIndex());
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetStrokeAlpha(1);
    gs.SetFillAlpha(1);
    gs.SetSoftMask(nullptr);
    gs.SetBlendMode(GState::e_bl_normal);
}

void SetSoftMaskLevel(ElementBuilderImpl& builder, const GStateImpl& parent, SDF::Obj* group,
                      bool identity_level_matrix, Int32 index) {
    Common::Matrix2D level;
    if (!identity_level_matrix) {
        level = parent.GetSoftMaskMatrix() * MatrixFromArray(LevelEntry(group, "Matrix")).matrix;
    }
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetCTM(level);
    builder.SetLevel(level, 1, index);
    gs.SetFillColorSpace(parent.GetFillColorSpace());
    gs.SetFillColor(parent.GetFillColor());
    gs.SetStrokeColorSpace(parent.GetStrokeColorSpace());
    gs.SetStrokeColor(parent.GetStrokeColor());
}

PatternInUse GetPatternInUse(GState* gs, bool fill, const char* source) {
    if (!gs) Common::ReportText({"gs", __LINE__, source, "PatternBegin"}, "Failed to open a Pattern.");
    const PatternColor pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    SDF::Obj* object = pattern.GetSDFObj();
    if (!object) {
        Common::ReportText({"pattern.GetSDFObj()", __LINE__, source, "PatternBegin"}, "Failed to open a Pattern.");
    }
    return PatternInUse{pattern, object, fill ? gs->GetFillColorSpace() : gs->GetStrokeColorSpace(),
                        fill ? gs->GetFillColor() : gs->GetStrokeColor()};
}

void CopyPatternSourceState(GStateImpl& copied, const ElementBuilderImpl& source, bool group_level) {
    copied = source.GetGStateImpl();
    if (group_level) {
        copied.SetCTM(source.GetLevelMatrix());
        copied.SetStrokeAlpha(1);
        copied.SetFillAlpha(1);
        copied.SetSoftMask(nullptr);
    }
}

void SetPatternLevel(ElementBuilderImpl& builder, Common::Matrix2D level, SDF::Obj* pattern, bool reset_transform,
                     Int32 index) {
    GStateImpl& state = builder.GetGStateImpl();
    if (reset_transform) {
        state.SetCTM(Common::Matrix2D());
        state.ResetLocalTransform();
    } else {
        state.SetCTM(level);
        state.SetLocalTransform(level);
        if (SDF::Obj* matrix = LevelEntry(pattern, "Matrix")) {
            const Common::Matrix2D m = MatrixFromArray(matrix).matrix;
            state.Concat(m);
            level = level * m;
        }
    }
    builder.SetLevel(level, 0, index);
}

void SetUncoloredPatternColor(GStateImpl& state, const PatternColor& pattern, const ColorSpace& source_space,
                              const Common::ColorComponents& source_color) {
    if (pattern.GetType() != IPatternColor::e_uncolored_tiling_pattern || source_space.IsEmpty()) return;
    const ColorSpace base = source_space.GetBaseColorSpace();
    if (!base.IsEmpty()) {
        state.SetFillColorSpace(base);
        state.SetStrokeColorSpace(base);
        state.SetFillColor(source_color);
        state.SetStrokeColor(source_color);
    }
}

Common::Matrix2D Type3GlyphMatrix(const ElementBuilderImpl& parent, const Type3GlyphRecord& glyph) {
    const GStateImpl& parent_gs = parent.GetGStateImpl();
    const Common::Matrix2D font_matrix = parent_gs.GetFont().GetType3FontMatrix();
    const double size = parent_gs.GetFontSize();
    const Common::Matrix2D scale(parent_gs.GetHorizontalScale() / 100.0 * size, 0, 0, size, 0, 0);
    const Common::Matrix2D origin(1, 0, 0, 1, glyph.m_x, glyph.m_y);
    return parent.GetTextMatrix() * origin * scale * font_matrix;
}

void StrokeInFillColor(GStateImpl& gs) {
    const ColorSpace fill_cs = gs.GetFillColorSpace();
    if (!fill_cs.IsEmpty() && fill_cs.GetType() == ColorSpace::e_pattern) {
        gs.SetStrokeColorSpace(fill_cs);
        gs.SetStrokePattern(gs.GetFillPattern(), gs.GetFillColor());
    } else {
        gs.SetStrokeColorSpace(fill_cs);
        gs.SetStrokeColor(gs.GetFillColor());
    }
}

}  // namespace kzr::PDF
