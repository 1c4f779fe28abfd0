#include "PDF/Font/ConfiguredSubstitutes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <string>
#include <vector>

#include "Common/WarningCapture.h"
#include "PDF/Font/FontKey.h"
#include "PDF/Font/FontTestFont.h"
#include "PDF/Font/SubstituteLimits.h"
#include "PDF/Font/SubstituteTestFonts.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

struct NameCase {
    const char* name;
    bool preset_bold;
    const char* key;
    const char* style;
    bool bold;
    bool italic;
};

const NameCase kNameCases[] = {
    {"ABCDEF+Arial,BoldItalic", false, "Arial", "BoldItalic", true, true},
    {"Times New Roman", false, "TimesNewRoman", "", false, false},
    {"TimesNewRomanPSMT", false, "TimesNewRoman", "", false, false},
    {"Arial-BoldItalicMT", false, "Arial", "BoldItalicMT", true, true},
    {"Arial-Narrow", false, "ArialNarrow", "Narrow", false, false},  // no style word: not cut
    {"Arial-Narrow", true, "Arial", "Narrow", true, false},          // a preset flag cuts it
    {"Trebuchet MS", false, "TrebuchetMS", "", false, false},
    {"TrebuchetMS-Italic", false, "TrebuchetMS", "Italic", false, true},
    {"arial black", false, "arialBlack", "", false, false},
    {"ComicSansMS", false, "ComicSans", "", false, false},
    {"Helvetica-Oblique", false, "Helvetica", "Oblique", false, true},
    {"Foo,Demibold", false, "Foo", "Demibold", true, false},
    {"ABC+Arial", false, "ABCArial", "", false, false},  // a '+' elsewhere is no subset prefix
    {",Bold-x", false, "BoldX", "x", false, false},      // ',' first: the '-' separates
    {"foo bar_baz 2x", false, "fooBar_baz2x", "", false, false},
    // Beyond ASCII: letters stay whatever the process locale (by the "C"
    // locale's classes every one of them would be dropped, and the two names
    // below would share the empty key).
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", false, "\xEF\xBC\xAD\xEF\xBC\xB3\xE6\x98\x8E\xE6\x9C\x9D", "",
     false, false},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", false,
     "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "", false, false},
    {"Caf\xC3\xA9 Noir", false, "Caf\xC3\xA9Noir", "", false, false},
    // Not UTF-8: the first 31 bytes as they are.
    {"Caf\xE9-Bold", false, "Caf\xE9", "Bold", true, false},
    // 31 bytes at most, and a code point is not split at the limit.
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9", false, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "", false, false},  // 30 + 2 bytes
    {"Averylongfamilynamethatgoeson Extra", false, "AverylongfamilynamethatgoesonEx", "", false, false},
};

TEST(ConfiguredSubstitutes, NormalizeFontNameTable) {
    ASSERT_STREQ("C", std::setlocale(LC_ALL, nullptr));  // the locale start-up sets
    for (const NameCase& c : kNameCases) {
        std::string name = c.name, style = "stale";
        bool bold = c.preset_bold, italic = false;
        NormalizeFontName(name, style, bold, italic);
        EXPECT_EQ(c.key, name) << c.name;
        EXPECT_EQ(c.style, style) << c.name;
        EXPECT_EQ(c.bold, bold) << c.name;
        EXPECT_EQ(c.italic, italic) << c.name;
    }
}

TEST(ConfiguredSubstitutes, FindIgnoreCaseAndCollectionNames) {
    EXPECT_EQ(4u, FindIgnoreCase("BoldITALIC", "italic"));
    EXPECT_EQ(0u, FindIgnoreCase("abc", ""));
    EXPECT_EQ(std::string::npos, FindIgnoreCase("", "x"));
    EXPECT_EQ(std::string::npos, FindIgnoreCase("ab", "abc"));
    EXPECT_EQ(e_collection_japan1, CollectionSlotOf("Japan1"));
    EXPECT_EQ(e_collection_korea1, CollectionSlotOf("KOREA1"));
    EXPECT_EQ(e_collection_identity, CollectionSlotOf("identity"));
    EXPECT_EQ(-1, CollectionSlotOf("japan3"));
    EXPECT_EQ(-1, CollectionSlotOf("japan"));
}

