#pragma once
// The state every placement of one pagination shares. The core is one object
// per pagination (the pools, reference positions, page counters, the
// pagination state that placements snapshot, the page cache); the context
// proper is a small value handed to every placement: the core plus the
// geometry of the placement in progress.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Paginate/PaginationState.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::FontSupport {
class iFontProvider;
}

namespace kzr::Layout {

class iConstElement;
class iContentHandler;
class iMutableElement;
class PoolManagerSet;
class PaginationStateRecord;
class DocumentSection;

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

// Open-addressing map from 64-bit keys to a byte (-1 marks an empty slot);
// probes at triangular offsets, grows to keep under half full.
class FlagMap {
public:
    explicit FlagMap(UInt32 entries = 32);
    void Insert(UInt64 key, UInt8 value);
    // Null when absent.
    const UInt8* Find(UInt64 key) const;
    UInt32 Capacity() const noexcept { return static_cast<UInt32>(m_slots.size()); }
    UInt32 Count() const noexcept { return m_count; }
    void Clear();

private:
    struct Slot {
        UInt64 m_key = ~UInt64{0};
        UInt8 m_value = 0;
    };
    size_t Probe(UInt64 key) const;
    void Grow(size_t capacity);
    std::vector<Slot> m_slots;
    UInt32 m_count = 0;
};

class PaginationContextCore {
public:
    PaginationContextCore();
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

    // Sections -----------------------------------------------------------------------
    // Writes the pagination state's section page value at `section_index`
    // of the section page table and clears the value.
    void RecordSectionPage(UInt32 section_index);
    UInt32 SectionPage(UInt32 section_index) const;
    size_t SectionPageCount() const noexcept { return m_section_pages.size(); }

    // Collection ---------------------------------------------------------------------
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

    iConstElement* m_doc_root = nullptr;
    // Survive a collection alone (not with their siblings).
    std::vector<iMutableElement*> m_kept_elements;
    std::vector<iMutableElement*> m_roots;
    std::vector<std::unique_ptr<ResultBox>> m_result_boxes;
    Int32 m_result_box_depth = 0;
    DocumentSection* m_current_section = nullptr;

    std::vector<std::shared_ptr<FontSupport::iFontProvider>> m_font_providers;
    bool m_providers_ordered = false;
    FlagMap m_used_faces{32};

    LayoutRect m_ref_positions[19];
    Int32 m_page_width = 0;
    Int32 m_page_height = 0;
    UInt32 m_page_counter = 0;
    Int32 m_display_page_number = 0;
    Int32 m_section_page_index = 0;
    Int32 m_total_page_count = 0;
    Int32 m_section_page_count = 0;
    PaginationState m_pagination_state;
    bool m_state_flag = false;
    bool m_last_section = false;
    Int32 m_resolution = 720;
    double m_face_scale = 0.0625;
    Int32 m_column_shortening = 0;
    // Page mirroring, header offset and the reserves at the page bottom.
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
    std::map<Int32, std::string> m_snapshot_texts;
    std::map<Int32, std::string> m_heading_texts;
    std::unique_ptr<PaginationStateRecord> m_state_record;

private:
    std::vector<UInt32> m_section_pages;
};

class PaginationContext {
public:
    static constexpr UInt32 eForceFirst = 0x200;
    static constexpr UInt32 eHeaderFooter = 0x400;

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
class PlacementSnapshot {
public:
    void Capture(const PaginationContext& context);
    void Restore(PaginationContext& context);

    PaginationState m_state;
    BoxExtent m_available;
    Int32 m_x = 0;
    Int32 m_y = 0;
    Int32 m_column_shortening = 0;
    bool m_state_flag = false;
    Int32 m_result_box_depth = 0;
    std::map<Int32, std::string> m_texts;
    bool m_last_section = false;
};

}  // namespace kzr::Layout
