#pragma once
// Small PDF files written for tests: objects given as text, with the header,
// the cross-reference table, the trailer's /Size and "startxref" computed
// here, so that a damaged variant is a one-line change of its text.
//
//   PdfFixture pdf;
//   pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
//   pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
//   std::string bytes = pdf.Build("/Root 1 0 R");
//
// In a stream object, "LEN" in the text is replaced by the number of bytes
// between "stream\n" and "\nendstream".
#include <cstdio>
#include <map>
#include <string>

namespace kzr::SDF::testing {

class PdfFixture {
public:
    PdfFixture& Obj(unsigned number, std::string body) {
        const std::size_t data = body.find("stream\n");
        const std::size_t end = body.find("\nendstream");
        const std::size_t len = body.find("LEN");
        if (data != std::string::npos && end != std::string::npos && len != std::string::npos) {
            body.replace(len, 3, std::to_string(end - (data + 7)));
        }
        m_objects[number] = std::move(body);
        return *this;
    }

    // The file: header, objects in number order, table, trailer (the given
    // entries plus /Size), "startxref" (or `startxref` when not negative).
    std::string Build(const std::string& trailer_entries, long long startxref = -1) const {
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::map<unsigned, std::size_t> offsets;
        unsigned size = 1;
        for (const auto& [number, body] : m_objects) {
            offsets[number] = out.size();
            out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
            if (number + 1 > size) size = number + 1;
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(size) + "\n";
        char row[24];
        for (unsigned n = 0; n < size; ++n) {
            const auto it = offsets.find(n);
            if (it == offsets.end()) {
                out += n == 0 ? "0000000000 65535 f\r\n" : "0000000000 00001 f\r\n";
            } else {
                std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", it->second);
                out += row;
            }
        }
        out += "trailer\n<< /Size " + std::to_string(size) + " " + trailer_entries + " >>\nstartxref\n" +
               std::to_string(startxref < 0 ? static_cast<long long>(xref) : startxref) + "\n%%EOF\n";
        return out;
    }

private:
    std::map<unsigned, std::string> m_objects;
};

}  // namespace kzr::SDF::testing
