#include "Layout/Style/ListCounters.h"

#include <climits>

#include "Layout/LayoutLimits.h"
#include "Layout/Model/NumberToWords.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Style/SimpleListItemInfo.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/SimpleParagraphStyle.h"

namespace kzr::Layout {

void AppendCappedLabel(std::string& label, const std::string& text) {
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
    while (m_entries.size() < n)
        m_entries.push_back({style->GetLevel(static_cast<UInt32>(m_entries.size())).GetNumberingStart(), false});
    if (level < 0 || static_cast<UInt32>(level) >= n) return;
    const UInt32 at = static_cast<UInt32>(level);
    if (item.GetRestartNumbering()) m_entries[at] = {style->GetLevel(at).GetNumberingStart(), false};
    ListCounterEntry& entry = m_entries[at];
    // A hostile numbering start or a long list stays at the bound, never wraps.
    if (entry.m_started && entry.m_value < INT32_MAX) ++entry.m_value;
    entry.m_started = true;
    for (UInt32 k = 0; k < n; ++k) {
        if (k < at) {
            m_entries[k].m_started = true;
        } else if (k > at && style->GetLevel(k).GetRestartLevel() >= level) {
            m_entries[k] = {style->GetLevel(k).GetNumberingStart(), false};
        }
    }
}

void ListCounter::Count(SimpleParagraph* paragraph, Int32) {
    if (const SimpleListItemInfo* item = paragraph ? paragraph->GetListItemInfo() : nullptr) CountItem(*item);
}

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
        if (r >= 0 && static_cast<UInt32>(r) < usable && r <= level && static_cast<UInt32>(r) < entries.size() &&
            static_cast<UInt32>(r) < style->GetLevelCount() && style->GetLevel(static_cast<UInt32>(r)).IsOrdered()) {
            UInt8 format = style->GetLevel(static_cast<UInt32>(r)).GetNumberFormat();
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
    const UInt32 usable = std::min<UInt32>(static_cast<UInt32>(m_entries.size()),
                                           static_cast<UInt32>(std::max(item->GetLevel(), 0)) + 1);
    item->SetLabel(BuildLabel(*item, m_entries, usable));
    item->SetPreviousLabel({});
    item->SetLabelChange(ListLabelChange::eNone);
}

}  // namespace kzr::Layout
