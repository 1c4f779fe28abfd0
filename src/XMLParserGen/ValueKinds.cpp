#include "XMLParserGen/ValueKinds.h"

#include "Common/Exception.h"

namespace kzr::XML {

namespace {
[[noreturn]] void NotBuiltValueKinds(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "XMLParserGen/ValueKinds", function}, "not built yet");
}
}  // namespace

const SimpleTypeDescriptor& BuiltinType(ValueKind) noexcept {
    static const SimpleTypeDescriptor kNone;
    return kNone;
}
void SetValueFromText(void*, const SimpleTypeDescriptor&, StringRef, ParserRootBase*) { NotBuiltValueKinds("SetValueFromText"); }
bool HasValue(const void*, const SimpleTypeDescriptor&) { NotBuiltValueKinds("HasValue"); }
void WriteValue(const void*, const SimpleTypeDescriptor&, Filters::FilterWriter&, bool) { NotBuiltValueKinds("WriteValue"); }
void CopyValue(void*, const SimpleTypeDescriptor&, const void*, ParserRootBase*) { NotBuiltValueKinds("CopyValue"); }

}  // namespace kzr::XML
