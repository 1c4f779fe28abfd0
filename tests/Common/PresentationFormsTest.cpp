/*
 * Checks how presentation-form units are split into plain sequences, how ligatures are composed
 * again, and how whole strings are converted. Flag bit 1 selects the ligature part of the mapping
 * and bit 2 the positional part, and a unit outside the selected parts stays itself. Fixed rows
 * pin single results, while a sweep over all 16-bit values ties splitting and composing together.
 * The string tests add what concerns buffers: sharing, replacing old content and converting in
 * place.
 */
#include "Common/PresentationForms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/UString.h"

namespace kzr {
namespace {

using Units = std::vector<Unicode>;

// Copies the sequence out before returning, because for an unmapped unit it points at this
// function's own parameter, which is gone afterwards. For the same reason the pointer comparison
// that fills self has to happen here.
Units Decompose(Unicode unit, UInt32 flags, bool* self = nullptr) {
    const Unicode* sequence = nullptr;
    const Int32 n = DecomposePresentationForm(&unit, &sequence, flags);
    if (self != nullptr) *self = sequence == &unit;
    return Units(sequence, sequence + n);
}

UString Make(const Units& units) {
    return UString(units.data(), static_cast<int>(units.size()));
}

// Takes the length from the string instead of looking for a terminator, so zero units would be
// kept.
Units Of(const UString& s) { return Units(s.CGetBuffer(), s.CGetBuffer() + s.GetLength()); }

struct DecomposeCase {
    Unicode unit;
    UInt32 flags;
    Units expected;  // empty: the unit stays itself
};

// Rows of both parts, each with the flag that selects it and the one that does not.
const DecomposeCase kDecomposeCases[] = {
    {0x0041, 3, {}},
    {0xFB01, 1, {0x0066, 0x0069}},
    {0xFB01, 2, {}},
    {0xFB03, 1, {0x0066, 0x0066, 0x0069}},
    {0xFB05, 1, {0x017F, 0x0074}},
    {0x0132, 1, {0x0049, 0x004A}},
    {0x0133, 3, {0x0069, 0x006A}},
    {0x0587, 1, {0x0565, 0x0582}},
    {0xFB1F, 1, {0x05F2, 0x05B7}},
    {0xFB4F, 1, {0x05D0, 0x05DC}},
    {0xFB4E, 3, {}},  // Hebrew presentation form outside the table
    {0xFB2A, 3, {}},
    {0xA7F9, 1, {0x0153}},
    {0xA7F9, 2, {}},
    {0xFBEA, 1, {0x0626, 0x0627}},  // not decomposed further
    {0xFC00, 1, {0x0626, 0x062C}},
    {0xFC97, 1, {0x0626, 0x062C}},
    {0xFC5E, 1, {0x0020, 0x064C, 0x0651}},
    {0xFDF2, 1, {0x0627, 0x0644, 0x0644, 0x0647}},
    {0xFDFB, 1, {0x062C, 0x0644, 0x0020, 0x062C, 0x0644, 0x0627, 0x0644, 0x0647}},
    {0xFDFA, 1, {0x0635, 0x0644, 0x0649, 0x0020, 0x0627, 0x0644, 0x0644, 0x0647, 0x0020,
                 0x0639, 0x0644, 0x064A, 0x0647, 0x0020, 0x0648, 0x0633, 0x0644, 0x0645}},
    {0xFEFB, 1, {0x0644, 0x0627}},
    {0xFEFB, 2, {}},
    {0xFEFC, 3, {0x0644, 0x0627}},
    {0xFB50, 2, {0x0671}},
    {0xFE8D, 1, {}},
    {0xFE8D, 2, {0x0627}},
    {0xFEF3, 2, {0x064A}},
    {0xFEF4, 2, {0x064A}},
    {0xFE70, 2, {0x0020, 0x064B}},
    {0xFE71, 2, {0x0640, 0x064B}},
    {0xFE73, 3, {}},  // tail fragment: no decomposition
    {0xFE7F, 2, {0x0640, 0x0652}},
    {0xFDFC, 2, {0x0631, 0x06CC, 0x0627, 0x0644}},
    {0xFDFC, 1, {}},
    {0xFBB2, 3, {}},  // Arabic symbols without a decomposition
    {0xFD3E, 3, {}},
    {0xFDFD, 3, {}},
    {0xFEFD, 3, {}},  // just past the last mapped unit
    {0xFF21, 3, {}},  // full-width forms stay
    {0xFEFB, 0, {}},
    {0xFEFB, 0xFFFFFFFC, {}},  // unknown flag bits are ignored
    {0xFEFB, 0xFFFFFFFD, {0x0644, 0x0627}},
};

TEST(PresentationFormsTest, DecomposesOneUnitByItsPart) {
    for (const DecomposeCase& c : kDecomposeCases) {
        // Every check in the loop runs from the same lines, so the trace names the row that
        // failed, in hexadecimal.
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.unit << " flags " << c.flags);
        bool self = false;
        const Units got = Decompose(c.unit, c.flags, &self);
        if (c.expected.empty()) {
            // Equal content is not enough: an unmapped unit must be returned as a pointer to the
            // caller's own unit, not to a copy.
            EXPECT_TRUE(self);
            EXPECT_EQ(got, Units{c.unit});
        } else {
            EXPECT_FALSE(self);
            EXPECT_EQ(got, c.expected);
        }
        // The returned reference may point at this variable, so it has to live as long as ref is
        // read.
        const Unicode unit = c.unit;
        const UStringRef ref = DecomposePresentationForm(&unit, c.flags);
        EXPECT_EQ(Units(ref.data(), ref.data() + ref.size()), c.expected.empty() ? Units{unit} : c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(ref.data(), &unit);
        }
    }
}

TEST(PresentationFormsTest, EveryMappedUnitComposesBackUnlessItsSequenceIsShorter) {
    // Every ligature of two or more units composes to the lowest ligature with
    // its sequence; so composing its own sequence gives a unit at or below it.
    int ligatures = 0;
    int positional = 0;
    // The counter is wider than 16 bits on purpose: in a 16-bit counter every value satisfies the
    // condition, and the loop would not end.
    for (UInt32 u = 0; u <= 0xFFFF; ++u) {
        const Unicode unit = static_cast<Unicode>(u);
        const Units lig = Decompose(unit, kDecomposeLigatures);
        const Units pos = Decompose(unit, kDecomposePositionalForms);
        if (lig != Units{unit}) {
            ++ligatures;
            const Unicode back = ComposeLigature(lig.data(), static_cast<Int32>(lig.size()));
            // U+A7F9 is such a case: it becomes the single unit U+0153, and composing one unit
            // gives 0.
            if (lig.size() == 1) {
                EXPECT_EQ(back, 0) << std::hex << u;
            } else {
                EXPECT_NE(back, 0) << std::hex << u;
                // Several ligatures can share one sequence. U+FC97 splits into 0626 062C, which
                // composes to the lower U+FC00, so the result may be below the unit but not above
                // it.
                EXPECT_LE(back, unit) << std::hex << u;
                // The unit that comes back may be a different one, but it has to stand for the
                // same sequence.
                EXPECT_EQ(Decompose(back, kDecomposeLigatures), lig) << std::hex << u;
            }
        }
        if (pos != Units{unit}) {
            ++positional;
            // The two parts do not overlap: a unit changed by the positional flag is left alone by
            // the ligature flag.
            EXPECT_EQ(Decompose(unit, kDecomposeLigatures), Units{unit}) << "in both parts";
            if (pos.size() >= 2) {
                // Sequences of the positional part are not ligatures. U+FE70 splits into 0020
                // 064B, and composing that pair gives 0.
                EXPECT_EQ(ComposeLigature(pos.data(), static_cast<Int32>(pos.size())), 0)
                    << std::hex << u;
            }
        }
    }
    // The totals catch a row that is lost or added, which the checks inside the loop would not
    // notice: a missing row looks like an unmapped unit.
    EXPECT_EQ(ligatures, 492);
    EXPECT_EQ(positional, 257);
}

TEST(PresentationFormsTest, ComposesLigatures) {
    struct Case {
        Units units;
        Unicode expected;
    };
    // The whole sequence has to match in order and length: 0066 0069 composes, while the reversed
    // pair and the pair with one more 0069 give 0.
    const Case cases[] = {
        {{0x0066, 0x0069}, 0xFB01},
        {{0x0066, 0x0066, 0x006C}, 0xFB04},
        {{0x0644, 0x0627}, 0xFEFB},  // the lower of the two lam-alef forms
        {{0x0626, 0x062C}, 0xFC00},  // isolated form before the others
        {{0x0020, 0x064B}, 0},       // a positional mark form
        {{0x0153}, 0},               // single units never compose
        {{0x0049, 0x004A}, 0x0132},
        {{0x0627, 0x0644, 0x0644, 0x0647}, 0xFDF2},
        {{0x062C, 0x0644, 0x0020, 0x062C, 0x0644, 0x0627, 0x0644, 0x0647}, 0xFDFB},
        {{0x0635, 0x0644, 0x0649, 0x0020, 0x0627, 0x0644, 0x0644, 0x0647, 0x0020, 0x0639,
          0x0644, 0x064A, 0x0647, 0x0020, 0x0648, 0x0633, 0x0644, 0x0645},
         0xFDFA},
        {{0x0066, 0x0069, 0x0069}, 0},
        {{0x0069, 0x0066}, 0},
        {{0x0066, 0x0066, 0x0069, 0x0066, 0x0066}, 0},  // five units
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeLigature(c.units.data(), static_cast<Int32>(c.units.size())), c.expected)
            << std::hex << c.expected;
    }
    const Unicode fi[] = {0x0066, 0x0069};
    // A length of zero or less has to be answered before the pointer is read; the null pointer in
    // the last of these calls depends on it.
    EXPECT_EQ(ComposeLigature(fi, 0), 0);
    EXPECT_EQ(ComposeLigature(fi, -2), 0);
    EXPECT_EQ(ComposeLigature(nullptr, -1), 0);
}

