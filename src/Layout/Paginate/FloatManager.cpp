/*
 * Keeps the floats of a page across layout attempts and turns them into the area that text has to
 * flow around. StartPage or RestartPage clears the page, content then registers its floats and
 * draws into the filter buffers, and NeedsPageRetry tells whether RetryPage has to begin another
 * attempt or CommitPage can settle the result. The state bits on each PlacedFloatRecord, together
 * with m_cursor and the saved counters, carry decisions from one attempt to the next. The table of
 * placed ids and the pending ids are separate from those records and outlive a page start. Floats
 * whose drawing is still recorded are kept alive until the buffers are dropped.
 */
#include "Layout/Paginate/FloatManager.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/FloatPlacement.h"
#include "Layout/Stream/ContentBufferSink.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/iContentHandler.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"

namespace kzr::Layout {

namespace {

// Raster units of a layout length: fractions above about 1e-15 round up.
Int32 FloatRasterUnits(Int32 length) {
    // Adding just under a half turns rounding to nearest into rounding up: a scaled 10.25 becomes
    // 10.749... and gives 11, while an exact 11 becomes 11.499... and stays 11. A full 0.5 would
    // make that 11.5, which half-even rounding takes to 12.
    return RoundHalfEvenSaturated(double(length) * FloatManager::kRasterScale + 0.499999999999999);
}

// The upper half of a 64-bit value cleared.
UInt64 FloatLowHalf(UInt64 value) { return value & 0xFFFFFFFFu; }

}  // namespace

FloatManager::FloatManager(PaginationContextCore& core, bool cell_context)
    : m_core(&core), m_cell_context(cell_context), m_coverage(std::make_unique<PDF::AggRasterizer>()) {
    // The page's buffer last: it binds to a complete manager.
    m_current = std::make_unique<FloatFilteringBuffer>(*this);
}

FloatManager::~FloatManager() {
    // The pools may be gone already: the kept floats go with them, and the
    // core, which outlives this manager, must not mark them any more.
    std::vector<iMutableElement*>& kept = m_core->m_kept_elements;
    for (const KeptInserter& k : m_kept_inserters) {
        // Only addresses are compared, because the element may already be freed. One entry is
        // erased per kept record, matching the one KeepInserterUntilWritten pushed.
        const auto it = std::find(kept.begin(), kept.end(), k.element);
        if (it != kept.end()) kept.erase(it);
    }
    m_kept_inserters.clear();
    // The linked pool buffers die with the promise stream; only ours go here.
    while (!m_closed.empty()) m_closed.pop_back();
    while (!m_stack.empty()) m_stack.pop_back();
    m_current.reset();
}

// m_closed and m_stack lose their buffers, but m_current is emptied in place, so a reference to it
// from CreateFilterBuffer still names a live buffer afterwards. The kept floats go last because
// recorded content may still refer to them until then.
void FloatManager::DropBuffers() {
    PromiseStream* promise = m_core->Promise();
    for (auto& buffer : m_closed) buffer->Reset(promise);
    m_closed.clear();
    for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) (*it)->Reset(promise);
    m_stack.clear();
    m_current->Reset(promise);
    // Nothing recorded can reach the buffers any more.
    ReleaseKeptInserters();
}

// Takes over the duty to destroy the element: ReleaseKeptInserters calls DestroySelf on it once
// the recordings are dropped. Null and already invalid elements are ignored.
void FloatManager::KeepInserterUntilWritten(iMutableElement* element) {
    if (element == nullptr || !element->IsValid()) return;
    // Floats something else freed are dropped now and then, so that the
    // lists stay as long as the floats really kept.
    if (m_kept_inserters.size() >= m_kept_prune_at) {
        ReleaseKeptInserters(false);
        // Doubling the threshold keeps the pruning cost per added float low. With 1000 survivors
        // the next prune waits for 2000 entries, or for kKeptPruneMinimum if that is larger.
        m_kept_prune_at = std::max<size_t>(kKeptPruneMinimum, 2 * m_kept_inserters.size());
    }
    // The serial is stored beside the pointer so that a later element at the same address is not
    // taken for this one.
    m_kept_inserters.push_back(KeptInserter{element, element->GetSerial()});
    m_core->m_kept_elements.push_back(element);
}

