// The web-font provider over folders the tests build: a rule-set index with
// a TrueType font stored plain, Brotli- and LZMA-compressed, and an older
// stylesheet index with CSS stylesheets. Faces are checked against FreeType
// opened directly on the font file.
#include "FontSupport/WebFontProvider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<brotli/encode.h>) && defined(KZR_TEST_BROTLI_ENCODER)
#include <brotli/encode.h>
// Set when the header is found and the build also defines KZR_TEST_BROTLI_ENCODER. Without it
// BrotliCompress returns an empty string, which the tests take as the sign to leave the Brotli
// font out.
#define KZR_HAVE_BROTLI_ENCODER 1
#endif

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/LZMAEncode.h"
#include "Filters/TestFilters.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontFaceStylesheet.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/FontSupportSettings.h"
#include "FontSupport/FontTestSupport.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::FontSupport {
namespace {

const std::string kFontFile = std::string(test::kLiberationDir) + "LiberationSans-Regular.ttf";

// Writes through a FilterWriter into the encoder, which passes its output on to the sink. The
// result is copied while the encoder is still alive, because the sink has been moved into it.
std::string LzmaCompress(const std::string& data) {
    auto sink = std::make_unique<Filters::testing::StringSink>(4096);
    // Taken before the move: sink is null afterwards, and this pointer is the way back to the
    // collected bytes.
    Filters::testing::StringSink* out = sink.get();
    Filters::LZMAEncode encoder(std::move(sink));
    Filters::FilterWriter writer(&encoder);
    writer.WriteBuffer(data.data(), data.size());
    // The flush has to come before m_out is read; otherwise bytes still held back on the way would
    // be cut off the end of the stream.
    writer.Flush();
    return out->m_out;
}

// Empty when the encoder library is not there.
std::string BrotliCompress(const std::string& data) {
#ifdef KZR_HAVE_BROTLI_ENCODER
    // size works both ways: it goes into the encoder as the room in out, here the upper bound for
    // one call, and comes back as the length really written.
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(), reinterpret_cast<const uint8_t*>(data.data()),
                               &size, reinterpret_cast<uint8_t*>(&out[0])))
        return std::string();
    // Drops the unused part of the upper-bound buffer, which would otherwise follow the stream as
    // zero bytes.
    out.resize(size);
    return out;
#else
    (void)data;
    return std::string();
#endif
}

// Drains a filter in 8192-byte chunks and takes a short read as the end. A stream of exactly 16384
// bytes therefore needs a third read, which returns 0.
std::string ReadAll(Filters::Filter& filter) {
    Filters::FilterReader reader(&filter);
    std::string out;
    unsigned char chunk[8192];
    for (;;) {
        const UInt64 got = reader.Read(chunk, sizeof chunk);
        // Appended before the length test, so the last, partly filled chunk is kept.
        out.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
        if (got < sizeof chunk) return out;
    }
}

// The default code points are A and B, which all families of the rule-set index cover. Passing {}
// adds no code points at all, so coverage plays no part in the choice; the URL-joining tests rely
// on that.
FontRequest Request(const char* family, std::vector<UInt32> codepoints = {0x41, 0x42}, UInt16 style = 0) {
    FontRequest r;
    r.SetFamilyName(StringRef(family));
    r.AddStyle(style);
    if (!codepoints.empty()) r.AddCodepoints(codepoints.data(), static_cast<UInt32>(codepoints.size()));
    return r;
}

// A file name is the variant's value plus an "ext" suffix, so "Packed" with "ttf.brotli" is
// Packed.ttf.brotli. "sym" has no variants and takes the file of its parent "plain", adding a
// remapped range. The names here must agree with the files WriteRuleSetFolder writes.
const char kRuleSetIndex[] = R"({"versionMajor":2,"fontList":[
 {"id":"plain","family":"Plain Sans","coverage":"U+20-7F","ext":["ttf"],"variants":{"500":"Plain"}},
 {"id":"packed","family":"Packed Sans","coverage":"U+20-7F","ext":["ttf.brotli"],"variants":{"500":"Packed"}},
 {"id":"squeezed","family":"Squeezed Sans","coverage":"U+20-7F","ext":["ttf.lzma"],"variants":{"500":"Squeezed"}},
 {"id":"broken","family":"Broken Sans","coverage":"U+20-7F","ext":["ttf"],"variants":{"500":"Broken"}},
 {"id":"sym","parent":"plain","family":"Symbolic","coverage":"U+20-7F","remappedRanges":"41-5A:41"}],
 "matchPatterns":[{"type":"String","match":"Plain Sans","target":"plain"},
  {"type":"String","match":"Packed Sans","target":"packed"},
  {"type":"String","match":"Squeezed Sans","target":"squeezed"},
  {"type":"String","match":"Broken Sans","target":"broken"},
  {"type":"String","match":"Symbolic","target":"sym"}]})";

