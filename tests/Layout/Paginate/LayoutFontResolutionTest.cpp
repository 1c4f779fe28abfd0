/*
 * Drives the ordered chain of font providers and the search that relaxes a request until some
 * provider answers. Most tests fill a chain with fakes that know one family and count how often
 * they are asked, so order, exclusions and remembered failures show up as names and counts.
 * Lookups go through GetFontFace for one exact request, or through SelectStyleFont, which may try
 * several variants of it. Real box libraries over small packs join in where their place or their
 * last-resort role matters, and one test compares the chain with the list a pagination keeps.
 */
#include "Layout/Paginate/LayoutFontResolution.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/ChunkedFileTestUtil.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/WebFontProvider.h"
#include "Layout/Model/NullContentStream.h"
#include "Layout/Paginate/LayoutFontFixture.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PackedFontLibrary.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationFonts.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// A provider that answers one family with a face made elsewhere and counts
// the questions it is asked.
class FontChainFake : public FontSupport::iFontProvider {
public:
    // `style` -1 takes any style word.
    FontChainFake(const char* name, std::string family = {}, FT::FreeTypeFacePtr face = nullptr, int style = -1)
        : m_name(name), m_family(std::move(family)), m_face(std::move(face)), m_style(style) {}
    // The question is counted before any check, so misses count as well. With the default
    // arguments the face is null and the fake finds nothing; it then only fills a place in the
    // chain under its name.
    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32, UInt32) override {
        ++asked;
        const bool style_ok = m_style < 0 || request.GetStyle() == m_style;
        return request.GetFamilyName().ToString() == m_family && style_ok ? m_face : nullptr;
    }
    StringRef GetName() const override { return StringRef(m_name); }
    int asked = 0;

private:
    int m_style;
    // Borrowed, not copied: the text must outlive the fake. The tests pass string literals.
    const char* m_name;
    std::string m_family;
    FT::FreeTypeFacePtr m_face;
};

// Lists the providers by name in the order the chain keeps them, which is what the order tests
// compare.
std::vector<std::string> FontChainNames(const LayoutFontChain& chain) {
    std::vector<std::string> out;
    for (const auto& p : chain.Providers()) out.push_back(p->GetName().ToString());
    return out;
}

FontRequest FontChainRequest(const char* family) {
    FontRequest request;
    request.SetFamilyName(family);
    return request;
}

TEST(LayoutFontChainOrder, SystemProvidersLandBehindTheEmbeddedOne) {
    LayoutFontChain empty;
    // With no embedded provider to stand behind, the new one simply becomes the first entry.
    empty.AddFontProvider(std::make_shared<FontChainFake>("FontConfigFontProvider"));
    EXPECT_EQ(FontChainNames(empty), (std::vector<std::string>{"FontConfigFontProvider"}));

    LayoutFontChain chain;
    chain.AppendProvider(std::make_shared<FontChainFake>("CachedFontProvider"));
    chain.AppendProvider(std::make_shared<FontChainFake>("EmbeddedFontProvider"));
    chain.AppendProvider(std::make_shared<FontChainFake>("PackedFontLibrary"));
    // Null is ignored, here as in AddFontProvider below: the expected list has no gap and no extra
    // entry.
    chain.AppendProvider(nullptr);
    EXPECT_FALSE(chain.SystemProvider());
    auto system = std::make_shared<FontChainFake>("FontConfigFontProvider");
    // Each added provider goes behind the embedded one and behind those added before it, yet ahead
    // of the packed library. Three calls therefore keep their own order and are not reversed.
    chain.AddFontProvider(system);
    chain.AddFontProvider(std::make_shared<FontChainFake>("WinFontProvider"));
    chain.AddFontProvider(std::make_shared<FontChainFake>("Other"));
    chain.AddFontProvider(nullptr);
    EXPECT_EQ(FontChainNames(chain),
              (std::vector<std::string>{"CachedFontProvider", "EmbeddedFontProvider", "FontConfigFontProvider",
                                        "WinFontProvider", "Other", "PackedFontLibrary"}));
    // The later of the two system providers is reported. \"Other\" was added after it and stands
    // behind it, but does not take its place.
    EXPECT_EQ(chain.SystemProvider()->GetName(), StringRef("WinFontProvider"));

    // Box first: the box library moves before a web-font provider, also
    // after later insertions.
    LayoutFontChain web;
    web.AppendProvider(std::make_shared<FontChainFake>("CachedFontProvider"));
    web.AppendProvider(std::make_shared<FontChainFake>("WebFontProvider"));
    web.AppendProvider(std::make_shared<FontChainFake>("BoxFontLibrary"));
    web.EnableBoxFirst();
    EXPECT_EQ(FontChainNames(web), (std::vector<std::string>{"CachedFontProvider", "BoxFontLibrary", "WebFontProvider"}));
}