// With `all` false this only forgets entries whose element is gone or has another serial, and
// destroys nothing, since every live match goes to `keep`. With `all` true the live matches are
// destroyed as well.
void FloatManager::ReleaseKeptInserters(bool all) {
    if (m_kept_inserters.empty()) return;
    std::vector<KeptInserter> release;
    std::vector<KeptInserter> keep;
    for (const KeptInserter& k : m_kept_inserters) {
        const bool ours = k.element->IsValid() && k.element->GetSerial() == k.serial;
        (ours && !all ? keep : release).push_back(k);
    }
    // Both lists are brought up to date before the first DestroySelf, so neither names a float
    // that is being destroyed.
    m_kept_inserters.swap(keep);
    if (all) m_kept_prune_at = kKeptPruneMinimum;
    // Out of the core's list in one pass: a page may keep many floats.
    std::vector<const iMutableElement*> gone;
    gone.reserve(release.size());
    for (const KeptInserter& k : release) gone.push_back(k.element);
    std::sort(gone.begin(), gone.end());
    std::vector<iMutableElement*>& kept = m_core->m_kept_elements;
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const iMutableElement* e) { return std::binary_search(gone.begin(), gone.end(), e); }),
               kept.end());
    // A float handed over twice is destroyed once: the second entry then
    // reads as released.
    for (const KeptInserter& k : release)
        if (k.element->IsValid() && k.element->GetSerial() == k.serial) k.element->DestroySelf();
}

// These containers must be emptied together. m_float_ids and m_cursor hold indexes into
// m_placed_floats, and each record holds a range into m_points, so clearing one alone would leave
// the others pointing at nothing.
void FloatManager::ClearFloatState() {
    m_placed_floats.clear();
    m_float_ids.Clear();
    m_float_content.clear();
    m_points.clear();
    m_cursor = m_saved_cursor = 0;
}

void FloatManager::ResetTrees() {
    for (auto& tree : m_trees) tree.Resize(std::max(0, m_page_size.x), std::max(0, m_page_size.y));
}

IntVec2 FloatManager::ClampPageSize(IntVec2 size) noexcept {
    // The layout clamps its pages to this already; a float area never
    // grows past it whatever a caller hands in.
    constexpr Int32 kMaxUnits = Int32(Limits::kMaxPageLength * 40.0);
    return IntVec2{std::clamp(size.x, 0, kMaxUnits), std::clamp(size.y, 0, kMaxUnits)};
}

// A null size keeps the size of the page before. The size is set first because the raster clip and
// the trees below are built from it.
void FloatManager::StartPage(const IntVec2* size) {
    if (size != nullptr) m_page_size = ClampPageSize(*size);
    m_flags = 0;
    m_registrations = m_second_counter = 0;
    m_saved_registrations = m_saved_stored = m_saved_retry_size = 0;
    m_float_changes = 0;
    m_nesting_level = 0;
    m_retry_count = 0;
    DropBuffers();
    if (m_retry_table.Size() != 0) m_retry_table.Clear();
    ClearFloatState();
    ClearFloatArea();
    // Without tracking the raster gets a size of zero, so its clip box is empty. SetTracking sets
    // the real size when tracking is switched on later.
    ResetPage(m_tracking ? &m_page_size : nullptr);
    ResetTrees();
    m_stored_area.RemoveAll();
    for (auto& list : m_stored_rects) list.clear();
    m_stored_merged = {};
    InvalidateStoredTrees();
    for (auto& list : m_extents) list.clear();
    m_boxes.clear();
    m_pending_boxes = 0;
    m_non_obstructing.clear();
    // A piece's size is its page's: the next page lays it out afresh.
    m_spanning.clear();
    m_position_origin = IntVec2{};
    // The page's content marks its reference boxes again: what the last
    // page or attempt marked is not this one's.
    std::fill(std::begin(m_reference_rects), std::end(m_reference_rects), LayoutRect{});
    // The placed-float table and the pending placed ids outlive the page
    // start: a restart hands them on.
}

void FloatManager::ResetPage(const IntVec2* size) {
    const IntVec2 page = size == nullptr ? IntVec2{} : ClampPageSize(*size);
    m_raster_size = IntVec2{FloatRasterUnits(page.x), FloatRasterUnits(page.y)};
    // Floats are rasterised inside the page only: a float far outside it
    // costs no rows.
    m_coverage->ClipBox(0.0, 0.0, double(m_raster_size.x), double(m_raster_size.y));
}

