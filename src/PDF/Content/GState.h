#pragma once
// kzr::PDF::GState: the graphics state that every content element carries,
// as the content reader, the element builder, the content writer, the
// rasteriser and the converter read and change it.
//
// GStateImpl (PDF/Content/GStateImpl.h) is the one concrete state; other
// implementations only show overridden values on top of one. Object getters
// hand out copies of the shared handles (colour spaces, font) or references
// to the state's own values (colours, patterns, matrices); the COS objects
// of the ExtGState items are borrowed from their document.
//
// Setters store what they are given: nothing is range-checked (a negative
// line width or a blend code outside the table stays as set). The dash
// setter alone filters, and the colour setters do nothing while the state is
// colour-locked (d1). No operation reports an error of its own.
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Matrix2D.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Font/Font.h"
#include "PDF/PatternColor.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class SoftMask;

class GState {
public:
    // The attribute indices of the change list, shared with the builder and
    // the writer: the numbers are fixed.
    enum Attribute : int {
        e_transform = 0,
        e_rendering_intent = 1,
        e_stroke_cs = 2,
        e_stroke_color = 3,  // colour or pattern
        e_fill_cs = 4,
        e_fill_color = 5,  // colour or pattern
        e_line_width = 6,
        e_line_cap = 7,
        e_line_join = 8,
        e_flatness = 9,
        e_miter_limit = 10,
        e_dash_pattern = 11,
        e_glyph_metrics = 12,  // d0 / d1
        e_char_spacing = 13,
        e_word_spacing = 14,
        e_horizontal_scale = 15,
        e_leading = 16,
        e_font = 17,       // font and size
        e_font_size = 18,  // only tested by the writer
        e_text_render_mode = 19,
        e_text_rise = 20,
        e_text_knockout = 21,
        e_text_pos_offset = 22,  // a number inside a TJ array
        e_blend_mode = 23,
        e_fill_alpha = 24,
        e_stroke_alpha = 25,
        e_alpha_is_shape = 26,
        e_soft_mask = 27,
        e_smoothness = 28,
        e_stroke_adjustment = 29,
        e_stroke_overprint = 30,
        e_fill_overprint = 31,
        e_overprint_mode = 32,
        e_transfer = 33,
        e_black_generation = 34,
        e_undercolor_removal = 35,
        e_halftone = 36,
        e_null = 37  // the end of the change list
    };
    static constexpr int kAttributeCount = 37;

    enum BlendMode : int {
        e_bl_compatible = 0,
        e_bl_normal = 1,
        e_bl_multiply = 2,
        e_bl_screen = 3,
        e_bl_difference = 4,
        e_bl_darken = 5,
        e_bl_lighten = 6,
        e_bl_color_dodge = 7,
        e_bl_color_burn = 8,
        e_bl_exclusion = 9,
        e_bl_hard_light = 10,
        e_bl_overlay = 11,
        e_bl_soft_light = 12,
        e_bl_luminosity = 13,
        e_bl_hue = 14,
        e_bl_saturation = 15,
        e_bl_color = 16
    };

    enum RenderingIntent : int {
        e_absolute_colorimetric = 0,
        e_relative_colorimetric = 1,
        e_saturation = 2,
        e_perceptual = 3,
        e_other_intent = 4
    };

    virtual ~GState() = default;

    // The part of the CTM applied since the change list was last cleared:
    // restarts at the identity when the transform is not in the list.
    virtual const Common::Matrix2D& GetLocalTransform() = 0;
    virtual ColorSpace GetStrokeColorSpace() const = 0;
    virtual ColorSpace GetFillColorSpace() const = 0;
    // The spaces themselves, without a copy of their handles (a copy takes
    // the document's resource lock); valid while the state is not changed.
    virtual const ColorSpace& GetStrokeColorSpaceRef() const = 0;
    virtual const ColorSpace& GetFillColorSpaceRef() const = 0;
    virtual const Common::ColorComponents& GetStrokeColor() const = 0;
    virtual const PatternColor& GetStrokePattern() const = 0;
    virtual const Common::ColorComponents& GetFillColor() const = 0;
    virtual const PatternColor& GetFillPattern() const = 0;
    virtual double GetFlatness() const = 0;
    virtual int GetLineCap() const = 0;
    virtual int GetLineJoin() const = 0;
    virtual double GetLineWidth() const = 0;
    virtual double GetMiterLimit() const = 0;
    // A copy of the dash lengths; emptied when there are none.
    virtual void GetDashArray(std::vector<double>& out) const = 0;
    virtual double GetDashPhase() const = 0;
    virtual double GetCharSpacing() const = 0;
    virtual double GetWordSpacing() const = 0;
    virtual double GetHorizontalScale() const = 0;
    virtual double GetLeading() const = 0;
    virtual Font GetFont() const = 0;
    virtual double GetFontSize() const = 0;
    virtual int GetTextRenderMode() const = 0;
    virtual double GetTextRise() const = 0;
    virtual bool GetTextKnockout() const = 0;
    virtual int GetRenderingIntent() const = 0;
    // The d0 (2) or d1 (6) numbers, or none.
    virtual std::vector<double> GetType3GlyphMetrics() const = 0;
    virtual int GetBlendMode() const = 0;
    virtual double GetFillAlpha() const = 0;
    virtual double GetStrokeAlpha() const = 0;
    virtual bool GetAlphaIsShape() const = 0;
    // Null when no soft mask is in force (its mask dictionary is empty).
    virtual const SoftMask* GetSoftMask() const = 0;
    // The CTM in force when the soft mask was set.
    virtual const Common::Matrix2D& GetSoftMaskMatrix() const = 0;
    virtual bool GetStrokeOverprint() const = 0;
    virtual bool GetFillOverprint() const = 0;
    virtual int GetOverprintMode() const = 0;
    virtual bool GetStrokeAdjustment() const = 0;
    virtual double GetSmoothness() const = 0;
    virtual SDF::Obj* GetTransfer() const = 0;
    virtual SDF::Obj* GetBlackGeneration() const = 0;
    virtual SDF::Obj* GetUndercolorRemoval() const = 0;
    virtual SDF::Obj* GetHalftone() const = 0;