// A web-font folder and a private library with a provider that reads it.
class WebFontProviderTest : public ::testing::Test {
protected:
    // The font is read once per test and is both the content of the folders and the reference for
    // the faces. An empty result means the font is not installed, and no test here could say
    // anything then.
    void SetUp() override {
        m_font = support::ReadFile(kFontFile);
        if (m_font.empty()) KZR_SKIP_MISSING(std::string(kFontFile) + " (fonts-liberation2)");
    }

    std::string BaseURL() const { return "file://" + m_dir.Path().string() + "/"; }
    // Made shared because FindFont throws std::bad_weak_ptr on a provider no shared_ptr owns. The
    // provider works on the fixture's library, so faces found through it are recorded there.
    std::shared_ptr<WebFontProvider> MakeProvider(const std::string& base) {
        auto provider = std::make_shared<WebFontProvider>(&m_library.GetCachedFontProvider(), StringRef(), nullptr);
        provider->SetBaseURL(StringRef(base));
        return provider;
    }
    // Packed.ttf.brotli is left out when there is no encoder, although the index still lists it. A
    // test that asks for "Packed Sans" must first check that BrotliCompress gives something.
    void WriteRuleSetFolder() {
        m_dir.Write("fonts.json", kRuleSetIndex);
        m_dir.Write("Plain.ttf", m_font);
        m_dir.Write("Squeezed.ttf.lzma", LzmaCompress(m_font));
        // The first 300 bytes are too few to hold the font's tables. The file is there under its
        // proper name, so its URL resolves and the failure comes when a face is made.
        m_dir.Write("Broken.ttf", m_font.substr(0, 300));
        const std::string brotli = BrotliCompress(m_font);
        if (!brotli.empty()) m_dir.Write("Packed.ttf.brotli", brotli);
    }
    // The face is the font file's, as FreeType reads the file itself.
    void ExpectFontFileFace(const FT::FreeTypeFacePtr& face, const std::string& why) {
        // A failed ASSERT leaves this helper but not the test that called it. Callers that go on
        // to use the face have to check it for null themselves.
        ASSERT_NE(face, nullptr) << why;
        const test::Bytes bytes(m_font.begin(), m_font.end());
        const test::DirectFace direct(bytes);
        ASSERT_EQ(direct.Error(), 0);
        // Family name and glyph count are compared with a face opened on the same bytes, which is
        // enough to tell the whole font from a damaged or different one.
        EXPECT_STREQ(face->GetFTFace()->family_name, direct.Get()->family_name) << why;
        EXPECT_EQ(face->GetFTFace()->num_glyphs, direct.Get()->num_glyphs) << why;
    }

    std::string m_font;
    support::ScratchDir m_dir{"kzr-webfonts"};
    // Declared after m_dir and so destroyed before it: the library with its recorded faces is gone
    // by the time the folder object goes.
    FT::FreeTypeLibrary m_library{UString(), nullptr};
};

// The rule-set folder exists but the provider is never pointed at it. With its "https:" default it
// reads no index, so the list stays null, unlike an index that was read and found bad, which
// leaves a list marked failed.
TEST_F(WebFontProviderTest, TheDefaultBaseURLFindsNothing) {
    WriteRuleSetFolder();
    auto provider = std::make_shared<WebFontProvider>(&m_library.GetCachedFontProvider(), StringRef(), nullptr);
    EXPECT_EQ(provider->GetBaseURL(), kDefaultWebFontServer);
    EXPECT_TRUE(StringRef(provider->GetBaseURL()).StartsWith(StringRef("https:")));
    EXPECT_TRUE(StringRef(provider->GetBaseURL()).Contains(StringRef("/webfonts/v2/")));
    EXPECT_EQ(provider->GetName(), StringRef("WebFontProvider"));
    EXPECT_FALSE(provider->HasFonts());
    EXPECT_EQ(provider->FindFont(Request("Plain Sans"), 64000, 72), nullptr);
    EXPECT_EQ(provider->GetFontList(), nullptr);
    // Only "file:" URLs are read, whatever the scheme and however the file
    // is named.
    for (const std::string& url : {std::string("https://localhost") + m_dir.File("Plain.ttf"),
                                   std::string("http://localhost") + m_dir.File("Plain.ttf"), m_dir.File("Plain.ttf"),
                                   "file://elsewhere" + m_dir.File("Plain.ttf"), std::string("file:relative.ttf")})
        EXPECT_EQ(provider->GetDataForPath(url.c_str()), nullptr) << url;
    // The two spellings that do reach the file: the host "localhost", and "file:" followed
    // directly by an absolute path. The URLs refused above differ in scheme, host or a relative
    // path.
    EXPECT_NE(provider->GetDataForPath(("file://localhost" + m_dir.File("Plain.ttf")).c_str()), nullptr);
    EXPECT_NE(provider->GetDataForPath(("file:" + m_dir.File("Plain.ttf")).c_str()), nullptr);
}

