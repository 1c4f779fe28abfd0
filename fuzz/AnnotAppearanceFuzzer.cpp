// Fuzz target for the appearance generators of the drawn annotation kinds:
// the input is the text of one PDF object, object 4 of a file whose one
// page (object 3) lists it in /Annots (it may refer to itself, the page,
// the page tree or the catalog). When it is a dictionary, the generator of
// its own /Subtype runs, then that of every drawn kind (Square, Circle,
// Polygon, PolyLine, Ink, Highlight, Underline, StrikeOut, Squiggly, Caret,
// Link, Text, Sound, FileAttachment, Line, Stamp, Redact, FreeText) with
// /Subtype set to the kind's name: each once without a target (a new
// stream under /AP /N) and once into a stream of a scratch document.
// Contract: every generator returns or throws kzr::Common::Exception
// (caught here, each call on its own); no sanitizer report; time, memory
// and the content written stay in proportion to the input and the limits
// of PDF/PDFLimits.h, whatever the sizes, counts and numbers it holds: an
// appearance stream (new or the target) of more than 16 MiB as stored
// stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

struct AnnotAppearanceKind {
    int type;
    const char* name;
};

constexpr AnnotAppearanceKind kAnnotAppearanceKinds[] = {
    {Annot::e_Square, "Square"},       {Annot::e_Circle, "Circle"},
    {Annot::e_Polygon, "Polygon"},     {Annot::e_Polyline, "PolyLine"},
    {Annot::e_Ink, "Ink"},             {Annot::e_Highlight, "Highlight"},
    {Annot::e_Underline, "Underline"}, {Annot::e_StrikeOut, "StrikeOut"},
    {Annot::e_Squiggly, "Squiggly"},   {Annot::e_Caret, "Caret"},
    {Annot::e_Link, "Link"},           {Annot::e_Text, "Text"},
    {Annot::e_Sound, "Sound"},         {Annot::e_FileAttachment, "FileAttachment"},
    {Annot::e_Line, "Line"},           {Annot::e_Stamp, "Stamp"},
    {Annot::e_Redact, "Redact"},       {Annot::e_FreeText, "FreeText"},
};

constexpr UInt64 kAnnotAppearanceMaxBytes = UInt64{16} << 20;

void AnnotAppearanceCheckSize(SDF::Obj* stream, int type) {
    if (!stream || !stream->IsStream()) return;
    const UInt64 bytes = stream->GetRawStreamLength();
    if (bytes <= kAnnotAppearanceMaxBytes) return;
    std::fprintf(stderr, "subtype %d: an appearance of %llu bytes\n", type, static_cast<unsigned long long>(bytes));
    __builtin_trap();
}

// The kind's generator, as the refresh framework reaches it (the kind
// object's constructor may fail too).
void AnnotAppearanceRefresh(int type, SDF::Obj* dict, SDF::Obj* target) {
    try {
        AppearanceRefreshOptions options;
        options.SetRefreshTarget(target);
        Annots::CreateAnnotObject(type, dict)->RefreshAppearanceImpl(&options);
        AnnotAppearanceCheckSize(target ? target : Annot(dict).GetAppearance(), type);
    } catch (const Common::Exception&) {
    }
}

void AnnotAppearanceBothWays(int type, SDF::Obj* dict, SDF::Obj* target) {
    AnnotAppearanceRefresh(type, dict, nullptr);
    AnnotAppearanceRefresh(type, dict, target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        input,
    });
    const std::string scratch_file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 3 0 R >>",
        fuzz::FuzzStream("", ""),
        "<< /Type /Pages /Kids [] /Count 0 >>",
    });
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDFDoc scratch(reinterpret_cast<const UInt8*>(scratch_file.data()), scratch_file.size());
        SDF::Obj* target = scratch.GetSDFDoc()->GetObj(2);
        PageIterator it = doc.GetPageIterator();
        if (it == doc.GetPageEnd()) return 0;
        SDF::Obj* dict = Page::GetAnnot(it.Current().GetSDFObj(), 0);
        int own = Annot::e_Unknown;
        try {
            const Annot annot(dict);
            if (!annot.IsValid()) return 0;
            own = annot.GetType();
        } catch (const Common::Exception&) {
            return 0;
        }
        AnnotAppearanceBothWays(own, dict, target);
        for (const AnnotAppearanceKind& kind : kAnnotAppearanceKinds) {
            try {
                SDF::PutName(*dict, "Subtype", kind.name);
            } catch (const Common::Exception&) {
                continue;
            }
            AnnotAppearanceBothWays(kind.type, dict, target);
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
