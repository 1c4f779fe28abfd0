// Text lines and galleys: line boxes and line-end marks, positions and
// their stepping, paragraph lookups and style values, galley change levels
// and dictionaries, unthreading galleys from their stories, making lines
// page-resident, the page flush and the visual list's galley steps.
#include "PageModel/ZQTLine.h"

#include "FontDocFixture.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextParse.h"
#include "PageModel/ZQTLineEdit.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace kzr::PageModel::testing {

namespace {

// The page tree has two leaves, both 400 by 300 and both drawing content object 5. Page 0 is
// object 3, which names the font and takes the caller's extra entries; object 6 has neither. The
// tests open page index 0 and fetch their font as object 4, so these object numbers must stay as
// they are.
PDF::PDFDoc OnePage(const char* rotate = "") {
    // The argument is spliced into the page dictionary as it comes, so it has to be complete
    // entries, key and value; the blanks on both sides keep it apart from its neighbours.
    const std::string page = std::string("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] ") + rotate +
                             " /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>";
    return PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 2 /Kids [3 0 R 6 0 R] >>"},
        {3, page},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        {5, "<< /Length LEN >>\nstream\nBT /F1 12 Tf 10 10 Td (x) Tj ET\nendstream"},
        {6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 5 0 R >>"},
    });
}

// A string of codes: '|' stands for a paragraph break, '/' for a line
// break, '~' for a character the font cannot show; the breaks are in the
// document's synthetic font.
constexpr char kPara = '|';
// Char turns these three into codes and Text turns them back, so a literal '|', '/' or '~' cannot
// be put into a line through the helpers.
constexpr char kLineBreak = '/';
constexpr char kUnshown = '~';

}  // namespace

// Builds galleys on page 0 by setting line fields directly instead of going through the editing
// calls, so that a test controls exactly which characters, links and flags a line has before it
// calls the function under test. Objects come from the page's pool unless a helper is told to use
// the heap; only the heap ones are listed for freeing.
class TLineTest : public FontDocFixture {
protected:
    void SetUp() override { Bind(OnePage()); }
    void Bind(PDF::PDFDoc pdf) {
        // Ending the toolkit before starting it again gives each test a newly initialised state,
        // whatever was running before.
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        // The model document is handed a raw pointer to this PDF, so the PDF lives in a member and
        // TearDown drops it only after the model document is freed.
        m_kzr = std::make_unique<PDF::PDFDoc>(std::move(pdf));
        m_zdoc = zqDocCreate(m_kzr.get(), nullptr);
        ASSERT_NE(m_zdoc, nullptr) << vqnGetErrorMessage();
        m_page = zqDocOpenPage(m_zdoc, 0);
        ASSERT_NE(m_page, nullptr) << vqnGetErrorMessage();
        m_font = PDF::zqDocFontForDict(m_zdoc, m_kzr->GetSDFDoc()->GetObj(4));
        m_synthetic = PDF::zqDocSyntheticFont(m_zdoc);
        ASSERT_TRUE(m_font && m_synthetic);
        // Char hangs this named style on each break it makes. Tests compare against the pointer to
        // see whether a paragraph still uses the shared style or has got a derived one.
        m_body = zqParaStyleFindOrMake(m_zdoc, "Body", m_font, 12.0f);
        ASSERT_NE(m_body, nullptr);
    }
    void TearDown() override {
        // Heap characters belong to no pool, so they are freed one by one, and before the document
        // they were made for. A test that has them replaced by page copies must leave the replaced
        // ones valid and unlinked, because this loop still frees them.
        for (ZQVis* v : m_heap) zqVisFree(v);
        m_heap.clear();
        zqDocFree(m_zdoc);
        m_zdoc = nullptr;
        m_kzr.reset();
        FontDocFixture::TearDown();
    }

    // A one-character text laid out at (x, y) in the page's pool (or on the
    // heap, as a character copied out of a page).
    ZQText* Char(char c, float x, float y, bool heap = false) {
        // A null pool is what puts the text on the heap; the character array below has to follow
        // the same choice, so that a text and its codes live in the same place.
        ZQText* t = zqTextVisCreate(m_zdoc, heap ? nullptr : m_page->pool, nullptr);
        EXPECT_NE(t, nullptr);
        const bool control = c == kPara || c == kLineBreak;
        // Going through an unsigned byte keeps a character above 127 from being sign-extended into
        // a large 16-bit code.
        std::uint16_t code = static_cast<std::uint8_t>(c);
        if (c == kPara) code = kZQTLParaBreak;
        if (c == kLineBreak) code = kZQTLLineBreak;
        if (c == kUnshown) code = kZQNoGlyph;
        const ZQCharEntry entry{code, code, 0, 0, 0, 0, 0, 0};
        t->chars = zqCharArrayCreate(heap ? nullptr : m_page->pool, &entry, 1);
        // Only the two breaks use the synthetic font. '~' keeps the ordinary font with the
        // no-glyph code, which is what makes it a character that its font cannot show.
        t->font = control ? m_synthetic : m_font;
        t->size = t->nominalSize = t->sizeCopy = 12.0f;
        t->hScale = 100.0f;
        t->seqFirst = t->seqLast = kZQVisNewSeq;
        // The size is the scale and (x, y) the translation, so the character's origin stands at
        // that point of the page.
        t->matrix = ZQMatrix{12, 0, 0, 12, x, y};
        // Layout gets a copy, so t->matrix keeps the starting point whatever the call does to the
        // matrix it is given. The quad must be filled here, since Fill reads its right edge to
        // place the next character.
        ZQMatrix m = t->matrix;
        zqTextLayoutChars(t, &m);
        // Letters are left without a style. That lets a test hang a dictionary of its own on one,
        // as the soft hyphen tests do, without displacing anything.
        if (control) t->style = m_body;
        if (heap) m_heap.push_back(t);
        return t;
    }
    // A galley at (x, y) whose first line holds the text.
    ZQGalley* Galley(const char* text, float x = 50, float y = 200) {
        ZQGalley* galley = nullptr;
        EXPECT_EQ(zqPageNewGalley(m_page, x, y, 0, &galley), 0) << vqnGetErrorMessage();
        Fill(galley->firstLine, text);
        return galley;
    }
    // Appends the characters to the line and to its galley's children.
    void Fill(ZQTLine* line, const char* text, bool heap = false) {
        // The first character goes to the line's origin, a later one to the right edge of the
        // character before it. A second Fill of the same line therefore carries on where the first
        // stopped: "a" and then "bc" gives "abc" with no gap.
        float x = line->originX;
        if (line->count > 0) x = line->chars[line->count - 1]->quad.x3;
        for (const char* p = text; *p; ++p) {
            ZQText* t = Char(*p, x, line->originY, heap);
            x = t->quad.x3;
            // Adding a pointer may move the buffer's storage, and line->chars points into that
            // storage, so it is fetched anew after every addition.
            ASSERT_EQ(vqnBufferAddPointer(line->buffer, t), 0);
            line->chars = static_cast<ZQText**>(vqnBufferData(line->buffer));
            // The new character becomes the galley's last child, whichever line it belongs to.
            // Lines have to be filled in reading order for the child chain to agree with the order
            // of the lines.
            ZQVis* last = zqGroupLastChild(line->galley);
            if (last) {
                zqVisInsertAfter(m_page, last, t);
            } else {
                zqGroupSetFirstChild(line->galley, t);
            }
            ++line->count;
        }
        // Layout runs once, after the last character, and also for an empty text, so the boxes are
        // current when a helper returns.
        zqTLLayout(line);
    }
    // A further line of the galley, after its last line, holding the text.
    ZQTLine* AddLine(ZQGalley* galley, const char* text, float dy = -14) {
        // The new baseline is dy from the last line's, and negative is down the page: below a line
        // at 200 the default puts the next one at 186.
        ZQTLine* last = zqGalleyLastLine(galley);
        ZQTLine* line = zqTLCreate(m_page, galley);
        EXPECT_NE(line, nullptr);
        line->startX = line->originX = last->originX;
        line->baseline = line->originY = last->originY + dy;
        // In a threaded story the galley's last line may already lead on to another galley's first
        // line. That link is saved and tied to the new line, which is thus inserted into the story
        // instead of cutting it; at the end of a story it is null.
        ZQTLine* after = last->next;
        zqTLLink(last, line);
        zqTLLink(line, after);
        Fill(line, text);
        return line;
    }
    // Threads b's lines after a's.
    static void Thread(ZQGalley* a, ZQGalley* b) { zqTLLink(zqGalleyLastLine(a), b->firstLine); }

