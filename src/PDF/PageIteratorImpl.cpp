#include "PDF/PageIteratorImpl.h"

#include <climits>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/PageTreeMemo.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Name;
using SDF::Obj;

namespace {

const Name& KidsKey() {
    static const Name name(BuiltinName::kKids);
    return name;
}
const Name& CountKey() {
    static const Name name(BuiltinName::kCount);
    return name;
}
const Name& ParentKey() {
    static const Name name(BuiltinName::kParent);
    return name;
}

bool HasTypePage(Obj* dict) {
    Obj* type = dict->FindObj(Name(BuiltinName::kType));
    return type && type->IsName() && std::strcmp(type->GetName(), "Page") == 0;
}

bool HasContentsOrResources(Obj* dict) {
    return dict->FindObj(Name(BuiltinName::kContents)) || dict->FindObj(Name(BuiltinName::kResources));
}

int DocPageCount(Obj* obj) {
    SDF::SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
    return doc ? PDFDoc::GetPageCount(*doc) : 0;
}

// Page counts add up without wrapping: a node listed twice on each of 64
// levels holds more pages than 64 bits count.
UInt64 AddPages(UInt64 a, UInt64 b) { return a + b < a ? ~UInt64{0} : a + b; }

// Kids of all iterators on this thread: lets tests see what a walk costs.
thread_local UInt64 t_kid_visits = 0;

}  // namespace

// Construction -------------------------------------------------------------------

PageIteratorImpl::PageIteratorImpl(Obj* root, int n) {
    m_page_pos.reserve(4);
    mp_root = root;
    Obj* page = root ? Find(root, n) : nullptr;
    m_page_number = page ? n : 0;
    m_page = Page(page ? page : root);
}

PageIteratorImpl* PageIteratorImpl::CreateEnd(Obj* root) {
    auto* impl = new PageIteratorImpl();
    impl->m_page_pos.reserve(4);
    impl->mp_root = root;
    impl->m_page = Page(root);
    return impl;
}

PageIteratorImpl* PageIteratorImpl::Create() {
    auto* impl = new PageIteratorImpl();
    impl->m_page_number = -1;
    return impl;
}

PageIteratorImpl* PageIteratorImpl::CreateDetached() {
    auto* impl = new PageIteratorImpl();
    impl->m_page_pos.reserve(4);
    return impl;
}

void PageIteratorImpl::CopyFrom(const PageIteratorImpl& other) {
    m_page_pos.reserve(other.m_page_pos.size());
    m_page_pos = other.m_page_pos;
    mp_root = other.mp_root;
    m_page_number = other.m_page_number;
    m_page = other.m_page;
}

iPageIteratorImpl* PageIteratorImpl::Clone() const {
    auto* copy = new PageIteratorImpl();
    copy->CopyFrom(*this);
    return copy;
}

// Operations -------------------------------------------------------------------------

void PageIteratorImpl::BeginOperation() {
    m_visits = 0;
    m_visit_limit = kMinPageTreeVisits;
    SDF::SDFDoc* doc = mp_root ? mp_root->GetDoc() : nullptr;
    if (!doc) return;
    const UInt64 by_size = kPageTreeVisitsPerXRefEntry * doc->XRefSize();
    if (by_size > m_visit_limit) m_visit_limit = by_size;
    SDF::GetPageTreeMemo(*doc->GetImpl()).Begin(mp_root);
}

void PageIteratorImpl::Visit() {
    ++t_kid_visits;
    if (++m_visits > m_visit_limit) {
        Common::ReportText(KZR_SITE("m_visits <= m_visit_limit", "Visit"), "The page tree is too complex to walk.");
    }
}

UInt64 PageIteratorImpl::KidVisits() noexcept { return t_kid_visits; }

UInt64 PageIteratorImpl::PageNumberLimit(const SDF::SDFDoc* doc) {
    UInt64 limit = kMinPageNumberLimit;
    if (doc && kPagesPerXRefEntry * doc->XRefSize() > limit) limit = kPagesPerXRefEntry * doc->XRefSize();
    return limit < UInt64(INT_MAX) ? limit : UInt64(INT_MAX);
}

