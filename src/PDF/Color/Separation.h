#pragma once
// [/Separation name alternate tint] and
// [/DeviceN names alternate tint attributes]: colorants (inks) whose
// appearance the tint transform gives in the alternate space. A DeviceN
// space whose attributes describe its colorants (/Colorants, or the four
// process colorants of an NChannel space over DeviceCMYK) converts by mixing
// the colorants' own appearances instead.
//
// Checked at construction: at most kMaxDeviceNColorants names (ColorLimits.h);
// the alternate is built through the ColorSpace handle, so a space that
// reaches itself through its alternate or a colorant fails with the nesting
// limit. A mixing DeviceN nested in the colorants of other mixing spaces
// deeper than kMaxColorantMixingDepth converts through its tint transform,
// so no colour costs more than 32 x 32 colorant conversions per level of
// nesting. Checked at each conversion: the tint transform is given as many
// inputs as it reads and room for as many outputs as it writes and as the
// alternate reads; components it does not produce are 0.
//
// The process-colour maps are computed at construction, so the spaces are
// immutable after it except for SetAlternateColorSpace.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Function/Function.h"

namespace kzr::PDF::Color {

// The process-colour maps of a Separation or DeviceN space.
struct ProcessColorMaps {
    // Per process channel (cyan, magenta, yellow, black): the 1-based
    // component that is that colorant, 0 for none.
    std::array<Int32, 4> cmyk_map{{0, 0, 0, 0}};
    // Per component: its process channel (0..3), -1 for none.
    std::vector<Int32> channel_map;
    // The number of process colorants found.
    int found = 0;

    const Int32* CmykMap() const noexcept { return found == 0 ? nullptr : cmyk_map.data(); }
    const Int32* ChannelMap() const noexcept { return found == 0 ? nullptr : channel_map.data(); }
};

// Cyan, Magenta, Yellow or Black: a colorant that DeviceCMYK draws itself.
bool IsProcessColorant(const std::string& name) noexcept;

class Separation final : public ColorSpaceImpl {
public:
    explicit Separation(SDF::Obj* obj);
    ~Separation() override;

    int GetType() const override { return ColorSpace::e_separation; }
    int GetComponentNum() const override { return 1; }
    void InitColor(Common::ColorComponents& color) const override { color[0] = 1; }
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;

    ColorSpace GetAlternateColorSpace() const override { return m_alternate; }
    void SetAlternateColorSpace(const ColorSpace& alt) override { m_alternate = alt; }
    Function GetTintFunction() const override { return m_tint; }
    bool IsAll() const override { return m_is_all; }
    bool IsNone() const override { return m_is_none; }
    const Int32* GetCmykChannelMap() const override { return m_maps.CmykMap(); }
    const Int32* GetChannelCmykMap() const override { return m_maps.ChannelMap(); }

    // The colorant name (borrowed from the COS name).
    const char* GetColorant() const noexcept { return m_colorant; }

private:
    enum class Target { e_gray, e_rgb, e_cmyk };
    void ConvertValue(double t, Common::ColorComponents& out, Target target) const;
    void ConvertBytes(const UInt8* in, int num_bytes, UInt8* out, Target target) const;

    Function m_tint;
    ColorSpace m_alternate;
    bool m_is_all = false;
    bool m_is_none = false;
    const char* m_colorant = "";
    ProcessColorMaps m_maps;
};

class DeviceN final : public ColorSpaceImpl {
public:
    explicit DeviceN(SDF::Obj* obj);
    ~DeviceN() override;

    int GetType() const override { return ColorSpace::e_device_n; }
    int GetComponentNum() const override { return m_component_num; }
    // Every colorant at full tint (1.0), the value grown to hold them all.
    void InitColor(Common::ColorComponents& color) const override;
    using ColorSpaceImpl::Convert2Gray;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;

    ColorSpace GetAlternateColorSpace() const override { return m_alternate; }
    // The tint transform and the colorant entries stay as built.
    void SetAlternateColorSpace(const ColorSpace& alt) override { m_alternate = alt; }
    bool IsNone() const override { return m_is_none; }
    const Int32* GetCmykChannelMap() const override { return m_maps.CmykMap(); }
    const Int32* GetChannelCmykMap() const override { return m_maps.ChannelMap(); }

    // Whether the space converts by mixing its colorants (it has entries).
    bool MixesColorants() const noexcept { return !m_colorants.empty(); }

private:
    // One usable colorant of the attributes, in the order of the names.
    struct Colorant {
        std::unique_ptr<Separation> separation;  // from /Colorants, not shared
        double solidity = 0;
        Common::ColorComponents cmyk;  // its full-tint appearance
    };

    enum class Target { e_gray, e_rgb, e_cmyk };
    // The components of in that are read: a value of fewer slots than the
    // space has components (an inline value holds four) gives 0 for the rest.
    int ComponentsIn(const Common::ColorComponents& in) const noexcept;
    void ConvertValue(const Common::ColorComponents& in, Common::ColorComponents& out, Target target) const;
    void ConvertByTint(const Common::ColorComponents& in, Common::ColorComponents& out, Target target) const;
    void ConvertByMixing(const Common::ColorComponents& in, Common::ColorComponents& out, Target target) const;
    void ConvertBytes(const UInt8* in, int num_bytes, UInt8* out, Target target) const;
    void BuildColorants(SDF::Obj* names, SDF::Obj* attributes);
    void RecordConformance() const;

    Function m_tint;
    ColorSpace m_alternate;
    Int32 m_component_num = 0;
    bool m_is_none = false;
    ProcessColorMaps m_maps;
    std::vector<Colorant> m_colorants;
};

}  // namespace kzr::PDF::Color
