// Placeholder definitions so that the module links while this file's
// owner builds it; every call reports that it is not there yet.
#include "Common/Exception.h"
#include "FDF/XFDFParser.h"

namespace kzr::FDF {

namespace {
[[noreturn]] void PendingXFDFFields(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "FDF/XFDFFields", function}, "not built yet");
}
}  // namespace

void XFDFParser::BeginFormField(const char**) { PendingXFDFFields("BeginFormField"); }
void XFDFParser::FormFieldChild(const std::string&, const char**) { PendingXFDFFields("FormFieldChild"); }
void XFDFParser::BeginWidget(const char**) { PendingXFDFFields("BeginWidget"); }
void XFDFParser::WidgetChild(const std::string&, const char**) { PendingXFDFFields("WidgetChild"); }
void XFDFParser::ImportBorder(SDF::Obj*, const char**) { PendingXFDFFields("ImportBorder"); }
void XFDFParser::AppendStyleToDA(const char**, const std::string&) { PendingXFDFFields("AppendStyleToDA"); }
void XFDFParser::ImportOptionValue(const char**) { PendingXFDFFields("ImportOptionValue"); }
void XFDFParser::ImportWidgetRect(SDF::Obj*, const char**) { PendingXFDFFields("ImportWidgetRect"); }
void XFDFParser::ImportWidgetColor(SDF::Obj*, const char**, const char*) { PendingXFDFFields("ImportWidgetColor"); }
void XFDFParser::ImportLock(SDF::Obj*, const char**) { PendingXFDFFields("ImportLock"); }
void XFDFParser::EndFieldElement(const std::string&) { PendingXFDFFields("EndFieldElement"); }

}  // namespace kzr::FDF
