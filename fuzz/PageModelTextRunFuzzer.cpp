// Fuzz target for text runs to TJ arrays: the input's first byte picks the
// switches (bit 0: combine runs, invisibles off; bit 1: the text counts as
// stored in Unicode; bit 2: the text-export switch), the rest is the content
// of a page whose resources hold a simple font in WinAnsi and a composite
// font with an Identity-H encoding. The page is imported into the page
// model, and every run of its top-level chain is made into pieces and into
// the single-font TJ array.
// Contract: no sanitizer report; every adjustment finite; a piece's strings
// hold at most two bytes per character it covers; runs cover the chain;
// time and memory in proportion to the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/PDFDoc.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextRun.h"
#include "PageModel/ZQVis.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;

std::string PageFile(const std::string& content) {
    std::string file = "%PDF-1.7\n";
    file += fuzz::FuzzObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file += fuzz::FuzzObj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += fuzz::FuzzObj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                             "/Font << /F1 5 0 R /F2 6 0 R >> >> >>");
    file += fuzz::FuzzObj(4, fuzz::FuzzStream("", content));
    file += fuzz::FuzzObj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file += fuzz::FuzzObj(6, "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
                             "/DescendantFonts [7 0 R] >>");
    file += fuzz::FuzzObj(7, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo "
                             "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 /W [1 [600 700]] >>");
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

void CheckArray(SDF::Obj* tj, std::uint64_t chars) {
    std::uint64_t bytes = 0;
    for (std::uint32_t k = 0; k < PageModel::zqCosSize(tj); ++k) {
        SDF::Obj* item = PageModel::zqCosAt(tj, k);
        if (!item) std::abort();
        if (item->IsNumber() && !std::isfinite(item->GetNumber())) std::abort();
        if (item->IsString()) bytes += item->Size();
    }
    if (bytes > 2 * chars) std::abort();
}

void Runs(PageModel::ZQPage* page, bool unicode) {
    std::int64_t covered = 0, visuals = 0;
    for (PageModel::ZQVis* v = page->root ? page->root->next : nullptr; v;) {
        ++visuals;
        if (v->kind != PageModel::kZQVisText) {
            ++covered;
            v = v->next;
            continue;
        }
        auto* text = static_cast<PageModel::ZQText*>(v);
        if (unicode) text->textFlags |= PageModel::kZQTextUnicode;
        PageModel::ZQTJRun run{};
        PageModel::zqTextRunToPieces(page, text, &run);
        std::int32_t count = 0;
        const std::uint64_t chars = run.chars ? run.chars->count : 0;
        if (SDF::Obj* tj = PageModel::zqTextRunToTJ(page, text, &count)) CheckArray(tj, chars);
        if (run.visCount != count || count < 1) std::abort();
        for (std::uint32_t k = 0; k < run.pieceCount; ++k) {
            if (!run.pieces[k].font || !std::isfinite(run.pieces[k].charSpacing)) std::abort();
            CheckArray(run.pieces[k].tj, run.pieces[k].count);
        }
        covered += count;
        // Skip the rest of the run: it was written with its first visual.
        PageModel::ZQVis* next = run.next;
        for (std::int32_t k = 1; k < count; ++k) v = v->next, ++visuals;
        if (v->next != next) std::abort();
        v = next;
        PageModel::zqTJRunFree(&run);
    }
    if (covered != visuals) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    static const bool started = (PageModel::zqdInit(), true);
    (void)started;
    const std::uint8_t flags = data[0];
    const std::string file = PageFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        PDF::PDFDoc pdf(reinterpret_cast<const UInt8*>(file.data()), file.size());
        int status = 0;
        PageModel::ZQDoc* doc = PageModel::zqDocBindPDF(pdf, nullptr, &status);
        if (!doc) return 0;
        PageModel::ZQGlobal* g = PageModel::zqGetGlobal();
        g->showInvisibles = flags & 1 ? 0 : 1;
        g->textExportFlag = flags & 4 ? 1 : 0;
        std::string message;
        PageModel::ZQPage* page = PageModel::zqDocImportPage(doc, 0, &status, &message);
        if (page) {
            Runs(page, (flags & 2) != 0);
            PageModel::zqPageFree(page);
        }
        PageModel::zqDocFree(doc);
    } catch (const Common::Exception&) {
        // Opening the document may fail; runs never throw.
    }
    return 0;
}
