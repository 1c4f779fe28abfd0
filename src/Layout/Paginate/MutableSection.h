#pragma once
// kzr::Layout::MutableSection: the working copy of a document section during
// pagination. One working section stands for a chain of nested sections; it
// places the section page by page, column by column (balancing the columns
// when the next section shares the page), carries floats and footnotes that
// did not fit to the next page, numbers the section's pages and hands over
// to the next section. The same class lays out header and footer sections
// and the multi-column footnote area.
//
// Lengths are 1/40 point. Column widths, page geometry and break types come
// from property streams: sums are taken in 64 bits and saturated, and every
// retry loop is capped (the best attempt is kept and a warning recorded).
#include <vector>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/ColumnsAndNotes.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Style/iDrawableBox.h"

namespace kzr::Layout {

class DocumentSection;
class FloatManager;
class MutableElementGroup;
class PaginationContextCore;
class iPaginationDescription;

// Page break types of a section (its "PageBreakType").
enum SectionBreakType : Int32 {
    eSectionBreakNone = 0,
    eSectionBreakNextPage = 1,
    eSectionBreakOddPage = 2,
    eSectionBreakEvenPage = 3,
    eSectionBreakContinuous = 4,
    eSectionBreakNextColumn = 5,
};

// The document switches the section placement reads. The driver fills them
// from the flow document and its pagination options.
struct SectionLayoutSettings {
    UInt32 m_layout_mode = 0;
    double m_layout_version = 15.0;
    // Facing pages: a page may be left out so that a set first page number
    // keeps its parity.
    bool m_keep_page_parity = false;
    // Even pages swap the left and right margins.
    bool m_mirror_margins = false;
    // The section that the document keeps after its last body section.
    const DocumentSection* m_trailing_section = nullptr;
};

// The page-number state of the pagination that sections read and update.
struct SectionPageCounters {
    Int32 m_last_page = 0;          // physical number of the current page, 0 before the first
    Int32 m_last_display_page = 0;  // its displayed number
    bool m_page_has_content = false;
    UInt8 m_parity_flag = 0;  // set once, by the first section with a first page number
};

// The physical page on which a section of `break_type` starts after page
// `counters.m_last_page`. Type 1 with keep-parity and a set first page
// number may skip a page (and on the first page sets the parity flag).
// Types outside 1..5 raise LayoutAssertException.
Int32 NextSectionPageNumber(Int32 break_type, Int32 first_page_number, bool keep_page_parity,
                            SectionPageCounters& counters);

// Where a section starts and the number its first page shows.
struct SectionPageNumbers {
    Int32 m_physical = 0;
    Int32 m_displayed = 0;
};
// `headers_differ`: the odd- and even-page headers, or else footers, are
// different nodes (only read for a continuous section that restarts its
// numbering on a page that already holds content).
SectionPageNumbers ComputeSectionPageNumbers(Int32 break_type, Int32 first_page_number, bool keep_page_parity,
                                             bool headers_differ, SectionPageCounters& counters);

// The column set of a page: the source columns that fit the allowed width
// (page width less the side margins), with the width left over shared out
// to the relative columns. Never empty. A column whose width would pass the
// allowed width is left out and its width is not counted (so the remaining
// width is never negative).
void BuildSectionColumns(const Column* columns, UInt32 count, Int32 allowed_width, FlexVector<Column, 4>& built);

// Column k's left edge: from `left_edge` in reading order, or from the right
// (`right_edge`) when the section runs right to left.
Int32 SectionColumnX(const Column* columns, UInt32 count, UInt32 k, Int32 left_edge, Int32 right_edge, bool rtl);

// The first of the widest columns, and the sum of all widths (1/40 pt).
UInt32 WidestSectionColumn(const Column* columns, UInt32 count);
Int64 TotalSectionColumnWidth(const Column* columns, UInt32 count);

// The smallest column height at which the pieces between `positions` (of
// content `total_height` tall, relative to the column top) fill `columns`
// columns; 0 without positions.
Int32 BalancedColumnHeight(Int32 total_height, std::vector<Int32> positions, UInt32 columns);

class MutableSection final : public iMutableElement, public iFloatingContentInserter, public iDrawableBox {
public:
    // Per-page values as a page starts.
    static constexpr double kNoMarginOverride = -1.0;

