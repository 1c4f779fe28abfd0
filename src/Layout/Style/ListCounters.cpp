/*
 * Counts list items per level and builds their label text. A counter keeps one entry per level,
 * and CountAndLabel counts the paragraph before it labels it, so the label shows the item's own
 * number. The tracked-changes counter runs two sets of entries: m_base numbers the list as it was
 * before the changes, its own entries number it as it is after them. Comparing the labels from
 * both sets tells whether an item was added, removed or renumbered.
 */
#include "Layout/Style/ListCounters.h"

#include <climits>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/NumberToWords.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

namespace {

// Entries from level 0 to the item's own level, as far as they exist: level 2 allows three, and a
// negative level counts as 0.
UInt32 UsableEntries(const std::vector<ListCounterEntry>& entries, Int32 level) {
    return std::min<UInt32>(static_cast<UInt32>(entries.size()), static_cast<UInt32>(std::max(level, 0)) + 1);
}

}  // namespace

void AppendCappedLabel(std::string& label, const std::string& text) {
    // Also keeps the subtraction below from wrapping, as both sizes are unsigned.
    if (label.size() >= Limits::kMaxLabelLength) return;
    size_t take = std::min<size_t>(text.size(), Limits::kMaxLabelLength - label.size());
    // Back off continuation bytes so that a cut keeps whole characters.
    if (take < text.size())
        while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
    label.append(text, 0, take);
}

void ListCounter::CountItem(const SimpleListItemInfo& item) {
    const iListStyle* style = item.GetListStyleHandle().ListStyle();
    if (!style) return;
    const UInt32 n = std::min<UInt32>(style->GetLevelCount(), Limits::kMaxListLevels);
    const Int32 level = item.GetLevel();
    // Adds entries only for levels not yet present. Existing ones keep their count when another
    // style with the same or fewer levels comes along.
    while (m_entries.size() < n)
        m_entries.push_back({style->GetLevel(static_cast<UInt32>(m_entries.size())).GetNumberingStart(), false});
    // A level outside the style's range is not counted, though the entries have been filled by
    // now.
    if (level < 0 || static_cast<UInt32>(level) >= n) return;
    const UInt32 at = static_cast<UInt32>(level);
    // Clears the started flag too, so the step below leaves the value at the numbering start.
    if (item.GetRestartNumbering()) m_entries[at] = {style->GetLevel(at).GetNumberingStart(), false};
    ListCounterEntry& entry = m_entries[at];
    // A hostile numbering start or a long list stays at the bound, never wraps.
    if (entry.m_started && entry.m_value < INT32_MAX) ++entry.m_value;
    entry.m_started = true;
    for (UInt32 k = 0; k < n; ++k) {
        if (k < at) {
            // Levels above a counted item are taken as used. If a list opens with a level 1 item,
            // level 0 shows 1 in its label and the next level 0 item gets 2.
            m_entries[k].m_started = true;
        } else if (k > at && style->GetLevel(k).GetRestartLevel() >= level) {
            // A deeper level starts again only if its restart level is at or below the counted one
            // in depth. With restart level 0, level 2 is reset by an item at level 0 but not by
            // one at level 1.
            m_entries[k] = {style->GetLevel(k).GetNumberingStart(), false};
        }
    }
}

void ListCounter::Count(SimpleParagraph* paragraph, Int32) {
    if (const SimpleListItemInfo* item = paragraph ? paragraph->GetListItemInfo() : nullptr) CountItem(*item);
}

// Takes the entries as an argument so that the tracked-changes counter can label from either of
// its two sets.
std::string ListCounter::BuildLabel(const SimpleListItemInfo& item, const std::vector<ListCounterEntry>& entries,
                                    UInt32 usable) {
    std::string label;
    const iListStyle* style = item.GetListStyleHandle().ListStyle();
    const iListStyle::iLevel* own = item.GetLevelDefinition();
    if (!style || !own) return label;
    std::string locale;
    if (const SimpleParagraph* owner = item.GetOwner())
        if (const iTextStyle* text_style = owner->GetStyleHandle().AnyTextStyle()) {
            const StringRef l = text_style->GetLocale();
            locale.assign(l.data(), l.size());
        }
    const Int32 level = item.GetLevel();
    const bool legal = own->GetLegalNumFormat();
    UInt32 count = 0;
    const ListFormatPart* parts = own->GetFormatParts(count);
    for (UInt32 i = 0; i < count && label.size() < Limits::kMaxLabelLength; ++i) {
        const Int32 r = parts[i].m_level_reference;
        // Each part is an optional number followed by its text. Parts {0, "."} and {1, ")"} with
        // decimal values 2 and 3 give "2.3)". A reference that is negative, deeper than the item,
        // out of range or to an unordered level gives no number, but its text is still added.
        if (r >= 0 && static_cast<UInt32>(r) < usable && r <= level && static_cast<UInt32>(r) < entries.size() &&
            static_cast<UInt32>(r) < style->GetLevelCount() && style->GetLevel(static_cast<UInt32>(r)).IsOrdered()) {
            UInt8 format = style->GetLevel(static_cast<UInt32>(r)).GetNumberFormat();
            // Legal numbering shows referenced levels as decimals, so a 4 written as iv turns into
            // 4; the decimal-zero format is kept.
            if (legal && format != kListFormatDecimalZero) format = kListFormatDecimal;
            AppendCappedLabel(label, NumberToWords(entries[static_cast<UInt32>(r)].m_value, format, locale));
        }
        AppendCappedLabel(label, parts[i].m_text);
    }
    return label;
}

