/*
 * Exercises the font sources a document or a pack can supply, from their address strings up to
 * finished pagination. Embedded fonts come through a lookup callback into the fixture's map, while
 * packed fonts come from packages built in memory, so the same font bytes can be followed from
 * registration to the opened face. The provider tests ask directly, by path, by name or by
 * request. The pagination tests set real text instead and judge the result from two recordings:
 * the advances of the drawn glyphs and the message lines that name the provider used.
 */
#include "Layout/Paginate/EmbeddedFontProvider.h"
#include "Layout/Paginate/PackedFontLibrary.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/ChunkedFileTestUtil.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/LayoutFontFixture.h"
#include "Layout/Paginate/PageSetupFixture.h"
#include "Layout/Paginate/LayoutFontProviders.h"
#include "Layout/Paginate/PaginationMonitor.h"
#include "Layout/Paginate/PaginationSettings.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"

namespace kzr::Layout {
namespace {

// Drains the filter piece by piece: Size is asked again after each Consume, and zero ends the
// loop. A null filter also gives an empty string, so a caller that must tell null from an empty
// stream has to test the pointer itself.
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
    // The last unescaped part after the comma holds the style letters, so the comma is there even
    // for a regular font. Commas and backslashes inside the family get a backslash in front, which
    // lets \"My, Font\" come back whole.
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
        // Both flags start as the opposite of the expected value, so a parser that left one unset
        // would fail the comparison below.
        bool bold = !row.bold, italic = !row.italic;
        ASSERT_TRUE(ParseEmbeddedFontAddress(row.address, family, bold, italic)) << row.address;
        EXPECT_EQ(std::tie(family, bold, italic), std::tie(row.family, row.bold, row.italic)) << row.address;
    }
    // In turn: another prefix, no comma, style letters in the wrong order, an unknown letter, a
    // backslash with nothing after it, and no colon.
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
    // Counts calls of the lookup callback, hits and misses alike, to show when a provider goes
    // back to the registration.
    int m_lookups = 0;
    // The callback captures the fixture, so it may not be called after the fixture is gone. The
    // bytes it returns point into the strings of m_registered and are not copied here; an entry
    // must stay unchanged while those bytes are in use.
    EmbeddedFontLookup Lookup() {
        return [this](StringRef family, bool bold, bool italic) {
            ++m_lookups;
            auto it = m_registered.find({family.ToString(), bold, italic});
            // An unregistered font is answered with default-made bytes, not with an error.
            if (it == m_registered.end()) return EmbeddedFontBytes{};
            return EmbeddedFontBytes{reinterpret_cast<const unsigned char*>(it->second.data()), it->second.size()};
        };
    }
};

