/*
 * Holds the values of one graphics state and records which of them changed since the last clear.
 * Setters mark their attribute and store the value, so a reader can walk just the changed ones
 * through FirstChanged and NextChanged. In that list each link byte names the attribute marked
 * before it. MergeChanges joins two states and their lists, while a colour lock turns the colour
 * and intent setters into no-ops.
 */
#include "PDF/Content/GStateImpl.h"

#include <cmath>
#include <cstring>

namespace kzr::PDF {

namespace {

// Indexed by blend-mode code; the names are written and parsed exactly.
constexpr const char* kBlendModeNames[] = {
    "Compatible", "Normal",    "Multiply",  "Screen",     "Difference", "Darken",
    "Lighten",    "ColorDodge", "ColorBurn", "Exclusion", "HardLight",  "Overlay",
    "SoftLight",  "Luminosity", "Hue",       "Saturation", "Color"};
constexpr int kBlendModeCount = sizeof(kBlendModeNames) / sizeof(kBlendModeNames[0]);

// Indexed by rendering-intent code.
constexpr const char* kIntentNames[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation",
                                        "Perceptual"};

// A dash length the dash setter refuses: negative beyond rounding, or not a
// finite number (a NaN or infinite dash would never end a dash cycle).
bool IsBadDashLength(double x) {
    if (!std::isfinite(x)) return true;
    // The bound scales with x itself, so -3 is refused as 3 > 3 * 2^-52, while zero and negative
    // zero compare 0 > 0 and pass.
    return (0.0 - x) > std::ldexp(std::fabs(x), -52);
}

}  // namespace

GStateImpl::GStateImpl()
    : m_stroke_cs(ColorSpace::CreateDeviceGray()), m_fill_cs(ColorSpace::CreateDeviceGray()) {
    // m_change_next has no initialiser in the class, so its bytes are indeterminate until this
    // call.
    ClearChangeList();
}

void GStateImpl::MergeChanges(const GStateImpl& other) {
    // The assignment below overwrites this state's local transform and links, so both are saved
    // first. The CTM and the colour lock are simply taken from other.
    const Common::Matrix2D local = m_local_transform;
    UInt8 next[kAttributeCount];
    std::memcpy(next, m_change_next, sizeof(next));
    const UInt8 head = m_change_head;
    *this = other;
    m_local_transform = local * other.m_local_transform;
    std::memcpy(m_change_next, next, sizeof(next));
    m_change_head = head;
    // Attributes already listed here keep their place; new ones go to the front in rising index
    // order. With 6 listed here and 6, 23 and 24 in other, the walk afterwards is 24, 23, 6.
    for (int i = 0; i < kAttributeCount; ++i) {
        if (other.IsChanged(i)) MarkChanged(i);
    }
}

void GStateImpl::ReleaseResources() {
    // Writes the fields directly, so it works on a colour-locked state too and leaves the change
    // list, the soft mask and the borrowed COS pointers as they are.
    m_fill_cs = ColorSpace();
    m_stroke_cs = ColorSpace();
    m_font = Font();
    m_stroke_pattern = PatternColor(nullptr, -1);
    m_fill_pattern = PatternColor(nullptr, -1);
    mp_dash_array.reset();
    m_glyph_metrics.clear();
}

const char* GStateImpl::BlendModeName(int code) noexcept {
    return (code >= 0 && code < kBlendModeCount) ? kBlendModeNames[code] : "";
}

int GStateImpl::BlendModeFromName(const char* name) noexcept {
    if (!name || !name[0] || !name[1]) return -1;
    for (int i = 0; i < kBlendModeCount; ++i) {
        if (std::strcmp(name, kBlendModeNames[i]) == 0) return i;
    }
    return -1;
}

int GStateImpl::RenderingIntentFromName(const char* name) noexcept {
    if (!name) return e_other_intent;
    // The bound e_other_intent (4) has to equal the number of entries in kIntentNames.
    for (int i = 0; i < e_other_intent; ++i) {
        if (std::strcmp(name, kIntentNames[i]) == 0) return i;
    }
    return e_other_intent;
}

// Change list -----------------------------------------------------------------

void GStateImpl::MarkChanged(int attribute) noexcept {
    if (attribute < 0 || attribute >= kAttributeCount) return;
    // Linking an attribute twice would overwrite its link and could close the list into a loop, so
    // a listed one stays where it is. From an empty list, marking 6 then 3 gives next[6] = 37,
    // next[3] = 6 and head 3: the walk is 3, 6, 37.
    if (m_change_next[attribute] != kNotListed) return;
    m_change_next[attribute] = m_change_head;
    m_change_head = static_cast<UInt8>(attribute);
}

bool GStateImpl::IsChanged(int attribute) const {
    if (attribute < 0 || attribute >= kAttributeCount) return false;
    // The oldest entry's link is e_null (37), which differs from kNotListed (38), so it still
    // counts as changed.
    return m_change_next[attribute] != kNotListed;
}

void GStateImpl::ClearChangeList() {
    std::memset(m_change_next, kNotListed, sizeof(m_change_next));
    m_change_head = e_null;
}

int GStateImpl::NextChanged(int attribute) const noexcept {
    if (!IsChanged(attribute)) return e_null;
    return m_change_next[attribute];
}

// Transform -------------------------------------------------------------------

const Common::Matrix2D& GStateImpl::GetLocalTransform() {
    // A new change period starts lazily at the first read after a clear.
    if (!IsChanged(e_transform)) m_local_transform = Common::Matrix2D();
    return m_local_transform;
}

// The old local transform has to be taken out of the CTM before Set overwrites it. With a CTM
// scaling by 6 and a local scale of 2, setting 5 gives a CTM scale of 6 / 2 * 5 = 15.
void GStateImpl::SetLocalTransform(double a, double b, double c, double d, double h, double v) {
    MarkChanged(e_transform);
    // A singular local transform inverts to the identity (with a warning).
    m_ctm *= m_local_transform.Inverse();
    m_local_transform.Set(a, b, c, d, h, v);
    m_ctm *= m_local_transform;
}

void GStateImpl::ResetLocalTransform() {
    MarkChanged(e_transform);
    m_local_transform = Common::Matrix2D();
}

void GStateImpl::Concat(const Common::Matrix2D& mtx) { Concat(mtx.a, mtx.b, mtx.c, mtx.d, mtx.h, mtx.v); }

void GStateImpl::Concat(double a, double b, double c, double d, double h, double v) {
    MarkChanged(e_transform);
    m_ctm.Concat(a, b, c, d, h, v);
    m_local_transform.Concat(a, b, c, d, h, v);
}

// Colour ----------------------------------------------------------------------

// The stroke and fill setters differ only in their fields and indices;
// while colour-locked they neither mark nor store.
void GStateImpl::SetSpaceOf(ColorSpace& space, Common::ColorComponents& color, int attribute,
                            const ColorSpace& cs) {
    if (m_color_locked) return;
    MarkChanged(attribute);
    space = cs;
    // Relies on the enum placing each colour directly after its space: 2 and 3 for stroke, 4 and 5
    // for fill. The space is assigned first so that InitColor works from the new one.
    MarkChanged(attribute + 1);
    space.InitColor(color);
}

void GStateImpl::SetColorOf(Common::ColorComponents& color, int attribute, const Common::ColorComponents& value) {
    if (m_color_locked) return;
    MarkChanged(attribute);
    color = value;
}

// The pattern is kept with its display-list identifier: it names the
// content level in which the pattern was selected.
void GStateImpl::SetPatternOf(PatternColor& pattern, Common::ColorComponents* color, int attribute,
                              const PatternColor& value, const Common::ColorComponents* color_value) {
    if (m_color_locked) return;
    MarkChanged(attribute);
    pattern = value;
    // Without a colour value the components stay as they were. Pattern and colour share one
    // attribute, so the mark does not tell which was set.
    if (color_value) *color = *color_value;
}

void GStateImpl::SetStrokeColorSpace(const ColorSpace& cs) { SetSpaceOf(m_stroke_cs, m_stroke_color, e_stroke_cs, cs); }
void GStateImpl::SetFillColorSpace(const ColorSpace& cs) { SetSpaceOf(m_fill_cs, m_fill_color, e_fill_cs, cs); }
void GStateImpl::SetStrokeColor(const Common::ColorComponents& color) {
    SetColorOf(m_stroke_color, e_stroke_color, color);
}
void GStateImpl::SetFillColor(const Common::ColorComponents& color) { SetColorOf(m_fill_color, e_fill_color, color); }
void GStateImpl::SetStrokePattern(const PatternColor& pattern) {
    SetPatternOf(m_stroke_pattern, &m_stroke_color, e_stroke_color, pattern, nullptr);
}
void GStateImpl::SetStrokePattern(const PatternColor& pattern, const Common::ColorComponents& color) {
    SetPatternOf(m_stroke_pattern, &m_stroke_color, e_stroke_color, pattern, &color);
}
void GStateImpl::SetFillPattern(const PatternColor& pattern) {
    SetPatternOf(m_fill_pattern, &m_fill_color, e_fill_color, pattern, nullptr);
}
void GStateImpl::SetFillPattern(const PatternColor& pattern, const Common::ColorComponents& color) {
    SetPatternOf(m_fill_pattern, &m_fill_color, e_fill_color, pattern, &color);
}

void GStateImpl::SetRenderingIntent(int intent) {
    if (m_color_locked) return;
    MarkChanged(e_rendering_intent);
    m_rendering_intent = intent;
}

// Line and text ---------------------------------------------------------------

void GStateImpl::SetDashPattern(const std::vector<double>& dashes, double phase) {
    // The checks come before the mark, so a refused call leaves dashes, phase and change list
    // untouched: {3, -1} with phase 0 changes nothing.
    if (!std::isfinite(phase)) return;
    for (double x : dashes) {
        if (IsBadDashLength(x)) return;
    }
    MarkChanged(e_dash_pattern);
    // Copies of this state may share the old vector, and changing it in place would alter their
    // dashes too.
    mp_dash_array = std::make_shared<const std::vector<double>>(dashes);
    m_dash_phase = phase;
}

void GStateImpl::GetDashArray(std::vector<double>& out) const {
    if (mp_dash_array) {
        out = *mp_dash_array;
    } else {
        out.clear();
    }
}

void GStateImpl::SetType3GlyphMetrics(const std::vector<double>& metrics) {
    MarkChanged(e_glyph_metrics);
    m_glyph_metrics.clear();
    // Any other count leaves the metrics empty instead of keeping the old ones.
    if (metrics.size() == 2 || metrics.size() == 6) m_glyph_metrics = metrics;
}

void GStateImpl::SetFont(const Font& font, double size) {
    MarkChanged(e_font);
    m_font = font;
    m_font_size = size;
}

void GStateImpl::SetSoftMask(const SoftMask* mask) {
    MarkChanged(e_soft_mask);
    m_soft_mask = mask ? *mask : SoftMask();
    m_soft_mask_matrix = Common::Matrix2D::ZeroMatrix();
}

void GStateImpl::SetOverprintMode(int mode) {
    MarkChanged(e_overprint_mode);
    // The conversion keeps the value modulo 256: 257 reads back as 1 and -1 as 255.
    m_overprint_mode = static_cast<UInt8>(mode);
}

// The setters that mark their attribute and store their argument.
#define KZR_GSTATE_SETTER(Name, Type, attribute, member) \
    void GStateImpl::Name(Type value) {                  \
        MarkChanged(attribute);                          \
        member = value;                                  \
    }

// None of these compares with the stored value, so setting the same value again still marks the
// attribute. They ignore the colour lock. A setter that must check its argument needs a
// written-out body like SetDashPattern's.
KZR_GSTATE_SETTER(SetFlatness, double, e_flatness, m_flatness)
KZR_GSTATE_SETTER(SetLineCap, int, e_line_cap, m_line_cap)
KZR_GSTATE_SETTER(SetLineJoin, int, e_line_join, m_line_join)
KZR_GSTATE_SETTER(SetLineWidth, double, e_line_width, m_line_width)
KZR_GSTATE_SETTER(SetMiterLimit, double, e_miter_limit, m_miter_limit)
KZR_GSTATE_SETTER(SetCharSpacing, double, e_char_spacing, m_char_spacing)
KZR_GSTATE_SETTER(SetWordSpacing, double, e_word_spacing, m_word_spacing)
KZR_GSTATE_SETTER(SetHorizontalScale, double, e_horizontal_scale, m_horizontal_scale)
KZR_GSTATE_SETTER(SetLeading, double, e_leading, m_leading)
KZR_GSTATE_SETTER(SetTextRenderMode, int, e_text_render_mode, m_text_render_mode)
KZR_GSTATE_SETTER(SetTextRise, double, e_text_rise, m_text_rise)
KZR_GSTATE_SETTER(SetTextKnockout, bool, e_text_knockout, m_text_knockout)
KZR_GSTATE_SETTER(SetBlendMode, int, e_blend_mode, m_blend_mode)
KZR_GSTATE_SETTER(SetFillAlpha, double, e_fill_alpha, m_fill_alpha)
KZR_GSTATE_SETTER(SetStrokeAlpha, double, e_stroke_alpha, m_stroke_alpha)
KZR_GSTATE_SETTER(SetAlphaIsShape, bool, e_alpha_is_shape, m_alpha_is_shape)
KZR_GSTATE_SETTER(SetStrokeOverprint, bool, e_stroke_overprint, m_stroke_overprint)
KZR_GSTATE_SETTER(SetFillOverprint, bool, e_fill_overprint, m_fill_overprint)
KZR_GSTATE_SETTER(SetStrokeAdjustment, bool, e_stroke_adjustment, m_stroke_adjustment)
KZR_GSTATE_SETTER(SetSmoothness, double, e_smoothness, m_smoothness)
KZR_GSTATE_SETTER(SetBlackGeneration, SDF::Obj*, e_black_generation, mp_black_generation)
KZR_GSTATE_SETTER(SetUndercolorRemoval, SDF::Obj*, e_undercolor_removal, mp_undercolor_removal)
KZR_GSTATE_SETTER(SetTransfer, SDF::Obj*, e_transfer, mp_transfer)
KZR_GSTATE_SETTER(SetHalftone, SDF::Obj*, e_halftone, mp_halftone)

#undef KZR_GSTATE_SETTER

}  // namespace kzr::PDF
