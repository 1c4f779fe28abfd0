#pragma once
// The document's table of the fonts the toolkit made from font files and
// font requests: key text -> font dictionary, kept in the document's private
// dictionary (never saved), so that adding the same font again gives the
// same dictionary and, while a handle holds it, the same shared font
// implementation. The save step empties the table.
//
// Keys are built from face names and caller data and are only compared;
// the dictionaries they name belong to the document.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

struct FT_FaceRec_;

namespace kzr {
class UString;
}

namespace kzr::PDF::Fnt {

// The font dictionary registered under the key, or null. Makes the table on
// first use.
SDF::Obj* FindCreatedFont(SDF::SDFDoc& doc, StringRef key);
// Registers the dictionary under the key, replacing an earlier entry.
void AddCreatedFont(SDF::SDFDoc& doc, StringRef key, SDF::Obj* font_dict);

// The key of a font made from a face: the font name, "_" and the face's
// style name when it has one; then "_" and the path's ASCII form (units
// above 127 as \UXXXX) when a path is given, else "_", the size, "_" and
// the XXH3 128-bit digest of all the bytes in hex ("0" without bytes); then
// "_" and the suffix when it is 0 or more. Takes the FreeType lock.
std::string CreatedFontKey(FT_FaceRec_* face, const std::string& font_name, const UString* path, const UInt8* data,
                           UInt64 size, Int32 suffix);

// Finds the font of the key above (true, out_dict set), or registers a new
// empty indirect dictionary under it (false, out_dict the new dictionary).
// The face stays the caller's.
bool FindOrCreateFontDict(SDF::SDFDoc& doc, FT_FaceRec_* face, const std::string& font_name, SDF::Obj*& out_dict,
                          const UString* path, const UInt8* data, UInt64 size, Int32 suffix);

// The font name of a face: its PostScript name, else its family name
// without spaces, else "TimesNewRoman". Takes the FreeType lock.
std::string FontNameOfFace(FT_FaceRec_* face);

// Owns a face and releases it under the FreeType lock.
class FaceOwner {
public:
    explicit FaceOwner(FT_FaceRec_* face) noexcept : mp_face(face) {}
    ~FaceOwner() { Release(); }
    FaceOwner(const FaceOwner&) = delete;
    FaceOwner& operator=(const FaceOwner&) = delete;

    FT_FaceRec_* Get() const noexcept { return mp_face; }
    void Release() noexcept;

private:
    FT_FaceRec_* mp_face;
};

}  // namespace kzr::PDF::Fnt
