// Painting paths and showing text on a page of the page model: the visuals
// made, their boxes and quads, clips, and untrusted text settings (a font
// size of 0, NaN) that must never put a non-finite number into a visual.
#include "PageModel/ZQPath.h"

#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGState.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQParaStyle.h"
#include "PageModel/ZQPathPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextParse.h"
#include "PageModel/ZQVisList.h"
#include "SDF/SDFDoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace kzr::PageModel;
using kzr::PDF::PDFDoc;

namespace path_paint_test {

// A simple font with its own widths (space 250, A 600, B 650, C 700) and box.
PDFDoc OnePage() {
    std::string widths = "[250";
    for (int code = 33; code < 65; ++code) widths += " 500";
    widths += " 600 650 700]";
    return kzr::PDF::testing::OpenObjects({
        {2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> >>"},
        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /TestSans /FirstChar 32 /LastChar 67 /Widths " + widths +
                " /FontDescriptor 5 0 R >>"},
        {5, "<< /Type /FontDescriptor /FontName /TestSans /Flags 32 /FontBBox [-100 -200 1000 900] /ItalicAngle 0 "
            "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"},
    });
}

bool Finite(float v) { return std::isfinite(v); }

bool FiniteQuad(const VqnQuad& q) {
    return Finite(q.x0) && Finite(q.y0) && Finite(q.x1) && Finite(q.y1) && Finite(q.x2) && Finite(q.y2) &&
           Finite(q.x3) && Finite(q.y3);
}

bool FiniteBox(const VqnRect& b) { return Finite(b.top) && Finite(b.left) && Finite(b.bottom) && Finite(b.right); }

class PagePaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        m_pdf = std::make_unique<PDFDoc>(OnePage());
        m_doc = zqDocCreate(m_pdf.get(), nullptr);
        ASSERT_NE(m_doc, nullptr) << vqnGetErrorMessage();
        m_page = zqDocOpenPage(m_doc, 0);
        ASSERT_NE(m_page, nullptr) << vqnGetErrorMessage();
        zqGStateReset(m_page);
    }
    void TearDown() override {
        // Closing a document leaves its font chain to the font code.
        if (m_doc) zqDocFreeFontChain(m_doc, zqDocFontChain(m_doc));
        zqDocFree(m_doc);
        m_pdf.reset();
        zqdTerm();
    }

    ZQGState* GS() { return m_page->gstate; }

    void Add(std::uint8_t type, std::vector<float> v) {
        ASSERT_EQ(zqPathAppend(m_page, type, v.data(), static_cast<std::uint32_t>(v.size())), 0);
    }

    std::vector<ZQVis*> Visuals() {
        std::vector<ZQVis*> out;
        for (ZQVis* v = zqVisWalkNext(m_page->root); v; v = zqVisWalkNext(v)) out.push_back(v);
        return out;
    }

    kzr::PDF::VqnFont* TestSans() {
        return kzr::PDF::zqDocFontForDict(m_doc, m_pdf->GetSDFDoc()->GetObj(4));
    }

    ZQCharArray* Chars(const char* text) {
        std::vector<ZQCharEntry> entries;
        for (const char* p = text; *p; ++p) {
            ZQCharEntry e{};
            e.code = e.displayCode = static_cast<unsigned char>(*p);
            entries.push_back(e);
        }
        return zqCharArrayCreate(m_page->pool, entries.data(), entries.size());
    }

    ZQText* Show(const char* text, ZQTextState ts, int adjust = 0) {
        zqTextSetState(m_page, &ts);
        ZQPathPage* state = zqPathPageState(m_page);
        zqTextRenderMatrix(GS(), &state->text);
        ZQVis* before = m_page->insertion;
        if (zqTextParse(m_page->parse, Chars(text), adjust, 0) != 0) return nullptr;
        return m_page->insertion != before ? static_cast<ZQText*>(m_page->insertion) : nullptr;
    }

    std::unique_ptr<PDFDoc> m_pdf;
    ZQDoc* m_doc = nullptr;
    ZQPage* m_page = nullptr;
};

