// The linearized saves of SDFLinarDoc: with SDFDoc::e_linear_layout the
// installed linearizer orders the objects and writes the file; any other
// save is the plain one. The ordering record (mp_linfo) lives only for the
// length of one save, whatever its outcome.
#include <exception>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/MemoryFilter.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Dict.h"
#include "SDF/LinearizerHook.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

namespace {

constexpr const char* kLinError = "An error occurred during linearization: ";
constexpr const char* kLinUnknownError = "An unknown error occurred during linearization.";

iLinearizer& Linearizer() {
    iLinearizer* linearizer = GetLinearizer();
    KZR_VERIFY(linearizer, "Linearization is not available");
    return *linearizer;
}

// A linearized file is written with object lengths known in advance, which
// the room reserved for a signature would change: a pending signature is
// refused before anything is written, rather than saved unsigned.
void RefusePendingSignature(SDFDocImpl& impl) {
    KZR_VERIFY(!impl.m_sig_manager.IsPending(),
               "A linearized save cannot sign the document; save it without linearization to sign it.");
}

// Drops the ordering record when the save ends, however it ends.
struct LinInfoReset {
    SDFLinarDoc& doc;
    ~LinInfoReset() { doc.mp_linfo.reset(); }
};

[[noreturn]] void ThrowLinFailure(const std::string& message) {
    throw Common::Exception("!exception_during_lin", __LINE__, __FILE__, "Save", message.c_str(), 0);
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
    RefusePendingSignature(impl);
    LinInfoReset reset{*this};
    try {
        impl.m_hex_strings = (flags & e_all_strings_hex) != 0;
        if (impl.m_undo) impl.m_undo.load()->ResetForFullSave();
        impl.PrepareTrailer(progress);
        auto memory = std::make_unique<Filters::MemoryFilter>(64 * 1024, false);
        Linearizer().SaveLinearized(*this, *memory, progress, header, !(flags & e_no_object_streams));
        out_size = memory->Count();
        memory->SetAsInputFilter();
        out_buf = memory->GetBuffer();
        Filters::FilterPtr input(memory.release());
        impl.ReOpen(std::move(input));
        impl.AdoptWrittenSecurity();
        if (impl.m_undo) impl.m_undo.load()->RebaseAfterFullSave(out_size, impl.m_xref.m_startxref);
    } catch (...) {
        mp_linfo.reset();
        RethrowLinFailure();
    }
}

void SDFLinarDoc::Save(const UString& path, UInt32 flags, iSaveProgress* progress, const char* header) {
    if (!(flags & e_linear_layout)) {
        SDFDoc::Save(path, flags, progress, header);
        return;
    }
    SDFDocImpl& impl = *m_impl;
    RefusePendingSignature(impl);
    LinInfoReset reset{*this};
    try {
        // A file saved to a path loses what was redacted for good.
        if (impl.m_private) impl.m_private->Erase(Name("KZR_REDACTED"));
        impl.m_hex_strings = (flags & e_all_strings_hex) != 0;
        if (impl.m_undo) impl.m_undo.load()->ResetForFullSave();
        impl.PrepareTrailer(progress);
        // Written beside the target and renamed over it only when complete:
        // a failure leaves an existing file as it was.
        impl.SaveThroughReplacingFile(path.ConvertToUtf8(), flags, [&](Filters::Filter& output) {
            Linearizer().SaveLinearized(*this, output, progress, header, !(flags & e_no_object_streams));
        });
        impl.AdoptWrittenSecurity();
        if (impl.m_undo) {
            impl.m_undo.load()->RebaseAfterFullSave(
                static_cast<UInt64>(Filters::GetSeekableSize(*impl.m_input)), impl.m_xref.m_startxref);
        }
    } catch (...) {
        mp_linfo.reset();
        RethrowLinFailure();
    }
}

void SDFLinarDoc::LinO(bool compress) {
    try {
        Linearizer().LinearizeObjects(*this, compress);
    } catch (const Common::Exception& e) {
        mp_linfo.reset();
        const std::string message = std::string(kLinError) + e.GetMessage();
        throw Common::Exception("false", __LINE__, __FILE__, "LinO", message.c_str(), 0);
    } catch (...) {
        mp_linfo.reset();
        throw Common::Exception("false", __LINE__, __FILE__, "LinO", kLinUnknownError, 0);
    }
}

}  // namespace kzr::SDF
