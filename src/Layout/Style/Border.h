#pragma once
// A border: one stroked edge of a box, a text border or a table's inside
// border. Its thickness, offset from the edge, colour or gradient and a style
// code that picks a line pattern (single, double and triple lines, dots and
// dashes, thin-thick pairs, two shaded styles). The geometry of each style
// and the drawing of one edge into a content handler live here too.
//
// Lengths are int32 layout units (1/40 pt). Style codes not listed (0, 18 and
// above, negative) draw as one plain line.
#include <memory>

#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/GradientFill.h"

namespace kzr {
class KeyValueSerializerBase;
}

namespace kzr::Layout {

class iContentHandler;
class iTreeSerializer;

// Box sides by number: 0 left, 1 top, 2 right, 3 bottom.
enum BorderSide : UInt8 { eBorderLeft = 0, eBorderTop = 1, eBorderRight = 2, eBorderBottom = 3 };

enum BorderStyleCode : Int32 {
    eBorderSolid = 0,
    eBorderDouble = 1,
    eBorderTriple = 2,
    eBorderDotted = 3,
    eBorderDashedLarge = 4,
    eBorderDashed = 5,
    eBorderDashDot = 6,
    eBorderDashDotDot = 7,
    eBorderDashDotStroked = 8,
    eBorderDashedGap = 9,
    eBorderThinThick = 10,
    eBorderThickThin = 11,
    eBorderThinThickThin = 12,
    eBorderThinThickMedium = 13,
    eBorderThickThinMedium = 14,
    eBorderThinThickThinMedium = 15,
    eBorderInset = 16,
    eBorderOutset = 17,
};

// A dash pattern written into a caller's buffer; none and 0 for solid lines.
struct DashPattern {
    const Int32* m_lengths = nullptr;
    UInt32 m_count = 0;
};

class iBorder : public iSettableProperties {
public:
    // The longest dash pattern of any style.
    static constexpr UInt32 kMaxDashLengths = 6;

    ~iBorder() override = default;

    // The five values through this border's setters, in the order thickness,
    // offset, colour, gradient, style.
    virtual iBorder& CopyFrom(const iBorder& other);
    // Gradient (only when both have one), colour, thickness and style; the
    // offset does not count.
    virtual bool SameValues(const iBorder& other) const;
    // Integer keys by property id; flag 0x1 writes zeros and a null gradient.
    virtual void WriteProperties(iTreeSerializer& out, UInt32 flags) const;

    virtual Int32 GetThickness() const = 0;
    virtual iBorder& SetThickness(Int32 thickness) = 0;
    virtual Int32 GetOffset() const = 0;
    virtual iBorder& SetOffset(Int32 offset) = 0;
    virtual UInt32 GetColor() const = 0;
    virtual iBorder& SetColor(UInt32 color) = 0;
    virtual const GradientFill* GetGradient() const = 0;
    // A deep copy; none removes the gradient.
    virtual iBorder& SetGradient(const GradientFill* gradient) = 0;
    virtual Int32 GetStyle() const = 0;
    virtual iBorder& SetStyle(Int32 style) = 0;

    virtual Int32 GetLineCount() const = 0;
    // 0 for a line the style does not have.
    virtual Int32 GetLineOffset(Int32 line) const = 0;
    virtual Int32 GetLineThickness(Int32 line) const = 0;
    // The shaded styles darken two sides of a box.
    virtual UInt32 GetColorForSide(UInt8 side) const = 0;
    // Needs room for kMaxDashLengths lengths.
    virtual DashPattern GetDashPattern(Int32* buffer, UInt32 capacity, Int32 line) const = 0;

protected:
    iBorder() = default;
    iBorder(const iBorder&) = default;
    iBorder& operator=(const iBorder&) = default;
};

class SimpleBorder final : public iBorder {
public:
    SimpleBorder() = default;
    SimpleBorder(const SimpleBorder& other);
    SimpleBorder& operator=(const SimpleBorder& other);
    ~SimpleBorder() override = default;

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;

    Int32 GetThickness() const override { return m_thickness; }
    SimpleBorder& SetThickness(Int32 thickness) override;
    Int32 GetOffset() const override { return m_offset; }
    SimpleBorder& SetOffset(Int32 offset) override;
    UInt32 GetColor() const override { return m_color; }
    SimpleBorder& SetColor(UInt32 color) override;
    const GradientFill* GetGradient() const override { return m_gradient.get(); }
    SimpleBorder& SetGradient(const GradientFill* gradient) override;
    Int32 GetStyle() const override { return m_style; }
    SimpleBorder& SetStyle(Int32 style) override;

    Int32 GetLineCount() const override;
    Int32 GetLineOffset(Int32 line) const override;
    Int32 GetLineThickness(Int32 line) const override;
    UInt32 GetColorForSide(UInt8 side) const override;
    DashPattern GetDashPattern(Int32* buffer, UInt32 capacity, Int32 line) const override;

private:
    Int32 m_thickness = 0;
    Int32 m_offset = 0;
    UInt32 m_color = 0;
    std::unique_ptr<GradientFill> m_gradient;
    Int32 m_style = 0;
};

// Thickness, offset and colour 0, no gradient, style 0.
bool IsEmptyBorder(const iBorder& border);
void ResetBorder(iBorder& border);
void AssignBorder(SimpleBorder& target, const iBorder& source);
// Equal thicknesses and equal styles once 10 and 13 read as 11 and 14: the
// test where the borders of two neighbouring table cells meet.
bool SameForCollapse(const iBorder& a, const iBorder& b);
// The style a border keeps when drawn from the other side of its edge.
Int32 MirrorStyleCode(Int32 code) noexcept;
// "Type", "Start.x", "Start.y", "Direction.x", "Direction.y", one "Stop"
// object per stop.
void WriteGradient(const GradientFill& gradient, KeyValueSerializerBase& out);
// The shaded colour of styles 16 and 17.
UInt32 DarkenedColor(UInt32 color) noexcept;

// One line of a border from the pen to the pen + (dx, dy); the pen ends
// there whether or not anything was drawn.
void DrawLine(const iBorder& border, Int32 dx, Int32 dy, iContentHandler& handler, Int32 line,
              UInt8 side);
// One line of an edge of the given length along (dir_x, dir_y), lengthened
// before its start and after its end by the extensions (negative shortens).
// The pen ends at the edge's end. A zero direction throws
// LayoutAssertException.
void DrawEdge(const iBorder& border, Int32 dir_x, Int32 dir_y, Int32 length,
              iContentHandler& handler, Int32 line, UInt8 side, double start_extension,
              double end_extension);

}  // namespace kzr::Layout
