// Fuzz target for the appearance refresh framework: the input is a PDF file;
// every annotation of its first pages is refreshed with the non-standard
// rotation handling on (restoring "kzr-unrotated-rect" from its custom
// data), with "RefreshExisting" false, into a stream of a scratch document,
// and its appearance is turned by its own rotation and by angles of every
// size.
// Contract: every call returns or throws kzr::Common::Exception (caught
// here); a turn that returns leaves a finite /Matrix on the form; no
// sanitizer report; time and memory in proportion to the input (capped at
// 64 KiB, at most 16 pages of 256 annotations).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

const bool g_appearance_refresh_fuzz_installed = (PDF::Annots::InstallAppearanceRefresh(), true);

void AppearanceRefreshFuzzTurn(const PDF::Annot& annot, SDF::Obj* stream, double angle) {
    try {
        annot.RotateAppearance(stream, angle);
        SDF::Obj* form = stream ? stream : annot.GetAppearance();
        SDF::Obj* matrix = form ? form->FindObj(SDF::Name("Matrix")) : nullptr;
        if (!matrix || !matrix->IsArray() || matrix->Size() != 6) std::abort();
        for (UInt32 i = 0; i < 6; ++i) {
            if (!std::isfinite(matrix->GetAt(i)->GetNumber())) std::abort();
        }
    } catch (const Common::Exception&) {
    }
}

void AppearanceRefreshFuzzAnnot(SDF::Obj* obj) {
    const PDF::Annot annot(obj);
    try {
        PDF::AppearanceRefreshOptions options;
        options.SetUseNonStandardRotation(true);
        annot.RefreshAppearance(options, nullptr);
    } catch (const Common::Exception&) {
    }
    try {
        PDF::AppearanceRefreshOptions options;
        options.SetBool("RefreshExisting", false).SetUseNonStandardRotation(true);
        annot.RefreshAppearance(options);
    } catch (const Common::Exception&) {
    }
    try {
        SDF::SDFDoc scratch;
        SDF::Obj* stream = SDF::CreateIndirectStream(scratch, StringRef(" "));
        annot.RefreshAppearanceForRendering(true, stream);
        AppearanceRefreshFuzzTurn(annot, stream, 33);
    } catch (const Common::Exception&) {
    }
    double own = 0;
    try {
        own = annot.GetRotationInternal();
    } catch (const Common::Exception&) {
    }
    for (double angle : {own, 90.0, -270.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        AppearanceRefreshFuzzTurn(annot, nullptr, angle);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ForEachAnnotOfInput(data, size, AppearanceRefreshFuzzAnnot);
    return 0;
}
