/*
 * Makes one font dictionary per distinct font request and document. A request is turned into a
 * text key from the face's names and either its path or a digest of its bytes, and the key is
 * looked up in a table inside the document's private dictionary. A hit hands back the known
 * dictionary; a miss registers a new empty one, which the caller then has to fill. Face fields are
 * read under the FreeType lock, which is also held while a face is released.
 */
#include "PDF/Font/CreatedFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "Common/UString.h"
#include "FontSupport/FreeTypeLock.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF::Fnt {

namespace {

// The 128-bit XXH3 digest of the bytes as 32 hex digits, most significant
// first (as xxh128sum prints it).
std::string DigestText(const UInt8* data, UInt64 size) {
    // The canonical form has a fixed byte order, so the same bytes give the same text on any
    // machine.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(data, static_cast<std::size_t>(size)));
    char text[2 * sizeof(canonical.digest) + 1];
    // Each pass writes two digits and a terminator, and the next pass overwrites that terminator;
    // hence the one extra byte in the buffer.
    for (std::size_t i = 0; i < sizeof(canonical.digest); ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", static_cast<unsigned>(canonical.digest[i]));
    }
    return std::string(text, 2 * sizeof(canonical.digest));
}

// An entry that is present but is no dictionary is replaced by a fresh one, so callers can use the
// reference without a check.
SDF::Obj& Table(SDF::SDFDoc& doc) {
    SDF::Dict& priv = *doc.GetImpl()->m_private;
    SDF::Obj* fonts = priv.FindObj(SDF::Name("Font"));
    if (!fonts || !fonts->IsDict()) fonts = SDF::PutDict(priv, "Font");
    return *fonts;
}

}  // namespace

SDF::Obj* FindCreatedFont(SDF::SDFDoc& doc, StringRef key) { return Table(doc).FindObj(SDF::Name(key)); }

void AddCreatedFont(SDF::SDFDoc& doc, StringRef key, SDF::Obj* font_dict) {
    Table(doc).Put(SDF::Name(key), font_dict);
}

std::string CreatedFontKey(FT_FaceRec_* face, const std::string& font_name, const UString* path, const UInt8* data,
                           UInt64 size, Int32 suffix) {
    std::string key = font_name;
    {
        // The block ends the lock before the digest is computed, so hashing a large font does not
        // hold up other FreeType users.
        FT::FreeTypeLock lock;
        if (face && face->style_name && *face->style_name) key += std::string("_") + face->style_name;
    }
    if (path) {
        std::ostringstream ascii;
        ascii << *path;
        key += "_" + ascii.str();
    } else {
        // Every byte counts: fonts of one name and size that differ anywhere
        // are different fonts.
        key += "_" + std::to_string(size) + "_" + (data && size ? DigestText(data, size) : std::string("0"));
    }
    // Name "Arial", style "Bold", path "/f/a.ttf" and suffix 0 give "Arial_Bold_/f/a.ttf_0"; a
    // suffix of -1 leaves off the last part.
    if (suffix >= 0) key += "_" + std::to_string(suffix);
    return key;
}

bool FindOrCreateFontDict(SDF::SDFDoc& doc, FT_FaceRec_* face, const std::string& font_name, SDF::Obj*& out_dict,
                          const UString* path, const UInt8* data, UInt64 size, Int32 suffix) {
    const std::string key = CreatedFontKey(face, font_name, path, data, size, suffix);
    if (SDF::Obj* known = FindCreatedFont(doc, key)) {
        out_dict = known;
        return true;
    }
    out_dict = SDF::SDFDoc::CreateIndirectDict(doc);
    // Registered while still empty, so a second request with the same key already finds this
    // dictionary.
    AddCreatedFont(doc, key, out_dict);
    return false;
}

std::string FontNameOfFace(FT_FaceRec_* face) {
    FT::FreeTypeLock lock;
    if (const char* ps = FT_Get_Postscript_Name(face); ps && *ps) return ps;
    if (face->family_name && *face->family_name) {
        std::string family = face->family_name;
        family.erase(std::remove(family.begin(), family.end(), ' '), family.end());
        // A family made of spaces alone is empty by now and falls through to the fixed name.
        if (!family.empty()) return family;
    }
    return "TimesNewRoman";
}

void FaceOwner::Release() noexcept {
    // Makes a second call harmless, such as the destructor's after an explicit release, and takes
    // no lock when there is no face.
    if (!mp_face) return;
    FT::FreeTypeLock lock;
    FT_Done_Face(mp_face);
    mp_face = nullptr;
}

}  // namespace kzr::PDF::Fnt
