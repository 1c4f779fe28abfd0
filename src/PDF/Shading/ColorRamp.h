#pragma once
// The colour ramp through which a renderer draws an axial or radial
// shading: a number of entries spread evenly over a parameter range, each
// to hold a device colour. The record keeps what the renderer gives it and
// the shading's colour space; filling and reading the entries are the
// renderer's (its cache is the map). IndexOf and ParamOf map between the
// parameter and the entries safely for every range, including one of length
// 0 (a /Domain with equal ends) and parameters that are no numbers.
#include <map>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"

namespace kzr::PDF::Shd {

class ShadingImpl;

// What converts the shading's colours to the renderer's device colours.
class iRampColorConverter {
public:
    virtual void Convert(const Common::ColorComponents& in, Common::ColorComponents& out) const = 0;

protected:
    ~iRampColorConverter() = default;
};

class ColorRamp {
public:
    // Takes the shading's colour space (failing as ShadingImpl::GetColorSpace
    // does); the shading and converter are borrowed. The entry count is
    // limited to 1 .. kMaxRampEntries (ShadingLimits.h).
    ColorRamp(const ShadingImpl& shading, Int32 entries, const iRampColorConverter* converter, Int32 setting0,
              Int32 setting1, double domain_start, double domain_length);

    const ShadingImpl& GetShading() const noexcept { return m_shading; }
    const iRampColorConverter* GetConverter() const noexcept { return mp_converter; }
    Int32 GetSetting0() const noexcept { return m_setting0; }
    Int32 GetSetting1() const noexcept { return m_setting1; }
    const ColorSpace& GetColorSpace() const noexcept { return m_cs; }
    double GetDomainLength() const noexcept { return m_domain_length; }
    double GetDomainStart() const noexcept { return m_domain_start; }
    Int32 GetEntryCount() const noexcept { return m_entries; }

    // The entry of parameter t: the nearest, clamped to the ramp; 0 for a
    // range of length 0 (or not finite) and for a t that is no number.
    Int32 IndexOf(double t) const noexcept;
    // The parameter of entry i (clamped to the ramp).
    double ParamOf(Int32 i) const noexcept;

    // The renderer's cache, keyed as it likes.
    std::map<Int32, Common::ColorComponents>& Cache() noexcept { return m_cache; }
    // Scratch colour for the renderer, four zero components at first.
    Common::ColorComponents& Scratch() noexcept { return m_scratch; }

private:
    std::map<Int32, Common::ColorComponents> m_cache;
    const ShadingImpl& m_shading;
    const iRampColorConverter* mp_converter;
    Int32 m_setting0;
    Int32 m_setting1;
    ColorSpace m_cs;
    double m_domain_length;
    double m_domain_start;
    Common::ColorComponents m_scratch;
    Int32 m_entries;
};

}  // namespace kzr::PDF::Shd
