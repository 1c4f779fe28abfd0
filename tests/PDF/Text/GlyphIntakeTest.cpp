// Glyph intake: glyph records into the word in progress, words into runs,
// ActualText replacement over the glyphs drawn, and the report of each
// font's character codes.
#include "PDF/Text/GlyphIntake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "SDF/Indirect.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {
namespace {

// Corners run (x1,y1), (x2,y1), (x2,y2), (x1,y2). The quad checks compare corner by corner, so the
// order is part of what they expect and not just the area covered.
Quad IntakeQuad(const Rect& r) { return Quad(r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2); }

// Rebuilds the expected quad with the same corner order. EXPECT_DOUBLE_EQ allows a few units in
// the last place, and the corner number in the message tells which of the four is off.
void ExpectIntakeQuad(const Quad& q, const Rect& r) {
    const Quad e = IntakeQuad(r);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(q[i].x, e[i].x) << "corner " << i;
        EXPECT_DOUBLE_EQ(q[i].y, e[i].y) << "corner " << i;
    }
}

// Compares exactly, with no tolerance: the boxes in these tests are expected to hold coordinates
// picked unchanged from the glyph rects.
void ExpectIntakeRect(const Rect& r, const Rect& e) {
    EXPECT_EQ(r.x1, e.x1);
    EXPECT_EQ(r.y1, e.y1);
    EXPECT_EQ(r.x2, e.x2);
    EXPECT_EQ(r.y2, e.y2);
}

// Adds a glyph whose box and page quad are rect; selQuad is rect moved by
// 100 so that it cannot be mistaken for the quad.
void AddIntakeGlyph(WordFrag& word, const Rect& rect, UInt16 unit, Int32 index, bool append = true,
                    UInt64 tag = 0) {
    const Rect sel(rect.x1 + 100, rect.y1, rect.x2 + 100, rect.y2);
    // The values are spread so that a mix-up shows: index 1 gives offset 10 and glyph index 1. The
    // baseline follows the rect's lower edge, y1 + 0.25, so a word's baseline tells which glyph
    // set it.
    WordFrag::AddGlyph(word, RectRecord{rect, tag}, IntakeQuad(rect), IntakeQuad(sel), unit, 10 * index, index,
                       rect.y1 + 0.25, append);
}

// Reads the records in stored order, one UTF-16 unit per glyph, so the string shows both the
// characters and where each glyph was inserted.
std::u16string IntakeChars(const WordFrag& frag) {
    std::u16string s;
    for (const GlyphRecord& g : frag.m_glyphs) s.push_back(static_cast<char16_t>(g.m_char));
    return s;
}

TEST(GlyphIntakeTest, FirstGlyphSetsTheWordBoxLaterGlyphsOnlyEnlargeIt) {
    WordFrag word;
    // The two matrices differ from each other, so the checks on the stored glyph below would
    // notice if they were swapped.
    word.m_glyph_matrix = Common::Matrix2D(2, 0, 0, 2, 5, 6);
    word.m_page_matrix = Common::Matrix2D(1, 0, 0, -1, 0, 800);
    // A stale box from an earlier word must not survive the first glyph.
    word.m_rect = Rect(-50, -50, 500, 500);
    word.m_rect_tag = 99;

    // The first glyph replaces the box and the tag outright. A union with the stale box would
    // leave (-50, -50, 500, 500) and hide the glyph's own extent.
    AddIntakeGlyph(word, Rect(10, 0, 15, 10), 'a', 0, true, 7);
    ExpectIntakeRect(word.m_rect, Rect(10, 0, 15, 10));
    EXPECT_EQ(word.m_rect_tag, 7u);
    ExpectIntakeQuad(word.m_quad, Rect(10, 0, 15, 10));
    EXPECT_EQ(word.m_baseline, 0.25);

    AddIntakeGlyph(word, Rect(15, -2, 22, 8), 'b', 1, true, 8);
    AddIntakeGlyph(word, Rect(12, 1, 13, 2), 'c', 2, true, 9);  // inside: changes nothing
    // Union of the three rects: x1 = min(10, 15, 12) = 10, y1 = min(0, -2, 1) = -2, x2 = max(15,
    // 22, 13) = 22, y2 = max(10, 8, 2) = 10.
    ExpectIntakeRect(word.m_rect, Rect(10, -2, 22, 10));
    // The tag stays that of the first glyph, although the second one, tagged 8, did enlarge the
    // box.
    EXPECT_EQ(word.m_rect_tag, 7u);
    ExpectIntakeQuad(word.m_quad, Rect(10, -2, 22, 10));
    // The baseline, unlike the box, follows the latest glyph: 'c' has y1 = 1, which gives 1.25
    // even though it lies inside the box.
    EXPECT_EQ(word.m_baseline, 1.25);

    ASSERT_EQ(word.m_glyphs.size(), 3u);
    // A glyph record keeps its own rect, tag and quads rather than the word's, plus the word's two
    // matrices as they stood when the glyph was added.
    const GlyphRecord& b = word.m_glyphs[1];
    ExpectIntakeRect(b.m_rect, Rect(15, -2, 22, 8));
    EXPECT_EQ(b.m_rect_tag, 8u);
    EXPECT_EQ(b.m_glyph_matrix, word.m_glyph_matrix);
    EXPECT_EQ(b.m_page_matrix, word.m_page_matrix);
    ExpectIntakeQuad(b.m_quad, Rect(15, -2, 22, 8));
    ExpectIntakeQuad(b.m_sel_quad, Rect(115, -2, 122, 8));
    EXPECT_EQ(b.m_char, 'b');
    EXPECT_EQ(b.m_offset, 10);
    EXPECT_EQ(b.m_glyph_index, 1);
    EXPECT_EQ(IntakeChars(word), u"abc");
}