// Resolving and finding are checked apart: ResolveFontURL must name the stored file with its
// compression suffix, and FindFont must give the unpacked font whichever way it is stored.
TEST_F(WebFontProviderTest, RuleSetFacesFromPlainAndCompressedFiles) {
    WriteRuleSetFolder();
    auto provider = MakeProvider(BaseURL());
    EXPECT_TRUE(provider->HasFonts());
    ASSERT_NE(provider->GetRuleSet(), nullptr);
    // Local folders prefer plain files.
    EXPECT_EQ(provider->GetRuleSet()->GetExtensions().front().AsStringRef(), StringRef("otf"));
    struct Case {
        const char* family;
        const char* file;
    };
    const Case cases[] = {{"Plain Sans", "Plain.ttf"}, {"Squeezed Sans", "Squeezed.ttf.lzma"},
                          {"Packed Sans", "Packed.ttf.brotli"}};
    for (const Case& c : cases) {
        // Compressing one character is the probe for the encoder. Without one the folder has no
        // Packed.ttf.brotli, and the case is passed over with a printed note while the others
        // still run.
        if (StringRef(c.file).EndsWith(StringRef(".brotli")) && BrotliCompress("x").empty()) {
            std::printf("SKIPPED: no Brotli encoder library to make %s\n", c.file);
            continue;
        }
        const FontRequest request = Request(c.family);
        EXPECT_EQ(provider->ResolveFontURL(request), BaseURL() + c.file) << c.family;
        const FT::FreeTypeFacePtr face = provider->FindFont(request, 64000, 72);
        ExpectFontFileFace(face, c.family);
        // The null test is needed because the ASSERT inside ExpectFontFileFace ends that helper
        // and not this loop.
        if (face) EXPECT_EQ(face->GetFaceSource().GetPath().ToString(), BaseURL() + c.file);
        // Found again in the library's records.
        EXPECT_EQ(provider->FindFont(request, 64000, 72), face) << c.family;
    }
    // A damaged font file gives no face.
    EXPECT_EQ(provider->ResolveFontURL(Request("Broken Sans")), BaseURL() + "Broken.ttf");
    EXPECT_EQ(provider->FindFont(Request("Broken Sans"), 64000, 72), nullptr);
}

// The index gives "41-5A:41", and the mapping expected from it is {0x41, 26, 0x41}: 0x5A - 0x41 +
// 1 = 26, so the end of a rule set's range is counted. The file is the parent's Plain.ttf.
TEST_F(WebFontProviderTest, ASymbolFontFindsItsDataAgain) {
    WriteRuleSetFolder();
    auto provider = MakeProvider(BaseURL());
    // This call comes first because choosing the font for "Symbolic" is what sets the mapping read
    // below.
    const FT::FreeTypeFacePtr face = provider->FindFont(Request("Symbolic"), 64000, 72);
    // The face's source is keyed by the URL and the mapping's name, which
    // names no file; the data still comes from the URL.
    EXPECT_EQ(provider->GetSymbolMapping().name, "Symbolic");
    ASSERT_EQ(provider->GetSymbolMapping().ranges.size(), 1u);
    EXPECT_EQ(provider->GetSymbolMapping().ranges[0], (FT::SymbolRange{0x41, 26, 0x41}));
    ExpectFontFileFace(face, "Symbolic");
    ASSERT_NE(face, nullptr);
    // The mapping's name is joined to the URL without a separator. It keeps this face apart from
    // the plain one made from the same file, whose path is the URL alone.
    EXPECT_EQ(face->GetFaceSource().GetPath().ToString(), BaseURL() + "Plain.ttfSymbolic");
    EXPECT_TRUE(face->HasSymbolRanges());
    // No file called Plain.ttfSymbolic was written, so the provider has to take the mapping's name
    // off the end to reach Plain.ttf. The full byte comparison shows that the right file was
    // opened.
    const Filters::FilterPtr data = provider->GetDataForPath((BaseURL() + "Plain.ttfSymbolic").c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadAll(*data), m_font);
}

// The suffix decides the treatment and the content does not: ".woff" bytes come back as stored,
// though they are no font, while ".lzma" data is unpacked on reading.
TEST_F(WebFontProviderTest, DataIsServedByTheURLsSuffix) {
    const std::string stored = "wOFF not really a font";
    m_dir.Write("f.woff", stored);
    m_dir.Write("f.lzma", LzmaCompress(m_font));
    // The first 2000 bytes of a good stream begin correctly and then stop, whereas garbage.lzma is
    // wrong from its first byte. The two cover late and early damage.
    m_dir.Write("damaged.lzma", LzmaCompress(m_font).substr(0, 2000));
    m_dir.Write("garbage.lzma", "not lzma at all");
    auto provider = MakeProvider(BaseURL());
    const Filters::FilterPtr woff = provider->GetDataForPath((BaseURL() + "f.woff").c_str());
    ASSERT_NE(woff, nullptr);
    EXPECT_EQ(ReadAll(*woff), stored);
    const Filters::FilterPtr lzma = provider->GetDataForPath((BaseURL() + "f.lzma").c_str());
    ASSERT_NE(lzma, nullptr);
    EXPECT_EQ(ReadAll(*lzma), m_font);
    EXPECT_EQ(provider->GetDataForPath((BaseURL() + "missing.ttf").c_str()), nullptr);
    EXPECT_EQ(provider->GetDataForPath(nullptr), nullptr);
    // Damaged streams end early or report; they never give the font.
    for (const char* name : {"damaged.lzma", "garbage.lzma"}) {
        const Filters::FilterPtr filter = provider->GetDataForPath((BaseURL() + name).c_str());
        // Damage does not show when the filter is made. A non-null result means that the file was
        // opened, and errors appear while reading.
        ASSERT_NE(filter, nullptr) << name;
        std::string got;
        try {
            // If ReadAll throws, the assignment never happens and got stays empty, so the
            // comparison below holds for a reported error as well as for a stream that ends early.
            got = ReadAll(*filter);
        } catch (const Common::Exception&) {
        }
        EXPECT_NE(got, m_font) << name;
    }
}