UInt64 PageIteratorImpl::PageNumberLimit() const { return PageNumberLimit(mp_root ? mp_root->GetDoc() : nullptr); }

UInt64 PageIteratorImpl::CountPages(Obj* root) {
    if (!root) return 0;
    Obj* kids = root->FindObj(KidsKey());
    if (!kids) return HasTypePage(root) ? 1 : 0;
    if (!kids->IsArray()) return 0;
    PageIteratorImpl walker;
    walker.mp_root = root;
    walker.BeginOperation();
    const UInt64 pages = walker.Explore(root).pages;
    const UInt64 limit = walker.PageNumberLimit();
    return pages < limit ? pages : limit;
}

SDF::PageTreeMemo* PageIteratorImpl::Memo() const {
    SDF::SDFDoc* doc = mp_root ? mp_root->GetDoc() : nullptr;
    return doc ? &SDF::GetPageTreeMemo(*doc->GetImpl()) : nullptr;
}

// Kids ---------------------------------------------------------------------------------

Int32 PageIteratorImpl::PathIndex(const Obj* node) const {
    for (std::size_t i = 0; i < m_page_pos.size(); ++i) {
        if (m_page_pos[i].m_node == node) return Int32(i);
    }
    return -1;
}

PageIteratorImpl::KidKind PageIteratorImpl::Classify(Obj* kid) const {
    if (HasTypePage(kid)) return {KidKind::kPage, -1, false};
    if (Obj* kids = kid->FindObj(KidsKey())) {
        if (!kids->IsArray() || kids->Size() == 0) return {KidKind::kSkip, -1, false};
        // A node of the current path (a loop through "Kids"), or one below
        // the depth limit, holds no pages for this walk.
        const Int32 on_path = PathIndex(kid);
        if (on_path >= 0) return {KidKind::kSkip, on_path, false};
        if (m_page_pos.size() >= kMaxPageTreeDepth) return {KidKind::kSkip, -1, true};
        return {KidKind::kNode, -1, false};
    }
    return {HasContentsOrResources(kid) ? KidKind::kPage : KidKind::kSkip, -1, false};
}

// The walk -----------------------------------------------------------------------------

namespace {

constexpr Int32 kNoLoop = 0x7FFFFFFF;
constexpr UInt64 kAllPages = ~UInt64{0};

// Cuts the path back to its length at construction, also when a walk fails.
class PathRestore {
public:
    explicit PathRestore(std::vector<PageIteratorImpl::Entry>& path) : m_path(path), m_size(path.size()) {}
    ~PathRestore() { m_path.resize(m_size); }
    PathRestore(const PathRestore&) = delete;
    PathRestore& operator=(const PathRestore&) = delete;

private:
    std::vector<PageIteratorImpl::Entry>& m_path;
    std::size_t m_size;
};

}  // namespace

