#include "PDF/Linearization.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Common/Exception.h"
#include "Filters/CountFilter.h"
#include "Filters/FilterWriter.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/SaveSupport.h"
#include "SDF/Array.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjImport.h"
#include "SDF/ObjStreamPack.h"
#include "SDF/ObjVisitor.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

using SDF::BuiltinName;
using SDF::Indirect;
using SDF::Name;
using SDF::Obj;
using SDF::SDFDocImpl;

namespace lindetail {

// Wider than any offset or length of a real file, so that the values written
// later always fit the room the placeholder took.
constexpr double kPlaceholder = 1.845e18;
// Objects per object stream.
constexpr std::size_t kChunkCapacity = 100;
// Pages whose own shared objects exceed this start a group.
constexpr std::size_t kGroupThreshold = 1000;

// Visit bytes.
constexpr UInt8 kUnseen = 0;
constexpr UInt8 kSeen = 1;
constexpr UInt8 kShared = 2;
constexpr UInt8 kPageTreeNode = 3;

bool IsNameValue(Obj* value, const char* name) {
    return value && value->IsName() && std::strcmp(value->GetName(), name) == 0;
}

Obj* Lookup(Obj* dict, const char* key) {
    if (!dict || !(dict->IsDict() || dict->IsStream())) return nullptr;
    return dict->FindObj(Name(key));
}

// A page-tree node or a page, going by /Type.
bool IsPageTreeDict(Obj* target, bool with_parent_type) {
    if (!target || !target->IsDict()) return false;
    Obj* type = target->FindObj(Name(BuiltinName::kType));
    if (!type || !type->IsName()) return false;
    const char* text = type->GetName();
    return std::strcmp(text, "Pages") == 0 || std::strcmp(text, "Page") == 0 ||
           (with_parent_type && std::strcmp(text, "Parent") == 0);
}

// A signature field's widget keeps its place (it is filled after writing).
bool IsSignatureWidget(Obj* target) {
    if (!target || !target->IsDict()) return false;
    return IsNameValue(target->FindObj(Name(BuiltinName::kSubtype)), "Widget") &&
           IsNameValue(target->FindObj(Name(BuiltinName::kFT)), "Sig");
}

// The state every placing traversal shares: the next number to give out and
// the visit bytes, which travel with the objects when numbers are exchanged.
class Placement {
public:
    Placement(SDFDocImpl& doc, bool compress) : m_doc(doc), m_compress(compress) {}

    SDFDocImpl& Doc() const noexcept { return m_doc; }
    bool Compress() const noexcept { return m_compress; }
    UInt32& Counter() noexcept { return m_counter; }

    // The visit byte of object n (the vector grows with the table).
    UInt8 Byte(UInt32 n) {
        Fit(n);
        return m_visit[n];
    }
    void SetByte(Indirect& entry, UInt8 value) {
        const UInt32 n = entry.GetObjNum();
        Fit(n);
        m_visit[n] = value;
        if (value != kUnseen && value != kPageTreeNode) m_touched.push_back(&entry);
    }
    // Every byte but those of page-tree nodes back to 0. Only the objects
    // set since the last reset are looked at, so a traversal costs what it
    // meets, not the size of the table.
    void ResetVisits() {
        for (Indirect* entry : m_touched) {
            const UInt32 n = entry->GetObjNum();
            if (n < m_visit.size() && m_visit[n] != kPageTreeNode) m_visit[n] = kUnseen;
        }
        m_touched.clear();
    }

    // Gives the entry the next number; false when it already has an earlier
    // one.
    bool PlaceObject(Indirect& entry) {
        FitTable();
        return PlaceObjectNext(m_counter, entry, m_doc, m_visit);
    }

    // Places the entry, or with a chunk list and a non-stream object puts it
    // into the list's last chunk (marked) to be packed into an object stream.
    bool PlaceOrDefer(Indirect& entry, ObjGroupList* chunks) {
        if (entry.GetObjNum() < m_counter) return false;
        Obj* target = entry.GetRefObj();
        // The pending signature dictionary is written by the signature
        // manager at a known offset, never packed.
        if (!chunks || target->IsStream() || IsSignatureWidget(target) || IsPendingSignature(entry, m_doc)) {
            return PlaceObject(entry);
        }
        if (chunks->empty() || chunks->back().size() >= kChunkCapacity) chunks->emplace_back();
        chunks->back().push_back(&entry);
        entry.SetMark(true);
        return false;
    }

    // A reference to a free object reads as null from now on: the entry
    // becomes an object in use holding the document's null.
    void RepairFree(Indirect& entry) {
        if (!entry.IsFree() || entry.GetObjNum() == 0) return;
        entry.SetRefObjShared(m_doc.GetSharedNull());
        entry.SetEntryType(Indirect::e_used);
        entry.SetDirty(true, nullptr);
    }

    // The reference is an entry of this document's table (not the null
    // placeholder or an entry of another table).
    bool IsTableEntry(const Indirect& entry) const {
        return entry.GetObjNum() != 0 && m_doc.m_xref.Get(entry.GetObjNum()) == &entry;
    }

private:
    void Fit(UInt32 n) {
        if (n >= m_visit.size()) m_visit.resize(std::max<std::size_t>(UInt64{n} + 21, m_doc.m_xref.size() + 20), 0);
    }
    void FitTable() {
        if (m_visit.size() < m_doc.m_xref.size()) m_visit.resize(m_doc.m_xref.size() + 20, 0);
    }

    SDFDocImpl& m_doc;
    bool m_compress;
    UInt32 m_counter = 1;
    std::vector<UInt8> m_visit;
    std::vector<Indirect*> m_touched;
};

// A container walk with a work queue of reached indirect objects: references
// are queued, never followed recursively, so cycles end and the stack only
// holds the nesting of direct containers.
class QueueVisitor : public SDF::ContainerVisitor {
public:
    using SDF::ContainerVisitor::Visit;

    void Drain() {
        while (!m_queue.empty()) {
            Indirect* entry = m_queue.front();
            m_queue.pop_front();
            entry->GetRefObj()->Accept(*this);
        }
    }
    // The value (any object, null allowed) accepts the visitor, then the
    // queue is drained.
    void Traverse(Obj* value) {
        if (!value) return;
        value->Accept(*this);
        Drain();
    }

protected:
    std::deque<Indirect*> m_queue;
};

// Places what it reaches in reaching order; page-tree nodes stop the walk.
class ObjLinVisitor : public QueueVisitor {
public:
    ObjLinVisitor(Placement& placement, ObjGroupList* chunks) : m_place(placement), m_chunks(chunks) {}
    using QueueVisitor::Visit;

    void Visit(Indirect& ref) override { Handle(ref); }

    // A value the traversal leaves alone altogether (a page's thumbnail,
    // whose objects have a section of their own).
    void Skip(Indirect* entry) noexcept { m_skip = entry; }

