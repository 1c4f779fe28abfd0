#include "SDF/ObjImport.h"

#include <utility>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {
namespace {

constexpr const char* kFile = "SDF/SDFDocImplImportObj";

void CheckDepth(UInt32 depth) {
    if (depth > kMaxNestingDepth) {
        Common::ReportText({"depth <= kMaxNestingDepth", __LINE__, kFile, "Clone"}, "Exceeds maximum nesting level");
    }
}

// Stores a new value under key, released when the dictionary refuses it.
void PutOwned(Obj& target, const Name& key, Obj* value) {
    std::unique_ptr<Obj> holder(value->IsIndirect() || value->IsDocOwned() ? nullptr : value);
    target.Put(key, value);
    holder.release();
}

void PushOwned(Obj& target, Obj* value) {
    std::unique_ptr<Obj> holder(value->IsIndirect() || value->IsDocOwned() ? nullptr : value);
    target.PushBack(value);
    holder.release();
}

// A new destination stream holding source's raw data (decrypted, still
// encoded) and an empty dictionary but for /Length.
Indirect* NewRawStream(SDFDocImpl& dest, const Obj& source) {
    Filters::FilterPtr raw = source.GetRawStream(true);
    Filters::FilterReader reader(raw.get());
    return FileStream::CreateIndirectHelper(dest, &reader, nullptr, 0, nullptr, std::make_unique<Dict>(), nullptr);
}

bool IsContainerValue(const Obj& value) { return value.IsArray() || value.IsDict() || value.IsStream(); }

Obj* CopyWithoutReferencesImpl(SDFDocImpl& dest, const Obj& obj, UInt32 depth) {
    CheckDepth(depth);
    if (obj.IsIndirect()) return dest.GetSharedNull();
    if (obj.IsArray()) {
        auto out = std::make_unique<Array>(obj.Size());
        for (UInt32 i = 0, n = obj.Size(); i < n; ++i) PushOwned(*out, CopyWithoutReferencesImpl(dest, *obj.GetAt(i), depth + 1));
        return out.release();
    }
    if (obj.IsDict() || obj.IsStream()) {
        auto out = std::make_unique<Dict>();
        for (auto it = obj.DictBegin(); it != obj.DictEnd(); ++it) {
            PutOwned(*out, *it->first, CopyWithoutReferencesImpl(dest, *it->second, depth + 1));
        }
        return out.release();
    }
    return obj.Clone();
}

}  // namespace

ImportObjClonerBase::~ImportObjClonerBase() = default;
ImportObjClonerSet::~ImportObjClonerSet() = default;
ImportObjClonerMap::~ImportObjClonerMap() = default;

bool ImportObjClonerSet::Skip(const Obj*, const Obj* value) const { return m_skip.count(value) != 0; }

Indirect* ImportObjClonerBase::FindCopy(const Obj* source) const {
    if (!source || !source->IsIndirect()) return nullptr;
    const auto found = m_number_map.find(source->GetObjNum());
    return found == m_number_map.end() ? nullptr : found->second;
}

bool ImportObjClonerMap::Skip(const Obj* parent, const Obj* value) const {
    const auto it = m_skip_map.find(parent);
    if (it != m_skip_map.end() && it->second.count(value) != 0) return true;
    return m_global_skip.count(value) != 0;
}

Obj* ImportObjClonerBase::Clone(const Obj* parent, Obj* value) { return CloneValue(parent, value, 0); }

void ImportObjClonerBase::PushPending(Indirect& entry) {
    entry.SetOffset(m_pending_head);
    m_pending_head = entry.GetObjNum();
}

Indirect* ImportObjClonerBase::CloneReference(Indirect& source) {
    const UInt32 number = source.GetObjNum();
    const auto found = m_number_map.find(number);
    if (found != m_number_map.end()) return found->second;

    SDFDocImpl& dest = *m_dest;
    Indirect* entry = nullptr;
    if (source.IsFree()) {
        entry = dest.AddObj(new Null());
    } else {
        Obj* target = source.Resolve(true);
        if (target && target->IsStream()) {
            entry = NewRawStream(dest, *target);
        } else {
            entry = dest.AddObj(nullptr);
        }
        PushPending(*entry);
    }
    m_number_map.emplace(number, entry);
    m_reverse_map.emplace(entry, &source);
    return entry;
}

