#pragma once
// Positional prototype cells: thirteen cells of a table, one per region
// (corners, first and last rows and columns, row and column bands, inside),
// whose formatting conditional formatting gives the cells of that region.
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
    SimplePositionalPrototypeCell* m_cells[kCount] = {};
};

}  // namespace kzr::Layout
