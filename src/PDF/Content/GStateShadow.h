#pragma once
// kzr::PDF::GStateShadow: a graphics state shown on top of another one.
// Every attribute a client sets is kept here, beside a "set" flag, and
// answered instead of the underlying state's; every attribute not set is the
// underlying state's. The underlying state is borrowed and never changed by
// a setter, so a content reader can hand out a changed view of the state it
// owns and reuses (ShadowElement).
//
// The change list is the underlying state's: the shadow marks nothing, and
// IsChanged and ClearChangeList act on the underlying state. A consumer
// finds the shadow's changes by comparing values.
//
// The setters store what they are given, without the checks of GStateImpl:
// dash arrays are taken as they are, and the colour lock does not apply.
// Nothing here reports an error.
#include <vector>

#include "PDF/Content/GState.h"
#include "PDF/Content/SoftMask.h"

namespace kzr::PDF {

class GStateShadow final : public GState {
public:
    // Over state (may be null only until Reset names one), whose element's
    // CTM is ctm.
    explicit GStateShadow(GState* state = nullptr, const Common::Matrix2D& ctm = Common::Matrix2D());
    GStateShadow(const GStateShadow&) = default;
    GStateShadow(GStateShadow&&) noexcept = default;
    GStateShadow& operator=(const GStateShadow&) = default;
    GStateShadow& operator=(GStateShadow&&) noexcept = default;
    ~GStateShadow() override = default;

    // Shows another state: every flag is cleared and the arrays emptied
    // (keeping their storage); other override values stay, unseen.
    void Reset(GState* state, const Common::Matrix2D& ctm);
    GState* GetUnderlying() const noexcept { return mp_state; }

    // The CTM as the shadow shows it: the override once a transform was set
    // here, else the one given with the underlying state.
    bool HasCTM() const noexcept { return m_ctm.set; }
    const Common::Matrix2D& GetCTM() const noexcept { return m_ctm.set ? m_ctm.value : m_base_ctm; }

    const Common::Matrix2D& GetLocalTransform() override;
    ColorSpace GetStrokeColorSpace() const override;
    ColorSpace GetFillColorSpace() const override;
    const ColorSpace& GetStrokeColorSpaceRef() const override;
    const ColorSpace& GetFillColorSpaceRef() const override;
    const Common::ColorComponents& GetStrokeColor() const override;
    const PatternColor& GetStrokePattern() const override;
    const Common::ColorComponents& GetFillColor() const override;
    const PatternColor& GetFillPattern() const override;
    double GetFlatness() const override;
    int GetLineCap() const override;
    int GetLineJoin() const override;
    double GetLineWidth() const override;
    double GetMiterLimit() const override;
    void GetDashArray(std::vector<double>& out) const override;
    double GetDashPhase() const override;
    double GetCharSpacing() const override;
    double GetWordSpacing() const override;
    double GetHorizontalScale() const override;
    double GetLeading() const override;
    Font GetFont() const override;
    double GetFontSize() const override;
    int GetTextRenderMode() const override;
    double GetTextRise() const override;
    bool GetTextKnockout() const override;
    int GetRenderingIntent() const override;
    std::vector<double> GetType3GlyphMetrics() const override;
    int GetBlendMode() const override;
    double GetFillAlpha() const override;
    double GetStrokeAlpha() const override;
    bool GetAlphaIsShape() const override;
    const SoftMask* GetSoftMask() const override;
    const Common::Matrix2D& GetSoftMaskMatrix() const override;
    bool GetStrokeOverprint() const override;
    bool GetFillOverprint() const override;
    int GetOverprintMode() const override;
    bool GetStrokeAdjustment() const override;
    double GetSmoothness() const override;
    SDF::Obj* GetTransfer() const override;
    SDF::Obj* GetBlackGeneration() const override;
    SDF::Obj* GetUndercolorRemoval() const override;
    SDF::Obj* GetHalftone() const override;

