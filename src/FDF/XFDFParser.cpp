// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/XFDFParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingXFDFParser(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/XFDFParser", function}, "not built yet");
}
}  // namespace

XFDFParser::XFDFParser(Filters::FilterReader* input, SDF::SDFDoc& doc) : XMLParser(input, false), m_doc(doc) { PendingXFDFParser("XFDFParser"); }
XFDFParser::~XFDFParser() = default;
void XFDFParser::StartElement(const char*, const char**) { PendingXFDFParser("StartElement"); }
void XFDFParser::EndElement(const char*) { PendingXFDFParser("EndElement"); }
void XFDFParser::CharacterData(const char*, Int32) { PendingXFDFParser("CharacterData"); }

}  // namespace kzr::FDF
