// Fuzz target for the page-model write-back: the input is the content of a
// page whose resources hold a simple font, an image and a form. The page is
// imported; every path and image is marked changed, the top-level text
// goes into a galley that covers its elements and the last text is
// removed; the page is written back through the content rewrite pass and
// the new content is read again.
// Contract: nothing is thrown out of the write-back (a failure is a
// status); the written content keeps q/Q and BT/ET balanced and never
// closes a level it did not open; no sanitizer report; time and memory in
// proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"

namespace {

using namespace kzr;
using namespace kzr::PageModel;

std::string PageFile(const std::string& content) {
    std::string file = "%PDF-1.7\n";
    file += fuzz::FuzzObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file += fuzz::FuzzObj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += fuzz::FuzzObj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                             "/Font << /F1 5 0 R >> /XObject << /Im 6 0 R /Fm 7 0 R >> >> >>");
    file += fuzz::FuzzObj(4, fuzz::FuzzStream("", content));
    file += fuzz::FuzzObj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file += fuzz::FuzzObj(6, fuzz::FuzzStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                                              "/ColorSpace /DeviceGray",
                                              "abcd"));
    file += fuzz::FuzzObj(7, fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << "
                                              "/Font << /F1 5 0 R >> >>",
                                              "0 0 5 5 re f BT /F1 4 Tf (AB) Tj ET"));
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

// The changes a user makes: every path and image changed, the text in one
// galley over its own elements, the last text removed.
void Edit(ZQPage* page) {
    int status = 0;
    std::vector<ZQVis*> texts;
    for (ZQVis* v = zqPageFirstVisual(page, &status); v; v = zqVisWalkNext(v)) {
        if ((v->kind == kZQVisPath || v->kind == kZQVisImage) && !zqVisFormGroup(v)) v->changed = 1;
    }
    for (ZQVis* v = page->root ? page->root->next : nullptr; v; v = v->next) {
        if (v->kind == kZQVisText && v->seqFirst != kZQVisNewSeq) texts.push_back(v);
    }
    if (texts.empty()) return;
    ZQVis* removed = texts.size() > 1 ? texts.back() : nullptr;
    if (removed) {
        texts.pop_back();
        zqVisUnlink(page, removed, 1);
    }
    auto* galley = reinterpret_cast<ZQGalley*>(zqVisCreate(page->pool, kZQVisTextGalley, nullptr));
    if (!galley) return;
    galley->coveredIndices = vqnBufferCreate();
    for (ZQVis* t : texts) {
        zqVisUnlink(page, t, 0);
        vqnBufferAddInt32(galley->coveredIndices, static_cast<std::int32_t>(t->seqFirst));
    }
    zqPageAppendVis(page, galley);
    zqGroupSetFirstChild(galley, texts.front());
    for (std::size_t i = 1; i < texts.size(); ++i) zqVisInsertAfter(page, texts[i - 1], texts[i]);
    galley->nextGalley = page->firstGalley;
    page->firstGalley = galley;
}

// The written content's structure: never below the page level, balanced.
void CheckBalanced(PDF::PDFDoc& pdf) {
    PDF::ElementReader reader;
    reader.Begin(pdf.GetPage(1));
    long depth = 0;
    long text = 0;
    while (PDF::Element* e = reader.Next()) {
        switch (e->GetType()) {
            case PDF::Element::e_group_begin: ++depth; break;
            case PDF::Element::e_group_end: --depth; break;
            case PDF::Element::e_text_begin: ++text; break;
            case PDF::Element::e_text_end: --text; break;
            default: break;
        }
        if (depth < 0 || text < 0 || text > 1) std::abort();
    }
    reader.End();
    if (depth != 0 || text != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    static const bool started = (zqdInit(), true);
    (void)started;
    const std::string file = PageFile(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<PDF::PDFDoc> pdf;
    try {
        pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(file.data()), file.size());
    } catch (const Common::Exception&) {
        return 0;
    }
    int status = 0;
    ZQDoc* doc = zqDocBindPDF(*pdf, nullptr, &status);
    if (!doc) return 0;
    std::string message;
    ZQPage* page = zqDocImportPage(doc, 0, &status, &message);
    int written = -1;
    if (page && status == 0) {
        Edit(page);
        written = zqPageWriteBack(page, 1);
    }
    if (page) zqPageFree(page);
    zqDocFree(doc);
    if (written == 0) {
        try {
            CheckBalanced(*pdf);
        } catch (const Common::Exception&) {
            // The reader's complaints about the copied content are its own.
        }
    }
    return 0;
}
