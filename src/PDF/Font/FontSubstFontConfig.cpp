/*
 * Supplies substitution chains with a source that looks for fonts through fontconfig. The maker
 * and the source's availability test ask the same question, so a set-up that fails after a source
 * was made turns that source off as well.
 */
#include "PDF/Font/FontSubstFontConfig.h"

#include "FontSupport/FontConfigFontProvider.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/FontSubst.h"

namespace kzr::PDF {

FontSubstFontConfig::FontSubstFontConfig(const FontRequest& request, FontImpl* font)
    : FontSubstProviderAdaptor(request, font), m_library(FT::GetFreeTypeLibrary()) {
    // Without a library m_provider stays null, which FindSubstitute treats as nothing found.
    if (m_library) m_provider = CreateFontConfigFontProvider(*m_library);
}

FontSubstFontConfig::~FontSubstFontConfig() = default;

bool FontSubstFontConfig::IsAvailable() { return !IsFontConfigUnavailable(); }

FontSupport::iFontProvider* FontSubstFontConfig::GetProvider() { return m_provider.get(); }

std::unique_ptr<iPlatformFontSubst> MakeFontSubstFontConfig(const FontRequest& request, FontImpl* font) {
    if (IsFontConfigUnavailable()) return nullptr;
    return std::make_unique<FontSubstFontConfig>(request, font);
}

void InstallFontConfigSubst() noexcept { SetSystemFontSubstMaker(&MakeFontSubstFontConfig); }

void RemoveFontConfigSubst() noexcept {
    // Only our own maker: another one installed since stays.
    const SubstSourceMaker previous = SetSystemFontSubstMaker(nullptr);
    // The setter answers the maker it replaces, so the slot is emptied first and a different maker
    // is then put back.
    if (previous != &MakeFontSubstFontConfig) SetSystemFontSubstMaker(previous);
}

}  // namespace kzr::PDF