// An index that was read but is unusable leaves a list marked failed and is not read again; one
// that is absent leaves no list, so the next call tries again. Both halves matter to code that
// creates the folder after the provider.
TEST_F(WebFontProviderTest, IndexesThatCannotBeUsed) {
    struct Case {
        const char* why;
        const char* index;
        // How many entries survive. In the last case the 7 ends the list after a.css, so b.css is
        // not taken and the count is 1; HasFonts is then true although the list is marked failed.
        size_t entries;
    };
    const Case cases[] = {
        {"not a JSON object", "[1,2,3]", 0},
        {"not JSON", "{\"fonts\": [", 0},
        {"a rule set of version 1", R"({"versionMajor":1,"fontList":[],"matchPatterns":[]})", 0},
        {"a rule set the matcher refuses", R"({"versionMajor":2,"fontList":[{"id":"a"}],"matchPatterns":[]})", 0},
        {"fonts is no array", R"({"fonts":{"css":"a.css"}})", 0},
        {"a non-object element ends the list",
         R"({"fonts":[{"css":"a.css","coverage":"U+20-7F"},7,{"css":"b.css"}]})", 1},
    };
    for (const Case& c : cases) {
        // A fresh folder and provider for each case, since a provider holds on to the first index
        // it has read.
        support::ScratchDir dir("kzr-webfonts");
        dir.Write("fonts.json", c.index);
        auto provider = MakeProvider("file://" + dir.Path().string() + "/");
        EXPECT_EQ(provider->HasFonts(), c.entries != 0) << c.why;
        ASSERT_NE(provider->GetFontList(), nullptr) << c.why;
        EXPECT_TRUE(provider->GetFontList()->failed) << c.why;
        EXPECT_EQ(provider->GetFontList()->entries.size(), c.entries) << c.why;
        EXPECT_EQ(provider->GetRuleSet(), nullptr) << c.why;
        // Read once: a good index written later is not looked at.
        dir.Write("fonts.json", kRuleSetIndex);
        EXPECT_EQ(provider->HasFonts(), c.entries != 0) << c.why;
        EXPECT_EQ(provider->GetRuleSet(), nullptr) << c.why;
    }
    // A missing index is looked for again.
    support::ScratchDir later("kzr-webfonts");
    // The same provider answers false and then true without a new SetBaseURL: a null list is what
    // lets it look again.
    auto provider = MakeProvider("file://" + later.Path().string() + "/");
    EXPECT_FALSE(provider->HasFonts());
    EXPECT_EQ(provider->GetFontList(), nullptr);
    later.Write("fonts.json", kRuleSetIndex);
    EXPECT_TRUE(provider->HasFonts());
}

// The string "oops" marks the list as failed. Its first entry does cover A and B, yet the choice
// falls on OpenSans.css beside the index. latin.css is not even written, so picking it would give
// no face.
TEST_F(WebFontProviderTest, AFailedListUsesTheFallbackStylesheet) {
    m_dir.Write("fonts.json", R"({"fonts":[{"css":"latin.css","coverage":"U+20-250"},"oops"]})");
    m_dir.Write("OpenSans.css",
                "@font-face{font-family:Liberation Sans;src:url(LiberationSans-Regular.ttf) format(truetype);}");
    m_dir.Write("LiberationSans-Regular.ttf", m_font);
    auto provider = MakeProvider(BaseURL());
    for (const char* family : {"Anything", "Latin"}) {
        EXPECT_EQ(provider->ChooseStylesheet(Request(family)), BaseURL() + "OpenSans.css");
        ExpectFontFileFace(provider->FindFont(Request(family), 64000, 72), family);
    }
}

// The order counts. latin.css comes first and is the general choice where no entry matches better,
// and the two serif entries differ only in name to show which one wins. "Empty" has no stylesheet,
// and "Ruleless" gets a file without rules in a later test.
const char kStylesheetIndex[] = R"({"fonts":[
 {"css":"latin.css","coverage":"U+20-250"},
 {"css":"ja.css","lang":"ja","coverage":"U+20-80,U+3000-3100"},
 {"css":"mono.css","mono":true,"coverage":"U+20-80"},
 {"css":"wing.css","startsWith":"Wing","coverage":"U+20-80"},
 {"css":"serif1.css","serif":true,"coverage":"U+20-80"},
 {"css":"serif2.css","serif":true,"coverage":"U+20-80"},
 {"css":"","startsWith":"Empty","coverage":"U+20-80"},
 {"css":"wide.css","startsWith":"Wide","coverage":"U+20-10000"},
 {"css":"none.css","startsWith":"Ruleless","coverage":"U+20-80"}]})";