using LayoutFontChainTest = test::LayoutFontFixture;

TEST_F(LayoutFontChainTest, ExclusionsFailuresAndLog) {
    auto face = MakeFace();
    LayoutFontChain chain;
    // Both fakes hold the same face, so the log and the counters, not the face, tell which
    // provider answered.
    auto cached = std::make_shared<FontChainFake>("CachedFontProvider", "Cached", face);
    auto embedded = std::make_shared<FontChainFake>("EmbeddedFontProvider", "Embedded", face);
    chain.AppendProvider(cached);
    chain.AppendProvider(embedded);
    std::vector<std::string> lines;
    chain.SetMessageSink([&](const std::string& line) { lines.push_back(line); });

    EXPECT_EQ(chain.GetFontFace(FontChainRequest("Cached"), 12 * 64, 720, {}), face);
    // A hit in the cached provider writes no line. The next lookup, answered by the embedded one,
    // writes exactly one.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(chain.GetFontFace(FontChainRequest("Embedded"), 12 * 64, 720, {}), face);
    ASSERT_EQ(lines.size(), 1u);
    // The request as the font support describes it, then size and provider.
    EXPECT_EQ(lines[0], "found " + FontChainRequest("Embedded").GetCacheKey().GetStringRef().ToString() +
                            " 12pt using the EmbeddedFontProvider");
    EXPECT_EQ(lines[0].rfind("found Embedded", 0), 0u) << lines[0];

    // Excluded providers are not asked.
    const int before = embedded->asked;
    // The same request succeeded above, so the exclusion is the only reason for this failure. The
    // unchanged counter shows the provider was passed over, not asked and then ignored.
    EXPECT_FALSE(chain.GetFontFace(FontChainRequest("Embedded"), 768, 720, {"EmbeddedFontProvider"}));
    EXPECT_EQ(embedded->asked, before);

    // A failure with the box library excluded does not stop a later lookup
    // that allows it; a plain failure is answered from memory.
    const FontRequest unknown = FontChainRequest("Unknown");
    EXPECT_FALSE(chain.GetFontFace(unknown, 768, 720, {"BoxFontLibrary"}));
    // The weaker status records that the box library had no chance. The next lookup without
    // exclusions asks the chain again, which raises the counter by one and turns the status into a
    // plain failure; the third lookup leaves the counter alone.
    EXPECT_EQ(chain.CachedStatus(unknown), LayoutFontChain::e_failed_box_excluded);
    // Taken after the first failed lookup, so the two comparisons below count only the repeated
    // ones.
    const int asked = cached->asked;
    EXPECT_FALSE(chain.GetFontFace(unknown, 768, 720, {}));
    EXPECT_EQ(cached->asked, asked + 1);
    EXPECT_EQ(chain.CachedStatus(unknown), LayoutFontChain::e_failed);
    EXPECT_FALSE(chain.GetFontFace(unknown, 768, 720, {}));
    EXPECT_EQ(cached->asked, asked + 1);

    // More failures than the unsorted tail holds are still found.
    for (int i = 0; i < 40; ++i) chain.GetFontFace(FontChainRequest(("F" + std::to_string(i)).c_str()), 768, 720, {});
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(chain.CachedStatus(FontChainRequest(("F" + std::to_string(i)).c_str())), LayoutFontChain::e_failed);
}

