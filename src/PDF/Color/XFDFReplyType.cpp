/*
 * Copies a name's text, lower-cases the copy in place so the object keeps its spelling, and queues
 * it as an attribute.
 */
#include "PDF/Color/XFDFReplyType.h"

#include <locale>
#include <string>

#include "Filters/XmlWriter.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

void ExportReplyTypeAttribute(XmlWriter& writer, SDF::Obj& value) {
    std::string text = value.GetName();
    const std::locale locale;
    for (char& c : text) c = std::tolower(c, locale);
    writer.AddAttribute("replyType", text);
}

}  // namespace kzr::PDF
