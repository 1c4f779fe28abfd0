#include "SDF/SaveRollback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "Filters/FilterWriter.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjParser.h"
#include "SDF/SecurityHandler.h"
#include "SDF/Stream.h"

namespace kzr::SDF {

namespace {

void DeleteCopy(Obj* copy) { ReleaseObj(copy); }

// The stored value of a dictionary or stream entry (null values and
// references to free objects included).
Obj* StoredValue(Obj& dict_like, const Name& key) {
    Dict& dict = dict_like.GetType() == Obj::e_stream ? static_cast<Stream&>(dict_like).GetDict()
                                                      : static_cast<Dict&>(dict_like);
    const DictIterator it = dict.FindStored(key);
    return it == dict.DictEnd() ? nullptr : it->second;
}

bool SameScalar(const Obj& a, const Obj& b) {
    switch (a.GetType()) {
    case Obj::e_null:
        return true;
    case Obj::e_bool:
        return a.GetBool() == b.GetBool();
    case Obj::e_number: {
        const double x = a.GetNumber();
        const double y = b.GetNumber();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Obj::e_name:
        return std::strcmp(a.GetName(), b.GetName()) == 0;
    case Obj::e_string:
        return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.GetBuffer(), b.GetBuffer(), a.Size()) == 0);
    default:
        return false;
    }
}

void RestoreDictEntries(Obj& live, Dict& want);
void RestoreArrayItems(Obj& live, Obj& want);

// Makes `current` equal to `want` where it is, when both are direct
// containers of one kind or equal scalars; false otherwise (the caller then
// puts a copy of `want` in its place).
bool RestoreInto(Obj& current, Obj& want) {
    if (&current == &want) return true;
    if (current.IsIndirect() || want.IsIndirect()) return false;
    const int type = current.GetType();
    if (type != want.GetType()) return false;
    switch (type) {
    case Obj::e_dict:
        RestoreDictEntries(current, static_cast<Dict&>(want));
        return true;
    case Obj::e_array:
        RestoreArrayItems(current, want);
        return true;
    case Obj::e_stream:
        return false;
    default:
        return SameScalar(current, want);
    }
}

void RestoreDictEntries(Obj& live, Dict& want) {
    std::vector<std::string> gone;
    for (auto it = live.DictBegin(); it != live.DictEnd(); ++it) {
        if (want.FindStored(*it->first) == want.DictEnd()) gone.emplace_back(it->first->GetName());
    }
    for (const std::string& key : gone) live.Erase(Name(key));
    for (auto it = want.DictBegin(); it != want.DictEnd(); ++it) {
        Obj* value = it->second;
        if (!value) continue;
        Obj* current = StoredValue(live, *it->first);
        if (current && RestoreInto(*current, *value)) continue;
        live.Put(*it->first, value->Clone());
    }
}

void RestoreArrayItems(Obj& live, Obj& want) {
    const UInt32 count = want.Size();
    if (live.Size() == count) {
        for (UInt32 i = 0; i < count; ++i) {
            Obj* value = want.GetAt(i);
            Obj* current = live.GetAt(i);
            if (!value || (current && RestoreInto(*current, *value))) continue;
            live.Replace(i, value->Clone());
        }
        return;
    }
    while (live.Size() > 0) live.EraseAt(live.Size() - 1);
    for (UInt32 i = 0; i < count; ++i) {
        if (Obj* value = want.GetAt(i)) live.PushBack(value->Clone());
    }
}

// A scalar target gets its value back in place.
void RestoreScalar(Obj& live, const Obj& want) {
    if (live.GetType() != want.GetType() || SameScalar(live, want)) return;
    switch (live.GetType()) {
    case Obj::e_bool:
        live.SetBool(want.GetBool());
        break;
    case Obj::e_number:
        live.SetNumber(want.GetNumber());
        break;
    case Obj::e_name:
        live.SetName(want.GetName());
        break;
    case Obj::e_string:
        live.SetString(want.GetBuffer(), want.Size());
        break;
    default:
        break;
    }
}

template <class T>
bool SortedContains(const std::vector<T>& sorted, T value) {
    return std::binary_search(sorted.begin(), sorted.end(), value);
}

}  // namespace

// The document's side ---------------------------------------------------------------------

void SDFDocImpl::CopyBeforeChange(Indirect& entry) {
    if (m_save.m_rollback) m_save.m_rollback->PrepareChange(entry);
}