void ListCounter::CountAndLabel(SimpleParagraph* paragraph, Int32 list_id) {
    SimpleListItemInfo* item = paragraph ? paragraph->GetListItemInfo() : nullptr;
    if (!item) return;
    Count(paragraph, list_id);
    item->SetLabel(BuildLabel(*item, m_entries, UsableEntries(m_entries, item->GetLevel())));
    // Clears what an earlier tracked layout may have left on the item.
    item->SetPreviousLabel({});
    item->SetLabelChange(ListLabelChange::eNone);
}

namespace {

// The kind of the insertion, deletion or move marked on the paragraph; 0
// for none.
UInt8 MarkKind(const SimpleParagraph& paragraph) {
    const SimpleTrackChangesManager* manager = TrackChangesManagerOf(paragraph);
    const iTrackedChange* mark = manager ? manager->GetVisibleChange(&paragraph) : nullptr;
    return mark ? mark->GetChangeKind() : UInt8{e_change_none};
}

// has_change with no previous means that the change holds no earlier list membership.
struct ListCounterChange {
    bool has_change = false;
    SimpleListItemInfo* previous = nullptr;  // the membership before the change
};

ListCounterChange PropertyChangeOf(const SimpleParagraph& paragraph) {
    const SimpleTrackChangesManager* manager = TrackChangesManagerOf(paragraph);
    const iTrackedChange* change = manager ? manager->GetPropertyChange(&paragraph) : nullptr;
    ListCounterChange out;
    out.has_change = change != nullptr;
    // A null change passes through the cast as null. The const is dropped because CountAndLabel
    // writes the label to the old membership when the paragraph has left its list.
    if (const auto* props = dynamic_cast<const ModifiedProps*>(change))
        out.previous = const_cast<SimpleListItemInfo*>(props->GetPreviousListItemInfo());
    return out;
}

}  // namespace

// An insertion, deletion or move decides before a property change is looked at. Inserted
// paragraphs advance only the current numbers, deleted ones only the base numbers.
void TrackedChangesListCounter::Count(SimpleParagraph* paragraph, Int32 list_id) {
    if (!paragraph) return;
    const SimpleListItemInfo* own = paragraph->GetListItemInfo();
    const ListCounterChange change = PropertyChangeOf(*paragraph);
    const SimpleListItemInfo* item = own ? own : change.previous;
    if (!item) return;
    switch (MarkKind(*paragraph)) {
    case e_change_insertion:
    case e_change_moved_here:
        CountItem(*item);
        return;
    case e_change_deletion:
    case e_change_moved_away:
        m_base.CountItem(*item);
        return;
    default:
        break;
    }
    if (!change.has_change) {
        // An untouched paragraph advances both sets, so their labels differ only where a change
        // came before it.
        m_base.CountItem(*item);
        CountItem(*item);
        return;
    }
    // Before the change the paragraph counted with its old membership.
    if (change.previous && change.previous->GetListId() == list_id) m_base.CountItem(*change.previous);
    // The old and new membership may belong to different lists. For a paragraph moved from list 5
    // to list 7, the call for list 5 advances the base numbers and the call for list 7 the current
    // ones.
    if (own && own->GetListId() == list_id) CountItem(*own);
}

void TrackedChangesListCounter::CountAndLabel(SimpleParagraph* paragraph, Int32 list_id) {
    if (!paragraph) return;
    SimpleListItemInfo* own = paragraph->GetListItemInfo();
    const ListCounterChange change = PropertyChangeOf(*paragraph);
    SimpleListItemInfo* item = own ? own : change.previous;
    if (!item) return;
    // The base label uses the old membership where there is one, since its style and level may
    // differ from the present ones.
    const SimpleListItemInfo& before = change.previous ? *change.previous : *item;
    Count(paragraph, list_id);
    const std::string base =
        BuildLabel(before, m_base.GetEntries(), UsableEntries(m_base.GetEntries(), item->GetLevel()));
    const std::string current = BuildLabel(*item, m_entries, UsableEntries(m_entries, item->GetLevel()));
    // A paragraph no longer in a list has no current number of its own and shows the one it had.
    item->SetLabel(own ? current : base);
    item->SetPreviousLabel({});
    item->SetLabelChange(ListLabelChange::eNone);
    switch (MarkKind(*paragraph)) {
    case e_change_insertion:
    case e_change_moved_here:
        item->SetLabelChange(ListLabelChange::eInserted);
        return;
    case e_change_deletion:
    case e_change_moved_away:
        // A deleted item was counted in the base set only, so its label has to come from there.
        item->SetLabel(base);
        item->SetLabelChange(ListLabelChange::eDeleted);
        return;
    default:
        break;
    }
    // Has a list now but had none before the change, so the label is new. The next branch is the
    // reverse: the paragraph left its list.
    if (change.has_change && own && !change.previous) {
        item->SetLabelChange(ListLabelChange::eInserted);
    } else if (change.has_change && !own && change.previous) {
        item->SetLabelChange(ListLabelChange::eDeleted);
    } else if (base != current) {
        // The item stayed but its label changed. After a deleted second item, the old "3." becomes
        // the previous label beside the new "2.".
        item->SetPreviousLabel(base);
    }
}

}  // namespace kzr::Layout