    // A traversal of its own: the visit bytes are reset first.
    void Run(Obj* value) {
        if (!value) return;
        m_place.ResetVisits();
        Traverse(value);
    }

protected:
    void Handle(Indirect& ref) {
        const UInt32 n = ref.GetObjNum();
        if (n == 0 || &ref == m_skip || !m_place.IsTableEntry(ref) || m_place.Byte(n) != kUnseen) return;
        m_place.RepairFree(ref);
        if (IsPageTreeDict(ref.GetRefObj(), true)) {
            m_place.SetByte(ref, kPageTreeNode);
            return;
        }
        if (n >= m_place.Counter() && !ref.IsMarked()) m_place.PlaceOrDefer(ref, m_chunks);
        m_place.SetByte(ref, kSeen);
        // Marked objects are queued too, so that what they use is reached.
        m_queue.push_back(&ref);
    }

    Placement& m_place;
    ObjGroupList* m_chunks;
    Indirect* m_skip = nullptr;
};

// Resources in two passes: the light ones (fonts, colour spaces, forms,
// patterns) before the contents, images and font programs after them.
class ResourceLinVisitor : public ObjLinVisitor {
public:
    ResourceLinVisitor(Placement& placement, ObjGroupList* chunks, int pass)
        : ObjLinVisitor(placement, chunks), m_pass(pass) {}
    using ObjLinVisitor::Visit;

    void Visit(Indirect& ref) override {
        if (ref.GetObjNum() == 0 || !m_place.IsTableEntry(ref)) return;
        if (ref.IsFree()) {
            m_place.RepairFree(ref);
            return;
        }
        Obj* target = ref.GetRefObj();
        if (target->IsStream() && m_pass == 0 && IsHeavyStream(target)) return;
        Handle(ref);
    }

private:
    static bool IsHeavyStream(Obj* stream) {
        Obj* subtype = stream->FindObj(Name(BuiltinName::kSubtype));
        if (subtype && subtype->IsName()) {
            const char* s = subtype->GetName();
            return std::strcmp(s, "Image") == 0 || std::strcmp(s, "Type1C") == 0 ||
                   std::strcmp(s, "CIDFontType0C") == 0 || std::strcmp(s, "OpenType") == 0;
        }
        // A font program.
        return stream->FindObj(Name(BuiltinName::kLength1)) != nullptr;
    }

    int m_pass;
};

// Everything the earlier sections left: placed (or deferred) in reaching
// order from the trailer. Marks keep each object to one visit.
class RemainingObjLinearizer : public QueueVisitor {
public:
    RemainingObjLinearizer(Placement& placement, ObjGroupList* chunks, const std::unordered_set<Indirect*>& deferred)
        : m_place(placement), m_chunks(chunks), m_deferred(deferred) {}
    using QueueVisitor::Visit;

    void Visit(Indirect& ref) override {
        const UInt32 n = ref.GetObjNum();
        if (n == 0 || !m_place.IsTableEntry(ref)) return;
        if (ref.IsFree()) m_place.RepairFree(ref);
        if (ref.IsMarked()) return;
        if (!m_deferred.count(&ref)) m_place.PlaceOrDefer(ref, m_chunks);
        ref.SetMark(true);
        m_queue.push_back(&ref);
    }

private:
    Placement& m_place;
    ObjGroupList* m_chunks;
    const std::unordered_set<Indirect*>& m_deferred;
};

// Collects a page thumbnail's objects and makes the thumbnail share nothing
// with the pages: every reference inside it is replaced by a copy (a new
// object for a stream, a direct copy otherwise) before its values are
// visited.
class ThumbVisitor : public QueueVisitor {
public:
    ThumbVisitor(Placement& placement, LinInfo& info, UInt32 lowest, UInt32 first_fresh)
        : m_place(placement), m_info(info), m_lowest(lowest), m_first_fresh(first_fresh) {}
    using QueueVisitor::Visit;

    void Visit(Indirect& ref) override {
        const UInt32 n = ref.GetObjNum();
        if (n == 0 || n < m_lowest || !m_place.IsTableEntry(ref) || m_place.Byte(n) == kPageTreeNode) return;
        if (ref.IsFree()) {
            m_place.RepairFree(ref);
            return;
        }
        if (IsPageTreeDict(ref.GetRefObj(), false) || ref.IsMarked()) return;
        if (m_info.thumb_set.insert(&ref).second) m_info.thumb_objects.push_back(&ref);
        ref.SetMark(true);
        m_queue.push_back(&ref);
    }

    void Visit(SDF::Array& array) override {
        const UInt32 size = array.Size();
        for (UInt32 i = 0; i < size; ++i) {
            if (Obj* copy = CopyFor(array.GetAt(i))) array.Replace(i, copy);
        }
        Walk(array, [&] { ContainerVisitor::Visit(array); });
    }
    void Visit(SDF::Dict& dict) override {
        ReplaceValues(dict);
        Walk(dict, [&] { ContainerVisitor::Visit(dict); });
    }
    void Visit(SDF::Stream& stream) override {
        ReplaceValues(stream);
        Walk(stream, [&] { ContainerVisitor::Visit(stream); });
    }

private:
    void ReplaceValues(Obj& dict) {
        for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) {
            if (Obj* copy = CopyFor(it->second)) dict.Replace(it, copy);
        }
    }

    // Inlined copies are walked with the object they copy on the path, so a
    // cycle through them is imported instead of copied forever.
    template <class F>
    void Walk(Obj& container, F walk) {
        const auto found = m_inlined.find(&container);
        if (found == m_inlined.end()) {
            walk();
            return;
        }
        Indirect* source = found->second;
        m_path.insert(source);
        m_path_depth += 1;
        try {
            walk();
        } catch (...) {
            m_path.erase(source);
            m_path_depth -= 1;
            throw;
        }
        m_path.erase(source);
        m_path_depth -= 1;
    }

    // The replacement for a value, or null to keep it.
    Obj* CopyFor(Obj* value) {
        if (!value || !value->IsIndirect()) return nullptr;
        auto& ref = static_cast<Indirect&>(*value);
        // Objects made by this copying share nothing with the pages already.
        if (ref.GetObjNum() == 0 || ref.GetObjNum() >= m_first_fresh || ref.IsFree() ||
            !m_place.IsTableEntry(ref)) {
            return nullptr;
        }
        Obj* target = ref.GetRefObj();
        if (IsPageTreeDict(target, false)) return nullptr;
        if (target->IsStream() || m_path.count(&ref) || m_path_depth >= kMaxInlineCopyDepth) {
            return SDF::ImportObj(m_place.Doc(), &ref);
        }
        if (!target->IsContainer()) return target->Clone();
        Obj* copy = target->Clone();
        m_inlined[copy] = &ref;
        return copy;
    }

    Placement& m_place;
    LinInfo& m_info;
    UInt32 m_lowest;
    UInt32 m_first_fresh;
    std::unordered_map<const Obj*, Indirect*> m_inlined;
    std::unordered_set<Indirect*> m_path;
    std::size_t m_path_depth = 0;
};

