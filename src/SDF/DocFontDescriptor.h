#pragma once
// Font descriptors that a document keeps for font dictionaries without a
// /FontDescriptor entry, so that a substitute's metrics have a place to live
// without the font dictionary being changed.
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class Obj;
class SDFDoc;

// The indirect descriptor the document keeps for font_dict (a reference is
// resolved first), made on the first request as a new empty dictionary of
// the document; one whose entry was freed or replaced by something other
// than a dictionary is made again. The dictionary itself is not changed.
// Taken under the document's object mutex.
Obj* GetDocFontDescriptor(SDFDoc& doc, Obj* font_dict);

}  // namespace kzr::SDF
