#pragma once
// What the two Expat drivers of this module share: making a namespace-aware
// parser with the same safety settings, stopping Expat with a handler's
// exception held, and Expat's text for its error. Private to the module: the
// only includer of expat.h here.
#include <expat.h>

#include <exception>

#include "Common/Exception.h"
#include "XMLParserGen/HandlerError.h"

#if !defined(XML_DTD) && (XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4))
// Declared by expat.h only when XML_DTD is defined for the includer; the
// library is built with it.
extern "C" {
XMLPARSEAPI(XML_Bool)
XML_SetBillionLaughsAttackProtectionMaximumAmplification(XML_Parser parser, float maximumAmplificationFactor);
XMLPARSEAPI(XML_Bool)
XML_SetBillionLaughsAttackProtectionActivationThreshold(XML_Parser parser, unsigned long long activationThresholdBytes);
}
#endif

namespace kzr::XML::ExpatShared {

// Output bytes per input byte past which Expat stops a document that
// expands entities, and the output from which it checks.
constexpr float kMaxAmplification = 100.0f;
constexpr unsigned long long kAmplificationThreshold = 1ull << 20;

// Settings every parse starts with (again after XML_ParserReset, which
// drops them): parameter entities and external subsets are never read, and
// the entity amplification guard is on. The drivers refuse document types
// that declare anything, so no entity is declared in the first place.
inline void Harden(XML_Parser parser) noexcept {
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, kMaxAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, kAmplificationThreshold);
#endif
}

// A parser with namespace processing, no forced encoding (Expat takes it from
// the document), the given separator and the settings of Harden. Reports
// "XML parser create" with condition "m_parser" from the site's file and
// function.
inline XML_Parser CreateParser(char separator, const char* file, const char* function) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, separator);
    if (!parser) Common::ReportText(Common::ReportSite{"m_parser", __LINE__, file, function}, "XML parser create");
    Harden(parser);
    return parser;
}

// Holds the handler's exception and stops Expat for good.
inline void HoldAndStop(HandlerError& held, XML_Parser parser, std::exception_ptr error) noexcept {
    held.Hold(std::move(error));
    XML_StopParser(parser, XML_FALSE);
}

inline const char* ErrorText(XML_Parser parser) noexcept {
    const char* what = XML_ErrorString(XML_GetErrorCode(parser));
    return what ? what : "unknown error";
}

}  // namespace kzr::XML::ExpatShared