// Finds, page by page, which objects more than one page uses (the shared
// section), which are the page thumbnails', and groups consecutive pages
// that use the same large set of shared objects.
class SharedObjects : public QueueVisitor {
public:
    SharedObjects(Placement& placement, LinInfo& info, UInt32 hint_next,
                  const std::unordered_set<Indirect*>& first_page_objects)
        : m_place(placement), m_info(info), m_hint_next(hint_next), m_first_page(first_page_objects) {}
    using QueueVisitor::Visit;

    void Run(const std::vector<Indirect*>& pages) {
        m_place.ResetVisits();
        m_info.open_group.clear();
        m_info.closed_group.clear();
        m_info.page_shared.reserve(pages.size());
        const UInt32 first_fresh = m_place.Doc().m_xref.size();
        for (Indirect* page : pages) {
            const std::size_t thumbs_before = m_info.thumb_objects.size();
            if (Obj* thumb = page->FindObj(Name(BuiltinName::kThumb))) {
                ThumbVisitor visitor(m_place, m_info, m_hint_next, first_fresh);
                visitor.Traverse(thumb);
            }
            m_info.page_shared.emplace_back();
            m_current = m_info.page_shared.size() - 1;
            Obj* dict = page->GetRefObj();
            for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
                if (it->second) it->second->Accept(*this);
            }
            Drain();
            DecideGroup();
            m_info.page_thumb_counts.push_back(static_cast<UInt32>(m_info.thumb_objects.size() - thumbs_before));
        }
        // A group still open at the end keeps its pages.
    }

    void Visit(Indirect& ref) override {
        const UInt32 n = ref.GetObjNum();
        if (n == 0 || !m_place.IsTableEntry(ref)) return;
        // Pages are never a page's shared objects (a link to another page
        // does not make that page's objects this page's).
        if (m_place.Byte(n) == kPageTreeNode) return;
        ObjSet& own = Own(m_current);
        if (m_first_page.count(&ref) || m_known_shared.count(&ref)) {
            if (own.insert(&ref).second) m_queue.push_back(&ref);
            return;
        }
        if (ref.IsFree()) {
            m_place.RepairFree(ref);
            return;
        }
        Obj* target = ref.GetRefObj();
        if (IsPageTreeDict(target, false) || ref.IsMarked()) return;
        const UInt8 byte = m_place.Byte(n);
        // What one page alone uses stays with that page, packed or not: an
        // object stream holding only one page's objects is that page's for a
        // reader, so only objects that several pages use go to the shared
        // object streams.
        if (byte == kUnseen) {
            m_first_met[&ref] = m_current;
            m_place.SetByte(ref, kSeen);
            m_queue.push_back(&ref);
            return;
        }
        if (byte == kUnseen || byte == kSeen) {
            // Met again by the page that met it first: still that page's own.
            std::size_t first = m_current;
            if (byte == kSeen) {
                first = m_first_met[&ref];
                if (first == m_current) return;
            }
            if (!m_info.thumb_set.count(&ref)) {
                own.insert(&ref);
                ref.SetMark(true);
                if (byte == kSeen) Own(first).insert(&ref);
                m_info.shared_objects.push_back(&ref);
                m_known_shared.insert(&ref);
                m_queue.push_back(&ref);
            }
            m_place.SetByte(ref, kShared);
        }
    }

private:
    ObjSet& Own(std::size_t page) { return m_info.page_shared[page].own; }

    // Moves every member of the group into the own sets of its pages and
    // drops their group reference.
    void Dissolve(std::size_t first, std::size_t count, const ObjSet& group) {
        for (std::size_t i = first; i < first + count; ++i) {
            m_info.page_shared[i].own.insert(group.begin(), group.end());
            m_info.page_shared[i].group = nullptr;
        }
    }

    void DecideGroup() {
        PageShared& page = m_info.page_shared[m_current];
        ObjSet& open = m_info.open_group;
        if (m_open_count > 0) {
            ObjSet missing;  // D: the group's objects this page does not use
            std::set_difference(open.begin(), open.end(), page.own.begin(), page.own.end(),
                                std::inserter(missing, missing.end()));
            const UInt64 group_size = open.size();
            const UInt64 used = group_size - missing.size();
            const UInt64 p = m_open_count;
            if ((p - 1) * group_size < used * p) {
                for (std::size_t i = m_open_first; i < m_open_first + m_open_count; ++i) {
                    m_info.page_shared[i].own.insert(missing.begin(), missing.end());
                }
                for (Indirect* e : missing) open.erase(e);
                for (Indirect* e : open) page.own.erase(e);
                page.group = &open;
                m_open_count += 1;
                return;
            }
            if ((p - 1) * group_size <= UInt64{m_closed_count} * m_info.closed_group.size()) {
                Dissolve(m_open_first, m_open_count, open);
            } else {
                Dissolve(m_closed_first, m_closed_count, m_info.closed_group);
                m_info.closed_group = open;
                m_closed_first = m_open_first;
                m_closed_count = m_open_count;
                for (std::size_t i = m_closed_first; i < m_closed_first + m_closed_count; ++i) {
                    m_info.page_shared[i].group = &m_info.closed_group;
                }
            }
            open.clear();
            m_open_count = 0;
        }
        if (page.own.size() > kGroupThreshold) {
            open = page.own;
            m_open_first = m_current;
            m_open_count = 1;
            page.group = &open;
            page.own.clear();
        }
    }

    Placement& m_place;
    LinInfo& m_info;
    UInt32 m_hint_next;
    const std::unordered_set<Indirect*>& m_first_page;
    std::size_t m_current = 0;
    std::unordered_map<Indirect*, std::size_t> m_first_met;
    std::unordered_set<Indirect*> m_known_shared;
    std::size_t m_open_first = 0;
    std::size_t m_open_count = 0;
    std::size_t m_closed_first = 0;
    std::size_t m_closed_count = 0;
};

// Looks at every reference inside a value, without following any: a
// reference to a free object becomes a reference to a null object, and so
// does one to a number the table lacks (read as the document's placeholder,
// which cannot be numbered): it is pointed at one new null object.
class ObjVst : public SDF::ContainerVisitor {
public:
    ObjVst(Placement& placement, Indirect*& dangling) : m_place(placement), m_dangling(dangling) {}
    using SDF::ContainerVisitor::Visit;

