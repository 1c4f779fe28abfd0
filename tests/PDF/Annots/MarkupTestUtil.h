#pragma once
// Small documents and printers for the markup and free-text tests.
#include <cstdio>
#include <limits>
#include <string>

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Rect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Annots::markup_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Object 10 is an annotation of the subtype with the entries; object 11 an
// empty dictionary of the same document.
inline PDFDoc AnnotOfSubtype(const std::string& subtype, const std::string& entries) {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /" + subtype + " " + entries + " >>"},
         {11, "<< >>"}});
}

inline std::string RectText(const Rect& r) {
    char text[160];
    std::snprintf(text, sizeof text, "%g %g %g %g", r.x1, r.y1, r.x2, r.y2);
    return text;
}

// The numbers of the entry's array, "absent", or "other" for another kind.
inline std::string EntryNumbers(SDF::Obj* dict, const char* key) {
    SDF::Obj* array = dict->FindObj(SDF::Name(key));
    if (!array) return "absent";
    if (!array->IsArray()) return "other";
    std::string text;
    for (UInt32 i = 0; i < array->Size(); ++i) {
        char item[40];
        std::snprintf(item, sizeof item, "%s%g", i ? " " : "", array->GetAt(i)->GetNumber());
        text += item;
    }
    return text;
}

inline std::string StringEntry(SDF::Obj* dict, const char* key) {
    SDF::Obj* str = dict->FindObj(SDF::Name(key));
    return str && str->IsString() ? str->GetAsPDFText() : "absent";
}

}  // namespace kzr::PDF::Annots::markup_test
