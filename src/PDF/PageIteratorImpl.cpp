#include "PDF/PageIteratorImpl.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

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

// A node that the search counts as a page.
bool IsPageDict(Obj* dict) {
    if (HasTypePage(dict)) return true;
    if (dict->FindObj(KidsKey())) return false;
    return HasContentsOrResources(dict);
}

int DocPageCount(Obj* obj) {
    SDF::SDFDoc* doc = obj ? obj->GetDoc() : nullptr;
    return doc ? PDFDoc::GetPageCount(*doc) : 0;
}

[[noreturn]] void Fail(const char* condition, int line, const char* function, const char* message) {
    throw Common::Exception(condition, line, __FILE__, function, message, 0);
}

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

// Finding page n -------------------------------------------------------------------

Obj* PageIteratorImpl::Find(Obj* root, int n) {
    m_page_pos.clear();
    if (n == 0) return nullptr;
    Obj* kids = root->FindObj(KidsKey());
    if (!kids) {
        if (n == 1 && HasTypePage(root)) return root;
        Fail("false", __LINE__, "Find", "Page root is not valid.");
    }
    if (n < 0 || !kids->IsArray()) return nullptr;
    // The first page is always the one forward stepping starts from: a
    // subtree whose "Count" says 0 while it holds pages must not move it.
    if (n == 1) return FindByWalk(root, 1);
    if (Obj* page = FindCounted(root, n)) return page;
    // A "Count" claimed pages that a subtree lacks: count them one by one.
    return FindByWalk(root, n);
}

Obj* PageIteratorImpl::FindCounted(Obj* root, int n) {
    Obj* kids = root->FindObj(KidsKey());
    const UInt32 size0 = kids->Size();

    // A flat tree: index the kid directly.
    Obj* count = root->FindObj(CountKey());
    if (size0 > 1000 && Obj::IsNumber(count) && std::trunc(count->GetNumber()) == double(size0)) {
        if (UInt32(n) > size0) return nullptr;
        Obj* kid = GetKid(n - 1, root, kids);
        if (kid->IsDict() && IsPageDict(kid)) {
            m_page_pos.push_back({n - 1, root});
            return kid;
        }
    }

    // counted is a double: a "Count" may be any number, and a sum of them
    // must neither wrap nor be undefined.
    double counted = 0;
    Obj* node = root;
    UInt32 size = size0;
    for (UInt32 j = 0; j < size;) {
        Obj* kid = GetKid(Int32(j), node, kids);
        if (IsPageDict(kid)) {
            counted += 1;
            if (counted == n) {
                m_page_pos.push_back({Int32(j), node});
                return kid;
            }
            ++j;
            continue;
        }
        Obj* kid_kids = kid->FindObj(KidsKey());
        if (kid_kids && kid_kids->IsArray()) {
            Obj* kid_count = kid->FindObj(CountKey());
            if (Obj::IsNumber(kid_count)) {
                const double claimed = std::trunc(kid_count->GetNumber());
                const double t = counted + claimed;
                // A subtree that claims no pages while it has kids is
                // entered rather than trusted.
                if (n > t && claimed >= 1) {
                    counted = t;
                    ++j;
                    continue;
                }
            }
            // Entered when "Count" puts page n inside, or when there is no
            // "Count" to skip by; never a node of the path (a loop) and
            // never past the depth limit.
            if (kid != node && !OnPath(kid) && m_page_pos.size() < kMaxPageTreeDepth) {
                m_page_pos.push_back({Int32(j), node});
                node = kid;
                kids = kid_kids;
                size = kid_kids->Size();
                j = 0;
                continue;
            }
        }
        ++j;
    }
    m_page_pos.clear();
    return nullptr;
}

Obj* PageIteratorImpl::FindByWalk(Obj* root, int n) {
    m_page_pos.clear();
    m_page_pos.push_back({-1, root});
    Obj* page = NextPage();
    for (int i = 1; page && i < n; ++i) page = NextPage();
    if (!page) m_page_pos.clear();
    return page;
}

int PageIteratorImpl::CountPagesByWalk(Obj* root, int limit) {
    Obj* kids = root->FindObj(KidsKey());
    if (!kids || !kids->IsArray()) return 0;
    m_page_pos.clear();
    m_page_pos.push_back({-1, root});
    int pages = 0;
    while (pages < limit && NextPage()) ++pages;
    m_page_pos.clear();
    return pages;
}

// Stepping ------------------------------------------------------------------------

bool PageIteratorImpl::OnPath(const Obj* node) const {
    for (const Entry& e : m_page_pos) {
        if (e.m_node == node) return true;
    }
    return false;
}