TEST(PresentationFormsTest, DecomposesWholeStrings) {
    struct Case {
        Units source;
        UInt32 flags;
        Units expected;
    };
    // The first two rows differ only in the flags: with 3 both units split, with 1 the positional
    // form U+FEDF passes through and only the ligature U+FEFC splits.
    const Case cases[] = {
        {{0xFEDF, 0xFEFC}, 3, {0x0644, 0x0644, 0x0627}},
        {{0xFEDF, 0xFEFC}, 1, {0xFEDF, 0x0644, 0x0627}},
        {{0x006F, 0xFB03, 0x0063, 0x0065}, 1, {0x006F, 0x0066, 0x0066, 0x0069, 0x0063, 0x0065}},
        {{0xFE70, 0x0041}, 2, {0x0020, 0x064B, 0x0041}},
        {{}, 3, {}},
    };
    for (const Case& c : cases) {
        // The result starts with old content, so a conversion that appends, or that returns early
        // for the empty source, would leave the x behind.
        UString result(static_cast<Unicode>('x'));
        DecomposePresentationForms(result, Make(c.source), c.flags);
        EXPECT_EQ(Of(result), c.expected);
    }
}

TEST(PresentationFormsTest, TextWithoutFormsSharesTheSourceBuffer) {
    const UString source = Make({0x0061, 0x05D0, 0x0627});
    UString result;
    DecomposePresentationForms(result, source, 3);
    // The same buffer address proves that no copy was made for text with nothing to split.
    EXPECT_EQ(result.CGetBuffer(), source.CGetBuffer());
}

