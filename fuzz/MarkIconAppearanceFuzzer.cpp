// Fuzz target for the appearances of text markup, carets, links and icons
// (notes, sounds, attachments): the input is a PDF file; every annotation
// of its first pages of those kinds gets its appearance generated twice,
// once as its own normal appearance and once into a stream of a scratch
// document.
// Contract: every generator returns or throws kzr::Common::Exception
// (caught here); the content written stays within a bound set by the
// drawing limits (kMaxAppearanceQuads, kMaxSquigglyHalfWaves), never in
// proportion to the coordinates; no sanitizer report (input capped at
// 64 KiB, at most 16 pages of 256 annotations).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

// Bytes of content one appearance of these kinds may take: a few hundred a
// quadrilateral, some dozen a half-wave of a squiggle.
constexpr std::uint64_t kMarkIconContentBound =
    400 * PDF::kMaxAppearanceQuads + 120 * PDF::kMaxSquigglyHalfWaves + 64 * 1024;

bool MarkIconKind(int type) {
    switch (type) {
        case PDF::Annot::e_Highlight:
        case PDF::Annot::e_Underline:
        case PDF::Annot::e_StrikeOut:
        case PDF::Annot::e_Squiggly:
        case PDF::Annot::e_Caret:
        case PDF::Annot::e_Link:
        case PDF::Annot::e_Text:
        case PDF::Annot::e_Sound:
        case PDF::Annot::e_FileAttachment: return true;
        default: return false;
    }
}

void MarkIconCheckSize(SDF::Obj* stream) {
    if (stream && stream->IsStream() && stream->GetRawStreamLength() > kMarkIconContentBound) std::abort();
}

void MarkIconFuzzAnnot(SDF::Obj* obj) {
    try {
        const PDF::Annot annot(obj);
        const int type = annot.GetType();
        if (!MarkIconKind(type)) return;
        const PDF::Annots::AnnotObjectPtr made = PDF::Annots::CreateAnnotObject(type, obj);
        try {
            PDF::RefreshOptions options;
            made->RefreshAppearanceImpl(&options);
            MarkIconCheckSize(annot.GetAppearance());
        } catch (const Common::Exception&) {
        }
        SDF::SDFDoc scratch;
        SDF::Obj* target = SDF::CreateIndirectStream(scratch, StringRef(""));
        PDF::RefreshOptions options;
        options.SetRefreshTarget(target);
        made->RefreshAppearanceImpl(&options);
        MarkIconCheckSize(target);
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ForEachAnnotOfInput(data, size, MarkIconFuzzAnnot);
    return 0;
}