    // The transform setters start from the transforms the shadow shows, so
    // a Concat on a fresh shadow multiplies the element's own CTM.
    void SetLocalTransform(double a, double b, double c, double d, double h, double v) override;
    void SetLocalTransform(const Common::Matrix2D& mtx) override;
    // Drops the local-transform override: the underlying one shows again.
    void ResetLocalTransform() override;
    // The CTM, with an identity local transform.
    void SetCTM(const Common::Matrix2D& mtx) override;
    void Concat(const Common::Matrix2D& mtx) override;
    void Concat(double a, double b, double c, double d, double h, double v) override;
    // The colour stays as it was: no initial colour comes with the space.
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
    // Kept as given, negative or not.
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
    // Overrides with no metrics: the numbers are not kept.
    void SetType3GlyphMetrics(const std::vector<double>& metrics) override;
    void SetBlendMode(int mode) override;
    void SetFillAlpha(double alpha) override;
    void SetStrokeAlpha(double alpha) override;
    void SetAlphaIsShape(bool alpha_is_shape) override;
    // Null (or an unusable mask) overrides with no soft mask.
    void SetSoftMask(const SoftMask* mask) override;
    void SetStrokeOverprint(bool overprint) override;
    void SetFillOverprint(bool overprint) override;
    // Kept as an int, not in 8 bits.
    void SetOverprintMode(int mode) override;
    void SetStrokeAdjustment(bool adjust) override;
    void SetSmoothness(double smoothness) override;
    void SetBlackGeneration(SDF::Obj* value) override;
    void SetUndercolorRemoval(SDF::Obj* value) override;
    void SetTransfer(SDF::Obj* value) override;
    void SetHalftone(SDF::Obj* value) override;

    bool IsChanged(int attribute) const override;
    void ClearChangeList() override;
    bool IsGStateImpl() const override { return false; }

private:
    template <class T>
    struct Override {
        bool set = false;
        T value{};
    };

    // The override when set, else the underlying state's value: one flag
    // test and, when unset, one call.
    template <class T, class R>
    R Shown(const Override<T>& value, R (GState::*get)() const) const {
        return value.set ? R(value.value) : (mp_state->*get)();
    }

    // The CTM and local transform the shadow shows, loaded into their
    // overrides before a transform setter changes them.
    void LoadTransforms();

    GState* mp_state;
    Common::Matrix2D m_base_ctm;
    Override<Common::Matrix2D> m_local;
    Override<ColorSpace> m_stroke_cs;
    Override<ColorSpace> m_fill_cs;
    Override<Common::ColorComponents> m_stroke_color;
    Override<Common::ColorComponents> m_fill_color;
    Override<PatternColor> m_stroke_pattern{false, PatternColor(nullptr, -1)};
    Override<PatternColor> m_fill_pattern{false, PatternColor(nullptr, -1)};
    Override<double> m_flatness;
    Override<Int32> m_line_cap;
    Override<Int32> m_line_join;
    Override<double> m_line_width;
    Override<double> m_miter_limit;
    bool m_dash_set = false;
    std::vector<double> m_dashes;
    double m_dash_phase = 0;
    Override<double> m_char_spacing;
    Override<double> m_word_spacing;
    Override<double> m_horizontal_scale;
    Override<double> m_leading;
    bool m_font_set = false;
    Font m_font;
    double m_font_size = 0;
    Override<Int32> m_text_render_mode;
    Override<double> m_text_rise;
    Override<bool> m_text_knockout;
    Override<Int32> m_rendering_intent;
    Override<Int32> m_blend_mode;
    Override<double> m_fill_alpha;
    Override<double> m_stroke_alpha;
    Override<bool> m_alpha_is_shape;
    Override<SoftMask> m_soft_mask;
    Override<bool> m_stroke_overprint;
    Override<bool> m_fill_overprint;
    Override<Int32> m_overprint_mode;
    Override<bool> m_stroke_adjustment;
    Override<double> m_smoothness;
    Override<SDF::Obj*> m_transfer;
    Override<SDF::Obj*> m_black_generation;
    Override<SDF::Obj*> m_undercolor_removal;
    Override<SDF::Obj*> m_halftone;
    Override<std::vector<double>> m_glyph_metrics;
    Override<Common::Matrix2D> m_ctm;
};

}  // namespace kzr::PDF
