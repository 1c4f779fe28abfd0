// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/CustomApParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingCustomApParser(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/CustomApParser", function}, "not built yet");
}
}  // namespace

CustomApParser::CustomApParser(Filters::FilterReader* input, SDF::SDFDoc&) : XMLParser(input, true) { PendingCustomApParser("CustomApParser"); }
CustomApParser::~CustomApParser() = default;
SDF::Obj* CustomApParser::Process() { PendingCustomApParser("Process"); }
void ImportCustomAppearance(SDF::Obj*, const std::string&, SDF::SDFDoc&) { PendingCustomApParser("ImportCustomAppearance"); }

}  // namespace kzr::FDF