// The key of a request's face: the family normalised with the request's
// style preset, and the style as a suffix; the record keeps the rest.
TEST(ConfiguredSubstitutes, MakeFontKey) {
    struct Case {
        const char* family;
        UInt16 style;
        const char* key;
    };
    const Case cases[] = {
        {"ABCDEF+Times New Roman", StyleBits::kBold, "TimesNewRoman-Bold"},
        {"Times New Roman", StyleBits::kItalic, "TimesNewRoman-Italic"},
        {"Arial", StyleBits::kBold | StyleBits::kItalic | StyleBits::kSerif, "Arial-BoldItalic"},
        {"Arial,BoldItalic", 0, "Arial-BoldItalic"},  // the family's own style words count too
        {"Arial-Narrow", StyleBits::kBold, "Arial-Bold"},  // a preset flag cuts the style part
        {"Arial", 5, "Arial"},                          // weight index 5 (600) is not bold
        {"Arial", 7, "Arial-Bold"},                     // index 7 (800) has both bold bits
    };
    for (const Case& c : cases) {
        FontRequest request;
        request.SetFamilyName(c.family).AddStyle(c.style);
        const UInt32 cps[] = {0x41, 0x3042};
        request.AddCodepoints(cps, 2);
        const FontKey key = MakeFontKey("face text", request);
        EXPECT_EQ(c.key, key.family) << c.family;
        EXPECT_EQ("face text", key.text);
        EXPECT_TRUE(key.request == request) << c.family;
    }
}

class SubstituteRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::HaveSansFonts()) KZR_SKIP_MISSING("fonts-liberation2");
    }
    std::string Write(const std::string& name, const std::string& bytes) { return m_dir.Write(name, bytes); }
    std::string Copy(const char* font, const std::string& name) { return Write(name, testing::ReadBytes(font)); }

    // "found index" of a look-up, or "none".
    std::string Find(const SubstituteRegistry& r, const std::string& name) {
        const auto face = r.Lookup(name);
        if (!face) return "none";
        const std::string path = face->path.ConvertToUtf8();
        return path.substr(path.rfind('/') + 1) + " " + std::to_string(face->index);
    }

    testing::ScopedFreeTypeLibrary m_freetype;
    support::ScratchDir m_dir{"kzr-subst"};
};