// Only the index is written, no stylesheet, so ChooseStylesheet has to decide from the entries
// alone.
TEST_F(WebFontProviderTest, StylesheetChoice) {
    m_dir.Write("fonts.json", kStylesheetIndex);
    auto provider = MakeProvider(BaseURL());
    ASSERT_TRUE(provider->HasFonts());
    ASSERT_EQ(provider->GetFontList()->entries.size(), 9u);
    EXPECT_STREQ(provider->GetFontList()->entries[1]->lang, "ja");
    struct Case {
        const char* why;
        FontRequest request;
        const char* css;  // empty: none
    };
    // The two Japanese cases differ in one code point. U+3042 lies in ja.css's U+3000-3100; U+0100
    // lies outside both its ranges, so the search falls back to latin.css, which runs to U+0250.
    // U+20000 is beyond even wide.css, which stops at U+10000.
    const Case cases[] = {
        {"the language's entry", Request("X", {0x41, 0x3042}).SetKind(FontRequest::kKindJapanese), "ja.css"},
        {"the language's entry does not cover: the first that does",
         Request("X", {0x41, 0x100}).SetKind(FontRequest::kKindJapanese), "latin.css"},
        {"fixed pitch", Request("X", {0x41}, StyleBits::kFixedPitch), "mono.css"},
        {"a family prefix", Request("Wingdings", {0x41}), "wing.css"},
        {"serif: the last serif entry", Request("X", {0x41}, StyleBits::kSerif), "serif2.css"},
        {"no candidate: the first that covers", Request("X", {0x41}), "latin.css"},
        {"an entry without a stylesheet", Request("Empty", {0x41}), ""},
        {"nothing covers", Request("X", {0x20000}), ""},
    };
    for (const Case& c : cases) {
        // An empty css column stands for no choice, which ChooseStylesheet reports as an empty
        // string and not as the bare base URL.
        const std::string expected = *c.css ? BaseURL() + c.css : std::string();
        EXPECT_EQ(provider->ChooseStylesheet(c.request), expected) << c.why;
    }
}

// Follows requests from the index through the stylesheet to the font file, with a check at each
// stage: the entry, the stylesheet's rules, and the coverage of the face itself.
TEST_F(WebFontProviderTest, StylesheetFacesCoverageAndSymbolFonts) {
    m_dir.Write("fonts.json", kStylesheetIndex);
    m_dir.Write("LiberationSans-Regular.ttf", m_font);
    // The bold rule comes first and points at a file that does not exist. A request of style 0
    // must pass over it to the second rule, or no face would come back.
    m_dir.Write("latin.css", "unicode-range: U+20-250;\n"
                             "@font-face{font-family:Liberation Sans;font-weight:700;src:url(missing.ttf) format(ttf);}\n"
                             "@font-face{font-family:Liberation Sans;src:url(LiberationSans-Regular.ttf) format(ttf);}");
    // The rule's src starts with a slash on purpose, so it is not joined to the folder although
    // the font lies there.
    m_dir.Write("wing.css", "unicode-range: U+41-5B; symbol-range: U+F041-F05B;\n"
                            "@font-face{font-family:Wingdings;src:url(/LiberationSans-Regular.ttf) format(ttf);}");
    m_dir.Write("wide.css", "@font-face{font-family:Wide;src:url(LiberationSans-Regular.ttf) format(ttf);}");
    m_dir.Write("none.css", "no rules here");
    auto provider = MakeProvider(BaseURL());
    ExpectFontFileFace(provider->FindFont(Request("Liberation Sans"), 64000, 72), "latin");
    // The stylesheet's range refuses code points beyond it.
    EXPECT_EQ(provider->ResolveFontURL(Request("Liberation Sans", {0x41, 0x240})),
              BaseURL() + "LiberationSans-Regular.ttf");

    // A symbol font of a stylesheet: the mapping is named by the entry's
    // prefix; an absolute path takes the provider's scheme, so the face
    // source names "https:" and nothing is read.
    EXPECT_EQ(provider->ResolveFontURL(Request("Wingdings", {0x41})), "https:/LiberationSans-Regular.ttf");
    EXPECT_EQ(provider->GetSymbolMapping().name, "Wing");
    ASSERT_EQ(provider->GetSymbolMapping().ranges.size(), 1u);
    // Here the 26 is 0x5B - 0x41, so the end of a stylesheet's "U+41-5B" is not counted, whereas
    // the rule set's "41-5A" includes its end. U+F041 of the symbol range appears as 0x41.
    EXPECT_EQ(provider->GetSymbolMapping().ranges[0], (FT::SymbolRange{0x41, 26, 0x41}));
    EXPECT_EQ(provider->FindFont(Request("Wingdings", {0x41}), 64000, 72), nullptr);

    // A face that does not cover the request is not offered, and nothing is
    // recorded for the request.
    const UInt32 requests_before = m_library.GetRecordCounts().requests;
    // U+E000 is inside the U+20-10000 that the index claims for wide.css, so the stylesheet is
    // chosen and the font is opened. It is the face that turns the request down.
    EXPECT_EQ(provider->FindFont(Request("Wide", {0x41, 0xE000}), 64000, 72), nullptr);
    EXPECT_EQ(m_library.GetRecordCounts().requests, requests_before);
    // The refusal concerned that one request: the same stylesheet and font still serve a request
    // for A alone.
    ExpectFontFileFace(provider->FindFont(Request("Wide", {0x41}), 64000, 72), "wide");

    // A stylesheet without rules fails for good.
    EXPECT_EQ(provider->FindFont(Request("Ruleless", {0x41}), 64000, 72), nullptr);
    // The stylesheet is now good, but this provider has already read it without finding a rule and
    // does not open it again.
    m_dir.Write("none.css", "@font-face{src:url(LiberationSans-Regular.ttf) format(ttf);}");
    EXPECT_EQ(provider->FindFont(Request("Ruleless", {0x41}), 64000, 72), nullptr);
}

