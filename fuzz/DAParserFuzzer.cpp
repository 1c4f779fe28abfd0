// Fuzz target for the default-appearance reader: the input is a DA string,
// read against two resource dictionaries of a small document (fonts, an
// ExtGState, a named colour space, a shading pattern, an array that holds
// itself), so that references in the DA resolve to its objects.
// Contract: Parse returns or throws kzr::Common::Exception (caught here);
// no sanitizer report; time and memory in proportion to the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "FuzzDocs.h"
#include "PDF/Content/DAParser.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > 1024 * 1024) return 0;
    const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog >>",
        "<< /Font << /Helv 4 0 R /F1 5 0 R >> /ExtGState << /GS1 << /LW 2 /CA 0.5 /Font [5 0 R 9] >> >> "
        "/ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS2 /DeviceN >> /Pattern << /P1 6 0 R >> >>",
        "<< /Font << /F1 4 0 R /Bad 7 0 R >> /ColorSpace << /Loop 7 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >>",
        "[/Indexed 7 0 R 1 <00FF>]",
    });
    try {
        Common::CountedRef<SDF::SDFDoc> doc(
            new SDF::SDFDoc(reinterpret_cast<const UInt8*>(file.data()), file.size(), true, 0));
        SDF::Str da(data, static_cast<UInt32>(size));
        PDF::ElementBuilderImpl builder;
        PDF::DAParser parser(doc->GetObj(1));
        parser.Parse(builder, nullptr, &da, doc->GetObj(2), doc->GetObj(3));
    } catch (const Common::Exception&) {
    }
    return 0;
}
