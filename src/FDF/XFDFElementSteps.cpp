// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/XFDFParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingXFDFElementSteps(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/XFDFElementSteps", function}, "not built yet");
}
}  // namespace

AttributeVector::AttributeVector(const char**) { PendingXFDFElementSteps("AttributeVector"); }
void XFDFParser::CollectDataAttributes(const char**, const XFDFAttributeTable&) { PendingXFDFElementSteps("CollectDataAttributes"); }
void XFDFParser::DestinationElement(SDF::Obj*, const std::string&, const AttributeVector&) { PendingXFDFElementSteps("DestinationElement"); }
void XFDFParser::RichTextStartTag(const std::string&, const char**) { PendingXFDFElementSteps("RichTextStartTag"); }

}  // namespace kzr::FDF