// StartPage clears the stored shapes and the page-spanning entries, so they are moved aside first
// and put back afterwards. `keep` decides whether the has-floats flag and the pending placed ids
// survive too, and whether the stored shapes are rebuilt at once.
void FloatManager::RestartPage(const IntVec2* size, bool keep) {
    BinaryShapeStorage area;
    std::swap(area, m_stored_area);
    auto rects = std::move(m_stored_rects);
    const auto merged = m_stored_merged;
    const bool trees_valid = m_stored_trees_valid;
    std::vector<PageSpanningEntry> spanning = std::move(m_spanning);
    // Kept floats still obstruct the area begun again.
    const bool had_floats = keep && HasFloats();
    StartPage(size);
    if (had_floats) m_flags |= eHasFloats;
    m_spanning = std::move(spanning);
    m_first_continuing = nullptr;
    if (!keep) m_pending_placed.clear();
    std::swap(area, m_stored_area);
    m_stored_rects = std::move(rects);
    m_stored_merged = merged;
    // The stored trees stay good while the class trees keep their size.
    m_stored_trees_valid = trees_valid && m_stored_trees[0].AreaWidth() == m_trees[1].AreaWidth() &&
                           m_stored_trees[0].AreaHeight() == m_trees[1].AreaHeight();
    if (!m_stored_rects[0].empty()) {
        m_flags |= eRasteriseStored;
        if (keep) RebuildStoredShapes();
    }
}

void FloatManager::RestartPageKeepingFloats(const std::vector<UInt32>& placed_ids) {
    RestartPage(nullptr, true);
    SetPlacedFloats(placed_ids);
    while (!m_closed.empty()) m_closed.pop_back();
}

void FloatManager::CarryOverPlacedFloats() {
    // The ids are copied out because SetPlacedFloats clears the table before it fills it again.
    const std::vector<UInt32> ids = m_placed_table.Keys();
    StoreFloatShapes();
    SetPlacedFloats(ids);
}

