// The one process that arms the engine's exit guard: a run of edits (bind,
// import, type, write back, save, type again after the write-back, save
// again), the documents freed, then serverShutdown with the guard armed.
// Under LeakSanitizer whatever is left unreachable at exit is a leak report
// and a failing exit status.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQServer.h"
#include "PageModel/ZQTLine.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQWrite.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

// A one-page file with a cross-reference table that needs no repair (an
// incremental save refuses a repaired one).
std::string PageFile() {
    const char* objects[] = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 300]/Contents 4 0 R/Resources<</Font<</F1 5 0 R>>>>>>",
        "<</Length 66>>\nstream\nq 0 0 1 rg 10 10 50 50 re f Q BT /F1 12 Tf 20 200 Td (Hello) Tj ET\n\nendstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
    };
    std::string file = "%PDF-1.7\n";
    std::string xref = "xref\n0 6\n0000000000 65535 f \n";
    int number = 1;
    for (const char* object : objects) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", file.size());
        xref += entry;
        file += std::to_string(number++) + " 0 obj\n" + object + "\nendobj\n";
    }
    const std::size_t start = file.size();
    return file + xref + "trailer\n<</Root 1 0 R/Size 6>>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
}

bool Fail(const char* what) {
    std::fprintf(stderr, "exit guard run: %s: %s\n", what, PageModel::vqnGetErrorMessage());
    return false;
}

bool Type(PageModel::ZQPage* page, float y, const char16_t* text) {
    PageModel::ZQGalley* galley = nullptr;
    if (PageModel::zqPageNewGalley(page, 40, y, 14, &galley) != 0 || !galley) return Fail("new galley");
    for (const char16_t* c = text; *c; ++c)
        if (PageModel::zqTLInsertChar(PageModel::zqGalleyLastLine(galley), INT32_MAX, static_cast<std::uint16_t>(*c),
                                      nullptr, nullptr, nullptr, 14) != 0)
            return Fail("typing");
    return true;
}

std::string WriteBackAndSave(PDF::PDFDoc& pdf, PageModel::ZQPage* page) {
    if (PageModel::zqPagePrepareInjection(page) != 0 || PageModel::zqPageWriteBack(page, 1) != 0) {
        Fail("write-back");
        return {};
    }
    const UInt8* bytes = nullptr;
    UInt64 size = 0;
    pdf.GetSDFDoc()->Save(bytes, size, SDF::SDFDoc::e_incremental, nullptr, "%PDF-1.7");
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

bool Edits() {
    const std::string file = PageFile();
    auto pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(file.data()), file.size());
    int status = 0;
    PageModel::ZQDoc* doc = PageModel::zqDocBindPDF(*pdf, nullptr, &status);
    if (!doc) return Fail("bind");
    PageModel::ZQPage* page = PageModel::zqDocImportPage(doc, 0, &status, nullptr);
    bool ok = page && status == 0;
    if (!ok) Fail("import");
    // Plain text, a quote, a ligature and a character the page's font
    // cannot encode (a font found for it is embedded).
    ok = ok && Type(page, 150, u"Typed 'text' \ufb01 \u263a");
    ok = ok && !WriteBackAndSave(*pdf, page).empty();
    // Typing again in the same bound document after its write-back.
    ok = ok && Type(page, 100, u"Again");
    const std::string saved = ok ? WriteBackAndSave(*pdf, page) : std::string();
    ok = ok && !saved.empty();
    if (page) PageModel::zqPageFree(page);
    PageModel::zqDocFree(doc);
    pdf.reset();
    if (!ok) return false;
    // The saved file is a document again.
    PDF::PDFDoc again(reinterpret_cast<const UInt8*>(saved.data()), saved.size());
    return again.GetPageCount() == 1 || Fail("reading the saved file");
}

}  // namespace

int main() {
    FT::CreateFreeTypeLibrary(UString(), nullptr);
    PDF::Fnt::BuildBase14WidthTables();
    {
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = true;
    }
    // Fonts for characters the page's own font lacks.
    if (!PDF::StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}) || !PDF::WaitForFontConfig()) {
        std::fputs("exit guard run: no fontconfig set-up\n", stderr);
        return 1;
    }
    PageModel::zqServerArmExitGuard();
    if (PageModel::zqdInit() != 0) return Fail("zqdInit") ? 0 : 1;
    bool ok = false;
    try {
        ok = Edits();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exit guard run: %s\n", e.what());
    }
    // The shutdown with the guard armed (the guard's own run at exit then
    // finds nothing left), then what the toolkit set up for the run.
    PageModel::serverShutdown();
    PDF::ResetFontConfigState();
    PDF::FreeStandardFontImpls();
    PDF::Fnt::FreeBase14WidthTables();
    FT::ReleaseFreeTypeLibrary();
    std::puts(ok ? "edits done, serverShutdown run" : "edits failed");
    return ok ? 0 : 1;
}