    void Visit(Indirect& ref) override {
        if (ref.IsFree() && ref.GetObjNum() != 0) m_place.RepairFree(ref);
    }
    void Visit(SDF::Array& array) override {
        const UInt32 size = array.Size();
        for (UInt32 i = 0; i < size; ++i) {
            if (IsDangling(array.GetAt(i))) array.Replace(i, Dangling());
        }
        ContainerVisitor::Visit(array);
    }
    void Visit(SDF::Dict& dict) override {
        ReplaceValues(dict);
        ContainerVisitor::Visit(dict);
    }
    void Visit(SDF::Stream& stream) override {
        ReplaceValues(stream);
        ContainerVisitor::Visit(stream);
    }

private:
    bool IsDangling(Obj* value) const {
        if (!value || !value->IsIndirect()) return false;
        auto& ref = static_cast<Indirect&>(*value);
        if (ref.GetDocImpl() != &m_place.Doc()) return false;
        return ref.IsDocOwned() || (ref.GetObjNum() != 0 && !m_place.IsTableEntry(ref));
    }
    Indirect* Dangling() {
        if (!m_dangling) m_dangling = m_place.Doc().AddObj(new SDF::Null());
        return m_dangling;
    }
    void ReplaceValues(Obj& dict) {
        for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it) {
            if (IsDangling(it->second)) dict.Replace(it, Dangling());
        }
    }

    Placement& m_place;
    Indirect*& m_dangling;
};

}  // namespace lindetail

namespace {

using namespace lindetail;

struct AnnotRecord {
    Indirect* annot;
    UInt32 obj_num;
    UInt16 gen_num;
};

// Where a section's objects went in a chunk list.
struct ChunkSpan {
    std::size_t first = 0;
    std::size_t count = 0;
    bool used = false;
};

Indirect* AsEntry(Obj* value) {
    return value && value->IsIndirect() ? static_cast<Indirect*>(value) : nullptr;
}

// Loads every object of the table; empty slots become free entries, objects
// that fail to load become null objects, and references to free objects
// references to null objects.
void LoadEverything(SDFDocImpl& doc, Placement& place) {
    SDF::XRefTable& table = doc.m_xref;
    table.MergeOverflow();
    // New objects of the pass (the parameter dictionary, the hint stream,
    // thumbnail copies) are appended: a free slot reused below the counter
    // would count as placed.
    if (Indirect* zero = table.Get(0)) zero->SetOffset(0);
    Indirect* dangling = nullptr;
    const UInt32 size = table.size();
    for (UInt32 n = 0; n < size; ++n) {
        Indirect* entry = table.Get(n);
        if (!entry) {
            auto fresh = std::make_unique<Indirect>(&doc, nullptr, 0, n, 65535, Indirect::e_free, true);
            table.Set(n, fresh.release());
            continue;
        }
        if (entry->IsFree()) continue;
        Obj* value = nullptr;
        try {
            value = entry->GetRefObj();
        } catch (const Common::BadAllocException&) {
            throw;
        } catch (const StorageCapacityException&) {
            throw;
        } catch (const Common::Exception& e) {
            Common::ReportWarning("false", __LINE__, __FILE__, "LinearizeObjects", "Error loading the object. %s",
                                  e.GetMessage());
        } catch (...) {
            Common::ReportWarning("false", __LINE__, __FILE__, "LinearizeObjects", "Error loading the object. ");
        }
        if (!value) {
            // A load that failed part way may have left an object in the
            // entry (a member stored before its stream's error): free it.
            entry->ReleaseRefObj();
            entry->SetRefObjShared(doc.GetSharedNull());
            entry->SetEntryType(Indirect::e_used);
            entry->SetDirty(true, nullptr);
            continue;
        }
        ObjVst visitor(place, dangling);
        value->Accept(visitor);
    }
    if (Obj* trailer = doc.GetTrailer()) {
        ObjVst visitor(place, dangling);
        trailer->Accept(visitor);
    }
}

// Every page leaf of the tree below root in tree order, each node entered
// once: a dictionary of /Type /Page, or without /Kids one with /Contents or
// /Resources; a node with an empty or missing /Kids holds none.
std::vector<Obj*> PageLeaves(Obj* root) {
    std::vector<Obj*> leaves;
    if (!root || !root->IsDict()) return leaves;
    std::unordered_set<Obj*> entered;
    const Name kids_key(BuiltinName::kKids);
    auto is_leaf = [&](Obj* kid) {
        if (IsNameValue(kid->FindObj(Name(BuiltinName::kType)), "Page")) return true;
        return !kid->FindObj(kids_key) && (kid->FindObj(Name(BuiltinName::kContents)) ||
                                           kid->FindObj(Name(BuiltinName::kResources)));
    };
    // Each frame: a node and the index of its next kid.
    std::vector<std::pair<Obj*, UInt32>> stack;
    entered.insert(root);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        Obj* kids = node->FindObj(kids_key);
        if (!kids || !kids->IsArray() || next >= kids->Size()) {
            stack.pop_back();
            continue;
        }
        Obj* kid = kids->GetAt(next++);
        if (!kid || (kid->IsIndirect() && kid->IsFree()) || !kid->IsDict()) continue;
        if (is_leaf(kid)) {
            leaves.push_back(kid);
        } else if (kid->FindObj(kids_key) && entered.insert(kid).second) {
            stack.emplace_back(kid, 0);
        }
    }
    return leaves;
}

// The valid pages in page order, each once; walking them also repairs the
// page tree (broken kids become blank pages) before anything is numbered.
std::vector<Obj*> CollectPages(SDF::SDFDoc& doc, int& first_index) {
    std::vector<Obj*> pages;
    std::unordered_set<Obj*> seen;
    PageIterator itr = PDFDoc::MakeRepairPageIterator(doc);
    if (itr.GetPageNumber() == 0) {
        throw Common::Exception("itr != end", __LINE__, __FILE__, "LinearizeObjects",
                                "The document contains no pages.", 0);
    }
    first_index = itr.GetPageNumber() - 1;
    for (; itr.GetPageNumber() != 0; itr.Next()) {
        Obj* page = itr.Current().GetSDFObj();
        if (!Page::IsValid(page) || page->IsDummyPage() || !seen.insert(page).second) continue;
        pages.push_back(page);
    }
    // The iterator stops at the root's /Count. Pages the tree holds past it
    // (a root without /Count counts one page) are pages to other readers:
    // they get sections and hint-table entries too, and their inherited
    // attributes, which the tree nodes lose below. Only when the walk
    // agrees with the iterator on the pages it gave.
    const std::vector<Obj*> leaves = PageLeaves(PDFDoc::GetPagesDict(doc));
    std::vector<Obj*> walked;
    std::unordered_set<Obj*> walked_seen;
    for (Obj* leaf : leaves) {
        if (Page::IsValid(leaf) && !leaf->IsDummyPage() && walked_seen.insert(leaf).second) walked.push_back(leaf);
    }
    if (walked.size() > pages.size() && std::equal(pages.begin(), pages.end(), walked.begin())) pages = walked;
    return pages;
}

