#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Filters/FilterWriter.h"
#include "XMLParserGen/ParserRoot.h"

namespace kzr::XML {

namespace {
[[noreturn]] void NotBuiltParserWriter(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "XMLParserGen/ParserWriter", function}, "not built yet");
}
}  // namespace

void WriteEscaped(Filters::FilterWriter&, StringRef, bool) { NotBuiltParserWriter("WriteEscaped"); }
void ParserRootBase::Write(Filters::FilterWriter&, NamespaceId) { NotBuiltParserWriter("Write"); }
void ParserRootBase::WriteElement(Filters::FilterWriter&, const ParserBranchBase&, bool, NamespaceId) { NotBuiltParserWriter("WriteElement"); }
void ParserRootBase::WriteNamespaceDeclarations(Filters::FilterWriter&, NamespaceId) { NotBuiltParserWriter("WriteNamespaceDeclarations"); }
void ParserRootBase::CollectUsedNamespaces(const ParserBranchBase&, UInt8*) const { NotBuiltParserWriter("CollectUsedNamespaces"); }
void ParserRootBase::IgnorableList(const UInt8*, iStringStream&) const { NotBuiltParserWriter("IgnorableList"); }
ChildSpan ParserRootBase::ChildrenInWriteOrder(const ParserBranchBase&, FlexVector<ParserBranchBase*, 16>&) const { NotBuiltParserWriter("ChildrenInWriteOrder"); }
void ParserRootBase::WriteQualifiedName(Filters::FilterWriter&, const ParserBranchBase&, NamespaceId) const { NotBuiltParserWriter("WriteQualifiedName"); }

}  // namespace kzr::XML