    // Reads a line back in the notation that Fill takes, so a line holding a, b and a paragraph
    // break gives "ab|". Only the first code of each text is looked at, which fits texts of one
    // character.
    std::string Text(ZQTLine* line) {
        std::string s;
        for (std::int32_t k = 0; k < line->count; ++k) {
            const std::uint16_t c = zqTextCodeAt(line->chars[k], 0);
            s += c == kZQTLParaBreak ? kPara : c == kZQTLLineBreak ? kLineBreak : c == kZQNoGlyph ? kUnshown
                                                                                                  : char(c);
        }
        return s;
    }

    std::unique_ptr<PDF::PDFDoc> m_kzr;
    ZQDoc* m_zdoc = nullptr;
    ZQPage* m_page = nullptr;
    PDF::VqnFont* m_font = nullptr;
    PDF::VqnFont* m_synthetic = nullptr;
    ZQParaStyle* m_body = nullptr;
    // Owns the heap characters. Pool characters must not be added, as TearDown frees each entry
    // singly.
    std::vector<ZQVis*> m_heap;
};

// --- Boxes and marks ---------------------------------------------------------

TEST_F(TLineTest, EmptyLineBoxFollowsItsSizeAndTheBaseline) {
    // An empty line has no characters to measure, so its box comes from the size: 1.2 times the
    // size high, with 0.2 of it below the baseline. Size 10 on baseline 100 gives 98 to 110. Size
    // 0 is taken as 12, hence 14.4 and 2.4.
    struct Case {
        float size;
        float height, descent, sizeAfter;
    };
    for (const Case& c : {Case{0, 14.4f, 2.4f, 12}, Case{10, 12, 2, 10}, Case{30, 36, 6, 30}}) {
        SCOPED_TRACE(c.size);
        ZQGalley* galley = nullptr;
        ASSERT_EQ(zqPageNewGalley(m_page, 40, 100, c.size, &galley), 0);
        const ZQTLine* line = galley->firstLine;
        EXPECT_FLOAT_EQ(line->size, c.sizeAfter);
        EXPECT_NEAR(line->box.bottom, 100 - c.descent, 1e-4);
        EXPECT_NEAR(line->box.top - line->box.bottom, c.height, 1e-4);
        // With no characters the box has no width: both edges stand at the galley's x.
        EXPECT_FLOAT_EQ(line->box.left, 40);
        EXPECT_FLOAT_EQ(line->box.right, 40);
        // The galley stands where its line does.
        EXPECT_FLOAT_EQ(galley->box.bottom, line->box.bottom);
    }
}

TEST_F(TLineTest, EmptyLineOnATurnedPageKeepsItsBoxInUnturnedCoordinates) {
    // The rotation has to be in place before the galley is made, because the line's quad and box
    // are read straight after creation, with no further layout. The expected box is the one an
    // upright page gives for size 10 on baseline 100.
    m_page->marking->rotation = 1;
    ZQGalley* galley = nullptr;
    ASSERT_EQ(zqPageNewGalley(m_page, 40, 100, 10, &galley), 0);
    const ZQTLine* line = galley->firstLine;
    EXPECT_NEAR(line->box.bottom, 98, 1e-3);
    EXPECT_NEAR(line->box.top, 110, 1e-3);
    EXPECT_NEAR(line->box.left, 40, 1e-3);
    // The quad itself is turned: its baseline runs upright on the page.
    EXPECT_NEAR(std::fabs(vqnQuadAngle(&line->quad)), 90, 1e-2);
}

TEST_F(TLineTest, TrailingBlanksStayOutOfTheLineQuadButInTheFullBox) {
    // One visible character and three blanks: the line quad and box must end at the "A", the full
    // box at the last blank.
    ZQGalley* galley = Galley("A   ");
    ZQTLine* line = galley->firstLine;
    const VqnQuad& first = line->chars[0]->quad;
    const float height = first.y1 - first.y0;
    // The first character's quad, its baseline lowered a tenth of its height.
    EXPECT_NEAR(line->quad.x3, first.x3, 1e-3);
    EXPECT_NEAR(line->quad.y0, first.y0 - 0.1f * height, 1e-3);
    EXPECT_NEAR(line->box.right, first.x3, 1e-3);
    EXPECT_NEAR(line->fullBox.right, line->chars[3]->quad.x3, 1e-3);
    // By Helvetica's standard widths a blank at size 12 is about 3.3 wide, so the three together
    // reach about 10 beyond the "A". A margin of 5 tells the two boxes apart without depending on
    // exact widths.
    EXPECT_GT(line->fullBox.right, line->box.right + 5);

    // A visible last character is in the quad; the damage box remembers
    // the widest full box the line has had.
    ZQGalley* wide = Galley("A B", 50, 100);
    ZQTLine* w = wide->firstLine;
    EXPECT_NEAR(w->box.right, w->chars[2]->quad.x3, 1e-3);
    const float widest = w->fullBox.right;
    // Lowering the count takes " B" out of the line as far as layout is concerned, though both
    // characters stay in the buffer and among the galley's children. The full box shrinks with it;
    // the damage box must not.
    w->count = 1;
    zqTLLayout(w);
    EXPECT_LT(w->fullBox.right, widest - 5);
    EXPECT_FLOAT_EQ(w->damageBox.right, widest);
}

TEST_F(TLineTest, OnlyATrailingCharacterItsFontCannotShowGetsTheLineEndMark) {
    // The mark needs both conditions. A break at the end gets none, although it is a control
    // character, and neither does '~' with a letter after it; a lone '~' is the last character and
    // gets one.
    struct Case {
        const char* text;
        std::uint8_t lastMark;
    };
    for (const Case& c : {Case{"ab~", 1}, Case{"ab|", 0}, Case{"a~b", 0}, Case{"~", 1}}) {
        SCOPED_TRACE(c.text);
        ZQTLine* line = Galley(c.text)->firstLine;
        // Stale marks are planted on all but the last character, so that the check after layout
        // shows they are cleared and not merely never set.
        for (std::int32_t k = 0; k + 1 < line->count; ++k) line->chars[k]->lineEnd = 1;
        zqTLLayout(line);
        for (std::int32_t k = 0; k + 1 < line->count; ++k) EXPECT_EQ(line->chars[k]->lineEnd, 0) << k;
        EXPECT_EQ(line->chars[line->count - 1]->lineEnd, c.lastMark);
    }
}

// --- Lookups and stepping -----------------------------------------------------

