/*
 * Holds the working state of one pagination: sets it up, switches it from section to section,
 * frees working elements that are no longer needed and undoes placement attempts. The core owns
 * the pools, the float manager and the promise stream, and its destructor takes them down in a
 * fixed order because they refer to each other. The collections mark what the core and its
 * registered snapshots still hold and then sweep the pools, so a working element reachable from
 * none of the marked places is lost at the next sweep. A PlacementSnapshot enters itself in the
 * core at Capture for that reason, and Restore writes its values back and installs fresh clones of
 * the elements it kept. The context adds the cursor of the placement in progress and turns
 * rectangles relative to it into page coordinates.
 */
#include "Layout/Paginate/PaginationContext.h"

#include <algorithm>
#include <cmath>

#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/LayoutAssert.h"
#include "Layout/Model/MutableElement.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationFonts.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/PaginationStateRecord.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/ContentBlock.h"
#include "Layout/Stream/PromiseStream.h"
#include "Layout/Stream/iContentHandler.h"

namespace kzr::Layout {

namespace {

// The kind is used directly as an index into m_ref_positions, so this check is also the bounds
// check of that array. Kinds 1 to 18 pass.
void CheckRefKind(UInt8 kind, const char* function) {
    if (kind == 0)
        Common::ReportText<LayoutAssertException>(
            KZR_SITE("(ref_type != InternalRefPos::eInternalRefPosInvalid)", function),
            "ref_type != InternalRefPos::eInternalRefPosInvalid", 0);
    // eNumValues is 19, the length of m_ref_positions: 18 is the last kind accepted. A new kind
    // needs the enum and the array to grow together.
    if (kind >= static_cast<UInt8>(InternalRefPos::eNumValues))
        Common::ReportText<LayoutAssertException>(KZR_SITE("(ref_type < InternalRefPos::eNumValues)", function),
                                                  "ref_type < InternalRefPos::eNumValues", 0);
}

// The section page table never holds more than this many entries.
constexpr size_t kMaxSectionPages = 0x3FFFFC00u;

}  // namespace

// Core ------------------------------------------------------------------------------

SimpleSectionDescription DefaultBeginSectionDescription() {
    SimpleSectionDescription d;
    d.SetMargins(0, 0, 0, 0);
    d.SetHeaderMargin(0);
    d.SetFooterMargin(0);
    d.SetPageSize(612, 792);
    // The smallest Int32, -2147483648, marks that no first page number is set, which leaves 0 and
    // 1 usable as real page numbers.
    d.SetFirstPageNumber(static_cast<Int32>(0x80000000u));
    d.SetChapterStyle(-1);
    d.SetSecondaryBox(PaddingX4());
    d.SetTransform(Common::Matrix2D());
    d.SetGridCharSpace(0);
    return d;
}

// No pool set, document or promise stream is made here, so m_pools and m_document stay null. The
// methods that can run on a measuring core test these pointers before using them.
PaginationContextCore::PaginationContextCore() : m_float_manager(std::make_unique<FloatManager>(*this)) {
    m_pagination_state.Init();
}

PaginationContextCore::PaginationContextCore(iFlowDocument* document, iPaginationDescription* description,
                                             iContentHandler* handler, PaginationMonitor* monitor,
                                             const PaginationSettings& settings)
    : m_pool_set(std::make_unique<PoolManagerSet>()) {
    // m_pools is only a view of the set owned by m_pool_set; the two are set here and cleared
    // together in the destructor.
    m_pools = m_pool_set.get();
    if (settings.m_font_library != nullptr) {
        m_font_library = settings.m_font_library;
    } else {
        m_own_font_library = std::make_unique<FT::FreeTypeLibrary>(UString("."), nullptr);
        m_font_library = m_own_font_library.get();
    }
    m_document = document;
    if (document != nullptr) {
        // A document that never set a layout version is laid out by the current rules.
        const float version = document->OptionFloat();
        // Zero, a negative value, NaN and infinity all fail this test, and the member keeps its
        // initial 15.0.
        if (version > 0.0f && std::isfinite(version)) m_layout_version = version;
    }
    ApplyDocumentTextOptions(*this);
    m_description = description;
    // In force until the first BeginSection, which replaces it with the description of the section
    // itself.
    if (description != nullptr) m_section_description = SimpleSectionDescription(description->DefaultDescription());
    m_monitor = monitor;
    m_message_sink = monitor != nullptr ? monitor->m_sink : nullptr;
    m_pagination_state.Init();
    {
        // The providers in the chain's order; the font side is made over
        // them on first use.
        PaginationFonts builder(document, m_font_library);
        // The builder lives only to the end of this block. The shared pointers copied out of its
        // chain keep the providers alive after it.
        builder.BuildChain(settings.FontData());
        m_font_providers = builder.Chain().Providers();
    }
    m_float_manager = std::make_unique<FloatManager>(*this);
    ClearRefPositions();
    m_promise_stream = std::make_unique<PromiseStream>(handler, nullptr);
}

// The steps are spelled out because members left to themselves are destroyed in reverse order of
// declaration, which would end the promise stream before the result boxes, the pool set and the
// float manager.
PaginationContextCore::~PaginationContextCore() {
    // A snapshot may outlive its core. With m_core null its destructor returns at once instead of
    // searching a list that is gone.
    for (const PlacementSnapshot* snapshot : m_snapshots) const_cast<PlacementSnapshot*>(snapshot)->m_core = nullptr;
    // The result boxes name blocks of the promise stream: they go first.
    m_result_boxes.clear();
    m_state_record.reset();
    // Working elements (line builders, say) hold boxes of the promise stream: the pools go before it.
    if (m_pool_set) {
        // The view is cleared before the set is destroyed, so code reached from an element's
        // destruction that tests m_pools finds none.
        m_pools = nullptr;
        m_pool_set.reset();
    }
    m_float_manager.reset();
    // Boxes reserved for linked streams belong to the promise stream too.
    m_stream_chains = ContentStreamChains{};
    m_promise_stream.reset();
    m_fonts.reset();
}

// Sections ---------------------------------------------------------------------------

namespace {

// The index of a section among the sections of its document's root group;
// 0 when it is not found there.
Int32 ContextSectionIndexOf(const iFlowDocument* document, const DocumentSection* section) {
    if (document == nullptr) return 0;
    const iConstElement* child = const_cast<iFlowDocument*>(document)->RootNode().FirstChild();
    Int32 index = 0;
    // The step bound ends the walk even if the sibling chain is longer than the layout allows or
    // loops back on itself.
    for (UInt64 steps = 0; child != nullptr && steps < Limits::kMaxElements; ++steps, child = child->Next()) {
        // Compared before counting, so the index is the number of sections ahead of this one. In a
        // chain of section, other node, section, the second section gets 1.
        if (child == section) return index;
        if (child->IsKind(TypeId::kDocumentSection)) ++index;
    }
    return 0;
}

}  // namespace

namespace {

MutableSection* ContextWorkingSection(const iConstElement* element) {
    // The kind is tested before the cast below, which makes the cast valid. The Working...
    // functions all go through here and turn a null result into their own neutral answer.
    if (element == nullptr || !element->IsMutable() || !element->IsKind(TypeId::kMutableSection)) return nullptr;
    return static_cast<MutableSection*>(const_cast<iConstElement*>(element));
}

}  // namespace

const DocumentSection* WorkingSectionNode(const iConstElement* element) {
    MutableSection* section = ContextWorkingSection(element);
    return section != nullptr ? &section->GetSource() : nullptr;
}

MutableElementGroup* WorkingSectionBody(const iConstElement* element) {
    MutableSection* section = ContextWorkingSection(element);
    return section != nullptr ? section->Body() : nullptr;
}

Int32 WorkingSectionActualPage(const iConstElement* element) {
    MutableSection* section = ContextWorkingSection(element);
    // As the largest Int32, this answer never lowers a minimum taken over page numbers.
    return section != nullptr ? section->ActualPageNum() : 0x7FFFFFFF;
}

SimpleSectionDescription* WorkingSectionDescription(iConstElement* element) {
    MutableSection* section = ContextWorkingSection(element);
    return section != nullptr ? &section->Description() : nullptr;
}

void WorkingSectionRebuildColumns(iConstElement* element) {
    if (MutableSection* section = ContextWorkingSection(element)) section->BuildColumns();
}

namespace {

const DocumentSection* ContextSectionNodeOf(const iConstElement* element) {
    if (element == nullptr) return nullptr;
    if (element->IsKind(TypeId::kDocumentSection))
        return DocumentSection::FromNode(const_cast<iConstElement*>(element)->AsContentNode());
    return nullptr;
}

}  // namespace

void PaginationContextCore::BeginSection(iConstElement* element) {
    const DocumentSection* node = ContextSectionNodeOf(element);
    // A working section is not a document section node, so the first lookup gives null for it;
    // here it is resolved to the source node it was made from.
    if (node == nullptr && element != nullptr && element->IsMutable()) node = WorkingSectionNode(element);
    // Everything below reads the node. A null element and an element of another kind both end
    // here, before any of the core's section values change.
    KZR_LAYOUT_ASSERT(node != nullptr);
    m_current_section = const_cast<DocumentSection*>(node);
    const Int32 index = ContextSectionIndexOf(m_document, node);
    m_pagination_state.m_section_index = index;

    // Starting from the defaults means nothing of the previous section's description carries over.
    // Without a pagination description the defaults themselves apply.
    SimpleSectionDescription description = DefaultBeginSectionDescription();
    if (m_description != nullptr) description.CopyFrom(m_description->DescriptionFor(node));
    m_section_description = description;

    // Only entries 2 and 3 start afresh with a section; the others keep their values. The size
    // test allows for a shorter table.
    for (size_t entry : {size_t{2}, size_t{3}})
        if (entry < m_pagination_state.m_directions.size()) m_pagination_state.m_directions[entry] = DirectionEntry{};

    const iConstElement* next = node->Next();
    while (next != nullptr && !next->IsKind(TypeId::kDocumentSection)) next = next->Next();
    // The document's auxiliary section does not count as a following section. With sections A, B
    // and the auxiliary one, B is already the last; A is not, since B follows it.
    const DocumentSection* trailing = m_document != nullptr ? m_document->AuxiliarySectionIfAny() : nullptr;
    m_last_section = next == nullptr || next == trailing;

    if (const iFootnoteEndnoteProperties* notes = node->GetFootnoteProperties()) {
        // With restart mode 3 the counter is set at each section, with other modes only while no
        // page has been counted, so numbering runs on across sections. It is stored one below the
        // start: a start of 1 gives 0.
        if (notes->GetRestartMode() == 3 || m_page_counter == 0)
            m_pagination_state.m_footnote_counter = notes->GetNumberingStart() - 1;
    }
    // The value gathered so far belongs to the section before this one: beginning section 2 writes
    // entry 1. Section 0 has no predecessor and writes nothing.
    if (index != 0 && m_section_page_index == 0) RecordSectionPage(UInt32(index - 1));
}

namespace {

// Searches the sibling chain and each node's nested content; nesting past
// the layout's bound is not searched.
bool ContextHoldsFloatingBox(const iConstElement* element, UInt32 depth) {
    // This bounds the recursion, and with it the stack used on deeply nested content. Content
    // below the bound counts as holding no float.
    if (depth > Limits::kMaxNesting) return false;
    UInt64 steps = 0;
    for (; element != nullptr && steps < Limits::kMaxElements; element = element->Next(), ++steps) {
        if (element->IsKind(TypeId::kFloatingBox)) return true;
        const iContentNode* node = const_cast<iConstElement*>(element)->AsContentNode();
        if (node != nullptr && ContextHoldsFloatingBox(node->FirstChild(), depth + 1)) return true;
    }
    return false;
}

}  // namespace

void PaginationContextCore::UpdateFloatTracking(const iConstElement* content) {
    if (m_document == nullptr) return;
    const UInt32 revision = m_document->ResourceProvider().ChangeCount();
    // The search below may walk the whole document, so it runs once per change count. While the
    // count stays the same the earlier decision stands, even for different content.
    if (revision == m_doc_revisions[1]) return;
    m_doc_revisions[1] = revision;
    // A float in a header, a footer or a note keeps the body's text away
    // as one in the body does.
    bool floats = ContextHoldsFloatingBox(content, 0);
    // The other roots are searched only when the content has no float, since one hit is enough to
    // turn tracking on.
    if (!floats)
        for (const iContentNode* root : PaginationCheckRoots(*m_document)) {
            // The body is the content handed in.
            if (root == nullptr || root == &m_document->RootNode()) continue;
            // The root's children are passed, not the root: the search follows siblings and would
            // otherwise run on into whatever stands next to the root. The root's own kind is
            // therefore tested separately.
            if (root->IsKind(TypeId::kFloatingBox) || ContextHoldsFloatingBox(root->FirstChild(), 1)) {
                floats = true;
                break;
            }
        }
    m_float_manager->SetTracking(floats);
}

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
    // -1 stands for not found. If a name occurs twice, the last position counts.
    long box = -1;
    long web = -1;
    for (size_t i = 0; i < m_font_providers.size(); ++i) {
        if (!m_font_providers[i]) continue;
        const StringRef name = m_font_providers[i]->GetName();
        if (name == "BoxFontLibrary") box = static_cast<long>(i);
        if (name == "WebFontProvider") web = static_cast<long>(i);
    }
    // The two change places and the providers between them stay where they are: web, other, box
    // becomes box, other, web. If either is absent or the order is already right, nothing moves.
    if (box >= 0 && web >= 0 && web < box) std::swap(m_font_providers[web], m_font_providers[box]);
}

