#pragma once
// The document-level signals sent once, when the first page begins: the
// language of the default text style ("{{lang}}" and the locale) and the
// document's metadata ("{{metadata}}" and the dictionary as JSON). The PDF
// output consumes both. The flow document forwards its own locale and
// metadata here.
#include "Common/StringRef.h"
#include "Common/WorkerVar.h"

namespace kzr::Layout {

class iBasicContentHandler;

// Nothing for an empty locale, nothing for metadata that is no dictionary
// or has no key.
void EmitDocumentSignals(StringRef locale, const WorkerVar& metadata, iBasicContentHandler& handler);

}  // namespace kzr::Layout
