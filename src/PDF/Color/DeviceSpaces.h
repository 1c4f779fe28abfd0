#pragma once
// The device colour spaces, which every conversion ends in, and the Pattern
// space. Device conversions go through the colour-management engine's
// default transforms when it has them (CMS/LittleCMS.h), else through the
// fixed formulas of DeviceSpaces.cpp. Pattern has no components: its
// conversions write nothing.
#include "PDF/Color/ColorSpaceImpl.h"

namespace kzr::PDF::Color {

class DeviceGray : public ColorSpaceImpl {
public:
    explicit DeviceGray(SDF::Obj* obj) : ColorSpaceImpl(obj) {}
    ~DeviceGray() override;

    int GetType() const override { return ColorSpace::e_device_gray; }
    int GetComponentNum() const override { return 1; }
    void InitColor(Common::ColorComponents& color) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;
};

class DeviceRGB : public ColorSpaceImpl {
public:
    explicit DeviceRGB(SDF::Obj* obj) : ColorSpaceImpl(obj) {}
    ~DeviceRGB() override;

    int GetType() const override { return ColorSpace::e_device_rgb; }
    int GetComponentNum() const override { return 3; }
    void InitColor(Common::ColorComponents& color) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;
};

class DeviceCMYK : public ColorSpaceImpl {
public:
    explicit DeviceCMYK(SDF::Obj* obj) : ColorSpaceImpl(obj) {}
    ~DeviceCMYK() override;

    int GetType() const override { return ColorSpace::e_device_cmyk; }
    int GetComponentNum() const override { return 4; }
    void InitColor(Common::ColorComponents& color) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;
};

// [/Pattern base] or /Pattern: colours come from pattern objects; the base
// space (element 1, when there is one) colours uncoloured patterns.
class Pattern final : public ColorSpaceImpl {
public:
    explicit Pattern(SDF::Obj* obj);
    ~Pattern() override;

    int GetType() const override { return ColorSpace::e_pattern; }
    int GetComponentNum() const override { return 0; }
    void InitColor(Common::ColorComponents&) const override {}
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents&, Common::ColorComponents&) const override {}
    void Convert2RGB(const Common::ColorComponents&, Common::ColorComponents&) const override {}
    void Convert2RGB(const UInt8*, int, UInt8*) const override {}
    void Convert2CMYK(const Common::ColorComponents&, Common::ColorComponents&) const override {}
    void Convert2CMYK(const UInt8*, int, UInt8*) const override {}
    ColorSpace GetBaseColorSpace() const override { return m_base_space; }
    void SetBaseColorSpace(const ColorSpace& base) override { m_base_space = base; }

private:
    ColorSpace m_base_space;
};

// Without an engine: RGB to CMYK by complement and black extraction, and
// CMYK to RGB by interpolating the 16 corners of the CMYK cube.
void RGBToCMYKFormula(const Common::ColorComponents& in, Common::ColorComponents& out) noexcept;
void CMYKToRGBFormula(const Common::ColorComponents& in, Common::ColorComponents& out) noexcept;

}  // namespace kzr::PDF::Color
