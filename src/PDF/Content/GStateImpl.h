#pragma once
// kzr::PDF::GStateImpl: the concrete graphics state, owning its values, and
// the list of attributes changed since the list was last cleared.
//
// Copies are cheap, since the builder copies a state on every q and assigns
// one on every Q: font, colour-space and pattern handles are shared
// references, the dash array is shared and never changed once set, and
// colours keep up to four components inline. The COS objects of the soft
// mask, transfer, black generation, undercolour removal and halftone are
// borrowed from their document.
//
// The change list holds each attribute once, newest first, in 37 link bytes
// (kNotListed for an attribute not in the list), so marking and testing take
// constant time.
#include <memory>
#include <vector>

#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"

namespace kzr::PDF {

class GStateImpl : public GState {
public:
    // The defaults: identity CTM, DeviceGray stroke and fill with
    // components 0, line width 1, miter limit 10, flatness 1, horizontal
    // scale 100, smoothness 0.1, alphas 1, blend mode Normal, intent
    // RelativeColorimetric, knockout on, no dashes, an empty change list.
    GStateImpl();
    // Every field as it is, the change list and the colour lock too.
    GStateImpl(const GStateImpl& other) = default;
    GStateImpl& operator=(const GStateImpl& other) = default;
    ~GStateImpl() override = default;

    // The assignment through which a writer absorbs an element's state into
    // its running state: every value is assigned, but the local transforms
    // multiply (this one's, then the other's acting first) and the change
    // list gains the other's attributes instead of being replaced.
    void MergeChanges(const GStateImpl& other);

    // Drops what a pooled state must not keep: both colour spaces, the
    // font, the patterns, the dash array and the glyph metrics. The next
    // assignment fills the state again.
    void ReleaseResources();

    // Set after SetSoftMask: the CTM in force when the mask was selected.
    void SetSoftMaskMatrix(const Common::Matrix2D& mtx) noexcept { m_soft_mask_matrix = mtx; }
    // The CTM, as elements read it.
    const Common::Matrix2D& GetCTM() const noexcept { return m_ctm; }
    // Sets the local transform to the identity without marking anything:
    // the builder does so between elements.
    void ClearLocalTransform() noexcept { m_local_transform = Common::Matrix2D(); }
    // Marks an attribute with no value of this state behind it (the
    // position adjustment inside a TJ array); indices outside 0 to 36 are
    // ignored.
    void MarkChanged(int attribute) noexcept;

    // d1: the colour setters and the intent setter are ignored from now on,
    // on this state and on the states copied from it.
    void LockColor() noexcept { m_color_locked = true; }
    bool IsColorLocked() const noexcept { return m_color_locked; }

    static const char* BlendModeName(int code) noexcept;
    // -1 for null, a name shorter than two characters, or any other name.
    static int BlendModeFromName(const char* name) noexcept;
    // e_other_intent for null or any other name.
    static int RenderingIntentFromName(const char* name) noexcept;