    // A working section for `source`; Init completes it. The steps that may
    // fail come after construction, so that a failure destroys a whole
    // object (Make and Clone do both).
    MutableSection(MutableObjectPool* pool, PaginationContext& context, iMutableElement* prev,
                   DocumentSection& source);
    // Description, body (over `first_body`, may be null), columns, next
    // section and page numbers.
    void Init(PaginationContext& context, iConstElement* first_body);
    // The copy a clone makes: every value; CopyOwned adds the columns and
    // clones of the body and the carried elements. The footer box starts
    // as none.
    MutableSection(MutableObjectPool* pool, PaginationContext& context, iMutableElement* prev,
                   const MutableSection& other);
    void CopyOwned(const MutableSection& other, PaginationContext& context);
    ~MutableSection() override;

    // A working section from the pool of the context for the outermost
    // section around `section`; an inner section's first content element
    // becomes the first body element.
    static MutableSection* Make(PaginationContext& context, iMutableElement* previous, DocumentSection& section);

    // iConstElement / iMutableElement
    ElementTypeId GetTypeId() const override;
    iConstElement* FirstChild() override;
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    void KeepChildrenAlive() override;
    // Places one page (PlaceSectionPage).
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // iFloatingContentInserter: draws the page border.
    void InsertFloat(FloatManager& floats, ContentBlock& recorded) override;
    // iDrawableBox: the section's border around its body.
    void Draw(const PaddingX4& area, iContentHandler& over, iContentHandler& under) const override;

    // Placement ----------------------------------------------------------------------------
    // One page of the section into `result`; afterwards the box names the
    // section as placed element and, as the element to go on with, the
    // section itself (more pages) or the next section's working section.
    ResultBox& PlaceSectionPage(PaginationContext& context, ResultBox& result);
    // The body (or, for a footer section, the footer) into one column.
    // The page's reference rectangles for a column at `position`, reported
    // into the column's box and stored in the core.
    void PublishColumnFrame(ResultBox& column_box, PaginationContext& child, IntVec2 position, IntVec2 size,
                            const PaddingX4& page_padding);
    void PlaceColumn(ResultBox& column_box, IntVec2 position, PaginationContext& context, IntVec2 size,
                     const PaddingX4& page_padding, const LayoutRect& column_area, bool& line_placed,
                     bool& float_pending, Int32& used_height);
    // The same, with the footnotes of the column negotiated against its body.
    void PlaceColumnWithFootnotes(ResultBox& column_box, IntVec2 position, PaginationContext& context,
                                  IntVec2 size, const PaddingX4& page_padding, const LayoutRect& column_area,
                                  bool& line_placed, bool& float_pending, Int32& used_height);
    // The area of column `column` on the current page: x by the column
    // geometry from the left edge (the right margin on a mirrored page),
    // y below the top inset, margin and start offset, the height left by
    // the insets and the footnote reserve. Headers and footers of older
    // documents take half the body; the footnote area takes the caller's
    // available height at the origin.
    LayoutRect ColumnArea(UInt32 column, const PaginationContext& caller, UInt32 vertical_flags,
                          bool mirrored) const;
    // A footer section's body in a box of its own (m_footer_box).
    void PlaceFooter(PaginationContext& context, ResultBox& result);

    // Page numbers ---------------------------------------------------------------------------
    Int32 GetNextPageNum(PaginationContext& context) const;
    // Takes the physical and displayed numbers of the first page again.
    void ComputePageNumbers(PaginationContext& context);
    Int32 ActualPageNum() const { return m_physical_page + m_pages_placed; }
    Int32 DisplayedPageNum() const { return m_displayed_page + m_pages_placed; }
    Int32 PagesPlaced() const { return m_pages_placed; }
    // The section waits one page (carried footnotes fill the current one).
    void SkipPage() { ++m_physical_page; }

