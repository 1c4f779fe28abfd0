#pragma once
// Colour-space objects for tests: each given as the text of one indirect
// object of a small document (objects 1 and 2 are the catalog and an empty
// page tree), so that spaces built from them are registered and shared as
// in a real file.
//
//   ColorSpaceDoc doc({{5, "[/Indexed /DeviceRGB 1 <FF000000FF00>]"}});
//   ColorSpace cs(doc.Obj(5));
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "SDF/Indirect.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::testing {

class ColorSpaceDoc {
public:
    ColorSpaceDoc(std::initializer_list<std::pair<unsigned, std::string>> objects) {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
        pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
        for (const auto& [number, text] : objects) pdf.Obj(number, text);
        m_bytes = pdf.Build("/Root 1 0 R");
        m_doc = std::make_unique<SDF::SDFDoc>(reinterpret_cast<const UInt8*>(m_bytes.data()), m_bytes.size(),
                                              false, 0);
    }

    // The indirect object of that number (a reference, as resources hold).
    SDF::Obj* Obj(unsigned number) { return m_doc->GetObj(number); }
    SDF::SDFDoc& Doc() { return *m_doc; }

private:
    std::string m_bytes;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

}  // namespace kzr::PDF::testing
