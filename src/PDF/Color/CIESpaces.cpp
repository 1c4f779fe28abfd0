/*
 * Converts CalGray, CalRGB and Lab colours to RGB, gray and CMYK, as single colours or byte
 * buffers. The constructors read the dictionary once into plain fields, and the conversions work
 * from those fields alone. CalGray and CalRGB go to XYZ and then through the shared XYZToRGB;
 * their CMYK results use an engine transform when there is one, else RGBToCMYKFormula. Lab asks
 * for an engine transform first and falls back to its own formula, which also ends in XYZToRGB.
 * The byte versions scale bytes to components and reuse the single-colour code, often with the
 * same object as input and output.
 */
#include "PDF/Color/CIESpaces.h"

#include <algorithm>
#include <cmath>

#include "CMS/LittleCMS.h"
#include "PDF/Color/DeviceSpaces.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Color {

namespace {

// XYZ to linear RGB, rows R, G, B.
constexpr double kXYZToRGBMatrix[3][3] = {
    {3.240449, -1.537136, -0.498531},
    {-0.969265, 1.876011, 0.041556},
    {0.055643, -0.204026, 1.057229},
};

// NaN becomes 0, so that no later step turns it into an index or a byte.
double Clamp01(double v) noexcept { return v > 0 ? (v < 1 ? v : 1) : 0; }

// The weights add up to 1, so equal components keep their value: 0.5, 0.5, 0.5 gives 0.5.
double Luminance(double r, double g, double b) noexcept { return 0.299 * r + 0.587 * g + 0.114 * b; }

// 255 x v rounded to the nearest integer, ties to even, into a byte.
UInt8 RoundByte(double v) noexcept {
    // Clamping comes first so that the cast gets a value from 0 to 255. A component of 0.5 scales
    // to 127.5, a tie that goes to the even 128.
    const double scaled = std::nearbyint(255.0 * Clamp01(v));
    return static_cast<UInt8>(scaled);
}

void WriteBytes(const Common::ColorComponents& c, int n, UInt8* out) noexcept {
    for (int i = 0; i < n; ++i) out[i] = ToByte(c[i]);
}

}  // namespace

// CIEBased -------------------------------------------------------------------

CIEBased::CIEBased(SDF::Obj* obj) : ColorSpaceImpl(obj) {}

CIEBased::~CIEBased() = default;

// Both the colour-space array and its element 1 may be references, so each is resolved before use.
SDF::Obj* CIEBased::Dict() const { return GetSDFObj()->Resolve(true)->GetAt(1)->Resolve(true); }

// Leaves values untouched when the key is absent or null, so the caller's defaults must be in
// place before the call. A single number may be written bare or as a one-element array; longer
// lists are read element by element.
bool CIEBased::ReadNumbers(const char* key, double* values, int count) const {
    SDF::Obj* value = Dict()->FindObj(SDF::Name(key));
    if (value == nullptr) return false;
    value = value->Resolve(true);
    if (value == nullptr || value->IsNull()) return false;
    if (count == 1 && value->IsNumber()) {
        values[0] = value->GetNumber();
        return true;
    }
    for (int i = 0; i < count; ++i) values[i] = value->GetAt(static_cast<UInt32>(i))->GetNumber();
    return true;
}

// Has to run before code that divides by the white point or calls XYZToRGB, since it fills both
// m_white_point and m_white_scale.
void CIEBased::ReadWhitePoint() {
    // Required: the COS layer reports a missing key.
    SDF::Obj* value = Dict()->Get(SDF::Name(SDF::BuiltinName::kWhitePoint))->second->Resolve(true);
    for (int i = 0; i < 3; ++i) m_white_point[i] = value->GetAt(static_cast<UInt32>(i))->GetNumber();
    // A white point colour maps to RGB 1 1 1. A white point that makes a
    // row's product 0 gives an infinite scale, which the clamp absorbs.
    for (int i = 0; i < 3; ++i) {
        // For a white point of 0.9505, 1, 1.089 the red row gives 3.0800 - 1.5371 - 0.5429, about
        // 1, so its scale is about 1 too. Other white points get a separate factor per channel.
        const double dot = kXYZToRGBMatrix[i][0] * m_white_point[0] + kXYZToRGBMatrix[i][1] * m_white_point[1] +
                           kXYZToRGBMatrix[i][2] * m_white_point[2];
        m_white_scale[i] = 1.0 / dot;
    }
    ReadNumbers("BlackPoint", m_black_point, 3);
}