// The three tables run in step: font i of urls sits alone in Ji.css, is reached by the family
// "Ji", and must resolve to https[i]. None of the fonts exist, as only the URLs are compared.
TEST_F(WebFontProviderTest, FontURLsAreJoinedToTheBase) {
    std::string index = R"({"fonts":[)";
    const char* const urls[] = {"sub/x.ttf", "///sub/x.ttf", "/abs/x.ttf", "http://host/x.ttf",
                                "file:///abs/x.ttf", "https://host/x.ttf"};
    for (int i = 0; i < 6; ++i) {
        const std::string name = "J" + std::to_string(i);
        // Builds entries such as {"css":"J0.css","startsWith":"J0"}, with a comma in front of all
        // but the first. There is no coverage, which is why the requests below carry no code
        // points.
        index += std::string(i ? "," : "") + R"({"css":")" + name + R"(.css","startsWith":")" + name + R"("})";
        m_dir.Write(name + ".css", std::string("@font-face{src:url('") + urls[i] + "') format(ttf);}");
    }
    m_dir.Write("fonts.json", index + "]}");
    // Slashes at the joint do not add up.
    const std::string base = "file://" + m_dir.Path().string() + "///";
    const std::string folder = "file://" + m_dir.Path().string();
    auto provider = MakeProvider(base);
    const std::string https[] = {folder + "/sub/x.ttf", "https:///sub/x.ttf", "https:/abs/x.ttf",
                                 "https://host/x.ttf",  "file:///abs/x.ttf",  "https://host/x.ttf"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(provider->ResolveFontURL(Request(("J" + std::to_string(i)).c_str(), {})), https[i]) << urls[i];
    // An "http:" base sets the scheme put in front; a "file:" one keeps it.
    auto http = MakeProvider("http://server/");
    EXPECT_EQ(http->GetScheme(), StringRef("http:"));
    // The provider is moved from a server to the folder, so fonts are looked up locally while the
    // scheme remembered from the earlier base still goes in front of absolute paths.
    http->SetBaseURL(StringRef(base));
    EXPECT_EQ(http->GetScheme(), StringRef("http:"));
    EXPECT_EQ(http->ResolveFontURL(Request("J0", {})), folder + "/sub/x.ttf");
    EXPECT_EQ(http->ResolveFontURL(Request("J2", {})), "http:/abs/x.ttf");
    EXPECT_EQ(http->ResolveFontURL(Request("J3", {})), "http://host/x.ttf");
}

// File and stylesheet names of an index are text: spaces, "#" and "?" are
// escaped where the URL is put together, so the file is still found.
TEST_F(WebFontProviderTest, IndexNamesAreEscapedIntoTheURL) {
    m_dir.Write("fonts.json", R"({"versionMajor":2,"fontList":[
 {"id":"odd","family":"Odd Sans","coverage":"U+20-7F","ext":["ttf"],"variants":{"500":"My Font #1?"}}],
 "matchPatterns":[{"type":"String","match":"Odd Sans","target":"odd"}]})");
    // The file carries the plain name on disk. The index value "My Font #1?" becomes
    // "My%20Font%20%231%3F" in the URL and has to be turned back when the file is opened. Left as
    // they are, "#" would begin a fragment and "?" a query.
    m_dir.Write("My Font #1?.ttf", m_font);
    auto rules = MakeProvider(BaseURL());
    EXPECT_EQ(rules->ResolveFontURL(Request("Odd Sans")), BaseURL() + "My%20Font%20%231%3F.ttf");
    ExpectFontFileFace(rules->FindFont(Request("Odd Sans"), 64000, 72), "rule set");

    support::ScratchDir sheets{"kzr-webfonts-css"};
    const std::string sheets_base = "file://" + sheets.Path().string() + "/";
    sheets.Write("fonts.json", R"({"fonts":[{"css":"odd #2.css","startsWith":"Odd"}]})");
    // The src here is a complete "file:" URL, so it is used as it stands. Getting it back proves
    // that "odd #2.css" itself was found through its escaped URL.
    sheets.Write("odd #2.css", "@font-face{src:url('" + sheets_base + "Plain.ttf') format(ttf);}");
    sheets.Write("Plain.ttf", m_font);
    auto css = MakeProvider(sheets_base);
    EXPECT_EQ(css->ResolveFontURL(Request("Odd Sans", {})), sheets_base + "Plain.ttf");
}

