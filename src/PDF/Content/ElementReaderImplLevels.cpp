// The nested levels of the content reader: forms, transparency groups, soft
// masks, tiling patterns and Type 3 glyphs, each opened on the element that
// names it and closed by End.
#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PatternColor.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/ElementReaderImpl";

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

}  // namespace

void ElementReaderImpl::FormBegin() {
    if (!(mp_element && mp_element->IsReady() && mp_element->GetType() == Element::e_form &&
          mp_element->GetXObject())) {
        Common::ReportText({"mp_element && mp_element->ElementReady() && mp_element->GetType()==Element::e_form && "
                            "mp_element->GetXObject()",
                            __LINE__, kSourceFile, "FormBegin"},
                           "Failed to open a Form XObject");
    }
    SDF::Obj* form = mp_element->GetXObject();
    ElementBuilderImpl* parent = mp_element;
    DetachInput();
    m_resources.PushResources(Entry(form, "Resources"));
    const bool recursive = IsOpen(form);
    ElementBuilderImpl& builder =
        OpenLevel(&parent->GetGStateImpl(), FindStructParentTree(form), recursive ? nullptr : form);
    Common::Matrix2D level = m_depth >= 2 ? parent->GetCTM() : Common::Matrix2D();
    if (SDF::Obj* matrix = Entry(form, "Matrix")) {
        const Common::Matrix2D m = MatrixFromArray(matrix).matrix;
        builder.GetGStateImpl().Concat(m);
        level = level * m;
    }
    builder.SetLevel(level, 3, m_depth - 2);
    m_matrices.back() = m_matrices[m_matrices.size() - 2];
    StartLevelContent(form);
}

void ElementReaderImpl::GroupBegin() {
    FormBegin();
    ElementBuilderImpl& builder = *m_levels[static_cast<std::size_t>(m_depth - 1)];
    builder.SetLevel(builder.GetLevelMatrix(), 2, builder.GetLevelIndex());
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetStrokeAlpha(1);
    gs.SetFillAlpha(1);
    gs.SetSoftMask(nullptr);
    gs.SetBlendMode(GState::e_bl_normal);
}

void ElementReaderImpl::SoftMaskBegin(bool identity_level_matrix) {
    if (!(mp_element && mp_element->IsReady())) {
        Common::ReportText({"mp_element && mp_element->ElementReady()", __LINE__, kSourceFile, "SoftMaskBegin"},
                           "Bad stream");
    }
    const GStateImpl& parent_gs = mp_element->GetGStateImpl();
    const SoftMask* smask = parent_gs.GetSoftMask();
    if (!smask) Common::ReportText({"smask", __LINE__, kSourceFile, "SoftMaskBegin"}, "Failed to open a Soft Mask.");
    SDF::Obj* group = smask->GetGroupForm();
    SDF::Obj* mask_dict = smask->GetSDFObj();
    // The parent's state is copied below: keep it out of the new builder's way.
    const GStateImpl parent_copy = parent_gs;
    DetachInput();
    m_resources.PushResources(Entry(group, "Resources"));
    const bool recursive = IsOpen(mask_dict) || IsOpen(group);
    ElementBuilderImpl& builder = OpenLevel(nullptr, FindStructParentTree(group), recursive ? nullptr : mask_dict);
    Common::Matrix2D level;
    if (!identity_level_matrix) level = parent_copy.GetSoftMaskMatrix() * MatrixFromArray(Entry(group, "Matrix")).matrix;
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetCTM(level);
    builder.SetLevel(level, 1, m_depth - 2);
    gs.SetFillColorSpace(parent_copy.GetFillColorSpace());
    gs.SetFillColor(parent_copy.GetFillColor());
    gs.SetStrokeColorSpace(parent_copy.GetStrokeColorSpace());
    gs.SetStrokeColor(parent_copy.GetStrokeColor());
    m_matrices.back() = m_matrices[m_matrices.size() - 2];
    StartLevelContent(group);
}

