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
#include "SDF/SDFDocInternal.h"
#include "SDF/SignatureManager.h"
#include "SDF/XRefTable.h"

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
        entry.SetRefObjShared(SDF::GetSharedNull(m_doc));
        entry.SetEntryType(Indirect::e_used);
        entry.SetDirty(true, nullptr);
    }

    // The reference is an entry of this document's table (not the null
    // placeholder or an entry of another table).
    bool IsTableEntry(const Indirect& entry) const {
        return entry.GetObjNum() != 0 && SDF::GetXRef(m_doc).Get(entry.GetObjNum()) == &entry;
    }

private:
    void Fit(UInt32 n) {
        if (n >= m_visit.size()) m_visit.resize(std::max<std::size_t>(UInt64{n} + 21, SDF::GetXRef(m_doc).size() + 20), 0);
    }
    void FitTable() {
        if (m_visit.size() < SDF::GetXRef(m_doc).size()) m_visit.resize(SDF::GetXRef(m_doc).size() + 20, 0);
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
        const UInt32 first_fresh = SDF::GetXRef(m_place.Doc()).size();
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
        if (!m_dangling) m_dangling = SDF::AddObj(m_place.Doc(), new SDF::Null());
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
    SDF::XRefTable& table = SDF::GetXRef(doc);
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
            Common::Warn({"false", __LINE__, __FILE__, "LinearizeObjects"}, "Error loading the object. %s",
                                  e.GetMessage());
        } catch (...) {
            Common::Warn({"false", __LINE__, __FILE__, "LinearizeObjects"}, "Error loading the object. ");
        }
        if (!value) {
            // A load that failed part way may have left an object in the
            // entry (a member stored before its stream's error): free it.
            entry->ReleaseRefObj();
            entry->SetRefObjShared(SDF::GetSharedNull(doc));
            entry->SetEntryType(Indirect::e_used);
            entry->SetDirty(true, nullptr);
            continue;
        }
        ObjVst visitor(place, dangling);
        value->Accept(visitor);
    }
    if (Obj* trailer = SDF::GetTrailer(doc)) {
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
        Common::ReportText(KZR_SITE("itr != end", "LinearizeObjects"), "The document contains no pages.");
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

// The function name the pass reports under, whichever step reports.
constexpr const char* kPassName = "LinearizeObjects";

// The ordering pass, one step per section of the file in the order the
// sections are decided. The members are what later steps take from earlier
// ones: the pages, the chunk lists, the section boundaries and, once
// renumbered, the object streams.
class LinearizationPlanner {
public:
    LinearizationPlanner(SDF::SDFLinarDoc& doc, bool compress, SDF::SaveContext* context)
        : m_doc(doc), m_impl(*doc.GetImpl()), m_table(SDF::GetXRef(m_impl)), m_compress(compress), m_context(context),
          m_place(m_impl, compress) {}

    void Run() {
        Prepare();
        CreateInfo();
        PlaceFirstPage();
        FindSharedObjects();
        PlaceOtherPages();
        PlaceSharedSection();
        PlaceRemaining();
        Renumber();
        BuildObjectStreams();
        AdjustInfo();
        Finish();
    }

private:
    UInt32 Counter() { return m_place.Counter(); }

    // Loads every object, collects and normalises the pages.
    void Prepare() {
        SDF::GetPackedNumbers(m_impl).clear();
        LoadEverything(m_impl, m_place);
        const std::vector<Obj*> all_pages = CollectPages(m_doc, m_first_index);
        NormalisePages(m_doc, all_pages, m_annots);

        // Pages are placed by their own sections; a direct page (not allowed
        // by the format) stays where its parent writes it.
        m_pages.reserve(all_pages.size());
        for (Obj* page : all_pages) {
            if (Indirect* entry = AsEntry(page)) {
                m_pages.push_back(entry);
            } else {
                Common::Warn({"false", __LINE__, __FILE__, kPassName},
                                      "A page that is not an indirect object is left in its parent");
            }
        }
        if (m_pages.empty()) {
            Common::Report<Common::Exception>({"!pages.empty()", __LINE__, __FILE__, kPassName},
                                                   "The document contains no pages.");
        }

        for (ObjGroupList& list : m_lists) list.emplace_back();
        if (m_compress) {
            m_l1 = &m_lists[0];
            m_l2 = &m_lists[1];
            m_l3 = &m_lists[2];
            m_l0 = &m_lists[3];
        }
    }

    // The record and its parameter dictionary, all values placeholders.
    void CreateInfo() {
        m_doc.mp_linfo.reset();
        auto owned_info = std::make_unique<LinInfo>();
        m_info = owned_info.get();
        m_doc.mp_linfo = std::move(owned_info);
        LinInfo& info = *m_info;

        info.lin_dict = SDF::SDFDoc::CreateIndirectDict(m_doc);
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
        d.Put(Name("N"), new SDF::Number(static_cast<double>(m_pages.size())));
        d.Put(Name("T"), new SDF::Number(kPlaceholder));
        if (m_first_index != 0) d.Put(Name("P"), new SDF::Number(m_first_index));

        SDF::ClearMarks(m_impl);
        // Pages are placed by their sections only.
        for (Indirect* page : m_pages) m_place.SetByte(*page, kPageTreeNode);
    }

    // The parameter dictionary, the catalog and what a viewer needs to open
    // the document, the first page with all it uses, the outlines when the
    // document opens on them, then the hint stream.
    void PlaceFirstPage() {
        LinInfo& info = *m_info;
        m_place.PlaceObject(*info.lin_dict);
        m_root = SDF::GetRoot(m_impl);
        info.catalog = AsEntry(m_root);
        if (info.catalog) {
            m_place.PlaceObject(*info.catalog);
            info.catalog->SetMark(true);
        }
        // What a viewer needs to open the document is document-level with all
        // it reaches (short of the pages): the form's fields and every widget,
        // the open action's chain, the article threads' beads. Readers checking
        // the hint tables count those objects out of the first page's section
        // even where the first page uses them too (tests/PDF/
        // LinearizedSaveTest.cpp, LinearizedReaderViewTest). A value held
        // directly in the catalog is walked for what it refers to.
        if (Obj* mode = m_root->FindObj(Name(BuiltinName::kPageMode))) {
            m_use_outlines = IsNameValue(mode, "UseOutlines");
            DeferEntry(mode, m_l0);
        }
        for (const char* key : {"ViewerPreferences", "Threads", "OpenAction", "AcroForm"}) {
            Walk(m_root->FindObj(Name(key)), m_l0);
        }
        DeferEntry(m_root->FindObj(Name(BuiltinName::kNames)), m_l0);
        m_trailer = SDF::GetTrailer(m_impl);
        m_encrypt = Lookup(m_trailer, "Encrypt");
        if (m_encrypt) Walk(m_encrypt, nullptr);

        m_first_start = Counter();
        Indirect* first = m_pages.front();
        info.first_page = first;
        m_place.PlaceObject(*first);
        PlacePageObjects(*first, m_l1);
        Indirect* first_thumb = AsEntry(first->FindObj(Name(BuiltinName::kThumb)));
        if (first_thumb) first_thumb->SetMark(true);
        WalkPageDict(*first, m_l1);
        UInt32 first_end = Counter();

        if (m_use_outlines) PlaceOutlines(m_l1);
        if (first_thumb) first_thumb->SetMark(false);
        if (m_use_outlines && !m_compress) first_end += info.outline_count;
        info.page_ranges.push_back({first, m_table.Get(first_end - 1)});
        info.page_object_counts.push_back(first_end - m_first_start);

        for (UInt32 j = 0; j < first_end - m_first_start; ++j) {
            Indirect* entry = m_table.Get(m_first_start + j);
            info.shared_index[entry] = j;
            m_first_page_objects.insert(entry);
        }
        for (const ObjGroup& chunk : m_lists[0]) m_first_page_objects.insert(chunk.begin(), chunk.end());

        info.hint_stream = SDF::CreateIndirectStream(m_doc, nullptr, 0);
        m_place.PlaceObject(*info.hint_stream);
        m_hint_num = info.hint_stream->GetObjNum();
        m_after_hint = Counter();
    }

    // Shared objects, thumbnails and groups.
    void FindSharedObjects() {
        SharedObjects shared(m_place, *m_info, m_after_hint, m_first_page_objects);
        shared.Run(m_pages);
    }

    void PlaceOtherPages() {
        LinInfo& info = *m_info;
        for (std::size_t i = 1; i < m_pages.size(); ++i) {
            Indirect& page = *m_pages[i];
            const UInt32 start = Counter();
            m_place.PlaceObject(page);
            // Not packed: an object stream of the page would lie outside its
            // section (shared objects go to object streams later, with l2).
            PlacePageObjects(page, nullptr);
            WalkPageDict(page, nullptr);
            info.page_ranges.push_back({&page, m_table.Get(Counter() - 1)});
            info.page_object_counts.push_back(Counter() - start);
        }
    }

    // The shared section. Identifiers after the first page's objects leave
    // room for the first page's object streams (those holding outlines
    // included: they end the first page's range, as the outlines do without
    // object streams).
    void PlaceSharedSection() {
        LinInfo& info = *m_info;
        std::size_t l1_streams = 0;
        for (const ObjGroup& chunk : m_lists[0]) {
            if (m_compress && !chunk.empty()) ++l1_streams;
        }
        UInt32 next_id = static_cast<UInt32>(l1_streams + info.shared_index.size());
        for (Indirect* entry : info.shared_objects) {
            if (m_place.PlaceOrDefer(*entry, m_l2)) {
                info.shared_index[entry] = next_id++;
                m_placed_shared.push_back(entry);
            }
        }
    }

    // Page-tree nodes, thumbnails, outlines, named destinations, the
    // catalog's other trees, the page-geometry description and everything
    // else the trailer reaches.
    void PlaceRemaining() {
        LinInfo& info = *m_info;
        m_remaining_start = Counter();
        {
            std::unordered_set<Obj*> walked;
            const Name parent_key(BuiltinName::kParent);
            for (Indirect* page : m_pages) {
                Obj* node = page->FindObj(parent_key);
                while (node && walked.insert(node).second) {
                    Indirect* entry = AsEntry(node);
                    if (!entry || entry->IsFree() || !m_place.IsTableEntry(*entry)) break;
                    if (!entry->IsMarked()) m_place.PlaceOrDefer(*entry, m_l3);
                    node = entry->IsDict() ? entry->FindObj(parent_key) : nullptr;
                }
            }
        }
        if (info.thumb_objects.empty()) {
            info.has_thumbs = false;
            info.thumb_first = 0;
        } else {
            info.thumb_first = Counter();
            info.has_thumbs = Counter() != 0;
            // Thumbnail objects are never packed, so that each page's thumbnail
            // is a run of consecutive numbers.
            for (Indirect* entry : info.thumb_objects) m_place.PlaceObject(*entry);
        }
        if (!m_use_outlines) PlaceOutlines(m_l3);
        if (m_root->FindObj(Name(BuiltinName::kDests)) || Lookup(m_root->FindObj(Name(BuiltinName::kNames)), "Dests")) {
            if (m_l3) m_dests_span.first = m_l3->size() - 1;
            info.dests_first = Counter();
            Walk(m_root->FindObj(Name(BuiltinName::kDests)), m_l3);
            Walk(Lookup(m_root->FindObj(Name(BuiltinName::kNames)), "Dests"), m_l3);
            info.dests_count = Counter() - info.dests_first;
            if (m_l3) {
                m_dests_span.count = m_l3->size() - m_dests_span.first;
                m_dests_span.used = !(*m_l3)[m_dests_span.first].empty();
            }
        }
        for (BuiltinName key : {BuiltinName::kNames, BuiltinName::kDests, BuiltinName::kAcroForm,
                                BuiltinName::kStructTreeRoot}) {
            if (Indirect* entry = AsEntry(m_root->FindObj(Name(key)))) Walk(entry, m_l3);
        }

        std::unordered_set<Indirect*> deferred;
        for (const ObjGroupList& list : m_lists) {
            for (const ObjGroup& chunk : list) deferred.insert(chunk.begin(), chunk.end());
        }
        SDF::ClearMarks(m_impl);

        // The page-geometry description is placed here; what it refers to is
        // left to the remaining objects.
        if (Obj* prime = m_root->FindObj(Name("__kzrPrime"))) {
            for (const char* key : {"__kzrPrStart", "__kzrPrSize", "__kzrPrTotalBytes"}) {
                info.lin_dict->Put(Name(key), new SDF::Number(kPlaceholder));
            }
            if (Indirect* entry = AsEntry(prime)) {
                if (m_place.IsTableEntry(*entry) && !entry->IsFree() && !deferred.count(entry)) {
                    m_place.PlaceObject(*entry);
                }
            }
        }
        {
            RemainingObjLinearizer remaining(m_place, m_l3, deferred);
            remaining.Traverse(m_trailer);
        }
        m_placed_end = Counter();  // C
    }

    // The final numbers: other pages and shared objects first, then the
    // object streams of those and the remaining sections, the remaining
    // sections, their packed members, and last the first-page block with
    // its object streams, the hint stream and its packed members.
    void Renumber() {
        auto non_empty = [](const ObjGroupList& list) {
            std::vector<const ObjGroup*> out;
            for (const ObjGroup& chunk : list) {
                if (!chunk.empty()) out.push_back(&chunk);
            }
            return out;
        };
        if (m_compress) {
            m_chunks0 = non_empty(m_lists[3]);
            m_chunks1 = non_empty(m_lists[0]);
            m_chunks2 = non_empty(m_lists[1]);
            m_chunks3 = non_empty(m_lists[2]);
        }
        auto member_count = [](const std::vector<const ObjGroup*>& chunks) {
            UInt64 n = 0;
            for (const ObjGroup* c : chunks) n += c->size();
            return n;
        };
        const UInt64 s0 = m_chunks0.size(), s1 = m_chunks1.size(), s2 = m_chunks2.size(), s3 = m_chunks3.size();
        const UInt64 o0 = member_count(m_chunks0), o1 = member_count(m_chunks1), o2 = member_count(m_chunks2),
                     o3 = member_count(m_chunks3);
        const UInt64 H = m_hint_num;
        const UInt64 R = m_remaining_start;
        const UInt64 C = m_placed_end;
        m_final_count = C + s0 + s1 + s2 + s3 + o0 + o1 + o2 + o3;
        if (m_final_count > 0xFFFFFFFEu) {
            Common::Report<Common::Exception>({"final_count <= 0xFFFFFFFEu", __LINE__, __FILE__, kPassName},
                                                   "Too many objects to renumber: %llu",
                                                   static_cast<unsigned long long>(m_final_count));
        }
        // Room for the object streams: entries holding null, dropped again when
        // the streams take their numbers.
        while (m_table.size() < m_final_count) {
            auto filler = std::make_unique<Indirect>(&m_impl, nullptr, 0, m_table.size(), 0, Indirect::e_used);
            filler->SetRefObjShared(SDF::GetSharedNull(m_impl));
            m_table.PushBack(filler.get());
            filler.release();
        }
        const UInt32 size = m_table.size();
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
        m_stream23_first = R - H;
        for (UInt64 n = R; n < C; ++n) assign(static_cast<UInt32>(n), n - H + s2 + s3);
        UInt64 next = C - H + s2 + s3;
        for (const auto* chunks : {&m_chunks2, &m_chunks3}) {
            for (const ObjGroup* chunk : *chunks) {
                for (Indirect* e : *chunk) assign(e->GetObjNum(), next++);
            }
        }
        m_block_first = next;  // F: the parameter dictionary
        // The document-level object streams end the document-level objects,
        // right before the first page.
        m_stream0_first = m_block_first + m_first_start - 1;
        for (UInt64 n = 1; n < H; ++n) {
            assign(static_cast<UInt32>(n), m_block_first + n - 1 + (n >= m_first_start ? s0 : 0));
        }
        // The first page's object streams follow its block, then the hint
        // stream, then the packed members: a cross-reference stream lists every
        // object kept at top level before the packed ones, which readers of
        // linearized files insist on.
        m_stream1_first = m_block_first + H - 1 + s0;
        assign(static_cast<UInt32>(H), m_stream1_first + s1);
        next = m_stream1_first + s1 + 1;
        for (const auto* chunks : {&m_chunks0, &m_chunks1}) {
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
                SwapObjNums(m_impl, n, to);
                std::swap(target[n], target[to]);
            }
        }
        for (UInt32 n = 1; n < m_final_count; ++n) {
            Indirect* e = m_table.Get(n);
            if (e && !e->IsFree()) e->SetGenWord(0);
        }
    }

    // Packs each non-empty chunk into the object stream whose number the
    // renumbering left for it.
    void BuildObjectStreams() {
        if (m_compress && (m_chunks0.size() + m_chunks1.size() + m_chunks2.size() + m_chunks3.size()) > 0) {
            struct StringsRestorer {
                SDFDocImpl& doc;
                bool saved;
                ~StringsRestorer() { SDF::SetEncryptStrings(doc, saved); }
            } restorer{m_impl, SDF::GetEncryptStrings(m_impl)};
            SDF::SetEncryptStrings(m_impl, false);
            auto build = [&](const std::vector<const ObjGroup*>& chunks, UInt64 first_num,
                             std::vector<Indirect*>& out) {
                for (std::size_t i = 0; i < chunks.size(); ++i) {
                    const ObjGroup& chunk = *chunks[i];
                    Indirect* stream = SDF::MakeObjectStream(chunk.data(), static_cast<UInt32>(chunk.size()),
                                                             static_cast<UInt32>(first_num + i), m_context);
                    KZR_VERIFY(stream != nullptr, "No object stream was made");
                    for (Indirect* e : chunk) SDF::GetPackedNumbers(m_impl).insert(e->GetObjNum());
                    SDF::GetPackedNumbers(m_impl).insert(stream->GetObjNum());
                    out.push_back(stream);
                }
            };
            build(m_chunks2, m_stream23_first, m_streams2);
            build(m_chunks3, m_stream23_first + m_chunks2.size(), m_streams3);
            build(m_chunks1, m_stream1_first, m_streams1);
            build(m_chunks0, m_stream0_first, m_streams0);
        }
        SDF::ClearMarks(m_impl);
    }

    // Section starts become final numbers; with object streams, packed
    // objects are named by their streams in the hint-table records.
    void AdjustInfo() {
        LinInfo& info = *m_info;
        const UInt64 s0 = m_chunks0.size(), s2 = m_chunks2.size(), s3 = m_chunks3.size();
        const UInt64 H = m_hint_num;
        const UInt64 C = m_placed_end;
        if (!m_compress) {
            if (info.outline_count > 0) {
                info.outline_first = m_use_outlines ? static_cast<UInt32>(info.outline_first + (C - H - 1))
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
            if (m_outline_span.used) {
                const ObjGroupList& list = m_use_outlines ? m_lists[0] : m_lists[2];
                const std::vector<Indirect*>& streams = m_use_outlines ? m_streams1 : m_streams3;
                const std::size_t k = stream_index(list, m_outline_span.first);
                info.outline_first = streams[k]->GetObjNum();
                info.outline_count = static_cast<UInt32>(streams_in(list, m_outline_span));
            } else if (info.outline_count > 0) {
                info.outline_first = m_use_outlines
                                         ? static_cast<UInt32>(info.outline_first + m_block_first - 1 + s0)
                                         : static_cast<UInt32>(info.outline_first - H + s2 + s3);
            }
            if (m_dests_span.used) {
                const std::size_t k = stream_index(m_lists[2], m_dests_span.first);
                info.dests_first = m_streams3[k]->GetObjNum();
                info.dests_count = static_cast<UInt32>(streams_in(m_lists[2], m_dests_span));
            } else if (info.dests_count > 0) {
                info.dests_first = static_cast<UInt32>(info.dests_first - H + s2 + s3);
            }
            if (info.has_thumbs) info.thumb_first = static_cast<UInt32>(info.thumb_first + s2 + s3 - H);

            // The first page's object streams follow its block.
            std::unordered_map<Indirect*, Indirect*> packed_in;
            for (std::size_t i = 0; i < m_chunks1.size(); ++i) {
                for (Indirect* e : *m_chunks1[i]) packed_in[e] = m_streams1[i];
            }
            for (std::size_t i = 0; i < m_chunks2.size(); ++i) {
                for (Indirect* e : *m_chunks2[i]) packed_in[e] = m_streams2[i];
            }
            const UInt32 first_count_before = info.page_object_counts.front();
            UInt32 l1_id = first_count_before;
            for (Indirect* stream : m_streams1) {
                info.page_object_counts.front() += 1;
                info.shared_index[stream] = l1_id++;
            }
            if (!m_streams1.empty()) info.page_ranges.front().last = m_streams1.back();
            UInt32 l2_id = static_cast<UInt32>(info.shared_index.size());
            for (Indirect* stream : m_streams2) info.shared_index[stream] = l2_id++;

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
            std::vector<Indirect*> shared = m_placed_shared;
            shared.insert(shared.end(), m_streams2.begin(), m_streams2.end());
            info.shared_objects.swap(shared);
        }
        if (!m_compress) info.shared_objects = m_placed_shared;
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
    }

    // Drops what nothing reached, fills in the first page's number and
    // records the annotations that moved.
    void Finish() {
        // Everything past the last number goes: objects nothing reached, the
        // source file's object and cross-reference streams, the fillers. The
        // page placeholder and the fallback font are never reached, and stay
        // with the table that hands them out, after the objects written.
        {
            std::vector<Indirect*> doomed;
            std::vector<Indirect*> made_in_memory;
            for (UInt32 n = static_cast<UInt32>(m_final_count); n < m_table.size(); ++n) {
                Indirect* e = m_table.Get(n);
                if (!e) continue;
                (m_table.IsMadeInMemory(e) ? made_in_memory : doomed).push_back(e);
            }
            m_table.Resize(m_final_count);
            for (Indirect* e : made_in_memory) m_table.ReturnToOverflow(e);
            SDF::DropEntries(m_impl, doomed);
        }
        if (Indirect* zero = m_table.Get(0)) zero->SetOffset(0);
        m_info->lin_dict->Put(Name("O"), new SDF::Number(m_info->first_page->GetObjNum()));
        if (m_encrypt && m_encrypt->IsIndirect()) SDF::SetEncryptObjNum(m_impl, m_encrypt->GetObjNum());

        // Annotations that moved, keyed by the number they had before any
        // linearized save.
        std::map<UInt32, UInt32> original_of;
        for (const auto& [old_num, now] : SDF::GetAnnotRenumbering(m_impl)) original_of[now.first] = old_num;
        std::map<UInt32, std::pair<UInt32, UInt16>> renumbered;
        for (const AnnotRecord& r : m_annots) {
            const UInt32 now = r.annot->GetObjNum();
            const UInt16 gen = r.annot->GetGenNum();
            if (now == r.obj_num && gen == r.gen_num) continue;
            const auto found = original_of.find(r.obj_num);
            const UInt32 key = found == original_of.end() ? r.obj_num : found->second;
            renumbered[key] = {now, gen};
        }
        SDF::GetAnnotRenumbering(m_impl).swap(renumbered);
    }

    // A traversal of its own over the value and all it reaches.
    void Walk(Obj* value, ObjGroupList* chunks) {
        ObjLinVisitor visitor(m_place, chunks);
        visitor.Run(value);
    }

    // The page dictionary itself reaches everything else the page uses; its
    // thumbnail is left to the thumbnail section (which copies what the
    // thumbnail refers to, so nothing placed through it would stay used).
    void WalkPageDict(Indirect& page, ObjGroupList* chunks) {
        ObjLinVisitor visitor(m_place, chunks);
        visitor.Skip(AsEntry(page.FindObj(Name(BuiltinName::kThumb))));
        visitor.Run(page.GetRefObj());
    }

    // The value itself when it is an object of the table; not what it refers
    // to.
    void DeferEntry(Obj* value, ObjGroupList* chunks) {
        if (Indirect* entry = AsEntry(value)) {
            if (m_place.IsTableEntry(*entry) && !entry->IsFree()) m_place.PlaceOrDefer(*entry, chunks);
        }
    }

    // A page's annotations, light resources, contents, then heavy resources.
    void PlacePageObjects(Indirect& page, ObjGroupList* chunks) {
        Walk(page.FindObj(Name(BuiltinName::kAnnots)), chunks);
        Walk(page.FindObj(Name(BuiltinName::kB)), chunks);
        Obj* resources = page.FindObj(Name(BuiltinName::kResources));
        {
            ResourceLinVisitor light(m_place, chunks, 0);
            light.Run(resources);
        }
        Walk(page.FindObj(Name(BuiltinName::kContents)), chunks);
        {
            ResourceLinVisitor heavy(m_place, chunks, 1);
            heavy.Run(resources);
        }
    }

    // The outline section, in chunks of its own when packed.
    void PlaceOutlines(ObjGroupList* chunks) {
        LinInfo& info = *m_info;
        Obj* outlines = m_root->FindObj(Name(BuiltinName::kOutlines));
        if (!outlines) return;
        if (chunks) {
            if (!chunks->back().empty()) chunks->emplace_back();
            m_outline_span.first = chunks->size() - 1;
        }
        info.outline_first = Counter();
        Walk(outlines, chunks);
        info.outline_count = Counter() - info.outline_first;
        if (chunks) {
            if (chunks->size() > 1 && chunks->back().empty()) chunks->pop_back();
            m_outline_span.count = chunks->size() - m_outline_span.first;
            m_outline_span.used = m_outline_span.count > 0 && !(*chunks)[m_outline_span.first].empty();
        }
    }

    SDF::SDFLinarDoc& m_doc;
    SDFDocImpl& m_impl;
    SDF::XRefTable& m_table;
    const bool m_compress;
    // Objects packed into object streams look their number texts up here.
    SDF::SaveContext* m_context;
    Placement m_place;

    int m_first_index = 0;
    // The valid pages that are indirect objects, first page first.
    std::vector<Indirect*> m_pages;
    std::vector<AnnotRecord> m_annots;
    // First page, other pages and shared objects, remaining sections, and
    // the document-level objects (packed apart from the first page's: their
    // object streams are written before the hint stream). Without object
    // streams the pointers stay null and nothing is deferred.
    ObjGroupList m_lists[4];
    ObjGroupList* m_l1 = nullptr;
    ObjGroupList* m_l2 = nullptr;
    ObjGroupList* m_l3 = nullptr;
    ObjGroupList* m_l0 = nullptr;
    // Owned by the document handle.
    LinInfo* m_info = nullptr;
    Obj* m_root = nullptr;
    Obj* m_trailer = nullptr;
    Obj* m_encrypt = nullptr;
    bool m_use_outlines = false;

    // Section boundaries in the numbering of the placing steps.
    UInt32 m_first_start = 0;
    UInt32 m_hint_num = 0;       // H
    UInt32 m_after_hint = 0;
    UInt32 m_remaining_start = 0;  // R
    UInt32 m_placed_end = 0;     // C
    std::unordered_set<Indirect*> m_first_page_objects;
    std::vector<Indirect*> m_placed_shared;
    ChunkSpan m_outline_span;
    ChunkSpan m_dests_span;

    // The renumbering's results: the non-empty chunks of each list and the
    // numbers left for their object streams.
    std::vector<const ObjGroup*> m_chunks0, m_chunks1, m_chunks2, m_chunks3;
    UInt64 m_final_count = 0;
    UInt64 m_stream23_first = 0;
    UInt64 m_block_first = 0;
    UInt64 m_stream0_first = 0;
    UInt64 m_stream1_first = 0;
    std::vector<Indirect*> m_streams0, m_streams1, m_streams2, m_streams3;
};

}  // namespace

