#pragma once
// The built-in resource PDF: a small PDF file linked into the program image
// (the 14 standard Type 1 fonts under the trailer's /F, the predefined CMaps
// under /C, the form-script library "compiled.js" under /JS), opened as a COS document on first use and kept until terminate.
// Every function here takes the global recursive mutex (Common/GlobalMutex.h)
// for its whole run.
#include <memory>
#include <string>
#include <utility>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::SDF {
class SDFDoc;
}

namespace kzr::PDF {

namespace Fnt {
class CMapStm;
class Type1Font;
}  // namespace Fnt

// The embedded bytes (read-only data of the program image).
std::pair<const UInt8*, UInt64> GetBuiltInResourceBytes() noexcept;

// The unpacked program of a standard font, by standard name; null for
// another name. The same program as the built-in document's FontFile stream,
// with the same glyphs, names and encoding, but rewritten for a faster open
// (segmented, the Private dictionary and the charstrings in the clear), so
// not the same bytes.
std::pair<const UInt8*, UInt64> GetBuiltInFontProgram(const char* name) noexcept;

// Opens the built-in resource document when it is not open yet.
void LoadBuiltInResourceDoc();
// Replaces the resource document by one over `input` (taken); an empty
// filter only closes the present one. True when a document exists after.
bool SetResourceDoc(Filters::FilterPtr input);
// The open document, or null. The caller holds the global recursive mutex
// while it reads it.
SDF::SDFDoc* GetBuiltInResourceDoc() noexcept;
// Terminate: closes the document and empties its slot.
void FreeResourceDoc() noexcept;

// A predefined CMap by name; null when there is no resource document. A name
// the document lacks throws the dictionary's "does not contain required key".
std::unique_ptr<Fnt::CMapStm> FindBuiltInResource(const char* name);
// The decoded data of the stream of that name in the trailer's /JS
// dictionary (loads the document on demand); false when there is no
// document, no /JS dictionary or no such stream, or it cannot be read.
bool ReadBuiltInScript(const char* name, std::string& out);
// One of the 14 standard fonts by name (loads the document on demand). The
// font holds a counted reference to the document it was read from, so it
// stays usable after the document is replaced or closed. While the open
// document is the built-in one, the font reads its program from the
// unpacked copy (GetBuiltInFontProgram) instead of decoding the stream.
std::unique_ptr<Fnt::Type1Font> GetBase14Font(const char* name);

}  // namespace kzr::PDF
