// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/XFDFParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingXFDFActions(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/XFDFActions", function}, "not built yet");
}
}  // namespace

int ParseFitKindName(const std::string&) { PendingXFDFActions("ParseFitKindName"); }
void XFDFParser::ActionElement(SDF::Obj*, const std::string&, const char**) { PendingXFDFActions("ActionElement"); }
void XFDFParser::WidgetActionElement(SDF::Obj*, const std::string&, const char**) { PendingXFDFActions("WidgetActionElement"); }
void XFDFParser::ImportGoTo(SDF::Obj*, const std::string&, const char**) { PendingXFDFActions("ImportGoTo"); }
void XFDFParser::ImportGoToR(SDF::Obj*, const std::string&, const char**) { PendingXFDFActions("ImportGoToR"); }
void XFDFParser::ImportActionAttributes(SDF::Obj*, const char**, const std::string&) { PendingXFDFActions("ImportActionAttributes"); }
void XFDFParser::ImportGoToETarget(const std::string&, const char**) { PendingXFDFActions("ImportGoToETarget"); }
void XFDFParser::ApplyActionAttributes(SDF::Obj*, const std::string&, const char**) { PendingXFDFActions("ApplyActionAttributes"); }
void XFDFParser::AddFlagNames(UInt32&, const std::string&) { PendingXFDFActions("AddFlagNames"); }
void XFDFParser::FinishAction() { PendingXFDFActions("FinishAction"); }

}  // namespace kzr::FDF