TEST_F(LayoutFontProvidersTest, EmbeddedFontsByFamilyAndStyle) {
    m_registered[{"Brand, Inc", true, false}] = m_bytes;
    // Registered but without bytes: both the address and the request further down treat it as a
    // font that is not there.
    m_registered[{"Empty", false, false}] = "";
    auto provider = std::make_shared<EmbeddedFontProvider>(Lookup(), m_library.get());
    EXPECT_EQ(provider->GetName(), StringRef("EmbeddedFontProvider"));

    // A family holding a comma opens by its address, bytes unchanged.
    EXPECT_EQ(ProvidersReadAll(provider->GetDataForPath("embed:Brand\\, Inc,b")), m_bytes);
    // Without the backslash the first comma no longer belongs to the family, so the registration
    // is not reached. The next lines vary one thing each: a style that is not registered, a font
    // of zero length and the prefix of another library.
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("embed:Brand, Inc,b")).empty());
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("embed:Brand\\, Inc,bi")).empty());
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("embed:Empty,")).empty());
    EXPECT_TRUE(ProvidersReadAll(provider->GetDataForPath("packed:Brand\\, Inc,b")).empty());
    // Tested on the pointer, since ProvidersReadAll would give an empty string for a null filter
    // and for an empty one.
    EXPECT_FALSE(provider->GetDataForPath(nullptr));

    FontRequest request;
    request.SetFamilyName("Brand, Inc");
    request.AddStyle(StyleBits::kBold);
    // Starts the count afresh so that it covers FindFont alone and none of the reads by address
    // above.
    m_lookups = 0;
    const FT::FreeTypeFacePtr face = provider->FindFont(request, 768, 720);
    ASSERT_TRUE(face);
    // The registered bytes are handed to the library, not read back by address.
    EXPECT_EQ(m_lookups, 1);
    EXPECT_EQ(face->GetFontDataLength(), m_bytes.size());
    // The expected name is read from the font file by a separate tool. The face reports the family
    // stored in the font, not \"Brand, Inc\", the name it was registered under.
    const support::CommandResult fc = support::RunCommand({"fc-query", "--format=%{family[0]}", test::kLayoutFontPath});
    if (!fc.ran) KZR_SKIP_MISSING("fc-query");
    EXPECT_EQ(face->GetFamilyName().ToString(), fc.output);
    // Another size opens from the same copy of the registration.
    const FT::FreeTypeFacePtr larger = provider->FindFont(request, 1024, 720);
    ASSERT_TRUE(larger);
    EXPECT_NE(larger, face);
    // Equal pointers, not just equal lengths, show that the two faces share one block of memory
    // although they are different objects.
    EXPECT_EQ(larger->GetFontData(), face->GetFontData());
    // The request is now bold and italic, and only bold is registered. The provider matches the
    // style exactly and does not fall back by itself.
    request.AddStyle(StyleBits::kItalic);
    EXPECT_FALSE(provider->FindFont(request, 768, 720));
    FontRequest empty;
    empty.SetFamilyName("Empty");
    EXPECT_FALSE(provider->FindFont(empty, 768, 720));
}

// The family is the document's name for the bytes, not a choice among the
// faces or instances they hold: a name that reads like a face index or a
// style still opens the registration's first face.
TEST_F(LayoutFontProvidersTest, FamilyNamesPickNoFaceOfTheRegistration) {
    const char* families[] = {"3 Sans", "70000", "0 Bold", "Brand, Inc"};
    // All names get the same bytes, so the family name is the only thing that differs between the
    // rounds.
    for (const char* family : families) m_registered[{family, false, false}] = m_bytes;
    auto provider = std::make_shared<EmbeddedFontProvider>(Lookup(), m_library.get());
    for (const char* family : families) {
        SCOPED_TRACE(family);
        FontRequest request;
        request.SetFamilyName(family);
        const FT::FreeTypeFacePtr face = provider->FindFont(request, 768, 720);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->GetFontDataLength(), m_bytes.size());
    }
}

TEST_F(LayoutFontProvidersTest, PackedEntriesByPrefix) {
    // One compressed chunk holds both entries, so reading the font back also passes through
    // decompression. \"Blank\" has a name but no bytes.
    const std::string pack = Filters::testing::BuildPackage(
        {Filters::testing::PackChunk{Filters::ChunkedFileContainer::e_flate,
                                     {{"DejaVu Sans", m_bytes}, {"Blank", ""}}}});
    // The libraries receive a raw pointer into pack. It is declared before them and therefore
    // destroyed after them.
    const auto* data = reinterpret_cast<const unsigned char*>(pack.data());
    auto packed = std::make_shared<PackedFontLibrary>(data, pack.size(), m_library.get());
    // Same bytes as above behind the other class: the two differ in the name they report and in
    // the path prefix they answer.
    auto box = std::make_shared<BoxFontLibrary>(data, pack.size(), m_library.get());
    EXPECT_EQ(packed->GetName(), StringRef("PackedFontLibrary"));
    EXPECT_EQ(box->GetName(), StringRef("BoxFontLibrary"));

    EXPECT_EQ(ProvidersReadAll(packed->GetDataForPath("packed:DejaVu Sans")), m_bytes);
    EXPECT_EQ(ProvidersReadAll(box->GetDataForPath("box:DejaVu Sans")), m_bytes);
    // The other library's prefix, an entry that does not exist, one of zero length, a name without
    // prefix and an empty path all give a null filter, not an empty stream.
    for (const char* none : {"box:DejaVu Sans", "packed:Missing", "packed:Blank", "DejaVu Sans", ""})
        EXPECT_FALSE(packed->GetDataForPath(none)) << none;
    EXPECT_FALSE(box->GetDataForPath("packed:DejaVu Sans"));
    EXPECT_TRUE(packed->HasEntry("DejaVu Sans"));
    // An entry of zero length counts as absent here too, in line with the null filter for its
    // path.
    EXPECT_FALSE(packed->HasEntry("Blank"));

    FontRequest request;
    request.SetFamilyName("DejaVu Sans");
    ASSERT_TRUE(packed->FindFont(request, 768, 720));
    EXPECT_TRUE(box->FindFontByName("DejaVu Sans", 768, 720));
    EXPECT_FALSE(box->FindFontByName("Missing", 768, 720));
    // The pack has an entry for the plain family name only, and a bold request is not served from
    // it.
    request.AddStyle(StyleBits::kBold);
    EXPECT_FALSE(packed->FindFont(request, 768, 720));
}

