// Fuzz target for editing pages through the page model and writing them
// back: the pages are fixed (a simple font, fill-and-stroke paths of both
// rules, a curve, a clip, a TJ, quotes, an image, a form; a second page of
// text; no font the system must find, so that a run stays short), the
// input is the edit script. Script: a first byte picks the page (bit 0) and
// smart quotes (bit 1); then operations, each a byte and its arguments:
//   0 type: x, y (bytes, 2 pt steps), size byte, count byte, count 16-bit
//     units, into a new galley at (x, y);
//   1 remove the stroke, 2 the fill of visual n (byte, modulo the visuals);
//   3 delete visual n;
//   4 write the page back, save incrementally and go on editing the saved
//     file, bound and imported anew;
//   5 type one 16-bit unit into the last galley at position byte;
//   6 write the page back for display (nothing saved) and go on editing
//     the same bound document.
// At the end the page is written back, the document saved incrementally
// into memory and the saved bytes read again element by element. With
// KZR_FUZZ_EDIT_OUT naming a folder, each saved file is also written there
// (for checking with independent tools).
// Contract: no exception leaves the engine, no sanitizer report; the saved
// file opens again; time and memory in proportion to the script.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using PageModel::ZQVis;

constexpr int kMaxOperations = 48;

const std::string& Pages() {
    static const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /Resources << /Font << /F1 7 0 R >> "
        "/XObject << /Im 11 0 R /Fm 12 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> "
        ">> >>",
        fuzz::FuzzStream("", "q 1 0 0 rg 0 0 1 RG 3 w 20 20 60 40 re B 100 20 60 40 re B* Q\n"
                             "q 10 200 m 50 260 90 260 130 200 c h 0.5 g f Q\n"
                             "q 180 180 100 100 re W n 0 1 0 rg 170 170 50 50 re f Q\n"
                             "BT /F1 14 Tf 20 120 Td (Hello world) Tj 0 -20 Td [(Kern)-200(ed)] TJ ET\n"
                             "BT /F1 12 Tf 20 80 Td (\\050quoted\\051 'x') Tj ET\n"
                             "q 40 0 0 40 200 40 cm /Im Do Q /Fm Do\n"),
        fuzz::FuzzStream("", "BT /F1 14 Tf 20 150 Td (Second page) Tj ET\n"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        // Objects 8 to 10 are spare, so the numbers below stay.
        "<< >>",
        "<< >>",
        "<< >>",
        fuzz::FuzzStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace "
                         "/DeviceGray",
                         "abcd"),
        fuzz::FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 7 0 R >> >>",
                         "0 0 1 rg 250 250 20 20 re f BT /F1 8 Tf 240 230 Td (Form) Tj ET"),
    });
    return file;
}

ZQVis* Nth(PageModel::ZQPage* page, unsigned n) {
    std::int64_t count = 0;
    ZQVis* first = page && page->root ? page->root->next : nullptr;
    for (ZQVis* v = first; v && count < 100000; v = PageModel::zqVisWalkNext(v)) ++count;
    if (count == 0) return nullptr;
    ZQVis* v = first;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(n % count); ++i) v = PageModel::zqVisWalkNext(v);
    return v;
}

// What `pagemodel edit` accepts: paths for paint, no groups, nothing inside
// a form or a galley.
bool Editable(ZQVis* v) {
    return v && v->kind != PageModel::kZQVisGroup && !PageModel::zqVisFormGroup(v) &&
           !(v->group && PageModel::zqGroupIsGalley(v->group));
}

void Paint(ZQVis* v, bool stroke) {
    if (!Editable(v) || v->kind != PageModel::kZQVisPath) return;
    if (stroke ? !PageModel::zqVisHasStroke(v) : !PageModel::zqVisHasFill(v)) return;
    if (stroke) PageModel::zqVisRemoveStroke(v);
    else PageModel::zqVisRemoveFill(v);
    v->changed = 1;
}

void Delete(PageModel::ZQPage* page, ZQVis* v) {
    if (!Editable(v)) return;
    if (v->kind != PageModel::kZQVisText && v->seqFirst != PageModel::kZQVisNewSeq && v->seqFirst <= v->seqLast &&
        v->seqLast - v->seqFirst < 4096)
        for (std::uint64_t k = v->seqFirst; k <= v->seqLast; ++k)
            PageModel::zqPageAddRemovedIndex(page, static_cast<std::int32_t>(k));
    PageModel::zqVisRemove(page, v);
}