    // Replaces the local transform: the CTM loses the old one and gains mtx.
    virtual void SetLocalTransform(double a, double b, double c, double d, double h, double v) = 0;
    virtual void SetLocalTransform(const Common::Matrix2D& mtx) {
        SetLocalTransform(mtx.a, mtx.b, mtx.c, mtx.d, mtx.h, mtx.v);
    }
    // Marks the transform; the local transform becomes the identity and the
    // CTM stays.
    virtual void ResetLocalTransform() = 0;
    // Replaces the CTM only; marks nothing.
    virtual void SetCTM(const Common::Matrix2D& mtx) = 0;
    // The "cm" operator: CTM and local transform both gain mtx.
    virtual void Concat(const Common::Matrix2D& mtx) = 0;
    virtual void Concat(double a, double b, double c, double d, double h, double v) = 0;
    // The space's initial colour comes with it; the pattern stays.
    virtual void SetStrokeColorSpace(const ColorSpace& cs) = 0;
    virtual void SetFillColorSpace(const ColorSpace& cs) = 0;
    virtual void SetStrokeColor(const Common::ColorComponents& color) = 0;
    virtual void SetStrokePattern(const PatternColor& pattern) = 0;
    // A pattern with the colour of an uncoloured pattern.
    virtual void SetStrokePattern(const PatternColor& pattern, const Common::ColorComponents& color) = 0;
    virtual void SetFillColor(const Common::ColorComponents& color) = 0;
    virtual void SetFillPattern(const PatternColor& pattern) = 0;
    virtual void SetFillPattern(const PatternColor& pattern, const Common::ColorComponents& color) = 0;
    virtual void SetFlatness(double flatness) = 0;
    virtual void SetLineCap(int cap) = 0;
    virtual void SetLineJoin(int join) = 0;
    virtual void SetLineWidth(double width) = 0;
    virtual void SetMiterLimit(double limit) = 0;
    // Ignored whole when an element is negative or not a finite number, or
    // the phase is not finite; an empty array means a solid line.
    virtual void SetDashPattern(const std::vector<double>& dashes, double phase) = 0;
    virtual void SetCharSpacing(double spacing) = 0;
    virtual void SetWordSpacing(double spacing) = 0;
    virtual void SetHorizontalScale(double scale) = 0;
    virtual void SetLeading(double leading) = 0;
    // Font and size together; marks the font only.
    virtual void SetFont(const Font& font, double size) = 0;
    virtual void SetTextRenderMode(int mode) = 0;
    virtual void SetTextRise(double rise) = 0;
    virtual void SetTextKnockout(bool knockout) = 0;
    virtual void SetRenderingIntent(int intent) = 0;
    // Kept only when it holds exactly 2 or 6 numbers; marked in any case.
    virtual void SetType3GlyphMetrics(const std::vector<double>& metrics) = 0;
    virtual void SetBlendMode(int mode) = 0;
    virtual void SetFillAlpha(double alpha) = 0;
    virtual void SetStrokeAlpha(double alpha) = 0;
    virtual void SetAlphaIsShape(bool alpha_is_shape) = 0;
    // The soft mask of that mask (null: none); the soft-mask matrix becomes
    // all zeros, for the caller to set.
    virtual void SetSoftMask(const SoftMask* mask) = 0;
    virtual void SetStrokeOverprint(bool overprint) = 0;
    virtual void SetFillOverprint(bool overprint) = 0;
    // Kept in 8 bits.
    virtual void SetOverprintMode(int mode) = 0;
    virtual void SetStrokeAdjustment(bool adjust) = 0;
    virtual void SetSmoothness(double smoothness) = 0;
    virtual void SetBlackGeneration(SDF::Obj* value) = 0;
    virtual void SetUndercolorRemoval(SDF::Obj* value) = 0;
    virtual void SetTransfer(SDF::Obj* value) = 0;
    virtual void SetHalftone(SDF::Obj* value) = 0;

    // Whether the attribute was changed since the list was last cleared
    // (false for an index outside 0 to 36).
    virtual bool IsChanged(int attribute) const = 0;
    virtual void ClearChangeList() = 0;
    // True only for the concrete state, which a writer may merge into its own.
    virtual bool IsGStateImpl() const { return false; }
};

}  // namespace kzr::PDF
