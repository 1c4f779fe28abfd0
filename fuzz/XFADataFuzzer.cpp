// Fuzz target for the binding of XFA form data: the input is the datasets
// packet of a small form whose fields carry bracketed names
// (form1[0].page1[0].Name[0], form1[0].page1[0].Name[1],
// form1[0].#subform[0].Addr[0]); opening the document loads it into the
// deferred field values, which are then written into the fields.
// Contract: opening never throws (the load reports its failures as
// warnings); no sanitizer report; the table holds at most one value per
// field, each a string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/PDFDoc.h"
#include "PDF/XFAParser.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"

namespace {

using namespace kzr;
using fuzz::FileOfObjects;
using fuzz::FuzzStream;

constexpr std::size_t kXFADataFuzzFields = 3;

std::string XFADataFuzzFile(const std::string& packet) {
    return FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Fields [4 0 R] /XFA [(template) 10 0 R (datasets) 10 0 R] >>",
        "<< /T (form1[0]) /Kids [5 0 R 6 0 R] >>",
        "<< /T (page1[0]) /Parent 4 0 R /Kids [7 0 R 8 0 R] >>",
        "<< /T (#subform[0]) /Parent 4 0 R /Kids [9 0 R] >>",
        "<< /T (Name[0]) /Parent 5 0 R /FT /Tx >>",
        "<< /T (Name[1]) /Parent 5 0 R /FT /Tx >>",
        "<< /T (Addr[0]) /Parent 6 0 R /FT /Tx >>",
        FuzzStream("", packet),
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (std::size_t(1) << 18)) return 0;
    PDF::InstallXFADataLoader();
    const std::string file = XFADataFuzzFile(std::string(reinterpret_cast<const char*>(data), size));
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    const SDF::DeferredFieldValues& values = SDF::GetDeferredFieldValues(*doc.GetSDFDoc()->GetImpl());
    if (values.size() > kXFADataFuzzFields) {
        std::fprintf(stderr, "%zu XFA values for %zu fields\n", values.size(), kXFADataFuzzFields);
        __builtin_trap();
    }
    for (const auto& entry : values) {
        if (!entry.second || !entry.second->IsString()) {
            std::fprintf(stderr, "an XFA value that is no string\n");
            __builtin_trap();
        }
    }
    try {
        PDF::ApplyDeferredFieldValues(*doc.GetSDFDoc());
    } catch (const Common::Exception&) {
    }
    return 0;
}
