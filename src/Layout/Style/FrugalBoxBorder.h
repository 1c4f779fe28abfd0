#pragma once
// Box borders shared among the cells of a table. A cell holds a
// FrugalBoxBorder handle: reads go to a border interned by the table's
// FrugalBoxBorderManager; a change first makes the handle the manager's open
// one, which moves it onto the manager's single edit buffer. When another
// handle opens, the previous one's content is interned: an equal stored
// border is shared, otherwise the edit buffer joins the table.
#include <memory>
#include <unordered_map>

#include "Common/Types.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {

class FrugalBoxBorder;

class FrugalBoxBorderManager {
public:
    using HashFunction = UInt32 (*)(const iBoxBorder&);

    // The hash is HashBorder unless a test gives another.
    explicit FrugalBoxBorderManager(HashFunction hash = &HashBorder);
    FrugalBoxBorderManager(const FrugalBoxBorderManager&) = delete;
    FrugalBoxBorderManager& operator=(const FrugalBoxBorderManager&) = delete;
    ~FrugalBoxBorderManager();

    // Interns the open handle's content (when another handle opens) and
    // opens the given one on the edit buffer; null only closes.
    void BeginEdit(FrugalBoxBorder* handle);

    // The border new handles start on (not interned).
    const std::shared_ptr<SimpleBoxBorder>& BlankBorder() const noexcept { return m_blank; }
    const FrugalBoxBorder* OpenHandle() const noexcept { return m_open; }
    // Distinct borders stored so far.
    std::size_t InternedCount() const noexcept { return m_table.size(); }

    // The digest of the border's own properties (flags 0), by which borders
    // are interned.
    static UInt32 HashBorder(const iBoxBorder& border);

private:
    void Intern();

    HashFunction m_hash;
    std::unordered_map<UInt32, std::shared_ptr<SimpleBoxBorder>> m_table;
    FrugalBoxBorder* m_open = nullptr;
    std::shared_ptr<SimpleBoxBorder> m_blank;
    std::shared_ptr<SimpleBoxBorder> m_edit;
};

class FrugalBoxBorder final : public iBoxBorder {
public:
    // Starts on the manager's blank border.
    explicit FrugalBoxBorder(FrugalBoxBorderManager& manager);
    // Reads from the same border as the other; not open.
    FrugalBoxBorder(const FrugalBoxBorder& other);
    FrugalBoxBorder& operator=(const FrugalBoxBorder& other);
    // An open handle closes first, so its content stays interned.
    ~FrugalBoxBorder() override;

    // The border read from: shared while closed, the edit buffer while open.
    const SimpleBoxBorder& Current() const noexcept { return *m_border; }
    bool SharesBorderWith(const FrugalBoxBorder& other) const noexcept {
        return m_border == other.m_border;
    }

    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    FrugalBoxBorder& SetSidesThickness(SideList sides, Int32 thickness) override;
    FrugalBoxBorder& SetSidesOffset(SideList sides, Int32 offset) override;
    FrugalBoxBorder& SetSidesColor(SideList sides, UInt32 color) override;
    void SetAllThickness(Int32 thickness) override;
    void SetAllOffset(Int32 offset) override;
    void SetAllColor(UInt32 color) override;
    void SetAllGradient(const GradientFill& gradient) override;
    void SetAllStyle(Int32 style) override;

    iBorder& GetSideForWrite(UInt8 side) override;
    const iBorder& GetSide(UInt8 side) const override;
    FrugalBoxBorder& SetSide(UInt8 side, const iBorder& border) override;
    iBorder& GetDiagonalForWrite(UInt8 diagonal) override;
    const iBorder& GetDiagonal(UInt8 diagonal) const override;
    FrugalBoxBorder& SetDiagonal(UInt8 diagonal, const iBorder& border) override;

    Int32 GetSideThickness(UInt8 side) const override;
    FrugalBoxBorder& SetSideThickness(UInt8 side, Int32 thickness) override;
    Int32 GetDiagonalThickness(UInt8 diagonal) const override;
    FrugalBoxBorder& SetDiagonalThickness(UInt8 diagonal, Int32 thickness) override;
    Int32 GetSideOffset(UInt8 side) const override;
    FrugalBoxBorder& SetSideOffset(UInt8 side, Int32 offset) override;
    UInt32 GetSideColor(UInt8 side) const override;
    FrugalBoxBorder& SetSideColor(UInt8 side, UInt32 color) override;
    UInt32 GetDiagonalColor(UInt8 diagonal) const override;
    FrugalBoxBorder& SetDiagonalColor(UInt8 diagonal, UInt32 color) override;
    const GradientFill* GetSideGradient(UInt8 side) const override;
    FrugalBoxBorder& SetSideGradient(UInt8 side, const GradientFill* gradient) override;
    const GradientFill* GetDiagonalGradient(UInt8 diagonal) const override;
    FrugalBoxBorder& SetDiagonalGradient(UInt8 diagonal, const GradientFill* gradient) override;
    Int32 GetSideStyle(UInt8 side) const override;
    FrugalBoxBorder& SetSideStyle(UInt8 side, Int32 style) override;
    Int32 GetDiagonalStyle(UInt8 diagonal) const override;
    FrugalBoxBorder& SetDiagonalStyle(UInt8 diagonal, Int32 style) override;

    UInt32 GetBackground() const override;
    FrugalBoxBorder& SetBackground(UInt32 color) override;
    const GradientFill* GetBackgroundGradient() const override;
    FrugalBoxBorder& SetBackgroundGradient(const GradientFill* gradient) override;
    const ImageDescription* GetBackgroundImage() const override;
    FrugalBoxBorder& SetBackgroundImage(const ImageDescription* image) override;
    const PaddingX4* GetClipping() const override;
    PaddingX4* GetClippingForWrite() override;
    FrugalBoxBorder& SetClipping(const PaddingX4* clipping) override;
    bool IsFloatingObstruction() const override;
    FrugalBoxBorder& SetIsFloatingObstruction(bool obstruction) override;
    double GetRelativeArcSize() const override;
    FrugalBoxBorder& SetRelativeArcSize(double size) override;

private:
    friend class FrugalBoxBorderManager;
    SimpleBoxBorder& ForWrite();

    FrugalBoxBorderManager* m_manager;
    SimpleBoxBorder* m_border;
    std::shared_ptr<SimpleBoxBorder> m_shared;
};

}  // namespace kzr::Layout
