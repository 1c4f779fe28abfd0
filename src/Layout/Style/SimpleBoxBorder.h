#pragma once
// A box border: four sides and two diagonals, a background (colour,
// gradient, image), an optional extension of the clip, rounded corners, and
// the depth level and transformation the drawing code of sections and
// transformed content sets before drawing. The rarely used parts live in an
// extras record that exists only once one of them is set.
//
// Side numbers 0 left, 1 top, 2 right, 3 bottom (ids 11 to 14); diagonal 0
// runs from the bottom-left to the top-right corner (15), 1 from the top-left
// to the bottom-right (16). Numbers are not checked: callers pass 0 to 3 and
// 0 or 1.
#include <memory>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/GradientFill.h"
#include "Layout/Style/ImageDescription.h"
#include "Layout/Style/iDrawableBox.h"

namespace kzr::Layout {

class iTreeSerializer;

// A view of side-number bytes.
struct SideList {
    const UInt8* m_sides = nullptr;
    UInt32 m_count = 0;
};

class iBoxBorder : public iDrawableBox, public iSettableProperties {
public:
    ~iBoxBorder() override = default;

    // Sides 0 to 3; 4 and 5 name diagonals 0 and 1; other numbers are
    // skipped.
    virtual iBoxBorder& SetSidesThickness(SideList sides, Int32 thickness) = 0;
    virtual iBoxBorder& SetSidesOffset(SideList sides, Int32 offset) = 0;
    virtual iBoxBorder& SetSidesColor(SideList sides, UInt32 color) = 0;
    virtual void SetAllThickness(Int32 thickness) = 0;
    virtual void SetAllOffset(Int32 offset) = 0;
    virtual void SetAllColor(UInt32 color) = 0;
    // Each side gets its own copy.
    virtual void SetAllGradient(const GradientFill& gradient) = 0;
    virtual void SetAllStyle(Int32 style) = 0;

    // Sides, diagonals, background colour, gradient and image, clipping,
    // floating-obstruction flag and arc size, through this border's setters.
    virtual iBoxBorder& CopyFrom(const iBoxBorder& other);
    // Flag 0x1 writes every value and nulls for what is missing.
    virtual void WriteProperties(iTreeSerializer& out, UInt32 flags) const;
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    virtual bool SameValues(const iBoxBorder& other) const;

    virtual iBorder& GetSideForWrite(UInt8 side) = 0;
    virtual const iBorder& GetSide(UInt8 side) const = 0;
    virtual iBoxBorder& SetSide(UInt8 side, const iBorder& border) = 0;
    virtual iBorder& GetDiagonalForWrite(UInt8 diagonal) = 0;
    virtual const iBorder& GetDiagonal(UInt8 diagonal) const = 0;
    virtual iBoxBorder& SetDiagonal(UInt8 diagonal, const iBorder& border) = 0;

    virtual Int32 GetSideThickness(UInt8 side) const = 0;
    virtual iBoxBorder& SetSideThickness(UInt8 side, Int32 thickness) = 0;
    virtual Int32 GetDiagonalThickness(UInt8 diagonal) const = 0;
    virtual iBoxBorder& SetDiagonalThickness(UInt8 diagonal, Int32 thickness) = 0;
    virtual Int32 GetSideOffset(UInt8 side) const = 0;
    virtual iBoxBorder& SetSideOffset(UInt8 side, Int32 offset) = 0;
    virtual UInt32 GetSideColor(UInt8 side) const = 0;
    virtual iBoxBorder& SetSideColor(UInt8 side, UInt32 color) = 0;
    virtual UInt32 GetDiagonalColor(UInt8 diagonal) const = 0;
    virtual iBoxBorder& SetDiagonalColor(UInt8 diagonal, UInt32 color) = 0;
    virtual const GradientFill* GetSideGradient(UInt8 side) const = 0;
    // None removes the side's gradient.
    virtual iBoxBorder& SetSideGradient(UInt8 side, const GradientFill* gradient) = 0;
    virtual const GradientFill* GetDiagonalGradient(UInt8 diagonal) const = 0;
    virtual iBoxBorder& SetDiagonalGradient(UInt8 diagonal, const GradientFill* gradient) = 0;
    virtual Int32 GetSideStyle(UInt8 side) const = 0;
    virtual iBoxBorder& SetSideStyle(UInt8 side, Int32 style) = 0;
    virtual Int32 GetDiagonalStyle(UInt8 diagonal) const = 0;
    virtual iBoxBorder& SetDiagonalStyle(UInt8 diagonal, Int32 style) = 0;

