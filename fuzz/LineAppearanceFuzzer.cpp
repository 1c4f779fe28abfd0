// Fuzz target for the appearance of line annotations: the input is a
// script that picks every entry the appearance reads (/L, /LL, /LLE, /LLO,
// /LE, /BS, /C, /IC, /Cap, /CP, /CO) from numbers that matter (0, tiny,
// huge, negative) and fills /Contents and /RC with the remaining bytes.
// Contract: the refresh returns or throws kzr::Common::Exception (caught
// here); an appearance it makes has finite /Rect and /BBox and content of
// at most 64 KiB whatever the caption; no sanitizer report; time and
// memory in proportion to the input (capped at 64 KiB).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FuzzDocs.h"
#include "FuzzFonts.h"
#include "Filters/FilterReader.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/Line.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

std::string LineApFuzzNumber(fuzz::Script& s) {
    static const char* const kSpecial[] = {"0",    "1",     "-1",     "0.005",  "4",        "26",   "1000000",
                                           "-1e6", "1e300", "-1e300", "3.4e38", "0.000001", "-0.0", "20"};
    const unsigned pick = s.Byte();
    if (pick < 2 * sizeof kSpecial / sizeof kSpecial[0]) return kSpecial[pick / 2];
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", (static_cast<double>(s.Number()) - 32768) / 64);
    return text;
}

std::string LineApFuzzArray(fuzz::Script& s, unsigned count) {
    std::string out = "[";
    for (unsigned i = 0; i < count; ++i) {
        out += " ";
        out += LineApFuzzNumber(s);
    }
    return out + "]";
}

std::string LineApFuzzHex(const std::uint8_t* p, std::size_t n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (std::size_t i = 0; i < n; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out + ">";
}

std::string LineApFuzzEntries(fuzz::Script& s) {
    static const char* const kEndings[] = {"/Square",      "/Circle", "/Diamond",    "/OpenArrow",
                                           "/ClosedArrow", "/Butt",   "/ROpenArrow", "/RClosedArrow",
                                           "/Slash",       "/None",   "/Other",      "7"};
    // One read per statement: the operands of + are not sequenced.
    unsigned flags = s.Byte();
    flags |= s.Byte() << 8;
    std::string e = "/C " + LineApFuzzArray(s, s.Byte() % 7);
    const unsigned points = (flags & 1) ? 4 : s.Byte() % 6;
    e += " /L " + LineApFuzzArray(s, points);
    if (flags & 2) e += " /LL " + LineApFuzzNumber(s);
    if (flags & 4) e += " /LLE " + LineApFuzzNumber(s);
    if (flags & 8) e += " /LLO " + LineApFuzzNumber(s);
    if (flags & 16) {
        e += " /LE [";
        e += kEndings[s.Byte() % 12];
        e += " ";
        e += kEndings[s.Byte() % 12];
        e += "]";
    }
    if (flags & 32) {
        e += " /BS << /W " + LineApFuzzNumber(s);
        const unsigned dashes = s.Byte() % 5;
        e += " /D " + LineApFuzzArray(s, dashes) + " >>";
    }
    if (flags & 64) {
        const unsigned components = s.Byte() % 7;
        e += " /IC " + LineApFuzzArray(s, components);
    }
    if (flags & 128) e += " /Cap true";
    if (flags & 256) e += " /CP /Top";
    if (flags & 512) e += " /CO " + LineApFuzzArray(s, 2);
    if (flags & 1024) e += " /CA " + LineApFuzzNumber(s);
    // The rest: the caption, and from a split point the rich text.
    const std::size_t rest = static_cast<std::size_t>(s.end - s.p);
    const std::size_t split = rest ? s.Byte() * rest / 256 : 0;
    const std::size_t left = static_cast<std::size_t>(s.end - s.p);
    const std::size_t contents = split < left ? split : left;
    e += " /Contents " + LineApFuzzHex(s.p, contents);
    if (flags & 2048) e += " /RC " + LineApFuzzHex(s.p + contents, left - contents);
    s.p = s.end;
    return e;
}

bool LineApFuzzFiniteArray(SDF::Obj* array) {
    if (!array || !array->IsArray()) return false;
    for (UInt32 i = 0; i < array->Size(); ++i) {
        if (!std::isfinite(array->GetAt(i)->GetNumber())) return false;
    }
    return true;
}

std::size_t LineApFuzzDecodedSize(SDF::Obj* stream) {
    Filters::FilterPtr data = stream->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    std::size_t n = 0;
    while (reader.Get() >= 0) ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    fuzz::StartFuzzFonts();
    fuzz::Script script{data, data + size};
    const std::string entries = LineApFuzzEntries(script);
    try {
        const std::string bytes =
            fuzz::FileOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] >>",
                                 "<< /Type /Annot /Subtype /Line /Rect [0 0 1 1] " + entries + " >>"});
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        SDF::Obj* dict = doc.GetSDFDoc()->GetObj(4);
        PDF::AppearanceRefreshOptions options;
        PDF::Annots::Line(dict).RefreshAppearanceImpl(&options);
        SDF::Obj* ap = dict->FindObj(SDF::Name("AP"));
        SDF::Obj* normal = ap ? ap->FindObj(SDF::Name("N")) : nullptr;
        if (normal) {
            if (!LineApFuzzFiniteArray(dict->FindObj(SDF::Name("Rect")))) std::abort();
            if (!LineApFuzzFiniteArray(normal->FindObj(SDF::Name("BBox")))) std::abort();
            if (LineApFuzzDecodedSize(normal) > 64 * 1024) std::abort();
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
