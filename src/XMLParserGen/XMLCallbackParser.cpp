#include "XMLParserGen/XMLCallbackParser.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"

namespace kzr::XML {

namespace {
[[noreturn]] void NotBuiltXMLCallbackParser(const char* function) {
    Common::ReportText(Common::ReportSite{"false", __LINE__, "XMLParserGen/XMLCallbackParser", function}, "not built yet");
}
}  // namespace

XMLCallbackParser::XMLCallbackParser(std::unique_ptr<Filters::Filter> input, const ParseLimits& limits)
    : m_input(std::move(input)), m_limits(limits) {}
XMLCallbackParser::~XMLCallbackParser() = default;
void XMLCallbackParser::Reset(std::unique_ptr<Filters::Filter> input) { m_input = std::move(input); }
bool XMLCallbackParser::ParseImpl(Int32) { NotBuiltXMLCallbackParser("ParseImpl"); }
bool XMLCallbackParser::Parse(std::unique_ptr<Filters::Filter> input) {
    Reset(std::move(input));
    return ParseImpl(-1);
}
void XMLCallbackParser::InstallHandlers() {}
void XMLCallbackParser::Release() noexcept {}

}  // namespace kzr::XML
