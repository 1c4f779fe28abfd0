#pragma once
// kzr::Layout::FootnoteCollector: a handler that draws nothing and keeps
// the note references met in content replayed into it (nested runs of
// floating content included), with whether any of that content obstructs.
// kzr::Layout::FootnoteStartCallback: placed where a note's content starts,
// it makes that note's number current.
#include <utility>
#include <vector>

#include "Common/Types.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Model/WorkingElements.h"

namespace kzr::Layout {

class FootnoteCollector final : public NullContentStream {
public:
    // References kept at most; more raise StorageCapacityException.
    static constexpr size_t kMaxEntries = 0x0FFFFF00u;

    void AddAttachedElements(iFloatingContentInserter* inserter, ElementSpan els) override;
    void AddReference(iContentNode* object, Int32 value) override;

    const std::vector<std::pair<iContentNode*, Int32>>& Entries() const noexcept { return m_entries; }
    bool Flag() const noexcept { return m_flag; }

private:
    std::vector<std::pair<iContentNode*, Int32>> m_entries;
    bool m_flag = false;
};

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
