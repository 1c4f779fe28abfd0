#pragma once
// Small documents for the page-layer tests: objects as text, written into a
// complete file by PdfFixture and opened through the buffer entry point.
// Object 1 is the catalog (made here unless given); object 2 is the root of
// the page tree.
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "PDF/PDFDoc.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::testing {

// The file of the objects.
inline std::string ObjectsFile(const std::map<unsigned, std::string>& objects) {
    SDF::testing::PdfFixture pdf;
    if (!objects.count(1)) pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    for (const auto& [number, body] : objects) pdf.Obj(number, body);
    return pdf.Build("/Root 1 0 R");
}

inline PDFDoc OpenObjects(const std::map<unsigned, std::string>& objects) {
    const std::string bytes = ObjectsFile(objects);
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

// The object of number n.
inline SDF::Obj* ObjOf(PDFDoc& doc, UInt32 n) { return doc.GetSDFDoc()->GetObj(n); }

// A page's object number, or 0 for the placeholder page and -1 for none.
inline long PageId(SDF::Obj* page) {
    if (!page) return -1;
    if (page->IsDummyPage()) return 0;
    return page->IsIndirect() ? long(page->GetObjNum()) : -2;
}

}  // namespace kzr::PDF::testing