// Multiplies by the matrix, scales each row by its white factor, clamps and takes the square root,
// so a scaled linear value of 0.25 becomes 0.5. The clamp must precede the root, which would give
// NaN for the negative values that colours outside the RGB gamut produce.
void CIEBased::XYZToRGB(double x, double y, double z, Common::ColorComponents& out) const noexcept {
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        const double linear = kXYZToRGBMatrix[i][0] * x + kXYZToRGBMatrix[i][1] * y + kXYZToRGBMatrix[i][2] * z;
        rgb[i] = std::sqrt(Clamp01(linear * m_white_scale[i]));
    }
    out.Set(0, rgb[0]);
    out.Set(1, rgb[1]);
    out.Set(2, rgb[2]);
}

// CalGray --------------------------------------------------------------------

CalGray::CalGray(SDF::Obj* obj) : CIEBased(obj) {
    ReadWhitePoint();
    ReadNumbers("Gamma", &m_gamma, 1);
}

CalGray::~CalGray() = default;

void CalGray::InitColor(Common::ColorComponents& color) const { color.Set(0, 0); }

void CalGray::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    // The clamp keeps the base from being negative, for which pow with a fractional exponent
    // returns NaN. The result scales the whole white point, so the colour stays neutral: 0.5 with
    // gamma 2 gives a = 0.25 and, after the square root, 0.5 in all three channels.
    const double a = std::pow(Clamp01(in[0]), m_gamma);
    XYZToRGB(m_white_point[0] * a, m_white_point[1] * a, m_white_point[2] * a, out);
}

void CalGray::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Common::ColorComponents rgb;
    Convert2RGB(in, rgb);
    out.Set(0, Luminance(rgb[0], rgb[1], rgb[2]));
}

// A missing engine and an engine without this transform are treated alike: both use the formula on
// the same RGB value.
void CalGray::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Common::ColorComponents rgb;
    Convert2RGB(in, rgb);
    CMS::CMSBase* engine = CMS::LittleCMS::GetInstance();
    if (CMS::ColorTransform* t = engine ? engine->GetRGBToCMYKTransform() : nullptr) {
        t->TransformColor(rgb, out);
    } else {
        RGBToCMYKFormula(rgb, out);
    }
}

// One input byte is one pixel, so num_bytes is also the pixel count and out needs three times as
// many bytes.
void CalGray::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    Common::ColorComponents value;
    for (int i = 0; i < num_bytes; ++i, out += 3) {
        value.Set(0, in[i] / 255.0);
        // Passing value as both input and output works because in[0] is read before out is
        // written. The next round sets component 0 again, and the leftovers in the others are not
        // read.
        Convert2RGB(value, value);
        WriteBytes(value, 3, out);
    }
}

void CalGray::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    Common::ColorComponents value;
    // Output grows four bytes per input byte, so converting within one buffer would overwrite
    // input not yet read.
    for (int i = 0; i < num_bytes; ++i, out += 4) {
        value.Set(0, in[i] / 255.0);
        Convert2CMYK(value, value);
        WriteBytes(value, 4, out);
    }
}

// CalRGB ---------------------------------------------------------------------

