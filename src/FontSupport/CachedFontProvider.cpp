/*
 * Answers font requests by passing them to the FreeType library, with character size and
 * resolution packed into one FaceSizeKey. Finding and releasing build that key from the same two
 * values, so a release must repeat those of the lookup.
 */
#include "FontSupport/CachedFontProvider.h"

#include "FontSupport/FreeTypeLibrary.h"

namespace kzr::FontSupport {

FT::FreeTypeFacePtr CachedFontProvider::FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
    return m_library->GetCachedFace(request, FT::FaceSizeKey(char_size, resolution));
}

void CachedFontProvider::ReleaseFaces(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
    m_library->ForgetFaces(request, FT::FaceSizeKey(char_size, resolution));
}

FT::FreeTypeFacePtr CachedFontProvider::FindFaceForSource(CachedFontProvider& provider, const FT::FaceSource& source,
                                                          const FontRequest& request, UInt32 char_size,
                                                          UInt32 resolution, FT::FontDataPtr data,
                                                          const FT::SymbolMapping* mapping) {
    // The source arrives const and stays the caller's; GetFace is given this local copy instead.
    FT::FaceSource copy = source;
    return provider.m_library->GetFace(copy, request, FT::FaceSizeKey(char_size, resolution), data, mapping);
}

}  // namespace kzr::FontSupport
