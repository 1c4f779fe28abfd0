// The separable and non-separable blend functions: on dense grids of
// premultiplied pixels, each against its integer rounding written out here
// (exact) and against the blend modes of PDF composed in doubles (within a
// stated tolerance); the edge cases of each mode as tables.
#include "PDF/Render/PDFAGG/BlendFunctions.h"

#include "PDF/Render/PDFAGG/PixFmt.h"
#include "PDF/Render/PDFAGG/PixFmtTestPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace kzr;
using namespace kzr::PDF;
using kzr::PDF::testing::MakeColour;
using kzr::PDF::testing::PixFmtTestPage;

namespace {

// ---- The blend modes of PDF in doubles, on unpremultiplied values ------

double PdfHardLight(double cb, double cs)
{
    if (cs <= 0.5) return cb * 2 * cs;
    const double t = 2 * cs - 1;
    return cb + t - cb * t;
}

double PdfSoftLight(double cb, double cs)
{
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    const double dd = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (dd - cb);
}

using PdfSeparable = std::function<double(double cb, double cs)>;

PdfSeparable PdfModeOf(UInt8 code)
{
    switch (code) {
    case e_blend_multiply: return [](double b, double s) { return b * s; };
    case e_blend_screen: return [](double b, double s) { return b + s - b * s; };
    case e_blend_overlay: return [](double b, double s) { return PdfHardLight(s, b); };
    case e_blend_darken: return [](double b, double s) { return std::min(b, s); };
    case e_blend_lighten: return [](double b, double s) { return std::max(b, s); };
    case e_blend_color_dodge:
        return [](double b, double s) { return b == 0 ? 0.0 : s >= 1 ? 1.0 : std::min(1.0, b / (1 - s)); };
    case e_blend_color_burn:
        return [](double b, double s) { return b >= 1 ? 1.0 : s == 0 ? 0.0 : 1 - std::min(1.0, (1 - b) / s); };
    case e_blend_hard_light: return PdfHardLight;
    case e_blend_soft_light: return PdfSoftLight;
    case e_blend_difference: return [](double b, double s) { return std::fabs(b - s); };
    case e_blend_exclusion: return [](double b, double s) { return b + s - 2 * b * s; };
    default: return nullptr;
    }
}

// The premultiplied result in bytes: the backdrop outside the source, the
// source outside the backdrop and the blend where both are.
double PdfCompose(double d, double s, double da, double sa, double blended)
{
    return (1 - sa) * d + (1 - da) * s + sa * da * blended;
}

double PdfSeparableByte(UInt8 code, unsigned d, unsigned s, unsigned da, unsigned sa)
{
    const double fd = d / 255.0, fs = s / 255.0, fda = da / 255.0, fsa = sa / 255.0;
    const double cb = fda > 0 ? fd / fda : 0, cs = fsa > 0 ? fs / fsa : 0;
    return 255 * PdfCompose(fd, fs, fda, fsa, PdfModeOf(code)(cb, cs));
}

// ---- The integer rounding of the separable functions, as formulas ------

int Dv(int v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }
int Cl(int v) { return std::min(v, 255); }
int Sh(int x) { return (x + (x >> 8)) >> 8; }
int Sat(int x)
{
    const int y = x + x / 256;
    return y > 65535 ? 255 : y >> 8;
}

int IntSeparable(UInt8 code, int d, int s, int da, int sa)
{
    const int rest = s * (255 - da) + d * (255 - sa) + 128;
    switch (code) {
    case e_blend_multiply: return Cl(Sh(d * (255 - sa) + s * (d + 255 - da) + 128));
    case e_blend_screen: return s + d - Dv(s * d);
    case e_blend_overlay:
        return Cl(Sh(2 * d < da ? 2 * d * s + rest : da * sa - 2 * (da - d) * (sa - s) + rest));
    case e_blend_darken: return Cl(Sh(std::min(sa * d, da * s) + rest));
    case e_blend_lighten: return Cl(Sh(std::max(sa * d, da * s) + rest));
    case e_blend_color_dodge:
        if (d == 0) return Cl(Dv(s * (255 - da)));
        if (d * sa + da * s < da * sa && s < sa) return Sat(rest + sa * d * sa / (sa - s));
        return Sat(d * (255 - sa) + da * sa + s * (255 - da) + 128);
    case e_blend_color_burn: {
        if (d == 255) return 255;
        const int f = d * sa + da * s;
        if (da * sa < f) return Sat(s > 0 ? rest + (f - da * sa) * sa / s : d * (255 - sa) + 128);
        return Cl(Sh(rest));
    }
    case e_blend_hard_light:
        return Sat(2 * s < sa ? 2 * s * d + rest : da * sa - 2 * (da - d) * (sa - s) + rest);
    case e_blend_difference: return (s + d - 2 * Dv(std::min(s * da, d * sa))) & 0xFF;
    case e_blend_exclusion: return Cl(Sh(s * da + d * sa - 2 * s * d + rest));
    default: return -1;
    }
}

struct SeparableMode {
    UInt8 code;
    const char* name;
    BlendFunction fn;
    double tolerance;  // largest distance from the doubles, in byte steps
};

// Each byte of an integer function is the double result rounded, plus the
// error of the integer division of its own terms: below one step, except
// where the integer forms divide by a premultiplied difference (dodge,
// burn), whose truncation can cost a few steps on tiny alphas.
const SeparableMode kSeparable[] = {
    {e_blend_multiply, "multiply", BlendPixMultiply, 1.0},
    {e_blend_screen, "screen", BlendPixScreen, 1.0},
    {e_blend_overlay, "overlay", BlendPixOverlay, 1.0},
    {e_blend_darken, "darken", BlendPixDarken, 1.0},
    {e_blend_lighten, "lighten", BlendPixLighten, 1.0},
    {e_blend_color_dodge, "color dodge", BlendPixColorDodge, 1.0},
    {e_blend_color_burn, "color burn", BlendPixColorBurn, 1.0},
    {e_blend_hard_light, "hard light", BlendPixHardLight, 1.0},
    {e_blend_difference, "difference", BlendPixDifference, 1.0},
    {e_blend_exclusion, "exclusion", BlendPixExclusion, 1.0},
};

// Alphas at both ends, around the middle and some odd ones between.
const unsigned kAlphas[] = {0, 1, 2, 3, 17, 64, 100, 127, 128, 129, 200, 254, 255};

// Every premultiplied (component, alpha) pair of the grid: components 0 to
// the alpha in steps of 3, and the alpha itself.
std::vector<std::pair<unsigned, unsigned>> GridPixels()
{
    std::vector<std::pair<unsigned, unsigned>> v;
    for (unsigned a : kAlphas) {
        for (unsigned c = 0; c < a; c += 3) v.emplace_back(c, a);
        v.emplace_back(a, a);
    }
    return v;
}

unsigned Blend1(BlendFunction fn, unsigned d, unsigned da, unsigned s, unsigned sa)
{
    UInt8 dst[2] = {UInt8(d), UInt8(da)}, src[2] = {UInt8(s), UInt8(sa)};
    fn(dst, src, 1);
    EXPECT_EQ(dst[1], da) << "the alpha is the caller's";
    return dst[0];
}

}  // namespace

