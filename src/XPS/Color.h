#pragma once
// kzr::xps::Color: a colour of the XPS model (sRGB "#AARRGGBB", scRGB
// "sc#a,r,g,b" or "ContextColor <profile> a,c0,c1,..."), and GradientStop.
// Reading never fails except on a fifth scRGB number; values are clamped to
// 0..1 and a non-finite number reads as 0, so nothing read can write NaN.
#include <string>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "XPS/URI.h"

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::xps {

class XPSContext;
class Package;

class Color {
public:
    enum Kind : UInt32 { e_srgb = 0, e_scrgb = 1, e_context = 2 };

    // Opaque white sRGB.
    Color();
    // Three channels; the profile is "/srgb", "/scrgb" or "/" by kind.
    Color(Kind kind, double alpha, double c0, double c1, double c2);
    // Reads `text` (see parse) in the part `base`.
    Color(const std::string& text, const URI& base);

    void parse(const std::string& text, const URI& base);
    // The attribute value with its double quotes; the written alpha is
    // alpha x opacity_factor.
    void Write(XPSContext& context, Filters::FilterWriter& out, double opacity_factor) const;

    Kind GetKind() const noexcept { return m_kind; }
    double GetAlpha() const noexcept { return m_alpha; }
    void SetAlpha(double alpha) noexcept { m_alpha = alpha; }
    int GetChannelCount() const noexcept { return m_channels; }
    double GetComponent(int i) const noexcept { return m_components.Get(i); }
    void SetComponent(int i, double v) noexcept { m_components.Set(i, v); }
    const URI& GetProfile() const noexcept { return m_profile; }

private:
    Common::ColorComponents m_components;
    double m_alpha = 1.0;
    int m_channels = 3;
    URI m_profile;
    Kind m_kind = e_srgb;
};

struct GradientStop {
    Color color;
    double offset = 0.0;
};

// An sRGB colour of the same appearance: sRGB as it is, scRGB through the
// sRGB transfer curve, ContextColor through its profile part (opened in
// `profiles`) and the colour-management engine.
Color ConvertToRGB(const Color& color, Package& profiles);

}  // namespace kzr::xps
