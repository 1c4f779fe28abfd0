// Typing into text lines: smart quotes, where a character goes in its line
// and in the page's visual chain, fonts the chosen one lacks (a substitute
// found through fontconfig, checked against fc-match; a replacement text;
// U+E501 for a space), appending breaks, break characters, decoration
// records and the Unicode attribute.
#include "PageModel/ZQTLineEdit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontSupport/FontConfigSetup.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnUtil.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQUndo.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "ZQTLineFixture.h"

namespace kzr::PageModel {
namespace {

using testing::TLineFixture;

const ZQDecoration kNoDecoration{};

class TLineEditTest : public TLineFixture {
protected:
    int Type(ZQTLine* line, std::int32_t pos, std::uint16_t code) {
        return zqTLInsertChar(line, pos, code, nullptr, nullptr, nullptr, 0.0f);
    }
    // The galley's children in chain order.
    std::vector<ZQVis*> Children() const {
        std::vector<ZQVis*> out;
        for (ZQVis* v = m_galley->firstChild; v && out.size() < 10000; v = v->next) out.push_back(v);
        return out;
    }
    std::vector<ZQVis*> LineChars(ZQTLine* line) const {
        return std::vector<ZQVis*>(line->chars, line->chars + line->count);
    }
};

// Straight quotes become opening or closing ones by the character before
// them; a set quote style stands for that character.
TEST_F(TLineEditTest, SmartQuotesFollowThePrecedingCharacter) {
    struct Case {
        const char* name;
        std::u16string before;  // in Helvetica, then a tab when tab is set
        bool tab;
        std::uint16_t style;
        std::int32_t smart;
        std::uint16_t typed;
        char16_t expected;
    } const cases[] = {
        {"after a space", u"a ", false, 0, 1, '\'', 0x2018},
        {"after a letter", u"a", false, 0, 1, '\'', 0x2019},
        {"double after a letter", u"a", false, 0, 1, '"', 0x201D},
        {"double after a tab", u"a", true, 0, 1, '"', 0x201C},
        {"at the line start", u"", false, 0, 1, '\'', 0x2018},
        {"at the line start with a letter style", u"", false, 'x', 1, '\'', 0x2019},
        {"after a space with a letter style", u"a ", false, 'x', 1, '"', 0x201D},
        {"switched off", u"a ", false, 0, 0, '\'', '\''},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A later line, so that "the line start" has a style source in the line
        // before and the previous position lies on that line's break.
        Seed(m_line, u"Q", m_helv);
        ZQTLine* line = zqTLCreate(m_page, m_galley);
        ASSERT_NE(line, nullptr);
        line->originX = 72;
        line->originY = 686;
        zqTLLink(m_line, line);
        Seed(line, c.before, m_helv, false);
        if (c.tab) Put(line, 9, nullptr);
        ZQGlobal* g = zqGetGlobal();
        g->smartQuotes = c.smart;
        g->smartQuoteStyle = c.style;
        ASSERT_EQ(Type(line, line->count, c.typed), 0);
        EXPECT_EQ(zqTLUnicodeAt(line, line->count - 1), c.expected);
    }
}

TEST_F(TLineEditTest, QuotesStayStraightInRightToLeftStories) {
    Seed(m_line, u"a ", m_helv);
    zqGetGlobal()->smartQuotes = 1;
    m_line->chars[0]->rtlLevel = 1;
    ASSERT_EQ(Type(m_line, 2, '\''), 0);
    EXPECT_EQ(Text(m_line), std::u16string(u"a '\n"));
}

// Characters go where asked (beyond the end: appended), each at the pen
// position after the one before, and the visual chain follows the line.
TEST_F(TLineEditTest, InsertionPlacesCharactersInLineAndChain) {
    Seed(m_line, u"AB", m_helv, false);
    ASSERT_EQ(Type(m_line, 1, 'X'), 0);
    ASSERT_EQ(Type(m_line, 99, 'Z'), 0);
    ASSERT_EQ(Type(m_line, 0, 'W'), 0);
    EXPECT_EQ(Type(m_line, -1, 'V'), 0);
    EXPECT_EQ(Text(m_line), std::u16string(u"WAXBZ"));
    EXPECT_EQ(Children(), LineChars(m_line));
    for (std::int32_t k = 0; k < m_line->count; ++k) {
        const ZQCharEntry& e = zqCharEntries(m_line->chars[k]->chars)[0];
        EXPECT_FLOAT_EQ(e.startY, 700.0f) << k;
        EXPECT_EQ(m_line->chars[k]->font, m_helv) << k;
        if (k == 0) continue;
        const ZQCharEntry& before = zqCharEntries(m_line->chars[k - 1]->chars)[0];
        EXPECT_NEAR(e.startX, before.endX, 1e-3) << "character " << k << " starts where the one before ends";
        EXPECT_GT(e.startX, before.startX) << k;
    }
    EXPECT_FLOAT_EQ(zqCharEntries(m_line->chars[0]->chars)[0].startX, 72.0f) << "index 0 takes the line origin";
    // Helvetica's W and A are 944 and 667 thousandths wide.
    EXPECT_NEAR(zqCharEntries(m_line->chars[2]->chars)[0].startX - 72.0f, (944 + 667) * 12 / 1000.0, 1e-3);
    EXPECT_EQ(zqGetEditInsertCount(), 3u);
    EXPECT_TRUE(m_line->modified && m_line->needsLayout);
    EXPECT_EQ(m_zdoc->undoLog ? m_zdoc->undoLog->used : 0, 0) << "nothing is recorded";
}

// The first character of an empty line goes between the characters of
// the lines around it on the same page.
TEST_F(TLineEditTest, FirstCharacterOfAnEmptyLineJoinsTheChainBetweenItsNeighbours) {
    Seed(m_line, u"A", m_helv);
    ZQTLine* middle = zqTLCreate(m_page, m_galley);
    ZQTLine* last = zqTLCreate(m_page, m_galley);
    ASSERT_TRUE(middle && last);
    zqTLLink(m_line, middle);
    zqTLLink(middle, last);
    last->originX = middle->originX = 72;
    middle->originY = 686;
    last->originY = 672;
    Seed(last, u"C", m_helv);
    ASSERT_EQ(Type(middle, 0, 'B'), 0);
    EXPECT_EQ(Text(middle), std::u16string(u"B"));
    std::vector<ZQVis*> expected = LineChars(m_line);
    expected.push_back(middle->chars[0]);
    for (ZQVis* v : LineChars(last)) expected.push_back(v);
    EXPECT_EQ(Children(), expected);
}

// A story that runs on to another page: a character typed there takes
// its style from the page before, but everything it holds is in its own
// page's pool and it joins its own page's galley.
TEST_F(TLineEditTest, StoryAcrossPages) {
    Seed(m_line, u"a", m_helv);
    ZQText* templ = m_line->chars[0];
    templ->requestedFont = vqnChainStrdup(m_page->pool, "Helvetica-Narrow");
    templ->decoration = zqDecorationCopy(m_page->pool, &kNoDecoration);
    ZQPage* second = zqDocOpenPage(m_zdoc, 1);
    ASSERT_NE(second, nullptr);
    ZQGalley* galley = nullptr;
    ASSERT_EQ(zqPageNewGalley(second, 72, 700, 12, &galley), 0);
    zqTLLink(m_line, galley->firstLine);
    ZQTLine* line = galley->firstLine;
    ASSERT_EQ(Type(line, 0, 'b'), 0);
    ASSERT_EQ(line->count, 1);
    ZQText* b = line->chars[0];
    EXPECT_EQ(b->font, m_helv);
    EXPECT_EQ(b->group, galley);
    EXPECT_EQ(galley->firstChild, b);
    EXPECT_TRUE(vqnChainContains(second->pool, b));
    EXPECT_TRUE(vqnChainContains(second->pool, b->chars));
    ASSERT_NE(b->requestedFont, nullptr);
    EXPECT_STREQ(b->requestedFont, "Helvetica-Narrow");
    EXPECT_TRUE(vqnChainContains(second->pool, b->requestedFont));
    EXPECT_TRUE(vqnChainContains(second->pool, b->decoration));
    EXPECT_EQ(Text(m_line), std::u16string(u"a\n")) << "the first page's line is untouched";
    zqPageRelease(second);
}

// A character the chosen font lacks, with no other font to be had: a space
// becomes U+E501 in that font, a ligature or symbol its replacement text,
// anything else is kept as Unicode and flagged for the caller.
TEST_F(TLineEditTest, CharactersNoFontHas) {
    struct Case {
        const char* name;
        bool noSpaceFont;
        std::uint16_t typed;
        std::u16string codes;  // what the line holds before its break
        std::u16string text;
        int flagged;
    } const cases[] = {
        {"ligature ffi", false, 0xFB03, u"affi", u"affi", 0},
        {"one third", false, 0x2153, u"a1/3", u"a1/3", 0},
        {"a space the font lacks", true, ' ', u"a\xE501", u"a ", 0},
        {"a letter no font has", false, 0x0416, u"a\x0416", u"a\x0416", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PDF::VqnFont* font = c.noSpaceFont ? m_noSpace : m_helv;
        Seed(m_line, u"a", font);
        ASSERT_EQ(Type(m_line, 1, c.typed), 0);
        EXPECT_EQ(Codes(m_line), c.codes + u"\n");
        EXPECT_EQ(Text(m_line), c.text + u"\n");
        EXPECT_EQ(zqGetGlobal()->editCharFlag, c.flagged);
        EXPECT_EQ(zqGetEditFallbackActive(), 0) << "restored after the insertion";
        EXPECT_EQ(zqGetEditInsertCount(), c.codes.size() - 1);
        for (std::int32_t k = 1; k < m_line->count - 1; ++k) EXPECT_EQ(m_line->chars[k]->font, font) << k;
        ZQText* typed = m_line->chars[1];
        EXPECT_EQ(zqTextIsUnicode(typed), c.flagged) << "kept as a Unicode value";
        EXPECT_EQ(typed->attribs != nullptr && zqDictGetObj(typed->attribs, "TextIsUnicode", kZQInt) != nullptr,
                  c.flagged != 0);
        if (c.noSpaceFont) {
            EXPECT_EQ(zqFontCanShow(typed->font, zqTextCodeAt(typed, 0)), 0) << "drawn without a glyph";
            EXPECT_EQ(zqTLIsBreak(typed), 0);
        }
    }
}

// A character the story already has in a font of the chosen font's name
// takes that font, unless the chosen font is kept as it is ("OffDisc").
TEST_F(TLineEditTest, FontOfTheSameNameIsReusedForACharacter) {
    for (bool offDisc : {false, true}) {
        SCOPED_TRACE(offDisc ? "kept" : "reused");
        TearDown();
        SetUp();
        PDF::VqnFont* chosen = offDisc ? m_offDisc : m_helv;
        PDF::VqnFont* expected = offDisc ? m_offDisc : m_noSpace;
        Seed(m_line, u"b", m_noSpace);
        ZQTLine* line = zqTLCreate(m_page, m_galley);
        line->originY = 686;
        zqTLLink(m_line, line);
        Seed(line, u"a", chosen);
        ASSERT_EQ(Type(line, 1, 'b'), 0);
        EXPECT_EQ(Text(line), std::u16string(u"ab\n"));
        EXPECT_EQ(line->chars[1]->font, expected);
        ASSERT_EQ(Type(line, 2, 'c'), 0);
        EXPECT_EQ(line->chars[2]->font, line->chars[1]->font) << "c is nowhere else: the neighbour's font";
    }
}

// A ligature the font has stays one character.
TEST_F(TLineEditTest, LigatureTheFontHasIsKept) {
    Seed(m_line, u"a", m_helv);
    std::uint32_t code = 0;
    if (!PDF::zqFontCodeFor(m_helv, 0xFB01, &code)) GTEST_SKIP() << "this Helvetica has no fi";
    ASSERT_EQ(Type(m_line, 1, 0xFB01), 0);
    EXPECT_EQ(Text(m_line), std::u16string(u"a\xFB01\n"));
}

// A character the chosen font lacks takes the face fontconfig finds for the
// font and the character, and remembers the font that was asked for. The
// letters are in different faces on a Debian system, so that the lookup
// must follow the character and not only the font's name.
TEST_F(TLineEditTest, SubstituteFontIsTheOneFcMatchPicks) {
    KZR_REQUIRE_TOOL("fc-match");
    ASSERT_TRUE(PDF::StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(PDF::WaitForFontConfig());
    ASSERT_EQ(PDF::zqFontProvidersInstall(), 0);
    Seed(m_line, u"a", m_helv);
    std::set<std::string> faces;
    for (std::uint16_t letter : {0x0416, 0x05D0, 0x0531}) {
        char pattern[64];
        std::snprintf(pattern, sizeof pattern, "Helvetica:charset=%x", letter);
        SCOPED_TRACE(pattern);
        const std::int32_t at = m_line->count - 1;
        ASSERT_EQ(zqTLInsertChar(m_line, at, letter, m_helv, nullptr, nullptr, 0.0f), 0);
        ZQText* typed = m_line->chars[at];
        ASSERT_NE(typed->font, m_helv);
        EXPECT_STREQ(typed->requestedFont, "Helvetica");
        EXPECT_EQ(zqTLUnicodeAt(m_line, at), letter);
        EXPECT_EQ(zqTextIsUnicode(typed), 0) << "a code of the font found";
        EXPECT_EQ(zqGetGlobal()->editCharFlag, 0);
        const support::CommandResult r = support::RunCommand({"fc-match", "-f", "%{postscriptname}", pattern});
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(std::string(vqnSkipSubsetTag(typed->font->GetName())), r.output);
        faces.insert(r.output);
        // The next one, typed after it, takes its font and what it stands for.
        ASSERT_EQ(Type(m_line, at + 1, letter), 0);
        EXPECT_EQ(m_line->chars[at + 1]->font, typed->font);
        EXPECT_STREQ(m_line->chars[at + 1]->requestedFont, "Helvetica");
    }
    EXPECT_EQ(Text(m_line), std::u16string(u"a\x0416\x0416\x05D0\x05D0\x0531\x0531\n"));
    if (faces.size() < 2) std::fprintf(stderr, "note: fc-match gave one face for all the letters\n");
    PDF::zqFontProvidersFree();
    PDF::ResetFontConfigState();
}

// Appending a break to a line that ends with one changes that break;
// anything else goes in front of a trailing break.
TEST_F(TLineEditTest, AppendingTurnsATrailingBreakOrGoesBeforeIt) {
    struct Case {
        const char* name;
        std::u16string seed;  // its last character a break when below 32
        std::uint16_t appended;
        std::u16string codes;
    } const cases[] = {
        {"break 1 becomes 10", u"a\x01", 10, u"a\n"},
        {"break 10 becomes 1", u"a\n", 1, u"a\x01"},
        {"break 13 becomes 10", u"a\r", 10, u"a\n"},
        {"a letter before the break", u"a\n", 'b', u"ab\n"},
        {"a line break before the break", u"a\n", 13, u"a\r\n"},
        {"a letter at the end", u"a", 'b', u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (char16_t u : c.seed) Put(m_line, u, u < 32 ? nullptr : m_helv);
        const std::int32_t count = m_line->count;
        ASSERT_EQ(zqTLAppendChar(m_line, c.appended), 0);
        EXPECT_EQ(Codes(m_line), c.codes);
        const bool changed = c.codes.size() == static_cast<std::size_t>(count);
        EXPECT_EQ(zqGetEditInsertCount(), changed ? 0u : 1u);
        // Breaks typed or changed are breaks: in the control font.
        for (std::int32_t k = 0; k < m_line->count; ++k)
            if (c.codes[k] < 32) EXPECT_EQ(zqTLIsBreak(m_line->chars[k]), 1) << k;
    }
    // An empty line takes the character at index 0.
    TearDown();
    SetUp();
    Seed(m_line, u"a", m_helv);
    ZQTLine* empty = zqTLCreate(m_page, m_galley);
    zqTLLink(m_line, empty);
    ASSERT_EQ(zqTLAppendChar(empty, 'b'), 0);
    EXPECT_EQ(Text(empty), std::u16string(u"b"));
}

// Typing into a story with no character at all first gives it its default
// paragraph; a paragraph break asked for is that paragraph's break.
TEST_F(TLineEditTest, EmptyStoryGetsOneParagraph) {
    struct Case {
        std::uint16_t typed;
        std::u16string codes;
    } const cases[] = {{10, u"\n"}, {1, u"\x01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TearDown();
        SetUp();
        ASSERT_EQ(zqTLAppendChar(m_line, c.typed), 0);
        EXPECT_EQ(Codes(m_line), c.codes);
        EXPECT_EQ(zqTLIsBreak(m_line->chars[0]), 1);
        EXPECT_EQ(zqGetEditInsertCount(), 1u);
        EXPECT_EQ(Children(), LineChars(m_line));
    }
}

// A letter typed into an empty story is in the default paragraph's font;
// with no font to be had at all it is refused rather than made without one.
TEST_F(TLineEditTest, LetterInAnEmptyStory) {
    vqnClearError();
    EXPECT_EQ(zqTLAppendChar(m_line, 'a'), kVqnNotAvailable);
    EXPECT_EQ(Codes(m_line), std::u16string(u"\n")) << "only the default paragraph";
    EXPECT_EQ(zqGetEditInsertCount(), 0u);

    TearDown();
    SetUp();
    ASSERT_TRUE(PDF::StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(PDF::WaitForFontConfig());
    ASSERT_EQ(PDF::zqFontProvidersInstall(), 0);
    ASSERT_EQ(zqTLAppendChar(m_line, 'a'), 0);
    EXPECT_EQ(Codes(m_line).substr(1), std::u16string(u"\n"));
    ZQText* a = m_line->chars[0];
    ASSERT_NE(a->font, nullptr);
    EXPECT_FALSE(a->font->synthetic);
    EXPECT_EQ(a->font, zqStyleGetFont(zqTLParaStyle(m_line), 1));
    EXPECT_EQ(zqTLUnicodeAt(m_line, 0), 'a');
    EXPECT_EQ(Children(), LineChars(m_line));
    PDF::zqFontProvidersFree();
    PDF::ResetFontConfigState();
}

// Typed characters take their style source's colours unless given, and
// the document's and engine's switches decide their render byte.
TEST_F(TLineEditTest, ColoursAndRenderModeOfTypedCharacters) {
    ZQColour red{};
    red.kind = kZQColourRGB;
    red.count = 3;
    red.comps[0] = 1;
    ZQColour blue = red;
    blue.comps[0] = 0;
    blue.comps[2] = 1;
    struct Case {
        const char* name;
        const ZQColour* fill;
        const ZQColour* stroke;
        std::uint32_t hide;
        std::int32_t invisibles;
        std::uint8_t mode;
        bool redFill, blueStroke;
    } const cases[] = {
        {"fill only", &red, nullptr, 0, 0, 0, true, false},
        {"stroke only", nullptr, &blue, 0, 0, 1, false, true},
        {"both", &red, &blue, 0, 0, 2, true, true},
        {"neither: the template's", nullptr, nullptr, 0, 0, 0, false, false},
        {"new text hidden", nullptr, nullptr, 1, 0, 3, false, false},
        {"invisibles shown", nullptr, nullptr, 0, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The bit is only ever set: the template must not carry it already.
        zqGetGlobal()->showInvisibles = c.invisibles;
        Seed(m_line, u"a", m_helv);
        m_zdoc->hide = c.hide;
        ASSERT_EQ(zqTLInsertChar(m_line, 1, 'b', nullptr, c.fill, c.stroke, 0.0f), 0);
        ZQText* t = m_line->chars[1];
        EXPECT_EQ(t->render & kZQTextRenderMask, c.mode);
        EXPECT_EQ((t->render & kZQTextShownInvisible) != 0, c.invisibles != 0);
        EXPECT_EQ(t->clipMode, c.hide ? 3 : 0);
        EXPECT_EQ(zqColorCompare(zqTextColourGet(&t->fill), &red) == 0, c.redFill);
        EXPECT_EQ(zqColorCompare(zqTextColourGet(&t->stroke), &blue) == 0, c.blueStroke);
        EXPECT_EQ(zqColorCompare(zqTextColourGet(&m_line->chars[0]->fill), &red) == 0, false)
            << "the template keeps its own colour";
    }
}

// A size resizes the typed character; the line's y goes to every one.
TEST_F(TLineEditTest, SizePassedResizesTheCharacter) {
    Seed(m_line, u"a", m_helv);
    ASSERT_EQ(zqTLInsertChar(m_line, 1, 'b', nullptr, nullptr, nullptr, 24.0f), 0);
    ZQText* t = m_line->chars[1];
    EXPECT_FLOAT_EQ(t->size, 24.0f);
    EXPECT_FLOAT_EQ(t->sizeCopy, 24.0f);
    EXPECT_FLOAT_EQ(t->matrix.a, 24.0f);
    ASSERT_EQ(zqTLInsertChar(m_line, 2, 'c', nullptr, nullptr, nullptr, 1e-4f), 0);
    EXPECT_FLOAT_EQ(m_line->chars[2]->size, 24.0f) << "a size within 5e-4 of 0 is no size; c follows b";
}

// Break characters for default paragraphs.
TEST_F(TLineEditTest, BreakCharacters) {
    ZQText* brk = zqTLCreateBreakChar(m_page, 10, m_style, m_helv, 10, 50, 60);
    ASSERT_NE(brk, nullptr);
    EXPECT_EQ(brk->font, m_zdoc->controlFont);
    EXPECT_TRUE(brk->font && brk->font->synthetic);
    EXPECT_EQ(zqTLIsParaBreak(brk), 1);
    ASSERT_NE(brk->style, nullptr);
    EXPECT_NE(brk->style, m_style) << "a derived copy";
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(brk->style, "FontSize"), zqStyleGetInheritedReal(m_style, "FontSize"));
    EXPECT_FLOAT_EQ(brk->hScale, 100.0f);
    EXPECT_FLOAT_EQ(brk->matrix.a, 10.0f);
    EXPECT_FLOAT_EQ(brk->matrix.h, 50.0f);
    EXPECT_FLOAT_EQ(brk->matrix.v, 60.0f);
    // Turned by the page's quarter turn.
    m_page->rotation = 1;
    ZQText* turned = zqTLCreateBreakChar(m_page, 'A', nullptr, m_helv, 10, 50, 60);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->font, m_helv);
    EXPECT_NEAR(std::fabs(turned->matrix.b), 10.0f, 1e-4);
    EXPECT_NEAR(turned->matrix.a, 0.0f, 1e-4);
    EXPECT_EQ(zqTextCodeAt(turned, 0), 'A');
    // A character the font cannot encode.
    vqnClearError();
    EXPECT_EQ(zqTLCreateBreakChar(m_page, ' ', nullptr, m_noSpace, 10, 0, 0), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    EXPECT_STREQ(vqnGetErrorMessage(), "Char not available in font");
}

// Characters made from a template: the code decided, the font, the
// style and what is cleared.
TEST_F(TLineEditTest, CharactersFromATemplate) {
    Seed(m_line, u"a", m_helv);
    ZQText* templ = m_line->chars[0];
    templ->rise = 0.5f;
    templ->spacing[3] = 2.0f;
    templ->textFlags |= kZQTextDeleted;
    ZQDict* attribs = zqDictCreate(m_zdoc, m_zdoc->pool);
    ZQObj one{};
    ASSERT_EQ(zqDictPut(attribs, m_zdoc->pool, "FID", zqObjMakeInt(&one, 1)), 0);
    templ->attribs = attribs;
    PDF::VqnFont* control = PDF::zqDocSyntheticFont(m_zdoc);
    struct Case {
        const char* name;
        std::int32_t special;
        PDF::VqnFont* font;  // null: the control font asked for
        std::int32_t code;
        std::int32_t fallback;
        std::uint16_t expectedCode;
        bool inControlFont, unicode, styled;
    } const cases[] = {
        {"a copy", kZQSpecialCopy, m_helv, 0, 0, 'a', false, false, false},
        {"a copy while falling back", kZQSpecialCopy, m_helv, 0, 1, 'a', false, true, false},
        {"a letter", kZQSpecialNone, m_helv, 'b', 0, 'b', false, false, false},
        {"a letter while falling back", kZQSpecialNone, m_helv, 0x0416, 1, 0x0416, false, true, false},
        {"a letter given the control font", kZQSpecialNone, nullptr, 'c', 0, 'c', false, false, false},
        {"a right-to-left mark", kZQTLMarkRtl, m_helv, kZQTLMarkRtl, 0, kZQTLMarkRtl, true, false, false},
        {"a paragraph break", kZQTLParaBreak, m_helv, kZQTLParaBreak, 0, kZQTLParaBreak, true, false, true},
        {"a line break", kZQTLLineBreak, m_helv, kZQTLLineBreak, 0, kZQTLLineBreak, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zqSetEditFallbackActive(c.fallback);
        ZQText* t = zqTLCreateFromTemplate(m_line, templ, c.special, c.font ? c.font : control, nullptr, nullptr,
                                           c.code, 0);
        zqSetEditFallbackActive(0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(zqTextCodeAt(t, 0), c.expectedCode);
        EXPECT_EQ(t->font == control, c.inControlFont);
        if (!c.inControlFont) EXPECT_EQ(t->font, m_helv) << "the paragraph's font for a synthetic one";
        EXPECT_EQ(zqTextIsUnicode(t), c.unicode ? 1 : 0);
        EXPECT_EQ(t->textFlags & kZQTextDeleted, 0u);
        EXPECT_EQ(t->attribs != nullptr && zqDictGetObj(t->attribs, "FID", kZQInt) != nullptr, false)
            << "a deleted template's attributes are dropped";
        EXPECT_EQ(t->next, nullptr);
        EXPECT_EQ(t->seqFirst, kZQVisNewSeq);
        if (c.inControlFont) {
            EXPECT_FLOAT_EQ(t->rise, 0.0f);
            EXPECT_FLOAT_EQ(t->spacing[3], 0.0f);
        }
        if (c.styled) {
            ASSERT_NE(t->style, nullptr);
            EXPECT_NE(t->style, zqTLParaStyle(m_line)) << "a derived copy";
        }
    }
    // A code the font has no code for.
    vqnClearError();
    EXPECT_EQ(zqTLCreateFromTemplate(m_line, templ, kZQSpecialNone, m_noSpace, nullptr, nullptr, ' ', 0), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    EXPECT_STREQ(vqnGetErrorMessage(), "Char not available in font");
    // A soft hyphen's style gives way to its parent.
    templ->textFlags &= ~kZQTextDeleted;
    ZQParaStyle* soft = zqStyleMakeDerived(m_style);
    ASSERT_NE(soft, nullptr);
    ASSERT_EQ(zqStylePutInt(soft, "SoftHyphen", 1), 0);
    templ->style = soft;
    ZQText* t = zqTLCreateFromTemplate(m_line, templ, kZQSpecialCopy, m_helv, nullptr, nullptr, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->style, zqStyleGetParent(soft));
    EXPECT_NE(t->attribs, nullptr) << "kept from a template that is not deleted";
    EXPECT_NE(t->attribs, attribs) << "as a copy";
    vqnClearError();
}

TEST_F(TLineEditTest, DecorationRecords) {
    ZQDecoration a{};
    a.settings[0].enabled = 1;
    a.settings[0].value[0] = 1.0f;
    a.settings[0].value[1] = 2.0f;
    a.settings[1].hasColour = 1;  // not enabled: its colour does not count
    a.settings[1].colour.kind = kZQColourRGB;
    struct Case {
        const char* name;
        void (*change)(ZQDecoration&);
        int equal;
    } const cases[] = {
        {"a copy", [](ZQDecoration&) {}, 1},
        {"a value within 5e-4", [](ZQDecoration& d) { d.settings[0].value[0] += 4e-4f; }, 1},
        {"a value beyond", [](ZQDecoration& d) { d.settings[0].value[1] += 1e-3f; }, 0},
        {"an automatic value", [](ZQDecoration& d) { d.settings[0].autoValue[0] = 1; }, 0},
        {"the other one enabled", [](ZQDecoration& d) { d.settings[1].enabled = 1; }, 0},
        {"a colour of its own", [](ZQDecoration& d) { d.settings[0].hasColour = 1; }, 0},
        {"a disabled one's colour", [](ZQDecoration& d) { d.settings[1].colour.comps[0] = 1; }, 1},
        {"the reserved bytes", [](ZQDecoration& d) { d.reserved[0] = 7; }, 1},
    };
    for (const Case& c : cases) {
        ZQDecoration* b = zqDecorationCopy(m_page->pool, &a);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::memcmp(b, &a, kZQDecorationSize), 0);
        c.change(*b);
        EXPECT_EQ(zqDecorationsEqual(&a, b), c.equal) << c.name;
        EXPECT_EQ(zqDecorationsEqual(b, &a), c.equal) << c.name;
    }
    // Both automatic: the values do not count.
    ZQDecoration x = a, y = a;
    x.settings[0].autoValue[0] = y.settings[0].autoValue[0] = 1;
    y.settings[0].value[0] = 9;
    EXPECT_EQ(zqDecorationsEqual(&x, &y), 1);
    EXPECT_EQ(zqDecorationsEqual(&a, nullptr), 0);
    EXPECT_EQ(zqDecorationsEqual(nullptr, nullptr), 1);
    EXPECT_EQ(zqDecorationCopy(m_page->pool, nullptr), nullptr);
    // A typed character takes a copy of its style source's decoration.
    Seed(m_line, u"a", m_helv);
    m_line->chars[0]->decoration = zqDecorationCopy(m_page->pool, &a);
    ASSERT_EQ(Type(m_line, 1, 'b'), 0);
    ASSERT_NE(m_line->chars[1]->decoration, nullptr);
    EXPECT_NE(m_line->chars[1]->decoration, m_line->chars[0]->decoration);
    EXPECT_EQ(zqDecorationsEqual(static_cast<ZQDecoration*>(m_line->chars[1]->decoration), &a), 1);
}

// The Unicode attribute lives in the character's own copy of its
// attributes; the shared dictionary it came from is left alone.
TEST_F(TLineEditTest, UnicodeAttributeUsesAPrivateDictionary) {
    ZQText* t = zqTextVisCreate(m_zdoc, m_page->pool, nullptr);
    ZQDict* shared = zqDictCreate(m_zdoc, m_zdoc->pool);
    ZQObj one{};
    ASSERT_EQ(zqDictPut(shared, m_zdoc->pool, "TabLeader", zqObjMakeInt(&one, 1)), 0);
    t->attribs = shared;
    ASSERT_EQ(zqTextSetUnicodeAttr(m_zdoc, t, 1), 0);
    EXPECT_NE(t->textFlags & kZQTextUnicode, 0u);
    EXPECT_NE(t->attribs, shared);
    EXPECT_NE(zqDictGetObj(t->attribs, "TextIsUnicode", kZQInt), nullptr);
    EXPECT_NE(zqDictGetObj(t->attribs, "TabLeader", kZQInt), nullptr);
    EXPECT_EQ(zqDictGetObj(shared, "TextIsUnicode", kZQInt), nullptr) << "the shared one is untouched";
    ASSERT_EQ(zqTextSetUnicodeAttr(m_zdoc, t, 0), 0);
    EXPECT_EQ(t->textFlags & kZQTextUnicode, 0u);
    ASSERT_NE(t->attribs, nullptr);
    EXPECT_EQ(zqDictGetObj(t->attribs, "TextIsUnicode", kZQInt), nullptr);
    // Nothing to clear: the dictionary stays the one it was.
    t->attribs = shared;
    ASSERT_EQ(zqTextSetUnicodeAttr(m_zdoc, t, 0), 0);
    EXPECT_EQ(t->attribs, shared);
    // Dropped when nothing is left.
    t->attribs = nullptr;
    ASSERT_EQ(zqTextSetUnicodeAttr(m_zdoc, t, 1), 0);
    ASSERT_EQ(zqTextSetUnicodeAttr(m_zdoc, t, 0), 0);
    EXPECT_EQ(t->attribs, nullptr);
    vqnClearError();
}

TEST_F(TLineEditTest, FontCodeOfUnicode) {
    EXPECT_EQ(zqFontCodeOfUnicode(m_helv, 'A'), 'A');
    EXPECT_EQ(zqFontCodeOfUnicode(m_noSpace, ' '), -1);
    EXPECT_EQ(zqFontCodeOfUnicode(nullptr, 0x0416), 0x0416);
    EXPECT_EQ(zqFontCodeOfUnicode(PDF::zqDocSyntheticFont(m_zdoc), 0x0416), 0x0416) << "no dictionary of the PDF";
    vqnClearError();
}

// Awkward codes typed anywhere in a line: each is inserted or refused with
// a status, and the line and the galley's chain stay in step.
TEST_F(TLineEditTest, AwkwardCodesKeepTheLineConsistent) {
    Seed(m_line, u"ab", m_helv);
    const std::uint16_t codes[] = {0, 2, 9, 13, 1, 0xFFFC, 0xE502, 0xE501, 0xD800, 0xDFFF, 0xFFFF,
                                   8206, 8207, 0x2028, 0xFB03, 0x00AD, '"', '\''};
    std::int32_t pos = 0;
    for (std::uint16_t code : codes) {
        SCOPED_TRACE(code);
        const std::int32_t before = m_line->count;
        const int status = Type(m_line, pos, code);
        if (status == 0)
            EXPECT_GT(m_line->count, before);
        else
            EXPECT_EQ(m_line->count, before);
        pos = (pos + 3) % (m_line->count + 2);
        EXPECT_EQ(Children(), LineChars(m_line));
        for (std::int32_t k = 0; k < m_line->count; ++k) EXPECT_NE(m_line->chars[k]->font, nullptr) << k;
    }
    vqnClearError();
}

TEST_F(TLineEditTest, NullArguments) {
    EXPECT_EQ(zqTLInsertChar(nullptr, 0, 'a', nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(zqTLAppendChar(nullptr, 'a'), 0);
    EXPECT_NE(zqTLPutChar(nullptr, 0, nullptr), 0);
    EXPECT_NE(zqTLPutChar(m_line, 5, zqTextVisCreate(m_zdoc, m_page->pool, nullptr)), 0) << "beyond the end";
    EXPECT_EQ(zqTLCreateFromTemplate(m_line, nullptr, 0, m_helv, nullptr, nullptr, 'a', 0), nullptr);
    EXPECT_EQ(zqTLCreateBreakChar(nullptr, 10, nullptr, nullptr, 12, 0, 0), nullptr);
    EXPECT_EQ(zqTextSetUnicodeAttr(m_zdoc, nullptr, 1), 0);
    vqnClearError();
}

// Typed text with a letter the page's font lacks, written back and saved:
// the independent tools read the letter, and the file gains the font
// found for it.
class TLineEditSaveTest : public testing::FontDocFixture {};

TEST_F(TLineEditSaveTest, SubstitutedLetterIsSavedInTheFontFoundForIt) {
    if (!support::HaveTool("pdftotext")) KZR_SKIP_MISSING("pdftotext (poppler-utils)");
    if (!support::HaveTool("pdffonts")) KZR_SKIP_MISSING("pdffonts (poppler-utils)");
    KZR_REQUIRE_TOOL("fc-match");
    zqdTerm();
    ASSERT_EQ(zqdInit(), 0);
    ASSERT_TRUE(PDF::StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(PDF::WaitForFontConfig());
    ASSERT_EQ(PDF::zqFontProvidersInstall(), 0);
    PDF::PDFDoc pdf = PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {5, "<< /Length LEN >>\nstream\nBT /F1 12 Tf 10 10 Td (x) Tj ET\nendstream"},
    });
    int status = 0;
    ZQDoc* doc = zqDocBindPDF(pdf, nullptr, &status);
    ASSERT_NE(doc, nullptr) << status;
    std::string message;
    ZQPage* page = zqDocImportPage(doc, 0, &status, &message);
    ASSERT_NE(page, nullptr) << message;
    ZQGalley* galley = nullptr;
    ASSERT_EQ(zqPageNewGalley(page, 72, 150, 12, &galley), 0) << vqnGetErrorMessage();
    PDF::VqnFont* helvetica = PDF::zqDocFontForDict(doc, pdf.GetSDFDoc()->GetObj(4));
    const std::u16string typed = u"Da\u05D0b";
    for (std::size_t k = 0; k < typed.size(); ++k)
        ASSERT_EQ(zqTLInsertChar(galley->firstLine, static_cast<std::int32_t>(k), typed[k], helvetica, nullptr,
                                 nullptr, 12),
                  0)
            << vqnGetErrorMessage();
    PDF::VqnFont* found = galley->firstLine->chars[2]->font;
    ASSERT_NE(found, helvetica);
    const std::string foundName = vqnSkipSubsetTag(found->GetName());
    ASSERT_EQ(zqPageWriteBack(page, 1), 0) << vqnGetErrorMessage();
    const UInt8* data = nullptr;
    UInt64 size = 0;
    pdf.GetSDFDoc()->Save(data, size, 0, nullptr, "%PDF-1.7");
    support::ScratchDir dir("kzr-pm-edit");
    const std::string path = dir.Write("typed.pdf", std::string(reinterpret_cast<const char*>(data), size));
    zqPageFree(page);
    zqDocFree(doc);
    PDF::zqFontProvidersFree();
    PDF::ResetFontConfigState();

    const support::CommandResult text = support::RunCommand({"pdftotext", "-raw", path, "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    // pdftotext wraps right-to-left text in embedding marks (U+202B, U+202C).
    std::string read = text.output;
    for (const char* mark : {"\xE2\x80\xAB", "\xE2\x80\xAC"})
        for (std::size_t at; (at = read.find(mark)) != std::string::npos;) read.erase(at, 3);
    EXPECT_NE(read.find("Da\xD7\x90" "b"), std::string::npos) << text.output;
    const support::CommandResult fonts = support::RunCommand({"pdffonts", path});
    ASSERT_EQ(fonts.status, 0) << fonts.output;
    EXPECT_NE(fonts.output.find(foundName), std::string::npos) << fonts.output;
    EXPECT_NE(fonts.output.find("Helvetica"), std::string::npos) << fonts.output;
}

}  // namespace
}  // namespace kzr::PageModel
