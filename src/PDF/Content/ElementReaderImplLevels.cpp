// The nested levels of the content reader: forms, transparency groups, soft
// masks, tiling patterns and Type 3 glyphs, each opened on the element that
// names it and closed by End.
#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/LevelSetup.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PatternColor.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/ElementReaderImpl";

// Null for a missing dictionary or an object that is neither a dictionary nor a stream, so callers
// can look up Resources without checking the form, group or font first.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

}  // namespace

// Opens the form of the current element as a new level. The element must be complete and still
// current, since the form, the state and the CTM are all read from its builder.
void ElementReaderImpl::FormBegin() {
    if (!(mp_element && mp_element->IsReady() && mp_element->GetType() == Element::e_form &&
          mp_element->GetXObject())) {
        Common::ReportText({"mp_element && mp_element->ElementReady() && mp_element->GetType()==Element::e_form && "
                            "mp_element->GetXObject()",
                            __LINE__, kSourceFile, "FormBegin"},
                           "Failed to open a Form XObject");
    }
    SDF::Obj* form = mp_element->GetXObject();
    // Held because opening the level can change mp_element, while the parent's state and CTM are
    // still needed below.
    ElementBuilderImpl* parent = mp_element;
    DetachInput();
    m_resources.PushResources(Entry(form, "Resources"));
    // Asked before OpenLevel registers the form, or every form would look recursive. A recursive
    // one is passed as null: m_open_objects holds an object once, so a second registration could
    // let the inner level's close drop the outer level's entry.
    const bool recursive = IsOpen(form);
    ElementBuilderImpl& builder =
        OpenLevel(&parent->GetGStateImpl(), FindStructParentTree(form), recursive ? nullptr : form);
    // OpenLevel has already raised m_depth, so m_depth - 2 is the zero-based index of the parent:
    // for a form drawn by the page, m_depth is 2 and the parent is 0.
    SetFormLevel(builder, m_depth >= 2 ? parent->GetCTM() : Common::Matrix2D(), form, m_depth - 2);
    m_matrices.back() = m_matrices[m_matrices.size() - 2];
    StartLevelContent(form);
}

void ElementReaderImpl::GroupBegin() {
    FormBegin();
    // Reached through m_levels because mp_element may be null once FormBegin returns with an
    // exhausted level.
    SetGroupLevel(*m_levels[static_cast<std::size_t>(m_depth - 1)]);
}

// Opens the group of the soft mask in the current graphics state, so any completed element will
// do, whatever its type.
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
    // The level registers the mask dictionary, but a group already open as a form counts as
    // recursion too.
    const bool recursive = IsOpen(mask_dict) || IsOpen(group);
    // No state is handed to OpenLevel here; SetSoftMaskLevel receives the parent's copy instead.
    ElementBuilderImpl& builder = OpenLevel(nullptr, FindStructParentTree(group), recursive ? nullptr : mask_dict);
    SetSoftMaskLevel(builder, parent_copy, group, identity_level_matrix, m_depth - 2);
    m_matrices.back() = m_matrices[m_matrices.size() - 2];
    StartLevelContent(group);
}

