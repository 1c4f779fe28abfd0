#pragma once
// kzr::PDF::Color::ColorSpaceImpl: the interface every colour space
// implements, and the factory that builds one from a COS object.
//
// An implementation is built once per COS object and document and shared
// through ColorSpace handles; it is immutable after construction except for
// Set{Base,Alternate}ColorSpace, which callers use while setting up content
// reading. Components are doubles in 0..1, except Indexed (the palette
// index) and Lab (L* 0..100, a* and b* in their ranges). Value conversions
// write 1, 3 or 4 components into an output that has room for four; buffer
// conversions take the number of input bytes (whole pixels of one byte per
// component) and write 1, 3 or 4 bytes per pixel into an output the caller
// sizes.
//
// The COS object is borrowed: it lives as long as its document, which owns
// the registry that owns the implementation.
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Function/Function.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF::Color {

class ColorSpaceImpl : public SDF::SharedResource {
public:
    ~ColorSpaceImpl() override;

    // A new, unregistered implementation of the space cs (owned by the
    // caller): "Unknown color space." for an unrecognised family. Spaces
    // nested deeper than kMaxColorSpaceNesting (ColorLimits.h), as a space
    // that refers to itself, fail too.
    static ColorSpaceImpl* Create(SDF::Obj* cs);

    SDF::Obj* GetSDFObj() const override { return m_obj; }
    SDF::SDFDoc* GetDoc() const override { return m_doc; }

    virtual int GetType() const = 0;
    virtual int GetComponentNum() const = 0;
    virtual void InitColor(Common::ColorComponents& color) const = 0;
    // Low 0 and range 1 for every component.
    virtual void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const;

    virtual void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const = 0;
    // Each pixel through the value conversion; the gray byte is 255 x gray
    // truncated.
    virtual void Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const;
    virtual void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const = 0;
    virtual void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const = 0;
    virtual void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const = 0;
    virtual void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const = 0;

    // Empty, and ignored, unless the kind has such a space.
    virtual ColorSpace GetAlternateColorSpace() const;
    virtual void SetAlternateColorSpace(const ColorSpace& alt);
    virtual ColorSpace GetBaseColorSpace() const;
    virtual void SetBaseColorSpace(const ColorSpace& base);

    // Indexed only; other kinds fail with
    // "<operation>() can't be applied to this type of color space.".
    virtual int GetHighVal() const;
    virtual const UInt8* GetLookupTable() const;
    virtual void GetBaseColor(UInt8 index, Common::ColorComponents& out) const;
    virtual int GetBaseCompNum() const;

    // Separation only; other kinds fail as above.
    virtual Function GetTintFunction() const;
    // Separation only; other kinds fail as above.
    virtual bool IsAll() const;
    // Whether a Separation or DeviceN colorant is None; false for every
    // other kind, so callers may ask any space.
    virtual bool IsNone() const;
    // The process-colour maps of Separation and DeviceN; null for others.
    virtual const Int32* GetCmykChannelMap() const;
    virtual const Int32* GetChannelCmykMap() const;

protected:
    // obj may be null (no document then).
    explicit ColorSpaceImpl(SDF::Obj* obj);

    // The generic gray buffer conversion; index_bytes reads each byte as the
    // component itself (a palette index) instead of byte / 255.
    void GrayBufferByValue(const UInt8* in, int num_bytes, UInt8* out, bool index_bytes) const;

private:
    SDF::Obj* m_obj;
    SDF::SDFDoc* m_doc;
};

// Fails with "<operation>() can't be applied to this type of color space.".
[[noreturn]] void ReportUnsupported(const char* operation);

// 255 x v truncated toward zero into a byte (v outside 0..1 saturates; a
// value within 1e-6 below a level counts as that level).
UInt8 ToByte(double v) noexcept;

}  // namespace kzr::PDF::Color
