// The page model's fonts: registering leaves the PDF untouched, the one
// synthetic font, type codes and queries, the Unicode-to-code table's rule
// for conflicting codes, Type3 boxes, style keywords, widths through the
// toolkit font, and the lookup by name through the fontconfig provider (checked against
// the face fc-match picks).
#include "PageModel/VqnFont.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FontDocFixture.h"

#include <mutex>

#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQWrite.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using namespace kzr::PageModel;

// A one-page document; its cross-reference table is rebuilt on opening.
constexpr char kMinimalPdf[] =
    "%PDF-1.7\n1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
    "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
    "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>> endobj\n"
    "trailer <</Root 1 0 R/Size 4>>\n%%EOF\n";

// Each test starts with the one-page document freshly opened and reached through m_doc and Sdf().
// Written turns an object into text, so that tests can compare a dictionary before and after a
// call, and Type3Dict supplies a font dictionary that needs no font program.
class VqnFontTest : public PageModel::testing::FontDocFixture {
protected:
    void SetUp() override { Open(kMinimalPdf); }
    // The PDF syntax of an object.
    static std::string Written(SDF::Obj* obj) {
        Filters::MemoryFilter out(1024, false);
        {
            // The writer lives in an inner block and is flushed there, so that its bytes are in
            // the memory filter before the buffer is read below.
            Filters::FilterWriter writer(&out);
            obj->Resolve(true)->Write(writer, nullptr);
            writer.Flush();
        }
        // The length comes from Count, as the buffer has no end mark to rely on.
        return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
    }
    // The dictionary carries neither FontBBox nor Descent. A test adds the ones it wants before it
    // registers the font.
    SDF::Obj* Type3Dict() {
        SDF::Obj* d = SDF::SDFDoc::CreateIndirectDict(Sdf())->Resolve(true);
        d->Put(SDF::Name("Type"), new SDF::Name("Font"));
        d->Put(SDF::Name("Subtype"), new SDF::Name("Type3"));
        d->Put(SDF::Name("CharProcs"), new SDF::Dict());
        auto* matrix = new SDF::Array();
        // The matrix scales by a thousandth, so a box edge of 1000 glyph units is 1 unit of text
        // space.
        for (double v : {0.001, 0.0, 0.0, 0.001, 0.0, 0.0}) matrix->PushBack(new SDF::Number(v));
        d->Put(SDF::Name("FontMatrix"), matrix);
        return d;
    }
};

TEST_F(VqnFontTest, RegisteringLeavesTheFontDictionaryAsItWas) {
    PDF::Font helvetica = PDF::Font::Create(Sdf(), PDF::Font::e_helvetica);
    SDF::Obj* dict = helvetica.GetImpl()->GetSDFObj();
    const std::string before = Written(dict);
    // Guards the comparison below: two empty texts would be equal too and prove nothing.
    ASSERT_NE(before.find("/BaseFont"), std::string::npos) << before;
    VqnFont* font = zqDocFontForFont(&m_doc, helvetica);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(Written(dict), before);
    // The equal texts would let these keys pass if they had been there before registering, so
    // their absence is checked by itself.
    EXPECT_EQ(dict->FindObj(SDF::Name("KzrFont")), nullptr);
    EXPECT_EQ(dict->FindObj(SDF::Name("Name")), nullptr);
    // The mark and the name live in the font.
    EXPECT_TRUE(zqFontIsEngineFont(font));
    EXPECT_STREQ(font->registeredName, "Helvetica");
    // The same dictionary gives the same font.
    EXPECT_EQ(zqDocFontForDict(&m_doc, dict), font);
    EXPECT_EQ(zqDocFontForFont(&m_doc, helvetica), font);
    // ASSERT stops at the first wrong code instead of reporting up to 256 of them.
    for (std::uint32_t c = 0; c < 256; ++c) ASSERT_EQ(zqFontGetCodeClass(font, c), 2u);
    EXPECT_EQ(zqFontTypeCode(font), kVqnFontSimple);
    // This query takes the PDF font and tells Type1 apart, while the type code above takes the
    // model's font and says only that it is simple.
    EXPECT_EQ(zqFontGetType(helvetica), kZQFontType1);
}