// Opens the tiling pattern of gs for filling or stroking. Unlike a form, it is placed relative to
// level h, which the pattern colour names and which need not be the level that paints with it.
void ElementReaderImpl::PatternBegin(GState* gs, bool fill, bool reset_transform) {
    const PatternInUse use = GetPatternInUse(gs, fill, kSourceFile);
    const PatternColor& pattern = use.pattern;
    SDF::Obj* object = use.object;

    DetachInput();
    m_resources.PushResources(Entry(object, "Resources"));

    Int32 h = pattern.GetDisplistId();
    // Checked before OpenLevel raises m_depth: with three levels open, 0 to 2 are valid, and a 3
    // falls back to the first level.
    if (h < 0 || h >= m_depth) {
        Common::Warn({"false", __LINE__, kSourceFile, "PatternBegin"}, "Bad disp list nesting");
        h = 0;
    }
    PatternSource source;
    if (h != 0 && m_depth >= 2) source = FindPatternSource(h);

    const GStateImpl* copy = nullptr;
    GStateImpl copied;
    // A source level supplies either a whole state to copy or, when source.matrix is set, only its
    // level matrix as the starting CTM. The copy lives in a local that outlasts the OpenLevel
    // call.
    if (source.state >= 0 && source.matrix < 0) {
        CopyPatternSourceState(copied, *m_levels[static_cast<std::size_t>(source.state)],
                               m_levels[static_cast<std::size_t>(h)]->GetLevelKind() == 2);
        copy = &copied;
    }
    const Common::Matrix2D pattern_level = m_levels[static_cast<std::size_t>(h)]->GetLevelMatrix();
    const Common::Matrix2D matrix_source =
        source.matrix >= 0 ? m_levels[static_cast<std::size_t>(source.matrix)]->GetLevelMatrix() : Common::Matrix2D();
    const bool recursive = IsOpen(object);
    ElementBuilderImpl& builder = OpenLevel(copy, nullptr, recursive ? nullptr : object);
    GStateImpl& state = builder.GetGStateImpl();
    if (source.matrix >= 0) state.SetCTM(matrix_source);
    // Takes the matrix of level h, not of the enclosing level: with three levels open and h = 0,
    // the pattern uses entry 0 where a form would use entry 2.
    m_matrices.back() = m_matrices[static_cast<std::size_t>(h)];
    SetPatternLevel(builder, pattern_level, object, reset_transform, h);
    StartLevelContent(object);

    // An exhausted level has no current element and draws nothing, so it needs no colour.
    if (mp_element) SetUncoloredPatternColor(state, pattern, use.space, use.color);
}

PatternSource ElementReaderImpl::FindPatternSource(Int32 h) const {
    // The PDF:: qualifier is needed: unqualified, the name would find this one-argument member
    // instead of the namespace function.
    return PDF::FindPatternSource(
        h, m_depth, [this](Int32 i) -> const ElementBuilderImpl& { return *m_levels[static_cast<std::size_t>(i)]; });
}

// Opens a glyph procedure as a level. The font, procedure and matrices are taken from the text
// element before the new level is opened.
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
    const Common::Matrix2D glyph_matrix = Type3GlyphMatrix(*parent, glyph);
    const Common::Matrix2D parent_ctm = parent->GetCTM();

    DetachInput();
    SDF::Obj* resources = Entry(font_dict, "Resources");
    // The font's own resources win; the caller's are used only when the font has none.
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
    // The level is still opened for a missing or recursive procedure, so the caller's End has a
    // level of its own to close.
    if (!procedure || recursive) {
        ExhaustLevel();
        return;
    }
    StartLevelContent(procedure);
    if (!mp_element) return;
    StrokeInFillColor(gs);
}

// Answers a default matrix for an index outside the open levels, where PatternBegin would warn and
// use level 0.
Common::Matrix2D ElementReaderImpl::GetPatternLevelMatrix(GState& gs, bool fill) {
    const Int32 level = (fill ? gs.GetFillPattern() : gs.GetStrokePattern()).GetDisplistId();
    if (level >= 0 && level < m_depth) return m_levels[static_cast<std::size_t>(level)]->GetLevelMatrix();
    return Common::Matrix2D();
}

// Maps an index in the resource stack to a zero-based level, or -1. The stack may hold as many
// entries as there are levels, or one more at the bottom that belongs to no level.
int ElementReaderImpl::ConvertResourceId2DisplistId(int index) const {
    if (index < 0) return -1;
    const Int32 d = m_depth;
    const Int32 s = m_resources.GetResourceCount();
    if (d > 0 && (s == d || s == d + 1)) {
        // With two levels and three resource entries, index 0 gives -1, index 1 gives level 0 and
        // index 2 gives level 1; with equal counts the index is the level.
        const Int32 level = index + d - s;
        return (level >= 0 && level < d) ? level : -1;
    }
    Common::Warn({"false", __LINE__, kSourceFile, "ConvertResourceId2DisplistId"}, "Bad disp list nesting");
    return -1;
}

}  // namespace kzr::PDF
