// Undo increments: the changed objects written behind the document's input
// as a new piece, from which they are read from then on.
#include "SDF/SDFDocImpl.h"

#include <cstring>
#include <optional>
#include <utility>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NumberTextCache.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SaveContext.h"
#include "SDF/SaveRollback.h"
#include "SDF/XRefWrite.h"

namespace kzr::SDF {

namespace {

constexpr UInt64 kIncrementChunk = 16384;

bool IsObjectStream(Obj* object) {
    if (!object || !object->IsStream()) return false;
    Obj* type = object->FindObj(Name("Type"));
    return type && type->IsName() && std::strcmp(type->GetName(), "ObjStm") == 0;
}

}  // namespace

CompressedSnapshotList& SDFDoc::EnableUndo() { return m_impl->EnableUndo(); }

CompressedSnapshotList* SDFDoc::GetUndoList() const { return m_impl->m_history.m_undo.load(); }

CompressedSnapshotList& SDFDocImpl::EnableUndo() {
    if (!m_history.m_undo_list) {
        m_history.m_undo_list.reset(new CompressedSnapshotList(*this));
        m_history.m_undo.store(m_history.m_undo_list.get());
        // Changes made before become the first step, so that undo can reach
        // the file as it stands.
        if (!IsFullSaveRequired() && HasModifiedEntry()) m_history.m_undo_list->TakeSnapshot();
    }
    return *m_history.m_undo_list;
}

bool SDFDocImpl::HasModifiedEntry() const {
    const UInt32 count = m_xref.size();
    for (UInt32 num = 0; num < count; ++num) {
        const Indirect* entry = m_xref.Get(num);
        if (entry && entry->IsModified()) return true;
    }
    return false;
}

bool SDFDocImpl::SaveUndoIncrement(CompressedSnapshotList& list) {
    if (IsFullSaveRequired()) {
        Common::ReportText(KZR_SITE("!IsFullSaveRequired()", "SaveUndoIncrement"), "cannot perform incremental save");
    }
    if (!HasModifiedEntry()) return false;
    const UInt64 xref_offset = m_xref.m_startxref;

    // Writing a stream moves it into the step: a step that fails to be
    // written must leave every object where it was.
    SaveRollback rollback(*this);
    {
        std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
        Filters::MultipleFilterAdaptor& view = GetStitchedFilter(UString());
        const Int64 start = view.GetTotalSize();
        Filters::MultipleFilterAdaptor writer(view);
        writer.PushBackSinkFilter(std::make_unique<Filters::MemoryFilter>(kIncrementChunk, false));
        writer.Seek(start, Filters::e_begin);
        std::vector<ChangeRecord> records = InternalUndoIncrementSave(writer);
        writer.Flush();

        Filters::FilterPtr sink = writer.PopBackFilter();
        auto* memory = static_cast<Filters::MemoryFilter*>(sink.get());
        IncrementalSaveData data = IncrementalSaveData::FromBytes(memory->GetBuffer(), memory->Count(),
                                                                  static_cast<UInt64>(start));
        view.AppendFilter(std::make_unique<Filters::ExtSharedBufInputFilter>(data.Buffer().Get()));
        if (m_parser) m_parser->SetInput(m_source.m_input.get());
        list.AddSnapshot(std::move(records), std::move(data), xref_offset);
    }
    rollback.Commit();
    return true;
}

std::vector<ChangeRecord> SDFDocImpl::InternalUndoIncrementSave(Filters::Filter& output) {
    Filters::FilterWriter writer(&output);
    writer.WriteUChar('\n');
    std::vector<ChangeRecord> records;
    if (Indirect* zero = m_xref.Get(0)) {
        records.push_back(ChangeRecord{zero, 0, {}, {}, false});
        zero->SetEntryType(Indirect::e_free);
    }
    // A pending signature's form changes belong to the step as well.
    UpdateAcroFormForSigs();
    Obj* encrypt_obj = nullptr;
    if (m_security.m_std_sec_hdlr) {
        if (Obj* trailer = GetTrailer()) encrypt_obj = trailer->FindObj(Name("Encrypt"));
    }
    Obj* metadata_obj = PrepareUnencryptedMetadata();
    // The objects are read from the step from now on: unchanged numbers
    // keep the text they had in the file, or a save after the step could
    // not find it any more.
    NumberTextCache number_texts;
    SaveContext context;
    number_texts.AttachTo(context);

    // Where each object went; the entries move only once all are written, so
    // that a failure leaves none pointing at bytes that were never kept.
    struct Placed {
        Indirect* entry;
        UInt64 position;
    };
    std::vector<Placed> placed;
    const UInt32 count = m_xref.size();
    for (UInt32 num = 1; num < count; ++num) {
        Indirect* entry = m_xref.Get(num);
        if (!entry) {
            m_xref.Set(num, new Indirect(this, nullptr, 0, num, 0, Indirect::e_free));
            continue;
        }
        if (!entry->IsModified()) continue;
        records.push_back(ChangeRecord{entry, num, {}, {}, false});
        if (entry->IsFree()) continue;
        try {
            Obj* object = entry->GetRefObj();
            if (IsObjectStream(object) && m_parser) {
                // The objects packed in it stay readable once it is replaced.
                std::lock_guard<std::recursive_mutex> lock(m_load_mutex);
                m_parser->LoadCompressedObjects(*entry);
            }
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            KZR_WARN("false", "Error loading the object. %s", e.GetMessage());
        }
        // A compressed entry is written as "n 0 obj" (GetGenNum answers 0
        // for it); its fields change only once everything is written.
        const UInt64 position = writer.Position();
        const Obj* current = entry->Resolve(false);
        const bool exempt = (encrypt_obj && (encrypt_obj == entry || encrypt_obj == current)) ||
                            (metadata_obj && (metadata_obj->GetIndirect() == entry || metadata_obj == current));
        std::optional<SecuritySuspender> plain;
        if (exempt) plain.emplace(*this);
        if (!m_form.m_sig_manager.WriteSignatureDictionaryWithReservedPadding(writer, *entry))
            WriteIndirectObject(writer, *entry, &context);
        placed.push_back(Placed{entry, position});
    }
    writer.FlushAll();

    for (const Placed& p : placed) {
        if (p.entry->GetEntryType() == Indirect::e_compressed) p.entry->SetGenWord(0);
        p.entry->SetEntryType(Indirect::e_used);
        p.entry->SetOffset(p.position);
    }
    for (UInt32 num = 0; num < count; ++num) {
        if (Indirect* entry = m_xref.Get(num)) entry->ClearModified();
    }
    AdoptWrittenSecurity();
    return records;
}

}  // namespace kzr::SDF
