#pragma once
// The CIE-based spaces CalGray, CalRGB and Lab: [/CalGray dict],
// [/CalRGB dict], [/Lab dict].
//
// Conversions end in RGB through one XYZ-to-RGB matrix, scaled so that the
// space's white point maps to white, and a square-root curve. Lab, and the
// CMYK conversions of CalGray and CalRGB, go through the colour-management
// engine (CMS/LittleCMS.h) when it has a transform; engine failures only
// make the formulas apply. CalGray and CalRGB are immutable; a Lab space
// builds each engine transform at most once, under its own mutex, and a
// build that found no engine is not tried again.
//
// Construction fails as the COS layer does for a missing /WhitePoint
// ("The dictionary does not contain required key: "), an array shorter than
// its key needs or an element that is not a number.
#include <memory>
#include <mutex>

#include "PDF/Color/ColorSpaceImpl.h"

namespace kzr::CMS {
class ColorProfile;
class ColorTransform;
}  // namespace kzr::CMS

namespace kzr::PDF::Color {

// The part of the three classes that reads the dictionary.
class CIEBased : public ColorSpaceImpl {
public:
    ~CIEBased() override;

    const double* GetWhitePoint() const noexcept { return m_white_point; }
    const double* GetBlackPoint() const noexcept { return m_black_point; }

protected:
    explicit CIEBased(SDF::Obj* obj);

    // X, Y, Z to RGB with the white scale and the square-root curve.
    void XYZToRGB(double x, double y, double z, Common::ColorComponents& out) const noexcept;
    // The dictionary: element 1 of the colour-space array.
    SDF::Obj* Dict() const;
    // Readers of optional keys: the default first; true when the key was
    // there (absent or null: the default stays).
    bool ReadNumbers(const char* key, double* values, int count) const;
    void ReadWhitePoint();

    double m_white_point[3] = {0, 0, 0};
    double m_black_point[3] = {0, 0, 0};
    double m_white_scale[3] = {0, 0, 0};
};

class CalGray final : public CIEBased {
public:
    explicit CalGray(SDF::Obj* obj);
    ~CalGray() override;

    int GetType() const override { return ColorSpace::e_cal_gray; }
    int GetComponentNum() const override { return 1; }
    void InitColor(Common::ColorComponents& color) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;

private:
    double m_gamma = 1;
};

class CalRGB final : public CIEBased {
public:
    explicit CalRGB(SDF::Obj* obj);
    ~CalRGB() override;

    int GetType() const override { return ColorSpace::e_cal_rgb; }
    int GetComponentNum() const override { return 3; }
    void InitColor(Common::ColorComponents& color) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;

    // The components through the gamma tables and /Matrix.
    void ToXYZ(const Common::ColorComponents& in, double xyz[3]) const noexcept;

private:
    template <class Convert>
    void ConvertRuns(const UInt8* in, int num_bytes, UInt8* out, int out_comps, Convert convert) const;

    double m_inv_white_point[3] = {0, 0, 0};
    double m_gamma[3] = {1, 1, 1};
    double m_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // T_c[i] = (i / 256)^G_c.
    double m_gamma_tables[3][256];
};

class Lab final : public CIEBased {
public:
    explicit Lab(SDF::Obj* obj);
    ~Lab() override;

    int GetType() const override { return ColorSpace::e_lab; }
    int GetComponentNum() const override { return 3; }
    void InitColor(Common::ColorComponents& color) const override;
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;

    // The engine transforms from this Lab space, built on first request;
    // null without an engine (for good, once asked).
    CMS::ColorTransform* GetRGBTransform() const;
    CMS::ColorTransform* GetCMYKTransform() const;
    CMS::ColorTransform* GetGrayTransform() const;

    const double* GetRange() const noexcept { return m_range; }

private:
    enum Target : int { e_rgb, e_cmyk, e_gray };
    CMS::ColorTransform* GetTransform(int target) const;
    // in: L a b; a transform (or null for the formula).
    void ToRGB(const Common::ColorComponents& in, Common::ColorComponents& out, CMS::ColorTransform* t) const;
    void ToCMYK(const Common::ColorComponents& in, Common::ColorComponents& out, CMS::ColorTransform* t) const;
    void Formula(double l, double a, double b, Common::ColorComponents& out) const noexcept;
    void TransformInput(const Common::ColorComponents& in, Common::ColorComponents& value) const noexcept;

    double m_range[4] = {-100, 100, -100, 100};
    mutable std::mutex m_mutex;
    mutable bool m_tried[3] = {false, false, false};
    mutable std::unique_ptr<CMS::ColorProfile> m_profile;
    mutable std::unique_ptr<CMS::ColorTransform> m_transforms[3];
};

}  // namespace kzr::PDF::Color