// A provider added after a failed lookup must get its chance: remembered
// failures go with any change of the chain.
TEST_F(LayoutFontChainTest, NewProviderClearsRememberedFailures) {
    auto face = MakeFace();
    LayoutFontChain chain;
    chain.AppendProvider(std::make_shared<FontChainFake>("CachedFontProvider"));
    const FontRequest request = FontChainRequest("Late");
    EXPECT_FALSE(chain.GetFontFace(request, 768, 720, {}));
    EXPECT_EQ(chain.CachedStatus(request), LayoutFontChain::e_failed);
    // Adding the provider clears the memory at once: the count is zero before any new lookup runs.
    // Otherwise the remembered failure for \"Late\" would answer first and the new provider would
    // never be asked.
    chain.AddFontProvider(std::make_shared<FontChainFake>("FontConfigFontProvider", "Late", face));
    EXPECT_EQ(chain.CachedFailureCount(), 0u);
    EXPECT_EQ(chain.GetFontFace(request, 768, 720, {}), face);
}

TEST_F(LayoutFontChainTest, WebFontSourceStandsBeforeTheBoxLibrary) {
    // The library owns its cached provider; the chain only borrows it here.
    std::shared_ptr<FontSupport::iFontProvider> cached(&m_library->GetCachedFontProvider(),
                                                       [](FontSupport::iFontProvider*) {});
    // The entry's content is no font. The library only has to exist here, since its place in the
    // chain is what matters.
    const std::string pack = Filters::testing::BuildPackage(
        {Filters::testing::PackChunk{Filters::ChunkedFileContainer::e_stored, {{"A", "x"}}}});
    LayoutFontChain chain;
    chain.AppendProvider(cached);
    chain.AppendProvider(std::make_shared<FontChainFake>("EmbeddedFontProvider"));
    chain.SetFallbackLibrary(std::make_shared<BoxFontLibrary>(reinterpret_cast<const unsigned char*>(pack.data()),
                                                              pack.size(), m_library.get()));
    // The web provider goes behind the embedded one and directly before the fallback library,
    // although that was set earlier. It also becomes the system provider.
    chain.AddWebFontSource("https://fonts.example/a/", "");
    const std::vector<std::string> web_then_box = {"CachedFontProvider", "EmbeddedFontProvider", "WebFontProvider",
                                                   "BoxFontLibrary"};
    EXPECT_EQ(FontChainNames(chain), web_then_box);
    ASSERT_TRUE(chain.SystemProvider());
    EXPECT_EQ(chain.SystemProvider()->GetName(), StringRef("WebFontProvider"));
    // A failure remembered under one font server says nothing about the next
    // (the web provider is left out here: no download is tried).
    EXPECT_FALSE(chain.GetFontFace(FontChainRequest("Unknown"), 768, 720, {"WebFontProvider"}));
    EXPECT_EQ(chain.CachedFailureCount(), 1u);
    // The same address again changes nothing, so the remembered failure stays.
    chain.AddWebFontSource("https://fonts.example/a/", "");
    EXPECT_EQ(chain.CachedFailureCount(), 1u);
    // Another address replaces the web provider in its place: the list still holds just one, and
    // the failure remembered under the previous address is dropped.
    chain.AddWebFontSource("https://fonts.example/b/", "");
    EXPECT_EQ(chain.CachedFailureCount(), 0u);
    EXPECT_EQ(FontChainNames(chain), web_then_box);
    // The cast is unchecked. It relies on the provider being the web one, as its name showed
    // above.
    EXPECT_EQ(static_cast<FontSupport::WebFontProvider&>(*chain.SystemProvider()).GetBaseURL(),
              "https://fonts.example/b/");
    // From here on the box library stands before the web provider. \"Other\", added afterwards,
    // still lands directly behind the embedded one and does not disturb that pair.
    chain.EnableBoxFirst();
    chain.AddFontProvider(std::make_shared<FontChainFake>("Other"));
    EXPECT_EQ(FontChainNames(chain), (std::vector<std::string>{"CachedFontProvider", "EmbeddedFontProvider", "Other",
                                                               "BoxFontLibrary", "WebFontProvider"}));
}

