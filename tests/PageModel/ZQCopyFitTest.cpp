// Copy-fitting settings read from a galley's dictionary, the mode they give
// the story, and the leading measured between two lines.
#include "PageModel/ZQCopyFit.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQObj.h"
#include "ZQTLineFixture.h"

namespace kzr::PageModel {
namespace {

using testing::TLineFixture;

class CopyFitTest : public TLineFixture {
protected:
    // Keys go in under their interned name, from the document's pool. A failed ASSERT in here ends
    // only this helper, so the test that called it runs on.
    void PutReal(ZQDict* dict, const char* key, float value) {
        ZQObj v{};
        ASSERT_EQ(zqDictPut(dict, m_zdoc->pool, zqAtomIntern(key)->name, zqObjMakeReal(&v, value)), 0);
    }
    // The integer twin of PutReal. Both are needed because the settings reader accepts either kind
    // of number for a field.
    void PutInt(ZQDict* dict, const char* key, std::int32_t value) {
        ZQObj v{};
        ASSERT_EQ(zqDictPut(dict, m_zdoc->pool, zqAtomIntern(key)->name, zqObjMakeInt(&v, value)), 0);
    }
    // A line after the last one of the galley, its origin at y.
    ZQTLine* NextLine(ZQTLine* after, float y) {
        ZQTLine* line = zqTLCreate(m_page, m_galley);
        EXPECT_NE(line, nullptr);
        // Origin and start, and origin and baseline, are set alike, which describes an upright
        // line. A test with turned lines has to move the origin afterwards.
        line->originX = line->startX = 72;
        line->originY = line->baseline = y;
        // The link makes this the next line. zqTLLargestSize depends on it when it falls back to
        // the line before.
        zqTLLink(after, line);
        return line;
    }
    // Gathers the eight limits in the order in which EXPECT_LIMITS takes them: font size, leading,
    // word space and character space, each as minimum then maximum.
    struct Limits {
        float minFont, maxFont, minLeading, maxLeading;
        std::int32_t minWord, maxWord, minChar, maxChar;
    };
    static Limits LimitsOf(const ZQFitSettings& s) {
        return {s.minFontSize, s.maxFontSize, s.minLeading, s.maxLeading,
                s.minWordSpace, s.maxWordSpace, s.minCharSpace, s.maxCharSpace};
    }
};

// A macro and not a function, so that a failure names the line of the test that used it. The
// do/while makes it a single statement. The first four limits are compared as floats and the last
// four as exact integers.
#define EXPECT_LIMITS(s, a, b, c, d, e, f, g, h) \
    do {                                         \
        const Limits l_ = LimitsOf(s);           \
        EXPECT_FLOAT_EQ(l_.minFont, a);          \
        EXPECT_FLOAT_EQ(l_.maxFont, b);          \
        EXPECT_FLOAT_EQ(l_.minLeading, c);       \
        EXPECT_FLOAT_EQ(l_.maxLeading, d);       \
        EXPECT_EQ(l_.minWord, e);                \
        EXPECT_EQ(l_.maxWord, f);                \
        EXPECT_EQ(l_.minChar, g);                \
        EXPECT_EQ(l_.maxChar, h);                \
    } while (0)

// The limits a galley lacks: the fitted defaults when it shrinks or
// stretches, the wider unfitted ones when not.
TEST_F(CopyFitTest, SettingsTakeTheDefaultsOfTheirMode) {
    ZQFitSettings s;
    // With every byte set to a pattern, a field that the reader leaves unset fails the checks
    // below.
    std::memset(&s, 0x5A, sizeof s);
    ZQDict* dict = zqDictCreate(m_zdoc, m_zdoc->pool);
    zqFitSettingsRead(&s, dict);
    // The dictionary is empty, so neither shrink nor stretch is on and the unfitted limits apply.
    EXPECT_LIMITS(s, -3.0f, 3.0f, 0.75f, 2.0f, -50, 200, -35, 85);
    EXPECT_EQ(s.shrink, 0);
    EXPECT_EQ(s.onlyFitIfOverSet, 1);
    EXPECT_EQ(s.alignment, 'T');
    EXPECT_EQ(s.leading, 1);
    EXPECT_EQ(s.wordSpace, 1);
    EXPECT_EQ(s.charSpace, 1);
    EXPECT_EQ(s.fontSize, 0);
    EXPECT_FLOAT_EQ(s.maxParaSpace, 10.0f);
    EXPECT_FLOAT_EQ(s.minParaSpace, 0.0f);
    EXPECT_EQ(s.fitting, 0);
    // No dictionary at all gives the fitted limits, unlike an empty one. The record still holds
    // the values of the first read, so this also shows that they are overwritten.
    zqFitSettingsRead(&s, nullptr);
    EXPECT_LIMITS(s, 0.7f, 5.0f, 0.8f, 1.5f, 0, 200, -35, 50);

    for (const char* key : {"DoShrink", "DoStretch"}) {
        SCOPED_TRACE(key);
        ZQDict* fitted = zqDictCreate(m_zdoc, m_zdoc->pool);
        PutInt(fitted, key, 1);
        zqFitSettingsRead(&s, fitted);
        EXPECT_LIMITS(s, 0.7f, 5.0f, 0.8f, 1.5f, 0, 200, -35, 50);
        // The record is used again for each key, so a sum of 1 also means that a switch left on by
        // an earlier read was cleared.
        EXPECT_EQ(s.shrink + s.stretch, 1);
    }
}

// Keys the galley has win, reals and integers alike; a key of another kind
// leaves an integer field alone; inherited keys count.
TEST_F(CopyFitTest, SettingsReadTheKeysPresent) {
    // Only the parent has MaxLeading. The fitted default is 1.5, so reading 1.75 proves that the
    // lookup went through the Parent key.
    ZQDict* parent = zqDictCreate(m_zdoc, m_zdoc->pool);
    PutReal(parent, "MaxLeading", 1.75f);
    ZQDict* dict = zqDictCreate(m_zdoc, m_zdoc->pool);
    ZQObj p{};
    ASSERT_EQ(zqDictPut(dict, m_zdoc->pool, zqAtomIntern("Parent")->name, zqObjMakeDict(&p, parent)), 0);
    // Turns fitting on, which is why the absent MaxFontSize comes out as 5 below and not as the
    // unfitted 3.
    PutInt(dict, "DoStretch", 1);
    PutInt(dict, "MinFontSize", 2);
    // The fraction is dropped towards zero: -20.6 becomes -20, where rounding would give -21.
    PutReal(dict, "MinCharSpace", -20.6f);
    PutInt(dict, "Alignment", 'C');
    PutReal(dict, "MaxParaSpace", 4.5f);
    PutInt(dict, "fitting", 7);
    // A name in place of a number must not be converted. The field keeps its default of 1 and the
    // read goes on.
    ZQObj name{};
    ASSERT_EQ(zqDictPut(dict, m_zdoc->pool, zqAtomIntern("DoLeading")->name, zqObjMakeName(&name, "Yes")), 0);
    ZQFitSettings s;
    zqFitSettingsRead(&s, dict);
    EXPECT_EQ(s.stretch, 1);
    EXPECT_FLOAT_EQ(s.minFontSize, 2.0f);
    EXPECT_EQ(s.minCharSpace, -20) << "a real read as an integer";
    EXPECT_EQ(s.alignment, 'C');
    EXPECT_FLOAT_EQ(s.maxParaSpace, 4.5f);
    EXPECT_EQ(s.fitting, 7);
    EXPECT_EQ(s.leading, 1) << "a name is no integer";
    EXPECT_FLOAT_EQ(s.maxLeading, 1.75f) << "inherited";
    EXPECT_FLOAT_EQ(s.maxFontSize, 5.0f) << "fitted default";
}

TEST_F(CopyFitTest, ModeOfTheStory) {
    EXPECT_EQ(zqGalleyCopyFitMode(m_galley), 0);
    ZQDict* dict = zqGalleyDict(m_galley);
    ASSERT_NE(dict, nullptr);
    PutInt(dict, "DoShrink", 1);
    EXPECT_EQ(zqGalleyCopyFitMode(m_galley), 3);
    // Asking for the mode also fills the one shared record, so what it holds belongs to the galley
    // asked about last.
    EXPECT_EQ(zqGetCopyFit()->shrink, 1) << "read into the engine's record";
    // A galley threaded after it follows the story's head.
    ZQGalley* second = nullptr;
    ASSERT_EQ(zqPageNewGalley(m_page, 72, 400, 12, &second), 0);
    // Until it is linked, the second galley is a story of its own, without settings.
    EXPECT_EQ(zqGalleyCopyFitMode(second), 0);
    // Linking the lines is what threads the galleys: from here the second finds m_galley as its
    // head and takes the mode from that galley's dictionary.
    zqTLLink(m_line, second->firstLine);
    EXPECT_EQ(zqGalleyCopyFitMode(second), 3);
    // The dictionary still has DoShrink, so the number alone turns the mode off.
    m_galley->galleyNumber = 0;
    EXPECT_EQ(zqGalleyCopyFitMode(second), 0) << "a head numbered 0";
    EXPECT_EQ(zqGalleyCopyFitMode(nullptr), 0);
}

// The leading from one line to the next, for the lines' layouts.
TEST_F(CopyFitTest, LeadingBetweenLines) {
    // In "Auto" mode the leading is the gap divided by the second line's size: 14 / 10 = 1.4, and
    // 24 / 10 = 2.4 even though the first line is set at 20. A gap of 1.5 gives the standard 1.2
    // while a gap of 2 is still measured, 2 / 10 = 0.2. When the first line mixes sizes, the mode
    // is "Exactly" and the leading is the gap itself, 14.
    struct Case {
        const char* name;
        std::u16string a;
        float sizeA, sizeA2;  // the second size for a's last character
        float gap;
        std::u16string b;
        float sizeB;
        const char* mode;
        float leading;
    } const cases[] = {
        {"14 apart at size 10", u"ab", 10, 10, 14, u"cd", 10, "Auto", 1.4f},
        {"1.5 apart", u"ab", 10, 10, 1.5f, u"cd", 10, "Auto", 1.2f},
        {"exactly 2 apart", u"ab", 10, 10, 2, u"cd", 10, "Auto", 0.2f},
        {"the second line's size", u"ab", 20, 20, 24, u"cd", 10, "Auto", 2.4f},
        {"mixed sizes in the first", u"ab", 10, 12, 14, u"cd", 10, "Exactly", 14.0f},
        {"blanks take the size of the line before", u"ab", 10, 10, 12, u"  ", 10, "Auto", 1.2f},
        // No size anywhere: no ratio to it, and empty lines measure from
        // their baselines.
        {"two empty lines", u"", 0, 0, 14, u"", 10, "Auto", 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh page and first line. The framework's own SetUp serves only the
        // first case, and its TearDown at the end matches the last SetUp made here.
        TearDown();
        SetUp();
        // Only the last character takes the second size. An empty text puts nothing in, so the
        // line has no size at all.
        for (std::size_t k = 0; k < c.a.size(); ++k)
            Put(m_line, c.a[k], m_helv, k + 1 == c.a.size() ? c.sizeA2 : c.sizeA);
        // The y axis points up: with the first line at 700, a gap of 14 puts the second at 686.
        ZQTLine* b = NextLine(m_line, 700 - c.gap);
        Seed(b, c.b, m_helv, false, c.sizeB);
        // Both lines must be laid out before the leading is measured, and m_line->size is checked
        // after this as well.
        zqTLLayout(m_line);
        zqTLLayout(b);
        // Starts with a value that no case expects, so a mode that is not written shows up.
        char mode[kZQLeadingModeSize] = "none";
        EXPECT_NEAR(zqTLComputeLeading(m_line, b, mode), c.leading, 1e-4);
        EXPECT_STREQ(mode, c.mode);
        EXPECT_FLOAT_EQ(m_line->size, std::max(c.sizeA, c.sizeA2));
    }
}

TEST_F(CopyFitTest, LeadingAfterAParagraphOrInAFittedStory) {
    Seed(m_line, u"ab", m_helv);  // ends with a paragraph break
    ZQTLine* b = NextLine(m_line, 686);
    Seed(b, u"cd", m_helv, false);
    char mode[kZQLeadingModeSize] = "none";
    // No layout is needed in this test, as neither leading in it is a measured distance. After a
    // paragraph's end the result is 0 and the mode is not written.
    EXPECT_FLOAT_EQ(zqTLComputeLeading(m_line, b, mode), 0.0f);
    EXPECT_STREQ(mode, "none") << "left untouched";
    ZQTLine* c = NextLine(b, 600);
    Seed(c, u"ef", m_helv, false);
    // Set only now, so the first check ran in a story without fitting. The lines b and c are 86
    // apart, yet a fitted story answers with the fixed 1.2.
    PutInt(zqGalleyDict(m_galley), "DoStretch", 1);
    EXPECT_FLOAT_EQ(zqTLComputeLeading(b, c, mode), 1.2f);
    EXPECT_STREQ(mode, "Auto");
    EXPECT_FLOAT_EQ(zqTLComputeLeading(nullptr, c, mode), 0.0f);
}

// A line turned a quarter: the distance is measured across the baselines.
TEST_F(CopyFitTest, LeadingOfTurnedLines) {
    m_page->rotation = 1;
    m_line->originX = 100;
    m_line->originY = 100;
    Seed(m_line, u"abc", m_helv, false, 10);
    // Both lines have y = 100, so an upright measurement would find no distance. NextLine puts the
    // origin at x = 72, and moving it to 114 leaves 14 across the baselines, which at size 10
    // gives 1.4.
    ZQTLine* b = NextLine(m_line, 100);
    b->originX = 114;
    Seed(b, u"def", m_helv, false, 10);
    zqTLLayout(m_line);
    zqTLLayout(b);
    char mode[kZQLeadingModeSize] = "";
    const float leading = zqTLComputeLeading(m_line, b, mode);
    EXPECT_STREQ(mode, "Auto");
    EXPECT_NEAR(leading, 1.4f, 1e-3);
}

// The baseline most characters share; ties go to the earliest group.
TEST_F(CopyFitTest, MostCommonBaseline) {
    // The expected value is the index of the first character in the largest group, not a height.
    // In 705, 700, 705, 700, 700 the group at 700 has three members at indexes 1, 3 and 4, so the
    // answer is 1. Members need not stand next to each other.
    struct Case {
        const char* name;
        std::vector<float> ys;
        float angle;
        std::int32_t expected;
    } const cases[] = {
        {"one baseline", {700, 700.5f, 699.2f}, 0, 0},
        {"a raised first character", {705, 700, 700, 700.9f}, 0, 1},
        {"a tie", {705, 705, 700, 700}, 0, 0},
        {"the larger group later", {705, 700, 705, 700, 700}, 0, 1},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<ZQText*> chars;
        for (std::size_t k = 0; k < c.ys.size(); ++k) {
            // Each character gets an array with a single entry, all from the page's pool, so the
            // vector holds bare pointers and nothing is freed here.
            ZQText* t = zqTextVisCreate(m_zdoc, m_page->pool, nullptr);
            ZQCharEntry e{};
            e.startX = 10.0f * static_cast<float>(k);
            e.startY = c.ys[k];
            t->chars = zqCharArrayCreate(m_page->pool, &e, 1);
            chars.push_back(t);
        }
        // In the empty case the data pointer may be null. The count of 0 has to be enough to give
        // 0.
        EXPECT_EQ(zqTLMostCommonBaseline(chars.data(), static_cast<std::int32_t>(chars.size()), c.angle), c.expected)
            << c.name;
    }
    // Along a line turned 90 degrees the baselines are x values.
    std::vector<ZQText*> turned;
    for (float x : {50.0f, 40.0f, 40.3f}) {
        ZQText* t = zqTextVisCreate(m_zdoc, m_page->pool, nullptr);
        ZQCharEntry e{};
        e.startX = x;
        // The size is read before the push, so y runs 100, 110, 120. At 0 degrees that makes three
        // groups of one, and the tie goes to index 0. At 90 degrees the x values count: 40 and
        // 40.3 share a baseline and beat the single 50, which gives index 1.
        e.startY = 100.0f + 10.0f * static_cast<float>(turned.size());
        t->chars = zqCharArrayCreate(m_page->pool, &e, 1);
        turned.push_back(t);
    }
    EXPECT_EQ(zqTLMostCommonBaseline(turned.data(), 3, 90.0f), 1);
    EXPECT_EQ(zqTLMostCommonBaseline(turned.data(), 3, 0.0f), 0) << "upright, all on different baselines";
}

TEST_F(CopyFitTest, LargestSize) {
    Put(m_line, 'a', m_helv, 9);
    Put(m_line, 'b', m_helv, 11);
    Put(m_line, ' ', m_helv, 30);
    // A line break without a font. Its size of 40 is the largest on the line and would win if
    // breaks counted.
    Put(m_line, 10, nullptr, 40);
    EXPECT_FLOAT_EQ(zqTLLargestSize(m_line), 11.0f) << "spaces and breaks do not count";
    // The search widens step by step: characters that count on the line itself, then the line
    // before, and only when no line has one the first character, whatever it is.
    ZQTLine* blank = NextLine(m_line, 680);
    Put(blank, ' ', m_helv, 30);
    EXPECT_FLOAT_EQ(zqTLLargestSize(blank), 11.0f) << "from the line before";
    // The new galley is not linked to the others, so the 11 found above cannot be reached from its
    // line.
    ZQGalley* other = nullptr;
    ASSERT_EQ(zqPageNewGalley(m_page, 72, 400, 12, &other), 0);
    Put(other->firstLine, ' ', m_helv, 30);
    EXPECT_FLOAT_EQ(zqTLLargestSize(other->firstLine), 30.0f) << "no line has one: the first character's";
    EXPECT_FLOAT_EQ(zqTLLargestSize(nullptr), 0.0f);
}

}  // namespace
}  // namespace kzr::PageModel