// A damaged pack is refused when the library is built, not later.
TEST_F(LayoutFontProvidersTest, DamagedPackThrows) {
    std::string pack = Filters::testing::BuildPackage(
        {Filters::testing::PackChunk{Filters::ChunkedFileContainer::e_stored, {{"A", "x"}}}});
    // The exclusive or with a nonzero value is certain to change the byte, and the size stays the
    // same, so the damage cannot show as a truncated pack.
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
    // \"Ar*\" leads to the list entry with id \"f\"; its variant \"F\" joined with the extension
    // \"ttf\" names the pack entry F.ttf. A request for Arial thus ends at that file, though no
    // entry is called Arial.
    const std::string metadata =
        R"({"fontList":[{"id":"f","family":"Fam","coverage":"U+20-7F","ext":["ttf"],"variants":{"500":"F"}}],)"
        R"("matchPatterns":[{"type":"Wildcard","match":"Ar*","target":"f"}]})";
    // F.ttf and Zed hold identical bytes, so only the source path of the face can tell which entry
    // was opened.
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
    // With the options cleared the matcher may not substitute another family. FindFontByName below
    // does not depend on the matcher's answer and still opens the entry.
    request.ClearOption();
    EXPECT_FALSE(packed->FindFont(request, 768, 720));
    EXPECT_TRUE(packed->FindFontByName("Zed", 768, 720));

    // The first text breaks off in the middle of an object; the second is well-formed JSON but has
    // an array at the top where the metadata above has an object.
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

namespace kzr::Layout {
namespace {

// Advances of the glyphs that reach the page, in drawing order.
class ProvidersGlyphRecorder : public BBoxFindingStream {
public:
    // Notes the advances and then hands the span on to the base class, so the bounding box is
    // still gathered as usual.
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) advances.push_back(glyphs.m_data[i].m_advance);
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    std::vector<Int32> advances;
};

// Keeps only the grouped messages, each as \"key: text\", and drops the plain ones. The tests
// below search these lines for the provider that found a font.
struct ProvidersGroupSink : iPaginationMessageSink {
    void AddMessage(const std::string&, Int32, Int32, const char*) override {}
    void AddToGroup(const std::string& key, const std::string& text) override { lines.push_back(key + ": " + text); }
    std::vector<std::string> lines;
};

// A family only the document carries sets its text in a pagination: the
// monospaced font registered as "Brand" gives every glyph its one advance
// (1229/2048 em: 264 units at 11 pt), and the run information names the
// embedded provider. Bold text without a bold registration takes the
// regular one; regular text never takes a bold registration.
TEST(LayoutFontProvidersPagination, TheDocumentsEmbeddedFontSetsItsText) {
    constexpr const char* kMono = "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf";
    std::ifstream in(kMono, std::ios::binary);
    if (!in) KZR_SKIP_MISSING("fonts-liberation2");
    // The built-in packs are needed for the row in which the embedded font must not be used and
    // another font has to set the text.
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    auto bytes = std::make_shared<const std::vector<UInt8>>(std::istreambuf_iterator<char>(in),
                                                            std::istreambuf_iterator<char>());
    // The last column says whether the embedded font is expected. Only the third row, a bold
    // registration with regular text, has to go elsewhere.
    const struct {
        bool registered_bold, text_bold, embedded;
    } rows[] = {{false, false, true}, {false, true, true}, {true, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.registered_bold) + std::to_string(row.text_bold));
        SimpleFlowDocument document;
        document.AddEmbeddedFont("Brand", row.registered_bold, false, bytes);
        SimpleParagraphStyle paragraph;
        SimpleParagraph& para = document.AddParagraph(&paragraph);
        StyleHandle style = document.StyleManager().NewTextStyle();
        style.TextStyle()->SetFontFace("Brand");
        style.TextStyle()->SetFontSize(11);
        style.TextStyle()->SetBold(row.text_bold);
        // Three narrow letters before three wide ones: a monospaced font gives all six the same
        // advance, a proportional one makes the first smaller than the last.
        para.InsertTextRun("iiimmm", style, ChildPosition::End());
        PaginationSettings settings;
        settings.SetFontData(BuiltInFontData());
        ProvidersGroupSink sink;
        PaginationMonitor monitor;
        monitor.m_sink = &sink;
        ProvidersGlyphRecorder recorder;
        ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, settings, &monitor));
        ASSERT_EQ(recorder.advances.size(), 6u);
        // The request's description may carry the characters it needs.
        const std::string tail = " 11pt using the EmbeddedFontProvider";
        // Only the start and the end of the line are compared, leaving room for the characters
        // between them. The length test comes first because the subtraction after it is unsigned
        // and would wrap on a line shorter than the tail.
        const bool named = std::any_of(sink.lines.begin(), sink.lines.end(), [&](const std::string& line) {
            return line.rfind("fonts: found Brand", 0) == 0 && line.size() > tail.size() &&
                   line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        });
        EXPECT_EQ(named, row.embedded) << ::testing::PrintToString(sink.lines);
        if (row.embedded) {
            // 11 pt is 440 units of 1/40 pt, and 440 * 1229 / 2048 = 264.04; the tolerance of 1
            // leaves room for rounding.
            for (const Int32 advance : recorder.advances) EXPECT_NEAR(advance, 264, 1);
        } else {
            // An i narrower than an m shows that a proportional font set the text, not merely that
            // the message is missing.
            EXPECT_LT(recorder.advances[0], recorder.advances[5]);
        }
    }
}