TEST_F(TLineTest, CharacterLookupsClampAndRefuse) {
    ZQTLine* line = Galley("ab~")->firstLine;
    // An index past the end is clamped to the last character, so 7 in a line of three gives
    // character 2. A negative index is refused, and so is any index in an empty line, which has
    // nothing to clamp to.
    EXPECT_EQ(zqTLGetChar(line, 7), line->chars[2]);
    EXPECT_EQ(zqTLGetChar(line, 0), line->chars[0]);
    // The error is sticky state, so it is cleared before each refused call; otherwise the code
    // read afterwards could come from an earlier one.
    vqnClearError();
    EXPECT_EQ(zqTLGetChar(line, -1), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);
    EXPECT_STREQ(vqnGetErrorMessage(), "zqTLGetChar");
    ZQTLine* empty = Galley("", 50, 50)->firstLine;
    vqnClearError();
    EXPECT_EQ(zqTLGetChar(empty, 0), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnOutOfRange);

    EXPECT_EQ(zqTLUnicodeAt(line, 0), u'a');
    EXPECT_EQ(zqTLUnicodeAt(line, 2), kZQTLSpace);  // U+E501 reads as a space
    // Unlike zqTLGetChar, this lookup does not clamp: one past the end and -1 both give 0.
    EXPECT_EQ(zqTLUnicodeAt(line, 3), 0);
    EXPECT_EQ(zqTLUnicodeAt(line, -1), 0);
}

TEST_F(TLineTest, SteppingCrossesEmptyAndDeletedCharactersAndFailsAtTheEnds) {
    ZQGalley* galley = Galley("ab");
    ZQTLine* first = galley->firstLine;
    ZQTLine* empty = AddLine(galley, "");
    ZQTLine* third = AddLine(galley, "cd|");
    // The deleted "c" stays in its line and keeps its index. zqTLNextPos still stops on it, while
    // zqTLNextUndeletedPos goes on to "d" at index 1.
    third->chars[0]->textFlags |= kZQTextDeleted;
    ZQTLine* hyphened = AddLine(galley, "ef-");
    // A soft hyphen is an ordinary '-' whose style dictionary has SoftHyphen set; the code alone
    // does not tell it from a typed hyphen.
    ZQDict* soft = zqDictCreate(m_zdoc, m_zdoc->pool);
    ASSERT_EQ(zqStylePutInt(soft, "SoftHyphen", 1), 0);
    hyphened->chars[2]->style = soft;
    // Index 9 is clamped to the last of the three characters, the hyphen itself.
    EXPECT_EQ(zqTLIsSoftHyphenAt(hyphened, 9), 1);
    EXPECT_EQ(zqTLIsSoftHyphenAt(hyphened, 1), 0);
    using Step = int (*)(ZQTLine*, std::int32_t, ZQTLine**, std::int32_t*);
    struct Case {
        const char* what;
        Step step;
        ZQTLine* line;
        std::int32_t pos;
        int ok;
        ZQTLine* wantLine;
        std::int32_t wantIndex;
    };
    // Stepping back from beyond the end depends on the last character. After a letter the result
    // is the count, the place behind it: 9 in "ab" gives 2. A trailing break or soft hyphen is
    // stepped over, so the result is its own index: 9 in "cd|" also gives 2, but there that is the
    // break.
    const Case cases[] = {
        // A failed step leaves the position as it was.
        {"back from the start", zqTLPrevPos, first, 0, 0, first, 0},
        {"back over an empty line", zqTLPrevPos, third, 0, 1, first, 1},
        {"back from an empty line", zqTLPrevPos, empty, 0, 1, first, 1},
        {"back inside a line", zqTLPrevPos, third, 2, 1, third, 1},
        {"beyond the end, a trailing break", zqTLPrevPos, third, 9, 1, third, 2},
        {"beyond the end, a letter", zqTLPrevPos, first, 9, 1, first, 2},
        {"beyond the end, a soft hyphen", zqTLPrevPos, hyphened, 4, 1, hyphened, 2},
        {"on inside a line", zqTLNextPos, first, 0, 1, first, 1},
        {"on over an empty line", zqTLNextPos, first, 1, 1, third, 0},
        {"on from the end", zqTLNextPos, hyphened, 2, 0, hyphened, 2},
        {"on over a deleted character", zqTLNextUndeletedPos, first, 1, 1, third, 1},
        {"on to the end", zqTLNextUndeletedPos, third, 1, 1, third, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Null and -5 are results that no case expects, so a step that failed to write its outputs
        // would show up. On failure the starting position must still be written.
        ZQTLine* l = nullptr;
        std::int32_t i = -5;
        EXPECT_EQ(c.step(c.line, c.pos, &l, &i), c.ok);
        EXPECT_EQ(l, c.wantLine);
        EXPECT_EQ(i, c.wantIndex);
    }
    // With every character of the last two lines deleted, nothing is left to step to after "d", so
    // the search runs off the story and reports failure with the position it was given.
    for (ZQTLine* line : {third, hyphened})
        for (std::int32_t k = 0; k < line->count; ++k) line->chars[k]->textFlags |= kZQTextDeleted;
    ZQTLine* l = nullptr;
    std::int32_t i = 0;
    EXPECT_EQ(zqTLNextUndeletedPos(third, 1, &l, &i), 0);
    EXPECT_EQ(l, third);
    EXPECT_EQ(i, 1);
}

TEST_F(TLineTest, PositionsAreNormalisedOntoCharacters) {
    ZQGalley* galley = Galley("ab");
    ZQTLine* first = galley->firstLine;
    ZQTLine* empty = AddLine(galley, "");
    ZQTLine* third = AddLine(galley, "cd");
    struct Case {
        ZQTLine* line;
        std::int32_t index;
        ZQTLine* wantLine;
        std::int32_t wantIndex;
    };
    // An empty line resolves forwards to the next line that has characters. An index at or beyond
    // the count is brought back to the last character, so 2 and 5 in "ab" both become 1; a valid
    // position is left alone.
    for (const Case& c : {Case{empty, 0, third, 0}, Case{first, 5, first, 1}, Case{first, 2, first, 1},
                          Case{third, 1, third, 1}}) {
        ZQTLine* l = c.line;
        std::int32_t i = c.index;
        ASSERT_EQ(zqTLNormalisePos(&l, &i), 0);
        EXPECT_EQ(l, c.wantLine);
        EXPECT_EQ(i, c.wantIndex);
    }
    // An empty last line falls back to the position before it.
    ZQTLine* tail = AddLine(galley, "");
    // No line follows the empty one here, so the search turns back and lands on "d", the last
    // character before it.
    ZQTLine* l = tail;
    std::int32_t i = 0;
    ASSERT_EQ(zqTLNormalisePos(&l, &i), 0);
    EXPECT_EQ(l, third);
    EXPECT_EQ(i, 1);
}

TEST_F(TLineTest, CharactersAreFoundInTheStoryAndOnOtherGalleys) {
    ZQGalley* a = Galley("ab|");
    ZQGalley* b = Galley("cd|", 50, 100);
    Thread(a, b);
    ZQGalley* alone = Galley("ef|", 50, 20);
    std::int32_t i = -1;
    // Found by following the chain from a to b, with the index counted within the line where it
    // was found, not from the line the search began on.
    EXPECT_EQ(zqTLFindChar(a->firstLine, b->firstLine->chars[1], &i), b->firstLine);
    EXPECT_EQ(i, 1);
    // The galley "ef|" is threaded to nothing, so this character can only be found by looking
    // beyond the starting line's story.
    EXPECT_EQ(zqTLFindChar(b->firstLine, alone->firstLine->chars[2], &i), alone->firstLine);
    EXPECT_EQ(i, 2);
    // Made in the page's pool but never put into a line, so no search can reach it. The index is
    // reset to 0 as well, so a caller has to test the returned line and not the index.
    ZQText* stray = Char('z', 0, 0);
    EXPECT_EQ(zqTLFindChar(a->firstLine, stray, &i), nullptr);
    EXPECT_EQ(i, 0);
}

TEST_F(TLineTest, ChainHasRtlLooksAtTheLineAndTheLinesAfterIt) {
    ZQGalley* galley = Galley("ab");
    ZQTLine* second = AddLine(galley, "cd");
    ZQTLine* third = AddLine(galley, "ef");
    EXPECT_EQ(zqTLChainHasRtl(galley->firstLine), 0);
    // One right-to-left character in the middle line answers for that line and the one before it.
    // The third line answers no, since the search never looks back.
    second->chars[1]->rtlLevel = 1;
    EXPECT_EQ(zqTLChainHasRtl(galley->firstLine), 1);
    EXPECT_EQ(zqTLChainHasRtl(second), 1);
    EXPECT_EQ(zqTLChainHasRtl(third), 0);
    EXPECT_EQ(zqTLChainHasRtl(nullptr), 0);
}

// --- Paragraphs ---------------------------------------------------------------

TEST_F(TLineTest, ParagraphLookupsFollowTheBreaks) {
    // Two paragraphs: "ab" with "c|", then "d/" with "e||", and an empty line between them that
    // belongs to neither by its own characters. Asked about the empty line, the lookup answers
    // with the first line of the paragraph that follows, and stepping to the next paragraph passes
    // over it.
    ZQGalley* galley = Galley("ab");
    ZQTLine* l1 = galley->firstLine;
    ZQTLine* l2 = AddLine(galley, "c|");
    ZQTLine* l3 = AddLine(galley, "");
    ZQTLine* l4 = AddLine(galley, "d/");
    ZQTLine* l5 = AddLine(galley, "e||");
    EXPECT_EQ(zqTLEndsParagraph(l1), 0);
    EXPECT_EQ(zqTLEndsParagraph(l2), 1);
    EXPECT_EQ(zqTLEndsParagraph(l4), 0);  // a line break ends no paragraph
    EXPECT_EQ(zqTLParagraphFirstLine(l2), l1);
    EXPECT_EQ(zqTLParagraphFirstLine(l5), l4);
    EXPECT_EQ(zqTLParagraphFirstLine(l3), l4);
    EXPECT_EQ(zqTLNextParagraph(l1), l4);
    EXPECT_EQ(zqTLNextParagraph(l2), l4);
    // The second paragraph runs through l4 and l5, and no line comes after it. The second break of
    // "e||" does not count as a further paragraph.
    EXPECT_EQ(zqTLNextParagraph(l4), nullptr);
    EXPECT_EQ(zqTLParagraphEnd(l1), l2->chars[1]);
    // The first of a run of breaks ends the paragraph.
    EXPECT_EQ(zqTLParagraphEnd(l4), l5->chars[1]);
    EXPECT_EQ(zqTLParaStyle(l1), m_body);
    EXPECT_EQ(zqTLChainFirst(l4), l1);
    EXPECT_EQ(zqGalleyLastLine(galley), l5);
    // Setting the count to zero is enough to make a line empty for the lookups; l5 stays linked
    // and is still the galley's last line.
    l5->count = 0;
    EXPECT_EQ(zqGalleyLastNonEmptyLine(galley), l4);
}

TEST_F(TLineTest, StyleValuesAreRoundedAndWrittenToADerivedStyle) {
    // The value to inherit is set before any text exists, so both paragraphs below see 2 through
    // the shared style.
    ASSERT_EQ(zqStylePutReal(m_body, "SpaceBefore", 2.0f), 0);
    ZQGalley* galley = Galley("ab");
    ZQTLine* l1 = galley->firstLine;
    ZQTLine* l2 = AddLine(galley, "c|");
    ZQTLine* l3 = AddLine(galley, "d|");

    // Equal to the inherited value: nothing changes, nothing is marked.
    ASSERT_EQ(zqTLSetStyleReal(l2, "SpaceBefore", 2.0f), 0);
    EXPECT_EQ(zqTLParaStyle(l1), m_body);
    EXPECT_EQ(l1->needsLayout, 0);
    EXPECT_EQ(l3->needsLayout, 0);

    // Values are kept to three decimals, so 1.23456 is stored as 1.235. The write goes through l2
    // and is read through l1, because both lines resolve to the style on the same break.
    ASSERT_EQ(zqTLSetStyleReal(l2, "SpaceBefore", 1.23456f), 0);
    ZQParaStyle* derived = zqTLParaStyle(l1);
    ASSERT_NE(derived, m_body);
    EXPECT_EQ(zqStyleGetParent(derived), m_body);
    EXPECT_FLOAT_EQ(zqTLGetStyleReal(l1, "SpaceBefore"), 1.235f);
    // The shared named style is left as it was.
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(m_body, "SpaceBefore"), 2.0f);
    EXPECT_EQ(l1->needsLayout, 1);
    // l3 is a paragraph of its own and its style has not changed, but it comes later in the story
    // and is marked for layout too.
    EXPECT_EQ(l3->needsLayout, 1);

    // The derived style now takes the writes itself; "EditCount" marks nothing.
    l1->needsLayout = l3->needsLayout = 0;
    ASSERT_EQ(zqTLSetStyleReal(l1, "EditCount", 4.0f), 0);
    EXPECT_EQ(zqTLParaStyle(l1), derived);
    EXPECT_EQ(l1->needsLayout, 0);
    ASSERT_EQ(zqTLSetStyleName(l1, "LeadingMode", "Exactly"), 0);
    // Looked up on the derived style itself: a style that already belongs to this paragraph is
    // written in place, with no second derivation.
    const ZQObj* mode = zqStyleGetInherited(derived, "LeadingMode", nullptr);
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(zqObjGetName(mode), "Exactly");
    EXPECT_EQ(l1->needsLayout, 1);

    // A value that is not a number is refused with a non-zero status.
    EXPECT_NE(zqTLSetStyleReal(l1, "Leading", NAN), 0);
    // A paragraph with no break has no style to write to.
    ZQTLine* bare = Galley("xy", 50, 40)->firstLine;
    EXPECT_NE(zqTLSetStyleReal(bare, "Leading", 3), 0);
}