TEST_F(PagePaintTest, PaintedPathGetsStateBoxAndLink) {
    GS()->lineWidth = 4.0f;
    GS()->strokeColour.kind = kZQColourRGB;
    GS()->strokeColour.count = 3;
    GS()->strokeColour.comps[0] = 1.0f;
    Add(kZQPathMove, {10, 10});
    Add(kZQPathLine, {50, 10});
    ZQPathVis* vis = nullptr;
    ASSERT_EQ(zqPathPaint(m_page, 0, kZQPathPaintStroke, &vis), 0);
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis->paintKind, kZQPathPaintStroke);
    EXPECT_FLOAT_EQ(vis->box.top, 12.0f);
    EXPECT_FLOAT_EQ(vis->box.bottom, 8.0f);
    EXPECT_FLOAT_EQ(vis->box.left, 10.0f);
    EXPECT_FLOAT_EQ(vis->box.right, 50.0f);
    EXPECT_EQ(vis->stroke.kind, kZQColourRGB);
    EXPECT_EQ(m_page->insertion, vis);
    EXPECT_EQ(Visuals(), std::vector<ZQVis*>{vis});
    // Painting starts a new path.
    EXPECT_EQ(zqPathStateHead(&zqPathPageState(m_page)->path), nullptr);
}

// An unrecorded path is measured, not kept: it is the caller's heap visual,
// with its own elements, and freeing it leaves the page's path alone.
TEST_F(PagePaintTest, UnrecordedPathIsTheCallersHeapVisual) {
    Add(kZQPathMove, {0, 0});
    Add(kZQPathLine, {10, 5});
    Add(kZQPathLine, {3, 9});
    for (std::uint16_t kind : {kZQPathPaintClip, kZQPathPaintFill}) {
        ZQPathVis* vis = nullptr;
        ASSERT_EQ(zqPathPaint(m_page, 1, kind, &vis), 0);
        ASSERT_NE(vis, nullptr);
        EXPECT_FALSE(vqnChainContains(m_page->pool, vis));
        EXPECT_FALSE(vqnChainContains(m_page->pool, vis->path));
        EXPECT_FLOAT_EQ(vis->box.right, 10.0f);
        EXPECT_NE(GS()->clip, vis);
        zqVisFree(vis);
    }
    EXPECT_TRUE(Visuals().empty());
}

// A horizontal stroke under a CTM turned by 30 degrees and flipped becomes
// the rectangle it covers, filled in the stroke colour; under the identity
// it stays a stroke.
TEST_F(PagePaintTest, FlippedStrokeBecomesFilledRectangle) {
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    GS()->ctm = ZQMatrix{c, s, s, -c, 100, 100};
    GS()->lineWidth = 2.0f;
    GS()->strokeColour.kind = kZQColourRGB;
    GS()->strokeColour.count = 3;
    GS()->strokeColour.comps[1] = 1.0f;
    float x1, y1, x2, y2;
    zqMatrixApply(&x1, &y1, &GS()->ctm, 0, 0);
    zqMatrixApply(&x2, &y2, &GS()->ctm, 20, 0);
    Add(kZQPathMove, {x1, y1});
    Add(kZQPathLine, {x2, y2});
    ZQPathVis* vis = nullptr;
    ASSERT_EQ(zqPathPaint(m_page, 0, kZQPathPaintStroke, &vis), 0);
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis->paintKind, kZQPathPaintFillEO);
    EXPECT_EQ(vis->fill.kind, kZQColourRGB);
    EXPECT_FLOAT_EQ(vis->fill.comps[1], 1.0f);
    // The state's colours are as they were.
    EXPECT_FLOAT_EQ(GS()->fillColour.comps[1], 0.0f);
    int points = 0;
    for (const ZQPathElem* e = vis->path; e; e = e->next) ++points;
    EXPECT_EQ(points, 5);

    zqGStateReset(m_page);
    GS()->lineWidth = 2.0f;
    Add(kZQPathMove, {0, 0});
    Add(kZQPathLine, {20, 0});
    ASSERT_EQ(zqPathPaint(m_page, 0, kZQPathPaintStroke, &vis), 0);
    EXPECT_EQ(vis->paintKind, kZQPathPaintStroke);
}

