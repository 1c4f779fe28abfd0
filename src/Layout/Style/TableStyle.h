#pragma once
// A table style: the four outer borders, the inside horizontal and vertical
// borders, cell spacing, indent, horizontal justification and the name of a
// base style. Every value is optional: one the style does not set comes
// from the base style, else from a fixed default. A presence word records
// what the style sets itself; clearing a value clears only its bit.
#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/Border.h"

namespace kzr::Layout {

class iTreeSerializer;
class SimpleBoxBorder;

class iTableBorderStyle : public iSettableProperties {
public:
    // Presence bits.
    enum : UInt32 {
        kLeftBit = 0x1,
        kRightBit = 0x2,
        kTopBit = 0x4,
        kBottomBit = 0x8,
        kInsideHorizontalBit = 0x10,
        kInsideVerticalBit = 0x20,
        kCellSpacingBit = 0x40,
        kIndentBit = 0x80,
        kHorizontalJustificationBit = 0x100,
    };
    // Side numbers outside 1 to 3 select the left bit; inside border 1 is
    // the vertical one, any other number the horizontal one.
    static UInt32 SideBit(UInt8 side) noexcept;
    static UInt32 InsideBit(UInt8 number) noexcept;

    ~iTableBorderStyle() override = default;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;

    // Marks all four sides as set and makes the box border when needed.
    virtual SimpleBoxBorder& GetBordersForWrite() = 0;
    virtual const SimpleBoxBorder* GetBorders() const = 0;
    // Resolved through the base style; none when no style sets it.
    virtual const iBorder* GetOuterBorder(UInt8 side) const = 0;
    virtual iBorder& GetOuterBorderForWrite(UInt8 side) = 0;
    virtual iTableBorderStyle& SetOuterBorder(UInt8 side, const iBorder& border) = 0;
    virtual void ClearOuterBorder(UInt8 side) = 0;
    virtual bool HasOuterBorder(UInt8 side) const = 0;
    virtual const iBorder* GetInsideBorder(UInt8 number) const = 0;
    virtual iBorder& GetInsideBorderForWrite(UInt8 number) = 0;
    virtual void SetInsideBorder(UInt8 number, const iBorder& border) = 0;
    virtual void ClearInsideBorder(UInt8 number) = 0;
    virtual bool HasInsideBorder(UInt8 number) const = 0;

    virtual bool HasAnyValue() const;
    virtual void Reset();
    virtual iTableBorderStyle& CopyBordersFrom(const iTableBorderStyle& other);
    virtual void WriteProperties(iTreeSerializer& out, UInt32 flags) const;

protected:
    iTableBorderStyle() = default;
    iTableBorderStyle(const iTableBorderStyle&) = default;
    iTableBorderStyle& operator=(const iTableBorderStyle&) = default;
};

class iTableStyle : public iTableBorderStyle {
public:
    ~iTableStyle() override = default;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    bool HasAnyValue() const override;
    void Reset() override;
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;

    virtual StringRef GetBaseName() const = 0;
    virtual void SetBaseName(StringRef name) = 0;
    // Points; 0.0 when no style sets it.
    virtual double GetCellSpacing() const = 0;
    virtual void SetCellSpacing(double points) = 0;
    virtual void ClearCellSpacing() = 0;
    virtual bool HasCellSpacing() const = 0;
    virtual double GetIndent() const = 0;
    virtual void SetIndent(double points) = 0;
    virtual void ClearIndent() = 0;
    virtual bool HasIndent() const = 0;
    // 1 when no style sets it.
    virtual UInt8 GetHorizontalJustification() const = 0;
    virtual void SetHorizontalJustification(UInt8 value) = 0;
    virtual void ClearHorizontalJustification() = 0;
    virtual bool HasHorizontalJustification() const = 0;

    // The borders, then spacing, indent and justification, each set from the
    // other's resolved value or cleared; names and base styles stay.
    virtual iTableStyle& CopyFrom(const iTableStyle& other);

protected:
    iTableStyle() = default;
    iTableStyle(const iTableStyle&) = default;
    iTableStyle& operator=(const iTableStyle&) = default;
};

class SimpleTableStyle final : public iTableStyle {
public:
    SimpleTableStyle();
    SimpleTableStyle(const SimpleTableStyle& other);
    SimpleTableStyle& operator=(const SimpleTableStyle& other);
    ~SimpleTableStyle() override;

    SimpleBoxBorder& GetBordersForWrite() override;
    const SimpleBoxBorder* GetBorders() const override { return m_outer.get(); }
    const iBorder* GetOuterBorder(UInt8 side) const override;
    iBorder& GetOuterBorderForWrite(UInt8 side) override;
    SimpleTableStyle& SetOuterBorder(UInt8 side, const iBorder& border) override;
    void ClearOuterBorder(UInt8 side) override;
    bool HasOuterBorder(UInt8 side) const override;
    const iBorder* GetInsideBorder(UInt8 number) const override;
    iBorder& GetInsideBorderForWrite(UInt8 number) override;
    void SetInsideBorder(UInt8 number, const iBorder& border) override;
    void ClearInsideBorder(UInt8 number) override;
    bool HasInsideBorder(UInt8 number) const override;

    StringRef GetBaseName() const override { return m_base_name; }
    void SetBaseName(StringRef name) override;
    double GetCellSpacing() const override;
    void SetCellSpacing(double points) override;
    void ClearCellSpacing() override;
    bool HasCellSpacing() const override;
    double GetIndent() const override;
    void SetIndent(double points) override;
    void ClearIndent() override;
    bool HasIndent() const override;
    UInt8 GetHorizontalJustification() const override;
    void SetHorizontalJustification(UInt8 value) override;
    void ClearHorizontalJustification() override;
    bool HasHorizontalJustification() const override;

    // The style unset values come from (not owned); none by default.
    const iTableStyle* GetBaseStyle() const noexcept { return m_base; }
    void SetBaseStyle(const iTableStyle* base) noexcept { m_base = base; }
    UInt32 PresenceBits() const noexcept { return m_presence; }

private:
    const iTableStyle* m_base = nullptr;
    std::string m_base_name;
    UInt32 m_presence = 0;
    std::unique_ptr<SimpleBoxBorder> m_outer;
    SimpleBorder m_inside[2];
    double m_cell_spacing = 0.0;
    double m_indent = 0.0;
    UInt8 m_horizontal_justification = 0;
};

}  // namespace kzr::Layout
