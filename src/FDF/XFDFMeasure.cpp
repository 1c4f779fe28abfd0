// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/XFDFParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingXFDFMeasure(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/XFDFMeasure", function}, "not built yet");
}
}  // namespace

void XFDFParser::ImportMeasure(SDF::Obj*, const char**) { PendingXFDFMeasure("ImportMeasure"); }
void XFDFParser::BeginMeasureAxis(const std::string&) { PendingXFDFMeasure("BeginMeasureAxis"); }
void XFDFParser::ImportNumberFormat(const char**) { PendingXFDFMeasure("ImportNumberFormat"); }

}  // namespace kzr::FDF
