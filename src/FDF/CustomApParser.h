#pragma once
// kzr::FDF::CustomApParser: an appearance carried inside XFDF as base64 of
// a small XML document of COS objects (DICT, STREAM, ARRAY, NAME, INT,
// FIXED, BOOL, STRING, DATA, NULL), rebuilt in the target document.
// Streams become indirect objects of that document; everything else is
// direct. The text is untrusted: depth and size are bounded by the pull
// parser and stream data is decoded within its own length.
#include <memory>
#include <string>
#include <vector>

#include "XMLParserGen/XMLParser.h"

namespace kzr::SDF {
class Obj;
class SDFDoc;
}  // namespace kzr::SDF

namespace kzr::FDF {

class CustomApParser : public XML::XMLParser {
public:
    CustomApParser(Filters::FilterReader* input, SDF::SDFDoc& doc);
    ~CustomApParser() override;

    // Parses the whole input; the root object, owned by the caller.
    SDF::Obj* Process();

    // (Members are the builder's: see CustomApParser.cpp.)
};

// The "appearance" (or "AP") element of an XFDF annotation: white space
// removed, base64 decoded, parsed in doc; the result goes under the
// annotation's "AP". A failure leaves the annotation as it was.
void ImportCustomAppearance(SDF::Obj* annot, const std::string& text, SDF::SDFDoc& doc);

}  // namespace kzr::FDF