// Each node the walk enters from its first kid (its last, backwards) and
// leaves past its last is counted whole. Its count is remembered only when
// no other path could give another one: no loop below it returned to it or
// above it (it lies on no loop, so no path to it can hold a node that its
// walk meets), and nothing below it was cut by depth. Such a count holds
// wherever the node is met no deeper than where it was counted, so a node
// found empty is never walked again, nor one that a search skips. Nodes on
// a loop are walked where met; the visit limit stops a file that lists
// them many times.
Obj* PageIteratorImpl::Seek(bool forward, UInt64 remaining, std::size_t base, std::size_t floor, Frame* floor_frame) {
    SDF::PageTreeMemo* memo = Memo();
    std::vector<Frame> frames(m_page_pos.size() - base, Frame{kNoLoop, false, true, 0});
    const int step = forward ? 1 : -1;
    for (;;) {
        const std::size_t top = m_page_pos.size() - 1;
        Obj* node = m_page_pos[top].m_node;
        Obj* kids = node->Get(KidsKey())->second;
        const Int32 j = m_page_pos[top].m_kids_index;
        if (forward ? (j >= 0 && UInt32(j) >= kids->Size()) : j < 0) {
            if (top < base) {
                if (top <= floor) return nullptr;
                m_page_pos.pop_back();
                m_page_pos.back().m_kids_index += step;
                // Nodes entered from here on are walked whole.
                base = m_page_pos.size();
                continue;
            }
            const Frame done = frames.back();
            if (memo && done.loop_to > Int32(top) && !done.cut) memo->Record(node, {done.pages, UInt32(top), done.flat});
            if (top <= floor) {
                if (floor_frame) *floor_frame = done;
                return nullptr;
            }
            m_page_pos.pop_back();
            frames.pop_back();
            m_page_pos.back().m_kids_index += step;
            if (!frames.empty()) {
                Frame& up = frames.back();
                up.pages = AddPages(up.pages, done.pages);
                if (done.loop_to < up.loop_to) up.loop_to = done.loop_to;
                up.cut = up.cut || done.cut;
            }
            continue;
        }
        Visit();
        Obj* kid = GetKid(j, node, kids);
        const KidKind kind = Classify(kid);
        Frame* frame = top >= base ? &frames.back() : nullptr;
        if (kind.kind == KidKind::kPage) {
            if (--remaining == 0) return kid;
            if (frame) frame->pages = AddPages(frame->pages, 1);
            m_page_pos[top].m_kids_index += step;
            continue;
        }
        if (frame) frame->flat = false;
        if (kind.kind == KidKind::kSkip) {
            // A node listing itself is a loop on no other path.
            if (frame && kind.loop_to >= 0 && kind.loop_to != Int32(top) && kind.loop_to < frame->loop_to) {
                frame->loop_to = kind.loop_to;
            }
            if (frame) frame->cut = frame->cut || kind.cut;
            m_page_pos[top].m_kids_index += step;
            continue;
        }
        SDF::PageTreeMemo::Value known;
        if (memo && memo->Lookup(kid, known) && known.depth >= m_page_pos.size() && remaining > known.pages) {
            remaining -= known.pages;
            if (frame) frame->pages = AddPages(frame->pages, known.pages);
            m_page_pos[top].m_kids_index += step;
            continue;
        }
        const Int32 first = forward ? 0 : Int32(kid->FindObj(KidsKey())->Size() - 1);
        m_page_pos.push_back({first, kid});
        frames.push_back({kNoLoop, false, true, 0});
    }
}

SDF::PageTreeMemo::Value PageIteratorImpl::Explore(Obj* node) {
    const std::size_t depth = m_page_pos.size();
    SDF::PageTreeMemo::Value known;
    SDF::PageTreeMemo* memo = Memo();
    if (memo && memo->Lookup(node, known) && known.depth >= depth) return known;
    PathRestore restore(m_page_pos);
    m_page_pos.push_back({0, node});
    Frame whole{kNoLoop, false, true, 0};
    Seek(true, kAllPages, depth, depth, &whole);
    return {whole.pages, UInt32(depth), whole.flat};
}

// Finding page n -------------------------------------------------------------------

Obj* PageIteratorImpl::Find(Obj* root, int n) {
    m_page_pos.clear();
    if (n == 0) return nullptr;
    Obj* kids = root->FindObj(KidsKey());
    if (!kids) {
        if (n == 1 && HasTypePage(root)) return root;
        Common::ReportText(KZR_SITE("false", "Find"), "Page root is not valid.");
    }
    if (n < 0 || !kids->IsArray() || UInt64(n) > PageNumberLimit()) return nullptr;
    BeginOperation();
    Obj* page = FindCounted(root, UInt64(n));
    if (!page) m_page_pos.clear();
    return page;
}

// Page n is the page that stepping from the first page reaches n - 1 steps
// later: subtrees are skipped by the pages the walk finds in them (counted
// once per node and remembered), not by their "Count", which may lie.
Obj* PageIteratorImpl::FindCounted(Obj* root, UInt64 n) {
    Obj* kids = root->Get(KidsKey())->second;
    const UInt32 size = kids->Size();
    // A flat tree: index the kid directly.
    if (size > kFlatTreeKids) {
        const SDF::PageTreeMemo::Value info = Explore(root);
        if (info.flat) {
            if (n > size) return nullptr;
            m_page_pos.push_back({Int32(n - 1), root});
            return GetKid(Int32(n - 1), root, kids);
        }
    }
    m_page_pos.push_back({0, root});
    return Seek(true, n, 0, 0, nullptr);
}

