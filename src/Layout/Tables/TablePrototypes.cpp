// Positional prototype cells and conditional formatting.
#include "Layout/Tables/TablePrototypes.h"

#include <algorithm>
#include <map>

#include "Common/Exception.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Style/Border.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableRow.h"
#include "Layout/Tables/TableRangeStyles.h"

namespace kzr::Layout {

namespace {

constexpr UInt32 kPrototypeRegions = SimpleTable::PositionalPrototypes::kCount;

// Region numbers.
enum : UInt32 {
    eRegionTopLeft = 0,
    eRegionTopRight = 1,
    eRegionBottomLeft = 2,
    eRegionBottomRight = 3,
    eRegionFirstRow = 4,
    eRegionLastRow = 5,
    eRegionFirstColumn = 6,
    eRegionLastColumn = 7,
    eRegionSecondColumnBand = 8,
    eRegionFirstColumnBand = 9,
    eRegionSecondRowBand = 10,
    eRegionFirstRowBand = 11,
    eRegionInside = 12,
};

bool SameBackground(const iBoxBorder& a, const iBoxBorder& b) {
    return a.GetBackground() == b.GetBackground() && a.GetBackgroundGradient() == b.GetBackgroundGradient() &&
           a.GetBackgroundImage() == b.GetBackgroundImage();
}

}  // namespace

bool PrototypeRegionApplies(UInt32 region, UInt32 c, UInt32 r, UInt32 j, UInt32 n, const bool enabled[13]) {
    // 64-bit: r - 1 and n - 1 of an empty table never match.
    const bool first_row = c == 0;
    const bool last_row = UInt64{c} + 1 == r;
    const bool first_column = j == 0;
    const bool last_column = UInt64{j} + 1 == n;
    const UInt32 header = enabled[eRegionFirstRow] ? 1 : 0;
    const UInt32 first_col_flag = enabled[eRegionFirstColumn] ? 1 : 0;
    const bool row_outside_bands = (first_row && enabled[eRegionFirstRow]) || (last_row && enabled[eRegionLastRow]);
    const bool column_outside_bands = (first_column && enabled[eRegionFirstColumn]) || (last_column && enabled[eRegionLastColumn]);
    // The first row after a header row starts the first band.
    const bool first_row_band = !row_outside_bands && ((c + header) & 1) == 0;
    const bool first_column_band = !column_outside_bands && ((j + first_col_flag) & 1) == 0;
    switch (region) {
    case eRegionTopLeft: return first_row && first_column;
    case eRegionTopRight: return first_row && last_column;
    case eRegionBottomLeft: return last_row && first_column;
    case eRegionBottomRight: return last_row && last_column;
    case eRegionFirstRow: return first_row;
    case eRegionLastRow: return last_row && c > 0;
    case eRegionFirstColumn: return first_column;
    case eRegionLastColumn: return last_column && j > 0;
    case eRegionSecondColumnBand: return enabled[eRegionSecondColumnBand] && !column_outside_bands && !first_column_band;
    case eRegionFirstColumnBand: return enabled[eRegionFirstColumnBand] && first_column_band;
    case eRegionSecondRowBand: return enabled[eRegionSecondRowBand] && !row_outside_bands && !first_row_band;
    case eRegionFirstRowBand: return enabled[eRegionFirstRowBand] && first_row_band;
    case eRegionInside: return c > 0 && UInt64{c} + 1 < r && j > 0 && UInt64{j} + 1 < n;
    default: return false;
    }
}


SimplePositionalPrototypeCell::SimplePositionalPrototypeCell(iContentNodeBase& parent, SimpleTable& table)
    : SimpleTableCell(parent, table) {
    // Outside the grid.
    m_column = 0xFFFFFFFFu;
    m_row = 0xFFFFFFFFu;
    // A copy of the table's paragraph style, so that setting a prototype's
    // text properties leaves the table's own style alone.
    if (const iParagraphStyle* style = table.ParagraphStyle()) {
        m_paragraph_style = table.GetStyleManager().AddParagraphStyle(*style);
    }
}

SimplePositionalPrototypeCell::~SimplePositionalPrototypeCell() = default;

void SimplePositionalPrototypeCell::WriteProperties(iTreeSerializer&, UInt32) const {}

void SimplePositionalPrototypeCell::BindTo(SimpleTable& table) {
    m_table = &table;
    SetParent(&table);
}

SimpleTable::PositionalPrototypes::PositionalPrototypes(SimpleTable& table)
    : m_store(table.SharedBoxBorderStore()), m_bound(&table) {
    for (auto& cell : m_cells) cell = std::make_unique<SimplePositionalPrototypeCell>(table, table);
}

void SimpleTable::PositionalPrototypes::Join(SimpleTable& table) {
    if (std::find(m_sharers.begin(), m_sharers.end(), &table) == m_sharers.end()) m_sharers.push_back(&table);
}

void SimpleTable::PositionalPrototypes::Leave(SimpleTable& table) {
    m_sharers.erase(std::remove(m_sharers.begin(), m_sharers.end(), &table), m_sharers.end());
    if (m_bound != &table || m_sharers.empty()) return;
    // The cells would otherwise call into a destroyed table.
    m_bound = m_sharers.front();
    for (auto& cell : m_cells) cell->BindTo(*m_bound);
}

SimpleTable::PrototypeShare& SimpleTable::PrototypeShare::operator=(const PrototypeShare& other) {
    if (this != &other) Reset(other.m_set);
    return *this;
}

SimpleTable::PrototypeShare::~PrototypeShare() { Reset(nullptr); }

void SimpleTable::PrototypeShare::Reset(std::shared_ptr<PositionalPrototypes> set) {
    if (set == m_set) return;
    if (m_set) m_set->Leave(*m_owner);
    m_set = std::move(set);
    if (m_set) m_set->Join(*m_owner);
}

SimpleTable::PositionalPrototypes::~PositionalPrototypes() {
    // The cells' border handles still refer to the store.
    for (auto& cell : m_cells) cell.reset();
}

iPositionalPrototypeCell* SimpleTable::PositionalPrototype(UInt32 index) {
    // The set has thirteen cells; a larger index would read past it.
    KZR_LAYOUT_ASSERT(index < PositionalPrototypes::kCount);
    if (!m_prototypes) m_prototypes.Reset(std::make_shared<PositionalPrototypes>(*this));
    return &m_prototypes->At(index);
}

namespace {

struct PrototypeSource {
    bool enabled = false;
    SimpleTableCell* cell = nullptr;
    const iParagraphStyle* style = nullptr;
};

// The first region in `regions` whose prototype satisfies `has`, else the
// first region; `regions` is never empty.
template <class Has>
UInt32 ChooseRegion(const UInt32* regions, UInt32 count, Has&& has) {
    for (UInt32 k = 0; k < count; ++k) {
        if (has(regions[k])) return regions[k];
    }
    return regions[0];
}

// How many cells of the grid write through each text style: copies of a
// cell (a split, copied rows) may share their source's.
using TextStyleUses = std::map<const iTextStyle*, UInt32>;

const iTextStyle* TextStyleOf(const SimpleTableCell& cell) {
    return cell.GetTextStyleHandle() ? cell.GetTextStyleHandle().TextStyle() : nullptr;
}

// The cell's own text style for writing. A cell made under a row starts
// with a copy of the row's handle, and writing through it would format every
// cell that shares it: such a cell gets a copy of its own first, as does a
// cell sharing its style with other cells.
iTextStyle& OwnTextStyle(SimpleTableCell& cell, SimpleTable& table, const TextStyleUses& uses) {
    const StyleHandle& handle = cell.GetTextStyleHandle();
    if (handle) {
        const SimpleTableRow* row = cell.RowNode();
        const auto used = uses.find(handle.TextStyle());
        const bool shared = handle == table.GetTextStyleHandle() || (row && handle == row->GetTextStyleHandle()) ||
                            (used != uses.end() && used->second > 1);
        if (!shared) return *cell.GetOrCreateTextStyle();
        cell.SetTextStyleHandle(table.GetStyleManager().AddTextStyle(*handle.TextStyle()));
    }
    return *cell.GetOrCreateTextStyle();
}

// What a position takes from its prototypes: the sources to copy, none
// where the cell keeps its own value or nothing would change.
struct PositionFormat {
    const iBoxBorder* background = nullptr;
    const iBorder* sides[4] = {};
    const iParagraphStyle* color = nullptr;
    const iParagraphStyle* bold = nullptr;
    const iParagraphStyle* italic = nullptr;