bool SDFDocImpl::KeepReleasedObject(Indirect& entry, Obj* object) noexcept {
    if (!m_save.m_rollback || !object || object->IsDocOwned()) return false;
    // Entries out of the table (cross-reference streams of a linearized
    // save) were made by the save and go with it.
    if (m_xref.Get(entry.GetObjNum()) != &entry) return false;
    try {
        m_save.m_rollback->KeepReleased(entry, object);
        return true;
    } catch (...) {
        return false;
    }
}

void SDFDocImpl::DropEntries(const std::vector<Indirect*>& entries) {
    std::vector<Indirect*> dropped;
    for (Indirect* entry : entries) {
        if (entry && !m_xref.IsMadeInMemory(entry)) dropped.push_back(entry);
    }
    if (m_save.m_rollback) {
        m_save.m_rollback->KeepRemovedEntries(dropped);
        return;
    }
    // Objects first: one may refer to another dropped entry.
    for (Indirect* entry : dropped) entry->ReleaseRefObj();
    for (Indirect* entry : dropped) delete entry;
}

void SDFDocImpl::AtSaveAttach(std::function<void()> action) {
    if (m_save.m_rollback) {
        m_save.m_rollback->AtAttach(std::move(action));
    } else {
        action();
    }
}

bool SDFDocImpl::AtSaveFailure(std::function<void()> action) {
    if (!m_save.m_rollback) return false;
    m_save.m_rollback->AtFailure(std::move(action));
    return true;
}

void SDFDocImpl::AttachSavedOutput(Filters::FilterPtr input, const UInt8* bytes, UInt64 size) {
    // What may still fail comes first, while the save can be undone.
    for (SaveRollback* rollback = m_save.m_rollback; rollback; rollback = rollback->m_parent) {
        for (Filters::Filter* output : rollback->m_deliver_to) {
            Filters::FilterWriter writer(output);
            writer.WriteBuffer(bytes, size);
            writer.Flush();
            rollback->m_delivered = true;
        }
    }
    // The history may let go of pieces of the old input: no way back after.
    std::vector<std::function<void()>> actions;
    for (SaveRollback* rollback = m_save.m_rollback; rollback; rollback = rollback->m_parent) {
        actions.insert(actions.begin(), rollback->m_at_attach.begin(), rollback->m_at_attach.end());
        rollback->m_at_attach.clear();
    }
    for (const std::function<void()>& action : actions) action();
    ReOpen(std::move(input));
    CommitSaves();
}

void SDFDocImpl::RebaseSaves() {
    if (m_save.m_rollback) m_save.m_rollback->Rebase();
}

void SDFDocImpl::CommitSaves() {
    while (m_save.m_rollback) m_save.m_rollback->Commit();
}

// Recording ----------------------------------------------------------------------------------

SaveRollback::SaveRollback(SDFDocImpl& doc)
    : m_doc(doc),
      m_parent(doc.m_save.m_rollback),
      m_startxref(doc.m_xref.m_startxref),
      m_section_info(doc.m_xref.m_section_info),
      m_has_xref_stream(doc.m_source.m_has_xref_stream),
      m_header(doc.m_source.m_header),
      m_encrypt_obj_num(doc.m_security.m_encrypt_obj_num),
      m_packed(doc.m_save.m_packed),
      m_annot_renumbering(doc.m_save.m_annot_renumbering),
      m_hex_strings(doc.m_save.m_hex_strings),
      m_no_file(doc.m_source.m_no_file),
      m_repaired(doc.m_repair.m_repaired),
      m_file_path(doc.m_source.m_file_path),
      m_save_path(doc.m_save.m_save_path),
      m_save_flags(doc.m_save.m_save_flags),
      m_security_changed(doc.m_security.m_std_sec_hdlr && doc.m_security.m_std_sec_hdlr->IsChanged()),
      m_private(doc.m_private ? doc.m_private->Clone() : nullptr, &DeleteCopy) {
    TakeTable();
    doc.m_save.m_rollback = this;
}

SaveRollback::~SaveRollback() {
    if (m_done) return;
    m_done = true;
    Restore();
}

