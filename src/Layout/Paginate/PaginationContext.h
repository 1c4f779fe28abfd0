#pragma once
// The state every placement of one pagination shares. The core is one object
// per pagination (the pools, reference positions, page counters, the
// pagination state that placements snapshot, the page cache); the context
// proper is a small value handed to every placement: the core plus the
// geometry of the placement in progress.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/SlabPool.h"
#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/TextShaping.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/PaginationState.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Paginate/SectionDescription.h"

namespace kzr::FontSupport {
class iFontProvider;
}
namespace kzr::FT {
class FreeTypeLibrary;
}

namespace kzr::Layout {

class iConstElement;
class iContentHandler;
class iFlowDocument;
class iMutableElement;
class iPaginationDescription;
class iPaginationMessageSink;
class PoolManagerSet;
class PaginationStateRecord;
struct ColumnWidthCacheTable;
class DocumentSection;
class FloatManager;
class MutableElementGroup;
class PlacementSnapshot;
class PaginationFonts;
class PromiseStream;
struct PaginationMonitor;
class iTextStyle;
class SimpleTextStyle;

// ---- line builder: measuring ----------------------------------------------------------
// A text measured in a text style (1/40 pt): the upper and lower extents of
// the style's line and the advance of the text.
struct TextMeasurement {
    Int32 m_upper = 0;
    Int32 m_lower = 0;
    Int32 m_advance = 0;
};
// ---- end of line builder: measuring ------------------------------------------------------

// Kinds of reference position that anchored content is placed against.
enum class InternalRefPos : UInt8 {
    eInternalRefPosInvalid = 0,
    eUnused1 = 1,
    Page = 2,
    Content = 3,
    ContentAndHeaderFooter = 4,
    Column = 5,
    Character = 6,
    ParagraphArea = 7,
    eUnused8 = 8,
    InnerMargin = 9,
    OuterMargin = 10,
    LeftMargin = 11,
    RightMargin = 12,
    TopMargin = 13,
    BottomMargin = 14,
    ParentBox = 15,
    TableCell = 16,
    ContentWithoutNotes = 17,
    MarkedLine = 18,
    eNumValues = 19,
};

// Mid-page collection runs only once the live bytes exceed 80 % of the
// pools' footprint, just before they would grow.
constexpr bool ShouldCollectMidPage(UInt64 live_bytes, UInt64 footprint) noexcept {
    return live_bytes > footprint * 8 / 10;
}

// The section description a section starts with before its own is copied
// in: no margins, 612 x 792 pt, no first page number, chapter style -1.
SimpleSectionDescription DefaultBeginSectionDescription();

// A working section's parts, for code that holds it as a plain working
// element: null (or the largest page number) for anything that is not one.
const DocumentSection* WorkingSectionNode(const iConstElement* element);
MutableElementGroup* WorkingSectionBody(const iConstElement* element);
Int32 WorkingSectionActualPage(const iConstElement* element);
SimpleSectionDescription* WorkingSectionDescription(iConstElement* element);
// Builds the working section's page columns again from its description.
void WorkingSectionRebuildColumns(iConstElement* element);

class PaginationContextCore {
public:
    // Per-page scratch memory comes in slabs of this size.
    static constexpr UInt32 kScratchSlabSize = 8192;

    // A measuring core: no document, no output, no pools of its own.
    PaginationContextCore();
    // The core of one pagination of `document`: its own pools, a font
    // library of its own unless the settings lend one, the font providers
    // from the settings, the float manager and the promise stream over
    // `handler`. All pointers are lent and must outlive the core.
    PaginationContextCore(iFlowDocument* document, iPaginationDescription* description, iContentHandler* handler,
                          PaginationMonitor* monitor, const PaginationSettings& settings);
    PaginationContextCore(const PaginationContextCore&) = delete;
    PaginationContextCore& operator=(const PaginationContextCore&) = delete;
    ~PaginationContextCore();

    // Reference positions ---------------------------------------------------------
    // Kinds 0 and above 18 raise LayoutAssertException.
    const LayoutRect& RefPosition(UInt8 kind) const;
    LayoutRect& RefPositionForWrite(UInt8 kind);
    void ClearRefPositions();

    // Font providers ---------------------------------------------------------------
    // The built-in box font library goes before the web-font provider.
    void OrderFontProviders();