// Prepares another attempt at the same page. It saves the counters NeedsPageRetry compares with,
// selects the next stored floats, deals with selected floats that did not come back, and then
// resets what the attempt will fill again. The stored float records survive unless an ordinary
// selected float was lost.
void FloatManager::RetryPage(IntVec2 size) {
    size = ClampPageSize(size);
    m_page_size = size;
    m_flags &= ~(eRelayout | eRetryCleared);
    m_second_counter = 0;
    m_pending_placed.clear();
    // The saved values must be taken before the cursor moves and m_registrations is set to zero
    // below. NeedsPageRetry measures the progress of the coming attempt against them.
    m_saved_registrations = m_registrations;
    m_saved_stored = UInt32(m_placed_floats.size());
    m_saved_retry_size = m_retry_table.Size();
    m_saved_cursor = m_cursor;
    DropBuffers();
    std::fill(std::begin(m_reference_rects), std::end(m_reference_rects), LayoutRect{});
    ++m_retry_count;
    if ((m_flags & eExtentsUnsorted) != 0) SortExtentLists();
    ResetPage(&size);

    // Which stored floats this attempt places: one group at a time, a
    // page-spanning float alone, and nothing new right after floats that
    // are already selected or committed.
    const UInt32 n = UInt32(m_placed_floats.size());
    UInt32 skipped = 0;
    bool selected = false;
    bool have_group = false;
    UInt32 group = 0;
    // With A and B in group 1 and C in group 2, none flagged and the cursor at 0, A and B are
    // selected and the cursor stops at 2. If A and B were already committed, both are skipped, C
    // stops the loop unselected, and the cursor again ends at 2. The next retry then starts at C
    // and selects it.
    UInt32 i = std::min(m_cursor, n);
    for (; i < n; ++i) {
        PlacedFloatRecord& f = m_placed_floats[i];
        if ((f.m_flags & (PlacedFloatRecord::eSelected | PlacedFloatRecord::eCommitted)) != 0) {
            ++skipped;
            continue;
        }
        if (!have_group) {
            group = f.GroupKey();
            have_group = true;
        } else if (f.GroupKey() != group) {
            break;
        }
        if (skipped != 0 && !selected) break;
        const bool alone = (f.m_flags & PlacedFloatRecord::eAlone) != 0;
        // The cursor stays on the page-spanning float, so the next retry can take it by itself.
        if (alone && selected) break;
        f.m_flags |= PlacedFloatRecord::eSelected;
        selected = true;
        if (alone) {
            ++i;
            break;
        }
    }
    m_cursor = i;

    // Selected floats the attempt did not register again.
    bool have_alone = false;
    UInt32 alone_id = 0;
    UInt32 alone_index = 0;
    bool first_alone_marked = false;
    std::vector<UInt32> lost;
    UInt32 lost_group = 0;
    for (PlacedFloatRecord& f : m_placed_floats) {
        const UInt32 flags = f.m_flags;
        // A float is lost when it is selected but the attempt just ended did not register it.
        // ePlacedAlone exempts a page-spanning float that was already handled this way, which
        // would otherwise be reported again on every retry.
        if ((flags & PlacedFloatRecord::eSelected) != 0 &&
            (flags & (PlacedFloatRecord::eRegistered | PlacedFloatRecord::ePlacedAlone)) == 0) {
            if ((flags & PlacedFloatRecord::eAlone) != 0) {
                have_alone = true;
                alone_id = f.m_id;
                alone_index = f.m_index;
            } else {
                // Only the last lost group is kept: losses in groups 1, 1 and 2 leave just the one
                // from group 2.
                if (!lost.empty() && lost_group != f.GroupKey()) lost.clear();
                lost.push_back(f.m_index);
                lost_group = f.GroupKey();
            }
        }
        if (!first_alone_marked && (flags & PlacedFloatRecord::eAlone) != 0 &&
            (flags & PlacedFloatRecord::eFirstAlone) == 0) {
            f.m_flags |= PlacedFloatRecord::eFirstAlone;
            first_alone_marked = true;
        }
        const UInt32 both = PlacedFloatRecord::eRegistered | PlacedFloatRecord::eSelected;
        // Floats that are neither committed nor both registered and selected become inactive. When
        // such a float registers again, RegisterStoredFloat sees that it was not active and sets
        // eFloatChanged.
        if ((f.m_flags & both) != both && (f.m_flags & PlacedFloatRecord::eCommitted) == 0) {
            f.m_flags &= ~(PlacedFloatRecord::eActive | PlacedFloatRecord::eFirstAlone);
            f.m_registration_value = FloatLowHalf(f.m_registration_value);
        }
        // Cleared for every float, so that after the next attempt the bit tells which floats that
        // attempt really met.
        f.m_flags &= ~PlacedFloatRecord::eRegistered;
    }

    if (have_alone) {
        m_retry_table.Insert(alone_id, alone_id);
        if (alone_index < m_placed_floats.size()) m_placed_floats[alone_index].m_flags |= PlacedFloatRecord::ePlacedAlone;
        m_flags |= eFloatChanged;
        bool changed = false;
        // Uncommitted floats before the cursor that may move give up their selection, so that they
        // can be chosen again around the page-spanning one. The cursor then returns to 0, which
        // also keeps NeedsPageRetry from calling the attempt unchanged.
        for (UInt32 k = 0; k < m_cursor && k < n; ++k) {
            PlacedFloatRecord& f = m_placed_floats[k];
            const UInt32 movable = PlacedFloatRecord::eSelected | PlacedFloatRecord::eMayMove;
            if ((f.m_flags & movable) == movable && (f.m_flags & PlacedFloatRecord::eCommitted) == 0) {
                f.m_flags &= ~(PlacedFloatRecord::eSelected | PlacedFloatRecord::eActive | PlacedFloatRecord::eFirstAlone);
                f.m_registration_value = FloatLowHalf(f.m_registration_value);
                f.m_moved = 0;
                changed = true;
            }
        }
        if (changed) m_cursor = m_saved_cursor = 0;
    } else if (!lost.empty()) {
        // Their anchors went elsewhere: the page starts over without stored
        // floats and remembers which ones to place again.
        for (UInt32 index : lost) m_retry_table.Insert(m_placed_floats[index].m_id, m_placed_floats[index].m_id);
        m_flags |= eFloatChanged;
        ClearFloatState();
        // With no saved registrations NeedsPageRetry treats the coming attempt like a first one
        // and asks for another only if eRelayout is set.
        m_saved_registrations = m_saved_stored = m_saved_retry_size = 0;
    }

    m_trees[0].Resize(std::max(0, m_page_size.x), std::max(0, m_page_size.y));
    m_boxes.clear();
    m_pending_boxes = 0;
    m_registrations = 0;
    m_float_changes = 0;
    m_non_obstructing.clear();
    m_first_continuing = nullptr;
    ResetPositions(m_positions, m_positions_used);
    RebuildFloatArea();
    // A float registered again while tracking was off got a second record
    // (its id names the newer one): never more ids than records.
    KZR_LAYOUT_ASSERT(m_float_ids.Size() <= m_placed_floats.size());
}

