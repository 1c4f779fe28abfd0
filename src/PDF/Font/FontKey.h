#pragma once
// The key under which a face made for a font request is known: the
// request's family normalised as configured substitutes are
// (ConfiguredSubstitutes.h), with its bold and italic style as a suffix.
#include <string>

#include "Common/StringRef.h"
#include "FontSupport/FontRequest.h"

namespace kzr::PDF {

struct FontKey {
    std::string text;    // as given
    std::string family;  // "TimesNewRoman-BoldItalic"
    FontRequest request;  // a copy, code points and all
};

// Bold (both bits of StyleBits::kBold) and italic come from the request and
// from the family's own style text; the suffix is "-BoldItalic", "-Bold" or
// "-Italic", none for neither.
FontKey MakeFontKey(StringRef text, const FontRequest& request);

}  // namespace kzr::PDF