TEST_F(TLineTest, AParagraphStyleHangsOnTheBreakAndMarksTheStoryForLayout) {
    ZQGalley* galley = Galley("ab");
    // The call is made on l1, which has no break. The style goes to the break that ends the
    // paragraph, in l2, so l2 is the line marked as modified, while l1 and the line after the
    // paragraph are not.
    ZQTLine* l1 = galley->firstLine;
    ZQTLine* l2 = AddLine(galley, "c|");
    ZQTLine* l3 = AddLine(galley, "");
    ZQParaStyle* heading = zqParaStyleFindOrMake(m_zdoc, "Heading", m_font, 18.0f);
    ASSERT_NE(heading, nullptr);
    ASSERT_EQ(zqTLSetParaStyle(l1, heading), 0) << vqnGetErrorMessage();
    EXPECT_EQ(l2->chars[1]->style, heading);
    EXPECT_EQ(zqTLParaStyle(l1), heading);
    EXPECT_EQ(l2->modified, 1);
    EXPECT_EQ(l2->needsLayout, 1);
    EXPECT_EQ(l3->modified, 0);
    EXPECT_EQ(l1->modified, 0);
}

TEST_F(TLineTest, AParagraphWithoutABreakGetsOneForItsStyle) {
    // Setting a whole style creates the missing break, in the synthetic font, and hangs the style
    // on it. Setting a single value on such a paragraph is refused instead.
    ZQTLine* line = Galley("ab")->firstLine;
    ZQParaStyle* heading = zqParaStyleFindOrMake(m_zdoc, "Heading", m_font, 18.0f);
    ASSERT_EQ(zqTLSetParaStyle(line, heading), 0) << vqnGetErrorMessage();
    EXPECT_EQ(Text(line), "ab|");
    EXPECT_EQ(line->chars[2]->font, m_synthetic);
    EXPECT_EQ(zqTLParaStyle(line), heading);
}