Obj* ImportObjClonerBase::FillStream(Obj& source, Indirect& dest_entry, UInt32 depth) {
    Obj* dest = dest_entry.Resolve(false);
    const bool obj_stm_complete = source.FindObj(Name("N")) && source.FindObj(Name("First"));
    for (auto it = source.DictBegin(); it != source.DictEnd(); ++it) {
        const Name& key = *it->first;
        const std::string text = key.GetName();
        if (text == "Length") continue;
        if (text == "Type" && !obj_stm_complete && it->second->IsName() &&
            std::string(it->second->GetName()) == "ObjStm") {
            continue;
        }
        Obj* copy = CloneValue(&source, it->second, depth + 1);
        if (copy) PutOwned(*dest, key, copy);
    }
    return &dest_entry;
}

Obj* ImportObjClonerBase::CloneValue(const Obj* parent, Obj* value, UInt32 depth) {
    CheckDepth(depth);
    SDFDoc* const dest_doc = m_dest->GetFacade();
    if (Skip(parent, value)) return value->GetDoc() == dest_doc ? value : nullptr;
    if (value->IsIndirect()) return CloneReference(*static_cast<Indirect*>(value));
    if (!IsContainerValue(*value)) return value->Clone();
    if (value->IsArray()) {
        auto out = std::make_unique<Array>(value->Size());
        for (UInt32 i = 0, n = value->Size(); i < n; ++i) {
            Obj* copy = CloneValue(value, value->GetAt(i), depth + 1);
            if (copy) PushOwned(*out, copy);
        }
        return out.release();
    }
    if (value->IsDict()) {
        auto out = std::make_unique<Dict>();
        for (auto it = value->DictBegin(); it != value->DictEnd(); ++it) {
            Obj* copy = CloneValue(value, it->second, depth + 1);
            if (copy) PutOwned(*out, *it->first, copy);
        }
        return out.release();
    }
    // A stream is only met through its pending entry.
    const Indirect* owner = value->GetIndirect();
    const auto found = owner ? m_number_map.find(owner->GetObjNum()) : m_number_map.end();
    if (found == m_number_map.end()) {
        Common::ReportText({"dest_stream", __LINE__, kFile, "Clone"},
                           "A stream can only be imported through its object");
    }
    return FillStream(*value, *found->second, depth);
}

void ImportObjClonerBase::DrainPending() {
    try {
        while (m_pending_head != 0) {
            Indirect* entry = m_dest->GetObj(m_pending_head);
            m_pending_head = static_cast<UInt32>(entry->GetOffset());
            Indirect* source = m_reverse_map.at(entry);
            // Off the chain before anything can fail, so a failure leaves no
            // entry twice.
            entry->SetOffset(0);
            try {
                Obj* copy = CloneValue(nullptr, source->Resolve(true), 0);
                if (copy == entry) continue;  // a stream, filled in place
                // A skipped object leaves a null behind: an entry without
                // object would be read from a file that does not hold it.
                if (!copy) copy = new Null();
                std::unique_ptr<Obj> holder(copy->IsDocOwned() ? nullptr : copy);
                entry->SetRefObj(copy);
                holder.release();
                entry->SetDirty(true, nullptr);
            } catch (...) {
                if (!entry->Resolve(false)) entry->SetRefObj(new Null());
                throw;
            }
        }
    } catch (...) {
        AbandonPending();
        throw;
    }
}

void ImportObjClonerBase::AbandonPending() noexcept {
    while (m_pending_head != 0) {
        Indirect* entry = m_dest->GetObj(m_pending_head);
        m_pending_head = static_cast<UInt32>(entry->GetOffset());
        entry->SetOffset(0);
        try {
            if (!entry->Resolve(false)) entry->SetRefObj(new Null());
        } catch (...) {
        }
    }
}

Obj* ImportObj(SDFDocImpl& dest, Obj* obj) { return ImportObj(dest, obj, true); }

DictIterator PutWithImport(SDFDocImpl& dest, Obj& dict, const Name& key, Obj* obj) {
    if (!obj) Common::ReportText({"obj != NULL", __LINE__, kFile, "PutWithImport"}, "A NULL pointer can't be imported");
    const SDFDoc* owner = obj->GetDoc();
    if (!owner || owner->GetImpl() == &dest) return dict.Put(key, obj->Clone());
    return dict.Put(key, ImportObj(dest, obj));
}

