#pragma once
// kzr::CMS::CMSBase: the colour-management engine interface. It holds the
// standard profiles (gray, XYZ, the built-in RGB and CMYK profiles) and the
// six default transforms between them, built on first request and kept.
//
// Profiles and transforms the getters answer belong to the engine and live
// as long as it does; the Shared getters answer references that outlive it.
// Profiles and transforms made by the Create operations belong to the
// caller. Nothing here throws on bad profile data: an unusable profile or a
// transform the engine refuses is answered as null.
#include <atomic>
#include <memory>
#include <mutex>

#include "CMS/ColorProfile.h"
#include "CMS/ColorTransform.h"

namespace kzr::Filters {
class Filter;
}  // namespace kzr::Filters

namespace kzr::CMS {

using SharedTransform = std::shared_ptr<ColorTransform>;

class CMSBase {
public:
    CMSBase();
    CMSBase(const CMSBase&) = delete;
    CMSBase& operator=(const CMSBase&) = delete;
    virtual ~CMSBase();

    // Engine kind: 0 for LittleCMS (the colour-management mode it serves).
    virtual int GetType() const = 0;
    virtual ColorProfile* GetGrayProfile() = 0;
    virtual ColorProfile* GetXYZProfile() = 0;
    virtual ColorProfile* GetRGBProfile();
    virtual ColorProfile* GetCMYKProfile();
    // Reads the filter to its end (it stays the caller's) and parses it; a
    // new profile owned by the caller, or null.
    virtual std::unique_ptr<ColorProfile> CreateProfileFromFilter(Filters::Filter& filter, int chunk) = 0;
    // Both profiles must be this engine's; a new transform, or null.
    virtual std::unique_ptr<ColorTransform> CreateTransform(const ColorProfile& in, const ColorProfile& out) = 0;

    ColorTransform* GetRGBToCMYKTransform();
    ColorTransform* GetCMYKToRGBTransform();
    ColorTransform* GetGrayToRGBTransform();
    ColorTransform* GetGrayToCMYKTransform();
    ColorTransform* GetXYZToRGBTransform();
    ColorTransform* GetXYZToCMYKTransform();
    SharedTransform GetRGBToCMYKTransformShared();
    SharedTransform GetCMYKToRGBTransformShared();
    SharedTransform GetGrayToRGBTransformShared();
    SharedTransform GetGrayToCMYKTransformShared();

    // A new Lab profile for the white point (owned by the caller); the base
    // has none.
    virtual std::unique_ptr<ColorProfile> CreateLabProfile(double white_x, double white_y, double white_z);

protected:
    // The default gray-to-RGB transform: the gray profile's transform into
    // the RGB profile, or what an engine knows gives the same bytes.
    virtual std::unique_ptr<ColorTransform> CreateDefaultGrayToRGBTransform();
    // The default CMYK-to-RGB and RGB-to-CMYK transforms, likewise.
    virtual std::unique_ptr<ColorTransform> CreateDefaultCMYKToRGBTransform();
    virtual std::unique_ptr<ColorTransform> CreateDefaultRGBToCMYKTransform();
    ColorProfile* LoadBuiltinCMYKProfile();
    ColorProfile* LoadBuiltinRGBProfile();

    // The standard profiles, null until first requested.
    std::unique_ptr<ColorProfile> m_cmyk_profile;
    std::unique_ptr<ColorProfile> m_rgb_profile;
    std::unique_ptr<ColorProfile> m_gray_profile;
    std::unique_ptr<ColorProfile> m_xyz_profile;

private:
    enum DefaultTransform : int { e_cmyk_to_rgb, e_rgb_to_cmyk, e_gray_to_rgb, e_gray_to_cmyk, e_xyz_to_rgb, e_xyz_to_cmyk };
    SharedTransform& DefaultTransform(int which);
    // Null when either profile is missing.
    std::unique_ptr<ColorTransform> CreateBetween(ColorProfile* in, ColorProfile* out);
    ColorProfile* LoadBuiltin(std::unique_ptr<ColorProfile>& slot, const unsigned char* data, unsigned size);

    SharedTransform m_defaults[6];
    // The transforms of m_defaults once made: a slot is set once and then
    // kept, so the getters read it without the lock (the device spaces ask
    // for every colour they convert).
    std::atomic<ColorTransform*> m_made[6] = {};
    std::mutex m_transforms_mutex;  // the six default transforms
    std::mutex m_builtin_mutex;     // the built-in RGB and CMYK profiles
};

}  // namespace kzr::CMS