TEST_F(VqnFontTest, OneSyntheticFontWithOneDictionary) {
    VqnFont* synthetic = zqDocSyntheticFont(&m_doc);
    ASSERT_NE(synthetic, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(zqDocSyntheticFont(&m_doc), synthetic);
    EXPECT_EQ(zqFontDict(synthetic), synthetic->syntheticDict);
    int count = 0;
    // Follows the document's chain of registered fonts. The six calls above must have linked a
    // single record, which equal pointers alone would not show.
    for (VqnFont* f = m_doc.fontChain; f; f = f->next) ++count;
    EXPECT_EQ(count, 1);

    SDF::Obj* dict = zqFontDict(synthetic);
    ASSERT_NE(dict, nullptr);
    EXPECT_STREQ(dict->FindObj(SDF::Name("BaseFont"))->GetName(), "EditControl");
    EXPECT_STREQ(dict->FindObj(SDF::Name("FontName"))->GetName(), "Morwen-Unifont");
    EXPECT_EQ(zqFontTypeCode(synthetic), kVqnFontSynthetic);
    // A code's width is 0 here, while the missing width and the default width are both 250, so
    // these queries can't stand in for one another.
    EXPECT_EQ(zqFontWidth(synthetic, 'A'), 0);
    EXPECT_EQ(zqFontMissingWidth(synthetic), 250);
    EXPECT_TRUE(zqFontIsSimple(synthetic));
    EXPECT_TRUE(zqFontIsEmbedded(synthetic));
    std::uint32_t code = 0;
    // The code is the Unicode value itself. 0x263A comes back unchanged although it needs more
    // than one byte and the font counts as simple.
    EXPECT_TRUE(zqFontCodeFor(synthetic, 0x263A, &code));
    EXPECT_EQ(code, 0x263Au);
    const VqnFontBox box = zqFontBBox(synthetic);
    EXPECT_EQ(box.x1, -150);
    EXPECT_EQ(box.y2, 850);
    EXPECT_EQ(zqFontGetDefaultWidth(synthetic), 250);
    EXPECT_FLOAT_EQ(zqFontGetMatrix(synthetic)[0], 0.001f);
}

// The control font's dictionary is no object of the user's file, with or
// without a catalog to keep engine data in, and outlives the clearing of
// the scratch dictionary after a write-back.
TEST_F(VqnFontTest, SyntheticDictionaryStaysOutOfTheFile) {
    // The trailer has no Root entry, so this document opens without a catalog.
    constexpr char kNoCatalog[] =
        "%PDF-1.7\n1 0 obj <</Type/Pages/Kids[]/Count 0>> endobj\ntrailer <</Size 2>>\n%%EOF\n";
    for (const char* pdf : {kMinimalPdf, kNoCatalog}) {
        SCOPED_TRACE(pdf == kMinimalPdf ? "with a catalog" : "without a catalog");
        // Takes down the document opened before: font chain, scratch and pool go while m_doc still
        // points to them, and only then is m_doc blanked for the next Open. Blanking it first
        // would lose the pointers.
        zqDocFreeFontChain(&m_doc, m_doc.fontChain);
        zqDocFreeScratch(&m_doc);
        vqnChainFree(m_doc.pool, __FILE__, __LINE__);
        m_doc = ZQDoc{};
        Open(pdf);
        // Counted before the synthetic font is asked for, so an object added on its behalf shows
        // as a larger number.
        const UInt32 objects = Sdf().XRefSize();
        VqnFont* synthetic = zqDocSyntheticFont(&m_doc);
        ASSERT_NE(synthetic, nullptr);
        SDF::Obj* dict = zqFontDict(synthetic);
        ASSERT_NE(dict, nullptr);
        EXPECT_EQ(dict->GetDoc(), nullptr);
        EXPECT_EQ(Sdf().XRefSize(), objects) << "no object was added to the document";
        // Asks for a scratch dictionary first, so that the drop on the next line has something to
        // clear.
        zqDocAnonDict(&m_doc);
        zqDocDropScratchWork(&m_doc);
        // Reads the pointer taken before the drop, and on the next line the one the font gives
        // now. Both must lead to a readable dictionary.
        ASSERT_NE(dict->FindObj(SDF::Name("BaseFont")), nullptr);
        EXPECT_STREQ(zqFontDict(synthetic)->FindObj(SDF::Name("BaseFont"))->GetName(), "EditControl");
    }
}

// Records keep what the scratch hands out (copied attribute dictionaries,
// interned names, numbers) for as long as the document lives, so a
// write-back in between must leave them readable.
TEST_F(VqnFontTest, WhatTheScratchHandsOutOutlivesAWriteBack) {
    SDF::Obj* dict = zqDocAnonDict(&m_doc);
    ASSERT_NE(dict, nullptr);
    // Gives the dictionary some content, so that the check after the drop reads a value and not
    // just a pointer.
    dict->Put(SDF::Name("Kept"), new SDF::Number(7));
    SDF::Obj* name = zqDocInternName(&m_doc, "Para1");
    ASSERT_NE(name, nullptr);
    SDF::Obj* number = zqDocAnonInt(&m_doc, 42);
    ASSERT_NE(number, nullptr);
    // Does the clearing that follows a write-back. The three pointers above were taken before it
    // and are read after it.
    zqDocDropScratchWork(&m_doc);
    EXPECT_EQ(dict->FindObj(SDF::Name("Kept"))->GetNumber(), 7);
    EXPECT_STREQ(name->GetName(), "Para1");
    EXPECT_EQ(number->GetNumber(), 42);
}

TEST_F(VqnFontTest, SimpleFontQueriesAndWidths) {
    VqnFont* font = zqDocFontForFont(&m_doc, PDF::Font::Create(Sdf(), PDF::Font::e_helvetica));
    ASSERT_NE(font, nullptr);
    int flag = 0;
    // Code 300 is beyond a simple font's 256 codes. The width is then 0 and the flag 1, which
    // tells this case from a glyph that really has no width.
    EXPECT_EQ(zqFontWidthOfCode(font, 300, &flag), 0);
    EXPECT_EQ(flag, 1);
    // The flag still holds 1 from the call above, so the 0 checked next shows that a successful
    // call resets it.
    EXPECT_FLOAT_EQ(zqFontWidthOfCode(font, 'A', &flag), 667);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(zqFontCodeForUnicode(font, 'A'), 'A');
    std::int32_t code = 0;
    EXPECT_TRUE(zqFontUnicodeRoundTrips(font, 'A', &code));
    EXPECT_EQ(code, 'A');
}

// The synthetic font serves only as a holder for the table. The unit stays 0x41 throughout the
// cases and the two codes compete for its one entry.
TEST_F(VqnFontTest, ConflictingCodesOfOneUnicodeValue) {
    VqnFont* font = zqDocSyntheticFont(&m_doc);
    struct Case {
        std::int32_t first, second, kept;
    } const cases[] = {
        {0x41, 0x61, 0x61},    // both up to 256: the later one
        {0x41, 0x141, 0x41},   // a code above 256 does not displace
        {0x41, 0x100, 0x100},  // 256 itself is not above
        {0x41, 0x41, 0x41},
    };
    for (const Case& c : cases) {
        // Empties the table, so that the code kept by the case before can't decide this one.
        zqFontLutFree(font);
        zqMappedUnicodeLutSet(font, 0x41, c.first);
        zqMappedUnicodeLutSet(font, 0x41, c.second);
        EXPECT_EQ(zqFontLutEntry(font, 0x41), c.kept) << c.second;
    }
    // Growth: below 256 to 256, else doubling past the unit.
    zqFontLutFree(font);
    zqMappedUnicodeLutSet(font, 5, 1);
    EXPECT_EQ(zqFontLutSize(font), 256);
    // 0x4E00 is 19968. Doubling from 256 passes 16384, which is still too small, and stops at
    // 32768, or 0x8000.
    zqMappedUnicodeLutSet(font, 0x4E00, 2);
    EXPECT_EQ(zqFontLutSize(font), 0x8000);
    // The entry made before the table grew must have been carried over.
    EXPECT_EQ(zqFontLutEntry(font, 5), 1);
    EXPECT_EQ(zqFontLutEntry(font, 0x4E00), 2);
    // A unit past the end of the table reads as 0, the same as a unit without a code.
    EXPECT_EQ(zqFontLutEntry(font, 0x9000), 0);
}

// With a FontBBox, a bottom above zero is replaced by -250, while -100 is kept. Without one, the
// box is 1000 high and hangs from the descent: -216 gives a top of 784, and a Descent of -300
// gives 700.
TEST_F(VqnFontTest, Type3Boxes) {
    struct Case {
        bool box;
        double y1;
        bool descent;
        VqnFontBox want;
    } const cases[] = {
        {true, 100, false, {0, -250, 1000, 900}},
        {true, -100, false, {0, -100, 1000, 900}},
        {false, 0, false, {0, -216, 1000, 784}},
        {false, 0, true, {0, -300, 1000, 700}},
    };
    for (const Case& c : cases) {
        // A new dictionary for each case: the same dictionary gives back the font registered for
        // it, so a shared one would bring the earlier case's font along.
        SDF::Obj* d = Type3Dict();
        if (c.box) {
            auto* box = new SDF::Array();
            for (double v : {0.0, c.y1, 1000.0, 900.0}) box->PushBack(new SDF::Number(v));
            d->Put(SDF::Name("FontBBox"), box);
        }
        if (c.descent) d->Put(SDF::Name("Descent"), new SDF::Number(-300));
        VqnFont* font = zqDocFontForDict(&m_doc, d);
        ASSERT_NE(font, nullptr);
        const VqnFontBox got = zqFontType3BBox(font);
        EXPECT_EQ(got.x1, c.want.x1);
        EXPECT_EQ(got.y1, c.want.y1);
        EXPECT_EQ(got.x2, c.want.x2);
        EXPECT_EQ(got.y2, c.want.y2);
        EXPECT_EQ(zqFontGetType(*font), kZQFontType3);
    }
}

// Parts of a name add up, even within one word: "Ultrablack" gives 0x200000 and 0x4000 together.
// Italic and Oblique share the bit 0x40.
TEST(VqnFontStyleTest, KeywordsOfANameGiveTheirBits) {
    struct Case {
        const char* name;
        std::uint32_t bits;
    } const cases[] = {
        {"Arial Bold Italic", 0x200 | 0x40},
        {"DejaVuSansMono", 0x1},
        {"NotoSerif-Light", 0x2 | 0x800},
        {"Helvetica-Oblique", 0x40},
        {"Ultrablack", 0x200000 | 0x4000},
        {"SemiCondensed", 0x100000 | 0x10},
        {"Plain", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(zqFontNameStyleFlags(c.name), c.bits) << c.name;
    // A null name is accepted and has no style.
    EXPECT_EQ(zqFontNameStyleFlags(nullptr), 0u);
}

// The lookup by name embeds the face fc-match picks for the name and style.
TEST_F(VqnFontTest, LookupByNameFindsTheSystemFont) {
    KZR_REQUIRE_TOOL("fc-match");
    // The setup is started and then waited for, so that the lookups below don't run before
    // fontconfig is ready.
    ASSERT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(WaitForFontConfig());
    zqFontProvidersFree();
    // Fontconfig is ready by now, so the null result comes from the empty list alone. A lookup
    // does not refill a list emptied this way.
    EXPECT_EQ(zqFindFontByName(&m_doc, "DejaVuSans", 0, 0, "Hello", nullptr), nullptr)
        << "an emptied provider list finds nothing";
    ASSERT_EQ(zqFontProvidersInstall(), 0);
    ASSERT_EQ(zqFontProviders().size(), 1u);
    ASSERT_EQ(zqFontProvidersInstall(), 0);
    EXPECT_EQ(zqFontProviders().size(), 1u) << "installed once";
    // Boldness is asked for through the argument, but italics through the name. The pattern says
    // the same in fc-match's own syntax.
    struct Case {
        const char* name;
        int bold;
        const char* pattern;
    } const cases[] = {
        {"DejaVuSans", 0, "DejaVu Sans"},
        {"DejaVuSans", 1, "DejaVu Sans:bold"},
        {"DejaVuSerif-Italic", 0, "DejaVu Serif:italic"},
    };
    for (const Case& c : cases) {
        const support::CommandResult r = support::RunCommand({"fc-match", "-f", "%{postscriptname}", c.pattern});
        // fc-match answers with some other face when the family is absent, so a status of 0
        // doesn't prove that DejaVu is installed. The name has to be looked at as well.
        if (r.status != 0 || r.output.find("DejaVu") == std::string::npos) KZR_SKIP_MISSING("the DejaVu fonts");
        VqnFont* found = zqFindFontByName(&m_doc, c.name, c.bold, 0, "Hello", nullptr);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(zqFontGetType(*found), kZQFontCIDTrueType);
        // An embedded subset has a tag before its name, which fc-match's answer lacks, so the tag
        // is skipped.
        EXPECT_EQ(std::string(vqnSkipSubsetTag(found->GetName())), r.output) << c.pattern;
        EXPECT_GT(zqFontCodeForUnicode(found, 'H'), 0);
        // Counted after the first lookup has embedded the font, so the repeated lookup must leave
        // the number as it is.
        const std::uint32_t objects = Sdf().XRefSize();
        EXPECT_EQ(zqFindFontByName(&m_doc, c.name, c.bold, 0, "Hello", nullptr), found) << "found again";
        EXPECT_EQ(Sdf().XRefSize(), objects) << "a second lookup embeds nothing more";
    }
    // A PDF font asks for its own substitute; a face without TrueType
    // outlines gives way to the generic family's.
    VqnFont* helvetica = zqDocFontForFont(&m_doc, PDF::Font::Create(Sdf(), PDF::Font::e_helvetica));
    // The name is null, so the font passed last decides what is looked for.
    VqnFont* substitute = zqFindFontByName(&m_doc, nullptr, 0, 0, "Hello", helvetica);
    ASSERT_NE(substitute, nullptr);
    support::CommandResult helv =
        support::RunCommand({"fc-match", "-f", "%{fontformat} %{postscriptname}", "Helvetica"});
    // Follows the same two steps as the lookup: Helvetica's face if it is TrueType, else the one
    // for sans-serif. An rfind from position 0 that returns 0 means "starts with".
    if (helv.output.rfind("TrueType ", 0) != 0)
        helv = support::RunCommand({"fc-match", "-f", "%{fontformat} %{postscriptname}", "sans-serif"});
    ASSERT_EQ(helv.output.rfind("TrueType ", 0), 0u) << helv.output;
    // "TrueType " has 9 characters, and the font's name starts after them.
    EXPECT_EQ(std::string(vqnSkipSubsetTag(substitute->GetName())), helv.output.substr(9));
    EXPECT_EQ(zqFontGetType(*substitute), kZQFontCIDTrueType);
    // A restarted toolkit has a new FreeType library: the provider follows it.
    FT::ReleaseFreeTypeLibrary();
    FT::CreateFreeTypeLibrary(UString(), nullptr);
    VqnFont* again = zqFindFontByName(&m_doc, "DejaVuSans", 0, 0, "Hello", nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(zqFontProviders().size(), 1u);
    zqFontProvidersFree();
    EXPECT_TRUE(zqFontProviders().empty());
    // The provider list and the fontconfig state don't belong to the document, so the test clears
    // both for the tests that come after it.
    ResetFontConfigState();
}

// The engine's termination releases the provider a lookup installed; the next
// engine's first lookup installs it again.
TEST_F(VqnFontTest, TermReleasesTheProviders) {
    KZR_REQUIRE_TOOL("fc-match");
    ASSERT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(WaitForFontConfig());
    const support::CommandResult r = support::RunCommand({"fc-match", "-f", "%{postscriptname}", "DejaVu Sans"});
    if (r.status != 0 || r.output.find("DejaVu") == std::string::npos) KZR_SKIP_MISSING("the DejaVu fonts");
    // The second round shows that an engine started again can install the provider once more. No
    // round calls the install itself; the lookup does it.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(zqFontProviders().empty()) << round;
        ASSERT_NE(zqFindFontByName(&m_doc, "DejaVuSans", 0, 0, "Hello", nullptr), nullptr) << round;
        EXPECT_EQ(zqFontProviders().size(), 1u) << round;
        // The fonts of the document are released before the engine is terminated, and the engine
        // is started again for the next round.
        zqDocFreeFontChain(&m_doc, m_doc.fontChain);
        zqdTerm();
        EXPECT_TRUE(zqFontProviders().empty()) << "released by the termination, round " << round;
        ASSERT_EQ(zqdInit(), 0);
    }
    ResetFontConfigState();
}

}  // namespace
}  // namespace kzr::PDF