// Puts the inherited attributes into every page and erases them from the
// page-tree nodes; remembers the annotations that have appearances.
void NormalisePages(SDF::SDFDoc& doc, const std::vector<Obj*>& pages, std::vector<AnnotRecord>& annots) {
    for (Obj* page : pages) {
        const int annot_count = Page::GetNumAnnots(page);
        for (int i = 0; i < annot_count; ++i) {
            Indirect* annot = AsEntry(Page::GetAnnot(page, static_cast<unsigned>(i)));
            if (!annot || annot->IsFree() || !annot->IsDict()) continue;
            if (annot->FindObj(Name(BuiltinName::kAP))) annots.push_back({annot, annot->GetObjNum(), annot->GetGenNum()});
        }
        for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
            const Name name(key);
            if (page->Find(name) != page->DictEnd()) continue;
            if (Obj* inherited = Page::FindInheritedAttr(page, key)) {
                page->Put(name, inherited->Clone());
            } else if (std::strcmp(key, "Resources") == 0) {
                page->Put(name, SDF::SDFDoc::CreateIndirectDict(doc));
            } else if (std::strcmp(key, "MediaBox") == 0) {
                auto* box = new SDF::Array(4);
                page->Put(name, box);
                for (double v : {0.0, 0.0, 612.0, 792.0}) box->PushBack(new SDF::Number(v));
            }
        }
    }
    // A page leaf that is not among the pages (the walk and the iterator
    // disagree) keeps what it inherits, put into it before the nodes lose it.
    {
        const std::unordered_set<Obj*> normalised(pages.begin(), pages.end());
        for (Obj* leaf : PageLeaves(PDFDoc::GetPagesDict(doc))) {
            if (normalised.count(leaf) || !Page::IsValid(leaf)) continue;
            for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
                const Name name(key);
                if (leaf->Find(name) != leaf->DictEnd()) continue;
                if (Obj* inherited = Page::FindInheritedAttr(leaf, key)) leaf->Put(name, inherited->Clone());
            }
        }
    }
    // Every page now holds its own attributes, so the tree nodes' copies are
    // unused: they go also when no page needed them (a reader checking the
    // file takes an inheritable attribute left on a node for a fault).
    // Each node once: a /Parent loop ends, and shared ancestors are cleaned
    // once for all their pages.
    std::unordered_set<Obj*> cleaned;
    const Name parent_key(BuiltinName::kParent);
    for (Obj* page : pages) {
        Obj* node = page->FindObj(parent_key);
        while (node && node->IsDict() && cleaned.insert(node).second) {
            for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) node->Erase(Name(key));
            node = node->FindObj(parent_key);
        }
    }
}

}  // namespace