void SaveRollback::TakeTable() {
    // Each Resolve takes the object mutex on its own: the overflow area is
    // read under the table mutex, which comes first.
    const XRefTable& table = m_doc.m_xref;
    m_main_size = table.size();
    const UInt32 combined = table.CombinedSize();
    std::vector<Row> rows;
    rows.reserve(combined);
    std::vector<const Obj*> loaded;
    std::vector<const Indirect*> entries;
    entries.reserve(combined);
    for (UInt32 num = 0; num < combined; ++num) {
        Indirect* entry = num < m_main_size ? table.Get(num) : table.At(num);
        if (!entry) {
            rows.push_back(Row{nullptr, nullptr, 0, 0, 0});
            continue;
        }
        Obj* target = entry->Resolve(false);
        rows.push_back(Row{entry, target, entry->GetOffset(), entry->GetFlags(), entry->GetGenWord()});
        if (target) loaded.push_back(target);
        entries.push_back(entry);
    }
    std::sort(loaded.begin(), loaded.end());
    std::sort(entries.begin(), entries.end());
    m_rows.swap(rows);
    m_loaded.swap(loaded);
    m_old_entries.swap(entries);
}

bool SaveRollback::WasLoaded(const Obj* object) const { return SortedContains(m_loaded, object); }

bool SaveRollback::IsOldEntry(const Indirect* entry) const { return SortedContains(m_old_entries, entry); }

void SaveRollback::PrepareChange(Indirect& entry) {
    Obj* object = entry.Resolve(false);
    // Objects loaded during the save are unloaded again should it fail: the
    // file they came from is read again.
    if (!object || object->IsDocOwned() || !WasLoaded(object) || m_imaged.count(object)) return;
    Image image{&entry, object, {nullptr, &DeleteCopy}, std::nullopt};
    if (object->GetType() == Obj::e_stream) {
        image.copy.reset(static_cast<Stream*>(object)->GetDict().Clone());
        if (auto* file_stream = dynamic_cast<FileStream*>(object)) image.place = file_stream->GetDataPlace();
    } else {
        image.copy.reset(object->Clone());
    }
    m_images.push_back(std::move(image));
    // Images are applied last first, so a second image of the object (taken
    // should this insertion fail) never wins over this one.
    m_imaged.insert(object);
}

void SaveRollback::KeepReleased(Indirect& entry, Obj* object) { m_released.emplace_back(object, &entry); }

void SaveRollback::KeepRemovedEntries(const std::vector<Indirect*>& entries) {
    m_removed.insert(m_removed.end(), entries.begin(), entries.end());
}

void SaveRollback::KeepInput(Filters::FilterPtr input, std::unique_ptr<ObjParser, ObjParserDeleter> parser) {
    if (m_input_kept) {
        parser.reset();
        return;
    }
    m_parser = std::move(parser);
    m_input = std::move(input);
    m_input_kept = true;
}

void SaveRollback::KeepReadingHandler(SecurityHandlerPtr handler) {
    if (m_handler_kept) return;
    m_reading_handler = std::move(handler);
    m_handler_kept = true;
}

void SaveRollback::AtAttach(std::function<void()> action) { m_at_attach.push_back(std::move(action)); }

void SaveRollback::AtFailure(std::function<void()> action) { m_at_failure.push_back(std::move(action)); }

void SaveRollback::DeliverTo(Filters::Filter& output) { m_deliver_to.push_back(&output); }

void SaveRollback::Rebase() {
    for (SaveRollback* rollback = this; rollback; rollback = rollback->m_parent) rollback->TakeTable();
}

// Committing -----------------------------------------------------------------------------------

void SaveRollback::Commit() {
    if (m_done) return;
    m_done = true;
    m_doc.m_save.m_rollback = m_parent;
    if (m_parent) {
        HandToParent();
        return;
    }
    DropKept();
}

void SaveRollback::HandToParent() {
    SaveRollback& parent = *m_parent;
    // Room first: what is kept must not be lost halfway.
    parent.m_images.reserve(parent.m_images.size() + m_images.size());
    parent.m_released.reserve(parent.m_released.size() + m_released.size());
    parent.m_removed.reserve(parent.m_removed.size() + m_removed.size());
    parent.m_at_attach.reserve(parent.m_at_attach.size() + m_at_attach.size());
    parent.m_at_failure.reserve(parent.m_at_failure.size() + m_at_failure.size());
    // An object the parent had not copied was, for the parent, as this
    // rollback found it.
    for (Image& image : m_images) {
        if (!parent.WasLoaded(image.object) || parent.m_imaged.count(image.object)) continue;
        parent.m_images.push_back(std::move(image));
        try {
            parent.m_imaged.insert(parent.m_images.back().object);
        } catch (...) {
        }
    }
    m_images.clear();
    parent.m_released.insert(parent.m_released.end(), m_released.begin(), m_released.end());
    m_released.clear();
    parent.m_removed.insert(parent.m_removed.end(), m_removed.begin(), m_removed.end());
    m_removed.clear();
    if (m_input_kept && !parent.m_input_kept) {
        parent.m_parser = std::move(m_parser);
        parent.m_input = std::move(m_input);
        parent.m_input_kept = true;
    }
    if (m_handler_kept && !parent.m_handler_kept) {
        parent.m_reading_handler = std::move(m_reading_handler);
        parent.m_handler_kept = true;
    }
    for (std::function<void()>& action : m_at_attach) parent.m_at_attach.push_back(std::move(action));
    m_at_attach.clear();
    for (std::function<void()>& action : m_at_failure) parent.m_at_failure.push_back(std::move(action));
    m_at_failure.clear();
    DropKept();
}

