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
//
// BuildPacked writes the same objects with some of them in one object
// stream and a cross-reference stream instead of the table.
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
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

    // The file with the objects numbered in `packed` inside object stream
    // `stream` (a number no object has; it is written in number order among
    // the others, so a low number puts it ahead of what it holds), the
    // others at top level, and a cross-reference stream numbered one past
    // the highest number, holding the given trailer entries.
    std::string BuildPacked(const std::string& trailer_entries, const std::set<unsigned>& packed,
                            unsigned stream) const {
        std::string pairs;
        std::string body;
        std::map<unsigned, unsigned> index;
        std::map<unsigned, std::string> top;
        for (const auto& [number, text] : m_objects) {
            if (!packed.count(number)) {
                top[number] = text;
                continue;
            }
            index[number] = static_cast<unsigned>(index.size());
            pairs += std::to_string(number) + " " + std::to_string(body.size()) + " ";
            body += text + "\n";
        }
        pairs += "\n";
        top[stream] = "<< /Type /ObjStm /N " + std::to_string(index.size()) + " /First " +
                      std::to_string(pairs.size()) + " /Length " + std::to_string(pairs.size() + body.size()) +
                      " >>\nstream\n" + pairs + body + "\nendstream";

        const unsigned xref_num = std::max(top.rbegin()->first, index.empty() ? 0u : index.rbegin()->first) + 1;
        const unsigned size = xref_num + 1;
        std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        std::map<unsigned, std::size_t> offsets;
        for (const auto& [number, text] : top) {
            offsets[number] = out.size();
            out += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        offsets[xref_num] = xref;
        // Rows of W [1 4 2]: type, offset or stream number, generation or index.
        std::string rows;
        auto row = [&rows](unsigned type, std::size_t field2, unsigned field3) {
            rows.push_back(static_cast<char>(type));
            for (int shift = 24; shift >= 0; shift -= 8) rows.push_back(static_cast<char>((field2 >> shift) & 0xFF));
            rows.push_back(static_cast<char>((field3 >> 8) & 0xFF));
            rows.push_back(static_cast<char>(field3 & 0xFF));
        };
        for (unsigned n = 0; n < size; ++n) {
            if (offsets.count(n)) {
                row(1, offsets[n], 0);
            } else if (index.count(n)) {
                row(2, stream, index[n]);
            } else {
                row(0, 0, n == 0 ? 65535 : 1);
            }
        }
        out += std::to_string(xref_num) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) + " /W [1 4 2] " +
               trailer_entries + " /Length " + std::to_string(rows.size()) + " >>\nstream\n" + rows +
               "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::map<unsigned, std::string> m_objects;
};

}  // namespace kzr::SDF::testing