void LinearizeObjects(SDF::SDFLinarDoc& doc, bool compress) {
    SDFDocImpl& impl = *doc.GetImpl();
    SDF::XRefTable& table = impl.m_xref;
    Placement place(impl, compress);
    UInt32& counter = place.Counter();

    // Preparation.
    impl.m_packed.clear();
    LoadEverything(impl, place);
    int first_index = 0;
    const std::vector<Obj*> all_pages = CollectPages(doc, first_index);
    std::vector<AnnotRecord> annots;
    NormalisePages(doc, all_pages, annots);

    // Pages are placed by their own sections; a direct page (not allowed
    // by the format) stays where its parent writes it.
    std::vector<Indirect*> pages;
    pages.reserve(all_pages.size());
    for (Obj* page : all_pages) {
        if (Indirect* entry = AsEntry(page)) {
            pages.push_back(entry);
        } else {
            KZR_WARN("false", "A page that is not an indirect object is left in its parent");
        }
    }
    KZR_VERIFY(!pages.empty(), "The document contains no pages.");

    // First page, other pages and shared objects, remaining sections, and
    // the document-level objects (packed apart from the first page's: their
    // object streams are written before the hint stream).
    ObjGroupList lists[4];
    for (ObjGroupList& list : lists) list.emplace_back();
    ObjGroupList* l1 = compress ? &lists[0] : nullptr;
    ObjGroupList* l2 = compress ? &lists[1] : nullptr;
    ObjGroupList* l3 = compress ? &lists[2] : nullptr;
    ObjGroupList* l0 = compress ? &lists[3] : nullptr;

    doc.mp_linfo.reset();
    auto owned_info = std::make_unique<LinInfo>();
    LinInfo& info = *owned_info;
    doc.mp_linfo = std::move(owned_info);

    info.lin_dict = SDF::SDFDoc::CreateIndirectDict(doc);
    {
        Obj& d = *info.lin_dict;
        d.Put(Name("Linearized"), new SDF::Number(1));
        d.Put(Name("L"), new SDF::Number(kPlaceholder));
        auto* h = new SDF::Array(2);
        d.Put(Name("H"), h);
        h->PushBack(new SDF::Number(kPlaceholder));
        h->PushBack(new SDF::Number(kPlaceholder));
        d.Put(Name("O"), new SDF::Number(kPlaceholder));
        d.Put(Name("E"), new SDF::Number(kPlaceholder));
        // The pages the hint tables describe.
        d.Put(Name("N"), new SDF::Number(static_cast<double>(pages.size())));
        d.Put(Name("T"), new SDF::Number(kPlaceholder));
        if (first_index != 0) d.Put(Name("P"), new SDF::Number(first_index));
    }
    impl.ClearMarks();
    // Pages are placed by their sections only.
    for (Indirect* page : pages) place.SetByte(*page, kPageTreeNode);

    // First-page section.
    place.PlaceObject(*info.lin_dict);
    Obj* root = impl.GetRoot();
    info.catalog = AsEntry(root);
    if (info.catalog) {
        place.PlaceObject(*info.catalog);
        info.catalog->SetMark(true);
    }
    auto run = [&](Obj* value, ObjGroupList* chunks) {
        ObjLinVisitor visitor(place, chunks);
        visitor.Run(value);
    };
    // The page dictionary itself reaches everything else the page uses; its
    // thumbnail is left to the thumbnail section (which copies what the
    // thumbnail refers to, so nothing placed through it would stay used).
    auto run_page_dict = [&](Indirect& page, ObjGroupList* chunks) {
        ObjLinVisitor visitor(place, chunks);
        visitor.Skip(AsEntry(page.FindObj(Name(BuiltinName::kThumb))));
        visitor.Run(page.GetRefObj());
    };
    auto defer_entry = [&](Obj* value, ObjGroupList* chunks) {
        if (Indirect* entry = AsEntry(value)) {
            if (place.IsTableEntry(*entry) && !entry->IsFree()) place.PlaceOrDefer(*entry, chunks);
        }
    };
    // What a viewer needs to open the document is document-level with all
    // it reaches (short of the pages): the form's fields and every widget,
    // the open action's chain, the article threads' beads. Readers checking
    // the hint tables count those objects out of the first page's section
    // even where the first page uses them too (tests/PDF/
    // LinearizedSaveTest.cpp, LinearizedReaderViewTest). A value held
    // directly in the catalog is walked for what it refers to.
    bool use_outlines = false;
    if (Obj* mode = root->FindObj(Name(BuiltinName::kPageMode))) {
        use_outlines = IsNameValue(mode, "UseOutlines");
        defer_entry(mode, l0);
    }
    for (const char* key : {"ViewerPreferences", "Threads", "OpenAction", "AcroForm"}) {
        run(root->FindObj(Name(key)), l0);
    }
    defer_entry(root->FindObj(Name(BuiltinName::kNames)), l0);
    Obj* trailer = impl.GetTrailer();
    Obj* encrypt = Lookup(trailer, "Encrypt");
    if (encrypt) run(encrypt, nullptr);

    const UInt32 first_start = counter;
    Indirect* first = pages.front();
    info.first_page = first;
    place.PlaceObject(*first);
    auto place_page = [&](Indirect& page, ObjGroupList* chunks) {
        run(page.FindObj(Name(BuiltinName::kAnnots)), chunks);
        run(page.FindObj(Name(BuiltinName::kB)), chunks);
        Obj* resources = page.FindObj(Name(BuiltinName::kResources));
        {
            ResourceLinVisitor light(place, chunks, 0);
            light.Run(resources);
        }
        run(page.FindObj(Name(BuiltinName::kContents)), chunks);
        {
            ResourceLinVisitor heavy(place, chunks, 1);
            heavy.Run(resources);
        }
    };
    place_page(*first, l1);
    Indirect* first_thumb = AsEntry(first->FindObj(Name(BuiltinName::kThumb)));
    if (first_thumb) first_thumb->SetMark(true);
    run_page_dict(*first, l1);
    UInt32 first_end = counter;

    ChunkSpan outline_span;
    ChunkSpan dests_span;
    auto outline_section = [&](ObjGroupList* chunks) {
        Obj* outlines = root->FindObj(Name(BuiltinName::kOutlines));
        if (!outlines) return;
        if (chunks) {
            if (!chunks->back().empty()) chunks->emplace_back();
            outline_span.first = chunks->size() - 1;
        }
        info.outline_first = counter;
        run(outlines, chunks);
        info.outline_count = counter - info.outline_first;
        if (chunks) {
            if (chunks->size() > 1 && chunks->back().empty()) chunks->pop_back();
            outline_span.count = chunks->size() - outline_span.first;
            outline_span.used = outline_span.count > 0 && !(*chunks)[outline_span.first].empty();
        }
    };
    if (use_outlines) outline_section(l1);
    if (first_thumb) first_thumb->SetMark(false);
    if (use_outlines && !compress) first_end += info.outline_count;
    info.page_ranges.push_back({first, table.Get(first_end - 1)});
    info.page_object_counts.push_back(first_end - first_start);

    std::unordered_set<Indirect*> first_page_objects;
    for (UInt32 j = 0; j < first_end - first_start; ++j) {
        Indirect* entry = table.Get(first_start + j);
        info.shared_index[entry] = j;
        first_page_objects.insert(entry);
    }
    for (const ObjGroup& chunk : lists[0]) first_page_objects.insert(chunk.begin(), chunk.end());

    info.hint_stream = SDF::CreateIndirectStream(doc, nullptr, 0);
    place.PlaceObject(*info.hint_stream);
    const UInt32 hint_num = info.hint_stream->GetObjNum();
    const UInt32 after_hint = counter;

    // Shared objects, thumbnails and groups.
    {
        SharedObjects shared(place, info, after_hint, first_page_objects);
        shared.Run(pages);
    }

    // Other pages.
    for (std::size_t i = 1; i < pages.size(); ++i) {
        Indirect& page = *pages[i];
        const UInt32 start = counter;
        place.PlaceObject(page);
        // Not packed: an object stream of the page would lie outside its
        // section (shared objects go to object streams later, with l2).
        place_page(page, nullptr);
        run_page_dict(page, nullptr);
        info.page_ranges.push_back({&page, table.Get(counter - 1)});
        info.page_object_counts.push_back(counter - start);
    }

    // The shared section. Identifiers after the first page's objects leave
    // room for the first page's object streams (those holding outlines
    // included: they end the first page's range, as the outlines do without
    // object streams).
    std::size_t l1_streams = 0;
    for (const ObjGroup& chunk : lists[0]) {
        if (compress && !chunk.empty()) ++l1_streams;
    }
    UInt32 next_id = static_cast<UInt32>(l1_streams + info.shared_index.size());
    std::vector<Indirect*> placed_shared;
    for (Indirect* entry : info.shared_objects) {
        if (place.PlaceOrDefer(*entry, l2)) {
            info.shared_index[entry] = next_id++;
            placed_shared.push_back(entry);
        }
    }

    // Remaining sections.
    const UInt32 remaining_start = counter;
    {
        std::unordered_set<Obj*> walked;
        const Name parent_key(BuiltinName::kParent);
        for (Indirect* page : pages) {
            Obj* node = page->FindObj(parent_key);
            while (node && walked.insert(node).second) {
                Indirect* entry = AsEntry(node);
                if (!entry || entry->IsFree() || !place.IsTableEntry(*entry)) break;
                if (!entry->IsMarked()) place.PlaceOrDefer(*entry, l3);
                node = entry->IsDict() ? entry->FindObj(parent_key) : nullptr;
            }
        }
    }
    if (info.thumb_objects.empty()) {
        info.has_thumbs = false;
        info.thumb_first = 0;
    } else {
        info.thumb_first = counter;
        info.has_thumbs = counter != 0;
        // Thumbnail objects are never packed, so that each page's thumbnail
        // is a run of consecutive numbers.
        for (Indirect* entry : info.thumb_objects) place.PlaceObject(*entry);
    }
    if (!use_outlines) outline_section(l3);
    if (root->FindObj(Name(BuiltinName::kDests)) || Lookup(root->FindObj(Name(BuiltinName::kNames)), "Dests")) {
        if (l3) dests_span.first = l3->size() - 1;
        info.dests_first = counter;
        run(root->FindObj(Name(BuiltinName::kDests)), l3);
        run(Lookup(root->FindObj(Name(BuiltinName::kNames)), "Dests"), l3);
        info.dests_count = counter - info.dests_first;
        if (l3) {
            dests_span.count = l3->size() - dests_span.first;
            dests_span.used = !(*l3)[dests_span.first].empty();
        }
    }
    for (BuiltinName key : {BuiltinName::kNames, BuiltinName::kDests, BuiltinName::kAcroForm,
                            BuiltinName::kStructTreeRoot}) {
        if (Indirect* entry = AsEntry(root->FindObj(Name(key)))) run(entry, l3);
    }

    std::unordered_set<Indirect*> deferred;
    for (const ObjGroupList& list : lists) {
        for (const ObjGroup& chunk : list) deferred.insert(chunk.begin(), chunk.end());
    }
    impl.ClearMarks();

    // The page-geometry description is placed here; what it refers to is
    // left to the remaining objects.
    if (Obj* prime = root->FindObj(Name("__kzrPrime"))) {
        for (const char* key : {"__kzrPrStart", "__kzrPrSize", "__kzrPrTotalBytes"}) {
            info.lin_dict->Put(Name(key), new SDF::Number(kPlaceholder));
        }
        if (Indirect* entry = AsEntry(prime)) {
            if (place.IsTableEntry(*entry) && !entry->IsFree() && !deferred.count(entry)) place.PlaceObject(*entry);
        }
    }
    {
        RemainingObjLinearizer remaining(place, l3, deferred);
        remaining.Traverse(trailer);
    }
    const UInt32 placed_end = counter;  // C

    // Renumbering.
    auto non_empty = [](const ObjGroupList& list) {
        std::vector<const ObjGroup*> out;
        for (const ObjGroup& chunk : list) {
            if (!chunk.empty()) out.push_back(&chunk);
        }
        return out;
    };
    std::vector<const ObjGroup*> chunks0, chunks1, chunks2, chunks3;
    if (compress) {
        chunks0 = non_empty(lists[3]);
        chunks1 = non_empty(lists[0]);
        chunks2 = non_empty(lists[1]);
        chunks3 = non_empty(lists[2]);
    }
    auto member_count = [](const std::vector<const ObjGroup*>& chunks) {
        UInt64 n = 0;
        for (const ObjGroup* c : chunks) n += c->size();
        return n;
    };
    const UInt64 s0 = chunks0.size(), s1 = chunks1.size(), s2 = chunks2.size(), s3 = chunks3.size();
    const UInt64 o0 = member_count(chunks0), o1 = member_count(chunks1), o2 = member_count(chunks2),
                 o3 = member_count(chunks3);
    const UInt64 H = hint_num;
    const UInt64 R = remaining_start;
    const UInt64 C = placed_end;
    const UInt64 final_count = C + s0 + s1 + s2 + s3 + o0 + o1 + o2 + o3;
    KZR_VERIFY(final_count <= 0xFFFFFFFEu, "Too many objects to renumber: %llu",
               static_cast<unsigned long long>(final_count));
    // Room for the object streams: entries holding null, dropped again when
    // the streams take their numbers.
    while (table.size() < final_count) {
        auto filler = std::make_unique<Indirect>(&impl, nullptr, 0, table.size(), 0, Indirect::e_used);
        filler->SetRefObjShared(impl.GetSharedNull());
        table.PushBack(filler.get());
        filler.release();
    }
    const UInt32 size = table.size();
    // new_num[old]: where each entry goes. 0 marks entries that nothing
    // reached (and stream slots to come), given the leftover numbers below.
    std::vector<UInt32> target(size, 0);
    std::vector<bool> taken(size, false);
    auto assign = [&](UInt32 old_num, UInt64 new_num) {
        KZR_VERIFY(target[old_num] == 0 && !taken[new_num], "Object %u is numbered twice", old_num);
        target[old_num] = static_cast<UInt32>(new_num);
        taken[new_num] = true;
    };
    for (UInt64 n = H + 1; n < R; ++n) assign(static_cast<UInt32>(n), n - H);
    const UInt64 stream23_first = R - H;
    for (UInt64 n = R; n < C; ++n) assign(static_cast<UInt32>(n), n - H + s2 + s3);
    UInt64 next = C - H + s2 + s3;
    for (const auto* chunks : {&chunks2, &chunks3}) {
        for (const ObjGroup* chunk : *chunks) {
            for (Indirect* e : *chunk) assign(e->GetObjNum(), next++);
        }
    }
    const UInt64 block_first = next;  // F: the parameter dictionary
    // The document-level object streams end the document-level objects,
    // right before the first page.
    const UInt64 stream0_first = block_first + first_start - 1;
    for (UInt64 n = 1; n < H; ++n) {
        assign(static_cast<UInt32>(n), block_first + n - 1 + (n >= first_start ? s0 : 0));
    }
    // The first page's object streams follow its block, then the hint
    // stream, then the packed members: a cross-reference stream lists every
    // object kept at top level before the packed ones, which readers of
    // linearized files insist on.
    const UInt64 stream1_first = block_first + H - 1 + s0;
    assign(static_cast<UInt32>(H), stream1_first + s1);
    next = stream1_first + s1 + 1;
    for (const auto* chunks : {&chunks0, &chunks1}) {
        for (const ObjGroup* chunk : *chunks) {
            for (Indirect* e : *chunk) assign(e->GetObjNum(), next++);
        }
    }
    {
        // Leftovers fill the stream slots and everything past the end.
        UInt32 free_pos = 1;
        for (UInt32 n = 1; n < size; ++n) {
            if (target[n] != 0) continue;
            while (taken[free_pos]) ++free_pos;
            target[n] = free_pos;
            taken[free_pos] = true;
        }
    }
    for (UInt32 n = 1; n < size; ++n) {
        while (target[n] != n) {
            const UInt32 to = target[n];
            SwapObjNums(impl, n, to);
            std::swap(target[n], target[to]);
        }
    }
    for (UInt32 n = 1; n < final_count; ++n) {
        Indirect* e = table.Get(n);
        if (e && !e->IsFree()) e->SetGenWord(0);
    }

    // Object streams.
    std::vector<Indirect*> streams0, streams1, streams2, streams3;
    if (compress && (s0 + s1 + s2 + s3) > 0) {
        struct StringsRestorer {
            SDFDocImpl& doc;
            bool saved;
            ~StringsRestorer() { doc.m_encrypt_strings = saved; }
        } restorer{impl, impl.m_encrypt_strings};
        impl.m_encrypt_strings = false;
        auto build = [&](const std::vector<const ObjGroup*>& chunks, UInt64 first_num, std::vector<Indirect*>& out) {
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                const ObjGroup& chunk = *chunks[i];
                Indirect* stream = SDF::MakeObjectStream(chunk.data(), static_cast<UInt32>(chunk.size()),
                                                         static_cast<UInt32>(first_num + i));
                KZR_VERIFY(stream != nullptr, "No object stream was made");
                for (Indirect* e : chunk) impl.m_packed.insert(e->GetObjNum());
                impl.m_packed.insert(stream->GetObjNum());
                out.push_back(stream);
            }
        };
        build(chunks2, stream23_first, streams2);
        build(chunks3, stream23_first + s2, streams3);
        build(chunks1, stream1_first, streams1);
        build(chunks0, stream0_first, streams0);
    }
    impl.ClearMarks();

    // Final adjustments.
    if (!compress) {
        if (info.outline_count > 0) {
            info.outline_first = use_outlines ? static_cast<UInt32>(info.outline_first + (C - H - 1))
                                              : static_cast<UInt32>(info.outline_first - H);
        }
        if (info.dests_count > 0) info.dests_first = static_cast<UInt32>(info.dests_first - H);
        if (info.has_thumbs) info.thumb_first = static_cast<UInt32>(info.thumb_first - H);
    } else {
        // Chunk positions become stream positions: only a list's first chunk
        // can be empty, and only when the sections after it started anew.
        auto stream_index = [](const ObjGroupList& list, std::size_t chunk) {
            std::size_t k = 0;
            for (std::size_t c = 0; c < chunk && c < list.size(); ++c) {
                if (!list[c].empty()) ++k;
            }
            return k;
        };
        auto streams_in = [](const ObjGroupList& list, const ChunkSpan& span) {
            std::size_t k = 0;
            for (std::size_t c = span.first; c < span.first + span.count && c < list.size(); ++c) {
                if (!list[c].empty()) ++k;
            }
            return k;
        };
        if (outline_span.used) {
            const ObjGroupList& list = use_outlines ? lists[0] : lists[2];
            const std::vector<Indirect*>& streams = use_outlines ? streams1 : streams3;
            const std::size_t k = stream_index(list, outline_span.first);
            info.outline_first = streams[k]->GetObjNum();
            info.outline_count = static_cast<UInt32>(streams_in(list, outline_span));
        } else if (info.outline_count > 0) {
            info.outline_first = use_outlines ? static_cast<UInt32>(info.outline_first + block_first - 1 + s0)
                                              : static_cast<UInt32>(info.outline_first - H + s2 + s3);
        }
        if (dests_span.used) {
            const std::size_t k = stream_index(lists[2], dests_span.first);
            info.dests_first = streams3[k]->GetObjNum();
            info.dests_count = static_cast<UInt32>(streams_in(lists[2], dests_span));
        } else if (info.dests_count > 0) {
            info.dests_first = static_cast<UInt32>(info.dests_first - H + s2 + s3);
        }
        if (info.has_thumbs) info.thumb_first = static_cast<UInt32>(info.thumb_first + s2 + s3 - H);

        // The first page's object streams follow its block.
        std::unordered_map<Indirect*, Indirect*> packed_in;
        for (std::size_t i = 0; i < chunks1.size(); ++i) {
            for (Indirect* e : *chunks1[i]) packed_in[e] = streams1[i];
        }
        for (std::size_t i = 0; i < chunks2.size(); ++i) {
            for (Indirect* e : *chunks2[i]) packed_in[e] = streams2[i];
        }
        const UInt32 first_count_before = info.page_object_counts.front();
        UInt32 l1_id = first_count_before;
        for (Indirect* stream : streams1) {
            info.page_object_counts.front() += 1;
            info.shared_index[stream] = l1_id++;
        }
        if (!streams1.empty()) info.page_ranges.front().last = streams1.back();
        UInt32 l2_id = static_cast<UInt32>(info.shared_index.size());
        for (Indirect* stream : streams2) info.shared_index[stream] = l2_id++;

        auto rewrite = [&](ObjSet& set) {
            ObjSet out;
            for (Indirect* e : set) {
                const auto found = packed_in.find(e);
                out.insert(found == packed_in.end() ? e : found->second);
            }
            set.swap(out);
        };
        rewrite(info.closed_group);
        rewrite(info.open_group);
        for (PageShared& ps : info.page_shared) {
            rewrite(ps.own);
            if (ps.group) {
                for (auto it = ps.own.begin(); it != ps.own.end();) {
                    it = ps.group->count(*it) ? ps.own.erase(it) : std::next(it);
                }
            }
        }
        std::vector<Indirect*> shared = placed_shared;
        shared.insert(shared.end(), streams2.begin(), streams2.end());
        info.shared_objects.swap(shared);
    }
    if (!compress) info.shared_objects = placed_shared;
    // Objects placed before the first page (document-level objects) that
    // pages share have no identifier in the shared object table: the page
    // sets name only what the table lists.
    auto keep_listed = [&](ObjSet& set) {
        for (auto it = set.begin(); it != set.end();) {
            it = info.shared_index.count(*it) ? std::next(it) : set.erase(it);
        }
    };
    keep_listed(info.closed_group);
    keep_listed(info.open_group);
    for (PageShared& ps : info.page_shared) keep_listed(ps.own);
    // The first page refers to no shared objects: the first entries of the
    // shared object table are its own section.
    info.page_shared.front().own.clear();
    info.page_shared.front().group = nullptr;

    // Everything past the last number goes: objects nothing reached, the
    // source file's object and cross-reference streams, the fillers.
    {
        std::vector<Indirect*> doomed;
        for (UInt32 n = static_cast<UInt32>(final_count); n < table.size(); ++n) {
            if (Indirect* e = table.Get(n)) doomed.push_back(e);
        }
        table.Resize(final_count);
        impl.DropEntries(doomed);
    }
    if (Indirect* zero = table.Get(0)) zero->SetOffset(0);
    info.lin_dict->Put(Name("O"), new SDF::Number(first->GetObjNum()));
    if (encrypt && encrypt->IsIndirect()) impl.m_encrypt_obj_num = encrypt->GetObjNum();

    // Annotations that moved, keyed by the number they had before any
    // linearized save.
    {
        std::map<UInt32, UInt32> original_of;
        for (const auto& [old_num, now] : impl.m_annot_renumbering) original_of[now.first] = old_num;
        std::map<UInt32, std::pair<UInt32, UInt16>> renumbered;
        for (const AnnotRecord& r : annots) {
            const UInt32 now = r.annot->GetObjNum();
            const UInt16 gen = r.annot->GetGenNum();
            if (now == r.obj_num && gen == r.gen_num) continue;
            const auto found = original_of.find(r.obj_num);
            const UInt32 key = found == original_of.end() ? r.obj_num : found->second;
            renumbered[key] = {now, gen};
        }
        impl.m_annot_renumbering.swap(renumbered);
    }
}

