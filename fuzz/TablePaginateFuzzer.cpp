// Fuzz target for tables through pagination: the input describes a small
// table (rows, columns, column widths, cell spacing, indent, alignment,
// header rows, rows kept together or with the next, merged cells, and a
// text of its own in every cell) on a small page, after a paragraph, and
// the document is paginated whole into a handler that collects the text.
// Contract: returns, or throws kzr::Common::Exception; no sanitizer report;
// at most the page cap of pages; and when the table ends before the cap,
// every body cell's text is drawn exactly once.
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
#include "Layout/Tables/SimpleTable.h"
#include "Layout/Tables/SimpleTableCell.h"
#include "Layout/Tables/SimpleTableRow.h"

namespace {

constexpr std::uint32_t kTableFuzzPageCap = 50;

// Collects the drawn characters; cell texts are words of their own, so the
// words can be counted afterwards.
class TableFuzzHandler final : public kzr::Layout::NullContentStream {
public:
    void BeginPage(kzr::Int32, kzr::Int32) override {
        if (++m_pages > kTableFuzzPageCap) __builtin_trap();
        m_text.push_back(' ');
    }
    void AddGlyphs(const kzr::Layout::PositionedGlyphSpan& glyphs) override {
        for (kzr::UInt32 i = 0; i < glyphs.m_count; ++i) {
            const kzr::Int32 c = glyphs.m_data[i].m_character;
            m_text.push_back(c > 0x20 && c < 0x7F ? char(c) : ' ');
        }
        m_text.push_back(' ');
    }
    std::map<std::string, int> Words() const {
        std::map<std::string, int> out;
        std::string word;
        for (char c : m_text + " ") {
            if (c != ' ') {
                word.push_back(c);
            } else if (!word.empty()) {
                ++out[word];
                word.clear();
            }
        }
        return out;
    }
    std::uint32_t m_pages = 0;
    std::string m_text;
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

// A word no other cell has: "Q" + the row + "x" + the column + "Z".
std::string TableFuzzToken(std::uint32_t row, std::uint32_t column) {
    return "Q" + std::to_string(row) + "x" + std::to_string(column) + "Z";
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

        auto* table = document.CurrentSection().AddChild<kzr::Layout::SimpleTable>(kzr::Layout::ChildPosition::End());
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
        std::vector<std::string> body_tokens;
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
                kzr::Layout::SimpleTableCell* cell = row->AddCell(cell_byte & 3, 20.0 + (cell_byte >> 2));
                if (cell == nullptr) continue;
                std::string text = TableFuzzToken(r, c);
                for (int w = (cell_byte >> 4) * 3; w > 0; --w) text += " filler";
                kzr::Layout::SimpleParagraph* para = cell->AddParagraph(style, kzr::Layout::ChildPosition::End());
                if (para != nullptr) para->InsertTextRun(text, style, kzr::Layout::ChildPosition::End());
                if (!header) body_tokens.push_back(TableFuzzToken(r, c));
            }
        }
        document.AddParagraph().InsertTextRun("after", style, kzr::Layout::ChildPosition::End());

        kzr::Layout::PaginationSettings settings;
        settings.SetFontData(kzr::Layout::BuiltInFontData());
        settings.m_font_library = &TableFuzzLibrary();
        settings.m_page_limit = kTableFuzzPageCap;
        settings.m_limit_ends_quietly = true;
        TableFuzzHandler handler;
        if (!kzr::Layout::PaginateAll(document, document.CurrentDescription(), handler, settings)) return 0;
        const std::map<std::string, int> words = handler.Words();
        // Cut off by the page cap: what is missing was never placed.
        if (words.count("after") == 0) return 0;
        for (const std::string& token : body_tokens) {
            const auto it = words.find(token);
            if (it == words.end() || it->second != 1) __builtin_trap();
        }
    } catch (const kzr::Common::Exception&) {
    }
    return 0;
}
