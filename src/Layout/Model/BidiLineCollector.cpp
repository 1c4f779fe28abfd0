#include "Layout/Model/BidiLineCollector.h"

#include <algorithm>

#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SimpleSignal.h"

namespace kzr::Layout {

UInt32 TrailingSpaceCut(const std::vector<UInt16>& text) {
    size_t end = text.size();
    while (end > 0 && text[end - 1] == 0x20) --end;
    return static_cast<UInt32>(end);
}

BidiElementKind BidiKindOf(const iConstElement* element) noexcept {
    if (!element) return BidiElementKind::eOther;
    if ((element->GetTypeId() & TypeId::kMutableTextRun) == TypeId::kMutableTextRun) return BidiElementKind::eText;
    if (IsTabLikeSignal(element)) return BidiElementKind::eTab;
    if (IsLineEndingSignal(element)) return BidiElementKind::eLineEnd;
    return BidiElementKind::eOther;
}

namespace {

// A record's start and end lie within the text, with a byte offset per
// position recorded for both.
bool BidiRecordFits(const BidiParagraphEntry& entry, const BidiRunRecord& record) {
    const UInt64 end = UInt64(record.m_start) + record.m_length;
    return end <= entry.m_text.size() && end < entry.m_bytes.size();
}

UInt32 BidiBytesBetween(const BidiParagraphEntry& entry, UInt64 from, UInt64 to) {
    if (to <= from || to >= entry.m_bytes.size()) return 0;
    const UInt32 a = entry.m_bytes[from], b = entry.m_bytes[to];
    return b > a ? b - a : 0;
}

}  // namespace

BidiEmitPlan PlanLogicalOrder(const BidiParagraphEntry& entry, const std::vector<BidiElementInfo>& elements) {
    BidiEmitPlan plan;
    if (!elements.empty()) plan.m_handed_out = 0;
    const UInt32 cut = TrailingSpaceCut(entry.m_text);
    const std::vector<BidiRunRecord>& runs = entry.m_runs;
    for (UInt32 i = 0; i < elements.size(); ++i) {
        if (elements[i].m_kind != BidiElementKind::eText) {
            plan.m_steps.push_back({i});
            continue;
        }
        const auto found = std::lower_bound(runs.begin(), runs.end(), i, [](const BidiRunRecord& r, UInt32 index) {
            return r.m_element_index < index;
        });
        if (found == runs.end() || found->m_element_index != i || !BidiRecordFits(entry, *found)) continue;
        const UInt64 s = found->m_start, e = s + found->m_length;
        if (s >= cut) continue;
        const UInt32 bytes = BidiBytesBetween(entry, s, e);
        if (found->m_byte_offset == 0 && bytes == elements[i].m_text_bytes) {
            plan.m_steps.push_back({i});
            continue;
        }
        plan.m_steps.push_back({i, true, found->m_byte_offset, BidiBytesBetween(entry, s, std::min<UInt64>(e, cut))});
    }
    return plan;
}

BidiEmitPlan PlanVisualOrder(const BidiParagraphEntry& entry, const std::vector<BidiElementInfo>& elements,
                             const std::vector<BidiVisualRun>& runs, bool force) {
    BidiEmitPlan plan;
    const UInt32 cut = TrailingSpaceCut(entry.m_text);
    const std::vector<BidiRunRecord>& records = entry.m_runs;
    const size_t count = elements.size();
    std::vector<BidiEmitStep> list;
    for (const BidiVisualRun& run : runs) {
        list.clear();
        const UInt64 S = run.m_start, L = run.m_length;
        if (S + L > entry.m_text.size()) continue;  // not this entry's text
        // The last record starting at or before S.
        auto after = std::upper_bound(records.begin(), records.end(), S,
                                      [](UInt64 start, const BidiRunRecord& r) { return start < r.m_start; });
        size_t r = after == records.begin() ? records.size() : size_t(after - records.begin()) - 1;
        UInt64 i = 0;
        UInt64 d = 0, db = 0;
        if (r < records.size()) {
            if (S != 0) i = records[r].m_element_index;
            d = S - records[r].m_start;
            db = BidiBytesBetween(entry, records[r].m_start, S);
        }
        bool open_piece = false;
        if (L != 0) {
            UInt64 c = 0;
            for (; c < L && i < count; ++i) {
                const BidiElementInfo& element = elements[i];
                if (element.m_kind == BidiElementKind::eText) {
                    if (r >= records.size() || records[r].m_element_index != i || !BidiRecordFits(entry, records[r]))
                        continue;
                    const UInt64 remaining = records[r].m_length > d ? records[r].m_length - d : 0;
                    const UInt64 take = std::min(remaining, L - c);
                    const UInt64 p = S + c;
                    if (p < cut) {
                        const UInt64 offset = UInt64(records[r].m_byte_offset) + db;
                        list.push_back({UInt32(i), true, UInt32(std::min<UInt64>(offset, 0xFFFFFFFFu)),
                                        BidiBytesBetween(entry, p, std::min<UInt64>(p + take, cut)), run.m_direction != 0});
                    }
                    c += take;
                    open_piece = take < remaining;
                    ++r;
                    d = db = 0;
                    if (open_piece) break;
                } else if (element.m_kind == BidiElementKind::eTab) {
                    c += 1;
                    ++r;
                    list.push_back({UInt32(i)});
                } else if (element.m_kind == BidiElementKind::eLineEnd) {
                    plan.m_held_line_end = Int64(i);
                } else {
                    list.push_back({UInt32(i)});
                }
            }
        }
        if (!open_piece) {
            for (; i < count; ++i) {
                const BidiElementKind kind = elements[i].m_kind;
                if (kind == BidiElementKind::eText || kind == BidiElementKind::eTab) break;
                if (kind == BidiElementKind::eLineEnd)
                    plan.m_held_line_end = Int64(i);
                else
                    list.push_back({UInt32(i)});
            }
        }
        const bool lone_tab = L == 1 && entry.m_text[S] == 0x09 && force;
        if (run.m_direction != 0 || lone_tab) std::reverse(list.begin(), list.end());
        if (plan.m_handed_out < 0 && !list.empty()) plan.m_handed_out = list.front().m_element;
        plan.m_steps.insert(plan.m_steps.end(), list.begin(), list.end());
    }
    return plan;
}

BidiLineCollector::BidiLineCollector() = default;
BidiLineCollector::~BidiLineCollector() { ReleaseEntries(false); }

BidiParagraphEntry& BidiLineCollector::CurrentEntry() {
    if (m_entries.empty()) m_entries.emplace_back();
    return m_entries.back();
}

void BidiLineCollector::AddSegmentBreak() {
    BidiParagraphEntry& entry = CurrentEntry();
    const UInt32 at = static_cast<UInt32>(entry.m_text.size());
    const UInt32 element = entry.m_elements.empty() ? 0 : static_cast<UInt32>(entry.m_elements.size() - 1);
    entry.m_runs.push_back({at, 1, element, 0, 0});
    entry.m_marks.push_back({0, at});
    entry.m_text.push_back(0x09);
    // The tab is a signal: it adds no bytes of any run's text.
    entry.m_bytes.push_back(entry.m_bytes.back());
}

void BidiLineCollector::ReleaseEntries(bool keep) {
    if (!keep) {
        for (BidiParagraphEntry& entry : m_entries) {
            for (iMutableElement*& element : entry.m_elements) {
                if (element && element->IsValid()) element->DestroySelf();
                element = nullptr;
            }
        }
    }
    m_entries.clear();
}

}  // namespace kzr::Layout
