// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/XFDFParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingXFDFAttributes(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/XFDFAttributes", function}, "not built yet");
}
}  // namespace

void XFDFParser::ApplyAttributes(SDF::Obj*, const char**, const XFDFAttributeTable&) { PendingXFDFAttributes("ApplyAttributes"); }
void XFDFParser::PutKey(SDF::Obj*, const std::string&, const std::string&, const XFDFAttributeTable&) { PendingXFDFAttributes("PutKey"); }

}  // namespace kzr::FDF