TEST(BlendPixSeparable, ExactRoundingAndTheDoubleFormulaOnADenseGrid)
{
    const auto grid = GridPixels();
    for (const SeparableMode& m : kSeparable) {
        double worst = 0;
        for (const auto& [d, da] : grid) {
            for (const auto& [s, sa] : grid) {
                const unsigned got = Blend1(m.fn, d, da, s, sa);
                ASSERT_EQ(int(got), IntSeparable(m.code, int(d), int(s), int(da), int(sa)))
                    << m.name << " d " << d << "/" << da << " s " << s << "/" << sa;
                double want = PdfSeparableByte(m.code, d, s, da, sa);
                if (m.code == e_blend_color_burn && s == 0 && d == da && da < 255) {
                    // A white backdrop is tested as the byte 255, so a
                    // premultiplied white under 255 burnt by black takes
                    // black: the blend is 0 where PDF's is 1.
                    want = 255 * PdfCompose(d / 255.0, 0, da / 255.0, sa / 255.0, 0);
                }
                worst = std::max(worst, std::fabs(got - want));
                ASSERT_LE(std::fabs(got - want), m.tolerance)
                    << m.name << " d " << d << "/" << da << " s " << s << "/" << sa << " doubles " << want;
            }
        }
        RecordProperty(std::string(m.name) + " worst", std::to_string(worst));
    }
}

