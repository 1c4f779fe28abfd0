#pragma once
// Function objects for tests: written as PDF text into a small file that a
// document opens, so that streams decode through their filters and the
// functions register with the document as they would in a real file.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::testing {

// A stream object's text: the dictionary entries (without << >>) and the
// data, written as ASCIIHex so that any bytes fit.
inline std::string HexStream(const std::string& entries, const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    hex.push_back('>');
    return "<< " + entries + " /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" + hex + "\nendstream";
}

// A stream object's text with its data as it stands (program text).
inline std::string TextStream(const std::string& entries, const std::string& text) {
    return "<< " + entries + " /Length LEN >>\nstream\n" + text + "\nendstream";
}

// Objects 2, 3, ... of a document (1 is the catalog), opened from memory.
class FunctionDoc {
public:
    explicit FunctionDoc(const std::vector<std::string>& objects) {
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

// The condition text of the failure fn raises; "" when it raises none.
template <class Fn>
std::string FailedCondition(Fn&& fn) {
    try {
        fn();
    } catch (const Common::Exception& e) {
        return e.GetConditionalExpression();
    }
    return "";
}

}  // namespace kzr::PDF::testing
