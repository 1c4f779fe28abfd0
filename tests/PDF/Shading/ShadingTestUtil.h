#pragma once
// Shading objects for tests: written as PDF text into a small document that
// is opened from memory, so that references resolve and shadings register
// with the document as they would in a real file.
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::testing {

// Objects 2, 3, ... of a document (1 is the catalog).
class ShadingDoc {
public:
    explicit ShadingDoc(const std::vector<std::string>& objects) {
        SDF::testing::PdfFixture pdf;
        pdf.Obj(1, "<< /Type /Catalog >>");
        for (std::size_t i = 0; i < objects.size(); ++i) pdf.Obj(static_cast<unsigned>(i + 2), objects[i]);
        m_bytes = pdf.Build("/Root 1 0 R");
        m_doc = std::make_unique<SDF::SDFDoc>(reinterpret_cast<const UInt8*>(m_bytes.data()), m_bytes.size(),
                                              false, 0);
    }
    // Object n (2 is the first given).
    SDF::Obj* Get(UInt32 n) { return m_doc->GetObj(n); }
    SDF::SDFDoc& Doc() { return *m_doc; }

private:
    std::string m_bytes;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

// The message of the failure fn raises; "" when it raises none.
template <class Fn>
std::string FailureOf(Fn&& fn) {
    try {
        fn();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

}  // namespace kzr::PDF::testing