    // Sections and floats ------------------------------------------------------------
    // Makes the section current: `element` is a section node or a working
    // section (anything else raises LayoutAssertException). Sets the
    // section's index, its description, the last-section flag and the
    // footnote counter, and records the previous section's page value.
    void BeginSection(iConstElement* element);
    // At each page start: when the document changed since the last call,
    // float tracking goes on when `content` (searched through nested
    // content) holds a floating box, off when it holds none.
    void UpdateFloatTracking(const iConstElement* content);
    SimpleSectionDescription& CurrentSectionDescription() { return m_section_description; }
    const SimpleSectionDescription& CurrentSectionDescription() const { return m_section_description; }
    FloatManager& Floats() const { return *m_float_manager; }
    // The output of the pagination; null in a measuring core.
    PromiseStream* Promise() const { return m_promise_stream.get(); }
    // Per-page scratch memory, reset at every page end.
    SlabAllocator& Scratch() { return m_scratch; }
    FT::FreeTypeLibrary* FontLibrary() const { return m_font_library; }

    // Sections -----------------------------------------------------------------------
    // Writes the pagination state's section page value at `section_index`
    // of the section page table and clears the value.
    void RecordSectionPage(UInt32 section_index);
    UInt32 SectionPage(UInt32 section_index) const;
    size_t SectionPageCount() const noexcept { return m_section_pages.size(); }

    // Collection ---------------------------------------------------------------------
    // After each page: marks the roots and cached pages, drops finished
    // result boxes from the top of the stack and sweeps the pools.
    void EndOfPageCollect();
    // Back to the state of a new pagination; the providers, the face set and
    // the re-place marks stay, the page cache stays but is emptied.
    void Reset();
    // Marks the live chains and sweeps when the pools are over 80 % used;
    // returns the bytes freed.
    UInt64 CollectGarbageMidPage();

    // Where the working elements live (not owned); none in a measuring
    // context without pools.
    PoolManagerSet* m_pools = nullptr;
    // Serial of the next working element (read, then incremented).
    UInt32 m_element_counter = 0;
    // Conditional content: skip everything, or skip while inside a false
    // condition, with the nesting of the regions and the last marker seen.
    bool m_skip_all = false;
    bool m_skipping = false;
    Int32 m_skip_nesting = 0;
    const iConstElement* m_last_marker = nullptr;
    Int32 m_reference_nesting = 0;
    Int32 m_reference_level = 0;

    // The body section of the page being placed: the root of what the page
    // places, kept by a collection in the middle of the page. Set as each
    // section's part of the page starts; none between pages.
    iConstElement* m_doc_root = nullptr;
    // Survive a collection alone (not with their siblings).
    std::vector<iMutableElement*> m_kept_elements;
    std::vector<iMutableElement*> m_roots;
    // Floating boxes met on the current page.
    std::vector<iMutableElement*> m_floating_boxes;
    std::vector<std::unique_ptr<ResultBox>> m_result_boxes;
    Int32 m_result_box_depth = 0;
    DocumentSection* m_current_section = nullptr;

    // The pagination's document and geometry (lent; none in a measuring
    // core), its section description and the section node it is for.
    iFlowDocument* m_document = nullptr;
    iPaginationDescription* m_description = nullptr;
    SimpleSectionDescription m_section_description;
    PaginationMonitor* m_monitor = nullptr;
    iPaginationMessageSink* m_message_sink = nullptr;
    // Owned by the core; m_pools points at it when there is one.
    std::unique_ptr<PoolManagerSet> m_pool_set;
    std::unique_ptr<FloatManager> m_float_manager;
    // ---- float context ----
    // Replacement markers recorded on the page whose result boxes are not
    // written yet; the page output resolves them.
    UInt32 m_pending_replacements = 0;
    // ---- end of the float context ----
    // ---- floating boxes (b3-floatbox) ----
    // The line state's widest float: the widest obstructing float placed
    // since it was last cleared (a cell measures its content with it).
    Int32 m_widest_float = 0;
    // The document's layout version; older versions (below 15) keep some
    // layout-mode-1 rules of their own. The driver sets it from the
    // document's settings.
    double m_layout_version = 15.0;
    // ---- end of floating boxes ----
    std::unique_ptr<PromiseStream> m_promise_stream;

