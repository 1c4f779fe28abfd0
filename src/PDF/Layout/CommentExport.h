#pragma once
// Comments of a flow document on their way into the PDF: the flow output
// files the records the paginator sent (Layout/Paginate/CommentExport.h) and
// turns those of a page, with the areas the layout reported for them, into
// annotations through the XFDF of Layout/Paginate/CommentXfdfExporter.h.
//
// Everything a user typed (author, text, font family) is data: it is
// escaped for the XML it lands in, and the font family also for the CSS of
// the style attribute, so no comment can add markup, attributes or style
// declarations. Rich text taken from a record goes into the XFDF as markup
// only when it is well-formed; otherwise as text.
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "Layout/Paginate/CommentExport.h"


namespace kzr::PDF {

// Whether the text stands as the content of an element: well-formed and
// within the parser's limits.
bool IsWellFormedXmlContent(StringRef markup);

}  // namespace kzr::PDF