    virtual UInt32 GetBackground() const = 0;
    virtual iBoxBorder& SetBackground(UInt32 color) = 0;
    virtual const GradientFill* GetBackgroundGradient() const = 0;
    virtual iBoxBorder& SetBackgroundGradient(const GradientFill* gradient) = 0;
    virtual const ImageDescription* GetBackgroundImage() const = 0;
    virtual iBoxBorder& SetBackgroundImage(const ImageDescription* image) = 0;
    virtual const PaddingX4* GetClipping() const = 0;
    // None when there is no clipping record.
    virtual PaddingX4* GetClippingForWrite() = 0;
    virtual iBoxBorder& SetClipping(const PaddingX4* clipping) = 0;
    virtual bool IsFloatingObstruction() const = 0;
    virtual iBoxBorder& SetIsFloatingObstruction(bool obstruction) = 0;
    virtual double GetRelativeArcSize() const = 0;
    virtual iBoxBorder& SetRelativeArcSize(double size) = 0;

protected:
    iBoxBorder() = default;
    iBoxBorder(const iBoxBorder&) = default;
    iBoxBorder& operator=(const iBoxBorder&) = default;
};

// What a box border keeps only when one of its values is set.
struct BoxBorderExtras {
    BoxBorderExtras() = default;
    BoxBorderExtras(const BoxBorderExtras& other);
    BoxBorderExtras& operator=(const BoxBorderExtras&) = delete;

    std::unique_ptr<ImageDescription> m_background_image;
    std::unique_ptr<GradientFill> m_background_gradient;
    double m_depth_level = 0.0;
    bool m_depth_level_is_relative = true;
    bool m_is_floating_obstruction = false;
    bool m_has_transformation = false;
    Common::Matrix2D m_transformation;
    double m_relative_arc_size = 0.0;
};

class SimpleBoxBorder : public iBoxBorder {
public:
    static constexpr UInt8 kSideCount = 4;
    static constexpr UInt8 kDiagonalCount = 2;

    SimpleBoxBorder();
    SimpleBoxBorder(const SimpleBoxBorder& other);
    SimpleBoxBorder& operator=(const SimpleBoxBorder& other);
    ~SimpleBoxBorder() override;

    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    SimpleBoxBorder& SetSidesThickness(SideList sides, Int32 thickness) override;
    SimpleBoxBorder& SetSidesOffset(SideList sides, Int32 offset) override;
    SimpleBoxBorder& SetSidesColor(SideList sides, UInt32 color) override;
    void SetAllThickness(Int32 thickness) override;
    void SetAllOffset(Int32 offset) override;
    void SetAllColor(UInt32 color) override;
    void SetAllGradient(const GradientFill& gradient) override;
    void SetAllStyle(Int32 style) override;

    // A side above 3 or a diagonal above 1 throws LayoutAssertException.
    SimpleBorder& GetSideForWrite(UInt8 side) override { return m_sides[CheckedSide(side)]; }
    const SimpleBorder& GetSide(UInt8 side) const override { return m_sides[CheckedSide(side)]; }
    SimpleBoxBorder& SetSide(UInt8 side, const iBorder& border) override;
    SimpleBorder& GetDiagonalForWrite(UInt8 diagonal) override { return m_diagonals[CheckedDiagonal(diagonal)]; }
    const SimpleBorder& GetDiagonal(UInt8 diagonal) const override {
        return m_diagonals[CheckedDiagonal(diagonal)];
    }
    SimpleBoxBorder& SetDiagonal(UInt8 diagonal, const iBorder& border) override;

