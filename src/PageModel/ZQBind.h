#pragma once
// The way in for an embedding program: a page-model document bound to an
// open toolkit document, its pages imported on demand, and the visual tree
// of a page written as JSON (what `pagemodel dump` prints).
//
// No exception leaves these functions: a toolkit failure is a status (1 for
// damaged content, as the import gives it) with the message kept for the
// caller. The JSON is deterministic: the same page gives the same bytes.

#include <cstdint>
#include <string>

namespace kzr::PDF {
class PDFDoc;
}

namespace kzr::PageModel {

struct ZQDoc;
struct ZQPage;
struct ZQVis;

// The page-model document of the toolkit document: the one already in the
// engine's document map, or a new one entered there (its pages are opened
// and imported on demand). Starts the engine when it is not started and
// puts the system's fonts (fontconfig) into an empty font-provider list. Null
// with the status in *status (when given) on failure, the message in the
// engine's status record (a toolkit refusal of the document is status 1).
ZQDoc* zqDocBindPDF(PDF::PDFDoc& pdf, const char* filePath, int* status);

// Page `index` (0-based) of the document with its content imported: opened
// with one more reference (give it back with zqPageFree). *status gets
// the import's result (0; 1 when the toolkit refused the content, the page
// then holds what was read before the damage). Null, with the status that
// says why, for an index outside the document or a page that cannot be
// opened (a damaged page tree). The message goes to *message when given.
ZQPage* zqDocImportPage(ZQDoc* doc, std::int32_t index, int* status, std::string* message);

// Appends the JSON object of one visual (kind, element range, box, quad and
// what its kind carries; a group with its children) to out.
void zqVisToJSON(const ZQVis* vis, std::string& out);
// Appends {"page":N,"status":S,"message":M,"visuals":[...]} for the page's
// top-level chain; N is 1-based.
void zqPageToJSON(ZQPage* page, std::int32_t index, int status, const std::string& message, std::string& out);

}  // namespace kzr::PageModel
