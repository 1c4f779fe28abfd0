#pragma once
// kzr::Layout::MutableTableRow: the working copy that walks the rows of a
// table during pagination. Each placement lays out the row `m_current_row`
// into the offered area, repeats the header rows at the top of a new area,
// defers a row that does not fit, records the row in the shared table record
// and moves on.
#include <map>
#include <memory>
#include <utility>

#include "Common/FlexVector.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

class ContentBlock;
class MutableBox;
class PaginationContext;
class SimpleTable;
struct SharedTableContext;

class MutableTableRow : public iMutableElement {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutableTableRow;

    // A saved child and its result box.
    struct SavedElement {
        iMutableElement* m_element = nullptr;
        std::unique_ptr<ResultBox> m_box;
    };
    using MergeState = std::pair<UInt32, UInt8>;  // column, state byte

    // For `table`; `shared` is null for a row's own working copy.
    MutableTableRow(MutableObjectPool* pool, PaginationContext& context, SimpleTable& table,
                    std::shared_ptr<SharedTableContext> shared);
    // The copy construction of a clone or of the header copy.
    MutableTableRow(MutableObjectPool* pool, PaginationContext& context, const MutableTableRow& source,
                    iMutableElement* prev);
    ~MutableTableRow() override;

    // From the context's row pool.
    static MutableTableRow* Make(PaginationContext& context, SimpleTable& table,
                                 std::shared_ptr<SharedTableContext> shared);

    // iConstElement / iMutableElement, in slot order.
    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override { return m_first_child; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    iConstElement* HandleOOBContent(PaginationContext& context, ResultBox& parent, ResultBox& child,
                                    UInt32 child_index) override;
    void KeepChildrenAlive() override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;

    // Row content placement; mode 0 to 3.
    void PlaceContentInner(PaginationContext& context, ResultBox& result, ResultBox* vmerge_box, UInt32 mode);
    ContentBlock* SaveChildBox(ResultBox& box, UInt32 index);
    ResultBox* GetSavedChild(UInt32 index);

    // Keep-together.
    bool NextRowKeepsWithNext() const;
    bool PreviousRowKeepsWithNext() const;
    bool RowKeepsTogether() const;

    SimpleTable& Table() const noexcept { return *m_table; }
    UInt32 CurrentRowIndex() const noexcept { return m_current_row; }
    void SetCurrentRowIndex(UInt32 row) noexcept { m_current_row = row; }
    const std::shared_ptr<SharedTableContext>& Shared() const noexcept { return m_shared; }
    void SetDeferIndex(UInt32 row) noexcept { m_defer_index = row; }

protected:
    SimpleTable* m_table = nullptr;
    std::shared_ptr<SharedTableContext> m_shared;
    FlexVector<MutableBox*, 8> m_cell_boxes;    // one per column
    FlexVector<MutableBox*, 8> m_column_boxes;  // one per column; their extents
    FlexVector<MergeState, 8> m_merges_first;
    FlexVector<MergeState, 8> m_merges_second;
    std::map<UInt32, UInt8> m_merge_map;
    UInt32 m_current_row = 0;
    Int32 m_used_height = 0;
    Int32 m_content_offsets[2] = {0, 0};
    iConstElement* m_first_child = nullptr;
    FlexVector<SavedElement, 16> m_saved_elements;
    UInt32 m_saves = 0;
    Int32 m_rows_placed = 0;
    Int32 m_area_serial = 0;
    UInt32 m_header_rows = 0;
    MutableTableRow* m_header_copy = nullptr;
    FlexVector<Int32, 8> m_column_widths;  // of the current row's cells
    FlexVector<UInt8, 8> m_column_states;
    bool m_needs_cell_setup = true;
    bool m_merge_starts = false;
    bool m_merge_continues = false;
    bool m_merge_ends = false;
    bool m_deferred = false;
    bool m_float_check_done = false;
    bool m_restart_request = false;
    UInt8 m_forced_start = 0;
    UInt32 m_defer_index = 0;  // 0: none
    Int32 m_bottom_border_excess = 0;
    Int32 m_x_offset = 0;
    Int32 m_extra_height = 0;
    Int32 m_third_offset = 0;
};

}  // namespace kzr::Layout