void ElementReaderImpl::PatternBegin(GState* gs, bool fill, bool reset_transform) {
    if (!gs) Common::ReportText({"gs", __LINE__, kSourceFile, "PatternBegin"}, "Failed to open a Pattern.");
    const PatternColor pattern = fill ? gs->GetFillPattern() : gs->GetStrokePattern();
    SDF::Obj* object = pattern.GetSDFObj();
    if (!object) {
        Common::ReportText({"pattern.GetSDFObj()", __LINE__, kSourceFile, "PatternBegin"}, "Failed to open a Pattern.");
    }
    // What the source state gives the new level, taken before any builder is reset.
    const ColorSpace source_space = fill ? gs->GetFillColorSpace() : gs->GetStrokeColorSpace();
    const Common::ColorComponents source_color = fill ? gs->GetFillColor() : gs->GetStrokeColor();

    DetachInput();
    m_resources.PushResources(Entry(object, "Resources"));

    Int32 h = pattern.GetDisplistId();
    if (h < 0 || h >= m_depth) {
        Common::Warn({"false", __LINE__, kSourceFile, "PatternBegin"}, "Bad disp list nesting");
        h = 0;
    }
    PatternSource source;
    if (h != 0 && m_depth >= 2) source = FindPatternSource(h);

    const GStateImpl* copy = nullptr;
    GStateImpl copied;
    if (source.state >= 0 && source.matrix < 0) {
        copied = m_levels[static_cast<std::size_t>(source.state)]->GetGStateImpl();
        if (m_levels[static_cast<std::size_t>(h)]->GetLevelKind() == 2) {
            copied.SetCTM(m_levels[static_cast<std::size_t>(source.state)]->GetLevelMatrix());
            copied.SetStrokeAlpha(1);
            copied.SetFillAlpha(1);
            copied.SetSoftMask(nullptr);
        }
        copy = &copied;
    }
    const Common::Matrix2D pattern_level = m_levels[static_cast<std::size_t>(h)]->GetLevelMatrix();
    const Common::Matrix2D matrix_source =
        source.matrix >= 0 ? m_levels[static_cast<std::size_t>(source.matrix)]->GetLevelMatrix() : Common::Matrix2D();
    const bool recursive = IsOpen(object);
    ElementBuilderImpl& builder = OpenLevel(copy, nullptr, recursive ? nullptr : object);
    GStateImpl& state = builder.GetGStateImpl();
    if (source.matrix >= 0) state.SetCTM(matrix_source);
    m_matrices.back() = m_matrices[static_cast<std::size_t>(h)];

    Common::Matrix2D level = pattern_level;
    if (reset_transform) {
        state.SetCTM(Common::Matrix2D());
        state.ResetLocalTransform();
    } else {
        state.SetCTM(level);
        state.SetLocalTransform(level);
        if (SDF::Obj* matrix = Entry(object, "Matrix")) {
            const Common::Matrix2D m = MatrixFromArray(matrix).matrix;
            state.Concat(m);
            level = level * m;
        }
    }
    builder.SetLevel(level, 0, h);
    StartLevelContent(object);

    if (mp_element && pattern.GetType() == IPatternColor::e_uncolored_tiling_pattern && !source_space.IsEmpty()) {
        const ColorSpace base = source_space.GetBaseColorSpace();
        if (!base.IsEmpty()) {
            state.SetFillColorSpace(base);
            state.SetStrokeColorSpace(base);
            state.SetFillColor(source_color);
            state.SetStrokeColor(source_color);
        }
    }
}

ElementReaderImpl::PatternSource ElementReaderImpl::FindPatternSource(Int32 h) const {
    auto kind = [this](Int32 i) { return m_levels[static_cast<std::size_t>(i)]->GetLevelKind(); };
    auto index = [this](Int32 i) { return m_levels[static_cast<std::size_t>(i)]->GetLevelIndex(); };
    PatternSource none;
    Int32 i = h;
    // Level indices point below their level, so the walk ends; the bound is
    // only a guard against a builder whose level data came from elsewhere.
    for (Int32 steps = 0; i != 0 && i < m_depth && i > 0 && steps <= m_depth; ++steps) {
        const Int32 k = kind(i);
        Int32 p = index(i);
        Int32 matrix = -1;
        if (p < i) {
            matrix = k == 1 ? i : -1;
        } else {
            p = i - 1;
        }
        if (p < 0) return none;
        if (k == 1 || k == 2 || k == 3) return PatternSource{p, matrix};
        const Int32 k2 = kind(p);
        i = index(p);
        if (k2 == 1) return i < 0 ? none : PatternSource{-1, i};
        if (k2 == 3 || i < 0) return i < 0 ? none : PatternSource{i, -1};
    }
    return none;
}

