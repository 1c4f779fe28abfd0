#pragma once
// Shared helpers of the document fuzz targets: a reader of script bytes, and
// loading the objects of a document, each failure swallowed, so that every
// entry's parse runs.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::fuzz {

// The input read as a script: bytes, and 16-bit numbers (low byte first);
// past the end both read as 0.
struct Script {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool Done() const { return p == end; }
    unsigned Byte() { return p < end ? *p++ : 0; }
    UInt32 Number() { return Byte() | (Byte() << 8); }
};

// A file whose object 2 has the given body (1 is the catalog), with a
// correct table.
inline std::string FileWithObject2(const std::string& body) {
    std::string out = "%PDF-1.7\n";
    const std::size_t one = out.size();
    out += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t two = out.size();
    out += "2 0 obj\n" + body + "\nendobj\n";
    const std::size_t xref = out.size();
    char row[64];
    out += "xref\n0 3\n0000000000 65535 f\r\n";
    std::snprintf(row, sizeof row, "%010zu 00000 n\r\n%010zu 00000 n\r\n", one, two);
    out += row;
    out += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A file of the given objects numbered from 1 (the first is the catalog),
// with a correct table.
inline std::string FileOfObjects(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.7\n";
    std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    int number = 1;
    for (const std::string& body : objects) {
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", out.size());
        table += row;
        out += std::to_string(number++) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += table + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The input cut at its first "\n%%second\n" into two object bodies; the
// second is an empty dictionary when there is no such line.
inline std::pair<std::string, std::string> TwoObjectsOfInput(const std::string& input) {
    static const char kSecond[] = "\n%%second\n";
    const std::size_t split = input.find(kSecond);
    if (split == std::string::npos) return {input, "<< >>"};
    return {input.substr(0, split), input.substr(split + sizeof kSecond - 1)};
}

inline std::string FuzzObj(int n, const std::string& body) {
    return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
}
inline std::string FuzzStream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A file whose one page has the given content, with resources that reach
// every kind of nested content: a font, a Type 3 font that uses itself, an
// image, a form that draws itself, a tiling pattern that paints with itself
// and an ExtGState whose soft mask sets itself. No cross-reference table:
// the document is rebuilt on opening.
inline std::string NestedContentPage(const std::string& content) {
    std::string file = "%PDF-1.7\n";
    file += FuzzObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file += FuzzObj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += FuzzObj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                   "/Font << /F1 5 0 R /T3 6 0 R >> /XObject << /Im 7 0 R /Fm 8 0 R >> /Pattern << /P 9 0 R >> "
                   "/ExtGState << /G 10 0 R >> >> >>");
    file += FuzzObj(4, FuzzStream("", content));
    file += FuzzObj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file += FuzzObj(6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                   "/CharProcs << /a 11 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                   "/Widths [1000] /Resources << /Font << /T3 6 0 R >> >> >>");
    file += FuzzObj(7, FuzzStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceGray",
                          "abcd"));
    file += FuzzObj(8, FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm 8 0 R >> >>",
                          "0 0 5 5 re f /Fm Do"));
    file += FuzzObj(9, FuzzStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                          "/Resources << /Pattern << /P 9 0 R >> >>",
                          "/Pattern cs /P scn 0 0 2 2 re f"));
    file += FuzzObj(10, "<< /Type /ExtGState /CA 0.5 /SMask << /Type /Mask /S /Luminosity /G 12 0 R >> >>");
    file += FuzzObj(11, FuzzStream("", "1000 0 d0 0 0 100 100 re f BT /T3 1 Tf (a) Tj ET"));
    file += FuzzObj(12, FuzzStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> "
                           "/Resources << /ExtGState << /G 10 0 R >> >>",
                           "/G gs 0 0 1 1 re f"));
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

// A file whose one page (300 by 400, its crop box 10 inside, turned a
// quarter) shows content with /F, a Type 3 font of codes 32 to 90: every
// capital letter a filled box in an advance of 50 units, the space blank.
inline std::string Type3LettersFile(const std::string& content) {
    std::string procs;
    for (char c = 'A'; c <= 'Z'; ++c) procs += std::string(" /") + c + " 6 0 R";
    std::string differences = "65";
    for (char c = 'A'; c <= 'Z'; ++c) differences += std::string(" /") + c;
    std::string widths;
    for (int c = 32; c <= 90; ++c) widths += "50 ";
    return FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /CropBox [10 10 290 390] /Rotate 90 "
        "/Resources << /Font << /F 5 0 R >> >> /Contents 4 0 R >>",
        FuzzStream("", content),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 32 "
        "/LastChar 90 /Widths [" +
            widths + "] /Encoding << /Type /Encoding /Differences [32 /space " + differences +
            "] >> /CharProcs << /space 7 0 R" + procs + " >> /Resources << >> >>",
        FuzzStream("", "50 0 d0 5 0 40 70 re f"),
        FuzzStream("", "50 0 d0"),
    });
}

// Loads entries 1 .. min(table size, max_entries) - 1 that are not free.
inline void LoadAllEntries(SDF::SDFDoc& doc, UInt32 max_entries) {
    const UInt32 entries = doc.XRefSize() < max_entries ? doc.XRefSize() : max_entries;
    for (UInt32 n = 1; n < entries; ++n) {
        SDF::Indirect* entry = doc.FindEntry(n);
        if (!entry || entry->IsFree()) continue;
        try {
            entry->Resolve(true);
        } catch (const Common::Exception&) {
        }
    }
}

// Calls visit with each of the first max_annots entries of /Annots of each
// of the document's first max_pages pages.
template <class Visit>
void ForEachPageAnnot(PDF::PDFDoc& doc, int max_pages, int max_annots, const Visit& visit) {
    int pages = 0;
    const PDF::PageIterator end = doc.GetPageEnd();
    for (PDF::PageIterator it = doc.GetPageIterator(); it != end && pages < max_pages; it.Next(), ++pages) {
        SDF::Obj* page = it.Current().GetSDFObj();
        const int count = PDF::Page::GetNumAnnots(page);
        for (int i = 0; i < count && i < max_annots; ++i) visit(PDF::Page::GetAnnot(page, static_cast<unsigned>(i)));
    }
}

// Opens the input as a document (inputs over 64 KiB are skipped) and calls
// visit with its first annotations as ForEachPageAnnot does; toolkit
// failures end the run quietly.
template <class Visit>
void ForEachAnnotOfInput(const std::uint8_t* data, std::size_t size, const Visit& visit) {
    if (size > 64 * 1024) return;
    try {
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(data), size);
        doc.InitSecurityHandler(nullptr);
        ForEachPageAnnot(doc, 16, 256, visit);
    } catch (const Common::Exception&) {
    }
}

}  // namespace kzr::fuzz
