// Fuzz target for the XFDF merge into a document: the input is XFDF text,
// merged into a small document with a page of named annotations (a square
// with a popup, a reply to it, a link) and a form with a text field and a
// check box. Input after a line "%%pdf" is the body of one more annotation
// on that page instead, so the document side varies too. Each input is
// merged four times: with and without Force, with and without refresh.
// Contract: every merge returns or throws kzr::Common::Exception; no
// sanitizer report; time and memory in proportion to the input (capped at
// 64 KiB).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "FuzzFormScripts.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"

namespace {

using namespace kzr;

const bool g_xfdf_merge_fuzz_ready = (PDF::Annots::InstallAppearanceRefresh(), PDF::Fnt::BuildBase14WidthTables(), true);

std::string XFDFMergeFuzzFile(const std::string& extra) {
    return fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [9 0 R 10 0 R] /DA (/Helv 0 Tf 0 g) "
        "/DR << /Font << /Helv 11 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 9 0 R 10 0 R 12 0 R] >>",
        "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [10 10 60 60] /C [1 0 0] /Popup 5 0 R /P 3 0 R "
        "/M (D:20200101000000Z) /T (Ann) /Contents (square) >>",
        "<< /Type /Annot /Subtype /Popup /Rect [100 100 200 150] /Parent 4 0 R /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Text /NM (reply) /IRT 4 0 R /Rect [70 10 90 30] /P 3 0 R /Contents (re) >>",
        "<< /Type /Annot /Subtype /Link /NM (link) /Rect [10 200 100 220] /Dest [3 0 R /XYZ 0 300 0] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Ink /NM (ink) /Rect [0 0 50 50] /InkList [[1 1 20 20 40 5]] /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (old) /Rect [10 250 150 270] /DA (/Helv 10 Tf 0 g) "
        "/P 3 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (check) /V /Off /AS /Off /Rect [160 250 175 265] "
        "/AP << /N << /Yes 13 0 R /Off 13 0 R >> >> /P 3 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        extra,
        fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 15 15]", "0 0 15 15 re S"),
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    std::string xfdf(reinterpret_cast<const char*>(data), size);
    std::string extra = "<< /Type /Annot /Subtype /Circle /NM (extra) /Rect [200 10 250 60] /P 3 0 R >>";
    static const char kPdf[] = "\n%%pdf\n";
    const std::size_t split = xfdf.find(kPdf);
    if (split != std::string::npos) {
        extra = xfdf.substr(split + sizeof kPdf - 1);
        xfdf.erase(split);
    }
    fuzz::MakeXFDFText(xfdf);
    const std::string file = XFDFMergeFuzzFile(extra);
    for (bool force : {false, true}) {
        for (bool refresh : {false, true}) fuzz::MergeXFDFOnce(file, xfdf, force, refresh);
    }
    return 0;
}