void ElementReaderImpl::Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources) {
    if (!(mp_element && mp_element->GetType() == Element::e_text)) {
        Common::ReportText({"mp_element && mp_element->GetType()==Element::e_text", __LINE__, kSourceFile,
                            "Type3FontBegin"},
                           "Bad stream");
    }
    ElementBuilderImpl* parent = mp_element;
    const GStateImpl& parent_gs = parent->GetGStateImpl();
    const Font font = parent_gs.GetFont();
    SDF::Obj* procedure = font.GetType3GlyphStream(glyph.m_char_code);
    SDF::Obj* font_dict = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
    const Common::Matrix2D font_matrix = font.GetType3FontMatrix();

    // Glyph space: the font matrix, the font size and horizontal scale, the
    // glyph origin, then the text matrix; the rise is not applied.
    const double size = parent_gs.GetFontSize();
    const Common::Matrix2D scale(parent_gs.GetHorizontalScale() / 100.0 * size, 0, 0, size, 0, 0);
    const Common::Matrix2D origin(1, 0, 0, 1, glyph.m_x, glyph.m_y);
    const Common::Matrix2D glyph_matrix = parent->GetTextMatrix() * origin * scale * font_matrix;
    const Common::Matrix2D parent_ctm = parent->GetCTM();

    DetachInput();
    SDF::Obj* resources = Entry(font_dict, "Resources");
    m_resources.PushResources(resources ? resources : override_resources);
    const bool recursive = IsOpen(procedure);
    ElementBuilderImpl& builder = OpenLevel(&parent_gs, nullptr, recursive ? nullptr : procedure);
    GStateImpl& gs = builder.GetGStateImpl();
    gs.Concat(glyph_matrix);
    builder.SetLevel(parent_ctm * glyph_matrix, 3, m_depth - 2);
    m_matrices.back() = m_matrices[m_matrices.size() - 2];

    if (recursive) {
        Common::Warn({"!has_loop", __LINE__, kSourceFile, "Type3FontBegin"}, "Recursive Type3 Fonts are Invalid.");
    }
    if (!procedure || recursive) {
        ExhaustLevel();
        return;
    }
    StartLevelContent(procedure);
    if (!mp_element) return;
    // Glyphs of d0 paint in the text's fill colour, also when they stroke.
    const ColorSpace fill_cs = gs.GetFillColorSpace();
    if (!fill_cs.IsEmpty() && fill_cs.GetType() == ColorSpace::e_pattern) {
        gs.SetStrokeColorSpace(fill_cs);
        gs.SetStrokePattern(gs.GetFillPattern(), gs.GetFillColor());
    } else {
        gs.SetStrokeColorSpace(fill_cs);
        gs.SetStrokeColor(gs.GetFillColor());
    }
}

Common::Matrix2D ElementReaderImpl::GetPatternLevelMatrix(GState& gs, bool fill) {
    const Int32 level = (fill ? gs.GetFillPattern() : gs.GetStrokePattern()).GetDisplistId();
    if (level >= 0 && level < m_depth) return m_levels[static_cast<std::size_t>(level)]->GetLevelMatrix();
    return Common::Matrix2D();
}

int ElementReaderImpl::ConvertResourceId2DisplistId(int index) const {
    if (index < 0) return -1;
    const Int32 d = m_depth;
    const Int32 s = m_resources.GetResourceCount();
    if (d > 0 && (s == d || s == d + 1)) {
        const Int32 level = index + d - s;
        return (level >= 0 && level < d) ? level : -1;
    }
    Common::Warn({"false", __LINE__, kSourceFile, "ConvertResourceId2DisplistId"}, "Bad disp list nesting");
    return -1;
}

}  // namespace kzr::PDF