// A collection holding a regular and a bold face of one family, registered
// under the family's name.
TEST_F(SubstituteRegistryTest, CollectionFacesAnswerByStyle) {
    const std::string ttc = Write(
        "sans.ttc", testing::MakeCollection({testing::ReadBytes(testing::kSansRegular), testing::ReadBytes(testing::kSansBold)}));
    SubstituteRegistry r;
    ASSERT_TRUE(r.AddSubstituteFaces("LiberationSans", ttc));
    const std::pair<const char*, const char*> cases[] = {
        {"LiberationSans", "sans.ttc 0"},
        {"Liberation Sans", "sans.ttc 0"},
        {"LiberationSans,Bold", "sans.ttc 1"},
        {"ABCDEF+LiberationSans,Bold", "sans.ttc 1"},
        {"LiberationSans-BoldMT", "sans.ttc 1"},  // no BoldMT entry; bold is set and Bold exists
        {"LiberationSans,BoldItalic", "sans.ttc 1"},
        // No italic face: the regular one, not the first style in byte order (Bold).
        {"LiberationSans,Italic", "sans.ttc 0"},
        {"LiberationSans,Regular", "none"},  // no style word: the key is LiberationSansRegular
        {"LiberationSans-Narrow", "none"},
        {"Arial", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.second, Find(r, c.first)) << c.first;
    EXPECT_EQ(1u, r.GetNameCount());
}

// A name is entered as given too, and that entry answers before its key; a
// family first met through its bold face answers Regular with it until a
// regular face comes.
TEST_F(SubstituteRegistryTest, ExactNamesAndFirstFaces) {
    const std::string bold = Copy(testing::kSansBold, "bold.ttf");
    const std::string regular = Copy(testing::kSansRegular, "regular.ttf");
    SubstituteRegistry r;
    ASSERT_TRUE(r.AddSubstituteFaces("Foo,Bold", bold));
    EXPECT_EQ("bold.ttf 0", Find(r, "Foo,Bold"));
    EXPECT_EQ("none", Find(r, "Foo"));           // the file's family is LiberationSans
    EXPECT_EQ("bold.ttf 0", Find(r, "LiberationSans"));  // its first face stands for Regular

    ASSERT_TRUE(r.AddSubstituteFaces("LiberationSans,Italic", regular));
    EXPECT_EQ("regular.ttf 0", Find(r, "LiberationSans"));
    EXPECT_EQ("bold.ttf 0", Find(r, "LiberationSans-Bold"));
    EXPECT_EQ("regular.ttf 0", Find(r, "LiberationSans,Italic"));  // the exact entry
    EXPECT_EQ(3u, r.GetNameCount());

    // A file that is no font, or is missing, enters nothing.
    EXPECT_FALSE(r.AddSubstituteFaces("Bar", Write("junk.ttf", "not a font")));
    EXPECT_FALSE(r.AddSubstituteFaces("Bar", m_dir.File("missing.ttf")));
    EXPECT_EQ("none", Find(r, "Bar"));
    EXPECT_EQ(3u, r.GetNameCount());
}

// The best face of the given name: the last face whose family and style
// match it, else the first of its family.
TEST_F(SubstituteRegistryTest, GivenNameTakesTheMatchingFace) {
    const std::string ttc = Write("three.ttc", testing::MakeCollection({testing::ReadBytes(testing::kSansRegular),
                                                                       testing::ReadBytes(testing::kSansItalic),
                                                                       testing::ReadBytes(testing::kSansBold)}));
    SubstituteRegistry r;
    ASSERT_TRUE(r.AddSubstituteFaces("Liberation Sans-Italic", ttc));
    EXPECT_EQ("three.ttc 1", Find(r, "Liberation Sans-Italic"));
    ASSERT_TRUE(r.AddSubstituteFaces("Liberation-Sans", ttc));  // key LiberationSans: regular matches
    EXPECT_EQ("three.ttc 0", Find(r, "Liberation-Sans"));
    ASSERT_TRUE(r.AddSubstituteFaces("Unrelated", ttc));  // no face of its family: face 0
    EXPECT_EQ("three.ttc 0", Find(r, "Unrelated"));
}

// A collection header may claim any number of faces; the count read is bounded.
TEST_F(SubstituteRegistryTest, ClaimedFaceCountIsBounded) {
    const std::string ttc = Write("many.ttc", testing::MakeCollection({testing::ReadBytes(testing::kSansBold)},
                                                                      kMaxFacesPerFontFile + 1000));
    SubstituteRegistry r;
    Common::WarningCapture warnings;
    ASSERT_TRUE(r.AddSubstituteFaces("Many", ttc));
    EXPECT_TRUE(warnings.Contains("claims 2024 faces; the first 1024 are read")) << warnings.Count();
    EXPECT_EQ("many.ttc 1023", Find(r, "LiberationSans,Bold"));  // the last face read of the family
}

TEST(ConfiguredSubstitutes, TableIsBounded) {
    SubstituteRegistry r;
    const ConfiguredFace face{UString::FromStdStringUtf8("/f.ttf"), 0};
    for (std::size_t i = 0; i < kMaxConfiguredNames; ++i) ASSERT_TRUE(r.AddFace("n" + std::to_string(i), "Bold", face));
    Common::WarningCapture warnings;
    EXPECT_FALSE(r.AddFace("one-more", "Regular", face));
    EXPECT_TRUE(r.AddFace("n7", "Italic", face));  // existing names still take styles
    EXPECT_TRUE(warnings.Contains("table is full"));
    EXPECT_EQ(kMaxConfiguredNames, r.GetNameCount());
}

// Relative names resolve against the given folders in order and never
// against the current folder; only regular files are taken, and a name is a
// path as it stands (no shell or markup meaning).
TEST_F(SubstituteRegistryTest, FileNamesResolveAgainstConfiguredFoldersOnly) {
    const std::string first = (m_dir.Path() / "first").string();
    const std::string second = (m_dir.Path() / "second").string();
    const std::string cwd_only = (m_dir.Path() / "cwd").string();
    for (const std::string& d : {first, second, cwd_only}) ASSERT_EQ(0, ::mkdir(d.c_str(), 0700));
    const std::string font = testing::ReadBytes(testing::kSansRegular);
    support::WriteFile(second + "/f.ttf", font);
    support::WriteFile(first + "/g.ttf", font);
    support::WriteFile(second + "/g.ttf", font);
    support::WriteFile(cwd_only + "/h.ttf", font);
    const std::string odd = "a\"<b>;$(touch pwned)'&amp;.ttf";
    support::WriteFile(second + "/" + odd, font);
    ASSERT_EQ(0, ::mkfifo((first + "/fifo.ttf").c_str(), 0600));
    ASSERT_EQ(0, ::mkdir((first + "/dir.ttf").c_str(), 0700));

    char saved[4096];
    ASSERT_NE(nullptr, ::getcwd(saved, sizeof saved));
    ASSERT_EQ(0, ::chdir(cwd_only.c_str()));
    const std::vector<std::string> folders = {first, second + "/"};
    const auto f = ResolveFontFile("f.ttf", folders);
    const auto g = ResolveFontFile("g.ttf", folders);
    const auto h = ResolveFontFile("h.ttf", folders);
    const auto o = ResolveFontFile(odd, folders);
    const auto absolute = ResolveFontFile(second + "/f.ttf", {});
    const auto fifo = ResolveFontFile("fifo.ttf", folders);
    const auto dir = ResolveFontFile("dir.ttf", folders);
    SubstituteRegistry r;
    const bool registered_odd = r.RegisterSubstituteFile("Odd", odd, folders);
    const bool registered_cwd = r.RegisterSubstituteFile("Cwd", "h.ttf", folders);
    const bool pwned = ::access("pwned", F_OK) == 0;
    ASSERT_EQ(0, ::chdir(saved));

    EXPECT_EQ(second + "/f.ttf", f.value_or("none"));
    EXPECT_EQ(first + "/g.ttf", g.value_or("none"));
    EXPECT_FALSE(h.has_value());  // only in the current folder
    EXPECT_EQ(second + "/" + odd, o.value_or("none"));
    EXPECT_EQ(second + "/f.ttf", absolute.value_or("none"));
    EXPECT_FALSE(fifo.has_value());
    EXPECT_FALSE(dir.has_value());
    EXPECT_TRUE(registered_odd);
    EXPECT_EQ(odd + " 0", Find(r, "Odd"));
    EXPECT_FALSE(registered_cwd);
    EXPECT_FALSE(pwned);

    // Collections: a known name in any case, a file that resolves.
    EXPECT_TRUE(r.SetCollectionFile("JAPAN1", "f.ttf", folders));
    EXPECT_EQ(second + "/f.ttf", r.GetCollectionFile(e_collection_japan1).ConvertToUtf8());
    EXPECT_FALSE(r.SetCollectionFile("japan3", "f.ttf", folders));
    EXPECT_FALSE(r.SetCollectionFile("gb1", "missing.ttf", folders));
    EXPECT_TRUE(r.GetCollectionFile(e_collection_gb1).Empty());
    EXPECT_TRUE(r.GetCollectionFile(17).Empty());
}

}  // namespace
}  // namespace kzr::PDF