// Settles the page. Floats the last attempt registered become committed, and selected ones it did
// not meet become deferred, which lets their next registration give them a new position. Floats
// with neither bit stay as they are.
void FloatManager::CommitPage() {
    for (PlacedFloatRecord& f : m_placed_floats) {
        if ((f.m_flags & PlacedFloatRecord::eRegistered) != 0) {
            f.m_flags &= ~(PlacedFloatRecord::eSelected | PlacedFloatRecord::eRegistered);
            f.m_flags |= PlacedFloatRecord::eCommitted | PlacedFloatRecord::eActive;
        } else if ((f.m_flags & PlacedFloatRecord::eSelected) != 0) {
            f.m_flags &= ~(PlacedFloatRecord::eSelected | PlacedFloatRecord::eActive);
            f.m_flags |= PlacedFloatRecord::eDeferred;
        }
    }
    m_retry_table.Clear();
    if (m_positions_used != 0) ResetPositions(m_positions, m_positions_used);
    m_registrations = m_saved_registrations = m_saved_stored = m_saved_retry_size = 0;
    m_cursor = m_saved_cursor = 0;
    m_pending_placed.clear();
}

bool FloatManager::NeedsPageRetry() const {
    // Whatever the floats do, a page is not placed for ever.
    if (m_retry_count > kMaxPageRetries) return false;
    // Another attempt would bring nothing new when the cursor is past 0 but did not move, no
    // registrations went missing and no id joined the retry table.
    const bool unchanged = m_cursor != 0 && m_cursor == m_saved_cursor && m_saved_registrations <= m_registrations &&
                           m_retry_table.Size() == m_saved_retry_size;
    if ((m_flags & eRelayout) != 0) return !unchanged;
    // No earlier attempt registered a float, so there is nothing to compare with.
    if (m_saved_registrations == 0) return false;
    if (m_saved_registrations > m_registrations) return !unchanged;
    // More floats turned up than last time, and some records after the cursor have not had their
    // turn yet.
    if (m_saved_registrations < m_registrations && m_cursor < m_placed_floats.size()) return !unchanged;
    return false;
}

// ---- registration -------------------------------------------------------------------------------

PlacedFloatRecord* FloatManager::FindStoredFloat(UInt32 id) {
    const UInt32* index = m_float_ids.Find(id);
    if (index == nullptr || *index >= m_placed_floats.size()) return nullptr;
    return &m_placed_floats[*index];
}

// Callers give and receive positions relative to m_position_origin, while the records hold page
// positions. With the origin at (100, 200), a float at (5, 10) registers at (105, 210); if its
// record keeps (105, 250), the caller gets (5, 50). The sums are made in 64 bits and saturated.
IntVec2 FloatManager::RegisterFloat(const FloatRegistration& local) {
    if (m_position_origin.x == 0 && m_position_origin.y == 0) return RegisterPageFloat(local);
    FloatRegistration reg = local;
    reg.position = IntVec2{SaturateToInt32(Int64{local.position.x} + m_position_origin.x),
                           SaturateToInt32(Int64{local.position.y} + m_position_origin.y)};
    const IntVec2 kept = RegisterPageFloat(reg);
    return IntVec2{SaturateToInt32(Int64{kept.x} - m_position_origin.x),
                   SaturateToInt32(Int64{kept.y} - m_position_origin.y)};
}

IntVec2 FloatManager::RegisterPageFloat(const FloatRegistration& reg) {
    const IntVec2 kept = RegisterStoredFloat(reg);
    // The y noted is the one the record kept, which may differ from the one asked for. A float
    // with the empty key has no identity to be found by later, so it is not noted.
    if ((reg.flags & PlacedFloatRecord::eAlone) != 0 && reg.id != OpenHashTable::kEmptyKey)
        NotePageSpanningFloat(reg.id, reg.placed_size, kept.y);
    return kept;
}

