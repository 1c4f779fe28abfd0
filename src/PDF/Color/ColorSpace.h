#pragma once
// kzr::PDF::ColorSpace: the public handle of a colour space.
//
// A handle made from a COS object shares the one implementation that the
// object's document has registered for it (SDF/SharedResource.h), building
// and registering it on first use; an object outside any document gives an
// implementation that the handle owns alone. The standard device spaces
// (CreateDeviceRGB ...) are borrowed handles on process-wide spaces that no
// user frees.
//
// Every operation but construction, copy and destruction fails with
// "NULL ColorSpace" on an empty handle; building fails with our exception
// for an unknown or damaged space, and the handle then stays empty.
#include <vector>

#include "Common/ColorComponents.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF {

class Function;

namespace Color {
class ColorSpaceImpl;
}

class ColorSpace {
public:
    // The kind codes (GetType); e_null is only answered by the family
    // classification, for no or an unrecognised space.
    enum Type : int {
        e_device_gray = 0,
        e_device_rgb = 1,
        e_device_cmyk = 2,
        e_cal_gray = 3,
        e_cal_rgb = 4,
        e_lab = 5,
        e_icc = 6,
        e_indexed = 7,
        e_pattern = 8,
        e_separation = 9,
        e_device_n = 10,
        e_null = 11
    };

    // An empty handle.
    ColorSpace() noexcept = default;
    // The space of a COS colour-space object (name, array, or ICC stream);
    // empty for a null object.
    explicit ColorSpace(SDF::Obj* cs);
    // The space of cs with its conversions passed through the transfer
    // function (one) or functions (an array of one or four), registered
    // under key instead of cs: a space of its own, not shared with handles
    // made from cs alone.
    ColorSpace(SDF::Obj* cs, SDF::Obj* transfer, SDF::Obj* key);
    ColorSpace(const ColorSpace&) = default;
    ColorSpace& operator=(const ColorSpace&) = default;
    ~ColorSpace() = default;

    // Copies of the standard set's borrowed handles, made on first use.
    static ColorSpace CreateDeviceGray();
    static ColorSpace CreateDeviceRGB();
    static ColorSpace CreateDeviceCMYK();
    static ColorSpace CreatePattern();

    // A handle on an implementation nothing else holds; it frees it.
    static ColorSpace Adopt(Color::ColorSpaceImpl* impl) noexcept;
    // A borrowed handle: it never frees the implementation.
    static ColorSpace Borrow(Color::ColorSpaceImpl* impl) noexcept;

    bool IsEmpty() const noexcept { return m_handle.IsEmpty(); }
    explicit operator bool() const noexcept { return !IsEmpty(); }
    // The implementation, or null for an empty handle.
    Color::ColorSpaceImpl* GetImpl() const noexcept;
    const SDF::ResourceHandle& GetHandle() const noexcept { return m_handle; }

    int GetType() const;
    int GetComponentNum() const;
    void InitColor(Common::ColorComponents& color) const;
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const;
    void Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const;
    ColorSpace GetAlternateColorSpace() const;
    void SetAlternateColorSpace(const ColorSpace& alt);
    ColorSpace GetBaseColorSpace() const;
    void SetBaseColorSpace(const ColorSpace& base);
    int GetHighVal() const;
    const UInt8* GetLookupTable() const;
    void GetBaseColor(UInt8 index, Common::ColorComponents& out) const;
    int GetBaseCompNum() const;
    const Int32* GetCmykChannelMap() const;
    const Int32* GetChannelCmykMap() const;
    Function GetTintFunction() const;
    bool IsNone() const;

private:
    Color::ColorSpaceImpl& Impl() const;

    SDF::ResourceHandle m_handle;
};

// The kind code of a COS colour-space object, e_null for none or an
// unrecognised one. A value that should be a name and is not fails in the
// COS layer.
int GetColorSpaceFamily(SDF::Obj* cs);

// Applies a /DefaultGray, /DefaultRGB or /DefaultCMYK space: a space of
// the kind becomes the replacement; the base of an Indexed or Pattern space
// and the alternate of a Separation or DeviceN space of that kind are
// replaced in place (one level only). No COS object changes.
void ReplaceColorSpaceOfKind(ColorSpace& cs, const ColorSpace& replacement, int kind);

}  // namespace kzr::PDF
