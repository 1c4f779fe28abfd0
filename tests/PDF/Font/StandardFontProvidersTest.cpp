/*
 * Checks which font providers AddStandardFontProviders puts into a collection, in what order, and
 * how that depends on process-wide state. A collection must hold the FreeType library before the
 * call, and the call looks at the fontconfig state and the font settings as they are at that
 * moment. The tests therefore change that state first, fill a fresh collection and compare its
 * provider list. The fixture puts the shared state back afterwards.
 */
#include "PDF/Font/StandardFontProviders.h"

#include <gtest/gtest.h>

#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "FontSupport/FontSupportSettings.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/WebFontProvider.h"
#include "FontSupport/iFontProvider.h"
#include "FontTestFont.h"
#include "Support/ExceptionText.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

class StandardFontProvidersTest : public ::testing::Test {
protected:
    // One test marks fontconfig as unavailable and the other installs web font settings; both
    // would carry over into later tests of the same process without this.
    void TearDown() override {
        ResetFontConfigState();
        FontSupport::ResetFontSupportSettings();
    }
    // As a member it is destroyed after TearDown has run and after the collections local to a test
    // body are gone.
    testing::ScopedFreeTypeLibrary m_freetype;
};

TEST_F(StandardFontProvidersTest, StandardFacesFirstThenSystemFontsUnlessTheirSetupFailed) {
    LayoutFontCollection collection;
    collection.m_library = FT::GetFreeTypeLibrary();
    ASSERT_TRUE(collection.m_library);
    AddStandardFontProviders(collection);
    ASSERT_EQ(collection.m_providers.size(), 2u);
    EXPECT_TRUE(collection.m_providers[0]->GetName() == "Base14FontProvider");
    EXPECT_TRUE(collection.m_providers[1]->GetName() == "FontConfigFontProvider");

    // The flag is read on each call, so the collection filled above keeps its two providers and
    // only the next one lacks the system fonts.
    fc_impl::GetFontConfigState().unavailable = true;
    LayoutFontCollection without_system;
    without_system.m_library = collection.m_library;
    AddStandardFontProviders(without_system);
    ASSERT_EQ(without_system.m_providers.size(), 1u);
    EXPECT_TRUE(without_system.m_providers[0]->GetName() == "Base14FontProvider");

    LayoutFontCollection no_library;
    // The missing library is reported before a provider is added, so the caller's collection stays
    // empty.
    EXPECT_EQ(support::MessageOf([&] { AddStandardFontProviders(no_library); }), "No FreeType library");
    EXPECT_TRUE(no_library.m_providers.empty());
}

TEST_F(StandardFontProvidersTest, AWebFontProviderOfItsOwnWhenTheSettingsHaveWebFonts) {
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    ASSERT_TRUE(library);
    // The defaults: no base address, no web fonts.
    LayoutFontCollection plain;
    plain.m_library = library;
    // Kept by reference so that its address can be compared after the call. The reference is of no
    // use once the base address changes below, because the library then drops this provider.
    FT::WebFontProvider& before = library->GetWebFontProvider();
    AddStandardFontProviders(plain);
    for (const auto& provider : plain.m_providers) EXPECT_FALSE(provider->GetName() == "WebFontProvider");
    EXPECT_EQ(&library->GetWebFontProvider(), &before);  // the same (empty) base address

    support::ScratchDir base("kzr-webbase");
    FontSupport::FontSupportSettings settings;
    settings.web_font_base = UString(base.Path().string(), UString::e_utf8);
    settings.web_fonts_available = true;
    settings.web_font_server = "file:///srv/kzr-webfonts/";
    FontSupport::SetFontSupportSettings(settings);
    LayoutFontCollection web;
    web.m_library = library;
    AddStandardFontProviders(web);
    ASSERT_FALSE(web.m_providers.empty());
    // Taking the last element checks the position as well as the type: the web font provider comes
    // after the standard ones.
    const auto* provider = dynamic_cast<const FontSupport::WebFontProvider*>(web.m_providers.back().get());
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetBaseURL(), "file:///srv/kzr-webfonts/");
    EXPECT_EQ(provider->GetCacheFolder(), base.File(FontSupport::kWebFontCacheFolderName));
    // The library took the new base address and dropped its provider.
    EXPECT_EQ(library->GetWebFontBase().ConvertToUtf8(), base.Path().string());
    EXPECT_FALSE(library->HasWebFontProvider());
}

}  // namespace
}  // namespace kzr::PDF