TEST_F(PagePaintTest, EmptyAndSingleLineClips) {
    Add(kZQPathRect, {0, 0, 0, 0});
    ZQPathVis* vis = nullptr;
    ASSERT_EQ(zqPathPaint(m_page, 0, kZQPathPaintClip, &vis), 0);
    EXPECT_EQ(vis, nullptr);
    EXPECT_TRUE(Visuals().empty());
    EXPECT_EQ(GS()->clip, nullptr);
    // The end of path after an empty clip is the clip. (A clip keeps its
    // path for the painting operator that follows it.)
    ASSERT_EQ(zqPathStart(m_page), 0);
    Add(kZQPathRect, {0, 0, 10, 10});
    ASSERT_EQ(zqPathPaint(m_page, 0, kZQPathPaintAfterEmptyClip, &vis), 0);
    ASSERT_NE(vis, nullptr);
    EXPECT_EQ(vis->paintKind, kZQPathPaintClip);
    EXPECT_EQ(GS()->clip, vis);

    ASSERT_EQ(zqPathStart(m_page), 0);
    Add(kZQPathMove, {0, 0});
    Add(kZQPathLine, {30, 30});
    Add(kZQPathClose, {});
    ZQPathVis* line = nullptr;
    EXPECT_EQ(zqPathPaint(m_page, 0, kZQPathPaintClip, &line), kVqnSingleLineClip);
    EXPECT_EQ(GS()->clip, vis);
    EXPECT_EQ(zqPathPageState(m_page)->singleLineClip, 1);

    EXPECT_EQ(zqPathPaint(nullptr, 0, kZQPathPaintFill, &line), 0);
    EXPECT_EQ(vqnGetError(), 0);
}

TEST_F(PagePaintTest, TextPositionsFollowTheWidths) {
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.font = TestSans();
    ASSERT_NE(ts.font, nullptr);
    GS()->textMatrix = ZQMatrix{1, 0, 0, 1, 20, 30};
    ZQText* text = Show("ABC", ts);
    ASSERT_NE(text, nullptr) << vqnGetErrorMessage();
    ASSERT_EQ(zqTextCount(text), 3u);
    const ZQCharEntry* e = zqCharEntries(text->chars);
    EXPECT_FLOAT_EQ(e[0].startX, 20.0f);
    for (int k = 1; k < 3; ++k) {
        EXPECT_FLOAT_EQ(e[k].startX, e[k - 1].endX) << k;
        EXPECT_FLOAT_EQ(e[k].startY, 30.0f);
    }
    // The font's /Widths at 10 points: A 600, B 650, C 700.
    EXPECT_NEAR(e[0].endX - e[0].startX, 6.0f, 1e-4);
    EXPECT_NEAR(e[1].endX - e[1].startX, 6.5f, 1e-4);
    EXPECT_NEAR(e[2].endX - e[2].startX, 7.0f, 1e-4);
    const ZQPathPage* state = zqPathPageState(m_page);
    EXPECT_FLOAT_EQ(state->text.trm.h, e[2].endX);
    EXPECT_FLOAT_EQ(text->size, 10.0f);
    EXPECT_EQ(text->breakIndex, -1);
}

// Laying the characters out again from the visual's matrix gives the
// positions the parse gave, and a rise moves the baseline by rise x size.
TEST_F(PagePaintTest, LayoutAgainMatchesTheParse) {
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.charSpacing = 0.5f;
    ts.font = TestSans();
    GS()->textMatrix = ZQMatrix{1, 0, 0, 1, 15, 25};
    ZQText* text = Show("A B", ts);
    ASSERT_NE(text, nullptr);
    std::vector<ZQCharEntry> parsed(zqCharEntries(text->chars), zqCharEntries(text->chars) + 3);
    const VqnQuad quad = text->quad;
    ZQMatrix m = text->matrix;
    zqTextLayoutChars(text, &m);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(zqCharEntries(text->chars)[k].startX, parsed[k].startX, 1e-3) << k;
        EXPECT_NEAR(zqCharEntries(text->chars)[k].endX, parsed[k].endX, 1e-3) << k;
    }
    EXPECT_NEAR(m.h, zqPathPageState(m_page)->text.trm.h, 1e-3);
    EXPECT_NEAR(text->quad.x3, quad.x3, 1e-3);

    text->rise = 0.25f;
    m = text->matrix;
    zqTextLayoutChars(text, &m);
    EXPECT_NEAR(zqCharEntries(text->chars)[0].startY, 25.0f + 0.25f * text->size, 1e-3);
}