    // Set by the page placement when the content reported a pagination
    // error: the driver ends there and PaginateAll reports it.
    bool m_placement_error = false;
    // Second placement of a page: requested by a heading paragraph after a
    // field that shows heading texts; the mark is set while it runs.
    bool m_replace_request = false;
    bool m_second_placement = false;
    bool m_heading_field_mark = false;
    // Field texts' state (Paginate/PaginationFields.h), made on first use.
    std::shared_ptr<class PaginationFieldTexts> m_field_texts;
    // Document revisions last seen by the style character sets and by the
    // float-tracking switch.
    UInt32 m_doc_revisions[2] = {0, 0};
    // The body section of the last finished page (the one in progress is
    // m_doc_root).
    iMutableElement* m_last_page_body = nullptr;
    // Header and footer placement.
    Int32 m_recorded_footer_extent = 0;
    Int32 m_recorded_header_extent = 0;
    bool m_footer_replace = false;
    bool m_header_replace = false;
    Int32 m_working_footer_y = 0;
    DocumentSection* m_first_footnote_section = nullptr;
    bool m_parity = false;
    // Snapshots alive now, whose root copies the collections keep.
    std::vector<const PlacementSnapshot*> m_snapshots;

    std::vector<std::shared_ptr<FontSupport::iFontProvider>> m_font_providers;
    bool m_providers_ordered = false;

    // ---- fonts and styles (kept by the font resolution) ----------------------------
    // The font side of the pagination (Paginate/PaginationFonts.h): the chain,
    // the working style, the current face, the style characters. Made on
    // first use over the document, the font library and the providers above.
    // Making it also lends the text placement its view of it (m_text.fonts,
    // unless one was lent already).
    std::shared_ptr<class PaginationFonts> m_fonts;
    std::shared_ptr<class iTextFontState> m_text_fonts;
    PaginationFonts& Fonts();
    // ---- end of fonts and styles ------------------------------------------------------

    // ---- text scratch (kept by the text placement) -------------------------------------
    TextPlacementScratch m_text;
    // Linked content streams being placed (their leaf working copies).
    ContentStreamChains m_stream_chains;
    // Pending requests for the inner areas of boxes that register named areas.
    std::vector<AreaRequest> m_area_requests;
    // ---- end of text scratch ------------------------------------------------------------

    // ---- line builder: measuring ----------------------------------------------------------
    // The last text PaginationContext::MeasureText measured, a copy of its
    // style (null before the first) and the answer.
    std::string m_measured_text;
    std::shared_ptr<SimpleTextStyle> m_measured_style;
    TextMeasurement m_measured;
    // Texts shaped by MeasureText (the cache's misses).
    UInt64 m_measure_shapings = 0;
    // ---- end of line builder: measuring ------------------------------------------------------

    // ---- line builder: tabs (b3-tabs) -----------------------------------------------------
    // The flow document's compatibility version (mode 1 tab rules change at
    // 14 and 15) and its list-tab option, as the pagination was given them.
    Int32 m_tab_compat_version = 15;
    bool m_list_tab_option = false;
    // A line of a table cell whose right tab takes the cell's extra space;
    // the extra space (tables set both).
    bool m_tab_cell_right = false;
    Int32 m_tab_cell_extra = 0;
    // ---- end of line builder: tabs --------------------------------------------------------

    // ---- context: working values ---------------------------------------------------------
    // Where placed text is collected (lent; none: nothing is collected).
    std::string* mp_collected_text = nullptr;
    // ---- end of context: working values --------------------------------------------------