// A pagination's core lists the chain's providers in the chain's order: a
// web font source stands before the box library until font replacement is
// enabled, and behind it from then on, also after later additions.
TEST(LayoutFontChainPagination, TheBoxLibraryGoesFirstOnlyWithFontReplacement) {
    if (BuiltInFontData().m_box_data == nullptr) KZR_SKIP_MISSING("fonts-dejavu-core (the built-in box fonts)");
    SimpleFlowDocument document;
    NullContentStream sink;
    PaginationSettings settings;
    settings.SetFontData(BuiltInFontData());
    std::unique_ptr<SimplePagination> pagination =
        document.CreatePagination(document.CurrentDescription(), &sink, nullptr, settings);
    // The reference points into the pagination and is valid only as long as that object lives.
    PaginationContextCore& core = pagination->Core();
    const auto names = [](const std::vector<LayoutFontChain::ProviderPtr>& providers) {
        std::vector<std::string> out;
        for (const auto& p : providers) out.push_back(p->GetName().ToString());
        return out;
    };
    // True only when both providers are in the list and the box library comes first; a list that
    // lacks either one gives false.
    const auto box_before_web = [](const std::vector<std::string>& list) {
        const auto box = std::find(list.begin(), list.end(), "BoxFontLibrary");
        const auto web = std::find(list.begin(), list.end(), "WebFontProvider");
        return box != list.end() && web != list.end() && box < web;
    };
    EXPECT_FALSE(core.m_providers_ordered);
    // Only the provider's place in the list counts, and the test asks for no font, so the
    // directory need not exist.
    pagination->AddWebFontSource("file:///nonexistent/fonts/");
    // The core keeps a list of its own beside the chain, and it must follow every change. This
    // comparison is repeated after each step for that reason.
    EXPECT_EQ(names(core.m_font_providers), names(core.Fonts().Chain().Providers()));
    EXPECT_FALSE(box_before_web(names(core.m_font_providers))) << ::testing::PrintToString(names(core.m_font_providers));
    EXPECT_FALSE(core.m_providers_ordered);

    // The argument false does not hold back the reordering: the call itself puts the box library
    // first and sets the flag.
    pagination->EnableFontReplacement(false);
    EXPECT_TRUE(core.m_providers_ordered);
    EXPECT_EQ(names(core.m_font_providers), names(core.Fonts().Chain().Providers()));
    EXPECT_TRUE(box_before_web(names(core.m_font_providers)));
    pagination->AddFontProvider(std::make_shared<FontChainFake>("Other"));
    EXPECT_EQ(names(core.m_font_providers), names(core.Fonts().Chain().Providers()));
    EXPECT_TRUE(box_before_web(names(core.m_font_providers))) << ::testing::PrintToString(names(core.m_font_providers));
}