TEST_F(TLineTest, AParagraphWithoutLeadingTakesTheMeasuredOne) {
    ZQParaStyle* tight = zqParaStyleFindOrMake(m_zdoc, "Tight", m_font, 12.0f);
    // A Leading of zero is what counts as having none, and it makes zqTLSetParaStyle measure the
    // distance between the paragraph's lines.
    ASSERT_EQ(zqStylePutReal(tight, "Leading", 0), 0);
    ZQGalley* galley = Galley("ab");
    ZQTLine* l2 = AddLine(galley, "cd", -14);
    AddLine(galley, "e|", -14);
    ASSERT_EQ(zqTLSetParaStyle(l2, tight), 0) << vqnGetErrorMessage();
    // 14 apart at size 12: 14 / 12 as an automatic leading, on a style
    // derived from the named one.
    EXPECT_FLOAT_EQ(zqTLGetStyleReal(l2, "Leading"), 1.167f);
    const ZQObj* mode = zqStyleGetInherited(zqTLParaStyle(l2), "LeadingMode", nullptr);
    // In this mode the leading is a multiple of the size, not a distance: 1.167 at size 12 stands
    // for the 14 between the lines.
    EXPECT_STREQ(zqObjGetName(mode), "Auto");
    EXPECT_EQ(zqStyleGetParent(zqTLParaStyle(l2)), tight);
    // The measured value must not reach the named style, or every other paragraph using it would
    // take on this one's spacing.
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(tight, "Leading"), 0);
}

TEST_F(TLineTest, AnEmptyLineGetsADefaultParagraphAtItsOrigin) {
    ZQTLine* line = Galley("", 60, 120)->firstLine;
    ASSERT_EQ(zqTLDefaultParagraph(line), 0) << vqnGetErrorMessage();
    ASSERT_EQ(Text(line), "|");
    ZQText* brk = line->chars[0];
    EXPECT_EQ(brk->font, m_synthetic);
    // The break stands at the line's origin, as a first typed character would: h and v are the
    // translation of its matrix.
    EXPECT_FLOAT_EQ(brk->matrix.h, 60);
    EXPECT_FLOAT_EQ(brk->matrix.v, 120);
    EXPECT_FLOAT_EQ(zqStyleGetInheritedReal(zqTLParaStyle(line), "FontSizeRatio"), 12);
    EXPECT_EQ(line->modified, 1);
    EXPECT_EQ(line->needsLayout, 1);
    // A line with characters is left alone.
    ASSERT_EQ(zqTLDefaultParagraph(line), 0);
    EXPECT_EQ(line->count, 1);
}

TEST_F(TLineTest, AStoryWithoutCharactersIsGivenAParagraphWhenAPositionIsNormalised) {
    // Made after "Body", so it comes later in the document's list of paragraph styles, and the two
    // can be told apart in the result.
    ZQParaStyle* second = zqParaStyleFindOrMake(m_zdoc, "Second", m_font, 9.0f);
    ASSERT_NE(second, nullptr);
    ZQTLine* line = Galley("", 60, 120)->firstLine;
    ZQTLine* l = line;
    // An index that fits no character, to show that it is replaced and not just kept. Normalising
    // a position is not a pure lookup: in a story without characters it adds a break to the line.
    std::int32_t i = 3;
    ASSERT_EQ(zqTLNormalisePos(&l, &i), 0) << vqnGetErrorMessage();
    EXPECT_EQ(l, line);
    EXPECT_EQ(i, 0);
    // One break, with the document's paragraph styles applied in list
    // order: the last one wins.
    ASSERT_EQ(Text(line), "|");
    EXPECT_EQ(zqTLParaStyle(line), second);
}

TEST_F(TLineTest, ParagraphColoursDefaultToBlackFillAndNoStroke) {
    ZQTLine* line = Galley("ab|")->firstLine;
    ZQColour fill, stroke;
    zqTLParaColours(line, &fill, &stroke);
    EXPECT_EQ(fill.kind, kZQColourGray);
    EXPECT_EQ(fill.count, 1);
    EXPECT_EQ(fill.comps[0], 0.0f);
    EXPECT_EQ(stroke.kind, 0);

    // Arrays come from the pool of the document's parse context.
    ZQParseContext* saved = m_zdoc->parse;
    // The page's parse context is lent to the document only while the array is created and is put
    // back at once, so that nothing later works with the borrowed one.
    m_zdoc->parse = m_page->parse;
    ZQArray* red = zqArrayCreate(m_zdoc, 0);
    m_zdoc->parse = saved;
    ASSERT_NE(red, nullptr);
    ZQObj v;
    for (float c : {1.0f, 0.0f, 0.0f}) ASSERT_EQ(zqArrayAppend(red, zqObjMakeReal(&v, c)), 0);
    ASSERT_EQ(zqStylePutObj(m_body, "Stroke", zqObjMakeArray(&v, red)), 0);
    zqTLParaColours(line, &fill, &stroke);
    // The style holds just an array of numbers; the three components are what make it an RGB
    // colour.
    EXPECT_EQ(stroke.kind, kZQColourRGB);
    EXPECT_EQ(stroke.comps[0], 1.0f);
}

// --- Selections and insertion sources -------------------------------------------

TEST_F(TLineTest, SelectionLengthCountsWholeLinesWithoutTrailingSoftHyphens) {
    // The story reads "abc-", "de", "fg|", with the '-' turned into a soft hyphen. From "b" to "f"
    // the count is b, c, d, e, f, which is 5, since the hyphen at the line end is left out. An end
    // before the start, or one outside the story, gives 0.
    ZQGalley* galley = Galley("abc-");
    ZQTLine* l1 = galley->firstLine;
    ZQTLine* l2 = AddLine(galley, "de");
    ZQTLine* l3 = AddLine(galley, "fg|");
    ZQDict* soft = zqDictCreate(m_zdoc, m_zdoc->pool);
    ASSERT_EQ(zqStylePutInt(soft, "SoftHyphen", 1), 0);
    l1->chars[3]->style = soft;
    struct Case {
        ZQText* start;
        ZQText* end;
        std::int32_t length;
    };
    for (const Case& c : {Case{l1->chars[1], l1->chars[2], 2}, Case{l1->chars[1], l3->chars[0], 5},
                          Case{l1->chars[0], l2->chars[1], 5}, Case{l3->chars[0], l1->chars[0], 0},
                          Case{l1->chars[0], Char('z', 0, 0), 0}}) {
        // The selection's line is the middle one even when the start character is in the line
        // before it, so the start has to be looked for in the whole story, not from that line on.
        const ZQTLSelection selection{l2, c.start, c.end, 0};
        EXPECT_EQ(zqTLSelectionLength(&selection), c.length);
    }
    ZQTLSelection selection{l1, l1->chars[0], l2->chars[0], 3};
    ZQTLine* l = nullptr;
    std::int32_t i = 0;
    // Returns 1 for success, unlike the calls here that return 0. The position is the one behind
    // the end character: "d" has index 0 in l2, so the answer is 1.
    ASSERT_EQ(zqTLSelectionEnd(&selection, &l, &i), 1);
    EXPECT_EQ(l, l2);
    EXPECT_EQ(i, 1);
    // An end character no longer in the story: found again from the start
    // and the expected count.
    selection.end = Char('z', 0, 0);
    ASSERT_EQ(zqTLSelectionEnd(&selection, &l, &i), 1);
    EXPECT_EQ(l, l1);
    // Three characters counted from "a" end behind "c", at index 3. The selection is changed too:
    // its end now points at "c", so a later call finds it directly. With a null end there is no
    // such recovery.
    EXPECT_EQ(i, 3);
    EXPECT_EQ(selection.end, l1->chars[2]);
    selection.end = nullptr;
    EXPECT_EQ(zqTLSelectionEnd(&selection, &l, &i), 0);
}

