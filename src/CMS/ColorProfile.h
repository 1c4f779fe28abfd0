#pragma once
// kzr::CMS::ColorProfile: an ICC profile held by the colour-management
// engine. The engine hands profiles out as new objects owned by the caller
// (CreateProfileFromFilter, CreateLabProfile) or keeps them itself (its
// standard profiles, valid while the engine lives).

namespace kzr::CMS {

// Header device classes (GetDeviceClass).
enum ProfileClass : int {
    e_class_input = 0,       // "scnr"
    e_class_display = 1,     // "mntr"
    e_class_output = 2,      // "prtr"
    e_class_colorspace = 3,  // "spac"
    e_class_link = 4,        // "link"
    e_class_abstract = 5,    // "abst"
    e_class_named = 6,       // "nmcl"
    e_class_invalid = 7
};

// Header data colour spaces (GetColorSpace).
enum ProfileSpace : int { e_space_gray = 0, e_space_rgb = 1, e_space_cmyk = 2, e_space_lab = 3, e_space_other = 4 };

class ColorProfile {
public:
    virtual ~ColorProfile() = default;
    virtual bool IsValid() const = 0;
    // Channels of the profile's data colour space.
    virtual int GetNumComps() const = 0;
    // Header version: major and minor bytes (2.1 gives 2 and 0x10).
    virtual void GetVersion(unsigned char& major, unsigned char& minor) const = 0;
    virtual int GetDeviceClass() const = 0;
    virtual int GetColorSpace() const = 0;
};

}  // namespace kzr::CMS
