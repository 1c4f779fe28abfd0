#include "PDF/Font/StandardFontProviders.h"

#include <gtest/gtest.h>

#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "FontTestFont.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

class StandardFontProvidersTest : public ::testing::Test {
protected:
    void TearDown() override { ResetFontConfigState(); }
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

    fc_impl::GetFontConfigState().unavailable = true;
    LayoutFontCollection without_system;
    without_system.m_library = collection.m_library;
    AddStandardFontProviders(without_system);
    ASSERT_EQ(without_system.m_providers.size(), 1u);
    EXPECT_TRUE(without_system.m_providers[0]->GetName() == "Base14FontProvider");

    LayoutFontCollection no_library;
    EXPECT_EQ(support::MessageOf([&] { AddStandardFontProviders(no_library); }), "No FreeType library");
    EXPECT_TRUE(no_library.m_providers.empty());
}

}  // namespace
}  // namespace kzr::PDF