TEST_F(TLineTest, TypedTextTakesFontAndStyleFromItsNeighbours) {
    ZQGalley* galley = Galley("ab|");
    ZQTLine* l1 = galley->firstLine;
    ZQTLine* l2 = AddLine(galley, "c~d|");
    // A size different from its neighbour's shows which character the answer came from: at the
    // break, position 2, it is the "b" before it.
    l1->chars[1]->size = 9;
    float size = -1;
    // A position before the line gives no font, and the size is set to 0, not left at its earlier
    // value.
    EXPECT_EQ(zqTLInsertFont(l1, -1, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(zqTLInsertFont(l1, 2, nullptr, &size), m_font);
    EXPECT_FLOAT_EQ(size, 9);
    // At the start of the next paragraph the break ends the stepping: the
    // paragraph's style answers.
    EXPECT_EQ(zqTLInsertFont(l2, 0, nullptr, &size), m_font);
    EXPECT_FLOAT_EQ(size, 12);

    ZQText* unshown = nullptr;
    // Forwards first: the character at the position.
    EXPECT_EQ(zqTLStyleSource(l2, 0, &unshown), l2->chars[0]);
    EXPECT_EQ(unshown, nullptr);
    // From the end: backwards, over the character the font cannot show.
    EXPECT_EQ(zqTLStyleSource(l2, 3, &unshown), l2->chars[2]);
    // With "d" deleted, the walk back from the break passes it and the '~' and stops at "c". The
    // '~' that was passed over is handed back through the last argument, which stayed null while
    // "d" still answered.
    l2->chars[2]->textFlags |= kZQTextDeleted;
    EXPECT_EQ(zqTLStyleSource(l2, 3, &unshown), l2->chars[0]);
    EXPECT_EQ(unshown, l2->chars[1]);
}

// --- Line maintenance ---------------------------------------------------------

TEST_F(TLineTest, RenderBitsAndControlCharacters) {
    ZQGalley* galley = Galley("a b|");
    ZQTLine* line = galley->firstLine;
    for (std::int32_t k = 0; k < line->count; ++k) line->chars[k]->spacing[1] = 3;
    line->needsLayout = 0;
    // The second argument is the bits to clear and the third the bits to set. The line is marked
    // for layout only if a character really changes, so repeating the call leaves needsLayout at
    // 0.
    zqTLSetRenderBits(line, 0x0F, 0x10);
    EXPECT_EQ(line->needsLayout, 1);
    for (std::int32_t k = 0; k < line->count; ++k) EXPECT_EQ(line->chars[k]->render, 0x10);
    line->needsLayout = 0;
    zqTLSetRenderBits(line, 0x0F, 0x10);
    EXPECT_EQ(line->needsLayout, 0);

    // Every character is rewritten, not only the controls: letters go back to 0, which fills them,
    // and the break gets 3, the PDF text mode that neither fills nor strokes.
    zqTLHideControls(line);
    EXPECT_EQ(line->chars[0]->render, 0);
    EXPECT_EQ(line->chars[3]->render, 3);
    zqTLClearWordSpacing(line);
    EXPECT_EQ(line->chars[0]->spacing[1], 0);
    EXPECT_EQ(line->chars[1]->spacing[1], 3);  // a space keeps its word spacing
    EXPECT_EQ(line->chars[3]->spacing[1], 0);
}

TEST_F(TLineTest, MakingLinesPageResidentReplacesCopiesInTheVisualChain) {
    ZQGalley* galley = Galley("a");
    ZQTLine* line = galley->firstLine;
    // "a" is already in the page's pool while "b" and "c" are on the heap, so one line holds both
    // kinds.
    Fill(line, "bc", true);
    ZQText* heapB = line->chars[1];
    ASSERT_FALSE(vqnChainContains(m_page->pool, heapB));
    auto* underline = static_cast<ZQDecoration*>(std::calloc(1, sizeof(ZQDecoration)));
    underline->settings[0].enabled = 1;
    heapB->decoration = underline;
    // The edit count rises by one only because the line counts as modified; making lines resident
    // does not raise it by itself.
    line->modified = 1;
    const std::int32_t edits = m_page->editCount;
    ASSERT_EQ(edits, 0);
    ASSERT_EQ(zqTLMakePageResident(line), 0);
    for (std::int32_t k = 0; k < 3; ++k) EXPECT_TRUE(vqnChainContains(m_page->pool, line->chars[k])) << k;
    EXPECT_NE(line->chars[1], heapB);
    EXPECT_EQ(zqTextCodeAt(line->chars[1], 0), u'b');
    // The copy has to be deep: the character array and the decoration must be in the pool as well,
    // or the page would go on using memory that is freed with the heap character.
    EXPECT_TRUE(vqnChainContains(m_page->pool, line->chars[1]->chars));
    const auto* copied = static_cast<const ZQDecoration*>(line->chars[1]->decoration);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, underline);
    EXPECT_TRUE(vqnChainContains(m_page->pool, copied));
    EXPECT_EQ(copied->settings[0].enabled, 1);
    // The galley's children are the line's characters, in order.
    ZQVis* v = galley->firstChild;
    // The copies have to take the places of the heap characters in the child chain too, since the
    // line's array and the galley's children must name the same objects.
    for (std::int32_t k = 0; k < 3; ++k, v = v ? v->next : nullptr) EXPECT_EQ(v, line->chars[k]) << k;
    EXPECT_EQ(v, nullptr);
    // The replaced character is left linked to nothing, so freeing it in TearDown cannot drag in
    // the page's characters.
    EXPECT_EQ(heapB->next, nullptr);
    EXPECT_EQ(m_page->editCount, 1);
}

TEST_F(TLineTest, AnUneditedPageStaysUneditedWhenItsLinesAreMadeResident) {
    ZQTLine* line = Galley("ab|")->firstLine;
    // Cleared by hand so that the line counts as unedited. Its break then keeps the render bits it
    // had, and the page's edit count stays at 0.
    line->modified = 0;
    line->chars[2]->render = 0x10;
    ASSERT_EQ(zqTLMakePageResident(line), 0);
    EXPECT_EQ(m_page->editCount, 0);
    EXPECT_EQ(line->chars[2]->render, 0x10);
}

// --- Galleys ------------------------------------------------------------------

TEST_F(TLineTest, ChangeLevelRaisesTheEditCountOnlyWhenItCrossesZero) {
    ZQGalley* galley = Galley("ab|");
    // A level of -1 adds one to the current level, and other values are set as given. From 0, the
    // steps give 1, 2, 5, 0, 0, 3. The edit count goes up when the level leaves zero or returns to
    // it, so 1 to 2, 2 to 5 and 0 to 0 add nothing.
    struct Step {
        std::int32_t level;
        std::int32_t after;
        std::int32_t edits;
    };
    for (const Step& s : {Step{-1, 1, 1}, Step{-1, 2, 1}, Step{5, 5, 1}, Step{0, 0, 2}, Step{0, 0, 2}, Step{3, 3, 3}}) {
        ASSERT_EQ(zqGalleySetChangeLevel(galley, s.level), 0) << vqnGetErrorMessage();
        EXPECT_EQ(zqGalleyChangeLevel(galley), s.after);
        EXPECT_EQ(m_page->editCount, s.edits);
    }
}

TEST_F(TLineTest, GalleyDictionaryIsMadeOnceAndFiled) {
    ZQGalley* galley = Galley("ab|");
    ZQDict* dict = zqGalleyDict(galley);
    ASSERT_NE(dict, nullptr) << vqnGetErrorMessage();
    EXPECT_EQ(zqGalleyDict(galley), dict);
    EXPECT_STREQ(zqObjGetName(zqDictGetObj(dict, "Type", kZQName)), "Galley");
    EXPECT_EQ(zqObjGetInt(zqDictGetObj(dict, "ID", kZQInt)), galley->galleyNumber);
    ZQArray* list = zqDocStyleList(m_zdoc, "Galley");
    // Still one entry after two calls, so the second one returned the filed dictionary instead of
    // adding another.
    ASSERT_EQ(zqArrayCount(list), 1);
    EXPECT_EQ(zqObjGetDict(zqArrayGet(list, 0)), dict);
    // New galleys get numbers of their own.
    EXPECT_NE(Galley("x|", 50, 50)->galleyNumber, galley->galleyNumber);
}

TEST_F(TLineTest, UnthreadingJoinsTheStoryAroundTheGalley) {
    ZQGalley* a = Galley("ab|", 50, 250);
    ZQGalley* b = Galley("cd|", 50, 150);
    AddLine(b, "e|");
    ZQGalley* c = Galley("fg|", 50, 50);
    Thread(a, b);
    Thread(b, c);
    // A value that does not hide the break, so that the 3 found afterwards comes from the
    // unthreading.
    b->firstLine->chars[2]->render = 0x10;

    // The result is the first line of the story that is left: a's for a middle galley, the
    // following galley's when the head is taken out, and null when nothing remains.
    EXPECT_EQ(zqGalleyUnthread(b), a->firstLine);
    EXPECT_EQ(a->firstLine->next, c->firstLine);
    EXPECT_EQ(c->firstLine->prev, a->firstLine);
    EXPECT_EQ(b->firstLine->prev, nullptr);
    // Both outer links of the removed galley are cut, while its own two lines stay linked to each
    // other.
    EXPECT_EQ(zqGalleyLastLine(b)->next, nullptr);
    EXPECT_EQ(b->firstLine->next, zqGalleyLastLine(b));
    // The removed galley's controls are hidden.
    EXPECT_EQ(b->firstLine->chars[2]->render, 3);
    // The story left behind: a and c.
    const VqnRect* box = zqGetStoryBox();
    EXPECT_FLOAT_EQ(box->top, a->box.top);
    EXPECT_FLOAT_EQ(box->bottom, c->box.bottom);

    // Heading the story: the line after becomes a head.
    EXPECT_EQ(zqGalleyUnthread(a), c->firstLine);
    EXPECT_EQ(c->firstLine->prev, nullptr);
    EXPECT_EQ(a->firstLine->next, nullptr);
    EXPECT_FLOAT_EQ(zqGetStoryBox()->top, c->box.top);
    // Alone: nothing is left.
    EXPECT_EQ(zqGalleyUnthread(c), nullptr);
    EXPECT_TRUE(vqnRectIsEmpty(zqGetStoryBox()));
}

TEST_F(TLineTest, UnthreadingEndsTheParagraphBeforeAndFillsAnEmptyGalley) {
    ZQGalley* a = Galley("ab", 50, 250);
    ZQGalley* b = Galley("", 50, 150);
    ZQGalley* c = Galley("cd|", 50, 50);
    Thread(a, b);
    Thread(b, c);
    // "ab" has no break and ran on through the empty galley into "cd|". It is given one, so that
    // it does not merge with the paragraph that now follows. The removed galley gets a default
    // paragraph, so it does not stay without characters.
    EXPECT_EQ(zqGalleyUnthread(b), a->firstLine);
    EXPECT_EQ(Text(a->firstLine), "ab|");
    EXPECT_EQ(Text(b->firstLine), "|");
    EXPECT_EQ(a->firstLine->next, c->firstLine);

    // Heading a story whose last line runs on: that line's paragraph ends.
    ZQGalley* d = Galley("ef", 50, 250);
    ZQGalley* e = Galley("gh|", 50, 150);
    Thread(d, e);
    EXPECT_EQ(zqGalleyUnthread(d), e->firstLine);
    // Here the line that runs on belongs to the removed galley, so the break goes there and the
    // story left behind is not touched.
    EXPECT_EQ(Text(d->firstLine), "ef|");
    EXPECT_EQ(Text(e->firstLine), "gh|");
}

TEST_F(TLineTest, RemovalIsRecordedOnceForAGalleyOfThePage) {
    ZQGalley* a = Galley("ab|");
    ASSERT_EQ(zqGalleyRecordRemoval(a), 0);
    EXPECT_EQ(a->stateFlag, 1);
    // Marked: unthreading leaves it alone.
    ZQGalley* b = Galley("cd|", 50, 100);
    Thread(a, b);
    // Null here means that nothing was done, not that the story is empty: the link from a to b is
    // still there.
    EXPECT_EQ(zqGalleyUnthread(a), nullptr);
    EXPECT_EQ(a->firstLine->next, b->firstLine);
    // Off the page's galley list: not recorded.
    ZQGalley* c = Galley("ef|", 50, 20);
    // The page's galley list runs in order of creation, so cutting it after b takes c off the list
    // while its lines and objects remain. The link is restored below, so that the rest of the test
    // works on a whole list.
    b->nextGalley = nullptr;
    ASSERT_EQ(zqGalleyRecordRemoval(c), 0);
    EXPECT_EQ(c->stateFlag, 0);
    b->nextGalley = c;
    // Inserted into the page again: no longer marked.
    zqVisUnlink(m_page, a, 0);
    // A run whose first and last object are the same galley; putting it back under the root is
    // what clears the mark.
    zqVisInsertRun(m_page, m_page->root, a, a);
    EXPECT_EQ(a->stateFlag, 0);
}

TEST_F(TLineTest, RemovingAGroupUnthreadsItsGalleysWhenThePageTracksStories) {
    for (std::uint32_t tracking : {0u, 1u}) {
        SCOPED_TRACE(tracking);
        ZQGalley* a = Galley("ab|", 50, 250);
        ZQGalley* b = Galley("cd|", 50, 150);
        Thread(a, b);
        // b goes into a group of its own inside another group.
        ZQGroup* outer = nullptr;
        ZQGroup* inner = nullptr;
        // Both groups are opened on the page and then nested by hand: each object is unlinked from
        // its place before it becomes a child elsewhere, so that it never sits in two chains. The
        // galley ends up two groups deep, which the removal has to search through.
        ASSERT_EQ(zqGroupOpen(m_page, 0, kZQGroupPlain, nullptr, &outer), 0);
        ASSERT_EQ(zqGroupOpen(m_page, 0, kZQGroupPlain, nullptr, &inner), 0);
        zqVisUnlink(m_page, inner, 0);
        zqGroupSetFirstChild(outer, inner);
        zqVisUnlink(m_page, b, 0);
        zqGroupSetFirstChild(inner, b);
        // Set only just before the removal, so that the two rounds differ in nothing but the
        // removal itself.
        m_page->storyTracking = tracking;
        ASSERT_EQ(zqVisRemove(m_page, outer), 0);
        EXPECT_EQ(b->stateFlag, static_cast<std::int32_t>(tracking));
        // Without tracking, the removed galley stays threaded and unmarked; with it, a's story
        // ends at a's own line.
        EXPECT_EQ(a->firstLine->next, tracking ? nullptr : b->firstLine);
    }
}

// --- The page's flush and the freeing of galleys ---------------------------------

TEST_F(TLineTest, FlushingThePageLeavesGalleysWithoutBuffersOrChains) {
    ZQGalley* a = Galley("ab|");
    ZQGalley* b = Galley("c", 50, 100);
    // b mixes a pool character with two heap ones, so the flush has to copy before it lets the
    // line's buffer go.
    Fill(b->firstLine, "d|", true);
    Thread(a, b);
    // An extra buffer on the galley, to show that the flush releases it along with those of the
    // lines.
    b->coveredIndices = vqnBufferCreate();
    ZQTLine* bl = b->firstLine;
    bl->modified = 1;
    ASSERT_EQ(zqPageFlushEdits(m_page), 0);
    EXPECT_EQ(m_page->firstGalley, nullptr);
    EXPECT_EQ(a->nextGalley, nullptr);
    EXPECT_EQ(a->firstLine->next, nullptr);
    EXPECT_EQ(bl->prev, nullptr);
    for (ZQTLine* l : {a->firstLine, bl}) {
        EXPECT_EQ(l->buffer, nullptr);
        EXPECT_EQ(l->chars, nullptr);
        EXPECT_EQ(l->count, 0);
    }
    EXPECT_EQ(b->coveredIndices, nullptr);
    // The heap characters were copied into the page: b's children are in
    // its pool, and the typed break went with the edits.
    for (ZQVis* v = b->firstChild; v; v = v->next) EXPECT_TRUE(vqnChainContains(m_page->pool, v));
    ZQVis* v = b->firstChild;
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->next, nullptr);
    EXPECT_EQ(zqTextCodeAt(static_cast<ZQText*>(v->next), 0), u'd');
    // Three children went in and two remain: "c" and the copy of "d", without the break.
    EXPECT_EQ(v->next->next, nullptr);
}