void PaginationContextCore::RecordSectionPage(UInt32 section_index) {
    // Checked before the table grows, so the size and the doubled capacity computed below stay in
    // range.
    if (size_t{section_index} >= kMaxSectionPages)
        Common::ReportText<StorageCapacityException>(KZR_SITE("(size <= max_size)", "RecordSectionPage"),
                                                     "required buffer exceeds maximum size", 0);
    if (section_index >= m_section_pages.size()) {
        size_t needed = size_t{section_index} + 1;
        size_t cap = m_section_pages.capacity();
        // Capacity at least doubles, from a minimum of 32, so recording section after section
        // seldom reallocates. An empty table asked for index 0 reserves 32; at capacity 32, index
        // 40 needs 41 entries and reserves 64.
        size_t grown = std::max(cap * 2, needed);
        if (cap == 0) grown = std::max<size_t>(grown, 32);
        m_section_pages.reserve(std::min(grown, kMaxSectionPages));
        // Skipped sections get 0, the same answer SectionPage gives for an index past the end.
        m_section_pages.resize(needed, 0);
    }
    m_section_pages[section_index] = m_pagination_state.m_section_page_value;
    // The next section starts gathering from zero; without this it would inherit the value just
    // stored.
    m_pagination_state.m_section_page_value = 0;
}

