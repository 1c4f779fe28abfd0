#pragma once
// Comments of a flow document on their way into the PDF: the flow output
// files the records the paginator sent (Layout/Paginate/CommentExport.h) and
// turns those of a page, with the areas the layout reported for them, into
// annotations through XFDF.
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

// One area of a comment on its page, in points (y up).
struct CommentPlacement {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The XFDF of the comments that have an area: one "text" annotation per
// comment record with "page" (from 0), "rect", "name", "title" (author),
// "date", replies in reply to their comment, and "contents" and
// "contents-richtext". Records are untrusted JSON: every value is escaped.
std::string WriteCommentsXFDF(const std::map<Int32, std::vector<CommentPlacement>>& areas,
                              const std::map<Int32, std::vector<WorkerVar>>& records, UInt32 page_index);

// Whether the text stands as the content of an element: well-formed and
// within the parser's limits.
bool IsWellFormedXmlContent(StringRef markup);

}  // namespace kzr::PDF