// Returns the position the float really has, which the caller must use instead of its own. With
// tracking on, an id that is already stored only updates its record; otherwise a new record is
// added.
IntVec2 FloatManager::RegisterStoredFloat(const FloatRegistration& reg) {
    m_flags |= eHasFloats;
    if (m_tracking && reg.id != OpenHashTable::kEmptyKey) {
        ++m_registrations;
        if (PlacedFloatRecord* f = FindStoredFloat(reg.id)) {
            // Must be read before the next line sets the bit, or a float that comes back would
            // never count as a change.
            const bool was_active = (f->m_flags & PlacedFloatRecord::eActive) != 0;
            f->m_flags |= PlacedFloatRecord::eActive | PlacedFloatRecord::eRegistered;
            const bool follows = reg.follow_horizontal || reg.follow_vertical;
            bool update = false;
            if ((f->m_flags & PlacedFloatRecord::eDeferred) != 0) {
                f->m_flags &= ~PlacedFloatRecord::eDeferred;
                if (reg.follow_horizontal) f->m_x = reg.position.x;
                update = true;
            } else if ((f->m_flags & PlacedFloatRecord::eSelected) != 0) {
                // Selected for this page: it keeps its place.
                if (!was_active) m_flags |= eFloatChanged;
            } else if (reg.position.x != f->m_x && follows) {
                f->m_x = reg.position.x;
                update = true;
            } else if (reg.position.y == f->m_y || !reg.follow_vertical) {
                // For a float stored at (50, 80) that now registers at (50, 95), y stays 80 unless
                // it follows vertically. If it does, the last branch moves it to 95 and counts a
                // change.
                if (!was_active) m_flags |= eFloatChanged;
            } else {
                if (reg.follow_horizontal) f->m_x = reg.position.x;
                update = true;
            }
            if (update) {
                if (reg.follow_vertical) f->m_y = reg.position.y;
                ++m_float_changes;
                m_flags |= eFloatChanged;
            }
            f->m_placed_size = reg.placed_size;
            return IntVec2{f->m_x, f->m_y};
        }
    }
    if ((m_flags & eRasterStale) != 0) RebuildFloatArea();
    ++m_float_changes;
    // The mask stops a caller from setting state bits. A float that does not follow vertically
    // starts out selected, so it keeps its place when registered again, while one that does is
    // left for RetryPage to select.
    const UInt32 flags = (reg.flags & PlacedFloatRecord::kBoxFlagMask) | PlacedFloatRecord::eRegistered |
                         (reg.follow_vertical ? PlacedFloatRecord::eMayMove : PlacedFloatRecord::eSelected);
    // Without recorded shape elements the outline (or the placed size's
    // rectangle) is what the float covers.
    ContentBufferSink recorder;
    ElementSpan elements = reg.elements;
    if (elements.empty()) {
        std::vector<PolygonPoint> points;
        if (reg.outline.empty()) {
            // Negative sizes count as 0, so the corners never cross over.
            const Int32 w = std::max(0, reg.placed_size.x), h = std::max(0, reg.placed_size.y);
            points = {PolygonPoint{0, 0}, PolygonPoint{w, 0}, PolygonPoint{w, h}, PolygonPoint{0, h}};
        } else {
            for (const IntVec2& p : reg.outline) points.push_back(PolygonPoint{p.x, p.y});
        }
        FloatShapeOutline shape;
        shape.points = PolygonPointView{points.data(), UInt32(points.size())};
        shape.rotation = reg.rotation;
        shape.report_box = reg.report_box;
        elements = FloatingBoxShape(shape, ElementSpan{}, LayoutRect{}, recorder);
    }
    // The record refers to its outline by start and count: with 12 points stored, an outline of 4
    // gets start 12 and count 4. Indexes stay right when m_points grows, which pointers would not.
    const UInt32 first_point = UInt32(m_points.size());
    m_points.insert(m_points.end(), reg.outline.begin(), reg.outline.end());
    PlacedFloatRecord& f = AddPlacedFloat(reg.id, elements, reg.position, reg.placement_key, reg.margins, flags,
                                          reg.registration_value);
    f.m_first_point = first_point;
    f.m_point_count = UInt32(reg.outline.size());
    f.m_placed_size = reg.placed_size;
    f.m_follow_horizontal = reg.follow_horizontal;
    f.m_follow_vertical = reg.follow_vertical;
    return IntVec2{f.m_x, f.m_y};
}

// ---- floating boxes -------------------------------------------------------------------------------

void FloatManager::AddNonObstructingRect(UInt32 id, const LayoutRect& rect) {
    m_non_obstructing.push_back(NonObstructingFloat{id, rect});
}

// Edges that only touch do not overlap: a rectangle ending at x 100 misses one starting there.
// Empty rectangles hit nothing, and the 64-bit sums keep far edges from overflowing.
bool FloatManager::HitsNonObstructingRect(const LayoutRect& rect) const noexcept {
    for (const NonObstructingFloat& f : m_non_obstructing) {
        if (f.rect.width <= 0 || f.rect.height <= 0 || rect.width <= 0 || rect.height <= 0) continue;
        if (Int64{rect.x} < Int64{f.rect.x} + f.rect.width && Int64{f.rect.x} < Int64{rect.x} + rect.width &&
            Int64{rect.y} < Int64{f.rect.y} + f.rect.height && Int64{f.rect.y} < Int64{rect.y} + rect.height)
            return true;
    }
    return false;
}

