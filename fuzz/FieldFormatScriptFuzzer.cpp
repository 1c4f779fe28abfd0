// Fuzz target for the number format read from a text field's format script.
// Input: one flags byte, two bytes for the direct format call, then the
// script bytes, a NUL and the value bytes. Flag bit 0 reads script and
// value as UTF-16BE (else as PDF text), bit 1 puts the action on a parent
// whose only kid is the field, bit 2 puts the currency first. The script
// goes through the unescape and the call reader, and the number function
// when it is a call of six arguments; the value goes through the number
// format with the two bytes as decimals (less 8) and style (modulo 6, less
// 1) and the call's first argument as currency; and
// the script, as the /JS of a field's format action, goes through
// JsFormatText with the value, under a warning capture so that the reports
// are composed.
// Contract: the format functions return or throw the number-format
// exceptions, and JsFormatText returns; no sanitizer report; a formatted
// text is at most the value, the currency and 1024 units long.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "FuzzDocs.h"
#include "PDF/Annots/FieldNumberFormat.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

void FieldFormatCheckLength(const UString& result, const UString& value, const UString& currency) {
    if (result.GetLength() <= value.GetLength() + currency.GetLength() + 1024) return;
    std::fprintf(stderr, "a formatted text of %d units\n", result.GetLength());
    __builtin_trap();
}

std::string FieldFormatHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out + ">";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > (std::size_t{1} << 20)) return 0;
    const unsigned flags = data[0];
    const int decimals = static_cast<int>(data[1]) - 8;
    const int style = static_cast<int>(data[2] % 6) - 1;
    const std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::size_t split = rest.find('\0');
    std::string script_bytes = rest.substr(0, split);
    const std::string value_bytes = split == std::string::npos ? std::string() : rest.substr(split + 1);
    const bool utf16 = (flags & 1) != 0;
    if (utf16) script_bytes.insert(0, "\xFE\xFF");
    const UString script(script_bytes, UString::e_pdftext);
    const UString value(value_bytes, utf16 ? UString::e_utf16be : UString::e_pdftext);

    Common::WarningCapture warnings;
    Annots::FormatScriptCall call;
    if (Annots::ParseFormatCall(Annots::UnescapeFormatScript(script), call) && call.args.size() == 6) {
        try {
            FieldFormatCheckLength(Annots::AFNumber_Format(call.args, value), value, call.args[4]);
        } catch (const Annots::NumberFormatException&) {
        } catch (const Annots::NumberLocaleException&) {
        }
    }
    const UString currency = call.args.empty() ? UString() : call.args[0];
    try {
        FieldFormatCheckLength(Annots::FormatNumberText(decimals, style, currency, (flags & 4) != 0, value), value,
                               currency);
    } catch (const Annots::NumberFormatException&) {
    } catch (const Annots::NumberLocaleException&) {
    }

    const std::string action = "/AA << /F << /S /JavaScript /JS " + FieldFormatHex(script_bytes) + " >> >>";
    const bool on_parent = (flags & 2) != 0;
    const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + std::string(on_parent ? "4" : "3") + " 0 R] >> >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        on_parent ? "<< /Parent 4 0 R >>" : "<< /FT /Tx /T (field) " + action + " >>",
        on_parent ? "<< /FT /Tx /T (field) /Kids [3 0 R] " + action + " >>" : "<< >>",
    });
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        FieldFormatCheckLength(Annots::JsFormatText(Field(doc.GetSDFDoc()->GetObj(3)), value), value, script);
    } catch (const Annots::NumberFormatException&) {
        std::fprintf(stderr, "a number-format failure left JsFormatText\n");
        __builtin_trap();
    } catch (const Common::Exception&) {
    }
    return 0;
}