UInt64 GetObjLength(SDF::Indirect& entry, Filters::CountFilter& counter, UInt32 /*flag*/) {
    try {
        // The pending signature dictionary is written with room reserved for
        // the signature: its length is what the signature manager writes.
        if (SDFDocImpl* doc = entry.GetDocImpl()) {
            if (const UInt64 length = doc->m_sig_manager.GetReservedDictionaryLength(entry)) return length;
        }
        const Int64 before = counter.Tell();
        Filters::FilterWriter writer(&counter);
        writer.WriteUInt32(entry.GetObjNum());
        writer.WriteUChar(' ');
        writer.WriteInt32(entry.GetGenNum());
        writer.WriteString(" obj\r");
        const Obj* value = entry.IsFree() ? nullptr : entry.GetRefObj();
        if (!value) {
            writer.WriteString("null");
        } else if (const auto* stream = dynamic_cast<const SDF::FileStream*>(value)) {
            stream->WriteMeasured(writer, nullptr, false);
        } else {
            value->Write(writer, nullptr);
        }
        writer.WriteString("\rendobj\r");
        writer.Flush();
        return static_cast<UInt64>(counter.Tell() - before);
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const Common::Exception& e) {
        Common::ReportWarning("false", __LINE__, __FILE__, "GetObjLength", "%s", e.GetMessage());
        return 0;
    }
}

UInt64 GetObjLength(SDF::Indirect& entry) {
    Filters::CountFilter counter;
    return GetObjLength(entry, counter, 0);
}

}  // namespace kzr::PDF
