// Text visuals: shared colours with private copies, render modes, form
// fields of characters, resizing and the glyph list.
#include "PageModel/ZQText.h"

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQParaStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kzr::PageModel;

namespace text_test {

// Checks the text visual functions on visuals built on the stack, with the fixture's document
// behind them where colours or dictionaries are needed. Each test sets just the fields that the
// functions under test read and leaves the rest zero. The fixture starts the library and gives the
// document a pool before a test, then releases the colour table and the pool after it. Colours
// reach the table through sharing, so the number of table entries shows whether two visuals ended
// up on the same one.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(zqdInit(), 0);
        m_doc.pool = vqnChainCreate(1 << 16);
        ASSERT_NE(m_doc.pool, nullptr);
    }
    void TearDown() override {
        // The colour table goes while the document's pool still exists; the pool is released last.
        zqDocFreeColourTable(&m_doc);
        vqnChainFree(m_doc.pool, __FILE__, __LINE__);
    }
    // The reset comes first so that fields not set here hold the same values in each colour, and
    // comparisons depend on the three components alone.
    static ZQColour Rgb(float r, float g, float b) {
        ZQColour c;
        zqColorReset(&c);
        c.kind = kZQColourRGB;
        c.count = 3;
        c.comps[0] = r;
        c.comps[1] = g;
        c.comps[2] = b;
        return c;
    }
    std::int64_t TableSize() const {
        // The buffer length is in bytes and the table holds pointers, so two colours with 8-byte
        // pointers give 16 / 8 = 2. A document without a table counts as 0.
        return m_doc.colourTable ? vqnBufferLength(m_doc.colourTable) / std::int64_t{sizeof(ZQColour*)} : 0;
    }

    ZQDoc m_doc{};
};

TEST_F(TextTest, EqualColoursShareOneEntryAndPrivateWritesStayPrivate) {
    ZQText a{}, b{}, c{};
    const ZQColour red = Rgb(1, 0, 0);
    ASSERT_EQ(zqTextColourShare(&a.fill, &m_doc, &red), 0);
    // Green differs from red's by 0.0001, which still counts as equal. This colour therefore lands
    // on red's entry, and three shares leave two table entries.
    const ZQColour almostRed = Rgb(1, 0.0001f, 0);
    ASSERT_EQ(zqTextColourShare(&b.fill, &m_doc, &almostRed), 0);
    const ZQColour blue = Rgb(0, 0, 1);
    ASSERT_EQ(zqTextColourShare(&c.fill, &m_doc, &blue), 0);
    EXPECT_EQ(a.fill.shared, b.fill.shared);
    EXPECT_NE(a.fill.shared, c.fill.shared);
    EXPECT_EQ(TableSize(), 2);

    ZQColour* mine = zqTextColourMakePrivate(&b.fill);
    ASSERT_NE(mine, nullptr);
    // A second request returns the copy already made, so pointers held from the first call stay
    // usable.
    EXPECT_EQ(zqTextColourMakePrivate(&b.fill), mine);
    // The write must reach b alone. a still reads green 0 from the shared entry, which keeps the
    // value of the first colour stored.
    mine->comps[1] = 1.0f;
    EXPECT_FLOAT_EQ(zqTextColourGet(&b.fill)->comps[1], 1.0f);
    EXPECT_FLOAT_EQ(zqTextColourGet(&a.fill)->comps[1], 0.0f);
    // Sharing again drops the private copy.
    ASSERT_EQ(zqTextColourShare(&b.fill, &m_doc, &red), 0);
    EXPECT_EQ(zqTextColourGet(&b.fill), a.fill.shared);

    ZQColour fill, stroke;
    // With outline view on, a last argument of 0 yields gray 0 instead of the visual's own red,
    // while 1 yields the real colour.
    zqGetGlobal()->outlineView = 1;
    zqTextGetColours(&a, &fill, &stroke, 0);
    EXPECT_EQ(fill.kind, kZQColourGray);
    EXPECT_EQ(fill.comps[0], 0.0f);
    zqTextGetColours(&a, &fill, &stroke, 1);
    EXPECT_EQ(fill.kind, kZQColourRGB);
    // The flag is global state, so it is put back or later tests would get outline colours.
    zqGetGlobal()->outlineView = 0;
}

