// The standard-14 substitution: the rules that pick a standard font for a
// request, the source that draws with the built-in programs, the provider of
// the standard faces by name, and the standard metrics of fonts without any
// substitute. Faces and glyphs are checked against FreeType reading the URW
// programs the built-in document was made from.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/FontSubstBase14.h"
#include "PDF/Font/FontUtil.h"
#include "PDF/Font/GlyphNames.h"
#include "SDF/Obj.h"
#include "SubstTestSupport.h"
#include "Support/Command.h"

namespace kzr::PDF {
namespace {

using testing::Codepoints;
using testing::RequestFor;

constexpr UInt16 kBold = StyleBits::kBold;
constexpr UInt16 kItalic = StyleBits::kItalic;

struct RuleCase {
    const char* family;
    UInt16 style;
    Int32 exact;
    Int32 similar;
};

// The exact rule knows the three standard families by name only; the
// similar rule also by the words of look-alike families.
const RuleCase kRuleCases[] = {
    {"Times", 0, 0, 0},
    {"times roman", kBold, 1, 1},
    {"Times New Roman", 0, 14, 0},  // no standard name, but Times-like
    {"Helvetica", kItalic, 6, 6},
    {"Helvetica", 8, 4, 4},  // weight index 8 (900) lacks a bit of 6: not bold here
    {"Helvetica", 7 | kItalic, 7, 7},
    {"COURIER", kBold | kItalic, 11, 11},
    {"Courier New", 0, 8, 8},
    {"Arial", kBold, 14, 5},
    {"Arial Narrow", 0, 14, 4},
    {"Georgia", 0, 14, 0},
    {"Georgia Pro", 0, 14, 14},  // georgia only as the whole name
    {"Calibri", 0, 14, 4},
    {"Akzidenz-Grotesk", 0, 14, 4},
    {"PT Sans Serif", 0, 14, 4},  // "serif" but also "sans serif"
    {"DejaVu Serif", 0, 14, 0},
    {"DejaVu Sans", 0, 14, 4},  // ends with " sans"
    {"Sans-Serif", 0, 14, 0},   // "serif" without "sans serif"
    {"Palatino", 0, 14, 0},  // contains "alatino"
    {"Optima", 0, 14, 14},
    {"", 0, 14, 14},
    {"\xC3" "Arial", 0, 14, 4},  // no UTF-8: judged by its ASCII letters
};

TEST(Base14Rules, StandardIndexOfARequest) {
    for (const RuleCase& c : kRuleCases) {
        const FontRequest request = RequestFor(c.family, c.style);
        EXPECT_EQ(GetStandardFontIndex(request), c.exact) << c.family << " " << c.style;
        EXPECT_EQ(GetSimilarStandardFontIndex(request), c.similar) << c.family << " " << c.style;
    }
    EXPECT_EQ(GetHelveticaIndex(RequestFor("x")), 4);
    EXPECT_EQ(GetHelveticaIndex(RequestFor("x", kBold | kItalic)), 7);
}

class Base14Source : public testing::SubstEnvironment {};

struct StandardProgram {
    Int32 index;
    const char* name;
    const char* urw;
};

const StandardProgram kTextFonts[] = {
    {0, "Times-Roman", "NimbusRoman-Regular"},    {1, "Times-Bold", "NimbusRoman-Bold"},
    {2, "Times-Italic", "NimbusRoman-Italic"},     {3, "Times-BoldItalic", "NimbusRoman-BoldItalic"},
    {4, "Helvetica", "NimbusSans-Regular"},        {5, "Helvetica-Bold", "NimbusSans-Bold"},
    {6, "Helvetica-Oblique", "NimbusSans-Italic"}, {7, "Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
    {8, "Courier", "NimbusMonoPS-Regular"},        {9, "Courier-Bold", "NimbusMonoPS-Bold"},
    {10, "Courier-Oblique", "NimbusMonoPS-Italic"}, {11, "Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
};

// The code points of the standard coverage below U+0180 and a few beyond.
std::vector<UInt32> SampleCodepoints() {
    std::vector<UInt32> cps;
    for (UInt32 c = 0x21; c < 0x7F; ++c) cps.push_back(c);
    for (UInt32 c : {0xC4u, 0xE9u, 0xFFu, 0x141u, 0x152u, 0x17Du, 0x2013u, 0x201Cu, 0x20ACu, 0x2122u, 0xFB01u})
        cps.push_back(c);
    return cps;
}

TEST_F(Base14Source, EachStandardTextFontDrawsAsFreeTypeReadsItsUrwProgram) {
    for (const StandardProgram& p : kTextFonts) {
        const std::string path = testing::kUrwType1 + p.urw + ".t1";
        KZR_REQUIRE_FILE(path);
        const testing::ReferenceFace reference(path);
        ASSERT_NE(reference.Get(), nullptr) << path;
        // The request names the standard font by family and style.
        const std::string family = std::string(p.name).substr(0, std::string(p.name).find('-'));
        const UInt16 style = static_cast<UInt16>((p.index % 4 & 1 ? kBold : 0) | (p.index % 4 & 2 ? kItalic : 0));
        FontSubstBase14 source(RequestFor(family.c_str(), style), nullptr);
        ASSERT_TRUE(source.FindSubstitute(nullptr, 0, false)) << p.name;
        EXPECT_EQ(source.GetLoadedIndex(), p.index);
        EXPECT_STREQ(source.GetSubstFontName().c_str(), p.name);
        const FT::FreeTypeFacePtr face = source.GetActiveFace();
        ASSERT_TRUE(face);
        EXPECT_EQ(face->GetFamilyName(), StringRef(reference.Get()->family_name)) << p.name;
        EXPECT_EQ(face->GetStyleName(), StringRef(reference.Get()->style_name)) << p.name;
        EXPECT_EQ(source.GetUnitsPerEm(), 1000u);
        for (UInt32 cp : SampleCodepoints()) {
            Int32 width = -7;
            ASSERT_TRUE(source.GetGlyphWidth(cp, false, width)) << p.name << " U+" << std::hex << cp;
            EXPECT_EQ(width, reference.Width(cp)) << p.name << " U+" << std::hex << cp;
            std::vector<UInt8> ops;
            std::vector<double> points;
            ASSERT_TRUE(source.GetGlyphPath(cp, 0, ops, points, false, 10000)) << p.name << " U+" << std::hex << cp;
            EXPECT_EQ(points, reference.OutlinePoints(cp)) << p.name << " U+" << std::hex << cp;
        }
    }
}

TEST_F(Base14Source, HelveticaBoldRequestsAreServedByNimbusSansBold) {
    const std::string path = testing::kUrwType1 + "NimbusSans-Bold.t1";
    KZR_REQUIRE_FILE(path);
    const testing::ReferenceFace reference(path);
    FontSubstBase14 source(RequestFor("Helvetica", kBold), nullptr);
    const std::vector<UInt32> text = Codepoints("Bold text");
    ASSERT_TRUE(source.FindSubstitute(text.data(), static_cast<UInt32>(text.size()), false));
    const FT::FreeTypeFacePtr face = source.GetActiveFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetFamilyName(), StringRef(reference.Get()->family_name));
    EXPECT_EQ(face->GetStyleName(), StringRef(reference.Get()->style_name));
    // The program handed out is one FreeType reads as that face.
    Filters::FilterPtr data = source.GetFontData();
    ASSERT_TRUE(data);
    std::vector<unsigned char> bytes(face->GetFontDataLength());
    Filters::FilterReader reader(data.get());
    ASSERT_EQ(reader.Read(bytes.data(), bytes.size()), bytes.size());
    FT_Face reread = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(testing::TestFreeType(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &reread), 0);
    EXPECT_STREQ(reread->family_name, reference.Get()->family_name);
    EXPECT_STREQ(reread->style_name, reference.Get()->style_name);
    FT_Done_Face(reread);
}

TEST_F(Base14Source, LookUpsByFamilyAndText) {
    // A look-alike family is served only with text to judge by.
    FontSubstBase14 arial(RequestFor("Arial"), nullptr);
    EXPECT_FALSE(arial.FindSubstitute(nullptr, 0, false));
    const std::vector<UInt32> abc = Codepoints("abc");
    ASSERT_TRUE(arial.FindSubstitute(abc.data(), 3, false));
    EXPECT_EQ(arial.GetLoadedIndex(), 4);
    EXPECT_STREQ(arial.GetSubstFontName().c_str(), "Helvetica");

    // Latin text loads Times-Bold; Cyrillic text is beyond the standard
    // repertoire.
    FontSubstBase14 times(RequestFor("Times Roman", kBold), nullptr);
    std::vector<UInt32> latin;
    for (UInt32 c = 0x20; c < 0x7F; ++c) latin.push_back(c);
    ASSERT_TRUE(times.FindSubstitute(latin.data(), static_cast<UInt32>(latin.size()), false));
    EXPECT_EQ(times.GetLoadedIndex(), 1);
    EXPECT_STREQ(times.GetSubstFontName().c_str(), "Times-Bold");
    const UInt32 zhe = 0x416;
    EXPECT_FALSE(times.FindSubstitute(&zhe, 1, false));
    EXPECT_TRUE(times.PrepareToRenderText(latin.data(), static_cast<UInt32>(latin.size())));
    EXPECT_TRUE(times.PrepareToRenderText(nullptr, 0));
    EXPECT_FALSE(times.PrepareToRenderText(&zhe, 1));

    // Never the requested font itself.
    FontSubstBase14 helvetica(RequestFor("Helvetica"), nullptr);
    EXPECT_FALSE(helvetica.FindSubstitute(abc.data(), 3, true));
    EXPECT_FALSE(helvetica.FindSubstitute(nullptr, 0, true));
    EXPECT_EQ(helvetica.GetActiveFace(), nullptr);

    // A family of no standard look answers with the Helvetica of its style.
    FontSubstBase14 other(RequestFor("Frutiger", kBold), nullptr);
    EXPECT_FALSE(other.FindSubstitute(abc.data(), 3, false));
    EXPECT_STREQ(other.GetSubstFontName().c_str(), "Helvetica-Bold");
    Int32 width = 0;
    EXPECT_TRUE(other.GetGlyphWidth('a', false, width));
    EXPECT_EQ(other.GetLoadedIndex(), 5);
}

TEST_F(Base14Source, TheChangeNumberCountsFaceLoadsOnly) {
    FontSubstBase14 source(RequestFor("Courier"), nullptr);
    EXPECT_EQ(source.GetSubstIDNumber(), 0u);
    ASSERT_TRUE(source.FindSubstitute(nullptr, 0, false));
    EXPECT_EQ(source.GetSubstIDNumber(), 1u);
    const FT::FreeTypeFacePtr first = source.GetActiveFace();
    // The loaded index costs nothing again.
    Int32 width = 0;
    ASSERT_TRUE(source.GetGlyphWidth('x', false, width));
    ASSERT_TRUE(source.FindSubstitute(nullptr, 0, false));
    EXPECT_EQ(source.GetSubstIDNumber(), 1u);
    EXPECT_EQ(source.GetActiveFace(), first);
}

TEST_F(Base14Source, GlyphIdsAndMissingGlyphs) {
    FontSubstBase14 source(RequestFor("Helvetica"), nullptr);
    ASSERT_TRUE(source.FindSubstitute(nullptr, 0, false));
    Int32 width = -1;
    // The face is no program of the font's own: its glyph ids mean nothing.
    EXPECT_FALSE(source.GetGlyphWidth(36, true, width));
    EXPECT_FALSE(source.GetGlyphWidth(0, false, width));
    EXPECT_FALSE(source.GetGlyphWidth(0x4E00, false, width));
    EXPECT_EQ(width, -1);
    std::vector<UInt8> ops;
    std::vector<double> points;
    EXPECT_FALSE(source.GetGlyphPath(0x4E00, 0, ops, points, false, 1000));
    EXPECT_TRUE(ops.empty());
    EXPECT_TRUE(points.empty());
}

// LoadFace reloads only for another index, and tells a missing program
// from a loaded one.
TEST_F(Base14Source, LoadFaceLoadsOnlyAnotherIndex) {
    FontSubstBase14 source(RequestFor("Courier"), nullptr);
    ASSERT_TRUE(source.LoadFace(9));
    const FT::FreeTypeFacePtr bold = source.GetActiveFace();
    ASSERT_NE(bold, nullptr);
    EXPECT_STREQ(bold->GetFTFace()->family_name, "Nimbus Mono PS");
    EXPECT_EQ(source.GetSubstIDNumber(), 1u);
    EXPECT_TRUE(source.LoadFace(9));
    EXPECT_EQ(source.GetSubstIDNumber(), 1u);
    EXPECT_EQ(source.GetActiveFace(), bold);
    // No standard font: the face goes, and asking again is answered at once.
    for (const Int32 index : {14, -1}) {
        ASSERT_TRUE(source.LoadFace(9));
        const UInt32 before = source.GetSubstIDNumber();
        EXPECT_FALSE(source.LoadFace(index)) << index;
        EXPECT_EQ(source.GetActiveFace(), nullptr) << index;
        EXPECT_EQ(source.GetLoadedIndex(), index);
        EXPECT_FALSE(source.LoadFace(index)) << index;
        EXPECT_EQ(source.GetSubstIDNumber(), before + 1) << index;
    }
}

// An offered face stands in for the first load of its index only, and that
// load still counts; another index, or a later load, opens its own face.
TEST_F(Base14Source, AnOfferedFaceServesTheFirstLoadOfItsIndex) {
    FontSubstBase14 holder(RequestFor("Helvetica"), nullptr);
    ASSERT_TRUE(holder.LoadFace(4));
    const FT::FreeTypeFacePtr helvetica = holder.GetActiveFace();
    ASSERT_NE(helvetica, nullptr);

    FontSubstBase14 same(RequestFor("Helvetica"), nullptr);
    same.OfferFaceOf(holder);
    ASSERT_TRUE(same.FindSubstitute(nullptr, 0, false));
    EXPECT_EQ(same.GetActiveFace(), helvetica);
    EXPECT_EQ(same.GetSubstIDNumber(), 1u);
    Int32 shared_width = 0, own_width = 0;
    ASSERT_TRUE(same.GetGlyphWidth('W', false, shared_width));
    ASSERT_TRUE(holder.GetGlyphWidth('W', false, own_width));
    EXPECT_EQ(shared_width, own_width);
    // Used up: back at index 4 after another, the face is a new one.
    ASSERT_TRUE(same.LoadFace(8));
    ASSERT_TRUE(same.LoadFace(4));
    EXPECT_NE(same.GetActiveFace(), helvetica);
    EXPECT_EQ(same.GetSubstIDNumber(), 3u);

    FontSubstBase14 other(RequestFor("Courier"), nullptr);
    other.OfferFaceOf(holder);
    ASSERT_TRUE(other.FindSubstitute(nullptr, 0, false));
    ASSERT_NE(other.GetActiveFace(), nullptr);
    EXPECT_NE(other.GetActiveFace(), helvetica);
    EXPECT_STREQ(other.GetActiveFace()->GetFTFace()->family_name, "Nimbus Mono PS");
    ASSERT_TRUE(other.LoadFace(4));
    EXPECT_NE(other.GetActiveFace(), helvetica) << "the offer went with the first load";

    // Nothing held, nothing offered.
    FontSubstBase14 empty(RequestFor("Helvetica"), nullptr);
    FontSubstBase14 taker(RequestFor("Helvetica"), nullptr);
    taker.OfferFaceOf(empty);
    ASSERT_TRUE(taker.FindSubstitute(nullptr, 0, false));
    EXPECT_NE(taker.GetActiveFace(), nullptr);
    EXPECT_NE(taker.GetActiveFace(), helvetica);
}

TEST_F(Base14Source, LoadFaceForStyleFallsBackToHelveticaByStyle) {
    struct Case {
        const char* family;
        UInt16 style;
        Int32 index;
    };
    const Case cases[] = {
        {"Courier", kBold | kItalic, 11},
        {"Times", kItalic, 2},
        {"Optima", kBold, 5},  // no standard name: Helvetica by style
        {"Optima", kBold | kItalic, 7},
        {"Optima", 0, 4},
    };
    for (const Case& c : cases) {
        FontSubstBase14 source(RequestFor(c.family, c.style), nullptr);
        ASSERT_TRUE(source.LoadFaceForStyle()) << c.family;
        EXPECT_EQ(source.GetLoadedIndex(), c.index) << c.family;
        const UInt32 loads = source.GetSubstIDNumber();
        EXPECT_TRUE(source.LoadFaceForStyle());
        EXPECT_EQ(source.GetSubstIDNumber(), loads) << c.family;
    }
}

// The faces the source picks by family, style and text are those fontconfig
// gives for the standard family and style.
TEST_F(Base14Source, ChosenFacesAgreeWithFontconfig) {
    if (!support::HaveTool("fc-match")) KZR_SKIP_MISSING("fc-match (fontconfig)");
    struct Case {
        const char* family;
        UInt16 style;
        const char* query;
    };
    const Case cases[] = {
        {"Helvetica", 0, "Helvetica"},
        {"Arial", kBold, "Helvetica:bold"},
        {"Calibri", kItalic, "Helvetica:italic"},
        {"Times New Roman", kBold | kItalic, "Times:bold:italic"},
        {"Georgia", 0, "Times"},
        {"courier new", kItalic, "Courier:italic"},
    };
    std::vector<UInt32> text = Codepoints("Fa");
    text.push_back(0xE7);  // within the standard repertoire
    for (const Case& c : cases) {
        FontSubstBase14 source(RequestFor(c.family, c.style), nullptr);
        ASSERT_TRUE(source.FindSubstitute(text.data(), static_cast<UInt32>(text.size()), false)) << c.family;
        const FT::FreeTypeFacePtr face = source.GetActiveFace();
        ASSERT_NE(face, nullptr);
        const std::string ours = std::string(face->GetFTFace()->family_name) + "|" + face->GetFTFace()->style_name;
        const support::CommandResult ref =
            support::RunCommand({"fc-match", "-f", "%{family[0]}|%{style[0]}", c.query});
        ASSERT_TRUE(ref.ran && ref.status == 0) << c.query;
        EXPECT_EQ(ours, ref.output) << c.family << " (fc-match " << c.query << ")";
    }
}

// Without initialisation there are no built-in programs: the source serves
// nothing and says so.
TEST(Base14Uninitialised, NoProgramsNoFaces) {
    FT::ReleaseFreeTypeLibrary();
    EXPECT_EQ(GetBuiltinStandardFont(4), nullptr);
    FontSubstBase14 source(RequestFor("Helvetica"), nullptr);
    EXPECT_FALSE(source.FindSubstitute(nullptr, 0, false));
    Int32 width = 0;
    EXPECT_FALSE(source.GetGlyphWidth('a', false, width));
    EXPECT_EQ(source.GetFontData(), nullptr);
    EXPECT_FALSE(source.InitFontDescriptor(nullptr));
}

TEST_F(Base14Source, BuiltinProgramsOnlyForTheFourteenIndexes) {
    EXPECT_EQ(GetBuiltinStandardFont(-1), nullptr);
    EXPECT_EQ(GetBuiltinStandardFont(14), nullptr);
    for (Int32 i = 0; i < 14; ++i) {
        const auto program = GetBuiltinStandardFont(i);
        ASSERT_TRUE(program) << i;
        ASSERT_TRUE(program->data) << i;
        EXPECT_GT(program->data->GetCapacity(), 10000u) << i;
        EXPECT_EQ(program->units_per_em, 1000u) << i;
        EXPECT_EQ(GetBuiltinStandardFont(i), program) << "kept, not read again";
    }
}

// Base14FontProvider ---------------------------------------------------------------

struct ProviderCase {
    const char* family;
    UInt16 style;
    const char* face_family;  // null: no face
    const char* face_style;
};

const ProviderCase kProviderCases[] = {
    {"Times", 0, "Nimbus Roman", "Regular"},
    {"Times-Roman", kBold | kItalic, "Nimbus Roman", "Bold Italic"},
    {"Helv", kItalic, "Nimbus Sans", "Italic"},
    {"Helvetica", 8, "Nimbus Sans", "Bold"},  // weight 900 is bold by the request's own test
    {"Courier", kBold, "Nimbus Mono PS", "Bold"},
    {"Symbol", 0, "Standard Symbols PS", "Regular"},
    {"Symbol", kBold, nullptr, nullptr},
    {"helvetica", 0, nullptr, nullptr},  // byte for byte
    {"Arial", 0, nullptr, nullptr},
};

TEST_F(Base14Source, ProviderFindsStandardFacesByExactName) {
    Fnt::Base14FontProvider provider(FT::GetFreeTypeLibrary().get());
    for (const ProviderCase& c : kProviderCases) {
        const FT::FreeTypeFacePtr face = provider.FindFont(RequestFor(c.family, c.style), 12 * 64, 300);
        if (!c.face_family) {
            EXPECT_EQ(face, nullptr) << c.family << " " << c.style;
            continue;
        }
        ASSERT_TRUE(face) << c.family << " " << c.style;
        EXPECT_EQ(face->GetFamilyName(), StringRef(c.face_family)) << c.family;
        EXPECT_EQ(face->GetStyleName(), StringRef(c.face_style)) << c.family;
        // Whatever size is asked, faces are made for measuring.
        EXPECT_TRUE(face->MatchesSizeKey(FT::kMeasuringSizeKey));
    }
    // One face per standard font, tested for the code points each time.
    FontRequest courier = RequestFor("Courier");
    const FT::FreeTypeFacePtr once = provider.FindFont(courier, 0, 0);
    EXPECT_EQ(provider.FindFont(courier, 0, 0), once);
    const UInt32 han = 0x4E00;
    courier.AddCodepoints(&han, 1);
    EXPECT_EQ(provider.FindFont(courier, 0, 0), nullptr);
}

// Standard metrics of fonts without substitute ---------------------------------------

class StandardFallback : public testing::SubstEnvironment {
protected:
    // A font that fell back on standard font `index`.
    std::unique_ptr<testing::SubstFont> FontWithFallback(Int32 index) {
        auto font = std::make_unique<testing::SubstFont>(testing::NewFontDict(m_doc, "Unknown"));
        font->SetFallbackForTest(index);
        return font;
    }
    SDF::SDFDoc m_doc;
};

TEST_F(StandardFallback, DescriptorFromTheStandardMetrics) {
    struct Case {
        Int32 index;
        Int32 flags;
    } cases[] = {{0, 4}, {4, 4}, {6, 68}, {8, 7}, {10, 71}, {11, 4}};
    for (const Case& c : cases) {
        auto font = FontWithFallback(c.index);
        SDF::Obj* d = font->InitSubstFontDescriptor();
        ASSERT_TRUE(d && d->IsDict());
        // Put into the font dictionary as an indirect object of its document.
        EXPECT_EQ(font->GetSDFObj()->FindObj(SDF::Name("FontDescriptor")), d);
        const Fnt::StandardFontRecord record = Fnt::FontUtil::GetBase14Font(c.index);
        auto number = [d](const char* key) { return d->FindObj(SDF::Name(key))->GetNumber(); };
        EXPECT_STREQ(d->FindObj(SDF::Name("FontName"))->GetName(), record.m_name);
        EXPECT_EQ(number("Flags"), c.flags) << record.m_name;
        EXPECT_EQ(number("Ascent"), record.m_ascent);
        EXPECT_EQ(number("CapHeight"), record.m_ascent);
        EXPECT_EQ(number("Descent"), record.m_descent);
        EXPECT_EQ(d->FindObj(SDF::Name("FontBBox"))->GetAt(2)->GetNumber(), record.m_bbox[2]);
        UInt16 l = 0, x = 0;
        ASSERT_TRUE(Fnt::LookupBuiltInWidth(record.m_widths, "l", l));
        ASSERT_TRUE(Fnt::LookupBuiltInWidth(record.m_widths, "X", x));
        EXPECT_EQ(number("StemV"), l);
        EXPECT_EQ(number("AvgWidth"), x);
        EXPECT_EQ(number("MaxWidth"), x);
    }
}

TEST_F(StandardFallback, ADescriptorOfTheDocumentWithItsBoxStays) {
    auto font = std::make_unique<testing::SubstFont>(testing::NewFontDict(m_doc, "Unknown"));
    SDF::Obj* own = SDF::SDFDoc::CreateIndirectDict(m_doc);
    SDF::PutName(*own, "FontName", "Unknown");
    SDF::PutRect(*own, "FontBBox", 0, -200, 1000, 800);
    font->GetSDFObj()->Put(SDF::Name("FontDescriptor"), own);
    font->ReadFontDescriptor();
    EXPECT_EQ(font->InitSubstFontDescriptor(), own);
    EXPECT_STREQ(own->FindObj(SDF::Name("FontName"))->GetName(), "Unknown");
    EXPECT_EQ(own->FindObj(SDF::Name("Flags")), nullptr);
}

TEST_F(StandardFallback, WidthsByGlyphNameAndTheirDefault) {
    auto helvetica = FontWithFallback(4);
    EXPECT_EQ(helvetica->GetSubstGlyphWidth('A'), 667);
    EXPECT_EQ(helvetica->GetSubstGlyphWidth(0x20AC), 556);
    // No glyph name in the standard list, or none in the font.
    EXPECT_EQ(Fnt::GetStandardGlyphName(0x0378), nullptr);
    EXPECT_EQ(helvetica->GetSubstGlyphWidth(0x0378), 1000);
    EXPECT_EQ(helvetica->GetSubstGlyphWidth(0x4E00), 1000);
    EXPECT_EQ(helvetica->GetSubstGlyphWidth(0x1F600), 1000);
    auto courier = FontWithFallback(8);
    EXPECT_EQ(courier->GetSubstGlyphWidth('i'), 600);
}

TEST_F(StandardFallback, AConfiguredFaceGivesTheMetrics) {
    KZR_REQUIRE_FILE(testing::kLiberationSans);
    const testing::ReferenceFace reference(testing::kLiberationSans);
    ASSERT_TRUE(AddSubstituteFaces("SubstTestConfiguredXYZ", testing::kLiberationSans));
    testing::SubstFont font(testing::NewFontDict(m_doc, "SubstTestConfiguredXYZ"));
    EXPECT_EQ(font.GetSubstGlyphWidth('W'), reference.Width('W'));
    EXPECT_EQ(font.GetSubstKind(), 1);
    EXPECT_EQ(font.GetSubstGlyphWidth(0x4E00), 1000);
    SDF::Obj* d = font.InitSubstFontDescriptor();
    ASSERT_TRUE(d && d->IsDict());
    EXPECT_EQ(font.GetSDFObj()->FindObj(SDF::Name("FontDescriptor")), d);
    EXPECT_STREQ(d->FindObj(SDF::Name("FontName"))->GetName(), "LiberationSans");
    const double max_width = d->FindObj(SDF::Name("MaxWidth"))->GetNumber();
    EXPECT_EQ(max_width, std::nearbyint(reference.Get()->max_advance_width * 1000.0 / reference.Get()->units_per_EM));
    EXPECT_EQ(font.GetSDFObj()->FindObj(SDF::Name("DW"))->GetNumber(), max_width);
}

TEST(StandardFallbackUninitialised, MetricsNeedTheWidthTables) {
    SDF::SDFDoc doc;
    testing::SubstFont font(testing::NewFontDict(doc, "Unknown"));
    font.SetFallbackForTest(4);
    try {
        font.GetSubstGlyphWidth('a');
        FAIL() << "no error";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Norvance is not initialized");
        EXPECT_STREQ(e.GetConditionalExpression(), "std_font->widths != 0");
    }
    EXPECT_THROW(font.InitSubstFontDescriptor(), Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF
