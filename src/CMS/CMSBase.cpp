#include "CMS/CMSBase.h"

#include "CMS/BuiltinProfiles.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/Flate.h"

namespace kzr::CMS {

CMSBase::CMSBase() = default;

// The shared references are released here: a transform still shared
// elsewhere lives on.
CMSBase::~CMSBase() = default;

ColorProfile* CMSBase::GetRGBProfile() { return LoadBuiltinRGBProfile(); }
ColorProfile* CMSBase::GetCMYKProfile() { return LoadBuiltinCMYKProfile(); }

std::unique_ptr<ColorProfile> CMSBase::CreateLabProfile(double, double, double) { return nullptr; }

ColorProfile* CMSBase::LoadBuiltin(std::unique_ptr<ColorProfile>& slot, const unsigned char* data, unsigned size) {
    std::lock_guard<std::mutex> lock(m_builtin_mutex);
    if (!slot) {
        Filters::FlateDecode inflate(std::make_unique<Filters::ExtBufInputFilter>(data, size), 4096);
        // A failure leaves the slot empty: the next request tries again.
        slot = CreateProfileFromFilter(inflate, 4096);
    }
    return slot.get();
}

ColorProfile* CMSBase::LoadBuiltinCMYKProfile() {
    const CompressedProfile p = GetBuiltinCMYKProfileData();
    return LoadBuiltin(m_cmyk_profile, p.data, static_cast<unsigned>(p.size));
}

ColorProfile* CMSBase::LoadBuiltinRGBProfile() {
    const CompressedProfile p = GetBuiltinRGBProfileData();
    return LoadBuiltin(m_rgb_profile, p.data, static_cast<unsigned>(p.size));
}

SharedTransform& CMSBase::DefaultTransform(int which) {
    // Called with m_transforms_mutex held. A missing profile answers null
    // and is tried again on the next request.
    SharedTransform& slot = m_defaults[which];
    if (slot) return slot;
    if (which == e_gray_to_rgb) {
        slot = CreateDefaultGrayToRGBTransform();
    } else if (which == e_cmyk_to_rgb) {
        slot = CreateDefaultCMYKToRGBTransform();
    } else if (which == e_rgb_to_cmyk) {
        slot = CreateDefaultRGBToCMYKTransform();
    } else {
        ColorProfile* in = nullptr;
        ColorProfile* out = nullptr;
        switch (which) {
            case e_gray_to_cmyk: in = GetGrayProfile(), out = GetCMYKProfile(); break;
            case e_xyz_to_rgb: in = GetXYZProfile(), out = GetRGBProfile(); break;
            default: in = GetXYZProfile(), out = GetCMYKProfile(); break;
        }
        if (in && out) slot = CreateTransform(*in, *out);
    }
    m_made[which].store(slot.get(), std::memory_order_release);
    return slot;
}

std::unique_ptr<ColorTransform> CMSBase::CreateBetween(ColorProfile* in, ColorProfile* out) {
    return in && out ? CreateTransform(*in, *out) : nullptr;
}

std::unique_ptr<ColorTransform> CMSBase::CreateDefaultGrayToRGBTransform() {
    return CreateBetween(GetGrayProfile(), GetRGBProfile());
}

std::unique_ptr<ColorTransform> CMSBase::CreateDefaultCMYKToRGBTransform() {
    return CreateBetween(GetCMYKProfile(), GetRGBProfile());
}

std::unique_ptr<ColorTransform> CMSBase::CreateDefaultRGBToCMYKTransform() {
    return CreateBetween(GetRGBProfile(), GetCMYKProfile());
}

#define KZR_CMS_DEFAULT_GETTERS(Name, which)                                  \
    ColorTransform* CMSBase::Get##Name##Transform() {                         \
        ColorTransform* made = m_made[which].load(std::memory_order_acquire); \
        if (made) return made;                                                \
        std::lock_guard<std::mutex> lock(m_transforms_mutex);                 \
        return DefaultTransform(which).get();                                 \
    }
KZR_CMS_DEFAULT_GETTERS(RGBToCMYK, e_rgb_to_cmyk)
KZR_CMS_DEFAULT_GETTERS(CMYKToRGB, e_cmyk_to_rgb)
KZR_CMS_DEFAULT_GETTERS(GrayToRGB, e_gray_to_rgb)
KZR_CMS_DEFAULT_GETTERS(GrayToCMYK, e_gray_to_cmyk)
KZR_CMS_DEFAULT_GETTERS(XYZToRGB, e_xyz_to_rgb)
KZR_CMS_DEFAULT_GETTERS(XYZToCMYK, e_xyz_to_cmyk)
#undef KZR_CMS_DEFAULT_GETTERS

#define KZR_CMS_SHARED_GETTERS(Name, which)                                   \
    SharedTransform CMSBase::Get##Name##TransformShared() {                   \
        std::lock_guard<std::mutex> lock(m_transforms_mutex);                 \
        return DefaultTransform(which);                                       \
    }
KZR_CMS_SHARED_GETTERS(RGBToCMYK, e_rgb_to_cmyk)
KZR_CMS_SHARED_GETTERS(CMYKToRGB, e_cmyk_to_rgb)
KZR_CMS_SHARED_GETTERS(GrayToRGB, e_gray_to_rgb)
KZR_CMS_SHARED_GETTERS(GrayToCMYK, e_gray_to_cmyk)
#undef KZR_CMS_SHARED_GETTERS

}  // namespace kzr::CMS