// Pairs with RestorePositionTracking around content that has its own origin: save, call
// ResetPositionTracking with the new origin, lay the content out, then restore. Without the
// restore, later floats would be shifted by the inner origin.
FloatPositionTracking FloatManager::SavePositionTracking() const {
    FloatPositionTracking saved;
    saved.origin = m_position_origin;
    std::copy(std::begin(m_reference_rects), std::end(m_reference_rects), saved.reference_rects.begin());
    return saved;
}

void FloatManager::ResetPositionTracking(IntVec2 origin) {
    m_position_origin = origin;
    std::fill(std::begin(m_reference_rects), std::end(m_reference_rects), LayoutRect{});
}

void FloatManager::RestorePositionTracking(const FloatPositionTracking& saved) {
    m_position_origin = saved.origin;
    std::copy(saved.reference_rects.begin(), saved.reference_rects.end(), std::begin(m_reference_rects));
}

// Keeps one entry per id; noting a known id updates it and makes it active again.
void FloatManager::NotePageSpanningFloat(UInt32 id, IntVec2 size, Int32 y) {
    for (PageSpanningEntry& e : m_spanning) {
        if (e.id != id) continue;
        e.size = size;
        e.y = y;
        e.active = true;
        return;
    }
    if (m_spanning.size() >= kMaxPageSpanningFloats) {
        // A full list gives up its first ended entry, or its oldest if all are still active.
        auto victim = std::find_if(m_spanning.begin(), m_spanning.end(), [](const PageSpanningEntry& e) { return !e.active; });
        m_spanning.erase(victim != m_spanning.end() ? victim : m_spanning.begin());
    }
    m_spanning.push_back(PageSpanningEntry{id, size, y, true});
}

const PageSpanningEntry* FloatManager::FindPageSpanningFloat(UInt32 id) const noexcept {
    for (const PageSpanningEntry& e : m_spanning)
        if (e.id == id) return &e;
    return nullptr;
}

// The entry stays in the list, inactive, so FindPageSpanningFloat still returns it until it is
// evicted or the page starts afresh.
void FloatManager::EndPageSpanningFloat(UInt32 id) noexcept {
    for (PageSpanningEntry& e : m_spanning)
        if (e.id == id) e.active = false;
}

// Returns the index of the stored position. Slots left from an earlier attempt are overwritten
// first, so the limit matters only when the vector has to grow.
UInt32 FloatManager::AddPosition(IntVec2 position) {
    if (m_positions_used < m_positions.size()) {
        m_positions[m_positions_used] = position;
    } else {
        if (m_positions.size() >= Limits::kMaxPlacedFloats)
            Common::ReportText<StorageCapacityException>(KZR_SITE("(positions < max_floats)", "AddPosition"),
                                                         "required buffer exceeds maximum size", 0);
        m_positions.push_back(position);
    }
    return m_positions_used++;
}

// The first element wins: later ones are refused with false until TakeFirstContinuingFloat or a
// new attempt clears the slot.
bool FloatManager::SetFirstContinuingFloat(iMutableElement* element) noexcept {
    if (m_first_continuing != nullptr || element == nullptr) return false;
    m_first_continuing = element;
    return true;
}

iMutableElement* FloatManager::TakeFirstContinuingFloat() noexcept {
    iMutableElement* element = m_first_continuing;
    m_first_continuing = nullptr;
    return element;
}

void FloatManager::SetPlacedFloats(const std::vector<UInt32>& ids) {
    m_placed_table.Clear();
    for (UInt32 id : ids) m_placed_table.Insert(id, id);
}

void FloatManager::FlushPlacedFloats() {
    for (UInt32 id : m_pending_placed) m_placed_table.Insert(id, id);
    m_pending_placed.clear();
}

void FloatManager::AddBoundingBox(const LayoutRect& rect) {
    m_boxes.push_back(rect);
    // The union is taken over the far edges in 64 bits and turned back into a size. A union of
    // (10, 10, 20, 20) and a box of (25, 5, 30, 10) give (10, 5, 45, 25).
    const Int64 x0 = std::min<Int64>(m_box_union.x, rect.x);
    const Int64 y0 = std::min<Int64>(m_box_union.y, rect.y);
    const Int64 x1 = std::max<Int64>(Int64{m_box_union.x} + m_box_union.width, Int64{rect.x} + rect.width);
    const Int64 y1 = std::max<Int64>(Int64{m_box_union.y} + m_box_union.height, Int64{rect.y} + rect.height);
    m_box_union = LayoutRect{SaturateToInt32(x0), SaturateToInt32(y0), SaturateToInt32(x1 - x0), SaturateToInt32(y1 - y0)};
    ++m_pending_boxes;
}

// ---- buffers --------------------------------------------------------------------------------------

