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

// Three pages sharing a font and inherited resources, an outline, an ID;
// more catalog entries and more objects as given.
inline std::string ThreePages(const std::string& catalog_extra = "",
                              const std::map<unsigned, std::string>& extra = {}) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R " + catalog_extra + " >>");
    pdf.Obj(2, "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 612 792] "
               "/Resources << /Font << /F1 9 0 R >> >> >>");
    for (unsigned k = 0; k < 3; ++k) {
        pdf.Obj(3 + k, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(6 + k) + " 0 R >>");
        pdf.Obj(6 + k, "<< /Length LEN >>\nstream\nBT /F1 12 Tf 72 700 Td (Page " + std::to_string(k + 1) +
                           ") Tj ET\nendstream");
    }
    pdf.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    pdf.Obj(10, "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>");
    pdf.Obj(11, "<< /Title (One) /Parent 10 0 R /Dest [3 0 R /Fit] >>");
    for (const auto& [n, body] : extra) pdf.Obj(n, body);
    return pdf.Build("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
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
