#pragma once
// The XFDF export of an annotation's reply type ("RT"): registered in the
// XFDF exporter's table of per-key writers and called only through it.
#include "SDF/SDFFwd.h"

namespace kzr {
class XmlWriter;
}

namespace kzr::PDF {

// Queues the attribute "replyType" for the element being written: the
// name's text lower-cased byte by byte by the global locale ("R" gives
// "r", "Group" gives "group"). A value that is no name fails as the name
// accessor does.
void ExportReplyTypeAttribute(XmlWriter& writer, SDF::Obj& value);

}  // namespace kzr::PDF