void SaveRollback::DropKept() noexcept {
    m_images.clear();
    // Released objects may refer to removed entries: they go first.
    for (const auto& released : m_released) ReleaseObj(released.first);
    m_released.clear();
    XRefTable& table = m_doc.m_xref;
    for (Indirect* entry : m_removed) {
        if (!table.IsMadeInMemory(entry)) entry->ReleaseRefObj();
    }
    for (Indirect* entry : m_removed) {
        if (!table.IsMadeInMemory(entry)) delete entry;
    }
    m_removed.clear();
    m_parser.reset();
    m_input.reset();
    m_reading_handler.reset();
    m_at_failure.clear();
}

// Restoring ------------------------------------------------------------------------------------

void SaveRollback::Restore() noexcept {
    // Nothing done from here on is copied or kept, by this rollback or by
    // its parent: the parent sees the document as this one found it.
    m_doc.m_save.m_rollback = nullptr;
    try {
        if (m_input_kept) {
            std::lock_guard<std::recursive_mutex> lock(m_doc.GetLoadMutex());
            // The parser first: it reads from the input it replaces.
            m_doc.m_parser = std::move(m_parser);
            m_doc.m_source.m_input = std::move(m_input);
        }
        if (m_handler_kept) m_doc.m_security.m_sec_hdlr = std::move(m_reading_handler);
        if (m_doc.m_security.m_std_sec_hdlr) m_doc.m_security.m_std_sec_hdlr->SetChanged(m_security_changed);
        // The private table first: it may list objects made since (fonts of
        // new appearances), which putting the table back deletes.
        try {
            if (m_private && m_doc.m_private) RestoreDictEntries(*m_doc.m_private, static_cast<Dict&>(*m_private));
        } catch (...) {
        }
        std::vector<Indirect*> made;
        RestoreTable(made);
        RestoreDocumentState();
        // Whatever the pages were found to be during the save.
        m_doc.m_caches.m_page_cache.Clear();
    } catch (...) {
        // Putting back is best effort once memory runs out; the rest of the
        // document stays as the save left it.
    }
    // The undo history takes back what it did for the save, reading the
    // input put back above.
    for (auto it = m_at_failure.rbegin(); it != m_at_failure.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
        }
    }
    m_at_failure.clear();
    m_doc.m_save.m_rollback = m_parent;
}