UInt32 PaginationContextCore::SectionPage(UInt32 section_index) const {
    return section_index < m_section_pages.size() ? m_section_pages[section_index] : 0;
}

UInt64 PaginationContextCore::CollectGarbageMidPage() {
    // The page's body must be set, as it is the main thing marked below; a sweep without it would
    // free the page being placed.
    KZR_LAYOUT_ASSERT(m_doc_root);
    if (m_pools == nullptr) return 0;
    UInt64 live = 0;
    UInt64 footprint = sizeof(PoolManagerSet);
    for (size_t i = 0; i < PoolManagerSet::kManagerCount; ++i) {
        const ObjectPoolManager& manager = m_pools->ManagerAt(i);
        live += UInt64{manager.BoundElementSize()} * manager.LiveCount();
        footprint += sizeof(ObjectPoolManager) + manager.BlockBytes();
    }
    // With a footprint of 100000 bytes, 80000 live bytes return here and 80001 go on to collect.
    if (!ShouldCollectMidPage(live, footprint)) return 0;
    MarkChainAlive(m_doc_root);
    // The roots are kept across the page as the page end keeps them.
    for (iMutableElement* root : m_roots) MarkChainAlive(root);
    for (iMutableElement* kept : m_kept_elements)
        if (kept != nullptr) KeepSingleAlive(kept);
    // Chains, snapshots and the state record hold working elements that need not be reachable from
    // the body or the roots, so each marks its own before the sweep.
    KeepStreamChainsAlive(m_stream_chains.content);
    for (const PlacementSnapshot* snapshot : m_snapshots) snapshot->KeepCopiesAlive();
    if (m_state_record) m_state_record->KeepRecordsAlive();
    return m_pools->Sweep();
}

