// Fuzz target for tables through pagination: the input describes a small
// table (rows, columns, column widths, cell spacing, indent, alignment,
// header rows, rows kept together or with the next, a text of its own in
// every cell, and cells of the body merged over columns and rows) on a
// small page, after a paragraph, and the document is paginated whole into
// a handler that collects the text.
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report;
// at most the page cap of pages; and when the table ends before the cap,
// every body cell is drawn exactly once (its own letter counts it).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/StreamContent.h"
#include "Layout/Style/TableStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Layout/Tables/MutableTable.h"
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace {

constexpr std::uint32_t kTableFuzzPageCap = 50;

// Counts the drawn characters: every cell has a letter of its own, so
// the count of a letter is how often its cell was drawn, however the lines
// were broken or the glyph runs of neighbouring cells interleaved.
class TableFuzzHandler final : public kzr::Layout::NullContentStream {
public:
    void BeginPage(kzr::Int32, kzr::Int32) override {
        if (++m_pages > kTableFuzzPageCap) __builtin_trap();
    }
    void AddGlyphs(const kzr::Layout::PositionedGlyphSpan& glyphs) override {
        for (kzr::UInt32 i = 0; i < glyphs.m_count; ++i) ++m_counts[glyphs.m_data[i].m_character];
    }
    int Count(kzr::Int32 character) const {
        const auto it = m_counts.find(character);
        return it == m_counts.end() ? 0 : it->second;
    }
    std::uint32_t m_pages = 0;
    std::map<kzr::Int32, int> m_counts;
};

// The table with its working copy made directly (the node's own factory
// step is still to come).
class TableFuzzTable final : public kzr::Layout::SimpleTable {
public:
    using SimpleTable::SimpleTable;
    kzr::Layout::iMutableElement* AsMutable(kzr::Layout::iMutableElement* previous,
                                            kzr::Layout::PaginationContext& context) override {
        return kzr::Layout::MutableTable::Make(context, previous, *this);
    }
};

kzr::FT::FreeTypeLibrary& TableFuzzLibrary() {
    static kzr::FT::FreeTypeLibrary library(kzr::UString(), nullptr);
    return library;
}

struct TableFuzzReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// The letter of cell `index` (Latin Extended-A, which the fonts cover),
// in UTF-8.
constexpr kzr::Int32 kTableFuzzFirstLetter = 0x100;
std::string TableFuzzLetter(std::uint32_t index) {
    const std::uint32_t c = kTableFuzzFirstLetter + index;
    return std::string{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 10) return 0;
    TableFuzzReader in{data, size};
    try {
        kzr::Layout::SimpleFlowDocument document;
        kzr::Layout::iSectionDescription& d = document.CurrentDescription().DescriptionForEdit(&document.CurrentSection());
        const std::uint8_t page = in.Byte();
        d.SetPageSize(144.0 + 36.0 * (page & 7), 144.0 + 36.0 * ((page >> 3) & 7));
        d.SetMargins(10, 10, 10, 10);
        if (page & 0x40) document.BeginLayoutMode1();
        kzr::Layout::StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Liberation Serif");
        style.TextStyle()->SetFontSize(6 + in.Byte() % 12);
        std::string before;
        for (int w = in.Byte() % 40; w > 0; --w) before += "before ";
        document.AddParagraph().InsertTextRun(before, style, kzr::Layout::ChildPosition::End());

        auto* table = document.CurrentSection().AddChild<TableFuzzTable>(kzr::Layout::ChildPosition::End());
        if (table == nullptr) return 0;
        const std::uint32_t rows = 1 + in.Byte() % 12;
        const std::uint32_t columns = 1 + in.Byte() % 5;
        const std::uint8_t shape = in.Byte();
        table->SetAutoLayout(shape & 1);
        table->SetRightToLeft(shape & 2);
        table->TableStyle().SetCellSpacing((shape >> 2) & 3);
        table->TableStyle().SetIndent(in.Byte() % 30);
        table->TableStyle().SetHorizontalJustification(1 + (shape >> 4) % 5);
        if (shape & 0x80) table->SetPreferredWidth(1, 10 + in.Byte() % 100);
        // Header rows repeat on every page; only the body rows count once.
        std::uint32_t header_rows = 0;
        std::map<const kzr::Layout::SimpleTableCell*, kzr::Int32> letters;
        for (std::uint32_t r = 0; r < rows; ++r) {
            kzr::Layout::SimpleTableRow* row = table->AddRow(kzr::Layout::ChildPosition::End());
            if (row == nullptr) break;
            const std::uint8_t flags = in.Byte();
            const bool header = (flags & 1) && r == header_rows;
            if (header) {
                row->SetRowFlag(2);
                ++header_rows;
            }
            if (flags & 2) row->SetRowFlag(3);
            if (flags & 4) row->SetRowFlag(4);
            for (std::uint32_t c = 0; c < columns; ++c) {
                const std::uint8_t cell_byte = in.Byte();
                auto* cell = row->AddChild<kzr::Layout::SimpleTableCell>(kzr::Layout::ChildPosition::End(), *table);
                if (cell == nullptr) continue;
                table->PlaceSingleCell(r, c, *cell, kzr::Layout::TableWidthSpec{cell_byte % 3, 10.0 + (cell_byte >> 2)});
                const std::uint32_t index = r * columns + c;
                std::string text = "cell " + TableFuzzLetter(index);
                for (int w = (cell_byte >> 4) * 3; w > 0; --w) text += " filler";
                kzr::Layout::SimpleParagraph* para = cell->AddParagraph(style, kzr::Layout::ChildPosition::End());
                if (para != nullptr) para->InsertTextRun(text, style, kzr::Layout::ChildPosition::End());
                letters[cell] = kTableFuzzFirstLetter + kzr::Int32(index);
            }
        }
        for (std::uint32_t c = 0; c < columns; ++c) {
            const std::uint8_t width = in.Byte();
            table->SetColumnWidth(c, width % 3, 10.0 + width / 2);
        }
        // Merges inside the body: a merged cell keeps its first cell's text,
        // the cells it takes in are gone.
        const std::uint32_t body_rows = rows - header_rows;
        for (int m = body_rows > 0 ? in.Byte() % 4 : 0; m > 0; --m) {
            const std::uint8_t at = in.Byte();
            const std::uint8_t extent = in.Byte();
            const std::uint32_t x = at % columns;
            const std::uint32_t y = header_rows + (at >> 3) % body_rows;
            kzr::Layout::SimpleTableCell* cell = table->GetCell(x, y);
            if (cell == nullptr || table->IsDefaultCell(cell)) continue;
            try {
                cell->MergeWithRange(kzr::Layout::TableRange2D(x, 1 + extent % 3, y, 1 + (extent >> 2) % 4), 0, 0.0);
            } catch (const kzr::Common::Exception&) {
                // A refused range: the table stays as it was.
            }
        }
        std::vector<kzr::Int32> body_letters;
        const kzr::Layout::TableCellGrid& grid = table->CellArray();
        for (std::uint32_t y = header_rows; y < rows && y < grid.NumRows(); ++y) {
            for (std::uint32_t x = 0; x < grid.NumColumns(); ++x) {
                const kzr::Layout::TableCellEntry& entry = grid.At(x, y);
                const auto found = entry.IsOrigin() ? letters.find(entry.m_cell) : letters.end();
                if (found != letters.end()) body_letters.push_back(found->second);
            }
        }
        document.AddParagraph().InsertTextRun("after @", style, kzr::Layout::ChildPosition::End());

        kzr::Layout::PaginationSettings settings;
        settings.SetFontData(kzr::Layout::BuiltInFontData());
        settings.m_font_library = &TableFuzzLibrary();
        settings.m_page_limit = kTableFuzzPageCap;
        settings.m_limit_ends_quietly = true;
        TableFuzzHandler handler;
        if (!kzr::Layout::PaginateAll(document, document.CurrentDescription(), handler, settings)) return 0;
        // Cut off by the page cap: what is missing was never placed.
        if (handler.Count('@') == 0) return 0;
        for (const kzr::Int32 letter : body_letters)
            if (handler.Count(letter) != 1) __builtin_trap();
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