// A 0 Tf (and NaN settings) from content: no position or quad may become
// an infinity or a NaN.
TEST_F(PagePaintTest, SizeZeroAndNaNSettingsStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float size, tc, tw, rise;
    } cases[] = {
        {"size 0 with spacing", 0.0f, 2.0f, 3.0f, 0.0f},
        {"size 0 without spacing", 0.0f, 0.0f, 0.0f, 0.0f},
        {"NaN size", nan, 1.0f, 1.0f, 0.0f},
        {"NaN spacing", 12.0f, nan, nan, nan},
        {"tiny size", 1e-30f, 5.0f, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ZQTextState ts{};
        ts.fontSize = c.size;
        ts.charSpacing = c.tc;
        ts.wordSpacing = c.tw;
        ts.rise = c.rise;
        ts.font = TestSans();
        ZQText* text = Show("A B", ts, 1);
        ASSERT_NE(text, nullptr) << c.what << ": " << vqnGetErrorMessage();
        EXPECT_TRUE(FiniteQuad(text->quad)) << c.what;
        EXPECT_TRUE(FiniteBox(text->box)) << c.what;
        EXPECT_TRUE(Finite(text->size)) << c.what;
        for (std::uint64_t k = 0; k < zqTextCount(text); ++k) {
            const ZQCharEntry& e = zqCharEntries(text->chars)[k];
            EXPECT_TRUE(Finite(e.startX) && Finite(e.startY) && Finite(e.endX) && Finite(e.endY)) << c.what;
        }
        const ZQPathPage* state = zqPathPageState(m_page);
        EXPECT_TRUE(Finite(state->text.trm.h) && Finite(state->text.trm.v)) << c.what;
        ZQMatrix m = text->matrix;
        zqTextLayoutChars(text, &m);
        EXPECT_TRUE(FiniteQuad(text->quad) && Finite(m.h) && Finite(m.v)) << c.what;
    }
}

TEST_F(PagePaintTest, WideSpacingGetsSplitMarkers) {
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.charSpacing = 5.0f;  // 500 units, wider than the font's space
    ts.font = TestSans();
    ZQText* text = Show("ABC", ts, 1);
    ASSERT_NE(text, nullptr);
    std::vector<std::uint16_t> codes;
    for (std::uint64_t k = 0; k < zqTextCount(text); ++k) codes.push_back(zqCharEntries(text->chars)[k].code);
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{'A', 0xFFFC, 'B', 0xFFFC, 'C'}));
    // Invisible text is never adjusted.
    ts.renderMode = 3;
    text = Show("ABC", ts, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(zqTextCount(text), 3u);
    // Markers split the text when resolved.
    ASSERT_EQ(zqTextResolveSplits(m_page), 0);
    int runs = 0;
    for (ZQVis* v : Visuals())
        if (v->kind == kZQVisText) ++runs;
    EXPECT_EQ(runs, 4);
}

TEST_F(PagePaintTest, MoreThan255PendingBreaksAddNoVisual) {
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.font = TestSans();
    zqTextSetState(m_page, &ts);
    m_page->parse->pendingBreaks = 256;
    EXPECT_EQ(zqTextParse(m_page->parse, Chars("A"), 0, 0), kVqnLimitExceeded);
    EXPECT_TRUE(Visuals().empty());
}

// Under a Trm of half a point the size is taken from the font's height
// when that is small: 1100 units high keep 0.5, 20 units make it 10.
TEST_F(PagePaintTest, EffectiveSizeOfSmallMatrices) {
    kzr::PDF::VqnFont* font = kzr::PDF::zqDocSyntheticFont(m_doc);
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* what;
        kzr::PDF::VqnFontBox box;
        float want;
    } cases[] = {{"1100 units high", {-150, -250, 1000, 850}, 0.5f}, {"20 units high", {0, -5, 1000, 15}, 10.0f}};
    for (const Case& c : cases) {
        font->syntheticBox = c.box;
        ZQTextState ts{};
        ts.fontSize = 0.5f;
        ts.font = font;
        ZQText* text = Show("A", ts);
        ASSERT_NE(text, nullptr) << c.what;
        EXPECT_NEAR(text->size, c.want, 1e-4) << c.what;
        EXPECT_NEAR(zqPathPageState(m_page)->effectiveSize, c.want, 1e-4) << c.what;
    }
}

