#pragma once
// A colour space whose conversions come out through one or four transfer
// functions: the space the rasteriser makes for an image drawn under a
// transfer function (ColorSpace's three-argument constructor registers it
// under a key object of the caller's, not under the colour-space object).
//
// The functions are sampled once at construction into 256-byte tables, so a
// conversion costs one lookup per output component and never evaluates a
// function. Table values outside 0..255 (a function whose output leaves
// 0..1) saturate. Immutable after construction.
#include <memory>
#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Function/Function.h"

namespace kzr::PDF::Color {

class ColorSpaceWithTransfer final : public ColorSpaceImpl {
public:
    // Takes inner (owned) only when construction succeeds; fails with
    // "Invalid transfer function object" for a null transfer, "Transfer
    // function array must have 4 members" for an array of another size than
    // 1 or 4, and "Transfer function must have cardinality of 1" for an
    // array element of more than one input or output.
    ColorSpaceWithTransfer(ColorSpaceImpl* inner, SDF::Obj* transfer, SDF::Obj* key);
    ~ColorSpaceWithTransfer() override;

    // The key object it is registered under.
    SDF::Obj* GetSDFObj() const override { return mp_key; }

    int GetType() const override { return m_inner->GetType(); }
    int GetComponentNum() const override { return m_comp_num; }
    void InitColor(Common::ColorComponents& color) const override { m_inner->InitColor(color); }
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const override {
        m_inner->InitComponentRanges(low, range);
    }

    void Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const override;
    void Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const override;
    void Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const override;

    ColorSpace GetAlternateColorSpace() const override { return m_inner->GetAlternateColorSpace(); }
    void SetAlternateColorSpace(const ColorSpace& alt) override { m_inner->SetAlternateColorSpace(alt); }
    ColorSpace GetBaseColorSpace() const override { return m_inner->GetBaseColorSpace(); }
    void SetBaseColorSpace(const ColorSpace& base) override { m_inner->SetBaseColorSpace(base); }
    int GetHighVal() const override { return m_inner->GetHighVal(); }
    const UInt8* GetLookupTable() const override { return m_inner->GetLookupTable(); }
    void GetBaseColor(UInt8 index, Common::ColorComponents& out) const override {
        m_inner->GetBaseColor(index, out);
    }
    int GetBaseCompNum() const override { return m_inner->GetBaseCompNum(); }
    Function GetTintFunction() const override { return m_inner->GetTintFunction(); }
    bool IsAll() const override { return m_inner->IsAll(); }
    bool IsNone() const override { return m_inner->IsNone(); }
    const Int32* GetCmykChannelMap() const override { return m_inner->GetCmykChannelMap(); }
    const Int32* GetChannelCmykMap() const override { return m_inner->GetChannelCmykMap(); }

    // The sampled table of function f (256 bytes).
    const UInt8* GetTable(int f) const noexcept { return m_tables + 256 * f; }
    int GetFunctionCount() const noexcept { return static_cast<int>(m_transfer_funcs.size()); }

private:
    // The table for output component c of a conversion to count components:
    // gray uses the last function, RGB and CMYK one per component.
    const UInt8* TableFor(int c, int count) const noexcept;
    void SampleTables();

    std::vector<Function> m_transfer_funcs;
    UInt8 m_tables[256 * 4] = {};
    std::unique_ptr<ColorSpaceImpl> m_inner;
    int m_comp_num = 0;
    SDF::Obj* mp_key;
};

}  // namespace kzr::PDF::Color
