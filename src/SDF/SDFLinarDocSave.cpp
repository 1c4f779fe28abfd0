// The linearized saves of SDFLinarDoc: with SDFDoc::e_linear_layout the
// installed linearizer orders the objects and writes the file; any other
// save is the plain one. The ordering record (mp_linfo) lives only for the
// length of one save, whatever its outcome; a save that fails leaves the
// document as it was, numbers and all (SaveRollback).
#include <exception>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Dict.h"
#include "SDF/LinearizerHook.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveRollback.h"
#include "SDF/SecurityHandler.h"
#include "SDF/SignatureManager.h"

namespace kzr::SDF {

namespace {

constexpr const char* kLinError = "An error occurred during linearization: ";
constexpr const char* kLinUnknownError = "An unknown error occurred during linearization.";

iLinearizer& Linearizer() {
    iLinearizer* linearizer = GetLinearizer();
    KZR_VERIFY(linearizer, "Linearization is not available");
    return *linearizer;
}

// Completes a pending signature on the whole linearized output (the byte
// ranges are already in it). A failure keeps no file, and the request stays
// pending.
void SignLinearized(SDFDocImpl& impl, Filters::Filter& output) {
    SignatureManager& signatures = impl.m_form.m_sig_manager;
    if (!signatures.IsPending()) return;
    Filters::FilterPtr input = output.CreateInputIterator();
    signatures.SignDoc(*input, output);
}

// The history starts at the linearized file once the document reads it.
void RebaseUndoOnAttach(SDFDocImpl& impl, UInt64 file_length) {
    if (!impl.m_history.m_undo) return;
    const UInt64 xref_offset = impl.m_xref.m_startxref;
    impl.AtSaveAttach([&impl, file_length, xref_offset]() {
        if (CompressedSnapshotList* undo = impl.m_history.m_undo.load()) {
            undo->RebaseAfterFullSave(file_length, xref_offset);
        }
    });
}

// Drops the ordering record when the save ends, however it ends.
struct LinInfoReset {
    SDFLinarDoc& doc;
    ~LinInfoReset() {
        doc.mp_linfo.reset();
        doc.GetImpl()->m_form.m_sig_manager.ForgetMeasuredRoom();
    }
};

[[noreturn]] void ThrowLinFailure(const std::string& message) {
    Common::ReportText(KZR_SITE("!exception_during_lin", "Save"), message.c_str());
}

// Inside a catch block: the failure of a linearized save, wrapped.
[[noreturn]] void RethrowLinFailure() {
    try {
        throw;
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Common::Exception*>(&e);
        ThrowLinFailure(kLinError + (own ? own->GetDescription() : std::string(e.what())));
    } catch (...) {
        ThrowLinFailure(kLinUnknownError);
    }
}

}  // namespace

SDFLinarDoc::~SDFLinarDoc() { mp_linfo.reset(); }

void SDFLinarDoc::Save(const UInt8*& out_buf, UInt64& out_size, UInt32 flags, iSaveProgress* progress,
                       const char* header) {
    if (!(flags & e_linear_layout)) {
        SDFDoc::Save(out_buf, out_size, flags, progress, header);
        return;
    }
    SDFDocImpl& impl = *m_impl;
    impl.CheckCatalogBeforeSave(flags);
    SaveRollback rollback(impl);
    LinInfoReset reset{*this};
    try {
        impl.m_save.m_hex_strings = (flags & e_all_strings_hex) != 0;
        if (impl.m_history.m_undo) impl.m_history.m_undo.load()->ResetForFullSave();
        impl.PrepareTrailer(progress);
        auto memory = std::make_unique<Filters::MemoryFilter>(64 * 1024, false);
        Linearizer().SaveLinearized(*this, *memory, progress, header, !(flags & e_no_object_streams));
        SignLinearized(impl, *memory);
        out_size = memory->Count();
        memory->SetAsInputFilter();
        out_buf = memory->GetBuffer();
        impl.AdoptWrittenSecurity();
        RebaseUndoOnAttach(impl, out_size);
        mp_linfo.reset();
        Filters::FilterPtr input(memory.release());
        impl.AttachSavedOutput(std::move(input), out_buf, out_size);
    } catch (...) {
        mp_linfo.reset();
        RethrowLinFailure();
    }
    mp_linfo.reset();
    rollback.Commit();
}

void SDFLinarDoc::Save(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header) {
    if (!(flags & e_linear_layout)) {
        SDFDoc::Save(path, flags, progress, header);
        return;
    }
    SDFDocImpl& impl = *m_impl;
    impl.CheckCatalogBeforeSave(flags);
    SaveRollback rollback(impl);
    LinInfoReset reset{*this};
    try {
        // A file saved to a path loses what was redacted for good.
        if (impl.m_private) impl.m_private->Erase(Name("KZR_REDACTED"));
        impl.m_save.m_hex_strings = (flags & e_all_strings_hex) != 0;
        if (impl.m_history.m_undo) impl.m_history.m_undo.load()->ResetForFullSave();
        impl.PrepareTrailer(progress);
        // Written beside the target and renamed over it only when complete:
        // a failure leaves an existing file as it was.
        impl.SaveThroughReplacingFile(path.ConvertToUtf8(), flags, [&](Filters::Filter& output) {
            Linearizer().SaveLinearized(*this, output, progress, header, !(flags & e_no_object_streams));
            SignLinearized(impl, output);
            // Complete: should it stay beside the target, the document
            // reads it with the handler that wrote it.
            impl.AdoptWrittenSecurity();
            output.Flush();
            RebaseUndoOnAttach(impl, static_cast<UInt64>(Filters::GetSeekableSize(output)));
            mp_linfo.reset();
        });
    } catch (...) {
        mp_linfo.reset();
        RethrowLinFailure();
    }
    mp_linfo.reset();
    rollback.Commit();
}

void SDFLinarDoc::LinO(bool compress, SaveContext* context) {
    try {
        Linearizer().LinearizeObjects(*this, compress, context);
    } catch (const Common::Exception& e) {
        mp_linfo.reset();
        const std::string message = std::string(kLinError) + e.GetMessage();
        Common::ReportText(KZR_SITE("false", "LinO"), message.c_str());
    } catch (...) {
        mp_linfo.reset();
        Common::ReportText(KZR_SITE("false", "LinO"), kLinUnknownError);
    }
}

}  // namespace kzr::SDF
