// The substitution sources over one FreeType face: the plain adaptor, the
// provider adaptor and the web-font source. Widths, outlines and metrics are
// checked against FreeType reading the same installed font files.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Font/FontSubstPlugins.h"
#include "SDF/Dict.h"
#include "SDF/DocFontDescriptor.h"
#include "SDF/Obj.h"
#include "SubstTestSupport.h"

namespace kzr::PDF {
namespace {

using testing::ProviderSource;
using testing::ReferenceFace;
using testing::RequestFor;

// Runs glyph sources over installed font files and compares their answers with a second reading of
// the same file. FontSubstFreetypeAdaptor is usually handed its face when made, so its tests look
// at what it answers from that face. ProviderSource starts without one and gets it from
// FindSubstitute, so its tests follow the order of look-ups, the code points gathered on the way
// and the number that tells one face from the next. The descriptor tests add a document, since a
// font without its own usable descriptor has it kept there.
class SubstPlugins : public testing::SubstEnvironment {};

TEST_F(SubstPlugins, WidthsAndOutlinesOfA2048UnitFaceAreInThousandths) {
    KZR_REQUIRE_FILE(testing::kLiberationSans);
    const ReferenceFace reference(testing::kLiberationSans);
    // A 1000-unit face would pass even if nothing were scaled. With 2048 units a design coordinate
    // of 1024 has to come out as 500.
    ASSERT_EQ(reference.Get()->units_per_EM, 2048);
    FontSubstFreetypeAdaptor source(testing::OpenFileFace(testing::kLiberationSans), RequestFor("Liberation Sans"),
                                    nullptr);
    for (UInt32 cp : {UInt32{'A'}, UInt32{'g'}, UInt32{0x416}, UInt32{0x20AC}}) {
        Int32 width = 0;
        // The flag says how the number is read: false takes it as a code point, true as a glyph id
        // of the face.
        ASSERT_TRUE(source.GetGlyphWidth(cp, false, width)) << cp;
        EXPECT_EQ(width, reference.Width(cp)) << cp;
        std::vector<UInt8> ops;
        std::vector<double> points;
        ASSERT_TRUE(source.GetGlyphPath(cp, 0, ops, points, false, 5000)) << cp;
        const std::vector<double> design = reference.OutlinePoints(cp);
        // The loop below indexes both vectors by the same i, so a difference in length has to end
        // the test here.
        ASSERT_EQ(points.size(), design.size()) << cp;
        // Widths are whole numbers, but outline points keep their fractions: a design coordinate
        // of 1 becomes 0.48828125.
        for (size_t i = 0; i < points.size(); ++i) EXPECT_DOUBLE_EQ(points[i], design[i] * 1000 / 2048) << cp;
    }
    // The source reports the scale of the values it hands out, not the 2048 units of the face
    // under it.
    EXPECT_EQ(source.GetUnitsPerEm(), 1000u);
}

TEST_F(SubstPlugins, GlyphIdsOnlyFromTheRequestedFamilyAndNeverGlyphZero) {
    KZR_REQUIRE_FILE(testing::kLiberationSans);
    const FT::FreeTypeFacePtr face = testing::OpenFileFace(testing::kLiberationSans);
    const UInt32 glyph_a = face->GetGlyphIndex('A');
    // FreeType answers 0 for a character the face does not map. Going on with 0 would turn the
    // checks below into checks of the missing glyph.
    ASSERT_NE(glyph_a, 0u);
    const ReferenceFace reference(testing::kLiberationSans);

    FontSubstFreetypeAdaptor own(face, RequestFor("Liberation Sans"), nullptr);
    Int32 width = -1;
    ASSERT_TRUE(own.GetGlyphWidth(glyph_a, true, width));
    EXPECT_EQ(width, reference.Width('A'));
    // Zero is refused both as a glyph id and as a code point.
    EXPECT_FALSE(own.GetGlyphWidth(0, true, width));
    EXPECT_FALSE(own.GetGlyphWidth(0, false, width));

    // The face is the same object as above; only the requested family differs, so that alone
    // decides whether glyph ids are accepted.
    FontSubstFreetypeAdaptor other(face, RequestFor("Georgia"), nullptr);
    width = -1;
    EXPECT_FALSE(other.GetGlyphWidth(glyph_a, true, width));
    // A refused look-up leaves the caller's variable as it was, which the starting value of -1
    // makes visible.
    EXPECT_EQ(width, -1);
    // An outline by glyph id of another family is glyph 0 (the missing
    // glyph's box), not the letter that id means in this face.
    std::vector<UInt8> ops_own, ops_other;
    std::vector<double> own_points, other_points;
    ASSERT_TRUE(own.GetGlyphPath(0, glyph_a, ops_own, own_points, false, 5000));
    ASSERT_TRUE(other.GetGlyphPath(0, glyph_a, ops_other, other_points, false, 5000));
    EXPECT_EQ(own_points.size(), reference.OutlinePoints('A').size());
    EXPECT_NE(other_points, own_points);
}

TEST_F(SubstPlugins, CoverageAndExactLookUpsOfAGivenFace) {
    KZR_REQUIRE_FILE(testing::kLiberationSerif);
    FontSubstFreetypeAdaptor times(testing::OpenFileFace(testing::kLiberationSerif), RequestFor("Times New Roman"),
                                   nullptr);
    const UInt32 cyrillic[] = {0x416, 0x44F};
    const UInt32 han = 0x4E00;
    // Without code points and without the exact flag, holding a face is enough to succeed.
    EXPECT_TRUE(times.FindSubstitute(nullptr, 0, false));
    EXPECT_TRUE(times.FindSubstitute(cyrillic, 2, false));
    EXPECT_FALSE(times.FindSubstitute(&han, 1, false));
    // Liberation Serif is the known stand-in for Times New Roman.
    EXPECT_TRUE(times.FindSubstitute(nullptr, 0, true));
    // This constructor takes no face, so each query below has to answer with its empty result:
    // false, "None" or null.
    FontSubstFreetypeAdaptor none(RequestFor("Times New Roman"), nullptr);
    EXPECT_FALSE(none.FindSubstitute(nullptr, 0, false));
    EXPECT_FALSE(none.IsAvailable());
    EXPECT_STREQ(none.GetSubstFontName().c_str(), "None");
    EXPECT_EQ(none.GetFontData(), nullptr);
    EXPECT_FALSE(none.InitFontDescriptor(nullptr));
    EXPECT_STREQ(times.GetSubstFontName().c_str(), "LiberationSerif");
}

TEST_F(SubstPlugins, ProviderLookUps) {
    KZR_REQUIRE_FILE(testing::kLiberationSerif);
    KZR_REQUIRE_FILE(testing::kDejaVuSerif);
    // Exact look-ups: the stand-in passes, another family does not and
    // leaves the face held before (here none) in place.
    testing::FileFontProvider dejavu({testing::kDejaVuSerif});
    // The source works through a pointer to the provider, so the provider is declared first and is
    // destroyed last.
    ProviderSource wrong(RequestFor("Times New Roman"), nullptr, &dejavu);
    EXPECT_FALSE(wrong.FindSubstitute(nullptr, 0, true));
    // One call shows that the provider was asked and its face then turned down, not that the
    // look-up gave up early.
    EXPECT_EQ(dejavu.m_calls, 1);
    EXPECT_EQ(wrong.GetActiveFace(), nullptr);
    // The number is 0 until a first face is accepted and 1 from then on.
    EXPECT_EQ(wrong.GetSubstIDNumber(), 0u);

    testing::FileFontProvider liberation({testing::kLiberationSerif});
    ProviderSource right(RequestFor("Times New Roman"), nullptr, &liberation);
    ASSERT_TRUE(right.FindSubstitute(nullptr, 0, true));
    EXPECT_EQ(right.GetActiveFace()->GetFamilyName(), StringRef("Liberation Serif"));
    EXPECT_EQ(right.GetSubstIDNumber(), 1u);
    // With a face, an exact look-up and one without code points answer
    // false without asking.
    EXPECT_FALSE(right.FindSubstitute(nullptr, 0, true));
    EXPECT_FALSE(right.FindSubstitute(nullptr, 0, false));
    EXPECT_EQ(liberation.m_calls, 1);

    // The same face found again keeps the number; another face moves it.
    testing::FileFontProvider both({testing::kLiberationSerif, testing::kDejaVuSerif});
    ProviderSource source(RequestFor("Times New Roman"), nullptr, &both);
    // Both have the square; only DejaVu Serif the arrow (fc-query charsets).
    const UInt32 a = 'a', square = 0x25A0, arrow = 0x21F6;
    // Code points add up over the calls. After 'a' and the square the set still fits Liberation
    // Serif, so the face and number 1 stay; adding the arrow leaves only DejaVu Serif, and the
    // number becomes 2.
    ASSERT_TRUE(source.FindSubstitute(&a, 1, false));
    const FT::FreeTypeFacePtr first = source.GetActiveFace();
    EXPECT_EQ(source.GetSubstIDNumber(), 1u);
    ASSERT_TRUE(source.FindSubstitute(&square, 1, false));
    EXPECT_EQ(source.GetActiveFace(), first);
    EXPECT_EQ(source.GetSubstIDNumber(), 1u);
    ASSERT_TRUE(source.FindSubstitute(&arrow, 1, false));
    EXPECT_NE(source.GetActiveFace(), first);
    EXPECT_EQ(source.GetSubstIDNumber(), 2u);
    EXPECT_EQ(source.GetUnitsPerEm(), 1000u);
    // No face covers everything gathered now: the face held stays.
    const UInt32 han = 0x4E00;
    EXPECT_FALSE(source.FindSubstitute(&han, 1, false));
    EXPECT_EQ(source.GetActiveFace()->GetFamilyName(), StringRef("DejaVu Serif"));
    // A failed look-up must not move the number, because the face it stands for has not changed.
    EXPECT_EQ(source.GetSubstIDNumber(), 2u);
}

TEST_F(SubstPlugins, PendingCodePointsFeedTheNextLookUp) {
    KZR_REQUIRE_FILE(testing::kDejaVuSans);
    testing::FileFontProvider provider({testing::kDejaVuSans});
    // No file here has this family name. The look-up below is not exact, so coverage of the code
    // points is enough.
    ProviderSource source(RequestFor("Anything"), nullptr, &provider);
    const UInt32 text[] = {0x416, 0x41B};
    EXPECT_TRUE(source.PrepareToRenderText(text, 2));
    EXPECT_EQ(source.GetPendingCount(), 2u);
    // No text is passed, so the two code points noted before are what is searched for. The look-up
    // moves them into the request, and the pending count drops from 2 to 0.
    ASSERT_TRUE(source.FindSubstitute(nullptr, 0, false));
    EXPECT_EQ(source.GetPendingCount(), 0u);
    EXPECT_TRUE(source.GetRequest().GetCodepoints().Contains(0x41B));
    // The kind is guessed from the code points when the request has none.
    EXPECT_NE(source.GetRequest().GetKind(), 0u);
    // Reset clears the guessed kind along with the code points, so the next text is not matched
    // against what the last one needed.
    source.Reset();
    EXPECT_TRUE(source.GetRequest().GetCodepoints().IsEmpty());
    EXPECT_EQ(source.GetRequest().GetKind(), 0u);
}

TEST_F(SubstPlugins, DescriptorOfTheFontOrKeptByItsDocument) {
    KZR_REQUIRE_FILE(testing::kLiberationSans);
    const ReferenceFace reference(testing::kLiberationSans);
    SDF::SDFDoc doc;
    testing::SubstFont font(testing::NewFontDict(doc, "Arial"));
    FontSubstFreetypeAdaptor source(testing::OpenFileFace(testing::kLiberationSans), RequestFor("Arial"), &font);
    SDF::Obj* descriptor = source.GetFontDescriptor();
    ASSERT_TRUE(descriptor && descriptor->IsDict());
    // The font dictionary is left as it was; the document keeps the
    // descriptor for it and hands out the same one again.
    EXPECT_EQ(font.GetSDFObj()->FindObj(SDF::Name("FontDescriptor")), nullptr);
    EXPECT_EQ(SDF::GetDocFontDescriptor(doc, font.GetSDFObj()), descriptor);
    // A second call has to return the same object and not build another descriptor for the same
    // font.
    EXPECT_EQ(source.GetFontDescriptor(), descriptor);
    EXPECT_STREQ(descriptor->FindObj(SDF::Name("FontName"))->GetName(), "LiberationSans");
    // Held as a double so that the divisions below keep their fraction until nearbyint: an
    // ascender of 1854 in 2048 units gives 905.27, stored as 905.
    const double upem = reference.Get()->units_per_EM;
    EXPECT_EQ(descriptor->FindObj(SDF::Name("Ascent"))->GetNumber(),
              std::nearbyint(reference.Get()->ascender * 1000 / upem));
    EXPECT_EQ(descriptor->FindObj(SDF::Name("Descent"))->GetNumber(),
              std::nearbyint(reference.Get()->descender * 1000 / upem));

    // The font's own descriptor is filled where it stands; a damaged entry
    // that is no dictionary is passed over for the document's.
    testing::SubstFont named(testing::NewFontDict(doc, "Arial"));
    SDF::Obj* own = SDF::SDFDoc::CreateIndirectDict(doc);
    named.GetSDFObj()->Put(SDF::Name("FontDescriptor"), own);
    FontSubstFreetypeAdaptor named_source(testing::OpenFileFace(testing::kLiberationSans), RequestFor("Arial"),
                                          &named);
    EXPECT_EQ(named_source.GetFontDescriptor(), own);
    // The dictionary was empty when it was attached, so this entry can only have come from the
    // source filling it.
    EXPECT_TRUE(own->FindObj(SDF::Name("MaxWidth")));
    testing::SubstFont damaged(testing::NewFontDict(doc, "Arial"));
    SDF::PutNumberByName(*damaged.GetSDFObj(), "FontDescriptor", 3);
    FontSubstFreetypeAdaptor damaged_source(testing::OpenFileFace(testing::kLiberationSans), RequestFor("Arial"),
                                            &damaged);
    SDF::Obj* kept = damaged_source.GetFontDescriptor();
    ASSERT_TRUE(kept && kept->IsDict());
    EXPECT_EQ(kept, SDF::GetDocFontDescriptor(doc, damaged.GetSDFObj()));
}

TEST_F(SubstPlugins, DescriptorOfAFontOutsideADocumentIsAnError) {
    KZR_REQUIRE_FILE(testing::kLiberationSans);
    // Two ways to be outside a document: no font dictionary at all, and a dictionary that belongs
    // to none.
    for (bool with_dict : {false, true}) {
        // The dictionary is owned here, as no document does it. It is declared before the font and
        // the source that use it, so it outlives both.
        std::unique_ptr<SDF::Obj> loose(with_dict ? new SDF::Dict() : nullptr);
        testing::SubstFont font(loose.get());
        FontSubstFreetypeAdaptor source(testing::OpenFileFace(testing::kLiberationSans), RequestFor("Arial"), &font);
        try {
            source.GetFontDescriptor();
            // FAIL returns from the test, so a missing error in the first case also skips the
            // second.
            FAIL() << "no error";
        } catch (const Common::Exception& e) {
            // The message, function name and file name are compared as text, so renaming the
            // function or its source file has to be followed here.
            EXPECT_STREQ(e.GetMessage(), "Invalid parent font");
            EXPECT_STREQ(e.GetFunction(), "GetFontDescriptor");
            EXPECT_STREQ(e.GetFileName(), "FontSubstPlugins.cpp");
        }
    }
}

TEST_F(SubstPlugins, TheWebFontSourceAsksAProviderThatHoldsNothing) {
    FontSubstWeb web(RequestFor("Roboto"), nullptr);
    // Unlike an adaptor made without a face, this source counts as available before it has found
    // one.
    EXPECT_TRUE(web.IsAvailable());
    EXPECT_STREQ(web.GetName(), "FontSubstWeb");
    ASSERT_NE(web.GetProvider(), nullptr);
    // The addresses are compared: the source uses the provider that belongs to the FreeType
    // library, not one of its own.
    EXPECT_EQ(web.GetProvider(), &FT::GetFreeTypeLibrary()->GetWebFontProvider());
    const UInt32 a = 'a';
    EXPECT_FALSE(web.FindSubstitute(&a, 1, false));
    EXPECT_FALSE(web.FindSubstitute(nullptr, 0, true));
    EXPECT_EQ(web.GetActiveFace(), nullptr);
}

}  // namespace
}  // namespace kzr::PDF
