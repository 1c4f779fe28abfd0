#include "Layout/Paginate/EmbeddedFontProvider.h"
#include "Layout/Paginate/PackedFontLibrary.h"

#include <map>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "Filters/ChunkedFileTestUtil.h"
#include "Support/Command.h"
#include "Layout/Paginate/LayoutFontFixture.h"

namespace kzr::Layout {
namespace {

std::string ProvidersReadAll(Filters::FilterPtr filter) {
    std::string out;
    if (!filter) return out;
    for (UInt64 n = filter->Size(); n != 0; n = filter->Size()) {
        out.append(reinterpret_cast<const char*>(filter->Begin()), n);
        filter->Consume(n);
    }
    return out;
}

TEST(LayoutFontAddresses, EmbeddedAddressesReadBack) {
    const struct {
        const char* family;
        bool bold, italic;
        const char* address;
    } rows[] = {
        {"Fam", false, false, "embed:Fam,"},      {"Fam", true, true, "embed:Fam,bi"},
        {"Fami", true, false, "embed:Fami,b"},    {"Fab", false, true, "embed:Fab,i"},
        {"My, Font", true, false, "embed:My\\, Font,b"},
        {"a\\b", false, false, "embed:a\\\\b,"}, {"", false, false, "embed:,"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MakeEmbeddedFontAddress(row.family, row.bold, row.italic), row.address);
        std::string family;
        bool bold = !row.bold, italic = !row.italic;
        ASSERT_TRUE(ParseEmbeddedFontAddress(row.address, family, bold, italic)) << row.address;
        EXPECT_EQ(std::tie(family, bold, italic), std::tie(row.family, row.bold, row.italic)) << row.address;
    }
    for (const char* bad : {"packed:Fam,", "embed:Fam", "embed:Fam,ib", "embed:Fam,x", "embed:Fam\\", "embed"}) {
        std::string family;
        bool bold, italic;
        EXPECT_FALSE(ParseEmbeddedFontAddress(bad, family, bold, italic)) << bad;
    }
}

class LayoutFontProvidersTest : public test::LayoutFontFixture {
protected:
    // Registered fonts by (family, bold, italic).
    std::map<std::tuple<std::string, bool, bool>, std::string> m_registered;
    int m_lookups = 0;
    EmbeddedFontLookup Lookup() {
        return [this](StringRef family, bool bold, bool italic) {
            ++m_lookups;
            auto it = m_registered.find({family.ToString(), bold, italic});
            if (it == m_registered.end()) return EmbeddedFontBytes{};
            return EmbeddedFontBytes{reinterpret_cast<const unsigned char*>(it->second.data()), it->second.size()};
        };
    }
};

TEST_F(LayoutFontProvidersTest, EmbeddedFontsByFamilyAndStyle) {
    m_registered[{"Brand, Inc", true, false}] = m_bytes;
    m_registered[{"Empty", false, false}] = "";
    auto provider = std::make_shared<EmbeddedFontProvider>(Lookup(), m_library.get());
    EXPECT_EQ(provider->GetName(), StringRef("EmbeddedFontProvider"));

    // A family holding a comma opens by its address, bytes unchanged.
    EXPECT_EQ(ProvidersReadAll(provider->GetDataForPath("embed:Brand\\, Inc,b")), m_bytes);
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("embed:Brand, Inc,b")).empty());
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("embed:Brand\\, Inc,bi")).empty());
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("embed:Empty,")).empty());
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("packed:Brand\\, Inc,b")).empty());
    EXPECT_FALSE(provider->GetDataForPath(nullptr));

    FontRequest request;
    request.SetFamilyName("Brand, Inc");
    request.AddStyle(StyleBits::kBold);
    m_lookups = 0;
    const FT::FreeTypeFacePtr face = provider->FindFont(request, 768, 720);
    ASSERT_TRUE(face);
    // The registered bytes are handed to the library, not read back by address.
    EXPECT_EQ(m_lookups, 1);
    EXPECT_EQ(face->GetFontDataLength(), m_bytes.size());
    const support::CommandResult fc = support::RunCommand({"fc-query", "--format=%{family[0]}", test::kLayoutFontPath});
    if (!fc.ran) KZR_SKIP_MISSING("fc-query");
    EXPECT_EQ(face->GetFamilyName().ToString(), fc.output);
    request.AddStyle(StyleBits::kItalic);
    EXPECT_FALSE(provider->FindFont(request, 768, 720));
    FontRequest empty;
    empty.SetFamilyName("Empty");
    EXPECT_FALSE(provider->FindFont(empty, 768, 720));
}

