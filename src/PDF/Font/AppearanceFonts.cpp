/*
 * Turns a family name or an existing font into a font request, adds the sample text's code points
 * to it, and has CreateFontForRequest make the font in the document. A separate path finds or
 * reserves the dictionary of an embedded face. There the result decides who owns the face: the
 * caller after false, nobody after true.
 */
#include "PDF/Font/AppearanceFonts.h"

#include <cstring>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/FontForRequest.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/FontRequestFromPdf.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF::Fnt {

namespace {

void AddSampleTextOfAppearanceFont(FontRequest& request, const UString* text) {
    if (text) request.GetCodepoints().AddText(StringRef(text->ConvertToUtf8()));
}

}  // namespace

bool IsSimpleFontName(const char* family) noexcept {
    if (!family) return true;
    if (std::strchr(family, ' ')) return false;
    const char* hyphen = std::strchr(family, '-');
    // Searches for a second hyphen past the first: "Arial-Bold" passes, "Arial-Bold-Italic" does
    // not.
    return !hyphen || !std::strchr(hyphen + 1, '-');
}

Font FindSubstituteFont(SDF::SDFDoc& doc, const char* family, const UString* text, Int32 flags) {
    const StringRef name(family ? family : "");
    FontRequest request = FontRequest::FromName(name);
    AddSampleTextOfAppearanceFont(request, text);
    Font font;
    CreateFontForRequest(font, doc, request, IsSimpleFontName(family) ? name : StringRef(""), flags);
    return font;
}

Font FindFontForText(SDF::SDFDoc& doc, const Font& font, const UString* text) {
    FontImpl* impl = font.GetImpl();
    if (!impl) Common::ReportText(KZR_SITE("font", "FindFontForText"), "Bad font");
    FontRequest request = FontRequestFromPdfFont(*impl);
    AddSampleTextOfAppearanceFont(request, text);
    Font made;
    CreateFontForRequest(made, doc, request, StringRef(font.GetName()), 0);
    return made;
}

bool FindOrReserveEmbeddedFont(SDF::SDFDoc& doc, FT_FaceRec_* face, const std::string& font_name,
                               const UString* key, const UInt8* data, UInt64 size, Int32 face_index,
                               SDF::Obj*& out_dict, Font& out_shared) {
    // Cleared first, so a handle from an earlier call cannot survive the false return.
    out_shared = Font();
    // A key given by the caller replaces the program bytes as identity, so data and size are then
    // withheld.
    if (!FindOrCreateFontDict(doc, face, font_name, out_dict, key, key ? nullptr : data, key ? 0 : size,
                              face_index))
        return false;
    FaceOwner(face).Release();
    SDF::ResourceHandle registered;
    registered.AttachRegistered(out_dict);
    // The dictionary may have no registered resource, or one that is no FontImpl; out_shared then
    // stays empty.
    if (!registered.IsEmpty() && dynamic_cast<FontImpl*>(registered.Get())) out_shared = Font(out_dict);
    return true;
}

}  // namespace kzr::PDF::Fnt
