#pragma once
// The standard colour-space set: DeviceGray, DeviceRGB, DeviceCMYK and
// Pattern (without base), one per process, shared by every document.
//
// Each entry is an implementation built on a name object of the set's own
// and a borrowed handle on it, so no user ever frees it. The set is made on
// the first request (ColorSpace::CreateDeviceRGB ...) or by initialise, and
// destroyed by terminate; handles taken from it must not outlive terminate.
// The slot is guarded by the global recursive mutex.
#include <memory>

#include "PDF/Color/ColorSpace.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class StdColorSpaces {
public:
    StdColorSpaces();
    ~StdColorSpaces();
    StdColorSpaces(const StdColorSpaces&) = delete;
    StdColorSpaces& operator=(const StdColorSpaces&) = delete;

    // The borrowed handles; declared after the names and implementations
    // they refer to.
    const ColorSpace& Gray() const noexcept { return m_gray.handle; }
    const ColorSpace& RGB() const noexcept { return m_rgb.handle; }
    const ColorSpace& CMYK() const noexcept { return m_cmyk.handle; }
    const ColorSpace& Pattern() const noexcept { return m_pattern.handle; }

private:
    struct Entry {
        explicit Entry(const char* name);
        ~Entry();
        std::unique_ptr<SDF::Name> name;
        std::unique_ptr<Color::ColorSpaceImpl> impl;
        ColorSpace handle;
    };

    Entry m_gray{"DeviceGray"};
    Entry m_rgb{"DeviceRGB"};
    Entry m_cmyk{"DeviceCMYK"};
    Entry m_pattern{"Pattern"};
};

// The set, or null before the first request and after terminate.
StdColorSpaces* GetStdColorSpaces() noexcept;
// The set, made when missing.
StdColorSpaces& CreateStdColorSpaces();
// Terminate: destroys the set and empties its slot.
void FreeStdColorSpaces() noexcept;
// A borrowed handle on the set's DeviceCMYK, the set made when missing (as
// ColorSpace::CreateDeviceCMYK gives it).
void GetStdColorSpaceHandle(ColorSpace& out);

}  // namespace kzr::PDF