TEST_F(TextTest, RenderModes) {
    struct Case {
        // Expected results for each mode: fill shows in 0, 2, 4 and 6, stroke in 1, 2 and 6.
        std::uint8_t mode;
        int fill;
        int stroke;
    } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 1}, {3, 0, 0}, {4, 1, 0}, {5, 0, 0}, {6, 1, 1}, {7, 0, 0}};
    for (const Case& c : cases) {
        ZQText t{};
        // All three low bits start set to prove that the setter replaces them. Merely OR-ing in
        // mode 0 would leave 7, which shows no fill. The invisible flag beside them must survive.
        t.render = kZQTextShownInvisible | 0x7;
        zqTextSetRenderMode(&t, c.mode);
        EXPECT_EQ(t.render & kZQTextShownInvisible, kZQTextShownInvisible) << int(c.mode);
        EXPECT_EQ(zqTextFillVisible(&t), c.fill) << int(c.mode);
        EXPECT_EQ(zqTextStrokeVisible(&t), c.stroke) << int(c.mode);
    }
}

// A superscript is drawn smaller than its nominal size, here 6.25 / 10 = 0.625. Resizing to 20
// sets the nominal size and keeps the ratio, so the drawn size is 20 * 0.625 = 12.5. Spacing and
// the linear part of the matrix grow by 20 / 10 = 2, but the position 30, 40 stays.
TEST_F(TextTest, ResizeKeepsSuperscriptRatio) {
    ZQDict* style = zqDictCreate(&m_doc, m_doc.pool);
    ASSERT_EQ(zqStylePutInt(style, "SuperScript", 1), 0);
    ZQText t{};
    t.style = style;
    t.size = 6.25f;
    t.nominalSize = 10.0f;
    t.spacing[0] = 0.5f;
    t.spacing[1] = 1.0f;
    t.matrix = ZQMatrix{6.25f, 0, 0, 6.25f, 30, 40};
    zqTextResize(&t, 20.0f);
    EXPECT_FLOAT_EQ(t.size, 12.5f);
    EXPECT_FLOAT_EQ(t.nominalSize, 20.0f);
    EXPECT_FLOAT_EQ(t.spacing[0], 1.0f);
    EXPECT_FLOAT_EQ(t.spacing[1], 2.0f);
    EXPECT_FLOAT_EQ(t.matrix.a, 12.5f);
    EXPECT_FLOAT_EQ(t.matrix.h, 30.0f);
    EXPECT_FLOAT_EQ(t.matrix.v, 40.0f);

    // Without a style the drawn size equals the requested one. The matrix grows by 10 / 3, so a
    // goes from 1 to about 3.3333.
    ZQText plain{};
    plain.size = 3.0f;
    plain.nominalSize = 3.0f;
    plain.matrix = ZQMatrix{1, 0, 0, 1, 0, 0};
    zqTextResize(&plain, 10.0f);
    EXPECT_FLOAT_EQ(plain.size, 10.0f);
    EXPECT_FLOAT_EQ(plain.nominalSize, 10.0f);
    EXPECT_NEAR(plain.matrix.a, 3.3333333f, 1e-5);
}

TEST_F(TextTest, FieldOfACharacterAndItsColour) {
    ZQDict* field = zqDictCreate(&m_doc, m_doc.pool);
    ASSERT_EQ(zqStylePutName(field, "Type", "Field"), 0);
    ASSERT_EQ(zqStylePutInt(field, "ID", 5), 0);
    ZQObj value{};
    // The field is found through the document's "Field" list, so it has to be appended there
    // before any lookup can succeed.
    ASSERT_EQ(zqArrayAppend(zqDocStyleList(&m_doc, "Field"), zqObjMakeDict(&value, field)), 0);

    ZQDict* attribs = zqDictCreate(&m_doc, m_doc.pool);
    ZQText t{};
    t.attribs = attribs;
    ZQColour colour, want;
    // The attributes hold no FID yet, so there is no field and the colour falls back to that of
    // index 0.
    EXPECT_EQ(zqTextFormField(&t), nullptr);
    zqTextFieldColour(&t, &colour);
    zqColorFromIndex(&want, 0);
    EXPECT_EQ(zqColorCompare(&colour, &want), 0);

    // FID 5 matches the ID of the listed field, and the same number picks the colour index.
    ASSERT_EQ(zqStylePutInt(attribs, "FID", 5), 0);
    ZQDict* found = zqTextFormField(&t);
    ASSERT_NE(found, nullptr);
    zqTextFieldColour(&t, &colour);
    zqColorFromIndex(&want, 5);
    EXPECT_EQ(zqColorCompare(&colour, &want), 0);
}