// Alternating text and path clips inside one saved state, each opening a
// clip group (a text clip after a path clip opens its own; the import opens
// one for each path clip): 1,100 groups, more than the group stack holds.
// Every visual stays finite and the restore closes every pushed group.
TEST_F(PagePaintTest, ManyAlternatingClipsEndAtOnceAndFinite) {
    ASSERT_EQ(zqGStateSave(m_page), 0);
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.renderMode = 7;
    ts.font = TestSans();
    for (int k = 0; k < 1100; ++k) {
        if (k % 2 == 0) {
            ASSERT_NE(Show("A", ts), nullptr) << k;
            ASSERT_EQ(GS()->clip->kind, kZQVisText);
        } else {
            ZQGroup* group = nullptr;
            ASSERT_EQ(zqGroupOpenClip(m_page, &group), 0) << k;
            ASSERT_EQ(zqPathStart(m_page), 0);
            Add(kZQPathRect, {0, 0, float(k), float(k)});
            ZQPathVis* clip = nullptr;
            ASSERT_EQ(zqPathPaint(m_page, 0, kZQPathPaintClip, &clip), 0) << k;
            ASSERT_EQ(GS()->clip, clip);
        }
    }
    EXPECT_EQ(m_page->groupStack.top, kZQGroupStackSize - 1);
    ASSERT_EQ(zqGStateRestore(m_page), 0);
    EXPECT_EQ(m_page->groupStack.top, -1);
    int groups = 0, texts = 0;
    for (ZQVis* v : Visuals()) {
        groups += v->kind == kZQVisGroup;
        texts += v->kind == kZQVisText;
        EXPECT_TRUE(FiniteQuad(v->quad));
        EXPECT_TRUE(FiniteBox(v->box));
    }
    EXPECT_EQ(groups, 1100);
    EXPECT_EQ(texts, 550);
}

TEST_F(PagePaintTest, MultiByteTextTakesNoWordSpacing) {
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.wordSpacing = 4.0f;
    ts.font = TestSans();
    for (int multiByte : {0, 1}) {
        zqTextSetState(m_page, &ts);
        zqTextRenderMatrix(GS(), &zqPathPageState(m_page)->text);
        ASSERT_EQ(zqTextParse(m_page->parse, Chars(" A"), 0, multiByte), 0);
        const auto* text = static_cast<ZQText*>(m_page->insertion);
        const ZQCharEntry* e = zqCharEntries(text->chars);
        // The space is 2.5 wide at 10 points; word spacing moves what follows.
        EXPECT_NEAR(e[1].startX - e[0].startX, multiByte ? 2.5f : 6.5f, 1e-4) << multiByte;
    }
}

// Splitting keeps each part's characters, chains the second after the
// first and moves the edges of both quads to their characters.
TEST_F(PagePaintTest, SplitTextAtAnIndexAndAtMarkers) {
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.font = TestSans();
    ZQText* abc = Show("ABC", ts);
    ASSERT_NE(abc, nullptr);
    const VqnQuad whole = abc->quad;
    ASSERT_EQ(zqTextSplit(m_page, abc, 1), 0);
    auto* bc = static_cast<ZQText*>(abc->next);
    ASSERT_NE(bc, nullptr);
    ASSERT_EQ(zqTextCount(abc), 1u);
    ASSERT_EQ(zqTextCount(bc), 2u);
    EXPECT_EQ(zqTextCodeAt(bc, 0), 'B');
    EXPECT_NEAR(abc->quad.x3, whole.x0 + 6.0f, 1e-4);
    EXPECT_NEAR(bc->quad.x0, whole.x0 + 6.0f, 1e-4);
    EXPECT_NEAR(bc->quad.x3, whole.x3, 1e-4);
    EXPECT_FLOAT_EQ(bc->matrix.h, zqCharEntries(bc->chars)[0].startX);
    // Out of range: nothing happens.
    ASSERT_EQ(zqTextSplit(m_page, bc, 2), 0);
    ASSERT_EQ(zqTextSplit(m_page, bc, 0), 0);
    EXPECT_EQ(zqTextCount(bc), 2u);

    // Markers: an inner one splits, one at either end is resolved in place.
    ZQText* marked = Show("AB?CD", ts);
    ZQText* edges = Show("?AB?", ts);
    ASSERT_NE(marked, nullptr);
    ASSERT_NE(edges, nullptr);
    zqCharEntries(marked->chars)[2].code = kZQSplitMarker;
    zqCharEntries(edges->chars)[0].code = kZQSplitMarker;
    zqCharEntries(edges->chars)[3].code = kZQSplitMarker;
    ASSERT_EQ(zqTextResolveSplits(m_page), 0);
    std::vector<std::string> runs;
    for (ZQVis* v : Visuals()) {
        if (v->kind != kZQVisText) continue;
        std::string run;
        for (std::uint64_t k = 0; k < zqTextCount(static_cast<ZQText*>(v)); ++k) {
            const std::uint16_t code = zqTextCodeAt(static_cast<ZQText*>(v), k);
            run += code == kZQSplitResolved ? '#' : static_cast<char>(code);
        }
        runs.push_back(run);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"A", "BC", "AB", "CD", "#AB#"}));
}

