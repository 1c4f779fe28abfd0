#pragma once
// What the two Expat drivers of this module share: making a namespace-aware
// parser, stopping Expat with a handler's exception held, and Expat's text
// for its error. Private to the module (it includes expat.h).
#include <expat.h>

#include <exception>

#include "Common/Exception.h"
#include "XMLParserGen/HandlerError.h"

namespace kzr::XML::ExpatShared {

// A parser with namespace processing, no forced encoding (Expat takes it from
// the document) and the given separator. Expat's guard against entity
// amplification is on by default and stays on. Reports "XML parser create"
// with condition "m_parser" from the site's file and function.
inline XML_Parser CreateParser(char separator, const char* file, const char* function) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, separator);
    if (!parser) Common::ReportText(Common::ReportSite{"m_parser", __LINE__, file, function}, "XML parser create");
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
