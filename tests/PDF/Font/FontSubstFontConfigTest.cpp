// The substitution source of the system's fonts: what it finds through the
// fontconfig provider, in a chain and alone, and how it stands aside when
// the fontconfig set-up fails.
#include "PDF/Font/FontSubstFontConfig.h"

#include <string>

#include <gtest/gtest.h>

#include "FontSupport/FontConfigFontProvider.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "FontTestFont.h"
#include "PDF/Font/CascadingFontSubst.h"
#include "PDF/Font/FontSubst.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

class FontSubstFontConfigTest : public ::testing::Test {
protected:
    void TearDown() override { ResetFontConfigState(); }
    static void StartSystemSetup() {
        ASSERT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    }
    static FontRequest Request(const char* family, UInt32 kind = 0) {
        FontRequest r;
        r.SetFamilyName(family).SetKind(kind);
        return r;
    }
    static std::string FcMatchFamily(const std::string& pattern) {
        const support::CommandResult r =
            support::RunCommand({"fc-match", "-f", "%{family[0]}", pattern}, support::ErrorOutput::e_discard);
        return r.ran && r.status == 0 ? r.output : std::string();
    }

    testing::ScopedFreeTypeLibrary m_freetype;
};

// Made right after the set-up starts: it has a provider, and its look-up
// waits for the set-up and then finds the family fontconfig lists.
TEST_F(FontSubstFontConfigTest, MadeDuringTheSetupFindsAfterIt) {
    if (!support::HaveTool("fc-match")) KZR_SKIP_MISSING("fc-match");
    StartSystemSetup();
    std::unique_ptr<iPlatformFontSubst> source = MakeFontSubstFontConfig(Request("DejaVu Sans"), nullptr);
    ASSERT_TRUE(source);
    auto* fc = static_cast<FontSubstFontConfig*>(source.get());
    EXPECT_STREQ(source->GetName(), "FontConfigSubst");
    ASSERT_NE(fc->GetProvider(), nullptr);
    EXPECT_EQ(fc->GetProvider()->GetName(), StringRef("FontConfigFontProvider"));
    EXPECT_TRUE(source->IsAvailable());
    const UInt32 text[] = {'H', 'i'};
    ASSERT_TRUE(source->FindSubstitute(text, 2, false));
    ASSERT_TRUE(source->GetActiveFace());
    EXPECT_EQ(source->GetActiveFace()->GetFamilyName().ToString(), FcMatchFamily("DejaVu Sans"));
    // A second look-up with the same code points answers from the face held.
    EXPECT_FALSE(source->FindSubstitute(nullptr, 0, false));
}

// In a chain, code points that only a CJK font has are found through this
// source; with fontconfig unavailable the chain leaves it out.
TEST_F(FontSubstFontConfigTest, ChainFindsCjkCodePointsThroughIt) {
    StartSystemSetup();
    ASSERT_TRUE(WaitForFontConfig());
    const UInt32 text[] = {0x56FD, 0x8BED};
    FontRequest request = Request("SimSun", FontRequest::kKindSimplifiedChinese);
    CascadingFontSubst chain(request, nullptr);
    chain.AddSource(MakeFontSubstFontConfig(request, nullptr));
    if (!support::HaveTool("fc-list")) KZR_SKIP_MISSING("fc-list");
    const support::CommandResult cjk = support::RunCommand({"fc-list", ":charset=56fd 8bed", "family"});
    if (cjk.output.empty()) KZR_SKIP_MISSING("a font with U+56FD and U+8BED (fonts-wqy-microhei)");
    ASSERT_TRUE(chain.FindSubstitute(text, 2, false));
    ASSERT_TRUE(chain.GetActiveFace());
    EXPECT_NE(cjk.output.find(chain.GetActiveFace()->GetFamilyName().ToString()), std::string::npos)
        << chain.GetActiveFace()->GetFamilyName().ToString() << " not in\n" << cjk.output;
}

TEST_F(FontSubstFontConfigTest, AfterAFailedSetupItIsLeftOut) {
    {
        fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.started = true;
        state.unavailable = true;
    }
    EXPECT_FALSE(MakeFontSubstFontConfig(Request("DejaVu Sans"), nullptr));
    FontSubstFontConfig source(Request("DejaVu Sans"), nullptr);
    EXPECT_FALSE(source.IsAvailable());
    EXPECT_EQ(source.GetProvider(), nullptr);
    const UInt32 text[] = {'A'};
    EXPECT_FALSE(source.FindSubstitute(text, 1, false));
    CascadingFontSubst chain(Request("DejaVu Sans"), nullptr);
    chain.AddSource(std::make_unique<FontSubstFontConfig>(Request("DejaVu Sans"), nullptr));
    EXPECT_FALSE(chain.FindSubstitute(text, 1, false));
}

// The start-up's maker goes in and out of the chain builder, leaving a
// maker of someone else's alone.
TEST_F(FontSubstFontConfigTest, InstallAndRemoveTheMaker) {
    const SubstSourceMaker before = SetSystemFontSubstMaker(nullptr);
    InstallFontConfigSubst();
    EXPECT_EQ(SetSystemFontSubstMaker(&MakeFontSubstFontConfig), &MakeFontSubstFontConfig);
    RemoveFontConfigSubst();
    EXPECT_EQ(SetSystemFontSubstMaker(nullptr), nullptr);
    auto other = [](const FontRequest&, FontImpl*) -> std::unique_ptr<iPlatformFontSubst> { return nullptr; };
    SetSystemFontSubstMaker(+other);
    RemoveFontConfigSubst();
    EXPECT_EQ(SetSystemFontSubstMaker(before), +other);
}

}  // namespace
}  // namespace kzr::PDF