// Soft light is computed in doubles. It follows PDF's soft light wherever
// the source darkens (2 cs <= 1) or the backdrop is above a quarter; for a
// lightening source over a dark backdrop it uses the cubic
// (1 - cb) (3 - 8 cb) cb instead of PDF's (16 cb^2 - 12 cb + 3) cb, which
// differs by at most (2 cs - 1) cb^2 |8 cb - 1| <= 1/16 of the full range.
TEST(BlendPixSoftLight, FollowsTheDoubleFormulaOnADenseGrid)
{
    const auto grid = GridPixels();
    for (const auto& [d, da] : grid) {
        for (const auto& [s, sa] : grid) {
            const unsigned got = Blend1(BlendPixSoftLight, d, da, s, sa);
            const double want = PdfSeparableByte(e_blend_soft_light, d, s, da, sa);
            const double cb = da ? double(d) / da : 0, cs = sa ? double(s) / sa : 0;
            const bool dark_backdrop_lightened = cs > 0.5 && cb < 0.25;
            const double tol = dark_backdrop_lightened ? 255.0 / 16 * (sa / 255.0) * (da / 255.0) + 1 : 1.0;
            ASSERT_LE(std::fabs(got - want), tol) << "d " << d << "/" << da << " s " << s << "/" << sa;
        }
    }
}

// Wider pixels blend each channel alone, with the same alphas.
TEST(BlendPixSeparable, EveryChannelOfAWidePixelAlone)
{
    for (const SeparableMode& m : kSeparable) {
        for (UInt32 n : {3u, 4u, 5u, 16u, 20u}) {
            std::vector<UInt8> dst(n + 1), src(n + 1);
            dst[n] = 200;
            src[n] = 150;
            for (UInt32 k = 0; k < n; ++k) {
                dst[k] = UInt8((k * 37 + 11) % 201);
                src[k] = UInt8((k * 53 + 5) % 151);
            }
            std::vector<UInt8> want(dst);
            for (UInt32 k = 0; k < n; ++k) want[k] = UInt8(Blend1(m.fn, dst[k], 200, src[k], 150));
            m.fn(dst.data(), src.data(), n);
            EXPECT_EQ(dst, want) << m.name << " n " << n;
        }
    }
}

TEST(BlendPixSeparable, EdgeCases)
{
    struct Case {
        const char* what;
        BlendFunction fn;
        unsigned d, da, s, sa, want;
    };
    const Case cases[] = {
        {"normal, empty source", BlendPixSrcOver1, 77, 200, 0, 0, 77},
        {"normal, opaque source", BlendPixSrcOver1, 77, 200, 31, 255, 31},
        {"burn on 255, dark source", BlendPixColorBurn, 255, 255, 0, 255, 255},
        {"burn on 255, light source", BlendPixColorBurn, 255, 255, 200, 255, 255},
        {"burn on 255, empty source", BlendPixColorBurn, 255, 255, 0, 0, 255},
        // div255(Sc x (255 - Da)): 200 x 155 / 255 = 121.57
        {"dodge on 0", BlendPixColorDodge, 0, 100, 200, 230, 122},
        {"dodge on 0, opaque backdrop", BlendPixColorDodge, 0, 255, 200, 255, 0},
        {"dodge, white source", BlendPixColorDodge, 10, 255, 255, 255, 255},
        {"soft light on empty backdrop", BlendPixSoftLight, 0, 0, 90, 200, 90},
        {"soft light on empty backdrop, opaque", BlendPixSoftLight, 0, 0, 255, 255, 255},
        {"multiply, opaque black source", BlendPixMultiply, 180, 255, 0, 255, 0},
        {"multiply, opaque white source", BlendPixMultiply, 180, 255, 255, 255, 180},
        {"screen, opaque white source", BlendPixScreen, 180, 255, 255, 255, 255},
        {"difference of equal opaque", BlendPixDifference, 99, 255, 99, 255, 0},
        {"difference, white over black", BlendPixDifference, 0, 255, 255, 255, 255},
        {"exclusion, white over grey", BlendPixExclusion, 100, 255, 255, 255, 155},
        {"darken on empty backdrop", BlendPixDarken, 0, 0, 70, 90, 70},
        {"lighten on empty backdrop", BlendPixLighten, 0, 0, 70, 90, 70},
        {"hard light, opaque mid grey source", BlendPixHardLight, 60, 255, 128, 255, 61},
    };
    for (const Case& c : cases) EXPECT_EQ(Blend1(c.fn, c.d, c.da, c.s, c.sa), c.want) << c.what;
}