namespace {

// A box whose block is gone or vacant holds nothing of the page any more.
bool IsFinishedBox(const ResultBox& box) {
    return !box.m_content.IsValid() || box.m_stream == nullptr || !box.IsValid();
}

}  // namespace

void PaginationContextCore::EndOfPageCollect() {
    // The page is over: what its body was may be swept below.
    m_doc_root = nullptr;
    // Nothing taken from the scratch memory may be used past this point.
    m_scratch.Reset();
    // The list is emptied without marking its boxes, so it keeps no pointers to boxes that the
    // sweep may free.
    m_floating_boxes.clear();
    for (iMutableElement* root : m_roots) MarkChainAlive(root);
    KeepStreamChainsAlive(m_stream_chains.content);
    for (const PlacementSnapshot* snapshot : m_snapshots) snapshot->KeepCopiesAlive();
    // Only the top of the stack is trimmed, which keeps the positions of the boxes below.
    // Finished, open, finished becomes finished, open: the lower finished box waits until the open
    // one has gone.
    while (!m_result_boxes.empty() && (!m_result_boxes.back() || IsFinishedBox(*m_result_boxes.back())))
        m_result_boxes.pop_back();
    if (m_state_record) m_state_record->KeepRecordsAlive();
    if (m_pools != nullptr) m_pools->Sweep();
}

