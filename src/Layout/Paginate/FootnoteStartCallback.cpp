/*
 * Makes a note's number current in the pagination state when it is placed, and marks the result as
 * zero-size content even without a context.
 */
#include "Layout/Paginate/FootnoteStartCallback.h"

#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"

namespace kzr::Layout {

void FootnoteStartCallback::Place(PaginationContext* context, iConstElement*, ResultBox& result) {
    if (context != nullptr) {
        PaginationState& state = context->Core().m_pagination_state;
        ++state.m_counters[0];
        state.m_footnote_counter = m_note_number;
    }
    result.m_flags = ResultBox::ZeroSizeContent;
}

}  // namespace kzr::Layout
