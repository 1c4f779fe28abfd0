#pragma once
// Font descriptors that a document keeps for font dictionaries without a
// /FontDescriptor entry, so that a substitute's metrics have a place to live
// without the font dictionary being changed.
#include "SDF/SDFFwd.h"

namespace kzr::SDF {

class Obj;
class SDFDoc;

// The indirect descriptor the document keeps for font_dict: the path-keyed
// entry of the dictionary's place (SDFDocImpl::GetPathKeyedEntry), so a
// reference and the dictionary it names, or the same inline dictionary met
// twice, share one. It is made on the first request as an empty dictionary;
// one whose object was freed or replaced by something other than a
// dictionary is made again. The font dictionary itself is not changed.
// Fails when font_dict belongs to no indirect object of the document.
Obj* GetDocFontDescriptor(SDFDoc& doc, Obj* font_dict);

}  // namespace kzr::SDF