FloatFilteringBuffer& FloatManager::CreateFilterBuffer() {
    if (m_nesting_level <= 0) return *m_current;
    // Nesting is bounded by the floats' own depth limit.
    KZR_LAYOUT_ASSERT(m_nesting_level <= Int32(Limits::kMaxNesting));
    while (m_stack.size() < size_t(m_nesting_level)) m_stack.push_back(std::make_unique<FloatFilteringBuffer>(*this));
    return *m_stack[size_t(m_nesting_level) - 1];
}

void FloatManager::CloseFilterLevel() {
    FlushPlacedFloats();
    // The page's buffer goes before the nested ones, from the outermost level inwards. The closed
    // buffers keep their recordings until DropBuffers, and PageDrawingRecords still counts them.
    m_closed.push_back(std::move(m_current));
    for (auto& buffer : m_stack) m_closed.push_back(std::move(buffer));
    m_stack.clear();
    m_current = std::make_unique<FloatFilteringBuffer>(*this);
}

UInt32 FloatManager::PageDrawingRecords() const {
    UInt64 total = 0;
    for (const auto& buffer : m_closed) total += buffer->DrawingRecordCount();
    for (const auto& buffer : m_stack) total += buffer->DrawingRecordCount();
    total += m_current->DrawingRecordCount();
    return UInt32(std::min<UInt64>(total, 0xFFFFFFFFu));
}

void FloatManager::RecordReferencePosition(Int32 kind, const LayoutRect& rect) {
    if (kind < 0 || kind >= 19) return;
    m_reference_rects[kind] = rect;
}

// Takes the horizontal extent from one reference box and the vertical from another: x 50 and width
// 400 from the first, y 70 and height 600 from the second give (50, 70, 400, 600). An index out of
// range falls back to box 0.
LayoutRect FloatManager::PageAreaRect(Int32 horizontal_area, Int32 vertical_area) const {
    const UInt32 h = ReferenceIndexOfHorizontalRange(horizontal_area);
    const UInt32 v = ReferenceIndexOfVerticalRange(vertical_area);
    const LayoutRect& hr = m_reference_rects[h < 19 ? h : 0];
    const LayoutRect& vr = m_reference_rects[v < 19 ? v : 0];
    return LayoutRect{hr.x, vr.y, hr.width, vr.height};
}

// Each free run becomes a rectangle with the full height of the area. An area without width gives
// an empty list.
std::vector<LayoutRect> FloatManager::FreeIntervals(const LayoutRect& area) {
    if (area.width <= 0) return {};
    std::vector<FloatRun> runs;
    FreeRunsOfRect(area, runs);
    std::vector<LayoutRect> out;
    out.reserve(runs.size());
    for (const FloatRun& run : runs) out.push_back(LayoutRect{run.x, area.y, run.length, area.height});
    return out;
}

void FloatManager::SaveState(PageFloatState& out) const {
    // What outlives a page start: the floats placed so far, then the ids
    // placed since the last flush.
    const std::vector<UInt32> placed = m_placed_table.Keys();
    // m_first marks where the placed ids end and the pending ones begin. Two placed ids and one
    // pending give m_first 2, m_second 1 and three items, which RestoreState splits again at
    // m_first.
    out.m_first = UInt32(placed.size());
    out.m_second = UInt32(m_pending_placed.size());
    out.m_items.assign(placed.begin(), placed.end());
    out.m_items.insert(out.m_items.end(), m_pending_placed.begin(), m_pending_placed.end());
    out.m_pending = m_pending_float;
}

void FloatManager::RestoreState(const PageFloatState& state, iMutableElement* pending_clone) {
    // The pending float comes from the caller's clone; the element recorded in the state is not
    // used.
    m_pending_float = pending_clone;
    const size_t placed = std::min<size_t>(state.m_first, state.m_items.size());
    m_placed_table.Clear();
    for (size_t i = 0; i < placed; ++i) m_placed_table.Insert(UInt32(state.m_items[i]), UInt32(state.m_items[i]));
    m_pending_placed.clear();
    for (size_t i = placed; i < state.m_items.size(); ++i) m_pending_placed.push_back(UInt32(state.m_items[i]));
}

void FloatManager::SetTracking(bool on) {
    if (on && !m_tracking) {
        m_tracking = true;
        ResetPage(&m_page_size);
        // Floats registered while tracking was off were not counted, so the page needs another
        // attempt. The flag makes NeedsPageRetry ask for it even with no saved registrations.
        m_flags |= eRelayout;
        return;
    }
    if (!on) m_tracking = false;
}

}  // namespace kzr::Layout
