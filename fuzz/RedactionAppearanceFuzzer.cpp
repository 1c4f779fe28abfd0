// Fuzz target for redaction appearances: the input is a PDF file; every
// annotation of its first pages is read as a redaction (whatever its
// subtype: the generator reads entries only) and its appearances are
// generated twice, the second time into the normal appearance as target.
// Contract: an invalid handle is left as it is; every generation returns or throws kzr::Common::Exception
// (caught here); after a generation that returns, /RO is a stream and the
// rollover and down appearances are it; the normal look stays in
// proportion to the quadrilaterals; no sanitizer report; time and memory
// in proportion to the input (capped at 64 KiB, at most 16 pages of 256
// annotations).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "FuzzDocs.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Redaction.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;

UInt64 RedactionFuzzStreamSize(SDF::Obj* stream) {
    Filters::FilterPtr data = stream->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    UInt64 size = 0;
    while (reader.Get() >= 0) ++size;
    return size;
}

void RedactionFuzzCheck(PDF::Annots::Redaction& annot) {
    SDF::Obj* overlay = annot.GetSDFObj()->FindObj(SDF::Name("RO"));
    if (!overlay || !overlay->IsStream()) std::abort();
    if (annot.GetAppearance(PDF::Annot::e_rollover) != overlay) std::abort();
    if (annot.GetAppearance(PDF::Annot::e_down) != overlay) std::abort();
    SDF::Obj* normal = annot.GetAppearance();
    if (!normal || !normal->IsStream()) std::abort();
    // A mark is one rectangle and its painting: some hundred bytes at most
    // (numbers are written with a bounded number of digits).
    const UInt64 marks = UInt64(annot.GetQuadPointCount() > 0 ? annot.GetQuadPointCount() : 1);
    if (RedactionFuzzStreamSize(normal) > 1024 + 256 * marks) std::abort();
}

void RedactionFuzzAnnot(SDF::Obj* obj) {
    PDF::Annots::Redaction annot(obj);
    try {
        // An invalid handle (a free entry, no dictionary) is left alone.
        if (!annot.IsValid()) return;
        PDF::AppearanceRefreshOptions options;
        annot.RefreshAppearanceImpl(&options);
        RedactionFuzzCheck(annot);
        options.SetRefreshTarget(annot.GetAppearance());
        annot.RefreshAppearanceImpl(&options);
        RedactionFuzzCheck(annot);
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ForEachAnnotOfInput(data, size, RedactionFuzzAnnot);
    return 0;
}