    // ---- paragraph registries -------------------------------------------------
    // Heading texts by the name of the heading paragraph's style; the slot a
    // heading being placed fills (null: none). Label number texts of list
    // headings by list level + 1.
    std::map<std::string, std::string, std::less<>> m_heading_slots;
    std::string* m_current_heading_slot = nullptr;
    std::map<Int32, std::string> m_heading_level_slots;
    // Headings are not registered while this is set (measuring, repeats).
    bool m_suppress_heading_registration = false;
    // The last empty paragraph of a box takes its mark run without the end
    // flag while this is set.
    bool m_suppress_marks = false;
    // Set by a heading when m_wants_heading_seen asks for it.
    bool m_wants_heading_seen = false;
    bool m_heading_seen = false;
    // Counts a completed paragraph in the pagination state's paragraph
    // counters (PaginationState::m_paragraph_counters).
    void CountParagraph();
    const UInt32* ParagraphCounters() const { return m_pagination_state.m_paragraph_counters; }
    // The page of a heading's first line and that page number's text, by the
    // paragraph's id.
    struct PageLabelRecord {
        Int32 m_page = 0;
        std::string m_label;
    };
    std::map<Int32, PageLabelRecord> m_heading_pages;
    // Reference targets met on accepted lines: their page and page label.
    std::map<Int32, PageLabelRecord> m_reference_pages;
    // Chapter numbers were asked for by a reference label; the chapter
    // number text per chapter style.
    bool m_uses_chapter_numbers = false;
    std::map<Int32, std::string> m_chapter_labels;
    // Comments whose range began and has not ended yet, in the order begun.
    struct OpenCommentRecord {
        Int32 m_id = 0;
        bool m_closed = false;
        bool m_suppressed = false;
    };
    std::vector<OpenCommentRecord> m_open_comments;
    // Null when the id is not open.
    OpenCommentRecord* FindOpenComment(Int32 id);
    void OpenComment(Int32 id, bool suppressed = false);
    // Every record of the id goes.
    void CloseComment(Int32 id);
    // Back to a new pagination's empty registries.
    void ResetParagraphRegistries();
    // ---- end of paragraph registries ------------------------------------------------------

    LayoutRect m_ref_positions[19];
    Int32 m_page_width = 0;
    Int32 m_page_height = 0;
    UInt32 m_page_counter = 0;
    Int32 m_display_page_number = 0;
    Int32 m_section_page_index = 0;
    Int32 m_total_page_count = 0;
    Int32 m_section_page_count = 0;
    PaginationState m_pagination_state;
    // ---- tables (column widths) ----------------------------------------------------------
    // Column widths found by measuring passes, by table and available width;
    // made on first use.
    std::shared_ptr<ColumnWidthCacheTable> m_column_width_cache;
    // ---- end of tables (column widths) ---------------------------------------------------
    bool m_state_flag = false;
    bool m_last_section = false;
    Int32 m_resolution = 720;
    double m_face_scale = 0.0625;
    Int32 m_column_shortening = 0;
    // Page mirroring, header offset and the reserves at the page bottom.
    // With no bottom reserve recorded (0) the page's bottom strip is the
    // frame's bottom margin.
    bool m_mirrored = false;
    Int32 m_header_offset = 0;
    Int32 m_bottom_reserve = 0;
    Int32 m_second_reserve = 0;
    Int32 m_footer_height = 0;
    Int32 m_footer_top = 0;
    // Footnotes published for the body placement.
    Int32 m_footnote_reserved = 0;
    Int32 m_footnote_limit = -1;
    bool m_footnote_limit_in_force = false;
    // Set by the line builder when it met the reference after the limit.
    bool m_footnote_limit_reached = false;
    std::map<Int32, std::string> m_snapshot_texts;
    std::map<Int32, std::string> m_heading_texts;
    std::unique_ptr<PaginationStateRecord> m_state_record;

    // ---- tables (table placement) -------------------------------------------------------
    // Tables being placed, one inside the other.
    Int32 m_table_nesting = 0;
    // Room reserved at the end of the current area along the stacking
    // direction (what FitsOnAxis keeps free).
    Int32 m_reserved_end_space = 0;
    // ---- end of tables ------------------------------------------------------------------

private:

    std::vector<UInt32> m_section_pages;
    std::unique_ptr<FT::FreeTypeLibrary> m_own_font_library;
    FT::FreeTypeLibrary* m_font_library = nullptr;
    SlabAllocator m_scratch{kScratchSlabSize};
};

class PaginationContext {
public:
    static constexpr UInt32 eForceFirst = 0x200;
    static constexpr UInt32 eHeaderFooter = 0x400;

    // Bound to the core with the initial values: nothing available, no
    // margins, cursor at the origin, content advancing downward.
    explicit PaginationContext(PaginationContextCore& core) : m_core(&core) {}

    PaginationContextCore& Core() const { return *m_core; }
    // Either flag forbids carrying content over to a later page.
    bool ForbidsCarryOver() const { return m_no_carry_over[0] || m_no_carry_over[1]; }

