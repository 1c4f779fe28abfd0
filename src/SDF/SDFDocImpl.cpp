#include "SDF/SDFDocImpl.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/Format.h"
#include "Common/PlatformInfo.h"
#include "SDF/Array.h"
#include "SDF/Container.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

namespace kzr::SDF {
namespace {

constexpr const char* kSourceFile = "SDF/SDFDocImpl";

// The current UTC time as a PDF date string, "D:YYYYMMDDHHmmSSZ".
std::string CurrentPdfDate() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::string text;
    Common::FormatString(text, "D:%04d%02d%02d%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                 utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

Str* NewText(const std::string& text) {
    return new Str(reinterpret_cast<const UInt8*>(text.data()), static_cast<UInt32>(text.size()));
}

}  // namespace

void ObjParserDeleter::operator()(ObjParser* parser) const noexcept { delete parser; }

SDFDocImpl::SDFDocImpl(SDFDoc* doc)
    : m_doc(doc),
      m_null(std::make_unique<Null>()),
      m_xref(this),
      m_private(std::make_unique<Dict>()),
      m_font_table(std::make_unique<Dict>()) {
    m_null->SetDocOwned(true);
    m_placeholder = std::make_unique<Indirect>(this, nullptr, 0, 0, 0, Indirect::e_used);
    m_placeholder_id = m_placeholder.get();
    m_placeholder->InitRefObj(m_null.get());
    m_xref.Reserve(256);

    // Object 0, the trailer, then object 1, the Info dictionary it names.
    Indirect* trailer = AddObj(new Dict());
    auto info = std::make_unique<Dict>();
    const double version = std::strtod(Common::GetVersionText(), nullptr);
    std::string producer;
    Common::FormatString(producer, "Vantrel Norvance, V%.6g\n", version);
    info->Put(Name("Producer"), NewText(producer));
    const std::string date = CurrentPdfDate();
    info->Put(Name("ModDate"), NewText(date));
    info->Put(Name("CreationDate"), NewText(date));
    Indirect* info_entry = AddObj(info.get());
    info.release();
    trailer->Put(Name("Info"), info_entry);
    trailer->SetEntryType(Indirect::e_free);
    trailer->SetGenWord(65535);
    trailer->SetOffset(0);
}

SDFDocImpl::~SDFDocImpl() { Close(); }

void SDFDocImpl::Close() noexcept {
    // The display-list jobs read objects: they are stopped and joined first.
    m_caches.m_disp_cache.reset();
    // The undo history refers to entries and waits for its tasks: it goes
    // before anything else.
    m_history.m_undo.store(nullptr);
    m_history.m_undo_list.reset();
    // Caches and resources refer to objects: they go first.
    m_caches.m_page_cache.Clear();
    m_caches.m_resources.Clear();
    m_caches.m_glyph_boxes.Clear();
    // The private dictionaries may refer to entries: they go before them.
    m_private.reset();
    m_font_table.reset();
    m_form.m_deferred_field_values.clear();
    m_parser.reset();
    m_xref.Clear();
}

void FieldValueRelease::operator()(Obj* value) const noexcept { ReleaseValue(value); }

void SDFDocImpl::SetParser(std::unique_ptr<ObjParser, ObjParserDeleter> parser) {
    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    m_parser = std::move(parser);
}

// Objects ----------------------------------------------------------------------

Indirect* SDFDocImpl::GetObj(UInt32 obj_num) {
    if (Indirect* e = m_xref.Get(obj_num)) return e;
    if (m_xref.empty()) Common::ReportText({"!m_xref.empty()", __LINE__, kSourceFile, "GetObj"}, "Corrupt PDF");
    return m_placeholder.get();
}

Obj* SDFDocImpl::GetTrailer() {
    Indirect* zero = m_xref.Front();
    return zero ? zero->Resolve(false) : nullptr;
}

Indirect* SDFDocImpl::AddObj(Obj* obj) {
    m_xref.MergeOverflow();
    if (obj && !obj->IsIndirect() && obj != m_null.get() && obj->IsDocOwned()) {
        // Another document's shared Null: ours stands for the same value and
        // lives as long as this document.
        obj = m_null.get();
    }
    if (obj && obj != m_null.get()) {
        SDFDoc* d = obj->GetDoc();
        if (d == m_doc) {
            // A direct value inside one of our objects would get two owners.
            if (!obj->IsIndirect()) {
                Common::ReportText({"obj->IsIndirect()", __LINE__, kSourceFile, "AddObj"},
                                   "The object is already the value of an indirect object");
            }
            return static_cast<Indirect*>(obj);
        }
        if (d != nullptr) {
            Common::ReportText({"is_doc_null || d == NULL", __LINE__, kSourceFile, "AddObj"},
                               "The object belongs to a different document");
        }
        if (obj->IsIndirect()) {
            Common::ReportText({"!obj->IsIndirect()", __LINE__, kSourceFile, "AddObj"},
                               "An indirect object without a document cannot be added");
        }
    }

    if (m_xref.empty()) {
        m_xref.Reserve(1);
        auto entry = std::make_unique<Indirect>(this, obj, 0, 0, 0, Indirect::e_used);
        m_xref.PushBack(entry.get());
        Indirect* e = entry.release();
        e->SetDirty(true, nullptr);
        return e;
    }

    // Reuse the head of the free list when it names a free or empty slot.
    Indirect* zero = m_xref.Get(0);
    const UInt64 head = zero ? zero->GetOffset() : 0;
    if (head != 0 && head < m_xref.size()) {
        const UInt32 n = static_cast<UInt32>(head);
        Indirect* slot = m_xref.Get(n);
        const bool reusable = slot == nullptr || (slot->IsFree() && !m_xref.IsMadeInMemory(slot));
        if (reusable) {
            if (slot == nullptr) {
                auto entry = std::make_unique<Indirect>(this, nullptr, 0, n, 0,
                                                        Indirect::e_used | Indirect::kDirty |
                                                            Indirect::kModified);
                MarkDirty(entry.get());
                m_xref.Set(n, entry.get());
                slot = entry.release();
            } else {
                slot->SetObjNum(n);
            }
            zero->SetOffset(slot->GetOffset());
            if (obj) {
                slot->SetRefObj(obj);
            } else {
                slot->SetRefObjShared(nullptr);
            }
            slot->SetGenWord((slot->GetGenWord() + 1) & 0xFFFFu);
            slot->SetEntryType(Indirect::e_used);
            slot->SetDirty(true, nullptr);
            slot->SetOffset(0);
            return slot;
        }
    }

    // Append. Room first, so that a failure leaves the object the caller's.
    m_xref.Reserve(UInt64{m_xref.size()} + 1);
    auto entry =
        std::make_unique<Indirect>(this, obj, 0, m_xref.size(), 0, Indirect::e_used);
    m_xref.MergeOverflow();
    m_xref.PushBack(entry.get());
    Indirect* e = entry.release();
    e->SetDirty(true, nullptr);
    return e;
}

void SDFDocImpl::FreeObj(Indirect* entry) {
    m_xref.MergeOverflow();
    if (!entry || entry->GetDocImpl() != this || m_xref.Get(entry->GetObjNum()) != entry) {
        Common::ReportText({"entry && entry->GetDocImpl() == this && m_xref.Get(entry->GetObjNum()) == entry", __LINE__,
                            kSourceFile, "FreeObj"},
                           "The object is not an entry of this document");
    }
    if (entry->IsFree()) {
        // Already on the free list, or never on it (object 0 holding the
        // trailer, the fallback font holding its dictionary): linking it
        // again would make the list a loop, releasing would lose the trailer.
        return;
    }
    // First, as it is the step that a page placeholder refuses.
    entry->SetDirty(true, nullptr);
    entry->ReleaseRefObj();
    entry->SetEntryType(Indirect::e_free);
    Indirect* zero = m_xref.Get(0);
    if (zero && zero != entry) {
        entry->SetOffset(zero->GetOffset());
        zero->SetOffset(entry->GetObjNum());
    } else {
        entry->SetOffset(0);
    }
}

void SDFDocImpl::Swap(UInt32 obj_num_a, UInt32 obj_num_b) {
    Indirect* a = GetObj(obj_num_a);
    Indirect* b = GetObj(obj_num_b);
    const bool ok = a != m_placeholder.get() && b != m_placeholder.get() && !a->IsFree() &&
                    !b->IsFree() && !a->IsDummyPage() && !b->IsDummyPage();
    if (!ok) {
        Common::ReportText({"ind1 && ind2 && ind1->IsIndirect() && ind2->IsIndirect() && !ind1->IsFree() && "
                            "!ind2->IsFree()",
                            __LINE__, kSourceFile, "Swap"},
                           "Swap operation failed.");
    }
    if (a == b) return;
    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    // An object inside an object stream is found there by its own number,
    // which does not move with the file position: it moves as an object.
    if (a->GetEntryType() == Indirect::e_compressed) a->GetRefObj();
    if (b->GetEntryType() == Indirect::e_compressed) b->GetRefObj();
    Obj* obj_a = a->Resolve(false);
    Obj* obj_b = b->Resolve(false);
    a->ClearRefObj();
    b->ClearRefObj();
    const UInt32 type_a = a->GetEntryType();
    const UInt64 offset_a = a->GetOffset();
    if (obj_b) {
        a->SetRefObj(obj_b);
    } else {
        a->SetEntryType(b->GetEntryType());
        a->SetOffset(b->GetOffset());
    }
    if (obj_a) {
        b->SetRefObj(obj_a);
    } else {
        b->SetEntryType(type_a);
        b->SetOffset(offset_a);
    }
    a->SetDirty(true, nullptr);
    b->SetDirty(true, nullptr);
}

Obj* SDFDocImpl::GetRoot() {
    Obj* trailer = GetTrailer();
    Obj* root = nullptr;
    if (trailer && (trailer->IsDict() || trailer->IsStream())) root = trailer->FindObj(Name("Root"));
    if (!root) Common::ReportText({"root", __LINE__, kSourceFile, "GetRoot"}, "Doc root not found");
    return root;
}

void SDFDocImpl::LoadObj(Indirect& entry) {
    if (entry.IsFree()) {
        Common::ReportText({"obj.IsFree() == false", __LINE__, kSourceFile, "LoadObj"},
                           "Attempt to load a free object");
    }
    std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
    if (!m_parser) {
        Common::ReportText({"m_obj_parser.get() != NULL", __LINE__, kSourceFile, "LoadObj"},
                           "Document is not attached to a file");
    }
    m_parser->GetObj(entry);
}

Indirect* SDFDocImpl::GetFallbackFont() {
    std::lock_guard<std::mutex> lock(m_xref.GetMutex());
    Indirect* entry = m_xref.FallbackFontEntry();
    if (!entry->IsLoaded()) {
        const bool was_dirty = entry->IsDirty();
        const bool was_modified = entry->IsModified();
        auto font = std::make_unique<Dict>();
        font->Put(Name("Type"), new Name("Font"));
        font->Put(Name("Subtype"), new Name("Type1"));
        font->Put(Name("BaseFont"), new Name("Helvetica"));
        font->Put(Name("Encoding"), new Name("WinAnsiEncoding"));
        entry->SetRefObj(font.release());
        if (!was_dirty) entry->ClearDirty();
        if (!was_modified) entry->ClearModified();
    }
    return entry;
}

DummyPage* SDFDocImpl::GetDummyPage() {
    std::lock_guard<std::mutex> lock(m_xref.GetMutex());
    DummyPage* entry = m_xref.DummyPageEntryLocked();
    if (entry->IsLoaded()) return entry;

    // Filled without counting as a change: the entry keeps the dirty and
    // modified state it was made with.
    auto page = std::make_unique<Dict>();
    page->Put(Name("Type"), new Name("Page"));
    auto box = std::make_unique<Array>(4);
    for (double v : {0.0, 0.0, 612.0, 792.0}) box->PushBack(new Number(v));
    page->Put(Name("MediaBox"), box.release());
    auto proc_set = std::make_unique<Array>(5);
    for (const char* n : {"PDF", "Text", "ImageB", "ImageC", "ImageI"}) proc_set->PushBack(new Name(n));
    auto resources = std::make_unique<Dict>();
    resources->Put(Name("ProcSet"), proc_set.release());
    page->Put(Name("Resources"), resources.release());

    // The entry was made dirty and modified, so nothing needs restoring
    // (ClearDirty, which a page placeholder refuses, is never called).
    entry->SetEntryType(Indirect::e_used);
    entry->SetMark(true);
    entry->SetRefObj(page.release());
    return entry;
}

void SDFDocImpl::OnEntryDestroyed(const Indirect* entry) {
    // Compared by address only: the placeholder goes after the table.
    if (entry == m_placeholder_id) return;
    m_caches.m_invalidator.ForgetObject(entry);
    m_xref.ForgetDirty(entry);
    m_xref.PathKeyed().Forget(entry);
}

void SDFDocImpl::OnObjectReleased(const Obj* object) {
    m_caches.m_invalidator.ForgetObject(object);
    m_caches.m_resources.Erase(object);
}

}  // namespace kzr::SDF