CalRGB::CalRGB(SDF::Obj* obj) : CIEBased(obj) {
    ReadWhitePoint();
    ReadNumbers("Gamma", m_gamma, 3);
    ReadNumbers("Matrix", m_matrix, 9);
    // Needs the white point read above. The tables below likewise need m_gamma in its final state,
    // because later conversions look up the tables and not the exponents.
    for (int i = 0; i < 3; ++i) m_inv_white_point[i] = 1.0 / m_white_point[i];
    for (int c = 0; c < 3; ++c) {
        // Entry 128 stands for 0.5, so with gamma 2 it holds 0.25. The tables spare a pow call per
        // component and pixel.
        for (int i = 0; i < 256; ++i) m_gamma_tables[c][i] = std::pow(i / 256.0, m_gamma[c]);
    }
}

CalRGB::~CalRGB() = default;

void CalRGB::InitColor(Common::ColorComponents& color) const {
    for (int i = 0; i < 3; ++i) color.Set(i, 0);
}

void CalRGB::ToXYZ(const Common::ColorComponents& in, double xyz[3]) const noexcept {
    double v[3];
    for (int c = 0; c < 3; ++c) {
        // trunc(256 c) limited to 0..255, decided on the double: NaN and
        // huge components never reach an integer conversion.
        const double index = std::trunc(256.0 * in[c]);
        // The test index > 0 is false for NaN, which therefore takes entry 0. A component of 1
        // gives 256 and is held to the last entry, 255.
        const int i = index > 0 ? (index < 255 ? static_cast<int>(index) : 255) : 0;
        v[c] = m_gamma_tables[c][i];
    }
    // The matrix is stored by component: m[0] to m[2] are the X, Y and Z that the first component
    // contributes, m[3] to m[5] those of the second, m[6] to m[8] those of the third.
    const double* m = m_matrix;
    xyz[0] = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
    xyz[1] = m[1] * v[0] + m[4] * v[1] + m[7] * v[2];
    xyz[2] = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
}

void CalRGB::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    double xyz[3];
    ToXYZ(in, xyz);
    XYZToRGB(xyz[0], xyz[1], xyz[2], out);
}

void CalRGB::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    // Weighs the components as they are, without gamma, matrix or white point: 1, 0, 0 gives 0.299
    // whatever the dictionary says.
    out.Set(0, Clamp01(Luminance(in[0], in[1], in[2])));
}

void CalRGB::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    CMS::CMSBase* engine = CMS::LittleCMS::GetInstance();
    if (CMS::ColorTransform* t = engine ? engine->GetXYZToCMYKTransform() : nullptr) {
        double xyz[3];
        ToXYZ(in, xyz);
        // The transform takes XYZ relative to the white point and halved. A colour at the white
        // point has ratio 1 on each axis, which halves to 0.5; the limits on X and Z then make it
        // 0.481, 0.5, 0.41245.
        const Common::ColorComponents value(std::min(0.481, Clamp01(xyz[0] * m_inv_white_point[0] * 0.5)),
                                            Clamp01(xyz[1] * m_inv_white_point[1] * 0.5),
                                            std::min(0.41245, Clamp01(xyz[2] * m_inv_white_point[2] * 0.5)), 0);
        t->TransformColor(value, out);
        return;
    }
    Common::ColorComponents rgb;
    Convert2RGB(in, rgb);
    RGBToCMYKFormula(rgb, out);
}

// Shared loop of the two byte conversions. num_bytes counts input bytes, three per pixel, and an
// incomplete pixel at the end is ignored. convert replaces the components in value with the
// result, and out_comps may be at most 4, the size of result.
template <class Convert>
void CalRGB::ConvertRuns(const UInt8* in, int num_bytes, UInt8* out, int out_comps, Convert convert) const {
    // A run of equal pixels converts once.
    Common::ColorComponents value;
    while (num_bytes >= 3) {
        // The factor is 1/255. In ToXYZ a byte then selects the table entry of its own number: 128
        // becomes 0.50196, times 256 is 128.5, truncated to 128.
        for (int i = 0; i < 3; ++i) value.Set(i, in[i] * 0.00392156862745098);
        convert(value);
        UInt8 result[4];
        for (int i = 0; i < out_comps; ++i) result[i] = RoundByte(value[i]);
        // Kept as copies because in moves on while the run is being compared.
        const UInt8 r = in[0], g = in[1], b = in[2];
        do {
            std::copy(result, result + out_comps, out);
            out += out_comps;
            in += 3;
            num_bytes -= 3;
        } while (num_bytes >= 3 && in[0] == r && in[1] == g && in[2] == b);
    }
}

