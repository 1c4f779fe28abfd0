#pragma once
// A small document holding colour-space objects for the colour tests:
// objects given as text (PdfFixture), ICC profile streams given as bytes
// (written hex-encoded), opened as an SDFDoc.
#include <memory>
#include <string>
#include <vector>

#include "../../SDF/PdfFixture.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::testing {

inline std::string HexStream(const std::string& dict_entries, const std::vector<unsigned char>& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    hex += '>';
    return "<< " + dict_entries + " /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" + hex + "\nendstream";
}

class ColorDoc {
public:
    ColorDoc& Obj(unsigned number, std::string body) {
        m_pdf.Obj(number, std::move(body));
        return *this;
    }
    // Opens the document (once); objects added later are not seen.
    SDF::Indirect* Get(unsigned number) {
        if (!m_doc) {
            m_pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
            m_pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
            m_bytes = m_pdf.Build("/Root 1 0 R");
            m_doc = std::make_unique<SDF::SDFDoc>(reinterpret_cast<const UInt8*>(m_bytes.data()), m_bytes.size(),
                                                  false, 0);
        }
        return m_doc->GetObj(number);
    }

private:
    SDF::testing::PdfFixture m_pdf;
    std::string m_bytes;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

}  // namespace kzr::PDF::testing
