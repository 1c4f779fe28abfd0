#pragma once
// kzr::Layout::FootnoteStartCallback: placed where a note's content starts,
// it makes that note's number current.
#include "Common/Types.h"
#include "Layout/Model/WorkingElements.h"

namespace kzr::Layout {

class FootnoteStartCallback final : public iContentPlacementCallback {
public:
    explicit FootnoteStartCallback(Int32 note_number) : m_note_number(note_number) {}
    // Counts a placement, makes the note current, reports a zero-size result.
    void Place(PaginationContext* context, iConstElement* next, ResultBox& result) override;
    Int32 NoteNumber() const noexcept { return m_note_number; }

private:
    Int32 m_note_number;
};

}  // namespace kzr::Layout