// The stamp has to be exactly "2.0": a trailing newline already counts as another version. On a
// mismatch the old content is removed, and in all cases the folder ends up stamped "2.0".
TEST_F(WebFontProviderTest, CacheFolderStampedAndRecreated) {
    struct Case {
        const char* stamp;  // null: no version.id
        bool kept;
    };
    const Case cases[] = {{"2.0", true}, {"2.0\n", false}, {"", false}, {"1.0", false}, {nullptr, false}};
    for (const Case& c : cases) {
        support::ScratchDir dir("kzr-webcache");
        const std::string cache = dir.File(kWebFontCacheFolderName);
        std::filesystem::create_directories(cache);
        support::WriteFile(cache + "/font.ttf", "cached");
        if (c.stamp) support::WriteFile(cache + "/version.id", c.stamp);
        dir.Write("mine.txt", "not the provider's");
        // The constructor does the checking, clearing and stamping. No font is looked up here, so
        // the provider gets no cached font provider.
        auto provider = std::make_shared<WebFontProvider>(nullptr, StringRef(dir.Path().string()), nullptr);
        EXPECT_EQ(provider->GetCacheFolder(), cache) << (c.stamp ? c.stamp : "none");
        EXPECT_EQ(std::filesystem::exists(cache + "/font.ttf"), c.kept) << (c.stamp ? c.stamp : "none");
        EXPECT_EQ(support::ReadFile(cache + "/version.id"), "2.0");
        EXPECT_EQ(support::ReadFile(dir.File("mine.txt")), "not the provider's");
    }
    // Moving to another folder removes the old cache folder only.
    support::ScratchDir first("kzr-webcache"), second("kzr-webcache");
    first.Write("mine.txt", "kept");
    auto provider = std::make_shared<WebFontProvider>(nullptr, StringRef(first.Path().string()), nullptr);
    ASSERT_TRUE(std::filesystem::exists(first.File(kWebFontCacheFolderName)));
    // Only the fixed-name folder inside first is removed; mine.txt beside it shows that the folder
    // handed in by the caller is not touched.
    provider->SetCacheFolder(StringRef(second.Path().string()));
    EXPECT_FALSE(std::filesystem::exists(first.File(kWebFontCacheFolderName)));
    EXPECT_TRUE(std::filesystem::exists(first.File("mine.txt")));
    EXPECT_EQ(provider->GetCacheFolder(), second.File(kWebFontCacheFolderName));
    // An empty folder keeps none, and a folder that cannot be made neither.
    provider->SetCacheFolder(StringRef());
    EXPECT_EQ(provider->GetCacheFolder(), "");
    EXPECT_FALSE(std::filesystem::exists(second.File(kWebFontCacheFolderName)));
    second.Write("file", "x");
    // The path names a regular file, so no folder can be made below it. The provider reports an
    // empty cache folder and leaves the file's content as it was.
    provider->SetCacheFolder(StringRef(second.File("file")));
    EXPECT_EQ(provider->GetCacheFolder(), "");
    EXPECT_EQ(support::ReadFile(second.File("file")), "x");
}

