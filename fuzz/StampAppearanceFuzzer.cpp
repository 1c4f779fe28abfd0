// Fuzz target for the rubber stamp's appearance and opacity: the input is
// the text of up to four PDF objects, separated by lines "%%next",
// numbered from 4; object 4 is the stamp, listed in the /Annots of the one
// page (object 3), and the others are for it to refer to (an appearance,
// its image and soft mask). The stamp is drawn into a new stream, into its
// own appearance and into a stream of a scratch document; then its opacity
// is changed three times (twice to one value), and the document is saved.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every step returns or throws kzr::Common::Exception (caught here, each on
// its own); no sanitizer report; time and memory in proportion to the
// input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "FuzzFonts.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

template <class Step>
void StampFuzzAttempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

void StampFuzzRefresh(Annots::RubberStamp& stamp, SDF::Obj* target) {
    AppearanceRefreshOptions options;
    options.SetRefreshTarget(target);
    StampFuzzAttempt([&] { stamp.RefreshAppearanceImpl(&options); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    fuzz::StartFontSupport();
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] >>"};
    static const char kNext[] = "\n%%next\n";
    for (std::size_t at = 0; objects.size() < 7;) {
        const std::size_t split = input.find(kNext, at);
        objects.push_back(input.substr(at, split == std::string::npos ? std::string::npos : split - at));
        if (split == std::string::npos) break;
        at = split + sizeof kNext - 1;
    }
    const std::string file = fuzz::FileOfObjects(objects);
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        SDF::Obj* annot = nullptr;
        StampFuzzAttempt([&] { annot = doc.GetSDFDoc()->GetObj(4); });
        if (!annot) return 0;
        Annots::RubberStamp stamp(annot);
        SDF::Obj* own = nullptr;
        StampFuzzAttempt([&] { own = stamp.GetAppearance(); });
        if (own) StampFuzzRefresh(stamp, own);
        SDF::SDFDoc scratch;
        StampFuzzAttempt([&] {
            ElementWriter writer;
            writer.Begin(scratch, true);
            StampFuzzRefresh(stamp, writer.End());
        });
        StampFuzzRefresh(stamp, nullptr);
        StampFuzzAttempt([&] { stamp.SetOpacity(0.4); });
        StampFuzzAttempt([&] { stamp.FixNewAppstream(0.7); });
        StampFuzzAttempt([&] { stamp.FixNewAppstream(0.7); });
        StampFuzzAttempt([&] {
            const UInt8* out = nullptr;
            UInt64 out_size = 0;
            doc.GetSDFDoc()->Save(out, out_size, 0, nullptr, "%PDF-1.7");
        });
    } catch (const Common::Exception&) {
    }
    return 0;
}