    const Common::Matrix2D& GetLocalTransform() override;
    ColorSpace GetStrokeColorSpace() const override { return m_stroke_cs; }
    ColorSpace GetFillColorSpace() const override { return m_fill_cs; }
    const ColorSpace& GetStrokeColorSpaceRef() const override { return m_stroke_cs; }
    const ColorSpace& GetFillColorSpaceRef() const override { return m_fill_cs; }
    const Common::ColorComponents& GetStrokeColor() const override { return m_stroke_color; }
    const PatternColor& GetStrokePattern() const override { return m_stroke_pattern; }
    const Common::ColorComponents& GetFillColor() const override { return m_fill_color; }
    const PatternColor& GetFillPattern() const override { return m_fill_pattern; }
    double GetFlatness() const override { return m_flatness; }
    int GetLineCap() const override { return m_line_cap; }
    int GetLineJoin() const override { return m_line_join; }
    double GetLineWidth() const override { return m_line_width; }
    double GetMiterLimit() const override { return m_miter_limit; }
    void GetDashArray(std::vector<double>& out) const override;
    double GetDashPhase() const override { return m_dash_phase; }
    double GetCharSpacing() const override { return m_char_spacing; }
    double GetWordSpacing() const override { return m_word_spacing; }
    double GetHorizontalScale() const override { return m_horizontal_scale; }
    double GetLeading() const override { return m_leading; }
    Font GetFont() const override { return m_font; }
    // Whether GetFont gives a font, without a copy of the handle (a copy
    // joins the font's chain under its document's lock).
    bool HasFont() const noexcept { return !m_font.IsEmpty(); }
    // The font itself, for a caller that knows the state keeps it meanwhile.
    const Font& FontRef() const noexcept { return m_font; }
    double GetFontSize() const override { return m_font_size; }
    int GetTextRenderMode() const override { return m_text_render_mode; }
    double GetTextRise() const override { return m_text_rise; }
    bool GetTextKnockout() const override { return m_text_knockout; }
    int GetRenderingIntent() const override { return m_rendering_intent; }
    std::vector<double> GetType3GlyphMetrics() const override { return m_glyph_metrics; }
    int GetBlendMode() const override { return m_blend_mode; }
    double GetFillAlpha() const override { return m_fill_alpha; }
    double GetStrokeAlpha() const override { return m_stroke_alpha; }
    bool GetAlphaIsShape() const override { return m_alpha_is_shape; }
    const SoftMask* GetSoftMask() const override { return m_soft_mask.IsEmpty() ? nullptr : &m_soft_mask; }
    const Common::Matrix2D& GetSoftMaskMatrix() const override { return m_soft_mask_matrix; }
    bool GetStrokeOverprint() const override { return m_stroke_overprint; }
    bool GetFillOverprint() const override { return m_fill_overprint; }
    int GetOverprintMode() const override { return m_overprint_mode; }
    bool GetStrokeAdjustment() const override { return m_stroke_adjustment; }
    double GetSmoothness() const override { return m_smoothness; }
    SDF::Obj* GetTransfer() const override { return mp_transfer; }
    SDF::Obj* GetBlackGeneration() const override { return mp_black_generation; }
    SDF::Obj* GetUndercolorRemoval() const override { return mp_undercolor_removal; }
    SDF::Obj* GetHalftone() const override { return mp_halftone; }

    using GState::SetLocalTransform;
    void SetLocalTransform(double a, double b, double c, double d, double h, double v) override;
    void ResetLocalTransform() override;
    void SetCTM(const Common::Matrix2D& mtx) override { m_ctm = mtx; }
    void Concat(const Common::Matrix2D& mtx) override;
    void Concat(double a, double b, double c, double d, double h, double v) override;
    void SetStrokeColorSpace(const ColorSpace& cs) override;
    void SetFillColorSpace(const ColorSpace& cs) override;
    void SetStrokeColor(const Common::ColorComponents& color) override;
    void SetStrokePattern(const PatternColor& pattern) override;
    void SetStrokePattern(const PatternColor& pattern, const Common::ColorComponents& color) override;
    void SetFillColor(const Common::ColorComponents& color) override;
    void SetFillPattern(const PatternColor& pattern) override;
    void SetFillPattern(const PatternColor& pattern, const Common::ColorComponents& color) override;
    void SetFlatness(double flatness) override;
    void SetLineCap(int cap) override;
    void SetLineJoin(int join) override;
    void SetLineWidth(double width) override;
    void SetMiterLimit(double limit) override;
    void SetDashPattern(const std::vector<double>& dashes, double phase) override;
    void SetCharSpacing(double spacing) override;
    void SetWordSpacing(double spacing) override;
    void SetHorizontalScale(double scale) override;
    void SetLeading(double leading) override;
    void SetFont(const Font& font, double size) override;
    void SetTextRenderMode(int mode) override;
    void SetTextRise(double rise) override;
    void SetTextKnockout(bool knockout) override;
    void SetRenderingIntent(int intent) override;
    void SetType3GlyphMetrics(const std::vector<double>& metrics) override;
    void SetBlendMode(int mode) override;
    void SetFillAlpha(double alpha) override;
    void SetStrokeAlpha(double alpha) override;
    void SetAlphaIsShape(bool alpha_is_shape) override;
    void SetSoftMask(const SoftMask* mask) override;
    void SetStrokeOverprint(bool overprint) override;
    void SetFillOverprint(bool overprint) override;
    void SetOverprintMode(int mode) override;
    void SetStrokeAdjustment(bool adjust) override;
    void SetSmoothness(double smoothness) override;
    void SetBlackGeneration(SDF::Obj* value) override;
    void SetUndercolorRemoval(SDF::Obj* value) override;
    void SetTransfer(SDF::Obj* value) override;
    void SetHalftone(SDF::Obj* value) override;

