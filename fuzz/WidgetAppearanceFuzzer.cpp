// Fuzz target for the widget appearances drawn from /MK: the input is the
// text of one PDF object, object 4 of a file whose one page (object 3) lists
// it in /Annots and whose form lists it in /Fields. When it is a dictionary,
// the text-field background is built on a new stream and into another
// new stream of the document, the push button's appearance is made without a
// target and into that stream, and the input itself goes through the
// default-appearance filter of the caption.
// Contract: each call returns or throws kzr::Common::Exception (caught
// here, each on its own); no sanitizer report; the content written stays
// in proportion to the input: an appearance of more than 16 MiB as stored
// stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Annots/WidgetAppearance.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/PDFDoc.h"
#include "Common/StringRef.h"
#include "SDF/FileStream.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

constexpr UInt64 kWidgetAppearanceMaxBytes = UInt64{16} << 20;

void WidgetAppearanceCheckSize(SDF::Obj* stream) {
    if (!stream || !stream->IsStream()) return;
    const UInt64 bytes = stream->GetRawStreamLength();
    if (bytes <= kWidgetAppearanceMaxBytes) return;
    std::fprintf(stderr, "a widget appearance of %llu bytes\n", static_cast<unsigned long long>(bytes));
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    (void)Annots::CaptionColourOperators(input);
    const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        input,
    });
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        SDF::Obj* dict = doc.GetSDFDoc()->GetObj(4);
        if (!dict || !dict->IsDict()) return 0;
        SDF::Obj* target = SDF::CreateIndirectStream(*doc.GetSDFDoc(), StringRef(""));
        const Annots::Widget widget(dict);
        try {
            const AppearanceRefreshOptions options;
            WidgetAppearanceCheckSize(Annots::BuildBackgroundOnlyAppearance(widget, *doc.GetSDFDoc(), options));
        } catch (const Common::Exception&) {
        }
        try {
            const AppearanceRefreshOptions options;
            ElementWriter writer;
            writer.Begin(target, nullptr);
            WidgetAppearanceCheckSize(Annots::BuildBackgroundOnlyAppearance(widget, writer, options));
        } catch (const Common::Exception&) {
        }
        for (SDF::Obj* into : {static_cast<SDF::Obj*>(nullptr), target}) {
            try {
                AppearanceRefreshOptions options;
                options.SetRefreshTarget(into);
                Annots::RefreshPushButtonAppearance(widget, options);
                WidgetAppearanceCheckSize(into ? into : Annot(dict).GetAppearance());
            } catch (const Common::Exception&) {
            }
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