// The entry points give settings without font sources the built-in packs: a
// caller with default settings gets its text set from the packed library.
// Sources the caller names are kept (here the box pack alone, so the packed
// library is never asked).
TEST(LayoutFontProvidersPagination, EntryPointsFillInTheBuiltInPacks) {
    if (BuiltInFontData().m_packed_data == nullptr) KZR_SKIP_MISSING("fonts-liberation2 (the built-in packs)");
    // Only the box pack is filled in. This alone counts as naming a source, so the entry point
    // must leave the packed data unset.
    PaginationSettings box_only;
    box_only.m_box_data = BuiltInFontData().m_box_data;
    box_only.m_box_size = BuiltInFontData().m_box_size;
    const struct {
        const char* name;
        bool with_section;
        PaginationSettings settings;
        bool packed;
    } rows[] = {
        {"PaginateAll", false, PaginationSettings{}, true},
        {"PaginateWithSection", true, PaginationSettings{}, true},
        {"the caller's box pack", false, box_only, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SimpleFlowDocument document;
        AddTextInFace(document, "Arial", "Packed");
        ProvidersGroupSink sink;
        PaginationMonitor monitor;
        monitor.m_sink = &sink;
        ProvidersGlyphRecorder recorder;
        if (row.with_section)
            ASSERT_TRUE(PaginateWithSection(document, document.CurrentDescription().DefaultDescription(), recorder,
                                            row.settings, &monitor));
        else
            ASSERT_TRUE(PaginateAll(document, document.CurrentDescription(), recorder, row.settings, &monitor));
        // One glyph for each letter of \"Packed\". The count is left open for the box pack, where
        // only the provider used matters.
        if (row.packed) EXPECT_EQ(recorder.advances.size(), 6u);
        const bool packed = std::any_of(sink.lines.begin(), sink.lines.end(), [](const std::string& line) {
            return line.find("using the PackedFontLibrary") != std::string::npos;
        });
        EXPECT_EQ(packed, row.packed) << ::testing::PrintToString(sink.lines);
    }
}

}  // namespace
}  // namespace kzr::Layout