TEST_F(TextTest, GlyphListAndItsDump) {
    ZQText t{};
    // A visual without glyphs gives an empty string, not null, and a first Y of 0.
    EXPECT_STREQ(zqTextGlyphDump(&t), "");
    EXPECT_EQ(zqTextFirstGlyphY(&t), 0.0f);
    ZQGlyphNode nodes[40]{};
    for (int k = 0; k < 40; ++k) {
        // Node k sits at (k, 2k) with glyph k + 3 and code k + 1, so a value in the dump tells
        // which node it came from. The last node ends the list with null.
        nodes[k] = ZQGlyphNode{float(k), 2.0f * k, 1.5f, -0.5f, 0, std::uint32_t(k + 3), std::uint16_t(k + 1),
                               k + 1 < 40 ? &nodes[k + 1] : nullptr};
    }
    t.glyphs = &nodes[0];
    EXPECT_EQ(zqTextGlyph(&t, 39), &nodes[39]);
    EXPECT_EQ(zqTextGlyph(&t, 40), nullptr);
    float dx = 0, dy = 0;
    zqTextGlyphAdvances(&t, &dx, &dy);
    // Advances are summed over the whole list: 40 * 1.5 = 60 and 40 * -0.5 = -20.
    EXPECT_FLOAT_EQ(dx, 60.0f);
    EXPECT_FLOAT_EQ(dy, -20.0f);
    const std::string dump = zqTextGlyphDump(&t);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The numbers are cut toward zero: 1.5 prints as 1 and -0.5 as 0. One entry takes at least 39
    // characters, so 40 of them cannot fit and the dump has to stop early.
    EXPECT_EQ(dump.rfind("[cid:0001 gid:0003, x:0 y:0 dx:1 dy:0] [cid:0002 gid:0004, x:1 y:2 dx:1 dy:0] ", 0), 0u);
    // Whole entries only, within 511 characters.
    EXPECT_LE(dump.size(), 511u);
    EXPECT_EQ(dump.back(), ' ');
    EXPECT_EQ(dump[dump.size() - 2], ']');

    // A right-to-left character of one glyph shows that glyph.
    nodes[0].next = nullptr;
    nodes[0].flags = 2;
    ZQCharEntry entry{};
    entry.code = 'a';
    ZQCharArray* chars = zqCharArrayCreate(nullptr, &entry, 1);
    ASSERT_NE(chars, nullptr);
    t.chars = chars;
    std::uint8_t flags = 1;
    // At level 0 the text is not right-to-left, so no array is made.
    EXPECT_EQ(zqTextRtlSingleGlyph(&t, &flags), nullptr);
    t.rtlLevel = 1;
    ZQCharArray* shown = zqTextRtlSingleGlyph(&t, &flags);
    ASSERT_NE(shown, nullptr);
    // The result carries the node's code 1 and glyph 3, not the 'a' of the character array.
    EXPECT_EQ(zqCharEntries(shown)[0].code, 1);
    EXPECT_EQ(zqCharEntries(shown)[0].glyph, 3u);
    // The node's flags are merged into the caller's: 1 | 2 = 3.
    EXPECT_EQ(flags, 3);
    // The returned array is separate from t.chars, and the caller frees both.
    zqCharArrayFree(shown);
    zqCharArrayFree(chars);
}

}  // namespace text_test