TEST_F(PagePaintTest, UnicodeOfShownText) {
    ZQTextState ts{};
    ts.fontSize = 10.0f;
    ts.font = TestSans();
    ZQText* text = Show("AB", ts);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(zqTextUnicodeAt(text, 0), 'A');
    EXPECT_EQ(zqTextUnicodeAt(text, 5), 0);
    ZQCharArray* unicode = zqTextUnicodeText(text);
    ASSERT_NE(unicode, nullptr);
    ASSERT_EQ(unicode->count, 2u);
    EXPECT_EQ(zqCharEntries(unicode)[1].code, 'B');
    zqCharArrayFree(unicode);
    ZQCharArray* copy = zqTextCopyChars(text);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, 2u);
    zqCharArrayFree(copy);
}

// A style's font is stored as its document's identity and the font's
// address, and handed out only while that font is on the document's chain.
TEST_F(PagePaintTest, StyleFontsAreOnlyLiveFontsOfTheDocument) {
    kzr::PDF::VqnFont* font = TestSans();
    ASSERT_NE(font, nullptr);
    ZQDict* style = zqParaStyleFindOrMake(m_doc, nullptr, font, 12.0f);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(zqStyleGetFont(style, 0), font);
    ASSERT_EQ(zqStylePutReal(style, "FontSize", 12.0f), 0);
    EXPECT_EQ(zqParaStyleFindOrMake(m_doc, nullptr, font, 12.0f), style);
    EXPECT_NE(zqParaStyleFindOrMake(m_doc, nullptr, nullptr, 12.0f), style);

    // A derived style finds its parent's font.
    ZQDict* derived = zqStyleMakeDerived(style);
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(zqStyleGetFont(derived, 0), font);

    // The same bytes naming an address that is no font of the chain, or
    // carried into another document, give nothing.
    ZQObj* stored = zqDictGetObj(style, "Font", kZQString);
    ASSERT_NE(stored, nullptr);
    const std::uint64_t n = zqStringLength(stored->val.string);
    std::vector<std::uint8_t> bytes(zqStringBytes(stored->val.string), zqStringBytes(stored->val.string) + n);
    std::vector<std::uint8_t> forged = bytes;
    forged[n - 1] ^= 0x40;
    ZQObj value{};
    ASSERT_EQ(zqStylePutObj(derived, "Font", zqObjMakeString(&value, zqStringCreate(m_doc->pool, forged.data(), n))), 0);
    EXPECT_EQ(zqStyleGetFont(derived, 0), nullptr);
    ZQDoc* other = zqDocCreate(nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ZQDict* foreign = zqDictCreate(other, other->pool);
    ASSERT_EQ(zqStylePutObj(foreign, "Font", zqObjMakeString(&value, zqStringCreate(other->pool, bytes.data(), n))), 0);
    EXPECT_EQ(zqStyleGetFont(foreign, 0), nullptr);
    zqDocFree(other);
}

}  // namespace path_paint_test
