#pragma once
// Fonts for the text of generated appearances: the shortcuts from a family
// name or from an existing PDF font to a font made for a request
// (FontForRequest.h), and the one-dictionary-per-program rule of fonts
// embedded from a face.
#include <string>

#include "Common/Types.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

struct FT_FaceRec_;

namespace kzr {
class UString;
}

namespace kzr::PDF::Fnt {

// A font of doc for the family that can show text (none: any text). The
// family becomes the new font's name only when it is simple (no space, at
// most one hyphen); otherwise the font layer names it from the request.
// flags is the CID mode of CreateFontForRequest. Failures of the font layer
// pass unchanged.
Font FindSubstituteFont(SDF::SDFDoc& doc, const char* family, const UString* text, Int32 flags);

// A font of doc made from the request of an existing font (family, weight,
// style, pitch, collection) that can show text, keeping the existing
// font's name.
Font FindFontForText(SDF::SDFDoc& doc, const Font& font, const UString* text);

// True when the family name may name a new font: no space and at most one
// hyphen (the empty name is simple).
bool IsSimpleFontName(const char* family) noexcept;

// The font dictionary of doc for a face's program, keyed as CreatedFontKey
// (the caller's key text, else the program's length and leading CRC-32; the
// face index when 0 or more). Not known yet: a new empty indirect
// dictionary is recorded and answered, the face stays the caller's, and the
// answer is false. Known: the face is released (under the FreeType lock),
// the recorded dictionary is answered with, in out_shared, the font
// resource the document already shares for it (else an empty handle), and
// the answer is true.
bool FindOrReserveEmbeddedFont(SDF::SDFDoc& doc, FT_FaceRec_* face, const std::string& font_name,
                               const UString* key, const UInt8* data, UInt64 size, Int32 face_index,
                               SDF::Obj*& out_dict, Font& out_shared);

}  // namespace kzr::PDF::Fnt
