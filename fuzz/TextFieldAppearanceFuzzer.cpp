// Fuzz target for the text of text and choice field appearances: the input
// is the text of one PDF object, object 4 of a file whose page lists it in
// /Annots and whose form lists it in /Fields, with the form's /DA and /DR
// naming Helvetica (object 5). When it is a dictionary, its text is written
// into a text object of a new stream of its own document for its /Rect and
// for a fixed box, and into a stream of a second document (fonts copied
// through the import map); the input itself is also laid out as lines.
// Contract: each call returns or throws kzr::Common::Exception (caught
// here, each on its own); no sanitizer report; the content written stays
// in proportion to the input: a stream of more than 16 MiB stops the run.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/Matrix2D.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FuzzDocs.h"
#include "FuzzFonts.h"
#include "PDF/Annot.h"
#include "PDF/Annots/TextFieldAppearance.h"
#include "PDF/Annots/TextLineLayout.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Field.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/Rect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

constexpr UInt64 kTextFieldFuzzMaxBytes = UInt64{16} << 20;

void TextFieldFuzzCheckSize(SDF::Obj* stream) {
    if (!stream || !stream->IsStream()) return;
    const UInt64 bytes = stream->GetRawStreamLength();
    if (bytes <= kTextFieldFuzzMaxBytes) return;
    std::fprintf(stderr, "a field text of %llu bytes\n", static_cast<unsigned long long>(bytes));
    __builtin_trap();
}

void TextFieldFuzzDraw(SDF::Obj* dict, const Rect& box, SDF::SDFDoc& target) {
    try {
        ElementWriter writer;
        writer.Begin(target);
        writer.GetImpl().WriteVerbatim(StringRef(" /Tx BMC\nBT\n"));
        Annots::WriteTextContent(Field(dict), box, writer, target, 0);
        writer.GetImpl().WriteVerbatim(StringRef("\nET\nEMC\n"));
        TextFieldFuzzCheckSize(writer.End());
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::StartFuzzFonts();
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 5 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        input,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    const std::string other = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
    });
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDFDoc target(reinterpret_cast<const UInt8*>(other.data()), other.size());

        // The input as a field's text, laid out in lines of 50 at 10 points.
        try {
            const Font helvetica(doc.GetSDFDoc()->GetObj(5));
            ElementBuilder builder;
            builder.GetBuilder().GetGState().SetFont(helvetica, 10);
            Common::Matrix2D tm;
            Annots::LayoutTextLines(UString(input.data(), static_cast<int>(input.size()), UString::e_utf8),
                                    helvetica, static_cast<int>(size % 3), tm, builder, nullptr, 50, 12, 10);
        } catch (const Common::Exception&) {
        }

        SDF::Obj* dict = doc.GetSDFDoc()->GetObj(4);
        if (!dict || !dict->IsDict()) return 0;
        Rect rect;
        try {
            rect = Annot(dict).GetRect();
            rect.Normalize();
        } catch (const Common::Exception&) {
        }
        const Rect own(0, 0, rect.Width(), rect.Height());
        TextFieldFuzzDraw(dict, own, *doc.GetSDFDoc());
        TextFieldFuzzDraw(dict, Rect(0, 0, 100, 20), *doc.GetSDFDoc());
        TextFieldFuzzDraw(dict, own, *target.GetSDFDoc());
        TextFieldFuzzDraw(dict, own, *target.GetSDFDoc());
    } catch (const Common::Exception&) {
    }
    return 0;
}