    Int32 GetSideThickness(UInt8 side) const override;
    SimpleBoxBorder& SetSideThickness(UInt8 side, Int32 thickness) override;
    Int32 GetDiagonalThickness(UInt8 diagonal) const override;
    SimpleBoxBorder& SetDiagonalThickness(UInt8 diagonal, Int32 thickness) override;
    Int32 GetSideOffset(UInt8 side) const override;
    SimpleBoxBorder& SetSideOffset(UInt8 side, Int32 offset) override;
    UInt32 GetSideColor(UInt8 side) const override;
    SimpleBoxBorder& SetSideColor(UInt8 side, UInt32 color) override;
    UInt32 GetDiagonalColor(UInt8 diagonal) const override;
    SimpleBoxBorder& SetDiagonalColor(UInt8 diagonal, UInt32 color) override;
    const GradientFill* GetSideGradient(UInt8 side) const override;
    SimpleBoxBorder& SetSideGradient(UInt8 side, const GradientFill* gradient) override;
    const GradientFill* GetDiagonalGradient(UInt8 diagonal) const override;
    SimpleBoxBorder& SetDiagonalGradient(UInt8 diagonal, const GradientFill* gradient) override;
    Int32 GetSideStyle(UInt8 side) const override;
    SimpleBoxBorder& SetSideStyle(UInt8 side, Int32 style) override;
    Int32 GetDiagonalStyle(UInt8 diagonal) const override;
    SimpleBoxBorder& SetDiagonalStyle(UInt8 diagonal, Int32 style) override;

    UInt32 GetBackground() const override { return m_background; }
    SimpleBoxBorder& SetBackground(UInt32 color) override;
    const GradientFill* GetBackgroundGradient() const override;
    SimpleBoxBorder& SetBackgroundGradient(const GradientFill* gradient) override;
    const ImageDescription* GetBackgroundImage() const override;
    SimpleBoxBorder& SetBackgroundImage(const ImageDescription* image) override;
    const PaddingX4* GetClipping() const override { return m_clipping.get(); }
    PaddingX4* GetClippingForWrite() override { return m_clipping.get(); }
    SimpleBoxBorder& SetClipping(const PaddingX4* clipping) override;
    bool IsFloatingObstruction() const override;
    SimpleBoxBorder& SetIsFloatingObstruction(bool obstruction) override;
    double GetRelativeArcSize() const override;
    SimpleBoxBorder& SetRelativeArcSize(double size) override;

    // The extras record, or none while no value that lives there was set.
    const BoxBorderExtras* GetExtras() const noexcept { return m_extras.get(); }
    BoxBorderExtras& GetOrCreateExtras();

protected:
    // Draws around the given area (the border's own drawing, Draw's body).
    void DrawAround(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const;

private:
    static UInt8 CheckedSide(UInt8 side);
    static UInt8 CheckedDiagonal(UInt8 diagonal);

    SimpleBorder m_sides[kSideCount];
    SimpleBorder m_diagonals[kDiagonalCount];
    UInt32 m_background = 0;
    std::unique_ptr<PaddingX4> m_clipping;
    std::unique_ptr<BoxBorderExtras> m_extras;
};

// A box border that draws around its own rectangle, whatever area it is
// given.
class SimpleDrawnBox : public SimpleBoxBorder {
public:
    SimpleDrawnBox() = default;
    SimpleDrawnBox(const SimpleDrawnBox& other) = default;
    SimpleDrawnBox& operator=(const SimpleDrawnBox& other) = default;
    ~SimpleDrawnBox() override = default;

    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    // Distances from the drawing origin to the four edges; all 0 at first.
    const PaddingX4& Rectangle() const noexcept { return m_rectangle; }
    PaddingX4& Rectangle() noexcept { return m_rectangle; }

private:
    PaddingX4 m_rectangle;
};

}  // namespace kzr::Layout