TEST_F(TLineTest, AGalleyCopiedOutOfAPageIsFreedWithItsLines) {
    auto* galley = static_cast<ZQGalley*>(zqVisCreate(nullptr, kZQVisTextGalley, nullptr));
    ASSERT_NE(galley, nullptr);
    ZQTLine* previous = nullptr;
    for (int k = 0; k < 3; ++k) {
        // Lines, buffers and the galley are all made outside any pool, so freeing the galley has
        // to follow the chain and free each line. calloc leaves the fields that are not set here
        // at zero.
        auto* line = static_cast<ZQTLine*>(std::calloc(1, sizeof(ZQTLine)));
        line->buffer = vqnBufferCreate();
        line->galley = galley;
        // One entry, though a null one, so that each buffer has been added to and is not just
        // newly created.
        ASSERT_EQ(vqnBufferAddPointer(line->buffer, nullptr), 0);
        if (previous) {
            zqTLLink(previous, line);
        } else {
            galley->firstLine = line;
        }
        previous = line;
    }
    galley->coveredIndices = vqnBufferCreate();
    // The leak check of the sanitized run shows whether the lines went.
    zqVisFree(galley);
}

TEST_F(TLineTest, RemovingATextsFillLeavesTheSharedColourAlone) {
    ZQText* a = Char('a', 10, 10);
    ZQText* b = Char('b', 20, 10);
    // Both texts must start out with the same colour record, or the check that b keeps its gray
    // fill would prove nothing about sharing.
    ASSERT_EQ(a->fill.shared, b->fill.shared);
    zqVisRemoveFill(a);
    // Render values follow the PDF text modes: taking the fill from mode 0, fill only, leaves 3,
    // which paints nothing. Below, mode 2, fill and stroke, becomes 1, stroke only.
    EXPECT_EQ(a->render & kZQTextRenderMask, 3);
    EXPECT_EQ(zqTextColourGet(&a->fill)->kind, 0);
    EXPECT_EQ(zqTextColourGet(&b->fill)->kind, kZQColourGray);
    b->render = 2;
    zqVisRemoveFill(b);
    EXPECT_EQ(b->render & kZQTextRenderMask, 1);
    EXPECT_EQ(zqTextColourGet(&b->fill)->kind, 0);
    // A control character keeps its fill.
    ZQText* brk = Char(kPara, 30, 10);
    zqVisRemoveFill(brk);
    EXPECT_EQ(zqTextColourGet(&brk->fill)->kind, kZQColourGray);
}

