// Fuzz target for the appearance collector: the input is a small script
// (first byte: mode and the form's /BBox and /Matrix variant) and then the
// content of an annotation's appearance form, whose resources reach a font,
// an image, a shading, a soft mask, a pattern, a form that draws itself and
// a pair of forms that draw each other twice, once turned. The form is
// collected twice and the recordings compared, as the appearance comparison
// does.
// Contract: IsComparable and CollectAppearanceItems return, or throw
// kzr::Common::Exception (caught here; only resource failures pass the
// collector); the walk is bounded by the collector's limits; no sanitizer
// report; time and memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceCollector.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

std::string CollectorFuzzFile(unsigned variant, const std::string& content) {
    static const char* const kBoxes[] = {"/BBox [0 0 20 10]", "", "/BBox [0 0 20 10] /Matrix [0 1 -1 0 0 0]",
                                         "/BBox [5 5 -5 -5] /Matrix [0.7 0.7 -0.7 0.7 3 4]"};
    std::string file = "%PDF-1.7\n";
    file += fuzz::FuzzObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file += fuzz::FuzzObj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    file += fuzz::FuzzObj(3, "<< /Type /Annot /Subtype /Ink /Rect [0 0 20 10] /AP << /N 4 0 R >> >>");
    file += fuzz::FuzzObj(
        4, fuzz::FuzzStream(std::string("/Type /XObject /Subtype /Form ") + kBoxes[variant & 3] +
                                " /Resources << /Font << /F1 5 0 R >> /XObject << /Im 6 0 R /Fm 7 0 R /Fa 8 0 R >> "
                                "/Shading << /Sh 10 0 R >> /ExtGState << /G 11 0 R >> /Pattern << /P 12 0 R >> >>",
                            content));
    file += fuzz::FuzzObj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file += fuzz::FuzzObj(6, fuzz::FuzzStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                              "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                                              "abcd"));
    file += fuzz::FuzzObj(7, fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                              "/Resources << /XObject << /Fm 7 0 R >> >>",
                                              "0 0 5 5 re f /Fm Do"));
    file += fuzz::FuzzObj(8, fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                              "/Resources << /XObject << /Fb 9 0 R >> >>",
                                              "0 0 m 4 4 l S /Fb Do 0 1 -1 0 0 0 cm /Fb Do"));
    file += fuzz::FuzzObj(9, fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                              "/Resources << /XObject << /Fa 8 0 R >> >>",
                                              "BT /F1 5 Tf (x) Tj ET /Fa Do /Fa Do"));
    file += fuzz::FuzzObj(10, "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                              "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>");
    file += fuzz::FuzzObj(11, "<< /Type /ExtGState /CA 0.5 /SMask << /Type /Mask /S /Luminosity /G 13 0 R >> >>");
    file += fuzz::FuzzObj(12, fuzz::FuzzStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] "
                                               "/XStep 4 /YStep 4",
                                               "0 0 2 2 re f"));
    file += fuzz::FuzzObj(13, fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] "
                                               "/Group << /S /Transparency >>",
                                               "0 0 1 1 re f"));
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    const unsigned variant = data[0];
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string file = CollectorFuzzFile(variant, content);
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        SDF::Obj* form = doc.GetSDFDoc()->GetObj(4);
        const PDF::Annot annot(doc.GetSDFDoc()->GetObj(3));
        const UInt32 mode = (variant & 4) ? PDF::AppearanceCollector::e_record_text : 0;
        PDF::AppearanceCollector first(mode), second(mode);
        (void)first.IsComparable(annot, form);
        const PDF::Rect rect(0, 0, 20, 10);
        PDF::ElementReader reader;
        const bool a = first.CollectAppearanceItems(form, reader, rect, Common::Matrix2D());
        const bool b = second.CollectAppearanceItems(form, reader, rect, Common::Matrix2D());
        // The same form collected twice records the same words.
        if (a != b || (a && first.GetContentBuffer() != second.GetContentBuffer())) std::abort();
        first.Reset();
    } catch (const Common::Exception&) {
    }
    return 0;
}
