#pragma once
// Positional prototype cells: thirteen cells of a table, one per region
// (corners, first and last rows and columns, row and column bands, inside),
// whose formatting ApplyConditionalFormatting gives the cells of that region
// where they set nothing themselves. Prototypes stand outside the grid: they
// are never placed, never written, and span nothing.
#include <memory>

#include "Common/Types.h"
#include "Layout/Style/FrugalStyleManager.h"
#include "Layout/Tables/SimpleTableCell.h"

namespace kzr::Layout {

class iPositionalPrototypeCell {
public:
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // The cell part that takes the prototype's box properties, borders and styles.
    virtual SimpleTableCell& Cell() = 0;
    virtual StyleHandle ParagraphStyleHandle() const = 0;
    virtual ~iPositionalPrototypeCell() = default;
};

class SimplePositionalPrototypeCell : public iPositionalPrototypeCell, public SimpleTableCell {
public:
    SimplePositionalPrototypeCell(iContentNodeBase& parent, SimpleTable& table);
    ~SimplePositionalPrototypeCell() override;

    bool IsEnabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    SimpleTableCell& Cell() override { return *this; }
    StyleHandle ParagraphStyleHandle() const override { return m_paragraph_style; }

    // What a prototype replaces of a cell: it has no place in the grid.
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    UInt32 VerticalSpan() const override { return 0; }
    UInt32 HorizontalSpan() const override { return 0; }
    TableRange2D GetRange2D() const override { return TableRange2D(); }
    TableAxisRange HorizontalRange() const override { return TableAxisRange(); }
    TableAxisRange VerticalRange() const override { return TableAxisRange(); }
    SimpleTableCell* MergeWith(SimpleTableCell&, Int32, double) override { return this; }
    SimpleTableCell* MergeWithRange(const TableRange2D&, Int32, double) override { return this; }
    const iParagraphStyle* ParagraphStyle() const override { return m_paragraph_style.ParagraphStyle(); }
    void SetParagraphStyle(const iParagraphStyle*) override {}
    UInt32 Column() const override { return 0; }
    UInt32 Row() const override { return 0; }
    void SetColumn(UInt32) override {}
    void SetRow(UInt32) override {}

private:
    bool m_enabled = false;
    StyleHandle m_paragraph_style;
};

class SimpleTable::PositionalPrototypes {
public:
    static constexpr UInt32 kCount = 13;

    explicit PositionalPrototypes(SimpleTable& table);
    PositionalPrototypes(const PositionalPrototypes&) = delete;
    PositionalPrototypes& operator=(const PositionalPrototypes&) = delete;
    ~PositionalPrototypes();

    SimplePositionalPrototypeCell& At(UInt32 index) const { return *m_cells[index]; }

private:
    // The cells' box properties live in the store of the table that made
    // them; a clone sharing the set keeps the store alive with it.
    std::shared_ptr<FrugalBoxBorderManager> m_store;
    std::unique_ptr<SimplePositionalPrototypeCell> m_cells[kCount];
};

// Whether prototype `region` applies to column j of row c in an r x n
// table, given the thirteen enabled flags: the corners, edges and interior
// apply by position, the bands only when enabled; enabled header and footer
// rows and first and last columns stand outside the bands.
bool PrototypeRegionApplies(UInt32 region, UInt32 c, UInt32 r, UInt32 j, UInt32 n, const bool enabled[13]);

}  // namespace kzr::Layout
