// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/XFDFParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingXFDFTables(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/XFDFTables", function}, "not built yet");
}
}  // namespace

void XFDFParser::BuildTables() { PendingXFDFTables("BuildTables"); }

}  // namespace kzr::FDF