Obj* ImportObj(SDFDocImpl& dest, Obj* obj, bool deep) {
    if (!obj) Common::ReportText({"obj != NULL", __LINE__, kFile, "ImportObj"}, "A NULL pointer can't be imported");
    Obj* value = obj->IsIndirect() ? obj->Resolve(true) : obj;
    if (!obj->GetDoc() || !IsContainerValue(*value)) return dest.AddObj(value->Clone());

    if (!deep) {
        std::unique_ptr<Obj> copy(CopyWithoutReferences(dest, *value));
        if (value->IsStream()) {
            Indirect* entry = NewRawStream(dest, *value);
            for (auto it = copy->DictBegin(); it != copy->DictEnd(); ++it) {
                if (std::string(it->first->GetName()) == "Length") continue;
                Obj* item = it->second->IsDocOwned() ? it->second : it->second->Clone();
                PutOwned(*entry->Resolve(false), *it->first, item);
            }
            return entry;
        }
        Indirect* entry = dest.AddObj(copy.get());
        copy.release();
        return entry;
    }

    ImportObjClonerSet cloner(dest, ObjSet());
    Obj* result = nullptr;
    try {
        if (value->IsStream()) {
            result = cloner.Clone(nullptr, obj->GetDoc()->GetObj(value->GetObjNum()));
        } else if (obj->IsIndirect()) {
            result = cloner.Clone(nullptr, obj);
        } else {
            std::unique_ptr<Obj> copy(cloner.Clone(nullptr, value));
            result = dest.AddObj(copy.get());
            copy.release();
        }
    } catch (...) {
        cloner.AbandonPending();
        throw;
    }
    cloner.DrainPending();
    return result;
}

namespace {
void ImportListItems(std::vector<Obj*>& result, SDFDocImpl& dest, const std::vector<Obj*>& objs,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc);
}  // namespace

void ImportObjHelper(std::vector<Obj*>& result, SDFDocImpl& dest, const std::vector<Obj*>& objs,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc) {
    try {
        ImportListItems(result, dest, objs, cloner, src_doc);
    } catch (...) {
        cloner.AbandonPending();
        throw;
    }
    cloner.DrainPending();
}

namespace {
void ImportListItems(std::vector<Obj*>& result, SDFDocImpl& dest, const std::vector<Obj*>& objs,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc) {
    for (Obj* item : objs) {
        if (!item) {
            Common::ReportText({"*itr != NULL", __LINE__, kFile, "ImportObjHelper"},
                               "A NULL pointer encountered in the object import list");
        }
        if (src_doc != item->GetDoc()) {
            Common::ReportText({"src_doc == (*itr)->GetDoc()", __LINE__, kFile, "ImportObjHelper"},
                               "All import objects must belong to the same source document");
        }
        Obj* value = item->IsIndirect() ? (item->IsFree() ? src_doc->GetImpl()->GetSharedNull() : item->Resolve(true)) : item;
        Obj* out = nullptr;
        if (IsContainerValue(*value)) {
            if (value->IsStream()) {
                out = cloner.Clone(nullptr, src_doc->GetObj(value->GetObjNum()));
            } else if (item->IsIndirect()) {
                out = cloner.Clone(nullptr, item);
            } else {
                std::unique_ptr<Obj> copy(cloner.Clone(nullptr, value));
                if (copy) {
                    out = dest.AddObj(copy.get());
                    copy.release();
                }
            }
            if (!out) {
                Common::ReportText({"copy_root_obj", __LINE__, kFile, "ImportObjHelper"},
                                   "Obj is in both Import list and Skip list - cannot proceed.");
            }
        } else {
            out = dest.AddObj(value->Clone());
        }
        result.push_back(out);
    }
}
}  // namespace

std::vector<Obj*> ImportObjs(SDFDocImpl& dest, const std::vector<Obj*>& objs, const ObjSet& skip) {
    std::vector<Obj*> result;
    if (objs.empty()) return result;
    if (!objs.back()) {
        Common::ReportText({"obj_list.back() != NULL", __LINE__, kFile, "ImportObjs"},
                           "A NULL pointer encountered in the object import list");
    }
    SDFDoc* src_doc = objs.back()->GetDoc();
    if (!src_doc) {
        Common::ReportText({"src_doc != NULL", __LINE__, kFile, "ImportObjs"},
                           "An import object does not belong to a document");
    }
    ImportObjClonerSet cloner(dest, skip);
    ImportObjHelper(result, dest, objs, cloner, src_doc);
    return result;
}

Obj* CopyWithoutReferences(SDFDocImpl& dest, const Obj& obj) { return CopyWithoutReferencesImpl(dest, obj, 0); }

}  // namespace kzr::SDF