// The cache folder sits under a fixed name in a folder others may write: a
// link planted in its place, or a folder that others may write, is neither
// followed, emptied nor written, and the provider goes without a cache.
TEST_F(WebFontProviderTest, PlantedCacheFoldersAreLeftAlone) {
    support::ScratchDir dir("kzr-webcache"), elsewhere("kzr-webcache-victim");
    elsewhere.Write("version.id", "victim");
    elsewhere.Write("font.ttf", "victim's");
    const std::string cache = dir.File(kWebFontCacheFolderName);
    std::filesystem::create_directory_symlink(elsewhere.Path(), cache);
    auto linked = std::make_shared<WebFontProvider>(nullptr, StringRef(dir.Path().string()), nullptr);
    EXPECT_EQ(linked->GetCacheFolder(), "");
    EXPECT_TRUE(std::filesystem::is_symlink(cache));
    EXPECT_EQ(support::ReadFile(elsewhere.File("version.id")), "victim");
    EXPECT_EQ(support::ReadFile(elsewhere.File("font.ttf")), "victim's");
    // Removes the link and not the folder it points to, which is needed again further down.
    std::filesystem::remove(cache);

    std::filesystem::create_directory(cache);
    support::WriteFile(cache + "/font.ttf", "someone's");
    // Set explicitly, because the permissions of a newly created folder depend on the umask of the
    // process.
    std::filesystem::permissions(cache, std::filesystem::perms::all);
    auto shared = std::make_shared<WebFontProvider>(nullptr, StringRef(dir.Path().string()), nullptr);
    EXPECT_EQ(shared->GetCacheFolder(), "");
    EXPECT_EQ(support::ReadFile(cache + "/font.ttf"), "someone's");
    EXPECT_FALSE(std::filesystem::exists(cache + "/version.id"));

    // A version.id that is a link is not written through either.
    support::ScratchDir own("kzr-webcache");
    const std::string own_cache = own.File(kWebFontCacheFolderName);
    std::filesystem::create_directory(own_cache);
    // With rights for the owner alone the folder itself gives no reason for refusal, which leaves
    // the link at version.id as the thing under test.
    std::filesystem::permissions(own_cache, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink(elsewhere.File("version.id"), own_cache + "/version.id");
    auto stamped = std::make_shared<WebFontProvider>(nullptr, StringRef(own.Path().string()), nullptr);
    EXPECT_EQ(support::ReadFile(elsewhere.File("version.id")), "victim");
}

// The library's side: the local set-up, HasWebFonts and the base address.
TEST_F(WebFontProviderTest, LocalSetUpTakesTheFirstUsableFolder) {
    WriteRuleSetFolder();
    support::ScratchDir refused("kzr-webfonts");
    refused.Write("fonts.json", R"({"fonts":[{"css":"a.css"}]})");  // no rule set
    support::ScratchDir library_folder("kzr-webcache");
    FT::FreeTypeLibrary library(UString(library_folder.Path().string(), UString::e_utf8), nullptr);
    EXPECT_FALSE(library.HasWebFonts());
    // Creates the provider with its default address. HasWebFonts must stay false after that, as
    // the mere existence of a provider does not mean that fonts can be had.
    library.GetWebFontProvider();
    EXPECT_FALSE(library.HasWebFonts());  // the default base URL
    EXPECT_FALSE(library.SetUpLocalWebFonts({UString(m_dir.File("missing"), UString::e_utf8)}));
    EXPECT_TRUE(library.GetLocalWebFontAddress().ConvertToUtf8().empty());

    // Tried in order: the first has no index and the second has a stylesheet list where a rule set
    // is wanted, so the third is taken. It names the index file, and the address becomes the
    // folder that holds it.
    const std::vector<UString> candidates = {
        UString(m_dir.File("missing"), UString::e_utf8),
        UString(refused.Path().string(), UString::e_utf8),
        UString(m_dir.File("fonts.json"), UString::e_utf8),  // used as it stands
    };
    EXPECT_TRUE(library.SetUpLocalWebFonts(candidates));
    EXPECT_EQ(library.GetLocalWebFontAddress().ConvertToUtf8(), BaseURL());
    WebFontProvider& provider = library.GetWebFontProvider();
    EXPECT_EQ(provider.GetBaseURL(), BaseURL());
    EXPECT_EQ(provider.GetCacheFolder(), library_folder.File(kWebFontCacheFolderName));
    EXPECT_TRUE(library.HasWebFonts());
    // Either name asks for a compressed font, so unpacking is exercised through the library too,
    // even without the Brotli encoder.
    const char* const family = BrotliCompress("x").empty() ? "Squeezed Sans" : "Packed Sans";
    ExpectFontFileFace(provider.FindFont(Request(family), 64000, 72), family);
    // Set up once: a provider that reads local files stays.
    EXPECT_FALSE(library.SetUpLocalWebFonts({UString(m_dir.Path().string(), UString::e_utf8)}));
    EXPECT_EQ(&library.GetWebFontProvider(), &provider);

    // A folder given without the index name is joined with it.
    FT::FreeTypeLibrary other(UString(), nullptr);
    EXPECT_TRUE(other.SetUpLocalWebFonts({UString((m_dir.Path().string() + "/"), UString::e_utf8)}));
    EXPECT_EQ(other.GetWebFontProvider().GetBaseURL(), BaseURL());

    // A new base address drops the provider; the same one keeps it.
    other.SetWebFontBase(UString());
    WebFontProvider& kept = other.GetWebFontProvider();
    EXPECT_EQ(&kept, &other.GetWebFontProvider());
    // This destroys the provider that kept refers to, so the reference must not be used from here
    // on.
    other.SetWebFontBase(UString(std::string("/srv/webfonts"), UString::e_utf8));
    EXPECT_FALSE(other.HasWebFontProvider());
    EXPECT_EQ(other.GetWebFontBase().ConvertToUtf8(), "/srv/webfonts");
}

// The provider lives on the stack with no shared_ptr owning it, so FindFont cannot obtain a shared
// owner for it. The folder is complete, which leaves ownership as the sole cause of the throw.
TEST_F(WebFontProviderTest, FindFontNeedsASharedOwner) {
    WriteRuleSetFolder();
    WebFontProvider provider(&m_library.GetCachedFontProvider(), StringRef(), nullptr);
    provider.SetBaseURL(StringRef(BaseURL()));
    EXPECT_THROW(provider.FindFont(Request("Plain Sans"), 64000, 72), std::bad_weak_ptr);
}

}  // namespace
}  // namespace kzr::FontSupport
