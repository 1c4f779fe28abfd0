// Fuzz target for the XFDF export of annotations: the input is the text of
// one PDF object, object 2 of a file (object 1 is the catalog); input after
// a line "%%second" is object 3 instead, which object 2 may refer to (a
// popup, a border style, a stream). Object 2 is written as an annotation
// element inside "annots", once as its /Subtype says and, when that names
// no XFDF element, once more under each subtype of a few kinds.
// Contract: opening and writing return or throw kzr::Common::Exception;
// XFDF written without an exception is well-formed (our parser reads it to
// the end, else the target aborts); no sanitizer report; time and memory in
// proportion to the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "FDF/XFDFExport.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "FuzzDocs.h"
#include "FuzzXML.h"
#include "PDF/AnnotOptions.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

void XFDFExportWrite(FDF::XFDFExportTables& tables, SDF::Obj* annot) {
    std::string xml;
    try {
        Filters::MemoryFilter memory(4096, false);
        Filters::FilterWriter out(&memory);
        XmlWriter writer(out, false, true);
        writer.StartElement("annots");
        tables.WriteAnnotElement(writer, annot, 0);
        writer.EndAllElements();
        out.Flush();
        xml.assign(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.Count()));
    } catch (const Common::Exception&) {
        return;
    }
    fuzz::RequireWellFormedXml(xml);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto [first, second] = fuzz::TwoObjectsOfInput(input);
    const std::string file = fuzz::FileOfObjects({"<< /Type /Catalog >>", first, second});
    try {
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size(), false, 0);
        const PDF::XFDFExportOptions options;
        FDF::XFDFExportTables tables(&options);
        SDF::Obj* annot = doc.GetObj(2);
        XFDFExportWrite(tables, annot);
        SDF::Obj* direct = annot->Resolve(true);
        if (!direct || !direct->IsDict()) return 0;
        SDF::Obj* subtype = direct->FindObj(SDF::Name("Subtype"));
        if (subtype && subtype->IsName() && tables.FindElementName(subtype->GetName())) return 0;
        // The kinds whose writers test the subtype.
        for (const char* kind : {"Redact", "FreeText", "Stamp", "Square"}) {
            SDF::PutName(*direct, "Subtype", kind);
            XFDFExportWrite(tables, annot);
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