Obj* PageIteratorImpl::LastPage(Obj* root, int limit) {
    Obj* kids = root->FindObj(KidsKey());
    if (!kids || !kids->IsArray()) return nullptr;
    m_page_pos.clear();
    const UInt64 pages = Explore(root).pages;
    const UInt64 last = pages < UInt64(limit) ? pages : UInt64(limit);
    if (last == 0) return nullptr;
    Obj* page = FindCounted(root, last);
    if (page) {
        m_page_number = Int32(last);
    } else {
        m_page_pos.clear();
    }
    return page;
}

// Stepping ------------------------------------------------------------------------

Obj* PageIteratorImpl::NextPage() {
    if (m_page_pos.empty()) return nullptr;
    m_page_pos.back().m_kids_index += 1;
    return Seek(true, 1, m_page_pos.size(), 0, nullptr);
}

Obj* PageIteratorImpl::PrevPage() {
    if (m_page_pos.empty()) return nullptr;
    m_page_pos.back().m_kids_index -= 1;
    return Seek(false, 1, m_page_pos.size(), 0, nullptr);
}

void PageIteratorImpl::increment() {
    if (!(m_page.mp_leaf_node != nullptr && m_page_number > 0)) {
        Common::ReportText(KZR_SITE("m_page.mp_leaf_node != 0 && m_page_number>0", "increment"),
                           "Invalid increment operation");
    }
    BeginOperation();
    Obj* next = nullptr;
    if (!m_page_pos.empty() && m_page_number < DocPageCount(m_page.mp_leaf_node) &&
        UInt64(m_page_number) < PageNumberLimit()) {
        next = NextPage();
    }
    if (next) {
        m_page = Page(next);
        ++m_page_number;
        return;
    }
    m_page_number = 0;
    m_page = Page(mp_root);
}

void PageIteratorImpl::decrement() {
    if (m_page.mp_leaf_node == nullptr) {
        Common::ReportText(KZR_SITE("m_page.mp_leaf_node != 0", "decrement"), "Invalid decrement operation");
    }
    if (m_page_number == 0) {
        BeginOperation();
        int n = DocPageCount(mp_root);
        // A root that is itself the page has one page whatever its "Count".
        if (n != 0 && !mp_root->FindObj(KidsKey()) && HasTypePage(mp_root)) n = 1;
        if (n > 0 && UInt64(n) > PageNumberLimit()) n = int(PageNumberLimit());
        Obj* page = Find(mp_root, n);
        m_page_number = n;
        if (!page && n != 0) {
            // "Count" claims more pages than the tree has (or is below 1):
            // go to the page where forward stepping ends.
            page = LastPage(mp_root, n > 0 ? n : 1);
        }
        m_page = Page(page);
        return;
    }
    BeginOperation();
    Obj* prev = m_page_number > 1 ? PrevPage() : nullptr;
    if (!prev) {
        m_page = Page();
        Common::ReportText(KZR_SITE("false", "decrement"), "Invalid decrement operation");
    }
    m_page = Page(prev);
    --m_page_number;
}

void PageIteratorImpl::Advance(int n) {
    if (n >= 1) {
        for (int i = 0; i < n; ++i) increment();
    } else {
        for (Int64 i = 0; i < -Int64(n); ++i) decrement();
    }
}

bool PageIteratorImpl::IsEqual(const iPageIteratorImpl& other) const {
    if (m_page_number != other.GetPageNumber()) return false;
    if (m_page_number == 0) return true;
    return m_page.mp_leaf_node == const_cast<iPageIteratorImpl&>(other).Current().mp_leaf_node;
}

int PageIteratorImpl::GetKidsIndex(int stack_idx) const {
    if (!(stack_idx >= 0 && stack_idx < int(m_page_pos.size()))) {
        Common::ReportText(KZR_SITE("stack_idx >= 0 && stack_idx<int(m_page_pos.size())", "GetKidsIndex"),
                           "Invalid index in Kids index stack.");
    }
    return m_page_pos[stack_idx].m_kids_index;
}

