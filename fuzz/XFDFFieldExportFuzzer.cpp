// Fuzz target for the XFDF export of field values: the input is the text of
// the objects of a form, object 2 first, one after another separated by a
// line "%%next"; object 1 is a catalog whose AcroForm lists object 2 as its
// only field. The form's "fields" element is written and read back by our
// XML parser.
// Contract: opening and writing return or throw kzr::Common::Exception;
// what is written without an exception is well-formed (our parser reads it
// to the end, else the target aborts); no sanitizer report; time and memory
// in proportion to the input (the walk enters each node once and nests at
// most kMaxXFDFFieldNesting levels).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FDF/XFDFFieldExport.h"
#include "FuzzDocs.h"
#include "FuzzXML.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;

// Objects past this many are not made: a form of a few nodes reaches every
// branch of the walk.
constexpr std::size_t kMaxFieldFuzzObjects = 64;

std::vector<std::string> FieldFuzzObjects(const std::string& input) {
    static const char kNext[] = "\n%%next\n";
    std::vector<std::string> objects = {"<< /Type /Catalog /AcroForm << /Fields [2 0 R] >> >>"};
    std::size_t start = 0;
    while (objects.size() < kMaxFieldFuzzObjects) {
        const std::size_t split = input.find(kNext, start);
        objects.push_back(input.substr(start, split == std::string::npos ? std::string::npos : split - start));
        if (split == std::string::npos) break;
        start = split + sizeof kNext - 1;
    }
    return objects;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = fuzz::FileOfObjects(FieldFuzzObjects(input));
    std::string fields;
    try {
        SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size(), false, 0);
        fields = FDF::XFDFFieldsElement(doc);
    } catch (const Common::Exception&) {
        return 0;
    }
    fuzz::RequireWellFormedXml("<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">" + fields + "</xfdf>");
    return 0;
}
