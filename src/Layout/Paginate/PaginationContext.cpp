#include "Layout/Paginate/PaginationContext.h"

#include <algorithm>
#include <cmath>

#include "FontSupport/iFontProvider.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

namespace {

void CheckRefKind(UInt8 kind, const char* function) {
    if (kind == 0)
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("(ref_type != InternalRefPos::eInternalRefPosInvalid)", function),
            "ref_type != InternalRefPos::eInternalRefPosInvalid", 0);
    if (kind >= static_cast<UInt8>(InternalRefPos::eNumValues))
        Common::ReportText<LayoutAssertException>(KZR_SITE("(ref_type < InternalRefPos::eNumValues)", function),
                                                  "ref_type < InternalRefPos::eNumValues", 0);
}

// The section page table never holds more than this many entries.
constexpr size_t kMaxSectionPages = 0x3FFFFC00u;

}  // namespace

// FlagMap ---------------------------------------------------------------------------

namespace {
size_t NextPow2(size_t v) {
    size_t p = 1;
    while (p < v) p <<= 1;
    return p;
}
}  // namespace

FlagMap::FlagMap(UInt32 entries) { m_slots.resize(entries == 0 ? 0 : NextPow2(2 * size_t{entries} - 1)); }

size_t FlagMap::Probe(UInt64 key) const {
    size_t mask = m_slots.size() - 1;
    size_t pos = static_cast<size_t>(key) & mask;
    for (size_t step = 1; step <= m_slots.size(); ++step) {
        const Slot& s = m_slots[pos];
        if (s.m_key == key || s.m_key == ~UInt64{0}) return pos;
        pos = (pos + step) & mask;
    }
    return m_slots.size();
}

void FlagMap::Grow(size_t capacity) {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot{});
    m_count = 0;
    for (const Slot& s : old)
        if (s.m_key != ~UInt64{0}) Insert(s.m_key, s.m_value);
}

void FlagMap::Insert(UInt64 key, UInt8 value) {
    if (m_slots.empty()) Grow(16);
    size_t pos = Probe(key);
    if (pos < m_slots.size() && m_slots[pos].m_key == key) {
        m_slots[pos].m_value = value;
        return;
    }
    if (m_count >= m_slots.size() / 2 - 1) Grow(m_slots.size() * 2);
    pos = Probe(key);
    m_slots[pos].m_key = key;
    m_slots[pos].m_value = value;
    ++m_count;
}

const UInt8* FlagMap::Find(UInt64 key) const {
    if (m_slots.empty() || key == ~UInt64{0}) return nullptr;
    size_t pos = Probe(key);
    if (pos >= m_slots.size() || m_slots[pos].m_key != key) return nullptr;
    return &m_slots[pos].m_value;
}

void FlagMap::Clear() {
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_count = 0;
}

// Core ------------------------------------------------------------------------------

PaginationContextCore::PaginationContextCore() { m_pagination_state.Init(); }

PaginationContextCore::~PaginationContextCore() = default;

const LayoutRect& PaginationContextCore::RefPosition(UInt8 kind) const {
    CheckRefKind(kind, "RefPosition");
    return m_ref_positions[kind];
}

LayoutRect& PaginationContextCore::RefPositionForWrite(UInt8 kind) {
    CheckRefKind(kind, "SetRefPosition");
    return m_ref_positions[kind];
}

void PaginationContextCore::ClearRefPositions() { std::fill(std::begin(m_ref_positions), std::end(m_ref_positions), LayoutRect{}); }

void PaginationContextCore::OrderFontProviders() {
    m_providers_ordered = true;
    if (m_font_providers.empty()) return;
    long box = -1;
    long web = -1;
    for (size_t i = 0; i < m_font_providers.size(); ++i) {
        if (!m_font_providers[i]) continue;
        const StringRef name = m_font_providers[i]->GetName();
        if (name == "BoxFontLibrary") box = static_cast<long>(i);
        if (name == "WebFontProvider") web = static_cast<long>(i);
    }
    if (box >= 0 && web >= 0 && web < box) std::swap(m_font_providers[web], m_font_providers[box]);
}

void PaginationContextCore::RecordSectionPage(UInt32 section_index) {
    if (size_t{section_index} >= kMaxSectionPages)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(size <= max_size)", "RecordSectionPage"),
                                                     "required buffer exceeds maximum size", 0);
    if (section_index >= m_section_pages.size()) {
        size_t needed = size_t{section_index} + 1;
        size_t cap = m_section_pages.capacity();
        size_t grown = std::max(cap * 2, needed);
        if (cap == 0) grown = std::max<size_t>(grown, 32);
        m_section_pages.reserve(std::min(grown, kMaxSectionPages));
        m_section_pages.resize(needed, 0);
    }
    m_section_pages[section_index] = m_pagination_state.m_section_page_value;
    m_pagination_state.m_section_page_value = 0;
}

UInt32 PaginationContextCore::SectionPage(UInt32 section_index) const {
    return section_index < m_section_pages.size() ? m_section_pages[section_index] : 0;
}