// Editing -----------------------------------------------------------------------

void PageIteratorImpl::RelinkParents() {
    Obj* child = m_page.mp_leaf_node;
    if (!child || m_page_number <= 0) return;
    for (auto it = m_page_pos.rbegin(); it != m_page_pos.rend(); ++it) {
        Obj* node = it->m_node;
        Obj* parent = child->FindObj(ParentKey());
        // Only an indirect node can be referred to; a direct one would be
        // owned twice.
        if (parent != node && node->IsIndirect()) child->Put(ParentKey(), node);
        child = node;
    }
}

Obj* PageIteratorImpl::RemoveEntry() {
    if (m_page_pos.empty()) return nullptr;
    const Entry top = m_page_pos.back();
    Obj* kids = top.m_node->Get(KidsKey())->second;
    const UInt32 index = UInt32(top.m_kids_index);
    Obj* kid = (top.m_kids_index >= 0 && index < kids->Size()) ? kids->GetAt(index) : nullptr;
    const std::vector<Entry> path = m_page_pos;
    increment();
    kids->EraseAt(index);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        Obj* count = it->m_node->Get(CountKey())->second;
        it->m_node->Put(CountKey(), new SDF::Number(count->GetNumber() - 1));
    }
    return (kid && kid->IsIndirect()) ? kid : nullptr;
}

// Kids ------------------------------------------------------------------------

namespace {

// The kid when it is a usable dictionary; null otherwise, also when reading
// it fails (resource failures pass on). A kid that is there but is no
// dictionary gets a blank Letter-size page in its place: said, not silent.
Obj* UsableKid(int j, Obj* kids) {
    Obj* kid = nullptr;
    try {
        if (j < 0 || !kids->IsArray() || UInt32(j) >= kids->Size()) return nullptr;
        kid = kids->GetAt(UInt32(j));
        if (kid && !(kid->IsIndirect() && kid->IsFree()) && kid->IsDict()) return kid;
        if (kid) {
            Page::ReportUnusable(kid, kid->IsIndirect() && kid->IsFree() ? "its object is missing"
                                                                          : "it is no dictionary");
        }
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const Common::Exception& e) {
        Page::ReportUnusable(kid, e.GetMessage());
    }
    return nullptr;
}

SDF::SDFDoc& DocOf(Obj* node) {
    SDF::SDFDoc* doc = node->GetDoc();
    if (!doc) Common::ReportText(KZR_SITE("doc", "GetKid"), "Page tree node does not belong to a document.");
    return *doc;
}

}  // namespace

Obj* PageIteratorImpl::GetKid(int j, Obj* node, Obj* kids) {
    if (Obj* kid = UsableKid(j, kids)) return kid;
    return SDF::GetDummyPage(*DocOf(node).GetImpl());
}

RepairPageIteratorImpl::RepairPageIteratorImpl(Obj* root, int n) {
    // Not through the base constructor: the search must already use this
    // class's GetKid.
    m_page_pos.reserve(4);
    mp_root = root;
    Obj* page = root ? Find(root, n) : nullptr;
    m_page_number = page ? n : 0;
    m_page = Page(page ? page : root);
}

iPageIteratorImpl* RepairPageIteratorImpl::Clone() const {
    auto* copy = new RepairPageIteratorImpl();
    copy->CopyFrom(*this);
    return copy;
}

Obj* RepairPageIteratorImpl::GetKid(int j, Obj* node, Obj* kids) {
    if (Obj* kid = UsableKid(j, kids)) return kid;
    if (j < 0 || !kids->IsArray() || UInt32(j) >= kids->Size()) return PageIteratorImpl::GetKid(j, node, kids);
    SDF::Indirect* page = CreateBlankPageDict(DocOf(node), Rect(0.0, 0.0, 612.0, 792.0));
    if (node->IsIndirect()) page->Put(ParentKey(), node);
    kids->Replace(UInt32(j), page);
    return page;
}

}  // namespace kzr::PDF
