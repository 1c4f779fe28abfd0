// Fuzz target for the XFDF merge with the form's scripts on: the input is
// XFDF text merged into a form of three text fields, "a" with a validate
// script, "b" with a format script and "sum", in the calculation order, with
// a calculate script. Input after a line "%%js" is the calculate script
// instead, so the scripts the merged values start vary too. Each input is
// merged twice, with and without refresh.
// The script time limit is short so that runs stay quick; the memory limit
// is the default's quarter.
// Contract: every merge returns or throws kzr::Common::Exception; script
// errors and the engine's limit errors stay inside the event chain; no
// sanitizer report; input capped at 64 KiB.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/WarningCapture.h"
#include "FuzzDocs.h"
#include "FuzzFormScripts.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Font/Base14Widths.h"

namespace {

using namespace kzr;

const bool g_xfdf_scripts_fuzz_ready =
    (PDF::Annots::InstallAppearanceRefresh(), PDF::Fnt::BuildBase14WidthTables(), true);

std::string MergeScriptsFile(const std::string& calculate) {
    const std::string js = "<< /S /JavaScript /JS (" + fuzz::ScriptLiteral(calculate) + ") >>";
    return fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] /CO [6 0 R] "
        "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /V (1) /Rect [10 250 150 270] /DA (/Helv 10 Tf 0 g) "
        "/P 3 0 R /AA << /V << /S /JavaScript /JS (if \\(Number\\(event.value\\) > 100\\) event.rc = false;) >> "
        ">> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /V (2) /Rect [10 220 150 240] /DA (/Helv 10 Tf 0 g) "
        "/P 3 0 R /AA << /F << /S /JavaScript /JS (event.value = '[' + event.value + ']';) >> >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (sum) /Rect [10 190 150 210] /DA (/Helv 10 Tf 0 g) "
        "/P 3 0 R /AA << /C 8 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        js,
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    std::string xfdf(reinterpret_cast<const char*>(data), size);
    std::string calculate =
        "event.value = Number(this.getField('a').value) + Number(this.getField('b').value);";
    static const char kJs[] = "\n%%js\n";
    const std::size_t split = xfdf.find(kJs);
    if (split != std::string::npos) {
        calculate = xfdf.substr(split + sizeof kJs - 1);
        xfdf.erase(split);
    }
    fuzz::MakeXFDFText(xfdf);
    fuzz::ScriptFuzzSettings settings;
    Common::WarningCapture quiet;
    const std::string file = MergeScriptsFile(calculate);
    for (bool refresh : {false, true}) fuzz::MergeXFDFOnce(file, xfdf, false, refresh);
    return 0;
}
