#pragma once
// kzr::PDF::Color::ICC: the ICCBased space, [/ICCBased stream] or the
// profile stream itself.
//
// It keeps the component count N, an alternate space and the component
// ranges. The embedded profile is loaded into the colour-management engine
// (CMS/LittleCMS.h) on the first conversion, and each of the three
// transforms (to the engine's RGB, CMYK and gray profiles) is attempted once
// under the space's mutex. Without a transform (colour management off, a
// profile the engine refuses or rejects, a profile whose channel count is
// not N) every conversion goes through the alternate space, for good.
//
// Construction fails for a stream without /N whose header is not a
// profile's ("ICCBased color profile is malformed"), an N other than 1, 3
// or 4 without /Alternate ("N in ICC must be 1, 3, or 4"), an N outside
// 1..kMaxICCComponents, an /Alternate that cannot be built and a /Range
// shorter than 2N.
#include <memory>
#include <mutex>

#include "PDF/Color/ColorSpaceImpl.h"

namespace kzr::CMS {
class ColorProfile;
class ColorTransform;
}  // namespace kzr::CMS

namespace kzr::PDF::Color {

class ICC final : public ColorSpaceImpl {
public:
    explicit ICC(SDF::Obj* obj);
    ~ICC() override;

    int GetType() const override { return ColorSpace::e_icc; }
    int GetComponentNum() const override { return m_comp_num; }
    void InitColor(Common::ColorComponents& color) const override;
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;
    ColorSpace GetAlternateColorSpace() const override { return m_alternate; }

    // The embedded profile, loaded on first request; null without an
    // engine or when the profile is unusable. Not locked: the transform
    // getters call it under the mutex.
    virtual CMS::ColorProfile* GetProfile() const;
    CMS::ColorTransform* GetRGBTransform() const;
    CMS::ColorTransform* GetCMYKTransform() const;
    CMS::ColorTransform* GetGrayTransform() const;

private:
    enum Target : int { e_rgb, e_cmyk, e_gray };
    SDF::Obj* ProfileObj() const;
    int NumCompsFromProfileHeader() const;
    void SetAltCSFromCompNum();
    CMS::ColorTransform* GetTransform(int target) const;
    // Through the transform, or through the alternate when there is none.
    void Convert(int target, const Common::ColorComponents& in, Common::ColorComponents& out) const;

    mutable std::mutex m_mutex;
    mutable bool m_is_lab_profile = false;
    mutable bool m_tried[3] = {false, false, false};
    mutable std::unique_ptr<CMS::ColorProfile> m_profile;
    mutable std::unique_ptr<CMS::ColorTransform> m_transforms[3];
    int m_comp_num = 0;
    ColorSpace m_alternate;
    double m_range_low[4] = {0, 0, 0, 0};
    double m_range_high[4] = {1, 1, 1, 1};
};

}  // namespace kzr::PDF::Color