void CalRGB::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertRuns(in, num_bytes, out, 3, [this](Common::ColorComponents& v) { Convert2RGB(v, v); });
}

void CalRGB::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertRuns(in, num_bytes, out, 4, [this](Common::ColorComponents& v) { Convert2CMYK(v, v); });
}

// Lab ------------------------------------------------------------------------

Lab::Lab(SDF::Obj* obj) : CIEBased(obj) {
    ReadWhitePoint();
    ReadNumbers("Range", m_range, 4);
}

Lab::~Lab() = default;

void Lab::InitColor(Common::ColorComponents& color) const {
    for (int i = 0; i < 3; ++i) color.Set(i, 0);
}

void Lab::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    // The second list holds widths, not upper limits: the default /Range gives lows 0, -100, -100
    // and widths 100, 200, 200.
    low = {0, m_range[0], m_range[2]};
    range = {100, m_range[1] - m_range[0], m_range[3] - m_range[2]};
}

CMS::ColorTransform* Lab::GetTransform(int target) const {
    // The lock covers the slots, the tried flags and m_profile, which all three targets share. The
    // mutex is not recursive, so this must not be called while it is held. A filled slot is not
    // replaced, so the returned pointer stays valid as long as this space lives.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_transforms[target]) return m_transforms[target].get();
    if (m_tried[target]) return nullptr;
    // Set before the attempt, so that a missing engine or profile leads straight to the fallback
    // on later calls.
    m_tried[target] = true;
    CMS::CMSBase* engine = CMS::LittleCMS::GetInstance();
    if (!engine) return nullptr;
    // A transform built earlier keeps its own copy of the profile it was
    // made from, so the profile may be replaced.
    m_profile = engine->CreateLabProfile(m_white_point[0], m_white_point[1], m_white_point[2]);
    CMS::ColorProfile* out = target == e_rgb    ? engine->GetRGBProfile()
                             : target == e_cmyk ? engine->GetCMYKProfile()
                                                : engine->GetGrayProfile();
    if (out && m_profile) m_transforms[target] = engine->CreateTransform(*m_profile, *out);
    return m_transforms[target].get();
}

CMS::ColorTransform* Lab::GetRGBTransform() const { return GetTransform(e_rgb); }
CMS::ColorTransform* Lab::GetCMYKTransform() const { return GetTransform(e_cmyk); }
CMS::ColorTransform* Lab::GetGrayTransform() const { return GetTransform(e_gray); }

void Lab::TransformInput(const Common::ColorComponents& in, Common::ColorComponents& value) const noexcept {
    // The engine's 8-bit Lab encoding: L * 255 / 100, a + 128, b + 128. a
    // and b are limited to /Range first, as the formula does; a scale by
    // /Range instead would move every colour of a range other than
    // -128..127 (a = 100 of the default range would read as 127). Limited to
    // 0..1: the engine quantises to a byte, and a component out of range
    // would wrap around instead of saturating.
    const double a = std::min(m_range[1], std::max(m_range[0], in[1]));
    const double b = std::min(m_range[3], std::max(m_range[2], in[2]));
    // With the default range, L 50, a 20, b -200 has b limited to -100 and becomes 0.5, 148/255 =
    // 0.580, 28/255 = 0.110.
    value.Set4(Clamp01(in[0] / 100.0), Clamp01((a + 128.0) / 255.0), Clamp01((b + 128.0) / 255.0), 0);
}

