#pragma once
// kzr::PDF::FontSubstFontConfig: the substitution source of the system's
// installed fonts, the fontconfig provider (FontSupport/FontConfigFontProvider.h)
// behind the provider adaptor. Made while the fontconfig set-up still runs,
// it holds a provider whose look-ups wait for the set-up (and find nothing
// if it fails); made after a failed set-up it holds none and is not
// available, so the chain leaves it out.
//
// The contract of iPlatformFontSubst.h applies: no lock of its own (the
// caller holds the font's mutex; the provider takes the fontconfig mutex
// inside), false or empty answers for what it cannot serve.
#include <memory>

#include "PDF/Font/FontSubstPlugins.h"

namespace kzr::PDF {

class FontConfigFontProvider;

class FontSubstFontConfig : public FontSubstProviderAdaptor {
public:
    // Holds the process-wide FreeType library of this moment, so that the
    // caching provider under its provider outlives the source.
    FontSubstFontConfig(const FontRequest& request, FontImpl* font);
    ~FontSubstFontConfig() override;

    // Not once the fontconfig set-up has failed.
    bool IsAvailable() override;
    const char* GetName() const override { return "FontConfigSubst"; }
    // Null when the set-up had failed (or there was no library) when the
    // source was made.
    FontSupport::iFontProvider* GetProvider() override;

private:
    std::shared_ptr<FT::FreeTypeLibrary> m_library;
    std::shared_ptr<FontConfigFontProvider> m_provider;
};

// The chain's maker of the system-font source: null once the set-up failed.
std::unique_ptr<iPlatformFontSubst> MakeFontSubstFontConfig(const FontRequest& request, FontImpl* font);

// Puts the fontconfig source into the substitution chains built from now on
// (start-up), or takes it out again (terminate).
void InstallFontConfigSubst() noexcept;
void RemoveFontConfigSubst() noexcept;

}  // namespace kzr::PDF
