#include "Layout/Paginate/PaginationStateRecord.h"

#include "Common/Exception.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Model/MutableElementGroup.h"
#include "Layout/Model/MutableParagraph.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/PaginationContext.h"

namespace kzr::Layout {

namespace {
// Beyond this many pages the cache refuses to grow.
constexpr size_t kMaxCachedPages = 0x1FFFFE00u;
}  // namespace

size_t PageNumToCacheIndex(UInt32 page_num) {
    if (page_num == 0)
        Common::ReportText<Common::Exception>(KZR_SITE("page_num > 0", "PageNumToCacheIndex"),
                                              "Page numbers start from 1", 0);
    return size_t{page_num} - 1;
}

const iConstElement* SourceNodeOf(const iConstElement* element) {
    if (element == nullptr) return nullptr;
    if (!element->IsMutable()) return element;
    if (element->IsKind(TypeId::kMutableSection)) return WorkingSectionNode(element);
    if (element->IsKind(TypeId::kMutableParagraph))
        return static_cast<const MutableParagraph*>(element)->GetSource();
    return nullptr;
}

bool UnlinkSourceFromChain(iMutableElement* start, const iConstElement* changed) {
    // Past the working prefix the chain is the document itself, which holds
    // no stale copy.
    iMutableElement* q = start;
    for (UInt64 steps = 0; q != nullptr && q->IsValid() && steps < Limits::kMaxElements; ++steps) {
        const iConstElement* next = q->NextElement();
        if (next == nullptr) return false;
        if (SourceNodeOf(next) == changed) {
            const iConstElement* own = SourceNodeOf(q);
            // Without a source of its own, q goes on with the changed node.
            const iConstElement* successor = own != nullptr ? own->Next() : changed;
            q->SetSibling(const_cast<iConstElement*>(successor));
            return true;
        }
        q = const_cast<iConstElement*>(next)->TryMutable();
    }
    return false;
}

PaginationStateRecord::PaginationStateRecord(PaginationContext* context) : m_context(context) {}

PaginationStateRecord::~PaginationStateRecord() { Reset(); }

void PaginationStateRecord::Reset() {
    while (!m_records_per_page.empty()) m_records_per_page.pop_back();
    m_reached_end = false;
}

const PageStartState& PaginationStateRecord::Get(UInt32 page_num) const {
    size_t page_ndx = PageNumToCacheIndex(page_num);
    if (page_ndx >= m_records_per_page.size())
        Common::ReportText<Common::Exception>(KZR_SITE("page_ndx < m_records_per_page.size()", "Get"),
                                              "Requesting the page beyond cache limits", 0);
    if (!m_records_per_page[page_ndx])
        Common::ReportText<Common::Exception>(KZR_SITE("m_records_per_page[page_ndx]", "Get"),
                                              "Requesting empty page from cache", 0);
    return *m_records_per_page[page_ndx];
}

void PaginationStateRecord::StorePage(UInt32 page_num, iMutableElement* section, const PageFloatState* floats,
                                      iMutableElement* footnotes) {
    size_t index = PageNumToCacheIndex(page_num);
    if (section == nullptr) {
        while (m_records_per_page.size() > index) m_records_per_page.pop_back();
        m_reached_end = true;
        return;
    }
    if (index >= kMaxCachedPages)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(size <= max_size)", "StorePage"),
                                                     "required buffer exceeds maximum size", 0);
    if (index >= m_records_per_page.size()) {
        m_records_per_page.resize(index + 1);
        m_reached_end = false;
    }
    auto record = std::make_unique<PageStartState>();
    if (m_context != nullptr) {
        record->m_section = CloneMutablePart(section, *m_context);
        record->m_pagination_state.Assign(m_context->Core().m_pagination_state);
        if (floats != nullptr && floats->m_pending != nullptr)
            record->m_float_element = CloneMutablePart(floats->m_pending, *m_context);
        if (footnotes != nullptr) record->m_footnotes = CloneMutablePart(footnotes, *m_context);
    }
    if (floats != nullptr) {
        record->m_float_first = floats->m_first;
        record->m_float_second = floats->m_second;
        record->m_float_items = floats->m_items;
    }
    m_records_per_page[index] = std::move(record);
}

void PaginationStateRecord::KeepRecordsAlive() {
    for (const auto& record : m_records_per_page) {
        if (!record) continue;
        MarkChainAlive(record->m_section);
        MarkChainAlive(record->m_float_element);
        MarkChainAlive(record->m_footnotes);
    }
}

namespace {

// What a record's section goes on with: its body group's first child.
struct RecordBodyStart {
    bool m_readable = false;          // a working section with a body group
    iMutableElement* m_first = nullptr;  // null: the body is the document's own content
};

RecordBodyStart RecordBodyOf(iMutableElement* section) {
    RecordBodyStart start;
    MutableElementGroup* body = WorkingSectionBody(section);
    if (body == nullptr) return start;
    start.m_readable = true;
    iConstElement* first = body->Children();
    if (first != nullptr && first->IsMutable()) start.m_first = first->TryMutable();
    return start;
}

}  // namespace

void PaginationStateRecord::OnElementChanged(iConstElement* element) {
    if (element == nullptr) return;
    const ElementTypeId kind = element->GetTypeId();
    if ((kind & 0xA000) != 0) {
        for (auto& record : m_records_per_page) {
            if (!record) continue;
            // A section whose body cannot be read can hold a copy of the
            // node anywhere: it goes. A body still on the document's own
            // content holds no copy.
            const RecordBodyStart body = RecordBodyOf(record->m_section);
            if (!body.m_readable) {
                record.reset();
                continue;
            }
            // The carried footnotes are copies too.
            if (record->m_footnotes != nullptr) {
                if (SourceNodeOf(record->m_footnotes) == element) {
                    record.reset();
                    continue;
                }
                UnlinkSourceFromChain(record->m_footnotes, element);
            }
            if (body.m_first == nullptr) continue;
            const iConstElement* source = SourceNodeOf(body.m_first);
            if (source == nullptr || source == element)
                record.reset();
            else
                UnlinkSourceFromChain(body.m_first, element);
        }
        return;
    }
    if ((kind & 0x400000) != 0) {
        for (auto& record : m_records_per_page) {
            if (!record) continue;
            const iConstElement* source = SourceNodeOf(record->m_section);
            if (source == nullptr || source == element)
                record.reset();
            else
                UnlinkSourceFromChain(record->m_section, element);
        }
        return;
    }
    // Any other node (a text run, an image, a box) may sit inside the
    // working copies a record holds, where no link can be repaired: the
    // records go, which costs a rewind its cached pages but never continues
    // from a stale copy.
    for (auto& record : m_records_per_page) record.reset();
}

void PaginationStateRecord::DropPage(UInt32 page_num) {
    const size_t index = PageNumToCacheIndex(page_num);
    if (size_t{page_num} >= m_records_per_page.size()) {
        m_reached_end = false;
        return;
    }
    (void)index;
    m_records_per_page[page_num].reset();
}

void PaginationStateRecord::NodeChanged(iContentNode* node) {
    OnElementChanged(node != nullptr ? static_cast<iConstElement*>(node) : nullptr);
}

}  // namespace kzr::Layout
