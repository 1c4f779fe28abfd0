/*
 * Tests whether markup can stand inside an element by wrapping it in a root element and running
 * the XML parser over the result to its end.
 */
#include "PDF/Layout/CommentExport.h"

#include <string>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "XMLParserGen/XMLParser.h"

namespace kzr::PDF {

bool IsWellFormedXmlContent(StringRef markup) {
    // Comments and CDATA sections also begin with "<!", so they are refused here too.
    if (markup.Find(StringRef("<!")) != StringRef::npos || markup.Find(StringRef("<?")) != StringRef::npos) {
        return false;
    }
    std::string document = "<r>";
    document.append(markup.data(), markup.size());
    document += "</r>";
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(document.data()), document.size());
    Filters::FilterReader reader(&input);
    try {
        XML::XMLParser parser(&reader, false);
        parser.ReadToEnd();
        return true;
    } catch (const Common::Exception& e) {
        // Running out of memory says nothing about the markup, so it is passed on.
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

}  // namespace kzr::PDF
