#pragma once
// [/Indexed base hival lookup]: a palette of hival + 1 colours of the base
// space, one byte per base component each. The colour value is the palette
// index itself (0..hival), not a number in 0..1.
//
// Checked at construction: hival lies in 0..255, the base is neither
// Indexed nor Pattern, and a lookup string holds the whole table (a lookup
// stream that ends early leaves the rest of the table 0). Every later read
// stays inside the table: an index above hival is no colour (value
// conversions give the base colour of all-zero components, buffer
// conversions repeat the previous pixel).
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"

namespace kzr::PDF::Color {

class Indexed final : public ColorSpaceImpl {
public:
    explicit Indexed(SDF::Obj* obj);
    ~Indexed() override;

    int GetType() const override { return ColorSpace::e_indexed; }
    int GetComponentNum() const override { return 1; }
    void InitColor(Common::ColorComponents& color) const override { color[0] = 0; }
    // Low 0 and range hival.
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const override;
    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    // Each byte is a palette index.
    void Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;

    ColorSpace GetBaseColorSpace() const override { return m_base_space; }
    // The table, low and range stay as built.
    void SetBaseColorSpace(const ColorSpace& base) override { m_base_space = base; }
    int GetHighVal() const override { return m_highval; }
    // (hival + 1) x GetBaseCompNum() bytes.
    const UInt8* GetLookupTable() const override { return m_lookup.data(); }
    // The base colour of palette entry index (nothing for an index above
    // hival): out gets GetBaseCompNum() components.
    void GetBaseColor(UInt8 index, Common::ColorComponents& out) const override;
    int GetBaseCompNum() const override { return m_base_comp_num; }

private:
    // The palette index a colour value selects.
    static UInt8 IndexOf(const Common::ColorComponents& in) noexcept;
    // A zeroed value with room for the base colour and for what the current
    // base space reads (a replaced base may want more components).
    void PrepareBaseValue(Common::ColorComponents& value) const;

    enum class Target { e_rgb, e_cmyk };
    void ConvertBytes(const UInt8* in, int num_bytes, UInt8* out, Target target) const;

    int m_highval = 0;
    ColorSpace m_base_space;
    std::vector<double> m_low;
    std::vector<double> m_range;
    int m_base_comp_num = 0;
    std::vector<UInt8> m_lookup;
};

}  // namespace kzr::PDF::Color