// --- A galley made in the model, written into the page ---------------------------

class TLineWriteTest : public FontDocFixture {};

TEST_F(TLineWriteTest, ATypedGalleyIsSavedWhereItWasMade) {
    // The saved file is read back by an external tool, so without pdftotext there is nothing to
    // check against and the test is skipped.
    if (!support::HaveTool("pdftotext")) KZR_SKIP_MISSING("pdftotext (poppler-utils)");
    zqdTerm();
    ASSERT_EQ(zqdInit(), 0);
    PDF::PDFDoc pdf = OnePage();
    int status = 0;
    ZQDoc* doc = zqDocBindPDF(pdf, nullptr, &status);
    ASSERT_NE(doc, nullptr) << status;
    std::string message;
    ZQPage* page = zqDocImportPage(doc, 0, &status, &message);
    ASSERT_NE(page, nullptr) << message;
    ZQGalley* galley = nullptr;
    ASSERT_EQ(zqPageNewGalley(page, 72, 150, 12, &galley), 0) << vqnGetErrorMessage();
    PDF::VqnFont* helvetica = PDF::zqDocFontForDict(doc, pdf.GetSDFDoc()->GetObj(4));
    const std::string typed = "Hello";
    // Each index equals the number of characters typed so far, so every letter is appended. No
    // style is passed, as the font and size are given outright.
    for (std::size_t k = 0; k < typed.size(); ++k)
        ASSERT_EQ(zqTLInsertChar(galley->firstLine, static_cast<std::int32_t>(k), typed[k], helvetica, nullptr,
                                 nullptr, 12),
                  0)
            << vqnGetErrorMessage();
    // The edits live in the page model until this call; Save writes only what the PDF objects
    // hold, so the order of the two matters.
    ASSERT_EQ(zqPageWriteBack(page, 1), 0) << vqnGetErrorMessage();
    const UInt8* data = nullptr;
    UInt64 size = 0;
    pdf.GetSDFDoc()->Save(data, size, 0, nullptr, "%PDF-1.7");
    support::ScratchDir dir("kzr-pm-tline");
    // The saved bytes are copied out into a file before the page and the document are freed; the
    // page goes first, since it belongs to the document.
    const std::string path = dir.Write("typed.pdf", std::string(reinterpret_cast<const char*>(data), size));
    zqPageFree(page);
    zqDocFree(doc);

    // The page's own "x" and the typed word, at the galley's point: x from
    // the left, the baseline 150 up a page 300 high.
    const support::CommandResult bbox = support::RunCommand({"pdftotext", "-bbox", path, "-"});
    ASSERT_EQ(bbox.status, 0) << bbox.output;
    std::smatch m;
    // The raw string needs its own delimiter because the pattern contains a closing bracket
    // followed by a quote, which would end a plain one. The groups are the left, top and bottom of
    // the word's box.
    const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">Hello</word>)re");
    ASSERT_TRUE(std::regex_search(bbox.output, m, word)) << bbox.output;
    EXPECT_NEAR(std::stod(m[1]), 72.0, 0.5);
    // pdftotext measures y from the top of the page, so a baseline at 150 on a page 300 high is
    // also 150 from the top, and the box of "Hello" has to reach across it.
    EXPECT_LT(std::stod(m[2]), 150.0);
    EXPECT_GT(std::stod(m[3]), 150.0);
    // The text that was in the page before must survive being written back next to the typed word.
    EXPECT_NE(bbox.output.find(">x</word>"), std::string::npos);
}

}  // namespace kzr::PageModel::testing