void PaginationContextCore::Reset() {
    m_float_manager = std::make_unique<FloatManager>(*this);
    ClearRefPositions();
    // The current style may be a working element's, which the sweep below
    // frees: a style made later at its address must not pass for it.
    if (m_fonts) m_fonts->DropCurrentFace();
    m_page_counter = 0;
    m_display_page_number = 0;
    m_section_page_index = 0;
    m_state_flag = false;
    m_last_section = false;
    m_recorded_footer_extent = 0;
    m_recorded_header_extent = 0;
    m_doc_revisions[0] = m_doc_revisions[1] = 0;
    m_doc_root = nullptr;
    m_last_page_body = nullptr;
    m_pagination_state.Init();
    // What a run left for its later pages: the section it took footnote pages from may be gone.
    m_pagination_state.m_footnote_counter = 0;
    m_pagination_state.m_section_index = 0;
    m_pagination_state.m_section_page_value = 0;
    m_first_footnote_section = nullptr;
    m_footnote_reserved = 0;
    m_footnote_limit = -1;
    m_footnote_limit_in_force = false;
    m_footnote_limit_reached = false;
    m_working_footer_y = 0;
    m_column_shortening = 0;
    m_header_offset = 0;
    while (!m_result_boxes.empty()) {
        ResultBox* top = m_result_boxes.back().get();
        // The promise stream lives on through a reset, so the block of an unfinished box is
        // discarded there before the box naming it goes.
        if (top != nullptr && !IsFinishedBox(*top)) top->Block().Discard();
        m_result_boxes.pop_back();
    }
    m_result_box_depth = 0;
    // The chains' tables name working elements the sweep below frees.
    m_stream_chains = ContentStreamChains{};
    m_area_requests.clear();
    // The roots are dropped rather than marked, which leaves them to the sweep at the end.
    m_roots.clear();
    m_floating_boxes.clear();
    m_heading_texts.clear();
    ResetParagraphRegistries();
    if (m_state_record) m_state_record->Reset();
    if (m_pools != nullptr) m_pools->Sweep();
}

// Context ---------------------------------------------------------------------------

void PaginationContext::SetRefPosition(UInt8 kind, const LayoutRect& rect) {
    LayoutRect& slot = m_core->RefPositionForWrite(kind);
    // With the cursor at (100, 200), a rectangle at (-60, 10) is stored at (40, 210). The sums are
    // taken in 64 bits and saturate; the size is stored as given.
    slot = LayoutRect{SaturateToInt32(Int64{m_x} + rect.x), SaturateToInt32(Int64{m_y} + rect.y), rect.width,
                      rect.height};
}

IntVec2 PaginationContext::ContentAreaSize() const {
    const LayoutRect& content = m_core->RefPosition(static_cast<UInt8>(InternalRefPos::Content));
    return IntVec2{content.width, content.height};
}

