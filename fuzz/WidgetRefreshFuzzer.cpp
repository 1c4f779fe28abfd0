// Fuzz target for the widget refresh: the input builds one widget of a
// one-page file and its appearance is refreshed through the framework
// (Annot::RefreshAppearance), then the document is saved.
//
// Input: eight header bytes, then up to six parts separated by NUL bytes.
//   header[0] field type: 0 /Tx, 1 /Ch, 2 /Btn, 3 /Sig, else none
//   header[1..4] /Ff (low byte first); header[5] /MaxLen
//   header[6] bits: 1 "BackgroundOnly", 2 a target of another document,
//     4 a target of the same document, 8 /AP /N given, 16 its /BBox fits
//     the rectangle, 32 a form /DR, 64 "UseRoundedCorners", 128 /V as a
//     stream
//   header[7] /MK /R: 0, 90, 180, 270 or 45 by its value modulo 5
//   parts: more widget entries (object text), /MK entries, /DA bytes,
//     /V bytes, /Opt entries, /AP /N content
// /DA and /V go in as hexadecimal strings so that any bytes keep the file
// readable.
// Contract: each call returns or throws kzr::Common::Exception (caught
// here); no sanitizer report; an appearance of more than 16 MiB as stored
// stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "FuzzDocs.h"
#include "FuzzFonts.h"
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/PDFDoc.h"
#include "SDF/FileStream.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Common/Options/JSONOptionsBase.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

const bool g_widget_refresh_fuzz_installed = (Annots::InstallAppearanceRefresh(), true);

constexpr UInt64 kWidgetRefreshMaxBytes = UInt64{16} << 20;

void WidgetRefreshCheckSize(SDF::Obj* stream) {
    if (!stream || !stream->IsStream()) return;
    const UInt64 bytes = stream->GetRawStreamLength();
    if (bytes <= kWidgetRefreshMaxBytes) return;
    std::fprintf(stderr, "a widget appearance of %llu bytes\n", static_cast<unsigned long long>(bytes));
    __builtin_trap();
}

std::string WidgetRefreshHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 15]);
    }
    out.push_back('>');
    return out;
}

std::string WidgetRefreshStream(const std::string& entries, const std::string& content) {
    return "<< " + entries + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || size > 65536) return 0;
    (void)g_widget_refresh_fuzz_installed;
    fuzz::StartFontSupport();
    const unsigned type = data[0];
    const UInt32 ff = UInt32(data[1]) | UInt32(data[2]) << 8 | UInt32(data[3]) << 16 | UInt32(data[4]) << 24;
    const unsigned max_len = data[5];
    const unsigned flags = data[6];
    static const char* const kRotations[] = {"0", "90", "180", "270", "45"};
    const char* rotation = kRotations[data[7] % 5];

    std::vector<std::string> parts(6);
    std::size_t part = 0;
    for (std::size_t i = 8; i < size; ++i) {
        if (data[i] == 0 && part + 1 < parts.size()) {
            ++part;
        } else {
            parts[part].push_back(static_cast<char>(data[i]));
        }
    }

    static const char* const kTypes[] = {"/FT /Tx", "/FT /Ch", "/FT /Btn", "/FT /Sig"};
    std::string widget = "<< /Type /Annot /Subtype /Widget /T (w) /P 3 0 R /Rect [10 10 110 40] ";
    if (type < 4) widget += std::string(kTypes[type]) + " ";
    widget += "/Ff " + std::to_string(ff) + " /MaxLen " + std::to_string(max_len) + " ";
    widget += "/MK << /R " + std::string(rotation) + " " + parts[1] + " >> ";
    widget += "/DA " + WidgetRefreshHex(parts[2]) + " ";
    widget += (flags & 128) ? "/V 6 0 R " : "/V " + WidgetRefreshHex(parts[3]) + " ";
    widget += "/Opt [" + parts[4] + "] ";
    if (flags & 8) widget += "/AP << /N 5 0 R >> ";
    widget += parts[0] + " >>";

    const bool turned = data[7] % 5 == 1 || data[7] % 5 == 3;
    const std::string bbox = (flags & 16) ? (turned ? "[0 0 30 100]" : "[0 0 100 30]") : "[0 0 50 50]";
    const std::string dr = (flags & 32) ? "/DR << /Font << /Helv 7 0 R >> >> /DA (/Helv 0 Tf 0 g) " : "";
    const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] " + dr + "/XFA [] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] >>",
        widget,
        WidgetRefreshStream("/Type /XObject /Subtype /Form /BBox " + bbox +
                                " /Resources << /Font << /F1 7 0 R >> >>",
                            parts[5]),
        WidgetRefreshStream("", parts[3]),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    });
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PDFDoc other(reinterpret_cast<const UInt8*>(file.data()), file.size());
        SDF::Obj* dict = doc.GetSDFDoc()->GetObj(4);
        if (!dict || !dict->IsDict()) return 0;
        SDF::Obj* target = nullptr;
        if (flags & 2) {
            target = SDF::CreateIndirectStream(*other.GetSDFDoc(), StringRef(""));
        } else if (flags & 4) {
            target = SDF::CreateIndirectStream(*doc.GetSDFDoc(), StringRef(""));
        }
        const Annot annot(dict);
        try {
            JSONOptionsBase set;
            if (flags & 1) set.PutBool("BackgroundOnly", true);
            if (flags & 64) set.PutBool("UseRoundedCorners", true);
            AppearanceRefreshOptions options(&set);
            annot.RefreshAppearance(options, target);
            WidgetRefreshCheckSize(target);
            WidgetRefreshCheckSize(annot.GetAppearance());
        } catch (const Common::Exception&) {
        }
        for (PDFDoc* saved : {&doc, &other}) {
            try {
                const UInt8* out = nullptr;
                UInt64 out_size = 0;
                saved->GetSDFDoc()->Save(out, out_size, 0, nullptr, "%PDF-1.7");
            } catch (const Common::Exception&) {
            }
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