    // Headers, footers, columns, border --------------------------------------------------------
    // Variant 1 first page, 2 even pages, 3 odd pages.
    DocumentSection* GetHeader(Int32 variant) const;
    DocumentSection* GetFooter(Int32 variant) const;
    const Column* GetColumns(UInt32& count) const;
    // Whether the page border is drawn on the current page (border rule,
    // border area).
    bool PageBorderApplies() const;
    // Registers the section's page border with the float manager; false
    // when there is none.
    bool RegisterPageBorder(FloatManager& floats);
    // Draws the page border around its area of the page's frame, whether
    // or not it applies (the page asks before its body moves on).
    void DrawPageBorder(FloatManager& floats);
    // Builds the page columns from the source's columns.
    void BuildColumns();

    // Body -------------------------------------------------------------------------------------
    // A body group over `content` (an earlier one is not destroyed).
    void CreateBodyGroup(PaginationContext& context, iConstElement* content);
    // The first element after the section that is not left out of layout.
    iConstElement* NextShownSibling(PaginationContext& context) const;

    DocumentSection& GetSource() const { return *m_source; }
    const SimpleSectionDescription& Description() const { return m_description; }
    SimpleSectionDescription& Description() { return m_description; }
    MutableElementGroup* Body() const { return m_body; }
    Int32 GetPageBreakType() const { return m_page_break_type; }
    void SetPageBreakType(Int32 type) { m_page_break_type = type; }
    Int32 GetSectionKind() const { return m_section_kind; }
    bool IsFootnoteArea() const { return m_footnote_area; }
    void SetFootnoteArea(bool on) { m_footnote_area = on; }

    // The values the page content placement sets (header and footer).
    Int32 m_header_inset = 0;
    Int32 m_top_inset = 0;
    Int32 m_bottom_inset = 0;
    Int32 m_float_inset = 0;
    // Top and bottom offsets that SectionMargins reports for a body section.
    Int32 m_computed_top = 0;
    Int32 m_computed_bottom = 0;
    // Set when the section's first page placed no line: that page does not
    // count as the section's first for headers and footers.
    bool m_page_count_adjust = false;
    // The footer's box (footer sections) and the sum of its spacing values.
    iMutableElement* m_footer_box = nullptr;
    Int32 m_spacing_total = 0;
    // Content left over for the next page.
    iMutableElement* m_carried_float = nullptr;
    iMutableElement* m_carried_footnotes = nullptr;
    // Per page: current column, start offset (for a footer section: the
    // footer's height), greatest column height used, margin overrides.
    UInt32 m_current_column = 0;
    Int32 m_start_offset = 0;
    Int32 m_used_height = 0;
    double m_top_override = kNoMarginOverride;
    double m_bottom_override = kNoMarginOverride;

    // The document switches this section was made with.
    SectionLayoutSettings m_settings;

private:
    void ResetPageValues();
    // The page ends with more of the section to come.
    void EndPage(ResultBox& result, bool line_placed);
    // `pending_entries`: the page holds entries that force a continuous
    // section onto a new page (older layout versions).
    void HandOver(PaginationContext& context, ResultBox& result, bool forced_by_break, bool pending_entries);

    DocumentSection* m_source;
    SimpleSectionDescription m_description;
    MutableElementGroup* m_body = nullptr;
    PaginationContextCore* m_core;
    Int32 m_displayed_page = 0;
    Int32 m_physical_page = 0;
    Int32 m_pages_placed = 0;
    Int32 m_page_break_type = eSectionBreakNextPage;
    FlexVector<Column, 4> m_columns;
    bool m_footnote_area = false;
    Int32 m_section_kind = 0;
};

}  // namespace kzr::Layout
