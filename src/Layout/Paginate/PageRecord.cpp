/*
 * Saves the placement state of a pagination context and puts it back, so that placing can resume
 * from an earlier point. Take copies position, counters, floats, texts and section description,
 * and clones the core's root elements; RestorePageRecord writes them back and clones the elements
 * once more. A record enters itself in its core's list of live records when it is attached and
 * leaves it when destroyed or moved to another core. Take must have run before a restore has
 * anything meaningful to put back.
 */
#include "Layout/Paginate/PageRecord.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

namespace {

// The result-box array refuses to grow past this many boxes.
constexpr size_t kMaxPageRecordBoxes = 38347885;
// The pending-element list refuses to grow past this many entries.
constexpr size_t kMaxPageRecordPending = 0x1FFFFE00u;

}  // namespace

// Box and margins are compared number by number, so entries for the same object that differ in one
// margin are unequal.
bool FloatRecordEntry::operator==(const FloatRecordEntry& o) const noexcept {
    return m_object == o.m_object && std::equal(m_box, m_box + 4, o.m_box) &&
           std::equal(m_margins, m_margins + 4, o.m_margins) && m_value == o.m_value && m_flag == o.m_flag;
}

// The limit is tested before the entry is added, so a full list is reported and not grown.
void FloatRecord::Append(const FloatRecordEntry& entry) {
    if (m_entries.size() >= kMaxEntries)
        Common::ReportText<Common::BadAllocException>(
            KZR_SITE("(new_size <= max_size)", KZR_FUNCTION),
            "new_size is over the maximum capacity of AlignedBuffer.", 0);
    m_entries.push_back(entry);
}

void FloatRecordVector::Clear() {
    while (!m_records.empty()) m_records.pop_back();
}

void FloatRecordVector::Assign(const FloatRecordVector& other) {
    // Without this test, assigning a vector to itself would clear the source before it was copied.
    if (&other == this) return;
    Clear();
    m_records.reserve(other.m_records.size());
    for (const FloatRecord& record : other.m_records) m_records.push_back(record);
}

// Takes the record out of the core's list so that no dangling pointer stays there. This reads the
// core, so m_core must still be valid or null at this point.
PageRecord::~PageRecord() {
    if (m_core == nullptr) return;
    auto& live = m_core->m_page_records;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Attaching to the same core again does nothing, which keeps the record in the list once however
// often Take runs. For a different core, the old list is left first.
void PageRecord::Attach(PaginationContextCore& core) {
    if (m_core == &core) return;
    if (m_core != nullptr) {
        auto& live = m_core->m_page_records;
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    m_core = &core;
    core.m_page_records.push_back(this);
}

// Covers the copies of the latest Take only, since each Take replaces the list.
void PageRecord::KeepCopiesAlive() const {
    for (iMutableElement* copy : m_pending) MarkChainAlive(copy);
}

void PageRecord::Take(const PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    Attach(core);
    m_available = context.m_available;
    m_x = context.m_x;
    m_y = context.m_y;
    m_column_shortening = core.m_column_shortening;
    m_state_flag = core.m_state_flag;
    m_last_section = core.m_last_section;
    m_state.Assign(core.m_pagination_state);
    // Copies of an earlier take are left to the sweep.
    m_pending.assign(core.m_roots.size(), nullptr);
    // Slot i belongs to root i. A missing or invalid root leaves null in its slot, so three roots
    // with an invalid second one give copy, null, copy. Clones are needed because a restore
    // destroys the core's own roots.
    for (size_t i = 0; i < core.m_roots.size(); ++i) {
        iMutableElement* root = core.m_roots[i];
        if (root != nullptr && root->IsValid())
            m_pending[i] = CloneMutablePart(root, const_cast<PaginationContext&>(context));
    }
    m_floats.Assign(core.m_float_records);
    // Only the number of result boxes is recorded, not what they contain.
    m_result_boxes = core.m_result_box_depth;
    m_texts = core.m_snapshot_texts;
    m_section_description = core.m_section_description;
}

void RestorePageRecord(PageRecord& record, PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    context.m_available = record.m_available;
    context.m_x = record.m_x;
    context.m_y = record.m_y;
    core.m_column_shortening = record.m_column_shortening;
    // While a header or footer is being placed, the pagination counters keep the values they have
    // reached; the rest of the record is restored all the same.
    if (((context.m_flags[0] | context.m_flags[1]) & PaginationContext::eHeaderFooter) == 0)
        core.m_pagination_state.Assign(record.m_state);
    core.m_state_flag = record.m_state_flag;

    // Fresh copies of the record's elements replace the core's; the record
    // keeps its own for the next restore.
    if (record.m_pending.size() > kMaxPageRecordPending)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(size <= max_size)", KZR_FUNCTION),
                                                     "required buffer exceeds maximum size", 0);
    // The current roots are destroyed before their list is overwritten, as the list entries are
    // what this loop reaches them by. The size check above comes first, so a record that is too
    // large is reported with the roots still intact.
    for (iMutableElement* element : core.m_roots)
        if (element != nullptr && element->IsValid()) element->DestroySelf();
    core.m_roots.assign(record.m_pending.size(), nullptr);
    // Cloning keeps the slot order of the record, and an invalid copy leaves its slot null.
    for (size_t i = 0; i < record.m_pending.size(); ++i) {
        iMutableElement* copy = record.m_pending[i];
        if (copy != nullptr && copy->IsValid()) core.m_roots[i] = CloneMutablePart(copy, context);
    }

    core.m_float_records.Assign(record.m_floats);

    // A negative depth counts as 0. Boxes are then dropped from or added to the end: with 3
    // recorded, 5 boxes lose the last two and 2 boxes gain a new one. Boxes that remain keep their
    // present contents.
    const size_t count = size_t(std::max(0, record.m_result_boxes));
    if (count > kMaxPageRecordBoxes)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(size <= max_size)", KZR_FUNCTION),
                                                     "required buffer exceeds maximum size", 0);
    while (core.m_result_boxes.size() > count) core.m_result_boxes.pop_back();
    while (core.m_result_boxes.size() < count) core.m_result_boxes.push_back(std::make_unique<ResultBox>());
    core.m_result_box_depth = Int32(count);

    core.m_snapshot_texts.swap(record.m_texts);
    core.m_section_description.CopyFrom(record.m_section_description);
    core.m_section_description = record.m_section_description;
    core.m_last_section = record.m_last_section;
}

}  // namespace kzr::Layout