// With append false each glyph is inserted before the earlier ones, so the last one drawn, index
// 2, ends up first. The box is a union and comes out the same in either order.
TEST(GlyphIntakeTest, MirroredGlyphsGoInFrontSoTheWordReadsBackwards) {
    WordFrag word;
    AddIntakeGlyph(word, Rect(0, 0, 1, 1), 'a', 0, false);
    AddIntakeGlyph(word, Rect(1, 0, 2, 1), 'b', 1, false);
    AddIntakeGlyph(word, Rect(2, 0, 3, 1), 'c', 2, false);
    EXPECT_EQ(IntakeChars(word), u"cba");
    EXPECT_EQ(word.m_glyphs.front().m_glyph_index, 2);
    ExpectIntakeRect(word.m_rect, Rect(0, 0, 3, 1));
}

// A matrix of zeros cannot place the glyph: the call fails after the word's
// box has grown, and the glyph is not stored. A singular matrix that is not
// all zeros is accepted.
TEST(GlyphIntakeTest, AllZeroWordMatrixFailsEvenWithValidBoxes) {
    struct Case {
        const char* name;
        Common::Matrix2D glyph;
        Common::Matrix2D page;
        bool fails;
    };
    const Common::Matrix2D zero = Common::Matrix2D::ZeroMatrix();
    // The default matrix is acceptable in itself, as the two passing cases use it for the page, so
    // a failure comes from the zero matrix alone. Negative zeros compare equal to zero and fail as
    // well, while a single non-zero entry, even 1e-300, is enough to pass: there is no tolerance.
    const Case cases[] = {
        {"glyph matrix zero", zero, Common::Matrix2D(), true},
        {"page matrix zero", Common::Matrix2D(), zero, true},
        {"negative zeros", Common::Matrix2D(-0.0, 0, 0, -0.0, 0, -0.0), Common::Matrix2D(), true},
        {"only a translation", Common::Matrix2D(0, 0, 0, 0, 5, 0), Common::Matrix2D(), false},
        {"tiny scale", Common::Matrix2D(1e-300, 0, 0, 0, 0, 0), Common::Matrix2D(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordFrag word;
        // Added before the case's matrices are set, so this glyph goes in normally and leaves a
        // word with one record and the box (0, 0, 1, 1) for the second call to change.
        AddIntakeGlyph(word, Rect(0, 0, 1, 1), 'a', 0);
        word.m_glyph_matrix = c.glyph;
        word.m_page_matrix = c.page;
        if (!c.fails) {
            EXPECT_NO_THROW(AddIntakeGlyph(word, Rect(1, 0, 4, 3), 'b', 1));
            EXPECT_EQ(word.m_glyphs.size(), 2u);
            continue;
        }
        // Caught by hand instead of with EXPECT_THROW because the message is checked too.
        // ADD_FAILURE covers the path on which nothing is thrown.
        try {
            AddIntakeGlyph(word, Rect(1, 0, 4, 3), 'b', 1);
            ADD_FAILURE() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("Glyph mtx uninitialized. Quad/bbox computation is impossible"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(word.m_glyphs.size(), 1u);
        // The box already includes the refused glyph: (0, 0, 1, 1) joined with (1, 0, 4, 3) gives
        // (0, 0, 4, 3). A caller that catches the exception therefore holds a box larger than its
        // one glyph.
        ExpectIntakeRect(word.m_rect, Rect(0, 0, 4, 3));
        EXPECT_EQ(word.m_baseline, 0.25);
    }
}

class GlyphIntakeRunTest : public ::testing::Test {
protected:
    // The width tables are shared state outside the fixture, so they are built before the test
    // body makes a font and freed after the body's locals, fonts included, are gone.
    void SetUp() override { Fnt::BuildBase14WidthTables(); }
    void TearDown() override { Fnt::FreeBase14WidthTables(); }

    // A minimal Type 1 font dictionary without widths, which PDF permits for a standard font such
    // as Helvetica. It is created inside m_doc, and the tests compare its address with the run's
    // font object.
    SDF::Obj* MakeFontDict() {
        SDF::Obj* dict = SDF::SDFDoc::CreateIndirectDict(m_doc);
        SDF::PutName(*dict, "Type", "Font");
        SDF::PutName(*dict, "Subtype", "Type1");
        SDF::PutName(*dict, "BaseFont", "Helvetica");
        return dict;
    }

    SDF::SDFDoc m_doc;
};

TEST_F(GlyphIntakeRunTest, FlushingAnEmptyWordMakesNoRun) {
    WordFrag word;
    // A flag alone does not make a word: emptiness is judged by the glyphs. No run is made, and
    // the counter stays at 5, so no sequence number is used up.
    word.m_flags = WordFrag::e_break_before;
    BlockPtr holder;
    UInt64 next_id = 5;
    FlushWord(word, holder, TRunState(), next_id, 3);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(next_id, 5u);
}

TEST_F(GlyphIntakeRunTest, FirstWordMakesTheRunFromTheRunStateLaterWordsGrowIt) {
    SDF::Obj* dict = MakeFontDict();
    TRunState state;
    state.m_font = Font(dict);
    // The two sizes serve different fields: the sign of -12 sets m_negative_size, while the run's
    // m_size comes from the page size 24.
    state.m_font_size = -12;
    state.m_page_font_size = 24;
    state.m_color[0] = 10;
    state.m_color[1] = 20;
    state.m_color[2] = 30;
    state.m_visible = false;
    state.m_orientation = 20;

    BlockPtr holder;
    UInt64 next_id = 7;
    WordFrag word;
    word.m_flags = WordFrag::e_break_before;
    AddIntakeGlyph(word, Rect(0, 0, 5, 10), 'a', 0, true, 4);
    AddIntakeGlyph(word, Rect(5, 1, 9, 10), 'b', 1);
    // Creates the run, since the holder is still null. The run takes 7 as both first and last
    // index and the counter moves on to 8; 42 becomes its element index.
    FlushWord(word, holder, state, next_id, 42);

    ASSERT_NE(holder, nullptr);
    const TRun& run = dynamic_cast<const TRun&>(*holder);
    EXPECT_EQ(next_id, 8u);
    EXPECT_EQ(run.m_first_index, 7u);
    EXPECT_EQ(run.m_last_index, 7u);
    EXPECT_EQ(run.m_size, 24.0);
    EXPECT_TRUE(run.m_axis_aligned);
    EXPECT_EQ(run.m_font_obj, dict);
    EXPECT_EQ(run.m_element_index, 42u);
    EXPECT_EQ(run.m_color[0], 10);
    EXPECT_EQ(run.m_color[1], 20);
    EXPECT_EQ(run.m_color[2], 30);
    EXPECT_TRUE(run.m_negative_size);
    EXPECT_FALSE(run.m_visible);
    EXPECT_EQ(run.m_orientation, 20);
    EXPECT_EQ(run.m_prev_run, nullptr);
    ExpectIntakeRect(run.m_rect, Rect(0, 0, 9, 10));
    EXPECT_EQ(run.m_rect_tag, 4u);
    ExpectIntakeQuad(run.m_quad, Rect(0, 0, 9, 10));
    EXPECT_EQ(run.m_glyph_count, 2);
    // Taken from the word, whose last glyph 'b' has y1 = 1, hence 1.25.
    EXPECT_EQ(run.m_baseline, 1.25);
    ASSERT_EQ(run.m_frags.size(), 1u);
    EXPECT_EQ(run.m_frags.front().m_flags, WordFrag::e_break_before);
    EXPECT_EQ(IntakeChars(run.m_frags.front()), u"ab");

    // The word is empty for the next one.
    EXPECT_TRUE(word.m_glyphs.empty());
    EXPECT_EQ(word.m_flags, 0);

    word.m_flags = WordFrag::e_break_before | WordFrag::e_break_after;
    AddIntakeGlyph(word, Rect(12, -3, 20, 8), 'c', 2, true, 5);
    // The default run state and element index 99 have no effect here, because those values are
    // read when a run is made. The word becomes a second fragment and no sequence number is
    // consumed.
    FlushWord(word, holder, TRunState(), next_id, 99);  // the holder's run stays
    EXPECT_EQ(holder.get(), &run);
    EXPECT_EQ(next_id, 8u);
    EXPECT_EQ(run.m_element_index, 42u);
    // Union of (0, 0, 9, 10) and (12, -3, 20, 8). The tag remains the first word's 4, while the
    // baseline moves to the new word's, -3 + 0.25 = -2.75.
    ExpectIntakeRect(run.m_rect, Rect(0, -3, 20, 10));
    EXPECT_EQ(run.m_rect_tag, 4u);
    ExpectIntakeQuad(run.m_quad, Rect(0, -3, 20, 10));
    EXPECT_EQ(run.m_glyph_count, 3);
    EXPECT_EQ(run.m_baseline, -2.75);
    ASSERT_EQ(run.m_frags.size(), 2u);
    const WordFrag& second = run.m_frags.back();
    EXPECT_EQ(second.m_flags, WordFrag::e_break_before | WordFrag::e_break_after);
    EXPECT_EQ(IntakeChars(second), u"c");
    ExpectIntakeRect(second.m_rect, Rect(12, -3, 20, 8));
    EXPECT_TRUE(word.m_glyphs.empty());
}

TEST_F(GlyphIntakeRunTest, RunWithoutFontHasNoFontObjectAndPositiveSize) {
    TRunState state;
    // Zero is the boundary case: a size counts as negative when it is below zero, not when it
    // equals it.
    state.m_font_size = 0;
    BlockPtr holder;
    UInt64 next_id = 0;
    WordFrag word;
    AddIntakeGlyph(word, Rect(0, 0, 1, 1), 'a', 0);
    FlushWord(word, holder, state, next_id, 0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(static_cast<TRun&>(*holder).m_font_obj, nullptr);
    EXPECT_FALSE(static_cast<TRun&>(*holder).m_negative_size);

    // Only a run can take a word.
    BlockPtr line(new TLine);
    // The flush above emptied the word, so it gets a glyph again; the exception then comes from
    // the kind of holder and not from a word with nothing to store.
    AddIntakeGlyph(word, Rect(0, 0, 1, 1), 'a', 0);
    EXPECT_THROW(FlushWord(word, line, state, next_id, 0), Common::Exception);
}

// A run as the builder's join target has it: one fragment per word of the
// span, the given characters one glyph each, glyph i over [i, i + 1].
std::unique_ptr<TRun, BlockDeleter> IntakeSpanRun(const std::vector<std::u16string>& words) {
    BlockPtr holder;
    UInt64 next_id = 0;
    // Counts across words, not within one: for "ab" and "c" the glyphs cover [0,1], [1,2] and
    // [2,3] with indices 0, 1 and 2.
    Int32 i = 0;
    for (const std::u16string& w : words) {
        WordFrag word;
        for (char16_t c : w) {
            AddIntakeGlyph(word, Rect(i, 0, i + 1, 10), static_cast<UInt16>(c), i);
            ++i;
        }
        FlushWord(word, holder, TRunState(), next_id, 0);
    }
    // Ownership moves from the holder to the returned pointer. An empty list of words makes no run
    // and so returns null.
    return std::unique_ptr<TRun, BlockDeleter>(static_cast<TRun*>(holder.release()));
}

TEST(GlyphIntakeActualTextTest, ReplacementTextGoesOntoTheGlyphsDrawn) {
    struct Case {
        const char* name;
        std::vector<std::u16string> drawn;
        std::u16string actual;
        bool right_to_left;
        std::u16string chars;  // of the one fragment left
        std::vector<Int32> indices;
        UInt8 flags;
    };
    // The indices tell which drawn glyph each unit landed on. One unit over three glyphs keeps
    // glyph 0 and drops the rest; two units over one glyph give {0, 0}. The whitespace flags need
    // a text made up entirely of whitespace on a page that is not mirrored, so " x " gets none.
    const Case cases[] = {
        // A ligature glyph that stands for two letters: the last glyph is
        // repeated for the surplus unit.
        {"two units over a ligature", {u"\xFB01"}, u"fi", false, u"fi", {0, 0}, 0},
        {"one unit over three glyphs of two words", {u"ab", u"c"}, u"x", false, u"x", {0}, 0},
        {"as many units as glyphs", {u"a", u"b", u"c"}, u"xyz", false, u"xyz", {0, 1, 2}, 0},
        {"spaces", {u"ab"}, u"  ", false, u"  ", {0, 1}, kWhitespaceActualTextFlags},
        {"no-break space and tab", {u"a"}, u"\u00A0\t", false, u"\u00A0\t", {0, 0}, kWhitespaceActualTextFlags},
        {"spaces on a mirrored page", {u"ab"}, u"  ", true, u"  ", {0, 1}, 0},
        {"spaces around a letter", {u"abc"}, u" x ", false, u" x ", {0, 1, 2}, 0},
        // The text is stored in visual order.
        {"Hebrew in visual order", {u"ab"}, u"\u05D0\u05D1", false, u"\u05D1\u05D0", {0, 1}, 0},
        {"Latin on a mirrored page", {u"ab"}, u"xy", true, u"xy", {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = IntakeSpanRun(c.drawn);
        // Box and count are saved first because the call rewrites the run in place.
        const Rect before = run->m_rect;
        const Int64 drawn = run->m_glyph_count;
        bool in_span = true;
        UString text(reinterpret_cast<const Unicode*>(c.actual.data()), static_cast<int>(c.actual.size()));
        // A separate variable, because the call clears the span flag, the text and the target
        // through the state it is given. The run itself stays owned by the local pointer.
        TRun* target = run.get();
        const ActualTextGrowth growth =
            ApplyActualText(ActualTextState{true, c.right_to_left, in_span, text, target}, 1000);
        EXPECT_EQ(growth.m_dropped, 0);
        // Growth counts surplus units and does not go below zero: two units over one glyph add 1,
        // one unit over three glyphs adds 0, not -2.
        EXPECT_EQ(growth.m_added, std::max<Int64>(0, Int64(c.chars.size()) - drawn));

        ASSERT_EQ(run->m_frags.size(), 1u);
        const WordFrag& frag = run->m_frags.front();
        EXPECT_EQ(IntakeChars(frag), c.chars);
        std::vector<Int32> indices;
        for (const GlyphRecord& g : frag.m_glyphs) indices.push_back(g.m_glyph_index);
        EXPECT_EQ(indices, c.indices);
        // Repeated glyphs keep the geometry of the glyph they copy.
        ExpectIntakeRect(frag.m_glyphs.back().m_rect, Rect(c.indices.back(), 0, c.indices.back() + 1, 10));
        EXPECT_EQ(frag.m_flags, c.flags);
        // One count per glyph record left.
        EXPECT_EQ(run->m_glyph_count, static_cast<Int32>(c.chars.size()));
        // The run keeps the area drawn even when glyphs were dropped: one unit left of three
        // glyphs still has a box from 0 to 3.
        ExpectIntakeRect(run->m_rect, before);
        EXPECT_FALSE(in_span);
        EXPECT_TRUE(text.Empty());
        EXPECT_EQ(target, nullptr);
    }
}

// Directional marks are dropped by the reordering: a text of marks only
// leaves the fragment without glyphs, and the run counts none.
TEST(GlyphIntakeActualTextTest, TextOfDirectionalMarksOnlyRemovesTheGlyphs) {
    auto run = IntakeSpanRun({u"ab"});
    bool in_span = true;
    UString text;
    text.PushBack(0x200E);
    text.PushBack(0x200F);
    TRun* target = run.get();
    ApplyActualText(ActualTextState{true, false, in_span, text, target}, 1000);
    ASSERT_EQ(run->m_frags.size(), 1u);
    EXPECT_TRUE(run->m_frags.front().m_glyphs.empty());
    // A fragment without glyphs does not count as whitespace, so the whitespace flags stay off.
    EXPECT_EQ(run->m_frags.front().m_flags, 0);
    EXPECT_EQ(run->m_glyph_count, 0);
}

// Without a span to apply, the span state is still closed and the run is
// left alone.
TEST(GlyphIntakeActualTextTest, NothingToApplyOnlyClosesTheSpan) {
    struct Case {
        const char* name;
        bool use;
        bool in_span;
        bool has_target;
    };
    // Each case switches off one of the three conditions and leaves the other two on, so each is
    // shown to be enough to stop the replacement.
    const Case cases[] = {
        {"ActualText not used", false, true, true},
        {"no span open", true, false, true},
        {"no join target", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = IntakeSpanRun({u"ab", u"c"});
        bool in_span = c.in_span;
        // Four units over three glyphs would add one record if applied, so a growth of 0 shows
        // that the text was not used.
        UString text("xyzw");
        TRun* target = c.has_target ? run.get() : nullptr;
        const ActualTextGrowth growth =
            ApplyActualText(ActualTextState{c.use, false, in_span, text, target}, 1000);
        EXPECT_EQ(growth.m_added, 0);
        EXPECT_EQ(run->m_frags.size(), 2u);
        EXPECT_EQ(IntakeChars(run->m_frags.front()), u"ab");
        EXPECT_EQ(run->m_glyph_count, 3);
        EXPECT_FALSE(in_span);
        EXPECT_TRUE(text.Empty());
        EXPECT_EQ(target, nullptr);
    }
}

// Surplus units take glyph records from the page's budget; those past it
// are counted, not stored.
TEST(GlyphIntakeActualTextTest, SurplusUnitsStopAtTheBudget) {
    struct Case {
        Int64 budget;
        Int64 added;
        Int64 dropped;
    };
    // Two glyphs drawn, a text of seven units: five surplus.
    for (const Case& c : {Case{5, 5, 0}, Case{100, 5, 0}, Case{3, 3, 2}, Case{0, 0, 5}, Case{-4, 0, 5}}) {
        SCOPED_TRACE(c.budget);
        auto run = IntakeSpanRun({u"ab"});
        bool in_span = true;
        UString text("abcdefg");
        TRun* target = run.get();
        const ActualTextGrowth growth =
            ApplyActualText(ActualTextState{true, false, in_span, text, target}, c.budget);
        EXPECT_EQ(growth.m_added, c.added);
        EXPECT_EQ(growth.m_dropped, c.dropped);
        // The units kept are a prefix of the text. With a budget of 3, the two drawn glyphs plus
        // three copies hold "abcde", and "fg" counts as dropped. A budget of -4 acts like 0 and
        // leaves "ab".
        EXPECT_EQ(IntakeChars(run->m_frags.front()), std::u16string(u"abcdefg").substr(0, 2 + c.added));
        EXPECT_EQ(run->m_glyph_count, 2 + c.added);
        EXPECT_FALSE(in_span);
    }
}

TEST(GlyphIntakeCharUseTest, EachFontReportsItsDistinctCodesInFirstUseOrder) {
    CodesSeen seen;
    CharCollector collector;
    for (UInt16 code : {65, 66, 65, 67, 66}) RecordCharUse(seen, &collector, 12, code);
    // Font 12 has already reported 66 and 65, yet font 30 reports them again: repeats are filtered
    // per font. The order is that of first use and not numeric, so 66 comes before 65.
    RecordCharUse(seen, &collector, 30, 66);
    RecordCharUse(seen, &collector, 30, 65);
    EXPECT_EQ(collector[12], (std::vector<UInt16>{65, 66, 67}));
    EXPECT_EQ(collector[30], (std::vector<UInt16>{66, 65}));
    EXPECT_EQ(collector.size(), 2u);
}

// Codes met while no collector is set are not remembered, so a collector
// set later still receives them.
TEST(GlyphIntakeCharUseTest, WithoutCollectorNothingIsRecorded) {
    CodesSeen seen;
    RecordCharUse(seen, nullptr, 12, 65);
    EXPECT_TRUE(seen.empty());
    CharCollector collector;
    // Same font and code as the call without a collector. Had that call marked the code as seen,
    // this one would skip it and the list would be empty.
    RecordCharUse(seen, &collector, 12, 65);
    EXPECT_EQ(collector[12], (std::vector<UInt16>{65}));
}

}  // namespace
}  // namespace kzr::PDF
