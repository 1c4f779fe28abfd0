#pragma once
// Small PDF files built in memory for the cross-reference tests: objects are
// appended with their offsets noted, and classic tables or cross-reference
// streams (correct, or broken on purpose) are written from entry lists.
// OpenedDoc attaches a document to the bytes as opening does, with an empty
// table, ready for the cross-reference reader.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::SDF::test {

// One cross-reference entry as written: type 0 free, 1 in file, 2 in an
// object stream (and, in streams, any other byte).
struct XEntry {
    UInt32 type;
    UInt64 field2;  // offset, next free number, or object stream number
    UInt32 field3;  // generation, or index in the object stream
};

inline XEntry Free(UInt64 next = 0, UInt32 gen = 65535) { return {0, next, gen}; }
inline XEntry Used(UInt64 offset, UInt32 gen = 0) { return {1, offset, gen}; }
inline XEntry Packed(UInt64 stream, UInt32 index) { return {2, stream, index}; }

class PdfFile {
public:
    explicit PdfFile(std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") : m_bytes(std::move(header)) {}

    std::string& Bytes() { return m_bytes; }
    UInt64 Size() const { return m_bytes.size(); }

    UInt64 Append(const std::string& text) {
        const UInt64 at = m_bytes.size();
        m_bytes += text;
        return at;
    }
    // "n 0 obj\n<body>\nendobj\n"; answers and notes its offset.
    UInt64 Object(UInt32 num, const std::string& body, UInt32 gen = 0) {
        const UInt64 at = Append(std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n");
        m_offsets[num] = at;
        return at;
    }
    UInt64 OffsetOf(UInt32 num) const { return m_offsets.at(num); }
    // The in-use entry of an object written before.
    XEntry Entry(UInt32 num) const { return Used(OffsetOf(num)); }

    // A classic table: subsections of (start, entries), then the trailer
    // dictionary's inner text. Answers the offset of "xref".
    UInt64 Table(const std::vector<std::pair<UInt32, std::vector<XEntry>>>& subsections,
                 const std::string& trailer) {
        std::string text = "xref\n";
        char line[64];
        for (const auto& [start, entries] : subsections) {
            text += std::to_string(start) + " " + std::to_string(entries.size()) + "\n";
            for (const XEntry& e : entries) {
                std::snprintf(line, sizeof line, "%010llu %05u %c\r\n", static_cast<unsigned long long>(e.field2),
                              e.field3, e.type == 0 ? 'f' : 'n');
                text += line;
            }
        }
        text += "trailer\n<<" + trailer + ">>\n";
        return Append(text);
    }

    // A cross-reference stream object (no filter) with widths w, the entries
    // in order, and more dictionary text (/Size, /Index, /Prev ...).
    UInt64 XRefStream(UInt32 num, const std::vector<UInt32>& w, const std::vector<XEntry>& entries,
                      const std::string& dict) {
        std::string data;
        for (const XEntry& e : entries) {
            PutField(data, e.type, w[0]);
            PutField(data, e.field2, w[1]);
            PutField(data, e.field3, w[2]);
        }
        return RawStream(num, "/Type/XRef/W[" + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                                  std::to_string(w[2]) + "]" + dict,
                         data);
    }
    UInt64 RawStream(UInt32 num, const std::string& dict, const std::string& data) {
        const UInt64 at = Append(std::to_string(num) + " 0 obj\n<<" + dict + "/Length " +
                                 std::to_string(data.size()) + ">>\nstream\r\n" + data + "\nendstream\nendobj\n");
        m_offsets[num] = at;
        return at;
    }

    // "startxref", the offset and "%%EOF".
    void StartXRef(UInt64 offset) { Append("startxref\n" + std::to_string(offset) + "\n%%EOF\n"); }

    static void PutField(std::string& out, UInt64 value, UInt32 width) {
        for (UInt32 k = width; k-- > 0;) out.push_back(static_cast<char>(k >= 8 ? 0 : (value >> (8 * k)) & 0xFF));
    }

private:
    std::string m_bytes;
    std::map<UInt32, UInt64> m_offsets;
};

// A file of two stream sections. The newer lists object stream 10, which
// holds 11 (the length of the older section's data: its /Length is 11 0 R)
// and 12 (refers to 5 and 6); the older one lists the catalog 1 (/Extra 12),
// the pages 2 and 3, the string 5 and the dictionary 6. Reading the older
// section reads object stream 10 while 5 and 6 are not in the table yet.
inline std::string OlderSectionLengthInObjectStream() {
    PdfFile f;
    f.Object(1, "<</Type/Catalog/Pages 2 0 R/Extra 12 0 R>>");
    f.Object(2, "<</Type/Pages/Count 1/Kids[3 0 R]>>");
    f.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>");
    f.Object(5, "(five, listed by the older section)");
    f.Object(6, "<</Note(six)>>");
    const std::vector<XEntry> older = {Free(), f.Entry(1), f.Entry(2), f.Entry(3), Free(0, 0), f.Entry(5), f.Entry(6)};
    std::string rows;
    for (const XEntry& e : older) {
        PdfFile::PutField(rows, e.type, 1);
        PdfFile::PutField(rows, e.field2, 4);
        PdfFile::PutField(rows, e.field3, 2);
    }
    const std::string pairs = "11 0 12 3 ";
    f.RawStream(10, "/Type/ObjStm/N 2/First " + std::to_string(pairs.size()),
                pairs + std::to_string(rows.size()) + " <</S(twelve)/R5 5 0 R/R6 6 0 R>>");
    const UInt64 first = f.Append("20 0 obj\n<</Type/XRef/W[1 4 2]/Index[0 7]/Size 21/Root 1 0 R/Length 11 0 R>>\nstream\r\n" +
                                  rows + "\nendstream\nendobj\n");
    const UInt64 second = f.Size();
    f.XRefStream(21, {1, 4, 2}, {f.Entry(10), Packed(10, 0), Packed(10, 1), Used(second)},
                 "/Size 22/Index[10 3 21 1]/Root 1 0 R/ID[<00112233445566778899AABBCCDDEEFF>"
                 "<00112233445566778899AABBCCDDEEFF>]/Prev " + std::to_string(first));
    f.StartXRef(second);
    return f.Bytes();
}

// A document attached to the bytes with an empty table, as opening leaves it
// before the cross-reference data is read; objects load through its parser.
class OpenedDoc {
public:
    explicit OpenedDoc(std::string bytes, UInt32 mode = 0) : m_bytes(std::move(bytes)) {
        SDFDocImpl& impl = Impl();
        impl.m_xref.Clear();
        impl.m_conformance.m_conformance_mode = mode;
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size());
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
    }
    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }
    XRefTable& Table() { return Impl().m_xref; }
    Filters::Filter* Input() { return Impl().m_source.m_input.get(); }

private:
    std::string m_bytes;
    SDFDoc m_doc;
};

}  // namespace kzr::SDF::test
