#pragma once
// kzr::Layout::ListCounter and TrackedChangesListCounter: one renumbering
// pass of a list keeps a running number per level and writes each item's
// label. Numbers saturate at the int32 bounds instead of wrapping, and a
// label stops at Limits::kMaxLabelLength bytes (on a character boundary), so
// a hostile numbering start or template cannot overflow or grow without end.
#include <string>
#include <vector>

#include "Common/Types.h"

namespace kzr::Layout {

class SimpleParagraph;
class SimpleListItemInfo;

struct ListCounterEntry {
    Int32 m_value = 0;
    bool m_started = false;
};

class ListCounter {
public:
    virtual ~ListCounter() = default;
    // Counts the paragraph's own item; the list id is not looked at.
    virtual void Count(SimpleParagraph* paragraph, Int32 list_id);
    // Counts it and replaces its label; the previous label is emptied.
    virtual void CountAndLabel(SimpleParagraph* paragraph, Int32 list_id);

    // Counts one item info with these entries.
    void CountItem(const SimpleListItemInfo& item);
    const std::vector<ListCounterEntry>& GetEntries() const { return m_entries; }

    // The label of item from entries, using at most `usable` of them.
    static std::string BuildLabel(const SimpleListItemInfo& item, const std::vector<ListCounterEntry>& entries,
                                  UInt32 usable);

protected:
    std::vector<ListCounterEntry> m_entries;
};

// Counts the numbering with the tracked changes in the base part and the
// numbering without them in m_base, and marks each label new, gone or
// changed. A tracked property change holds no earlier membership yet: an
// item counts as a member before the change as it is now.
class TrackedChangesListCounter final : public ListCounter {
public:
    void Count(SimpleParagraph* paragraph, Int32 list_id) override;
    void CountAndLabel(SimpleParagraph* paragraph, Int32 list_id) override;

private:
    ListCounter m_base;
};

// Appends text to label without passing Limits::kMaxLabelLength bytes; a
// cut never splits a UTF-8 sequence.
void AppendCappedLabel(std::string& label, const std::string& text);

}  // namespace kzr::Layout
