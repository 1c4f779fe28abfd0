#pragma once
// Setting up the substitution of a PDF font without a usable program: the
// chain builder the font layer calls, the hook through which the system-font
// source joins the chain, and the query for the substitute's name. The
// font's own operations on its substitute (FontImpl::InitSubstFontDescriptor,
// FontImpl::GetSubstGlyphWidth) are defined with these.
#include <memory>

#include "Common/Types.h"
#include "FontSupport/FontRequest.h"

namespace kzr::PDF {

class FontImpl;
class iPlatformFontSubst;

// Makes the source of the system's fonts for a chain, or null when there is
// none (the system-font set-up failed). The system-font layer installs its
// maker; without one the chain holds the standard and the web-font sources.
using SubstSourceMaker = std::unique_ptr<iPlatformFontSubst> (*)(const FontRequest& request, FontImpl* font);
// Installs the maker for the chains built from now on (null removes it);
// answers the maker installed before.
SubstSourceMaker SetSystemFontSubstMaker(SubstSourceMaker maker) noexcept;

// Builds the chain for a font: request is the font's own (the font layer
// builds it from the font, FontRequest::FromPdfFont), cps (count of them)
// the code points of the text to be drawn. The chain holds the standard-font
// source, the system-font source (when a maker gives one) and the web-font
// source (when the web-font gates are open); it looks up the code points (or
// nothing, when they find no source), gives the font a descriptor when it
// has none, registers with the web-font provider and is installed as the
// font's substitution source. Answers whether the font has one now. Takes the
// font's mutex.
bool CreateSubstitutionChain(FontImpl& font, const FontRequest& request, const UInt32* cps, UInt32 count);

// The name of the font's substitute. Throws "GetSubstFontName() cannot be
// used for embedded fonts" for a font with an embedded program and
// "Substitution font is not loaded" for one without a substitution source.
StackString128 GetSubstFontName(FontImpl& font);

}  // namespace kzr::PDF
