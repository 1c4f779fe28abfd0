#pragma once
// Simple TrueType fonts made from a TrueType font file in memory (a single
// font or a collection, whose first font is measured and whose whole data is
// embedded): the font dictionary with its descriptor, the widths of the 256
// one-byte codes, the Encoding the face's character maps suggest and, on
// request, the embedded program. A font made twice in one document is found
// again in the document's created-font table (CreatedFonts.h).
//
// The data is untrusted; FreeType validates the tables it reads, and a
// collection member is cut out with its offsets checked. Failures throw
// kzr::Common::Exception from module "PDF/Font/TrueTypeFont"; a failure
// after the dictionary is registered leaves it registered, partly filled.
#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

struct FT_FaceRec_;

namespace kzr::PDF::Fnt {

// The font of the size bytes at data (the caller's, read during the call).
// With subset the font is marked for the font generation step (an empty
// "_Subst" array) and its program is stored unencoded.
Font StreamCreate(SDF::SDFDoc& doc, const UInt8* data, Int64 size, bool embed, bool subset);

// The same on an opened face, which it takes over and releases. data/size
// are embedded; key_data/key_size enter the table key (the extracted font of
// a collection; empty for a single font file, whose data is the key data).
Font CreateTrueTypeHelper(SDF::SDFDoc& doc, FT_FaceRec_* face, const UInt8* data, UInt64 size,
                          const UInt8* key_data, UInt64 key_size, bool embed, bool subset);

}  // namespace kzr::PDF::Fnt