void LinearizeObjects(SDF::SDFLinarDoc& doc, bool compress, SDF::SaveContext* context) {
    LinearizationPlanner planner(doc, compress, context);
    planner.Run();
}

UInt64 GetObjLength(SDF::Indirect& entry, Filters::CountFilter& counter, UInt32 /*flag*/,
                    SDF::SaveContext* context) {
    try {
        // The pending signature dictionary is written with room reserved for
        // the signature: its length is what the signature manager writes.
        if (SDFDocImpl* doc = entry.GetDocImpl()) {
            if (const UInt64 length = SDF::GetSignatureManager(*doc).GetReservedDictionaryLength(entry)) return length;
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
            stream->WriteMeasured(writer, context, false);
        } else {
            value->Write(writer, context);
        }
        writer.WriteString("\rendobj\r");
        writer.Flush();
        return static_cast<UInt64>(counter.Tell() - before);
    } catch (const Common::BadAllocException&) {
        throw;
    } catch (const StorageCapacityException&) {
        throw;
    } catch (const Common::Exception& e) {
        Common::Warn({"false", __LINE__, __FILE__, "GetObjLength"}, "%s", e.GetMessage());
        return 0;
    }
}

UInt64 GetObjLength(SDF::Indirect& entry, SDF::SaveContext* context) {
    Filters::CountFilter counter;
    return GetObjLength(entry, counter, 0, context);
}

}  // namespace kzr::PDF