// An empty destination starts its first channel at 0 for multiply and
// darken, whatever it held (a backdrop that is not premultiplied shows it);
// lighten keeps it.
TEST(BlendPixSeparable, EmptyBackdropClearsChannelZeroForMultiplyAndDarken)
{
    struct Case {
        const char* what;
        BlendFunction fn;
        UInt8 want0, want1;
    };
    const Case cases[] = {
        {"multiply", BlendPixMultiply, 0, 40}, {"darken", BlendPixDarken, 0, 40}, {"lighten", BlendPixLighten, 40, 40}};
    for (const Case& c : cases) {
        UInt8 dst[3] = {40, 40, 0}, src[3] = {0, 0, 0};
        c.fn(dst, src, 2);
        EXPECT_EQ(dst[0], c.want0) << c.what;
        EXPECT_EQ(dst[1], c.want1) << c.what;
    }
}

namespace {

// ---- The non-separable modes of PDF in doubles -------------------------

struct Rgb {
    double r, g, b;
};

double Lum(const Rgb& c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

Rgb ClipColor(Rgb c)
{
    const double l = Lum(c);
    const double n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    auto f = [&](double v) {
        if (n < 0) v = l + (v - l) * l / (l - n);
        if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
        return v;
    };
    if (n < 0 || x > 1) return {f(c.r), f(c.g), f(c.b)};
    return c;
}

Rgb SetLum(const Rgb& c, double l)
{
    const double d = l - Lum(c);
    return ClipColor({c.r + d, c.g + d, c.b + d});
}

double SatOf(const Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

Rgb SetSat(Rgb c, double s)
{
    double* v[3] = {&c.r, &c.g, &c.b};
    std::sort(v, v + 3, [](double* a, double* b) { return *a < *b; });
    if (*v[2] > *v[0]) {
        *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
        *v[2] = s;
    } else {
        *v[1] = *v[2] = 0;
    }
    *v[0] = 0;
    return c;
}

Rgb PdfNonSeparable(UInt8 code, const Rgb& cb, const Rgb& cs)
{
    switch (code) {
    case e_blend_hue: return SetLum(SetSat(cs, SatOf(cb)), Lum(cb));
    case e_blend_saturation: return SetLum(SetSat(cb, SatOf(cs)), Lum(cb));
    case e_blend_color: return SetLum(cs, Lum(cb));
    default: return SetLum(cb, Lum(cs));  // luminosity
    }
}

struct NonSeparableMode {
    UInt8 code;
    const char* name;
    BlendFunction fn;
};

const NonSeparableMode kNonSeparable[] = {
    {e_blend_luminosity, "luminosity", BlendPixLuminosity},
    {e_blend_hue, "hue", BlendPixHue},
    {e_blend_saturation, "saturation", BlendPixSaturation},
    {e_blend_color, "color", BlendPixColor},
};

// A premultiplied blue, green, red pixel from unpremultiplied bytes.
struct Px {
    UInt8 b, g, r, a;
};

Px Premultiplied(unsigned r, unsigned g, unsigned b, unsigned a)
{
    auto m = [a](unsigned c) { return UInt8((c * a + 127) / 255); };
    return {m(b), m(g), m(r), UInt8(a)};
}

Rgb Unpremultiplied(const Px& p)
{
    if (p.a == 0) return {0, 0, 0};
    return {double(p.r) / p.a, double(p.g) / p.a, double(p.b) / p.a};
}

}  // namespace

// Colours from a 6-step cube (and a few odd values) with several alphas on
// both sides, against PDF's formulas on the same unpremultiplied colours.
// The integer forms round the luminance weights to 77, 151, 28 / 256,
// unpremultiply by truncation and scale in 16.16 steps. Where a colour is
// clipped back into range the clip's scale L / (L - min) magnifies those
// roundings; that stays within 6 byte steps. Hue also scales the source,
// shifted to the backdrop's luminance, about its own rounded luminance by
// Sat(backdrop) / Sat(source): the roundings of the shift and of that
// luminance (a step together) grow with the factor, and a clip after the
// scaling moves the far channels by a few times more: a source much greyer
// than its backdrop may land up to four times the factor (times the alphas)
// away.
TEST(BlendPixNonSeparable, FollowTheDoubleFormulasOnAColourGrid)
{
    const unsigned levels[] = {0, 51, 102, 153, 204, 255, 7, 129};
    const unsigned alphas[] = {0, 60, 128, 255};
    std::vector<Px> px;
    for (unsigned a : alphas) {
        for (unsigned r : levels) {
            for (unsigned g : levels) {
                for (unsigned b : levels) px.push_back(Premultiplied(r, g, b, a));
            }
        }
    }
    for (const NonSeparableMode& m : kNonSeparable) {
        double worst = 0;
        for (size_t i = 0; i < px.size(); i += 3) {
            for (size_t j = 0; j < px.size(); j += 2) {
                const Px d = px[i], s = px[j];
                UInt8 dst[4] = {d.b, d.g, d.r, d.a}, src[4] = {s.b, s.g, s.r, s.a};
                m.fn(dst, src, 3);
                ASSERT_EQ(dst[3], d.a);
                const Rgb cb = Unpremultiplied(d), cs = Unpremultiplied(s);
                const Rgb bl = PdfNonSeparable(m.code, cb, cs);
                const double fda = d.a / 255.0, fsa = s.a / 255.0;
                const double want[3] = {255 * PdfCompose(d.b / 255.0, s.b / 255.0, fda, fsa, bl.b),
                                        255 * PdfCompose(d.g / 255.0, s.g / 255.0, fda, fsa, bl.g),
                                        255 * PdfCompose(d.r / 255.0, s.r / 255.0, fda, fsa, bl.r)};
                double tolerance = 6.0;
                if (m.code == e_blend_hue && SatOf(cs) > 0)
                    tolerance += 4 * fsa * fda * std::min(255.0, SatOf(cb) / SatOf(cs));
                for (int k = 0; k < 3; ++k) {
                    const double err = std::fabs(dst[k] - want[k]);
                    if (m.code != e_blend_hue) worst = std::max(worst, err);
                    ASSERT_LE(err, tolerance)
                        << m.name << " channel " << k << " backdrop " << int(d.r) << "," << int(d.g) << ","
                        << int(d.b) << "/" << int(d.a) << " source " << int(s.r) << "," << int(s.g) << ","
                        << int(s.b) << "/" << int(s.a) << " doubles " << want[k];
                }
            }
        }
        if (m.code != e_blend_hue) RecordProperty(std::string(m.name) + " worst", std::to_string(worst));
    }
}

// Hue from a source that is not nearly grey follows the doubles as closely
// as the other modes.
TEST(BlendPixNonSeparable, HueOfASaturatedSourceFollowsTheDoubles)
{
    const Px backdrops[] = {Premultiplied(0, 0, 255, 128), Premultiplied(200, 30, 90, 255),
                            Premultiplied(20, 200, 40, 60), Premultiplied(128, 128, 128, 255)};
    const Px sources[] = {Premultiplied(255, 0, 0, 255), Premultiplied(40, 90, 200, 200),
                          Premultiplied(250, 240, 10, 128), Premultiplied(60, 0, 120, 255)};
    for (const Px& d : backdrops) {
        for (const Px& s : sources) {
            UInt8 dst[4] = {d.b, d.g, d.r, d.a}, src[4] = {s.b, s.g, s.r, s.a};
            BlendPixHue(dst, src, 3);
            const Rgb bl = PdfNonSeparable(e_blend_hue, Unpremultiplied(d), Unpremultiplied(s));
            const double fda = d.a / 255.0, fsa = s.a / 255.0;
            EXPECT_NEAR(dst[0], 255 * PdfCompose(d.b / 255.0, s.b / 255.0, fda, fsa, bl.b), 6.0);
            EXPECT_NEAR(dst[1], 255 * PdfCompose(d.g / 255.0, s.g / 255.0, fda, fsa, bl.g), 6.0);
            EXPECT_NEAR(dst[2], 255 * PdfCompose(d.r / 255.0, s.r / 255.0, fda, fsa, bl.r), 6.0);
        }
    }
}

// Worked by hand from the integer steps.
TEST(BlendPixNonSeparable, ExactValues)
{
    struct Case {
        const char* what;
        BlendFunction fn;
        Px d, s;
        UInt8 want_b, want_g, want_r;
    };
    const Case cases[] = {
        // Opaque: the result is B itself. Luminosity of grey 128 onto red:
        // the shift (77 x -127 + 151 x 128 + 28 x 128 + 128) >> 8 = 51 takes
        // red to 306, so it is clipped towards L = 128 with the upper scale
        // floor(127 x 65536 / 178) = 46758: red 128 + ((46758 x 178 +
        // 32768) >> 16) = 255, green and blue 128 + ((46758 x -77 + 32768)
        // >> 16) = 128 - 55 = 73.
        {"luminosity of grey onto red", BlendPixLuminosity, {0, 0, 255, 255}, {128, 128, 128, 255}, 73, 73, 255},
        // Color of red onto grey 128: the mirror of the case above.
        {"color of red onto grey", BlendPixColor, {128, 128, 128, 255}, {0, 0, 255, 255}, 73, 73, 255},
        // Saturation from a grey source makes the backdrop grey at its own
        // luminance: Lum(255, 0, 0) = (77 x 255 + 128) >> 8 = 77.
        {"saturation from grey", BlendPixSaturation, {0, 0, 255, 255}, {9, 9, 9, 255}, 77, 77, 77},
        // Hue from a grey source: grey at the backdrop's luminance.
        {"hue from grey", BlendPixHue, {0, 0, 255, 255}, {200, 200, 200, 255}, 77, 77, 77},
        // An empty source leaves the backdrop; an empty backdrop takes the
        // source (its channels count as 0, nothing divides by zero).
        {"luminosity, empty source", BlendPixLuminosity, {10, 20, 30, 40}, {0, 0, 0, 0}, 10, 20, 30},
        {"saturation onto an empty backdrop", BlendPixSaturation, {0, 0, 0, 0}, {10, 20, 30, 40}, 10, 20, 30},
        {"luminosity onto an empty backdrop", BlendPixLuminosity, {0, 0, 0, 0}, {10, 20, 30, 40}, 10, 20, 30},
        {"both empty", BlendPixHue, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        UInt8 dst[4] = {c.d.b, c.d.g, c.d.r, c.d.a}, src[4] = {c.s.b, c.s.g, c.s.r, c.s.a};
        c.fn(dst, src, 3);
        EXPECT_EQ(dst[0], c.want_b) << c.what;
        EXPECT_EQ(dst[1], c.want_g) << c.what;
        EXPECT_EQ(dst[2], c.want_r) << c.what;
    }
}

// Four channels: channels 0, 1, 2 play red, green and blue (the 3-channel
// pixel's 2, 1, 0), and channel 3 composes alone, with the source's value
// for luminosity and the backdrop's for the others.
TEST(BlendPixNonSeparable, FourChannelPixels)
{
    const UInt8 d4[5] = {200, 30, 90, 120, 230}, s4[5] = {10, 150, 60, 200, 210};
    for (const NonSeparableMode& m : kNonSeparable) {
        UInt8 dst4[5], src4[5];
        std::copy(d4, d4 + 5, dst4);
        std::copy(s4, s4 + 5, src4);
        m.fn(dst4, src4, 4);
        UInt8 dst3[4] = {d4[2], d4[1], d4[0], d4[4]}, src3[4] = {s4[2], s4[1], s4[0], s4[4]};
        m.fn(dst3, src3, 3);
        EXPECT_EQ(dst4[0], dst3[2]) << m.name;
        EXPECT_EQ(dst4[1], dst3[1]) << m.name;
        EXPECT_EQ(dst4[2], dst3[0]) << m.name;
        EXPECT_EQ(dst4[4], 230) << m.name;

        const double sa = 210 / 255.0, da = 230 / 255.0;
        const double b3 = m.code == e_blend_luminosity ? std::floor(200.0 * 255 / 210) : std::floor(120.0 * 255 / 230);
        const double want = 255 * PdfCompose(120 / 255.0, 200 / 255.0, da, sa, b3 / 255.0);
        EXPECT_NEAR(dst4[3], want, 1.0) << m.name;
    }
}

TEST(GetBlendRowFunction, EveryKind)
{
    struct Case {
        UInt8 code;
        BlendFunction want;
    };
    const Case separable[] = {
        {14, BlendPixMultiply},   {15, BlendPixScreen},    {16, BlendPixOverlay},    {17, BlendPixDarken},
        {18, BlendPixLighten},    {19, BlendPixColorDodge}, {20, BlendPixColorBurn}, {21, BlendPixHardLight},
        {22, BlendPixSoftLight},  {23, BlendPixDifference}, {24, BlendPixExclusion},
    };
    for (const Case& c : separable) {
        for (UInt32 n : {1u, 3u, 4u, 5u}) EXPECT_EQ(GetBlendRowFunction(c.code, n), c.want) << int(c.code) << " " << n;
    }
    const Case nonseparable[] = {
        {28, BlendPixLuminosity}, {29, BlendPixHue}, {30, BlendPixSaturation}, {31, BlendPixColor}};
    for (const Case& c : nonseparable) {
        EXPECT_EQ(GetBlendRowFunction(c.code, 3), c.want) << int(c.code);
        EXPECT_EQ(GetBlendRowFunction(c.code, 4), c.want) << int(c.code);
        for (UInt32 n : {1u, 2u, 5u}) EXPECT_EQ(GetBlendRowFunction(c.code, n), BlendPixSrcOver) << int(c.code) << " " << n;
    }
    for (UInt8 code : {0, 1, 2, 4, 13, 25, 27, 33, 40, 255}) EXPECT_EQ(GetBlendRowFunction(code, 3), BlendPixSrcOver) << int(code);
}

// The graphics-state modes reach the pixels: a pixel painted in each mode
// takes what the mode's blend function gives for it.
TEST(GetBlendRowFunction, GraphicsStateModesReachThePixels)
{
    struct Case {
        int mode;
        BlendFunction fn;
    };
    const Case cases[] = {
        {2, BlendPixMultiply},    {3, BlendPixScreen},     {4, BlendPixDifference}, {5, BlendPixDarken},
        {6, BlendPixLighten},     {7, BlendPixColorDodge}, {8, BlendPixColorBurn},  {9, BlendPixExclusion},
        {10, BlendPixHardLight},  {11, BlendPixOverlay},   {12, BlendPixSoftLight}, {13, BlendPixLuminosity},
        {14, BlendPixHue},        {15, BlendPixSaturation}, {16, BlendPixColor},
    };
    for (const Case& c : cases) {
        PixFmtTestPage page(2, 1, 3);
        const std::vector<UInt8> backdrop = {60, 120, 200, 230};
        page.SetPixel(0, 0, backdrop);
        page.pf.SelectBlendOp(c.mode);
        const NColor colour = MakeColour({30, 150, 90, 180});
        page.pf.BlendPixel(page.At(0, 0), &colour, 255);
        UInt8 want[4] = {60, 120, 200, 230};
        c.fn(want, colour.v, 3);
        const std::vector<UInt8> got = page.Pixel(0, 0);
        EXPECT_EQ(got[0], want[0]) << c.mode;
        EXPECT_EQ(got[1], want[1]) << c.mode;
        EXPECT_EQ(got[2], want[2]) << c.mode;
        EXPECT_EQ(got[3], 230 + 180 - (230 * 180 + 128 + ((230 * 180 + 128) >> 8)) / 256) << c.mode;
        UInt8 normal[4] = {60, 120, 200, 230};
        BlendPixSrcOver3(normal, colour.v, 3);
        EXPECT_FALSE(normal[0] == got[0] && normal[1] == got[1] && normal[2] == got[2]) << c.mode << " is not Normal";
    }
}
