/*
 * Answers graphics-state queries from overrides kept here, or from the state beneath where no
 * override is set. A setter writes a value and its flag; the matching getter tests that flag,
 * often through Shown, and returns the value or asks mp_state. The transform setters first bring
 * both matrices into the overrides with LoadTransforms, or replace both outright, so that the CTM
 * follows the local transform. Reset moves the shadow to another state and drops the flags, which
 * lets one object serve several states in turn. A getter without an override dereferences
 * mp_state, so a state must be named before it is called.
 */
#include "PDF/Content/GStateShadow.h"

#include <utility>

namespace kzr::PDF {

namespace {

// Marks an override as set and gives it the value. T is deduced because Override is a private
// template of the class and cannot be named here. U is deduced apart from T, so an int can go into
// an Int32 override and a temporary, such as the mask built in SetSoftMask, is forwarded as an
// rvalue.
template <class T, class U>
void Store(T& override_value, U&& value) {
    override_value.set = true;
    override_value.value = std::forward<U>(value);
}

}  // namespace

// The flags start false through their member initialisers, so a new shadow answers with the values
// of state. Only the pointer is kept, so state must outlive its use here.
GStateShadow::GStateShadow(GState* state, const Common::Matrix2D& ctm) : mp_state(state), m_base_ctm(ctm) {}

// A new override needs its flag cleared here as well. Otherwise a value set over the former state
// would show over the next one: a line width of 3 set for one element would also be answered for
// the element after it.
void GStateShadow::Reset(GState* state, const Common::Matrix2D& ctm) {
    mp_state = state;
    m_base_ctm = ctm;
    m_local.set = false;
    m_stroke_cs.set = false;
    m_fill_cs.set = false;
    m_stroke_color.set = false;
    m_fill_color.set = false;
    m_stroke_pattern.set = false;
    m_fill_pattern.set = false;
    m_flatness.set = false;
    m_line_cap.set = false;
    m_line_join.set = false;
    m_line_width.set = false;
    m_miter_limit.set = false;
    m_dash_set = false;
    m_dashes.clear();
    m_char_spacing.set = false;
    m_word_spacing.set = false;
    m_horizontal_scale.set = false;
    m_leading.set = false;
    m_font_set = false;
    m_text_render_mode.set = false;
    m_text_rise.set = false;
    m_text_knockout.set = false;
    m_rendering_intent.set = false;
    m_blend_mode.set = false;
    m_fill_alpha.set = false;
    m_stroke_alpha.set = false;
    m_alpha_is_shape.set = false;
    m_soft_mask.set = false;
    m_stroke_overprint.set = false;
    m_fill_overprint.set = false;
    m_overprint_mode.set = false;
    m_stroke_adjustment.set = false;
    m_smoothness.set = false;
    m_transfer.set = false;
    m_black_generation.set = false;
    m_undercolor_removal.set = false;
    m_halftone.set = false;
    m_glyph_metrics.set = false;
    m_glyph_metrics.value.clear();
    // With this flag off, GetCTM answers the m_base_ctm stored above, and the next Concat or
    // SetLocalTransform starts from it.
    m_ctm.set = false;
}

// Getters -------------------------------------------------------------------------------

const Common::Matrix2D& GStateShadow::GetLocalTransform() {
    // This getter is not const, so it cannot go through Shown, which takes pointers to const
    // getters.
    return m_local.set ? m_local.value : mp_state->GetLocalTransform();
}

ColorSpace GStateShadow::GetStrokeColorSpace() const { return Shown(m_stroke_cs, &GState::GetStrokeColorSpace); }
ColorSpace GStateShadow::GetFillColorSpace() const { return Shown(m_fill_cs, &GState::GetFillColorSpace); }
// Both branches are existing objects, so no colour space is copied. A reference to the override
// shows a later SetStrokeColorSpace; the same holds for the other getters here that return
// references.
const ColorSpace& GStateShadow::GetStrokeColorSpaceRef() const {
    return m_stroke_cs.set ? m_stroke_cs.value : mp_state->GetStrokeColorSpaceRef();
}
const ColorSpace& GStateShadow::GetFillColorSpaceRef() const {
    return m_fill_cs.set ? m_fill_cs.value : mp_state->GetFillColorSpaceRef();
}

const Common::ColorComponents& GStateShadow::GetStrokeColor() const {
    return m_stroke_color.set ? m_stroke_color.value : mp_state->GetStrokeColor();
}

const Common::ColorComponents& GStateShadow::GetFillColor() const {
    return m_fill_color.set ? m_fill_color.value : mp_state->GetFillColor();
}

const PatternColor& GStateShadow::GetStrokePattern() const {
    return m_stroke_pattern.set ? m_stroke_pattern.value : mp_state->GetStrokePattern();
}

const PatternColor& GStateShadow::GetFillPattern() const {
    return m_fill_pattern.set ? m_fill_pattern.value : mp_state->GetFillPattern();
}

// Replaces the contents of out. An override with an empty array empties out and does not fall back
// to the underlying dashes.
void GStateShadow::GetDashArray(std::vector<double>& out) const {
    if (!m_dash_set) return mp_state->GetDashArray(out);
    out = m_dashes;
}

// The phase has no flag of its own: it shares m_dash_set with the array, so the two come from the
// same state. Font and font size share m_font_set in the same way.
double GStateShadow::GetDashPhase() const { return m_dash_set ? m_dash_phase : mp_state->GetDashPhase(); }
Font GStateShadow::GetFont() const { return m_font_set ? m_font : mp_state->GetFont(); }
double GStateShadow::GetFontSize() const { return m_font_set ? m_font_size : mp_state->GetFontSize(); }

std::vector<double> GStateShadow::GetType3GlyphMetrics() const {
    return Shown(m_glyph_metrics, &GState::GetType3GlyphMetrics);
}

// Tells three cases apart: no override asks the underlying state, an empty override answers null,
// and a usable one answers a pointer into this shadow. That pointer must not outlive the shadow,
// and the mask behind it changes with the next SetSoftMask.
const SoftMask* GStateShadow::GetSoftMask() const {
    if (!m_soft_mask.set) return mp_state->GetSoftMask();
    return m_soft_mask.value.IsEmpty() ? nullptr : &m_soft_mask.value;
}

const Common::Matrix2D& GStateShadow::GetSoftMaskMatrix() const { return mp_state->GetSoftMaskMatrix(); }

// The flag decides, not the value: over an underlying flatness of 5, an override of 0 is answered
// as 0.
double GStateShadow::GetFlatness() const { return Shown(m_flatness, &GState::GetFlatness); }
int GStateShadow::GetLineCap() const { return Shown(m_line_cap, &GState::GetLineCap); }
int GStateShadow::GetLineJoin() const { return Shown(m_line_join, &GState::GetLineJoin); }
double GStateShadow::GetLineWidth() const { return Shown(m_line_width, &GState::GetLineWidth); }
double GStateShadow::GetMiterLimit() const { return Shown(m_miter_limit, &GState::GetMiterLimit); }
double GStateShadow::GetCharSpacing() const { return Shown(m_char_spacing, &GState::GetCharSpacing); }
double GStateShadow::GetWordSpacing() const { return Shown(m_word_spacing, &GState::GetWordSpacing); }
double GStateShadow::GetHorizontalScale() const { return Shown(m_horizontal_scale, &GState::GetHorizontalScale); }
double GStateShadow::GetLeading() const { return Shown(m_leading, &GState::GetLeading); }
int GStateShadow::GetTextRenderMode() const { return Shown(m_text_render_mode, &GState::GetTextRenderMode); }
double GStateShadow::GetTextRise() const { return Shown(m_text_rise, &GState::GetTextRise); }
bool GStateShadow::GetTextKnockout() const { return Shown(m_text_knockout, &GState::GetTextKnockout); }
int GStateShadow::GetRenderingIntent() const { return Shown(m_rendering_intent, &GState::GetRenderingIntent); }
int GStateShadow::GetBlendMode() const { return Shown(m_blend_mode, &GState::GetBlendMode); }
double GStateShadow::GetFillAlpha() const { return Shown(m_fill_alpha, &GState::GetFillAlpha); }
double GStateShadow::GetStrokeAlpha() const { return Shown(m_stroke_alpha, &GState::GetStrokeAlpha); }
bool GStateShadow::GetAlphaIsShape() const { return Shown(m_alpha_is_shape, &GState::GetAlphaIsShape); }
bool GStateShadow::GetStrokeOverprint() const { return Shown(m_stroke_overprint, &GState::GetStrokeOverprint); }
bool GStateShadow::GetFillOverprint() const { return Shown(m_fill_overprint, &GState::GetFillOverprint); }
int GStateShadow::GetOverprintMode() const { return Shown(m_overprint_mode, &GState::GetOverprintMode); }
bool GStateShadow::GetStrokeAdjustment() const { return Shown(m_stroke_adjustment, &GState::GetStrokeAdjustment); }
double GStateShadow::GetSmoothness() const { return Shown(m_smoothness, &GState::GetSmoothness); }
SDF::Obj* GStateShadow::GetTransfer() const { return Shown(m_transfer, &GState::GetTransfer); }
SDF::Obj* GStateShadow::GetBlackGeneration() const { return Shown(m_black_generation, &GState::GetBlackGeneration); }
SDF::Obj* GStateShadow::GetUndercolorRemoval() const {
    return Shown(m_undercolor_removal, &GState::GetUndercolorRemoval);
}
SDF::Obj* GStateShadow::GetHalftone() const { return Shown(m_halftone, &GState::GetHalftone); }

// Transforms ----------------------------------------------------------------------------

void GStateShadow::LoadTransforms() {
    // The flags are left alone here; the callers set them once the new values are in place. A
    // matrix whose flag is already set is kept, so successive changes build on each other instead
    // of starting again from the base.
    if (!m_ctm.set) m_ctm.value = m_base_ctm;
    // Unlike the getters, this accepts a null state and starts from the identity.
    if (!m_local.set) m_local.value = mp_state ? mp_state->GetLocalTransform() : Common::Matrix2D();
}

// Swaps the local part of the CTM for the new one: multiplying by the inverse of the old local
// transform removes it, and multiplying by the new one puts that in. With a CTM scaling by 6 and a
// local transform scaling by 2, a new local scale of 5 gives 6 * 0.5 = 3, then 3 * 5 = 15.
void GStateShadow::SetLocalTransform(double a, double b, double c, double d, double h, double v) {
    LoadTransforms();
    // A singular local transform inverts to the identity (with a warning),
    // as in the state itself.
    m_ctm.value *= m_local.value.Inverse();
    // Must come after the inverse is taken, since it overwrites the old local transform.
    m_local.value.Set(a, b, c, d, h, v);
    m_ctm.value *= m_local.value;
    m_local.set = true;
    m_ctm.set = true;
}

// The six numbers are passed by value, so mtx may be the very matrix that GetLocalTransform
// returned.
void GStateShadow::SetLocalTransform(const Common::Matrix2D& mtx) {
    SetLocalTransform(mtx.a, mtx.b, mtx.c, mtx.d, mtx.h, mtx.v);
}

void GStateShadow::ResetLocalTransform() {
    m_local.value = Common::Matrix2D();
    m_local.set = false;
}

// Both overrides are set, so nothing of the earlier transforms remains. A later SetLocalTransform
// removes only an identity: after a CTM scaling by 4, a local scale of 3 gives 12.
void GStateShadow::SetCTM(const Common::Matrix2D& mtx) {
    Store(m_local, Common::Matrix2D());
    Store(m_ctm, mtx);
}

void GStateShadow::Concat(const Common::Matrix2D& mtx) { Concat(mtx.a, mtx.b, mtx.c, mtx.d, mtx.h, mtx.v); }

// Both matrices take the same factor, which keeps the part of the CTM outside the local transform
// unchanged. A CTM scale of 6 over a local scale of 2, concatenated with 3, becomes 18 over 6; the
// outer part is 3 before and after.
void GStateShadow::Concat(double a, double b, double c, double d, double h, double v) {
    LoadTransforms();
    m_ctm.value.Concat(a, b, c, d, h, v);
    m_local.value.Concat(a, b, c, d, h, v);
    m_local.set = true;
    m_ctm.set = true;
}

// Other setters -------------------------------------------------------------------------

void GStateShadow::SetStrokeColorSpace(const ColorSpace& cs) { Store(m_stroke_cs, cs); }
void GStateShadow::SetFillColorSpace(const ColorSpace& cs) { Store(m_fill_cs, cs); }
void GStateShadow::SetStrokeColor(const Common::ColorComponents& color) { Store(m_stroke_color, color); }
void GStateShadow::SetFillColor(const Common::ColorComponents& color) { Store(m_fill_color, color); }
void GStateShadow::SetStrokePattern(const PatternColor& pattern) { Store(m_stroke_pattern, pattern); }
void GStateShadow::SetFillPattern(const PatternColor& pattern) { Store(m_fill_pattern, pattern); }

// Pattern and colour are separate overrides. The form without a colour leaves the shown colour as
// it was.
void GStateShadow::SetStrokePattern(const PatternColor& pattern, const Common::ColorComponents& color) {
    SetStrokePattern(pattern);
    SetStrokeColor(color);
}

void GStateShadow::SetFillPattern(const PatternColor& pattern, const Common::ColorComponents& color) {
    SetFillPattern(pattern);
    SetFillColor(color);
}

void GStateShadow::SetDashPattern(const std::vector<double>& dashes, double phase) {
    m_dash_set = true;
    m_dashes = dashes;
    m_dash_phase = phase;
}

void GStateShadow::SetFont(const Font& font, double size) {
    m_font_set = true;
    m_font = font;
    m_font_size = size;
}

// The flag alone does the work: GetType3GlyphMetrics then answers an empty vector instead of the
// underlying numbers.
void GStateShadow::SetType3GlyphMetrics(const std::vector<double>&) {
    m_glyph_metrics.set = true;
    m_glyph_metrics.value.clear();
}

// A new SoftMask is built from the object behind mask, so the caller's SoftMask itself is not
// kept. Null still sets the flag, which hides a mask of the underlying state.
void GStateShadow::SetSoftMask(const SoftMask* mask) {
    Store(m_soft_mask, mask ? SoftMask(mask->GetSDFObj()) : SoftMask());
}

// A value equal to the underlying one is still an override. After SetLineWidth(1) over a width of
// 1, the shadow goes on answering 1 if the underlying width becomes 2, until Reset.
void GStateShadow::SetFlatness(double flatness) { Store(m_flatness, flatness); }
void GStateShadow::SetLineCap(int cap) { Store(m_line_cap, cap); }
void GStateShadow::SetLineJoin(int join) { Store(m_line_join, join); }
void GStateShadow::SetLineWidth(double width) { Store(m_line_width, width); }
void GStateShadow::SetMiterLimit(double limit) { Store(m_miter_limit, limit); }
void GStateShadow::SetCharSpacing(double spacing) { Store(m_char_spacing, spacing); }
void GStateShadow::SetWordSpacing(double spacing) { Store(m_word_spacing, spacing); }
void GStateShadow::SetHorizontalScale(double scale) { Store(m_horizontal_scale, scale); }
void GStateShadow::SetLeading(double leading) { Store(m_leading, leading); }
void GStateShadow::SetTextRenderMode(int mode) { Store(m_text_render_mode, mode); }
void GStateShadow::SetTextRise(double rise) { Store(m_text_rise, rise); }
void GStateShadow::SetTextKnockout(bool knockout) { Store(m_text_knockout, knockout); }
void GStateShadow::SetRenderingIntent(int intent) { Store(m_rendering_intent, intent); }
void GStateShadow::SetBlendMode(int mode) { Store(m_blend_mode, mode); }
void GStateShadow::SetFillAlpha(double alpha) { Store(m_fill_alpha, alpha); }
void GStateShadow::SetStrokeAlpha(double alpha) { Store(m_stroke_alpha, alpha); }
void GStateShadow::SetAlphaIsShape(bool alpha_is_shape) { Store(m_alpha_is_shape, alpha_is_shape); }
void GStateShadow::SetStrokeOverprint(bool overprint) { Store(m_stroke_overprint, overprint); }
void GStateShadow::SetFillOverprint(bool overprint) { Store(m_fill_overprint, overprint); }
void GStateShadow::SetOverprintMode(int mode) { Store(m_overprint_mode, mode); }
void GStateShadow::SetStrokeAdjustment(bool adjust) { Store(m_stroke_adjustment, adjust); }
void GStateShadow::SetSmoothness(double smoothness) { Store(m_smoothness, smoothness); }
// Null counts as a value for these pointers: it is stored with the flag set, and the getter
// answers null rather than the underlying object.
void GStateShadow::SetTransfer(SDF::Obj* value) { Store(m_transfer, value); }
void GStateShadow::SetBlackGeneration(SDF::Obj* value) { Store(m_black_generation, value); }
void GStateShadow::SetUndercolorRemoval(SDF::Obj* value) { Store(m_undercolor_removal, value); }
void GStateShadow::SetHalftone(SDF::Obj* value) { Store(m_halftone, value); }

// Change list ---------------------------------------------------------------------------

bool GStateShadow::IsChanged(int attribute) const { return mp_state->IsChanged(attribute); }
void GStateShadow::ClearChangeList() { mp_state->ClearChangeList(); }

}  // namespace kzr::PDF