void PaginationContext::SetPageReferencePositions(iContentHandler* handler, const PageFrame& f, bool record) {
    // The rectangles are computed relative to f.m_offset, and SetRefPosition adds the cursor back
    // when they are stored. With offset and cursor both at x 100, a left margin of 40 gives -60
    // here and 40 in the core.
    const PaginationContextCore& core = *m_core;
    // Margins and sizes come from the document: the sums are taken in 64
    // bits and saturate rather than wrap.
    const Int64 W = core.m_page_width;
    const Int64 H = core.m_page_height;
    const Int64 R[4] = {f.m_margins[0], f.m_margins[1], f.m_margins[2], f.m_margins[3]};
    const Int64 M[4] = {f.m_hf_margins[0], f.m_hf_margins[1], f.m_hf_margins[2], f.m_hf_margins[3]};
    const Int64 ax = f.m_offset.x;
    const Int64 ay = f.m_offset.y;
    const Int64 t = f.m_top_offset;
    // The reserves pass through points on their way, as the footer code
    // records them.
    auto through_points = [](Int32 v) { return Int64{RoundHalfEvenSaturated(v * 0.025 * 40.0)}; };
    // A page that recorded no reserve still has its bottom margin: a float
    // anchored to that strip would otherwise find an empty one and land at
    // the top of the page.
    const Int64 r1 = core.m_bottom_reserve != 0 ? through_points(core.m_bottom_reserve) : R[3];
    // Unlike the bottom reserve this one has no fallback: 0 stays 0.
    const Int64 r2 = through_points(core.m_second_reserve);
    const Int64 fy = core.m_footer_top;
    const Int64 fh = core.m_footer_height;
    auto rect = [](Int64 x, Int64 y, Int64 w, Int64 h) {
        return LayoutRect{SaturateToInt32(x), SaturateToInt32(y), SaturateToInt32(w), SaturateToInt32(h)};
    };

    // Indexed by reference kind. Kinds 0, 1, 6, 8, 15, 17 and 18 are not filled here and are
    // neither reported nor stored.
    LayoutRect rects[19];
    rects[2] = rects[16] = rect(-ax, -ay, W, H);
    rects[5] = rect(Int64{f.m_column.x} - ax, Int64{f.m_column.y} - ay, f.m_column.width, f.m_column.height);
    // The top offset lowers the upper edge and shortens the height by the same amount, so the
    // lower edge stays. With H 1000, top 100, offset 20 and bottom 50 the area runs from 120 to
    // 950.
    rects[3] = rect(R[0] - ax, R[1] + t - ay, W - R[0] - R[2], H - R[1] - t - R[3]);
    rects[4] = rect(M[0] - ax, M[1] - ay, W - R[0] - R[2], H - M[1] - M[3]);
    rects[7] = rect(R[0] - ax, R[1] + t - ay, f.m_size.x, f.m_size.y);
    rects[11] = rect(-ax, -ay, R[0], H);
    rects[12] = rect(W - ax - R[2], -ay, R[2], H);
    rects[13] = rect(-ax, -ay, W, R[1] + t);
    // With a footer whose top lies above the bottom reserve, the strip starts at the footer's top.
    // Otherwise it is the reserve itself: H 1000 and r1 50 give 950 to 1000.
    if (fh != 0 && H - r1 > fy)
        rects[14] = rect(-ax, fy - ay, W, H - (fh + r2));
    else
        rects[14] = rect(-ax, H - r1 - ay, W, r1);
    // Inner is left and outer is right unless the page is mirrored. These are copies, so kinds 11
    // and 12 must be filled first.
    rects[9] = core.m_mirrored ? rects[12] : rects[11];
    rects[10] = core.m_mirrored ? rects[11] : rects[12];

    if (handler != nullptr) {
        for (int kind : {2, 16, 5, 3, 4, 7, 11, 12, 13, 14, 9, 10}) {
            const Int32 r[4] = {rects[kind].x, rects[kind].y, rects[kind].width, rects[kind].height};
            handler->MarkPosition(kind, r);
        }
    }
    // Kinds 4 and 16 are reported to the handler but not stored, so the core's entries for them
    // keep what they held.
    if (record)
        for (int kind : {2, 5, 3, 7, 11, 12, 13, 14, 9, 10}) SetRefPosition(static_cast<UInt8>(kind), rects[kind]);
}

// Snapshot --------------------------------------------------------------------------