// The CIE L*a*b* to XYZ formulas, with L limited to 0..100 and a and b to /Range. L 50 with a and
// b 0 gives fy = 66/116 = 0.569, whose cube 0.184 scales the white point; the square-root curve
// makes that a gray of about 0.429.
void Lab::Formula(double l, double a, double b, Common::ColorComponents& out) const noexcept {
    const double fy = l < 0 ? 16.0 / 116.0 : (l > 100 ? 1.0 : (l + 16.0) / 116.0);
    a = std::min(m_range[1], std::max(m_range[0], a));
    b = std::min(m_range[3], std::max(m_range[2], b));
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    auto g = [](double t) {
        // The cube applies from 6/29 up and a straight line below it; both give about 0.00886 at
        // the joint. L 0 gives t = 4/29, where the line reaches 0, so black is exact.
        return t >= 0.20689655172413793 ? t * t * t : 0.12841854934601665 * (t - 0.13793103448275862);
    };
    XYZToRGB(m_white_point[0] * g(fx), m_white_point[1] * g(fy), m_white_point[2] * g(fz), out);
}

// The transform is a parameter so that a buffer conversion fetches it, and takes the lock, once
// and not per pixel.
void Lab::ToRGB(const Common::ColorComponents& in, Common::ColorComponents& out, CMS::ColorTransform* t) const {
    if (t) {
        Common::ColorComponents value;
        TransformInput(in, value);
        t->TransformColor(value, out);
    } else {
        Formula(in[0], in[1], in[2], out);
    }
}

void Lab::ToCMYK(const Common::ColorComponents& in, Common::ColorComponents& out, CMS::ColorTransform* t) const {
    if (t) {
        Common::ColorComponents value;
        TransformInput(in, value);
        t->TransformColor(value, out);
        return;
    }
    Common::ColorComponents rgb;
    // Without a direct CMYK transform the colour goes through RGB, which may still use the engine.
    // The lock is free again by now, so asking for another transform cannot deadlock.
    ToRGB(in, rgb, GetRGBTransform());
    if (CMS::ColorTransform* to_cmyk = CMS::GetDefaultRGBToCMYKTransform()) {
        to_cmyk->TransformColor(rgb, out);
    } else {
        RGBToCMYKFormula(rgb, out);
    }
}

void Lab::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ToRGB(in, out, GetRGBTransform());
}

void Lab::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ToCMYK(in, out, GetCMYKTransform());
}

void Lab::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    if (CMS::ColorTransform* t = GetGrayTransform()) {
        Common::ColorComponents value;
        TransformInput(in, value);
        t->TransformColor(value, out);
        return;
    }
    Common::ColorComponents rgb;
    Convert2RGB(in, rgb);
    out.Set(0, Luminance(rgb[0], rgb[1], rgb[2]));
}

void Lab::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    CMS::ColorTransform* t = GetRGBTransform();
    const double a_scale = (m_range[1] - m_range[0]) / 255.0, b_scale = (m_range[3] - m_range[2]) / 255.0;
    Common::ColorComponents value;
    for (; num_bytes >= 3; num_bytes -= 3, in += 3, out += 3) {
        // L bytes span 0..100 and a and b bytes span /Range: with the default range, byte 128 is
        // 128 * 200/255 - 100, about 0.39, so no byte is exactly neutral.
        const Common::ColorComponents lab(in[0] * 0.39215686274509, in[1] * a_scale + m_range[0],
                                          in[2] * b_scale + m_range[2], 0);
        ToRGB(lab, value, t);
        WriteBytes(value, 3, out);
    }
}

void Lab::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    CMS::ColorTransform* t = GetCMYKTransform();
    const double a_scale = (m_range[1] - m_range[0]) / 255.0, b_scale = (m_range[3] - m_range[2]) / 255.0;
    Common::ColorComponents value;
    // Four bytes are written for three read, so out must not be the input buffer.
    for (; num_bytes >= 3; num_bytes -= 3, in += 3, out += 4) {
        const Common::ColorComponents lab(in[0] * 0.39215686274509, in[1] * a_scale + m_range[0],
                                          in[2] * b_scale + m_range[2], 0);
        ToCMYK(lab, value, t);
        WriteBytes(value, 4, out);
    }
}

}  // namespace kzr::PDF::Color
