// Fonts for the text of generated appearances: the shortcuts to fonts made
// for a request, and one font dictionary per embedded program and document.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../Support/Command.h"
#include "../../Support/ExceptionText.h"
#include "../../Support/ScratchDir.h"
#include "Common/RefCounted.h"
#include "Common/UString.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/AppearanceFonts.h"
#include "PDF/Font/CIDTrueTypeFontCreate.h"
#include "PDF/Font/CreatedFonts.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SavedPdfCheck.h"
#include "SubstTestSupport.h"
#include "Support/Missing.h"

namespace kzr::PDF::Fnt {
namespace {

using testing::AddPage;
using testing::kDejaVuSans;
using testing::NameOf;
const std::string kMicroHeiCollection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class AppearanceFonts : public testing::SubstEnvironment {
protected:
    static Common::CountedRef<SDF::SDFLinarDoc> NewDoc() {
        return Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    }
    Common::CountedRef<SDF::SDFLinarDoc> m_doc = NewDoc();
    SDF::SDFDoc& Doc() { return *m_doc; }
};

SDF::Obj* DictOf(const Font& font) { return font.GetImpl()->GetSDFObj(); }

double CharSetOf(const Font& font) {
    SDF::Obj* cid = DictOf(font)->FindObj(SDF::Name("DescendantFonts"))->GetAt(0);
    return cid->FindObj(SDF::Name("_CharSet"))->GetNumber();
}

// The name CreateFontForRequest gives when no name is passed to it.
std::string BuiltName(const char* family) {
    const auto built = FontRequest::FromName(StringRef(family)).BuildFontName();
    return std::string(built.GetStringRef().data(), built.GetStringRef().size());
}

TEST(AppearanceFontNames, SimpleMeansNoSpaceAndAtMostOneHyphen) {
    const struct {
        const char* name;
        bool simple;
    } cases[] = {
        {nullptr, true},         {"", true},        {"Helvetica", true}, {"Helvetica-Bold", true},
        {"-", true},             {"Times New Roman", false}, {" ", false}, {"A-B-C", false},
        {"--", false},           {"Arial Bold-MT", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSimpleFontName(c.name), c.simple) << (c.name ? c.name : "(null)");
}

TEST_F(AppearanceFonts, SubstituteFontKeepsOnlyASimpleFamilyAsItsName) {
    // Simple names are passed and, being at least as long as the built name,
    // become /BaseFont; others leave the choice to the font layer.
    for (const char* simple : {"Helvetica-Bold", "Arial-BoldMT", "Courier"}) {
        const Font font = FindSubstituteFont(Doc(), simple, nullptr, 0);
        EXPECT_EQ(NameOf(DictOf(font), "BaseFont"), simple);
    }
    for (const char* spaced : {"Times New Roman", "Arial-Bold-MT", "DejaVu Sans-Bold"}) {
        const Font font = FindSubstituteFont(Doc(), spaced, nullptr, 0);
        EXPECT_NE(NameOf(DictOf(font), "BaseFont"), spaced);
        EXPECT_EQ(NameOf(DictOf(font), "BaseFont"), BuiltName(spaced)) << spaced;
    }
}

TEST_F(AppearanceFonts, SubstituteFontIsMadeForTheTextAndTheMode) {
    const Font plain = FindSubstituteFont(Doc(), "Arial", nullptr, 0);
    EXPECT_EQ(CharSetOf(plain), 1);  // no text: default character set
    const UString latin = UString::FromStdStringUtf8("abc");
    const Font for_latin = FindSubstituteFont(Doc(), "Arial", &latin, 0);
    const UString cyrillic = UString::FromStdStringUtf8("\u0416\u0438");
    const Font for_cyrillic = FindSubstituteFont(Doc(), "Arial", &cyrillic, 0);
    EXPECT_EQ(CharSetOf(for_cyrillic), 204);
    EXPECT_NE(DictOf(for_cyrillic), DictOf(for_latin));
    // Made twice alike: found again; another mode: another font.
    EXPECT_EQ(DictOf(FindSubstituteFont(Doc(), "Arial", &latin, 0)), DictOf(for_latin));
    EXPECT_NE(DictOf(FindSubstituteFont(Doc(), "Arial", &latin, 1)), DictOf(for_latin));
}

// A subset TrueType font as a document may hold it, without a program.
SDF::Obj* SubsetFontDict(SDF::SDFDoc& doc, const char* name, int weight) {
    SDF::Indirect* dict = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*dict, "Type", "Font");
    SDF::PutName(*dict, "Subtype", "TrueType");
    SDF::PutName(*dict, "BaseFont", name);
    SDF::PutName(*dict, "Encoding", "WinAnsiEncoding");
    SDF::Indirect* descriptor = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*descriptor, "Type", "FontDescriptor");
    SDF::PutName(*descriptor, "FontName", name);
    SDF::PutNumberByName(*descriptor, "Flags", 32);
    SDF::PutNumberByName(*descriptor, "FontWeight", weight);
    SDF::PutNumberByName(*descriptor, "ItalicAngle", 0);
    dict->Put(SDF::Name("FontDescriptor"), descriptor);
    return dict;
}

TEST_F(AppearanceFonts, FontForTextKeepsTheExistingNameAndStyle) {
    const Font subset(SubsetFontDict(Doc(), "ABCDEF+Arial-BoldMT", 700));
    const UString text = UString::FromStdStringUtf8("\u0416 ok");
    const Font made = FindFontForText(Doc(), subset, &text);
    ASSERT_NE(DictOf(made), DictOf(subset));
    EXPECT_EQ(NameOf(DictOf(made), "BaseFont"), "ABCDEF+Arial-BoldMT");
    EXPECT_EQ(NameOf(DictOf(made), "Subtype"), "Type0");
    EXPECT_EQ(CharSetOf(made), 204);
    SDF::Obj* cid = DictOf(made)->FindObj(SDF::Name("DescendantFonts"))->GetAt(0);
    EXPECT_EQ(cid->FindObj(SDF::Name("FontDescriptor"))->FindObj(SDF::Name("FontWeight"))->GetNumber(), 700);

    const Font no_text = FindFontForText(Doc(), subset, nullptr);
    EXPECT_EQ(NameOf(DictOf(no_text), "BaseFont"), "ABCDEF+Arial-BoldMT");
    EXPECT_EQ(CharSetOf(no_text), 1);

    EXPECT_EQ(support::MessageOf([&] { FindFontForText(Doc(), Font(), nullptr); }), "Bad font");
}

TEST_F(AppearanceFonts, SavedShortcutFontsPassQpdfAndPdffonts) {
    for (const char* tool : {"qpdf", "pdffonts"})
        if (!support::HaveTool(tool)) KZR_SKIP_MISSING(tool);
    const UString text = UString::FromStdStringUtf8("Label 12");
    const Font by_family = FindSubstituteFont(Doc(), "DejaVuSans-Bold", &text, 0);
    AddPage(Doc(), DictOf(by_family), "<004C 0061 0062 0065 006C>", 700);
    const Font subset(SubsetFontDict(Doc(), "ABCDEF+DejaVuSerif", 400));
    const Font by_font = FindFontForText(Doc(), subset, &text);
    AddPage(Doc(), DictOf(by_font), "<0031 0032>", 700);

    support::ScratchDir dir;
    const std::string path = dir.File("shortcuts.pdf");
    Doc().Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    const auto check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    const auto fonts = support::RunCommand({"pdffonts", path}, support::ErrorOutput::e_discard);
    EXPECT_EQ(fonts.status, 0) << fonts.output;
    // No program yet: the font generation step writes one later.
    EXPECT_NE(fonts.output.find("DejaVuSans-Bold                      CID Type 0        Identity-H       no  no "),
              std::string::npos)
        << fonts.output;
    EXPECT_NE(fonts.output.find("ABCDEF+DejaVuSerif                   CID Type 0        Identity-H       no  yes"),
              std::string::npos)
        << fonts.output;
}

// Embedded programs ---------------------------------------------------------

// The digest xxh128sum prints for the bytes.
std::string Xxh128sum(const std::vector<UInt8>& bytes) {
    support::ScratchDir dir;
    const std::string path = dir.Write("data", std::string(bytes.begin(), bytes.end()));
    const auto result = support::RunCommand({"xxh128sum", path}, support::ErrorOutput::e_discard);
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output.substr(0, result.output.find(' '));
}

TEST(EmbeddedFontKey, ProgramsAreKeyedByLengthAndADigestOfEveryByte) {
    KZR_REQUIRE_TOOL("xxh128sum");
    std::vector<UInt8> hundred(100);
    for (size_t i = 0; i < hundred.size(); ++i) hundred[i] = static_cast<UInt8>(i);
    const std::string digest = Xxh128sum(hundred);
    ASSERT_EQ(digest.size(), 32u);
    EXPECT_EQ(CreatedFontKey(nullptr, "F", nullptr, hundred.data(), 100, -1), "F_100_" + digest);
    EXPECT_EQ(CreatedFontKey(nullptr, "F", nullptr, hundred.data(), 100, 0), "F_100_" + digest + "_0");
    EXPECT_EQ(CreatedFontKey(nullptr, "F", nullptr, hundred.data(), 100, 3), "F_100_" + digest + "_3");
    EXPECT_EQ(CreatedFontKey(nullptr, "F", nullptr, nullptr, 0, -1), "F_0_0");

    // A difference anywhere, the last byte too, is another font.
    std::vector<UInt8> long_a(2000, 7), long_b(2000, 7), long_c(2000, 7);
    long_b[1500] = 8;
    long_c[1999] = 8;
    const std::string key_a = CreatedFontKey(nullptr, "F", nullptr, long_a.data(), long_a.size(), -1);
    EXPECT_EQ(key_a, "F_2000_" + Xxh128sum(long_a));
    EXPECT_NE(CreatedFontKey(nullptr, "F", nullptr, long_b.data(), long_b.size(), -1), key_a);
    EXPECT_NE(CreatedFontKey(nullptr, "F", nullptr, long_c.data(), long_c.size(), -1), key_a);

    // A caller's key replaces length and digest, in its ASCII form.
    const UString key = UString::FromStdStringUtf8("fonts/\u00E9t\u00E9.ttf");
    EXPECT_EQ(CreatedFontKey(nullptr, "F", &key, hundred.data(), 100, -1), "F_fonts/\\U00E9t\\U00E9.ttf");
}

TEST_F(AppearanceFonts, SameProgramTwiceInADocumentReservesOneDictionary) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    const std::vector<UInt8> data = testing::FileBytes(kDejaVuSans.c_str());
    SDF::Obj* first = nullptr;
    Font shared;
    // Not known yet: the face stays ours.
    FT_Face face = testing::OpenTestFace(kDejaVuSans);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(FindOrReserveEmbeddedFont(Doc(), face, "DejaVuSans", nullptr, data.data(), data.size(), -1, first,
                                           shared));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsIndirect());
    EXPECT_EQ(first->Size(), 0u);
    EXPECT_TRUE(shared.IsEmpty());
    FT_Done_Face(face);

    // Known: the face is released here (the sanitizer sees a leak or a
    // double release otherwise), no font shares the empty dictionary yet.
    SDF::Obj* again = nullptr;
    EXPECT_TRUE(FindOrReserveEmbeddedFont(Doc(), testing::OpenTestFace(kDejaVuSans), "DejaVuSans", nullptr,
                                          data.data(), data.size(), -1, again, shared));
    EXPECT_EQ(again, first);
    EXPECT_TRUE(shared.IsEmpty());

    // Another document has its own table.
    auto other = NewDoc();
    face = testing::OpenTestFace(kDejaVuSans);
    SDF::Obj* in_other = nullptr;
    EXPECT_FALSE(FindOrReserveEmbeddedFont(*other, face, "DejaVuSans", nullptr, data.data(), data.size(), -1,
                                           in_other, shared));
    EXPECT_NE(in_other, first);
    FT_Done_Face(face);
}

