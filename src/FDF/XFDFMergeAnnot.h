#pragma once
// One annotation (or widget) the XFDF reader finished, merged into its
// place on a page of the target document. The reader builds it in its
// scratch document; only what is taken is copied into the target.
#include "Common/Types.h"
#include "FDF/XFDFMerge.h"
#include "PDF/AnnotOptions.h"
#include "SDF/SDFFwd.h"

namespace kzr::FDF {

class XFDFParser;

// Compares arriving with entry index of annots (the annotation of the same
// name; -1 or past the end: none) and, when the reader is inside an add,
// modify or delete section, when there is no such entry or when they
// differ, copies arriving into doc and places it: in that entry's place,
// else appended to page. The copy takes the appearances its /Aprefs name,
// joins the form when it is a widget (the widget it replaces leaves the
// form), takes its popup along (or, bringing none, keeps the replaced
// annotation's), gets its appearance from image data, and with refresh a
// fresh one when it has none. Replies on the page to the replaced
// annotation then answer the copy. The report, when given, gets the
// replaced annotation's rectangle (with page_number, from 1) and the
// placed annotation.
// Answers the placed dictionary (of doc), or null when nothing changed:
// an arriving annotation equal to the one there, or one without a page.
// Failures of the copy, the form and the appearances propagate.
SDF::Obj* MergeImportedAnnot(SDF::SDFDoc& doc, SDF::Obj* arriving, SDF::Obj* annots, Int32 index, SDF::Obj* page,
                             Int32 page_number, const XFDFParser& reader, XFDFMergeReport* report, bool refresh,
                             PDF::RefreshOptions& refresh_options);

}  // namespace kzr::FDF