UInt64 PaginationContextCore::CollectGarbageMidPage() {
    KZR_LAYOUT_ASSERT(m_doc_root);
    if (m_pools == nullptr) return 0;
    UInt64 live = 0;
    UInt64 footprint = sizeof(PoolManagerSet);
    for (size_t i = 0; i < PoolManagerSet::kManagerCount; ++i) {
        const ObjectPoolManager& manager = m_pools->ManagerAt(i);
        live += UInt64{manager.BoundElementSize()} * manager.LiveCount();
        footprint += sizeof(ObjectPoolManager) + manager.BlockBytes();
    }
    if (live <= footprint * 8 / 10) return 0;
    MarkChainAlive(m_doc_root);
    for (iMutableElement* kept : m_kept_elements)
        if (kept != nullptr) KeepSingleAlive(kept);
    if (m_state_record) m_state_record->KeepRecordsAlive();
    return m_pools->Sweep();
}

// Context ---------------------------------------------------------------------------

void PaginationContext::SetRefPosition(UInt8 kind, const LayoutRect& rect) {
    LayoutRect& slot = m_core->RefPositionForWrite(kind);
    slot = LayoutRect{m_x + rect.x, m_y + rect.y, rect.width, rect.height};
}

IntVec2 PaginationContext::ContentAreaSize() const {
    const LayoutRect& content = m_core->RefPosition(static_cast<UInt8>(InternalRefPos::Content));
    return IntVec2{content.width, content.height};
}

void PaginationContext::SetPageReferencePositions(iContentHandler* handler, const PageFrame& f, bool record) {
    const PaginationContextCore& core = *m_core;
    const Int32 W = core.m_page_width;
    const Int32 H = core.m_page_height;
    const Int32* R = f.m_margins;
    const Int32* M = f.m_hf_margins;
    const Int32 ax = f.m_offset.x;
    const Int32 ay = f.m_offset.y;
    const Int32 t = f.m_top_offset;
    // The reserves pass through points on their way, as the footer code
    // records them.
    auto through_points = [](Int32 v) { return static_cast<Int32>(std::lround(std::lround(v / 40.0) * 40.0)); };
    const Int32 r1 = through_points(core.m_bottom_reserve);
    const Int32 r2 = through_points(core.m_second_reserve);

    LayoutRect rects[19];
    rects[2] = rects[16] = {-ax, -ay, W, H};
    rects[5] = {f.m_column.x - ax, f.m_column.y - ay, f.m_column.width, f.m_column.height};
    rects[3] = {R[0] - ax, R[1] + t - ay, W - R[0] - R[2], H - R[1] - t - R[3]};
    rects[4] = {M[0] - ax, M[1] - ay, W - R[0] - R[2], H - M[1] - M[3]};
    rects[7] = {R[0] - ax, R[1] + t - ay, f.m_size.x, f.m_size.y};
    rects[11] = {-ax, -ay, R[0], H};
    rects[12] = {W - ax - R[2], -ay, R[2], H};
    rects[13] = {-ax, -ay, W, R[1] + t};
    if (core.m_footer_height != 0 && H - r1 > core.m_footer_top)
        rects[14] = {-ax, core.m_footer_top - ay, W, H - (core.m_footer_height + r2)};
    else
        rects[14] = {-ax, H - r1 - ay, W, r1};
    rects[9] = core.m_mirrored ? rects[12] : rects[11];
    rects[10] = core.m_mirrored ? rects[11] : rects[12];

    if (handler != nullptr) {
        for (int kind : {2, 16, 5, 3, 4, 7, 11, 12, 13, 14, 9, 10}) {
            const Int32 r[4] = {rects[kind].x, rects[kind].y, rects[kind].width, rects[kind].height};
            handler->MarkPosition(kind, r);
        }
    }
    if (record)
        for (int kind : {2, 5, 3, 7, 11, 12, 13, 14, 9, 10}) SetRefPosition(static_cast<UInt8>(kind), rects[kind]);
}

// Snapshot --------------------------------------------------------------------------

void PlacementSnapshot::Capture(const PaginationContext& context) {
    const PaginationContextCore& core = context.Core();
    m_state.Assign(core.m_pagination_state);
    m_available = context.m_available;
    m_x = context.m_x;
    m_y = context.m_y;
    m_column_shortening = core.m_column_shortening;
    m_state_flag = core.m_state_flag;
    m_result_box_depth = core.m_result_box_depth;
    m_texts = core.m_snapshot_texts;
    m_last_section = core.m_last_section;
}

void PlacementSnapshot::Restore(PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    context.m_available = m_available;
    context.m_x = m_x;
    context.m_y = m_y;
    core.m_column_shortening = m_column_shortening;
    // A header or footer placement leaves the body's state alone.
    if (((context.m_flags[0] | context.m_flags[1]) & PaginationContext::eHeaderFooter) == 0)
        core.m_pagination_state.Assign(m_state);
    core.m_state_flag = m_state_flag;
    core.m_result_box_depth = m_result_box_depth;
    size_t depth = static_cast<size_t>(std::max(0, m_result_box_depth));
    while (core.m_result_boxes.size() > depth) core.m_result_boxes.pop_back();
    while (core.m_result_boxes.size() < depth) core.m_result_boxes.push_back(std::make_unique<ResultBox>());
    core.m_snapshot_texts = m_texts;
    core.m_last_section = m_last_section;
}

}  // namespace kzr::Layout
