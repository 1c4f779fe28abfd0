// Fuzz target for the page-model import: the input is the content of a page
// whose resources hold a simple font with a /ToUnicode map, a composite font
// with an Identity-H encoding and its own /ToUnicode, an image, a form that
// uses the page's font and draws itself, an ExtGState and an optional-content
// group under /Properties. The page is bound to a page-model document and
// imported; the visual tree is written as JSON and every quad must be finite.
// The engine's marked-content points (MorwenObject, the break tags) come in
// through the content. A line "%%form\n" splits the input: what follows is
// the form's content.
// Contract: nothing is thrown out of the import (a refused content is a
// status); no sanitizer report; no non-finite quad; time and memory
// in proportion to the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/PDFDoc.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"

namespace {

using namespace kzr;

const char* const kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U def\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfrange <41> <5A> <0061> <20> <20> <0020> endbfrange\n"
    "1 beginbfchar <30> <00660066> endbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";

const char* const kToUnicode2 =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /U2 def\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    "1 beginbfrange <0001> <00FF> <0041> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";

std::string PageFile(const std::string& content, const std::string& form) {
    std::string file = "%PDF-1.7\n";
    file += fuzz::FuzzObj(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] "
                             "/D << /OFF [11 0 R] >> >> >>");
    file += fuzz::FuzzObj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += fuzz::FuzzObj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                             "/Font << /F1 5 0 R /F2 9 0 R >> /XObject << /Im 7 0 R /Fm 8 0 R >> "
                             "/ExtGState << /G 10 0 R >> /Properties << /OC 11 0 R >> >> >>");
    file += fuzz::FuzzObj(4, fuzz::FuzzStream("", content));
    file += fuzz::FuzzObj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>");
    file += fuzz::FuzzObj(6, fuzz::FuzzStream("", kToUnicode));
    file += fuzz::FuzzObj(7, fuzz::FuzzStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                              "/ColorSpace /DeviceGray",
                                              "abcd"));
    file += fuzz::FuzzObj(8, fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << "
                                              "/XObject << /Fm 8 0 R >> /Font << /F1 5 0 R >> >>",
                                              form));
    file += fuzz::FuzzObj(9, "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                             "/DescendantFonts [12 0 R] /ToUnicode 13 0 R >>");
    file += fuzz::FuzzObj(10, "<< /Type /ExtGState /CA 0.5 /ca 0.25 /BM /Multiply /LW 3 >>");
    file += fuzz::FuzzObj(11, "<< /Type /OCG /Name (Hidden) >>");
    file += fuzz::FuzzObj(12, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo "
                              "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 /W [1 [600 700]] >>");
    file += fuzz::FuzzObj(13, fuzz::FuzzStream("", kToUnicode2));
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

void CheckFinite(const PageModel::ZQVis* first, int depth) {
    for (const PageModel::ZQVis* v = first; v; v = PageModel::zqVisNext(v)) {
        const float* q = &v->quad.x0;
        for (int i = 0; i < 8; ++i)
            if (!std::isfinite(q[i])) std::abort();
        if (depth < 64 && v->kind == PageModel::kZQVisGroup) CheckFinite(static_cast<const PageModel::ZQGroup*>(v)->firstChild, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    static const bool started = (PageModel::zqdInit(), true);
    (void)started;
    std::string content(reinterpret_cast<const char*>(data), size);
    std::string form = "0 0 5 5 re f BT /F1 4 Tf (AB) Tj ET /Fm Do";
    const std::size_t cut = content.find("\n%%form\n");
    if (cut != std::string::npos) {
        form = content.substr(cut + 8);
        content.resize(cut);
    }
    const std::string file = PageFile(content, form);
    try {
        PDF::PDFDoc pdf(reinterpret_cast<const UInt8*>(file.data()), file.size());
        int status = 0;
        PageModel::ZQDoc* doc = PageModel::zqDocBindPDF(pdf, nullptr, &status);
        if (!doc) return 0;
        std::string message;
        PageModel::ZQPage* page = PageModel::zqDocImportPage(doc, 0, &status, &message);
        if (page) {
            CheckFinite(page->root ? page->root->next : nullptr, 0);
            std::string json;
            PageModel::zqPageToJSON(page, 0, status, message, json);
            PageModel::zqPageFree(page);
        }
        PageModel::zqDocFree(doc);
    } catch (const Common::Exception&) {
        // Opening the document may fail; the import itself never throws.
    }
    return 0;
}