TEST_F(LayoutFontProvidersTest, PackedEntriesByPrefix) {
    const std::string pack = Filters::testing::BuildPackage(
        {Filters::testing::PackChunk{Filters::ChunkedFileContainer::e_flate,
                                     {{"DejaVu Sans", m_bytes}, {"Blank", ""}}}});
    const auto* data = reinterpret_cast<const unsigned char*>(pack.data());
    auto packed = std::make_shared<PackedFontLibrary>(data, pack.size(), m_library.get());
    auto box = std::make_shared<BoxFontLibrary>(data, pack.size(), m_library.get());
    EXPECT_EQ(packed->GetName(), StringRef("PackedFontLibrary"));
    EXPECT_EQ(box->GetName(), StringRef("BoxFontLibrary"));

    EXPECT_EQ(ProvidersReadAll(packed->GetDataForPath("packed:DejaVu Sans")), m_bytes);
    EXPECT_EQ(ProvidersReadAll(box->GetDataForPath("box:DejaVu Sans")), m_bytes);
    for (const char* none : {"box:DejaVu Sans", "packed:Missing", "packed:Blank", "DejaVu Sans", ""})
        EXPECT_FALSE(packed->GetDataForPath(none)) << none;
    EXPECT_FALSE(box->GetDataForPath("packed:DejaVu Sans"));
    EXPECT_TRUE(packed->HasEntry("DejaVu Sans"));
    EXPECT_FALSE(packed->HasEntry("Blank"));

    FontRequest request;
    request.SetFamilyName("DejaVu Sans");
    ASSERT_TRUE(packed->FindFont(request, 768, 720));
    EXPECT_TRUE(box->FindFontByName("DejaVu Sans", 768, 720));
    EXPECT_FALSE(box->FindFontByName("Missing", 768, 720));
    request.AddStyle(StyleBits::kBold);
    EXPECT_FALSE(packed->FindFont(request, 768, 720));
}

// A damaged pack is refused when the library is built, not later.
TEST_F(LayoutFontProvidersTest, DamagedPackThrows) {
    std::string pack = Filters::testing::BuildPackage(
        {Filters::testing::PackChunk{Filters::ChunkedFileContainer::e_stored, {{"A", "x"}}}});
    pack[pack.size() / 2] ^= 0x55;
    EXPECT_THROW(PackedFontLibrary(reinterpret_cast<const unsigned char*>(pack.data()), pack.size(), m_library.get()),
                 Common::Exception);
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::Layout {
namespace {

// A pack with a metadata entry names its files through the matcher; bad
// metadata refuses the pack.
TEST_F(LayoutFontProvidersTest, PackMetadataChoosesTheFile) {
    const std::string metadata =
        R"({"fontList":[{"id":"f","family":"Fam","coverage":"U+20-7F","ext":["ttf"],"variants":{"500":"F"}}],)"
        R"("matchPatterns":[{"type":"Wildcard","match":"Ar*","target":"f"}]})";
    const std::string pack = Filters::testing::BuildPackage({Filters::testing::PackChunk{
        Filters::ChunkedFileContainer::e_flate,
        {{PackedFontLibrary::kMetadataEntry, metadata}, {"F.ttf", m_bytes}, {"Zed", m_bytes}}}});
    auto packed = std::make_shared<PackedFontLibrary>(reinterpret_cast<const unsigned char*>(pack.data()),
                                                      pack.size(), m_library.get());
    ASSERT_TRUE(packed->HasMatcher());
    FontRequest request;
    request.SetFamilyName("Arial");
    const FT::FreeTypeFacePtr face = packed->FindFont(request, 768, 720);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetFaceSource().path, "packed:F.ttf");
    // The matcher places no "Zed" (no substitute allowed): its entry is not
    // asked for by name.
    request.SetFamilyName("Zed");
    request.ClearOption();
    EXPECT_FALSE(packed->FindFont(request, 768, 720));
    EXPECT_TRUE(packed->FindFontByName("Zed", 768, 720));

    for (const char* bad : {"{\"fontList\":", "[1, 2]"}) {
        SCOPED_TRACE(bad);
        const std::string broken = Filters::testing::BuildPackage({Filters::testing::PackChunk{
            Filters::ChunkedFileContainer::e_stored, {{PackedFontLibrary::kMetadataEntry, bad}, {"F.ttf", "x"}}}});
        EXPECT_THROW(std::make_shared<PackedFontLibrary>(reinterpret_cast<const unsigned char*>(broken.data()),
                                                         broken.size(), m_library.get()),
                     Common::Exception);
    }
}

}  // namespace
}  // namespace kzr::Layout