    bool IsChanged(int attribute) const override;
    void ClearChangeList() override;
    bool IsGStateImpl() const override { return true; }

    // The change list, newest first: the first attribute (e_null when the
    // list is empty) and the one after a listed attribute (e_null at the end).
    int FirstChanged() const noexcept { return m_change_head; }
    int NextChanged(int attribute) const noexcept;

private:
    // attribute is the colour space's index; its colour's follows it.
    void SetSpaceOf(ColorSpace& space, Common::ColorComponents& color, int attribute, const ColorSpace& cs);
    void SetColorOf(Common::ColorComponents& color, int attribute, const Common::ColorComponents& value);
    void SetPatternOf(PatternColor& pattern, Common::ColorComponents* color, int attribute,
                      const PatternColor& value, const Common::ColorComponents* color_value);

    // The link byte of an attribute not in the change list.
    static constexpr UInt8 kNotListed = 38;

    Common::Matrix2D m_ctm;
    Common::Matrix2D m_local_transform;
    Common::Matrix2D m_soft_mask_matrix = Common::Matrix2D::ZeroMatrix();
    Common::ColorComponents m_stroke_color;
    PatternColor m_stroke_pattern{nullptr, -1};
    ColorSpace m_stroke_cs;
    Common::ColorComponents m_fill_color;
    PatternColor m_fill_pattern{nullptr, -1};
    ColorSpace m_fill_cs;
    Int32 m_rendering_intent = e_relative_colorimetric;
    double m_flatness = 1.0;
    Int32 m_line_cap = 0;
    Int32 m_line_join = 0;
    double m_line_width = 1.0;
    double m_miter_limit = 10.0;
    double m_dash_phase = 0.0;
    // Shared by copies, replaced whole when set; null means no dashes.
    std::shared_ptr<const std::vector<double>> mp_dash_array;
    Int32 m_text_render_mode = 0;
    double m_char_spacing = 0.0;
    double m_word_spacing = 0.0;
    double m_horizontal_scale = 100.0;
    double m_leading = 0.0;
    Font m_font;
    double m_font_size = 0.0;
    double m_text_rise = 0.0;
    bool m_text_knockout = true;
    Int32 m_blend_mode = e_bl_normal;
    double m_fill_alpha = 1.0;
    double m_stroke_alpha = 1.0;
    bool m_alpha_is_shape = false;
    SoftMask m_soft_mask;
    bool m_stroke_overprint = false;
    bool m_fill_overprint = false;
    UInt8 m_overprint_mode = 0;
    bool m_stroke_adjustment = false;
    double m_smoothness = 0.1;
    SDF::Obj* mp_transfer = nullptr;
    SDF::Obj* mp_black_generation = nullptr;
    SDF::Obj* mp_undercolor_removal = nullptr;
    SDF::Obj* mp_halftone = nullptr;
    std::vector<double> m_glyph_metrics;
    bool m_color_locked = false;
    UInt8 m_change_next[kAttributeCount];
    UInt8 m_change_head = e_null;
};

}  // namespace kzr::PDF
