// Fuzz target for the script engine glue and the form-script library: the
// input's first byte picks what its rest is.
//   even: a script text, run in a fresh heap (RunScript), its value read
//         back as text, then the page request read.
//   odd:  a form whose document script and whose field's validate and
//         format scripts are the text (the remaining bytes, as PDF string
//         bytes), updated with scripts on and formatted.
// The time limit is short so that runs stay quick; the memory limit is the
// default's quarter.
// Contract: no input crashes, hangs past the limits or leaks; script errors
// and the engine's limit errors never leave the glue; a fatal engine error
// switches the document's scripts off and the update still ends; the only
// exceptions that leave are kzr::Common::Exception (caught here).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "FuzzFormScripts.h"
#include "JS/JSContext.h"
#include "JS/JSEngine.h"
#include "PDF/FormScripts.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "duktape.h"

namespace {

using namespace kzr;

std::string ScriptFuzzForm(const std::string& script) {
    const std::string js = "<< /S /JavaScript /JS (" + fuzz::ScriptLiteral(script) + ") >>";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /CO [5 0 R] >> "
        "/Names << /JavaScript << /Names [(s) 6 0 R] >> >> >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Annots [4 0 R 5 0 R] >>",
        "<< /FT /Tx /T (a) /V (1) /Type /Annot /Subtype /Widget /Rect [0 0 9 9] /AA << /V 7 0 R /F 7 0 R /K 7 0 R "
        ">> >>",
        "<< /FT /Tx /T (b) /Type /Annot /Subtype /Widget /Rect [9 0 19 9] /AA << /C 7 0 R >> >>",
        js,
        js,
    };
    std::string pdf = "%PDF-1.7\n";
    std::string xref;
    unsigned number = 1;
    for (const std::string& body : objects) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", pdf.size());
        xref += line;
        pdf += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t at = pdf.size();
    pdf += "xref\n0 8\n0000000000 65535 f \n" + xref + "trailer << /Size 8 /Root 1 0 R >>\nstartxref\n" +
           std::to_string(at) + "\n%%EOF\n";
    return pdf;
}

void RunFormInput(const std::string& script) {
    const std::string bytes = ScriptFuzzForm(script);
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    PDF::Field field(doc.GetSDFDoc()->GetObj(4));
    JS::SetFieldValueFromUString(field, UString("2"), JS::e_with_scripts);
    JS::RunFormatEvent(field);
    JS::SetFieldValueFromUString(field, UString("3"), JS::e_with_scripts);
}

void RunScriptInput(const std::string& script) {
    JS::JSContextRecord record;
    duk_context* ctx = JS::CreateScriptHeap(record);
    if (!ctx) return;
    try {
        JS::RunScriptForText(ctx, script);
        JS::FieldUpdateResult result;
        JS::ReadPageRequest(ctx, result);
    } catch (const std::exception& e) {
        if (!JS::IsFatalEngineError(e)) throw;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string script(reinterpret_cast<const char*>(data) + 1, size - 1);
    fuzz::ScriptFuzzSettings settings;
    Common::WarningCapture quiet;
    try {
        if (data[0] & 1) RunFormInput(script);
        else RunScriptInput(script);
    } catch (const Common::Exception&) {
    }
    return 0;
}