    bool Empty() const {
        return !background && !sides[0] && !sides[1] && !sides[2] && !sides[3] && !color && !bold && !italic;
    }
};

// The background and each side from the cell when it has one, else from the
// first prototype that has one, else from the first prototype. Colour, bold
// and italic from the cell when its style sets them, else from the first
// prototype style that sets them, else from the first prototype style there
// is; a property no style can give stays as it is.
PositionFormat ChooseFormat(const SimpleTableCell& cell, const PrototypeSource* prototypes, const UInt32* regions,
                            UInt32 count) {
    PositionFormat format;
    const iBoxBorder& box = cell.BoxBorder();
    if (!HasCellBackground(box)) {
        const UInt32 from =
            ChooseRegion(regions, count, [&](UInt32 i) { return HasCellBackground(prototypes[i].cell->BoxBorder()); });
        const iBoxBorder& source = prototypes[from].cell->BoxBorder();
        if (!SameBackground(box, source)) format.background = &source;
    }
    for (UInt8 side = 0; side < 4; ++side) {
        const iBorder& own = box.GetSide(side);
        if (own.GetThickness() > 0) continue;
        const UInt32 from = ChooseRegion(
            regions, count, [&](UInt32 i) { return prototypes[i].cell->BoxBorder().GetSide(side).GetThickness() > 0; });
        const iBorder& source = prototypes[from].cell->BoxBorder().GetSide(side);
        if (!IsEmptyBorder(source) || !IsEmptyBorder(own)) format.sides[side] = &source;
    }

    const iTextStyle* current = TextStyleOf(cell);
    const auto source = [&](UInt32 code) -> const iParagraphStyle* {
        if (current && current->IsSetHere(code)) return nullptr;
        const iParagraphStyle* fallback = nullptr;
        for (UInt32 k = 0; k < count; ++k) {
            const iParagraphStyle* style = prototypes[regions[k]].style;
            if (!style) continue;
            if (style->IsSetHere(code)) return style;
            if (!fallback) fallback = style;
        }
        return fallback;
    };
    // A value the cell reads already changes nothing (every table has a
    // paragraph style, so every prototype has one to fall back on).
    const iTextStyle* resolved = cell.GetTextStyle();
    format.color = source(TextCode::kColor);
    if (format.color && resolved && format.color->GetColor() == resolved->GetColor()) format.color = nullptr;
    format.bold = source(TextCode::kBold);
    if (format.bold && resolved && format.bold->GetBold() == resolved->GetBold()) format.bold = nullptr;
    format.italic = source(TextCode::kItalic);
    if (format.italic && resolved && format.italic->GetItalic() == resolved->GetItalic()) format.italic = nullptr;
    return format;
}

void WriteFormat(SimpleTableCell& cell, SimpleTable& table, const PositionFormat& format, const TextStyleUses& uses) {
    FrugalBoxBorder& box = cell.BoxBorder();
    if (format.background) {
        box.SetBackground(format.background->GetBackground());
        box.SetBackgroundGradient(format.background->GetBackgroundGradient());
        box.SetBackgroundImage(format.background->GetBackgroundImage());
    }
    for (UInt8 side = 0; side < 4; ++side) {
        if (format.sides[side]) box.SetSide(side, *format.sides[side]);
    }
    if (!format.color && !format.bold && !format.italic) return;
    iTextStyle& own = OwnTextStyle(cell, table, uses);
    if (format.color) own.SetColor(format.color->GetColor());
    if (format.bold) own.SetBold(format.bold->GetBold());
    if (format.italic) own.SetItalic(format.italic->GetItalic());
}

}  // namespace

void SimpleTable::ApplyConditionalFormatting() {
    // Without prototypes no region has anything to give.
    if (!m_prototypes) return;
    PrototypeSource prototypes[kPrototypeRegions];
    bool enabled[kPrototypeRegions];
    for (UInt32 i = 0; i < kPrototypeRegions; ++i) {
        SimplePositionalPrototypeCell& prototype = m_prototypes->At(i);
        prototypes[i].enabled = enabled[i] = prototype.IsEnabled();
        prototypes[i].cell = &prototype.Cell();
        prototypes[i].style = prototype.ParagraphStyleHandle().ParagraphStyle();
    }

    const UInt32 rows = NumRows();
    const UInt32 columns = NumColumns();
    TextStyleUses uses;
    for (UInt32 c = 0; c < rows; ++c) {
        for (UInt32 j = 0; j < columns; ++j) {
            if (!m_cell_array.Contains(j, c)) continue;
            const TableCellEntry& entry = m_cell_array.At(j, c);
            if (!entry.IsOrigin() || !entry.m_cell || entry.IsSet(CellFlags::eDefaultCell)) continue;
            if (const iTextStyle* style = TextStyleOf(*entry.m_cell)) ++uses[style];
        }
    }
    for (UInt32 c = 0; c < rows; ++c) {
        for (UInt32 j = 0; j < columns; ++j) {
            if (!m_cell_array.Contains(j, c)) continue;
            const TableCellEntry& entry = m_cell_array.At(j, c);
            if (!entry.IsOrigin() || !entry.m_cell) continue;

            UInt32 regions[kPrototypeRegions];
            UInt32 count = 0;
            for (UInt32 i = 0; i < kPrototypeRegions; ++i) {
                if (PrototypeRegionApplies(i, c, rows, j, columns, enabled)) regions[count++] = i;
            }
            if (count == 0) continue;

            SimpleTableCell* cell = entry.m_cell;
            PositionFormat format = ChooseFormat(*cell, prototypes, regions, count);
            if (format.Empty()) continue;
            if (entry.IsSet(CellFlags::eDefaultCell)) {
                // The placeholder is the one cell of every empty position:
                // the position gets a cell of its own before it is formatted.
                cell = GetCell(j, c);
                if (!cell) continue;
                format = ChooseFormat(*cell, prototypes, regions, count);
            }
            WriteFormat(*cell, *this, format, uses);
        }
    }
}

}  // namespace kzr::Layout
