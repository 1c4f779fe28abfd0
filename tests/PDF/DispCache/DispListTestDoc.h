#pragma once
// A one-page document with resources of every kind a record names, its
// objects vouched for in a set of in-memory lists, and walks of a page
// through a reader that describe each element.
#include <map>
#include <string>
#include <vector>

#include "DispRecordWriter.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/ReaderTestUtil.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/DispCache/DispMemoryLists.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::testing {

// 20 holds the operands records name: 0 (Hi), 1 (a), 2 (b), 3 [(x) -20 (y)],
// 4 /Span, 5 /Tag, 6 << /MCID 0 >>, 7 /OC, 8 /P, 9 /DeviceRGB,
// 10 /DeviceGray, 11 /CS0, 12 /Pattern.
inline std::map<unsigned, std::string> ListDocObjects(const std::string& form_content) {
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [12 0 R 13 0 R] /D << /OFF [13 0 R] >> >> >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {6, StreamBody("abcd", "/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                               "/ColorSpace /DeviceGray")},
        {7, StreamBody(form_content, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 10 10]")},
        {8, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 "
            "/Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>"},
        {9, "<< /Type /ExtGState /LW 3 /ca 0.5 >>"},
        {10, "[/Indexed /DeviceRGB 1 <000000FFFFFF>]"},
        {11, StreamBody("0 0 5 5 re f", "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                                        "/YStep 10 /Resources << >>")},
        {12, "<< /Type /OCG /Name (On) >>"},
        {13, "<< /Type /OCG /Name (Off) >>"},
        {14, StreamBody("ab", "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceGray /OC 13 0 R")},
        {20, "[(Hi) (a) (b) [(x) -20 (y)] /Span /Tag << /MCID 0 >> /OC /P /DeviceRGB /DeviceGray /CS0 /Pattern]"},
    };
}

inline const char* kListDocResources =
    "<< /Font << /F1 5 0 R >> /XObject << /Im 6 0 R /Fm 7 0 R /ImOff 14 0 R >> /Shading << /Sh 8 0 R >> "
    "/ExtGState << /GS 9 0 R >> /ColorSpace << /CS0 10 0 R >> /Pattern << /P 11 0 R >> "
    "/Properties << /On 12 0 R /Off 13 0 R >> >>";

class ListDoc {
public:
    explicit ListDoc(const std::string& content, const std::string& form_content = "0 0 5 5 re f")
        : m_bytes(ReaderFile(content, kListDocResources, ListDocObjects(form_content))),
          m_doc(OpenFile(m_bytes)) {
        for (unsigned n : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 20u}) m_lists.AddRef(Obj(n));
        for (UInt32 i = 0; i < Obj(20)->Size(); ++i) m_lists.AddRef(Operand(i));
    }

    PDFDoc& Doc() { return m_doc; }
    Page FirstPage() { return m_doc.GetPageIterator().Current(); }
    SDF::Obj* PageObj() { return FirstPage().GetSDFObj(); }
    // Object n of the file, resolved.
    SDF::Obj* Obj(unsigned n) { return m_doc.GetSDFDoc()->GetObj(n)->Resolve(true); }
    SDF::Obj* Operand(UInt32 i) { return Obj(20)->GetAt(i); }
    DispMemoryLists& Lists() { return m_lists; }

    void SetPageList(const RecordWriter& records) { m_lists.SetList(PageObj(), {records.Bytes()}); }

private:
    std::string m_bytes;
    PDFDoc m_doc;
    DispMemoryLists m_lists;
};

// Describe of every element of the current level, forms entered (their
// elements between "{" and "}").
inline void DescribeLevel(IElementReader& reader, std::vector<std::string>& out, int depth = 0) {
    while (Element* e = reader.Next()) {
        out.push_back(Describe(*e));
        if (e->GetType() == Element::e_form && depth < 4) {
            reader.FormBegin();
            out.push_back("{");
            DescribeLevel(reader, out, depth + 1);
            out.push_back("}");
            reader.End();
        }
    }
}

inline std::vector<std::string> DescribePage(IPDFElementReader& reader, const Page& page, OCGContext* ctx = nullptr) {
    reader.Begin(page, ctx);
    std::vector<std::string> out;
    DescribeLevel(reader, out);
    reader.End();
    return out;
}

}  // namespace kzr::PDF::testing