    // Stores `rect`, given relative to the cursor, in page coordinates.
    void SetRefPosition(UInt8 kind, const LayoutRect& rect);
    // The size of the core's Content reference.
    IntVec2 ContentAreaSize() const;
    // The page's reference rectangles, relative to this context at `offset`
    // from the page's top-left corner: reported to `handler` and, with
    // `record`, stored.
    struct PageFrame {
        Int32 m_margins[4] = {0, 0, 0, 0};         // left, top, right, bottom
        Int32 m_hf_margins[4] = {0, 0, 0, 0};      // header/footer margins
        IntVec2 m_offset;
        IntVec2 m_size;                            // the section's size (kind 7)
        LayoutRect m_column;
        Int32 m_top_offset = 0;
    };
    void SetPageReferencePositions(iContentHandler* handler, const PageFrame& frame, bool record);
    bool NothingPlacedYet() const { return m_core->m_pagination_state.NothingPlacedYet(); }

    // ---- tables (table placement) -------------------------------------------------------
    // Moves the area on past `box` toward `d`: the box's far side becomes
    // the new start. Returns (the offset before the box, its extent toward d).
    IntVec2 UpdateAxisOffsets(UInt8 d, const BoxExtent& box);
    // Whether `box` fits toward `d` (the end reserve counts along the
    // stacking direction); `offset` is where it would start.
    bool FitsOnAxis(UInt8 d, const BoxExtent& box, Int32& offset) const;
    // The distance from the position to the first float edge at or below
    // position + `offset` (one raster step past an edge met exactly).
    bool NextFloatEdge(Int32& offset) const;
    // Whether the current float manager has floats in this area.
    bool HasFloatsInArea() const;
    // ---- end of tables ------------------------------------------------------------------

    // ---- line builder: measuring ----------------------------------------------------------
    // `text` in `style` on a child context; the same text in an equal style
    // again is answered from the core without shaping. Without a face the
    // advance is 0 and the extents are the style's own.
    TextMeasurement MeasureText(std::string_view text, const iTextStyle& style);
    // ---- end of line builder: measuring ------------------------------------------------------

    PaginationContextCore* m_core;
    bool m_no_carry_over[2] = {false, false};
    // The area still free from the cursor (extents) and the margins left by
    // the last placement.
    BoxExtent m_available;
    Int32 m_x = 0;
    Int32 m_y = 0;
    UInt32 m_flags[2] = {0, 0};
    // The side toward which content advances, and the one across it.
    UInt8 m_flow_side = 3;
    UInt8 m_cross_side = 2;
    Int32 m_depth = 0;
};

// What a placement attempt changes, so that the attempt can be undone.
// The roots' copies it holds stay alive through the core's collections
// while the snapshot lives; each restore installs fresh copies of them, so
// one snapshot can undo attempt after attempt.
class PlacementSnapshot {
public:
    PlacementSnapshot() = default;
    PlacementSnapshot(const PlacementSnapshot&) = delete;
    PlacementSnapshot& operator=(const PlacementSnapshot&) = delete;
    ~PlacementSnapshot();

    void Capture(const PaginationContext& context);
    void Restore(PaginationContext& context);
    // Marks the root copies (the core's collections call it).
    void KeepCopiesAlive() const;

    PaginationState m_state;
    BoxExtent m_available;
    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_column_shortening = 0;
    bool m_state_flag = false;
    Int32 m_result_box_depth = 0;
    std::map<Int32, std::string> m_texts;
    bool m_last_section = false;
    SimpleSectionDescription m_section_description;
    DocumentSection* m_current_section = nullptr;
    // The linked content streams' tables (the core's m_stream_chains): what
    // each chain still has to place and its streams' records; boxes
    // reserved after the capture are dropped by a restore.
    std::map<UInt32, iConstElement*> m_chain_content;
    std::map<UInt32, std::vector<ContentStreamChains::Instance>> m_chain_instances;
    size_t m_chain_reserved = 0;
    UInt32 m_chain_reservations = 0;
    // One per root of the core at capture; none for a root that was not a
    // live working element.
    std::vector<iMutableElement*> m_root_copies;

private:
    friend class PaginationContextCore;
    PaginationContextCore* m_core = nullptr;
};

}  // namespace kzr::Layout