void SaveRollback::RestoreTable(std::vector<Indirect*>& made) noexcept {
    XRefTable& table = m_doc.m_xref;
    try {
        // Every entry the table holds now or the save took out of it.
        std::vector<Indirect*> now;
        const UInt32 main_now = table.size();
        const UInt32 combined_now = table.CombinedSize();
        now.reserve(UInt64{combined_now} + m_removed.size());
        for (UInt32 num = 0; num < combined_now; ++num) {
            Indirect* entry = num < main_now ? table.Get(num) : table.At(num);
            if (entry) now.push_back(entry);
        }
        now.insert(now.end(), m_removed.begin(), m_removed.end());
        std::sort(now.begin(), now.end());
        now.erase(std::unique(now.begin(), now.end()), now.end());
        for (Indirect* entry : now) {
            if (!IsOldEntry(entry)) made.push_back(entry);
        }
        m_removed.clear();

        // The slots, the overflow area merged: its entries keep the numbers
        // they had there, wherever the save left them (merged, or handed
        // back to the area with other numbers).
        table.MergeOverflow();
        const UInt32 size = static_cast<UInt32>(m_rows.size());
        table.Resize(size);
        for (UInt32 num = 0; num < size; ++num) {
            Indirect* entry = m_rows[num].entry;
            table.Set(num, entry);
            if (entry) entry->SetObjNum(num);
        }
        // Entries made in memory during the save stay with the table too.
        for (Indirect* entry : made) {
            if (table.IsMadeInMemory(entry)) table.ReturnToOverflow(entry);
        }
    } catch (...) {
    }

    // The objects: loaded ones back in their entries, those loaded by the
    // save unloaded, kept ones put back.
    std::vector<std::pair<Obj*, Indirect*>>& released = m_released;
    std::sort(released.begin(), released.end(),
              [](const std::pair<Obj*, Indirect*>& a, const std::pair<Obj*, Indirect*>& b) { return a.first < b.first; });
    for (const Row& row : m_rows) {
        Indirect* entry = row.entry;
        if (!entry || entry->IsDummyPage()) continue;
        try {
            Obj* current = entry->Resolve(false);
            if (current == row.target) continue;
            if (!row.target) {
                entry->ReleaseRefObj();
                continue;
            }
            const auto found =
                std::lower_bound(released.begin(), released.end(), row.target,
                                 [](const std::pair<Obj*, Indirect*>& kept, const Obj* object) { return kept.first < object; });
            if (found == released.end() || found->first != row.target || found->second != entry) continue;
            entry->ReleaseRefObj();
            entry->InitRefObj(row.target);
            // Back in its entry: not released below.
            found->second = nullptr;
        } catch (...) {
        }
    }
    // Objects as they were before their first change, oldest image last.
    for (auto it = m_images.rbegin(); it != m_images.rend(); ++it) {
        Image& image = *it;
        try {
            if (image.entry->Resolve(false) != image.object) continue;
            Obj& live = *image.object;
            switch (live.GetType()) {
            case Obj::e_stream:
                RestoreDictEntries(live, static_cast<Dict&>(*image.copy));
                if (image.place) static_cast<FileStream&>(live).SetDataPlace(*image.place);
                break;
            case Obj::e_dict:
                RestoreDictEntries(live, static_cast<Dict&>(*image.copy));
                break;
            case Obj::e_array:
                RestoreArrayItems(live, *image.copy);
                break;
            default:
                RestoreScalar(live, *image.copy);
                break;
            }
        } catch (...) {
        }
    }
    m_images.clear();
    m_imaged.clear();
    // The entries' own fields last: putting values back marked them dirty.
    for (const Row& row : m_rows) {
        Indirect* entry = row.entry;
        if (!entry) continue;
        entry->SetOffset(row.offset);
        entry->SetGenWord(row.gen);
        if (entry->IsDummyPage()) {
            entry->SetFlags(row.flags);
            continue;
        }
        try {
            // Through SetDirty, so that the dirty-object registry agrees.
            entry->SetFlags(row.flags & ~Indirect::kDirty);
            entry->SetDirty((row.flags & Indirect::kDirty) != 0, nullptr);
        } catch (...) {
        }
        entry->SetFlags(row.flags);
    }
    // What was given up and not put back may refer to entries made by the
    // save: it goes before them.
    for (const auto& kept : released) {
        if (kept.second) ReleaseObj(kept.first);
    }
    released.clear();
    for (Indirect* entry : made) {
        if (table.IsMadeInMemory(entry)) continue;
        try {
            entry->ReleaseRefObj();
        } catch (...) {
        }
    }
    for (Indirect* entry : made) {
        if (!table.IsMadeInMemory(entry)) delete entry;
    }
}

void SaveRollback::RestoreDocumentState() noexcept {
    SDFDocImpl& doc = m_doc;
    doc.m_xref.m_startxref = m_startxref;
    doc.m_xref.m_section_info = m_section_info;
    doc.m_source.m_has_xref_stream = m_has_xref_stream;
    doc.m_security.m_encrypt_obj_num = m_encrypt_obj_num;
    doc.m_save.m_hex_strings = m_hex_strings;
    doc.m_source.m_no_file = m_no_file;
    doc.m_repair.m_repaired = m_repaired;
    doc.m_save.m_save_flags = m_save_flags;
    try {
        doc.m_source.m_header = m_header;
        doc.m_save.m_packed = m_packed;
        doc.m_save.m_annot_renumbering = m_annot_renumbering;
        doc.m_source.m_file_path = m_file_path;
        doc.m_save.m_save_path = m_save_path;
    } catch (...) {
    }
}

}  // namespace kzr::SDF
