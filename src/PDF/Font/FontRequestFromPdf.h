#pragma once
// The font request a PDF font makes when it needs a substitute face: its
// family (the descriptor's longer name, else /BaseFont, without a subset
// prefix), bold, italic, serif and fixed pitch from the descriptor's flags
// and weight and from the name, and for composite fonts the script of their
// character collection. A request stored in the font dictionary under
// "__kzrSubst" (SetFontSubstRequest) comes back unchanged, so every later
// use of the document picks the same substitute.
#include "FontSupport/FontRequest.h"

namespace kzr::PDF {

class FontImpl;

// The request for a PDF font.
FontRequest FontRequestFromPdfFont(FontImpl& font);

// Stores request under "__kzrSubst" of the font's dictionary (a name of its
// text form).
void SetFontSubstRequest(FontImpl& font, const FontRequest& request);

}  // namespace kzr::PDF