// Each relaxation in turn: the face found, and what the request became.
TEST_F(LayoutFontChainTest, SelectStyleFontRelaxesStepByStep) {
    auto face = MakeFace();
    // The style words move from the name into the style bits and stay there: \"Arial Bold Italic\"
    // comes back as \"Arial\" with both bits set. Dropping italic or bold and trying the
    // substitute family are different: they find the face, but the request returns with the family
    // and style it came with.
    const struct {
        const char* name;
        const char* family;  // the one face the provider has
        int style;
        const char* requested;
        UInt16 requested_style;
        const char* substitute;
        bool found;
        const char* family_after;
        UInt16 style_after;
    } rows[] = {
        {"exact", "Arial", StyleBits::kBold, "Arial", StyleBits::kBold, "", true, "Arial", StyleBits::kBold},
        {"style words of the name", "Arial", StyleBits::kBold | StyleBits::kItalic, "Arial Bold Italic", 0, "", true,
         "Arial", StyleBits::kBold | StyleBits::kItalic},
        {"upright", "Arial", 0, "Arial", StyleBits::kItalic, "", true, "Arial", StyleBits::kItalic},
        {"not bold", "Arial", 0, "Arial", StyleBits::kBold, "", true, "Arial", StyleBits::kBold},
        {"substitute family", "Sub", -1, "Arial", 0, "Sub", true, "Arial", 0},
        {"nothing", "Other", -1, "Arial", 0, "", false, "Arial", 0},
    };
    for (const auto& row : rows) {
        // A new chain for every row, so that no failure remembered from one row can answer the
        // next.
        LayoutFontChain chain;
        chain.AppendProvider(std::make_shared<FontChainFake>("CachedFontProvider", row.family, face, row.style));
        FontRequest request = FontChainRequest(row.requested);
        request.AddStyle(row.requested_style);
        // Starts null and must still be null when nothing is found; the check below compares it
        // with the same flag as the return value.
        FT::FreeTypeFacePtr current;
        EXPECT_EQ(chain.SelectStyleFont(12, request, {}, row.substitute, 720, current), row.found) << row.name;
        EXPECT_EQ(current != nullptr, row.found) << row.name;
        EXPECT_EQ(request.GetFamilyName().ToString(), row.family_after) << row.name;
        EXPECT_EQ(request.GetStyle(), row.style_after) << row.name;
        // The search may not leave this option set in the caller's request, whether it found a
        // face or not.
        EXPECT_EQ(request.GetOptions() & FontRequest::kSkipCatchAll, 0u) << row.name;
    }
}

// The box library serves any family as a last resort, but never a symbol
// family: a text face drawn for dingbats shows the wrong glyphs.
TEST_F(LayoutFontChainTest, LastResortSkipsSymbolFamilies) {
    // Both entries hold the same bytes, so the family name alone decides between the two outcomes.
    const std::string pack = Filters::testing::BuildPackage(
        {Filters::testing::PackChunk{Filters::ChunkedFileContainer::e_stored,
                                     {{"Marker", m_bytes}, {"Wingdings", m_bytes}}}});
    for (const char* family : {"Marker", "Wingdings"}) {
        LayoutFontChain chain;
        chain.AppendProvider(std::make_shared<FontChainFake>("CachedFontProvider"));
        chain.SetFallbackLibrary(std::make_shared<BoxFontLibrary>(
            reinterpret_cast<const unsigned char*>(pack.data()), pack.size(), m_library.get()));
        FontRequest request = FontChainRequest(family);
        const UInt32 uncovered = 0xF0A7;  // a private-use code the face lacks
        // Without a character the face lacks, the entry of the same name could satisfy the request
        // outright and the last resort would not be needed.
        request.AddCodepoints(&uncovered, 1);
        FT::FreeTypeFacePtr current;
        const bool symbol = std::string(family) == "Wingdings";
        // \"Marker\" gets the box face in spite of the missing character, while \"Wingdings\" gets
        // nothing although the pack has an entry of that very name.
        EXPECT_EQ(chain.SelectStyleFont(12, request, {}, "", 720, current), !symbol) << family;
        // Excluding the box library leaves nothing in either case.
        FontRequest again = FontChainRequest(family);
        again.AddCodepoints(&uncovered, 1);
        EXPECT_FALSE(chain.SelectStyleFont(12, again, {"BoxFontLibrary"}, "", 720, current)) << family;
    }
}

}  // namespace
}  // namespace kzr::Layout
