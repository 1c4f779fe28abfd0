#pragma once
// kzr::FontSupport::iFontProvider: the one interface of every source of
// faces (the standard fonts, the system's fonts, web fonts, the fonts of a
// flow document and the library's own cache). A provider turns a request
// into a shared FreeType face, or answers an empty pointer when it has none;
// it never throws for a font it cannot offer.
//
// Sizes: the character size is in 26.6 points and the resolution in dots
// per inch, together the face's FaceSizeKey. Substitution and measuring ask
// for 64000 at 72 dpi (one pixel a thousandth of the em).
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "FontSupport/FreeTypeFace.h"

namespace kzr {
class FontRequest;
}

namespace kzr::FontSupport {

class iFontProvider {
public:
    virtual FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) = 0;
    virtual ~iFontProvider() = default;
    // The provider's class name, a constant text.
    virtual StringRef GetName() const = 0;
    // A face the provider holds under a name; none by default.
    virtual FT::FreeTypeFacePtr FindFontByName(StringRef name, UInt32 char_size, UInt32 resolution) {
        (void)name, (void)char_size, (void)resolution;
        return nullptr;
    }
};

}  // namespace kzr::FontSupport