TEST(PresentationFormsTest, DecomposesAStringIntoItself) {
    // Eight units become fourteen: U+FB01, U+FEFB and the four U+FB00 each add one. Writing into
    // the buffer being read would overwrite units near the end before their turn, which is why the
    // source ends in a run of growing units.
    const Units source = {0x0041, 0xFB01, 0x0042, 0xFEFB, 0xFB00, 0xFB00, 0xFB00, 0xFB00};
    const Units expected = {0x0041, 0x0066, 0x0069, 0x0042, 0x0644, 0x0627, 0x0066, 0x0066,
                            0x0066, 0x0066, 0x0066, 0x0066, 0x0066, 0x0066};
    // The only holder of its buffer: the result grows while its units are read.
    UString alone = Make(source);
    DecomposePresentationForms(alone, alone, 1);
    EXPECT_EQ(Of(alone), expected);
    // A second holder keeps its units.
    UString text = Make(source);
    const UString other = text;
    DecomposePresentationForms(text, text, 1);
    EXPECT_EQ(Of(text), expected);
    // The conversion must not write through to a string that was copied from the source earlier.
    EXPECT_EQ(Of(other), source);
}

TEST(PresentationFormsTest, TellsHebrewAndArabicEndings) {
    // The rows sit on both sides of the range limits: 0591 and 06FF count, 0590 and 0700 do not.
    // The Arabic ligature U+FEFB lies far outside the range and does not count either.
    const struct {
        Unicode last;
        bool expected;
    } cases[] = {{0x05D0, true},  {0x0591, true},  {0x06FF, true},  {0x0627, true},
                 {0x0590, false}, {0x0700, false}, {0x0041, false}, {0xFEFB, false}};
    for (const auto& c : cases) {
        const Unicode units[] = {0x0041, c.last};
        EXPECT_EQ(EndsWithHebrewOrArabic(units, 2), c.expected) << std::hex << c.last;
    }
    const Unicode hebrewFirst[] = {0x05D0, 0x0041};
    EXPECT_FALSE(EndsWithHebrewOrArabic(hebrewFirst, 2));
    // The length decides which unit is last: with 1 it is the Hebrew letter, with 2 the Latin one,
    // and with 0 there is none.
    EXPECT_TRUE(EndsWithHebrewOrArabic(hebrewFirst, 1));
    EXPECT_FALSE(EndsWithHebrewOrArabic(hebrewFirst, 0));
}

}  // namespace
}  // namespace kzr