void ReadBack(const std::string& bytes) {
    PDF::PDFDoc again(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    for (int i = 1; i <= again.GetPageCount() && i <= 2; ++i) {
        PDF::ElementReader reader;
        reader.Begin(again.GetPage(i));
        for (int n = 0; reader.Next() && n < 100000; ++n) {
        }
        reader.End();
    }
}

void Keep(const std::string& bytes) {
    const char* dir = std::getenv("KZR_FUZZ_EDIT_OUT");
    if (!dir || !*dir) return;
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "/%016llx.pdf", static_cast<unsigned long long>(hash));
    if (FILE* f = std::fopen((std::string(dir) + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// One document being edited: the toolkit's, bound to the engine, with the
// page imported.
struct Session {
    std::unique_ptr<PDF::PDFDoc> pdf;
    PageModel::ZQDoc* doc = nullptr;
    PageModel::ZQPage* page = nullptr;

    bool Open(const std::string& bytes, int index) {
        pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        int status = 0;
        doc = PageModel::zqDocBindPDF(*pdf, nullptr, &status);
        if (doc) page = PageModel::zqDocImportPage(doc, index, &status, nullptr);
        return page != nullptr;
    }
    // Writes the page back and saves incrementally, as pagemodel edit does:
    // the engine's records still open.
    std::string Save() {
        PageModel::zqPagePrepareInjection(page);
        PageModel::zqPageWriteBack(page, 1);
        const UInt8* saved = nullptr;
        UInt64 savedSize = 0;
        pdf->GetSDFDoc()->Save(saved, savedSize, SDF::SDFDoc::e_incremental, nullptr, "%PDF-1.7");
        return std::string(reinterpret_cast<const char*>(saved), savedSize);
    }
    void Close() {
        if (page) PageModel::zqPageFree(page);
        if (doc) PageModel::zqDocFree(doc);
        page = nullptr;
        doc = nullptr;
        pdf.reset();
    }
    ~Session() { Close(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    static const bool started = (PageModel::zqdInit(), true);
    (void)started;
    fuzz::Script script{data, data + size};
    const unsigned head = script.Byte();
    const int pageIndex = head & 1;
    try {
        Session session;
        if (!session.Open(Pages(), pageIndex)) return 0;
        PageModel::zqGetGlobal()->smartQuotes = (head & 2) ? 1 : 0;
        PageModel::ZQGalley* galley = nullptr;
        for (int op = 0; !script.Done() && op < kMaxOperations; ++op) {
            PageModel::ZQPage* page = session.page;
            switch (script.Byte() % 7) {
            case 0: {
                const float x = static_cast<float>(script.Byte() * 2), y = static_cast<float>(script.Byte() * 2);
                const float points = static_cast<float>(1 + script.Byte() % 48);
                const unsigned count = script.Byte() % 24;
                galley = nullptr;
                if (PageModel::zqPageNewGalley(page, x, y, points, &galley) != 0) galley = nullptr;
                for (unsigned k = 0; k < count && galley; ++k)
                    PageModel::zqTLInsertChar(PageModel::zqGalleyLastLine(galley), INT32_MAX,
                                              static_cast<std::uint16_t>(script.Number()), nullptr, nullptr, nullptr,
                                              points);
                break;
            }
            case 1: Paint(Nth(page, script.Byte()), true); break;
            case 2: Paint(Nth(page, script.Byte()), false); break;
            case 3: Delete(page, Nth(page, script.Byte())); break;
            case 4: {
                // The next edit works on the saved file, as a second run of
                // pagemodel edit would.
                const std::string bytes = session.Save();
                session.Close();
                galley = nullptr;
                ReadBack(bytes);
                if (!session.Open(bytes, pageIndex)) return 0;
                break;
            }
            case 6:
                PageModel::zqPagePrepareInjection(page);
                PageModel::zqPageWriteBack(page, 0);
                break;
            default: {
                const unsigned at = script.Byte();
                const std::uint16_t unit = static_cast<std::uint16_t>(script.Number());
                if (galley) PageModel::zqTLInsertChar(galley->firstLine, static_cast<std::int32_t>(at), unit, nullptr,
                                                      nullptr, nullptr, 0);
                break;
            }
            }
        }
        const std::string bytes = session.Save();
        session.Close();
        Keep(bytes);
        ReadBack(bytes);
    } catch (const Common::Exception& e) {
        // The engine reports by status; only the toolkit's save or the read
        // of the saved file may throw, and never for lack of resources.
        if (Common::IsResourceFailure(e)) throw;
        std::abort();
    }
    return 0;
}