int PageIteratorImpl::ClassifyKid(Obj* kid) const {
    if (HasTypePage(kid)) return 1;
    if (Obj* kids = kid->FindObj(KidsKey())) {
        if (!kids->IsArray() || kids->Size() == 0) return 0;
        // A node of the current path (a loop through "Kids"), or one below
        // the depth limit, holds no pages for this walk.
        if (OnPath(kid) || m_page_pos.size() >= kMaxPageTreeDepth) return 0;
        return 2;
    }
    return HasContentsOrResources(kid) ? 1 : 0;
}

Obj* PageIteratorImpl::NextPage() {
    if (m_page_pos.empty()) return nullptr;
    m_page_pos.back().m_kids_index += 1;
    for (;;) {
        if (m_page_pos.empty()) return nullptr;
        Entry& top = m_page_pos.back();
        Obj* kids = top.m_node->Get(KidsKey())->second;
        if (top.m_kids_index >= 0 && UInt32(top.m_kids_index) >= kids->Size()) {
            if (m_page_pos.size() < 2) return nullptr;
            m_page_pos.pop_back();
            m_page_pos.back().m_kids_index += 1;
            continue;
        }
        Obj* kid = GetKid(top.m_kids_index, top.m_node, kids);
        switch (ClassifyKid(kid)) {
            case 1: return kid;
            case 2: m_page_pos.push_back({0, kid}); break;
            default: top.m_kids_index += 1; break;
        }
    }
}

Obj* PageIteratorImpl::PrevPage() {
    if (m_page_pos.empty()) return nullptr;
    m_page_pos.back().m_kids_index -= 1;
    for (;;) {
        if (m_page_pos.empty()) return nullptr;
        Entry& top = m_page_pos.back();
        if (top.m_kids_index < 0) {
            if (m_page_pos.size() < 2) return nullptr;
            m_page_pos.pop_back();
            m_page_pos.back().m_kids_index -= 1;
            continue;
        }
        Obj* kids = top.m_node->Get(KidsKey())->second;
        Obj* kid = GetKid(top.m_kids_index, top.m_node, kids);
        switch (ClassifyKid(kid)) {
            case 1: return kid;
            case 2: {
                const UInt32 last = kid->FindObj(KidsKey())->Size() - 1;
                m_page_pos.push_back({Int32(last), kid});
                break;
            }
            default: top.m_kids_index -= 1; break;
        }
    }
}

void PageIteratorImpl::increment() {
    if (!(m_page.mp_leaf_node != nullptr && m_page_number > 0)) {
        Fail("m_page.mp_leaf_node != 0 && m_page_number>0", __LINE__, "increment", "Invalid increment operation");
    }
    Obj* next = m_page_pos.empty() ? nullptr : NextPage();
    if (next && m_page_number < DocPageCount(m_page.mp_leaf_node)) {
        m_page = Page(next);
        ++m_page_number;
        return;
    }
    m_page_number = 0;
    m_page = Page(mp_root);
}

void PageIteratorImpl::decrement() {
    if (m_page.mp_leaf_node == nullptr) {
        Fail("m_page.mp_leaf_node != 0", __LINE__, "decrement", "Invalid decrement operation");
    }
    if (m_page_number == 0) {
        int n = DocPageCount(mp_root);
        // A root that is itself the page has one page whatever its "Count".
        if (n != 0 && !mp_root->FindObj(KidsKey()) && HasTypePage(mp_root)) n = 1;
        Obj* page = Find(mp_root, n);
        if (!page && n != 0) {
            // "Count" claims more pages than the tree has (or is below 1):
            // go to the page where forward stepping ends.
            const int last = CountPagesByWalk(mp_root, n > 0 ? n : 1);
            if (last > 0) {
                page = FindByWalk(mp_root, last);
                n = last;
            }
        }
        m_page_number = n;
        m_page = Page(page);
        return;
    }
    Obj* prev = m_page_number > 1 ? PrevPage() : nullptr;
    if (!prev) {
        m_page = Page();
        Fail("false", __LINE__, "decrement", "Invalid decrement operation");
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
        Fail("stack_idx >= 0 && stack_idx<int(m_page_pos.size())", __LINE__, "GetKidsIndex",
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
    if (!doc) Fail("doc", __LINE__, "GetKid", "Page tree node does not belong to a document.");
    return *doc;
}

}  // namespace

Obj* PageIteratorImpl::GetKid(int j, Obj* node, Obj* kids) {
    if (Obj* kid = UsableKid(j, kids)) return kid;
    return DocOf(node).GetImpl()->GetDummyPage();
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