PlacementSnapshot::~PlacementSnapshot() {
    // Null when nothing was ever captured or when the core was destroyed first; in both cases
    // there is no list to leave.
    if (m_core == nullptr) return;
    auto& live = m_core->m_snapshots;
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void PlacementSnapshot::KeepCopiesAlive() const {
    for (iMutableElement* copy : m_root_copies) MarkChainAlive(copy);
    KeepStreamChainsAlive(m_chain_content);
}

void PlacementSnapshot::Capture(const PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    // A snapshot is listed once however often it captures from the same core. Capturing from
    // another core moves it to that core's list.
    if (m_core != &core) {
        if (m_core != nullptr) {
            auto& live = m_core->m_snapshots;
            live.erase(std::remove(live.begin(), live.end(), this), live.end());
        }
        m_core = &core;
        core.m_snapshots.push_back(this);
    }
    // Copies of an earlier capture are left to the sweep.
    m_root_copies.assign(core.m_roots.size(), nullptr);
    for (size_t i = 0; i < core.m_roots.size(); ++i) {
        iMutableElement* root = core.m_roots[i];
        // A root that is null or no longer valid leaves null in its slot, so each later copy keeps
        // the index of its root.
        if (root != nullptr && root->IsValid())
            m_root_copies[i] = CloneMutablePart(root, const_cast<PaginationContext&>(context));
    }
    m_state.Assign(core.m_pagination_state);
    m_available = context.m_available;
    m_x = context.m_x;
    m_y = context.m_y;
    m_column_shortening = core.m_column_shortening;
    m_state_flag = core.m_state_flag;
    // Only the depth is kept, not the boxes; Restore brings the stack back to this height.
    m_result_box_depth = core.m_result_box_depth;
    m_texts = core.m_snapshot_texts;
    m_last_section = core.m_last_section;
    m_section_description = core.m_section_description;
    m_current_section = core.m_current_section;
    const ContentStreamChains& chains = core.m_stream_chains;
    // The remaining content is cloned because the attempt may use up or change the elements the
    // chains hold now.
    m_chain_content = CopyStreamChainContent(chains.content, const_cast<PaginationContext&>(context));
    m_chain_instances = chains.instances;
    // The count is enough, since boxes reserved later are added behind these and Restore removes
    // them from the end.
    m_chain_reserved = chains.reserved.size();
    m_chain_reservations = chains.reservations;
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
    // A negative depth would turn into a huge size_t, and the second loop would go on adding
    // boxes, hence the clamp to 0. For depth 2, a stack of 4 loses its top two and a stack of 1
    // gains one empty box.
    size_t depth = static_cast<size_t>(std::max(0, m_result_box_depth));
    while (core.m_result_boxes.size() > depth) core.m_result_boxes.pop_back();
    while (core.m_result_boxes.size() < depth) core.m_result_boxes.push_back(std::make_unique<ResultBox>());
    core.m_snapshot_texts = m_texts;
    core.m_last_section = m_last_section;
    // An attempt that began another section leaves the retry in the one it
    // started in.
    core.m_section_description = m_section_description;
    core.m_current_section = m_current_section;
    // A chain the attempt placed part of places that part again.
    ContentStreamChains& chains = core.m_stream_chains;
    // Copied again rather than handed over, so that the next attempt cannot touch the snapshot's
    // own copy.
    chains.content = CopyStreamChainContent(m_chain_content, context);
    chains.instances = m_chain_instances;
    while (chains.reserved.size() > m_chain_reserved) chains.reserved.pop_back();
    chains.reservations = m_chain_reservations;
    // The roots of the attempt go; fresh copies of the captured ones take
    // their place, the captured ones stay as they were for the next restore.
    for (iMutableElement* root : core.m_roots)
        if (root != nullptr && root->IsValid()) DestroyChain(root);
    // The old roots are destroyed before this line, since the assignment drops the pointers to
    // them. The list returns to its captured length, with null where no copy was taken.
    core.m_roots.assign(m_root_copies.size(), nullptr);
    for (size_t i = 0; i < m_root_copies.size(); ++i)
        if (m_root_copies[i] != nullptr) core.m_roots[i] = CloneMutablePart(m_root_copies[i], context);
}

}  // namespace kzr::Layout
