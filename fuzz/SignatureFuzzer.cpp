// Fuzz target for signing: the input is a file, opened through the page
// layer (so that the form-field access is installed). A signature with
// reserved room is requested on the first dictionaries of the file and
// saved (full, then incremental), and a signature made elsewhere is
// patched into the room of each of the first fields with a value (the
// search for "/Contents <" in the input's bytes, the hex scan, the checks
// of the room against the signature and /ByteRange).
// Contract: opening returns a document or throws kzr::Common::Exception;
// each request, save and patch returns or throws kzr::Common::Exception
// (caught here); no byte outside the reserved room is written; no
// sanitizer report; time and memory in proportion to the input and the
// caps below.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Common/Exception.h"
#include "PDF/Annots/FormFieldAccessImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "SDF/SignatureHandler.h"
#include "SDF/SignatureManager.h"

namespace {

using namespace kzr;

// Entries looked at, and saves made, per input.
constexpr UInt32 kMaxEntries = 24;
constexpr int kMaxSaves = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Signing and the signature query reach the fields through the hook
    // that start-up installs.
    PDF::InstallFormFieldAccess();
    std::unique_ptr<PDF::PDFDoc> pdf;
    try {
        pdf = std::make_unique<PDF::PDFDoc>(data, static_cast<UInt64>(size));
    } catch (const Common::Exception&) {
        return 0;
    }
    SDF::SDFDoc& doc = *pdf->GetSDFDoc();
    const UInt8 signature[24] = {0x30, 0x82, 0x01, 0x02, 0xAB, 0xCD};
    int saves = 0;
    const UInt32 entries = doc.XRefSize() < kMaxEntries ? doc.XRefSize() : kMaxEntries;
    for (UInt32 n = 1; n < entries; ++n) {
        SDF::Indirect* entry = doc.FindEntry(n);
        if (!entry || entry->IsFree()) continue;
        try {
            SDF::Obj* value = entry->Resolve(true);
            if (!value || !value->IsDict()) continue;
            if (value->FindObj(SDF::Name("V"))) {
                const UInt8* out = nullptr;
                UInt64 out_size = 0;
                doc.SaveCustomSignature(signature, sizeof signature, entry, out, out_size);
            }
            if (saves < kMaxSaves && value->FindObj(SDF::Name("Type"))) {
                ++saves;
                SDF::SignatureManager& manager = doc.GetSignatureManager();
                const UInt64 id = manager.AddSignatureHandler(std::make_unique<SDF::DummySignatureHandler>(16));
                manager.RequestSignature(id, entry, nullptr);
                const UInt8* out = nullptr;
                UInt64 out_size = 0;
                doc.Save(out, out_size, (saves % 2) ? 0u : static_cast<UInt32>(SDF::SDFDoc::e_incremental), nullptr,
                         "%PDF-1.7");
            }
        } catch (const Common::Exception&) {
        }
        doc.GetSignatureManager().CancelPending();
    }
    return 0;
}