TEST_F(AppearanceFonts, AMadeFontIsFoundWithItsSharedResource) {
    KZR_REQUIRE_FILE(kDejaVuSans);
    const std::vector<UInt8> data = testing::FileBytes(kDejaVuSans.c_str());
    const Font made = CreateCIDTrueTypeFont(Doc(), data.data(), data.size(), true, false, kCIDModeGlyphIndex);
    SDF::Obj* dict = nullptr;
    Font shared;
    EXPECT_TRUE(FindOrReserveEmbeddedFont(Doc(), testing::OpenTestFace(kDejaVuSans), "DejaVuSans", nullptr,
                                          data.data(), data.size(), kCIDModeGlyphIndex, dict, shared));
    EXPECT_EQ(dict, DictOf(made));
    EXPECT_EQ(shared.GetImpl(), made.GetImpl());
}

TEST_F(AppearanceFonts, FacesOfOneCollectionGetTheirOwnDictionaries) {
    KZR_REQUIRE_FILE(kMicroHeiCollection);
    const std::vector<UInt8> data = testing::FileBytes(kMicroHeiCollection.c_str());
    const UString key{StringRef(kMicroHeiCollection)};
    SDF::Obj* dicts[2] = {nullptr, nullptr};
    for (FT_Long index = 0; index < 2; ++index) {
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(testing::TestFreeType(), kMicroHeiCollection.c_str(), index, &face), 0);
        Font shared;
        EXPECT_FALSE(FindOrReserveEmbeddedFont(Doc(), face, FontNameOfFace(face), &key, nullptr, 0,
                                               static_cast<Int32>(index), dicts[index], shared));
        FT_Done_Face(face);
    }
    EXPECT_NE(dicts[0], dicts[1]);
}

}  // namespace
}  // namespace kzr::PDF::Fnt
