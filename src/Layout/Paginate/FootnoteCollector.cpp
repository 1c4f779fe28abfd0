/*
 * Keeps the note references and the obstruction mark met in replayed content, and makes a note's
 * number current in the pagination state when its content is placed.
 */
#include "Layout/Paginate/FootnoteCollector.h"

#include "Common/Exception.h"
#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

void FootnoteCollector::AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) {
    AddElements(els);
    // Once one inserter obstructs, later ones cannot clear the flag.
    if (inserter != nullptr) m_flag = m_flag || inserter->IsObstruction();
}

void FootnoteCollector::AddReference(iContentNode* object, Int32 value) {
    // Tested before the append, so the list never grows past kMaxEntries.
    if (m_entries.size() >= kMaxEntries)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(size <= max_size)", KZR_FUNCTION),
                                                     "required buffer exceeds maximum size", 0);
    m_entries.emplace_back(object, value);
}

void FootnoteStartCallback::Place(PaginationContext* context, iConstElement*, ResultBox& result) {
    if (context != nullptr) {
        PaginationState& state = context->Core().m_pagination_state;
        ++state.m_counters[0];
        state.m_footnote_counter = m_note_number;
    }
    result.m_flags = ResultBox::ZeroSizeContent;
}

}  // namespace kzr::Layout
