// The layout blocks of text extraction: their initial state, the reach of
// each class, ownership when trees are built, copied and freed, the cell's
// parked runs and the zone's layouts.
#include "PDF/Text/Block.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFDoc.h"
#include "SDF/SharedResource.h"

namespace kzr::PDF {
namespace {

// Builds small trees of layout blocks by hand and checks their starting fields, geometry, refused
// joins and ownership. Blocks are created as raw pointers or held in a BlockPtr; handing the
// holder to a flow, a layout or a parked list empties it, and the new owner frees the block.
// Several tests therefore keep a raw pointer before the hand-over to compare identity afterwards.
// The tests of deletion mostly assert little: finishing without a crash, overflow or leak is the
// result.
void ExpectQuad(const Quad& q, const std::vector<double>& expected, double tolerance = 1e-12) {
    // The loop reads expected up to index 7, so a shorter list must stop the helper here. The
    // fatal assertion leaves only this helper, not the calling test.
    ASSERT_EQ(expected.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q[i].x, expected[2 * i], tolerance) << "corner " << i;
        EXPECT_NEAR(q[i].y, expected[2 * i + 1], tolerance) << "corner " << i;
    }
}

void ExpectRect(const Rect& r, double x1, double y1, double x2, double y2, double tolerance = 1e-12) {
    EXPECT_NEAR(r.x1, x1, tolerance);
    EXPECT_NEAR(r.y1, y1, tolerance);
    EXPECT_NEAR(r.x2, x2, tolerance);
    EXPECT_NEAR(r.y2, y2, tolerance);
}

// A run of n fragments of two glyphs each, over the given rectangle.
TRun* MakeRun(UInt64 sequence, const Rect& rect, int fragments = 2) {
    WordFrag frag;
    frag.m_rect = rect;
    // A recognisable tag, so that a test can see it carried along with the rectangle, as the flow
    // test does.
    frag.m_rect_tag = 0x1234;
    frag.m_quad.Set(rect.x1, rect.y1, rect.x2, rect.y1, rect.x2, rect.y2, rect.x1, rect.y2);
    auto run = std::make_unique<TRun>(sequence, frag);
    for (int f = 0; f < fragments; ++f) {
        // The fragment is copied into the run before it has glyphs, so the glyphs below go to the
        // run's copy through back() and frag itself stays empty for the next round.
        run->m_frags.push_back(frag);
        for (int g = 0; g < 2; ++g) {
            GlyphRecord glyph;
            glyph.m_char = static_cast<UInt16>('a' + g);
            // Indices continue across fragments: fragment 1 holds glyphs 2 and 3.
            glyph.m_glyph_index = f * 2 + g;
            run->m_frags.back().m_glyphs.push_back(glyph);
            // The count is a separate field that has to be kept in step by hand when glyphs are
            // pushed directly. Three fragments give 6.
            ++run->m_glyph_count;
        }
    }
    // The caller takes ownership, usually by wrapping the pointer in a BlockPtr or pushing it into
    // a line.
    return run.release();
}

TEST(TextBlockTest, NewContainersHaveAnEmptyIndexRangeAndNoGeometry) {
    const TLine line;
    const TPara para;
    const Table table;
    // The five numbers differ from each other, so two constructor arguments stored in the wrong
    // fields would show in the checks below.
    const TCell cell(7, 1, 2, 3, 4, RectRecord{Rect(1, 2, 5, 9), 0xABCD});
    for (const Block* block : std::vector<const Block*>{&line, &para, &table, &cell}) {
        EXPECT_EQ(block->m_first_index, 0u);
        EXPECT_EQ(block->m_last_index, ~UInt64{0});
        EXPECT_TRUE(block->m_axis_aligned);
        EXPECT_EQ(block->m_size, 0.0);
    }
    // The cell is left out here because it takes its geometry from the record it is built with.
    for (const Block* block : std::vector<const Block*>{&line, &para, &table}) {
        ExpectRect(block->m_rect, 0, 0, 0, 0);
        EXPECT_EQ(block->m_rect_tag, 0u);
        ExpectQuad(block->m_quad, {0, 0, 0, 0, 0, 0, 0, 0});
    }
    EXPECT_TRUE(line.m_runs.empty());
    EXPECT_TRUE(para.m_lines.empty());
    EXPECT_EQ(para.m_line_spacing, 0.0);

    // The cell: the record's rectangle and tag, its quad from the rectangle.
    ExpectRect(cell.m_rect, 1, 2, 5, 9);
    EXPECT_EQ(cell.m_rect_tag, 0xABCDu);
    // Corners run anticlockwise from the lower left: (1,2), (5,2), (5,9), (1,9).
    ExpectQuad(cell.m_quad, {1, 2, 5, 2, 5, 9, 1, 9});
    EXPECT_EQ(cell.m_flags, 7u);
    EXPECT_EQ(cell.m_row_start, 1);
    EXPECT_EQ(cell.m_row_end, 2);
    EXPECT_EQ(cell.m_col_start, 3);
    EXPECT_EQ(cell.m_col_end, 4);
    EXPECT_TRUE(cell.m_parked.empty());
    EXPECT_TRUE(cell.m_layouts.m_list.empty());

    // A run: both indices its sequence number, geometry from its first
    // fragment, which is not added.
    WordFrag frag;
    frag.m_rect = Rect(3, 4, 8, 6);
    frag.m_rect_tag = 99;
    frag.m_quad.Set(3, 4, 8, 4, 8, 6, 3, 6);
    const TRun run(42, frag);
    EXPECT_EQ(run.m_first_index, 42u);
    EXPECT_EQ(run.m_last_index, 42u);
    EXPECT_TRUE(run.m_frags.empty());
    EXPECT_EQ(run.m_glyph_count, 0);
    EXPECT_EQ(run.m_prev_run, nullptr);
    EXPECT_TRUE(run.m_axis_aligned);
    ExpectRect(run.m_rect, 3, 4, 8, 6);
    EXPECT_EQ(run.m_rect_tag, 99u);
    ExpectQuad(run.m_quad, {3, 4, 8, 4, 8, 6, 3, 6});
}

TEST(TextBlockTest, ConsecutiveMeansTheIndexRangesTouch) {
    // Each run covers a single index. 5 and 6 are neighbours in either order, 5 and 8 leave a gap,
    // and a run is not consecutive to itself although its range trivially meets itself.
    const TRun a(5), b(6), c(8);
    EXPECT_TRUE(Block::AreConsecutive(a, b));
    EXPECT_TRUE(Block::AreConsecutive(b, a));
    EXPECT_FALSE(Block::AreConsecutive(a, c));
    EXPECT_FALSE(Block::AreConsecutive(a, a));
}

// Reach of every class for a block with y1 = 10 and size 4.
struct ReachCase {
    const char* name;
    // Returns a new block that the caller must own.
    std::function<Block*()> make;
    double line_reach;
    double para_reach;
};

// With these inputs 8 lies half a size below y1 (10 - 2) and 4 lies one and a half sizes below it
// (10 - 6). A reach of 0 is what the classes without that kind of reach return; a paragraph has
// only the second one.
TEST(TextBlockTest, ReachOfEachClass) {
    const RectRecord rect{Rect(0, 10, 50, 14), 0};
    const std::vector<ReachCase> cases = {
        {"TRun", [] { return new TRun(1); }, 8.0, 4.0},
        {"ZonedBlock", [] { return new ZonedBlock(); }, 8.0, 4.0},
        {"TLine", [] { return new TLine(); }, 8.0, 4.0},
        {"TPara", [] { return new TPara(); }, 0.0, 4.0},
        {"TCell", [rect] { return new TCell(0, 0, 0, 0, 0, rect); }, 0.0, 0.0},
        {"Table", [] { return new Table(); }, 0.0, 0.0},
    };
    for (const ReachCase& c : cases) {
        BlockPtr block(c.make());
        // Set for every class, since only the cell receives the rectangle through its constructor.
        block->m_rect = Rect(0, 10, 50, 14);
        block->m_size = 4.0;
        EXPECT_EQ(block->LineReach(), c.line_reach) << c.name;
        EXPECT_EQ(block->ParaReach(), c.para_reach) << c.name;
    }
}

TEST(TextBlockTest, CentreComesFromTheRectangleNotTheQuad) {
    TRun run(1);
    run.m_rect = Rect(2, 4, 10, 8);
    // The quad is deliberately far from the rectangle: its centre would be (150, 200), while the
    // rectangle gives (2 + 10) / 2 = 6 and (4 + 8) / 2 = 6. Clearing the aligned flag shows that
    // the centre ignores it too.
    run.m_quad.Set(100, 100, 200, 100, 200, 300, 100, 300);
    run.m_axis_aligned = false;
    EXPECT_EQ(run.CenterX(), 6.0);
    EXPECT_EQ(run.CenterY(), 6.0);
}

TEST(TextBlockTest, BoundingRectIsTheRectangleOnlyWhenAxisAligned) {
    TRun run(1);
    run.m_rect = Rect(2, 4, 10, 8);
    run.m_rect_tag = 77;
    run.m_quad.Set(5, 0, 9, 3, 6, 7, 2, 4);  // a tilted square
    RectRecord r = run.BoundingRect();
    ExpectRect(r.m_rect, 2, 4, 10, 8);
    EXPECT_EQ(r.m_tag, 77u);

    run.m_axis_aligned = false;
    r = run.BoundingRect();
    // The bounds of the four corners: x runs over 5, 9, 6, 2 and y over 0, 3, 7, 4, which gives
    // (2, 0, 9, 7). The stored tag belongs to the stored rectangle, so a computed one comes with
    // tag 0.
    ExpectRect(r.m_rect, 2, 0, 9, 7);
    EXPECT_EQ(r.m_tag, 0u);
}

TEST(TextBlockTest, OperationsThatGiveNoBlock) {
    TPara para;
    TCell cell(0, 0, 0, 0, 0, RectRecord{});
    Table table;
    ZonedBlock zone;
    // The blocks here live on the stack, so a refused join must not take ownership of its
    // argument.
    TRun other(1);
    BlockPtr discard;
    const std::list<Block*> none;
    EXPECT_EQ(para.JoinLine(&other, discard, 0), nullptr);
    EXPECT_EQ(cell.JoinLine(&other, discard, 0), nullptr);
    EXPECT_EQ(cell.JoinPara(&other, none, 0), nullptr);
    EXPECT_EQ(table.JoinLine(&other, discard, 0), nullptr);
    EXPECT_EQ(table.JoinPara(&other, none, 0), nullptr);
    EXPECT_EQ(zone.JoinPara(&other, none, 0), nullptr);
    // No refused line join may leave a block behind for the caller to delete.
    EXPECT_EQ(discard, nullptr);
}

// Deleting a line deletes its runs, and the runs their fragments and glyph
// queues (the sanitizer's leak check sees anything left).
TEST(TextBlockTest, DeletingALineDeletesItsRunsAndTheirFragments) {
    auto* para = new TPara();
    for (int l = 0; l < 3; ++l) {
        auto* line = new TLine();
        para->m_lines.push_back(line);
        // Sequence numbers run from 0 to 11 over the three lines, so no two runs share one.
        for (int r = 0; r < 4; ++r) line->m_runs.push_back(MakeRun(l * 4 + r, Rect(r * 10, l * 10, r * 10 + 8, l * 10 + 5)));
    }
    DeleteBlock(para);
    // Null is a valid argument, so callers need no check of their own.
    DeleteBlock(nullptr);
}

// A copied run owns its own fragments and glyphs.
TEST(TextBlockTest, CopiedRunsAreFreedOnceEach) {
    std::unique_ptr<TRun> original(MakeRun(3, Rect(0, 0, 20, 10), 3));
    auto copy = std::make_unique<TRun>(*original);
    ASSERT_EQ(copy->m_frags.size(), 3u);
    // Writing to the copy must not reach the original, whose first glyph stays a.
    copy->m_frags.front().m_glyphs.front().m_char = 'Z';
    EXPECT_EQ(original->m_frags.front().m_glyphs.front().m_char, 'a');
    // The original goes first, so reading the copy afterwards would touch freed memory if the two
    // shared fragments or glyphs.
    original.reset();
    EXPECT_EQ(copy->m_frags.back().m_glyphs.back().m_char, 'b');
    EXPECT_EQ(copy->m_glyph_count, 6);
}

// The source gives its members values that differ from a default record, so a member left out of
// Assign shows up as a mismatch in the target.
TEST(TextBlockTest, GlyphAssignCopiesEveryMember) {
    GlyphRecord from;
    from.m_rect = Rect(1, 2, 3, 4);
    from.m_rect_tag = 5;
    from.m_glyph_matrix = Common::Matrix2D(2, 0, 0, 2, 7, 8);
    from.m_page_matrix = Common::Matrix2D(1, 0, 0, -1, 0, 792);
    from.m_quad.Set(1, 2, 3, 2, 3, 4, 1, 4);
    from.m_sel_quad.Set(9, 8, 7, 6, 5, 4, 3, 2);
    from.m_char = 0x0041;
    from.m_offset = 17;
    from.m_glyph_index = 23;
    GlyphRecord to;
    GlyphRecord::Assign(to, from);
    ExpectRect(to.m_rect, 1, 2, 3, 4);
    EXPECT_EQ(to.m_rect_tag, 5u);
    // Matrix2D takes a, b, c, d, h, v in that order, so 7 is the horizontal shift and, in the page
    // matrix, -1 is d and 792 is v.
    EXPECT_EQ(to.m_glyph_matrix.h, 7.0);
    EXPECT_EQ(to.m_glyph_matrix.a, 2.0);
    EXPECT_EQ(to.m_page_matrix.d, -1.0);
    EXPECT_EQ(to.m_page_matrix.v, 792.0);
    ExpectQuad(to.m_quad, {1, 2, 3, 2, 3, 4, 1, 4});
    ExpectQuad(to.m_sel_quad, {9, 8, 7, 6, 5, 4, 3, 2});
    EXPECT_EQ(to.m_char, 0x0041);
    EXPECT_EQ(to.m_offset, 17);
    EXPECT_EQ(to.m_glyph_index, 23);
}

// Tables inside cells inside tables, as deep as a page of nested zones can
// make them: freed without a stack frame per level (a recursive free
// overflows the stack long before this depth).
TEST(TextBlockTest, DeeplyNestedTreesAreFreedWithoutRecursion) {
    constexpr int kDepth = 50000;
    auto* outer = new Table();
    Table* table = outer;
    for (int level = 0; level < kDepth; ++level) {
        auto* cell = new TCell(0, 0, 0, 0, 0, RectRecord{});
        table->m_cells.push_back(cell);
        auto* layout = new TextLayout(0, 0, false);
        cell->m_layouts.m_list.push_back(layout);
        // The layout is now known both to the list and to the lookup by orientation code, yet it
        // must be freed only once.
        cell->m_layouts.Insert(0, layout);
        // Even levels put the next table straight into the cell's layout. Odd levels place a zone
        // in between, so the deletion has to flatten both kinds of nesting within one tree.
        if (level % 2 == 0) {
            table = new Table();
            layout->m_blocks.push_back(table);
        } else {
            // Through a zone's parked run as well.
            auto* zone = new ZonedBlock();
            layout->m_blocks.push_back(zone);
            table = new Table();
            BlockPtr holder(table);
            // This empties holder, but table still points to the block, which the zone's layout
            // for code 10 now owns. The next round adds its cell there.
            ZonedBlock::AddToLayout(*zone, holder, 10);
        }
    }
    DeleteBlock(outer);

    // Zones parked in zones.
    auto* top = new ZonedBlock();
    ZonedBlock* zone = top;
    for (int level = 0; level < kDepth; ++level) {
        auto* inner = new ZonedBlock();
        // The zone owns inner from here on; the raw pointer stays valid and becomes the parent of
        // the next level.
        zone->m_parked.emplace_back(BlockPtr(inner), TRunState(), false, false);
        zone = inner;
    }
    DeleteBlock(top);
}

TEST(TextBlockTest, LongFlowChainsAreFreedWithoutRecursion) {
    constexpr int kFlows = 100000;
    // The chain is built twice because there are two ways to free it, the explicit call and the
    // destructor, and neither may recurse along m_next.
    for (int how = 0; how < 2; ++how) {
        BlockPtr first_block(MakeRun(0, Rect(0, 0, 1, 1), 1));
        auto head = std::make_unique<TextFlow>(first_block);
        TextFlow* last = head.get();
        for (int i = 1; i < kFlows; ++i) {
            BlockPtr block(new TLine());
            last->m_next = new TextFlow(block);
            // Keeping the tail avoids walking the chain for each append.
            last = last->m_next;
        }
        if (how == 0) {
            DeleteFlowChain(head);
            // The owner is passed by reference and comes back null, so the chain cannot be freed a
            // second time through it.
            EXPECT_EQ(head, nullptr);
        } else {
            head.reset();  // the first flow's destructor frees the chain
        }
    }
    std::unique_ptr<TextFlow> empty;
    DeleteFlowChain(empty);
}

TEST(TextBlockTest, FreeFlowChainKeepsTheFirstFlowEmpty) {
    BlockPtr a(MakeRun(0, Rect(0, 0, 1, 1)));
    BlockPtr b(MakeRun(1, Rect(0, 0, 1, 1)));
    // The first flow is a local variable, so FreeFlowChain may delete the flows after it but only
    // empty this one. Its destructor still runs at the end of the test and must find nothing left
    // to free.
    TextFlow first(a);
    first.m_next = new TextFlow(b);
    first.m_next->m_blocks.push_back(new TLine());
    FreeFlowChain(&first);
    EXPECT_TRUE(first.m_blocks.empty());
    EXPECT_EQ(first.m_next, nullptr);
    FreeFlowChain(nullptr);
}

TEST(TextBlockTest, AFlowTakesItsFirstBlockAndItsRectangle) {
    BlockPtr block(MakeRun(4, Rect(1, 2, 30, 12)));
    // Taken before the flow is built, because its constructor empties the holder.
    Block* raw = block.get();
    const TextFlow flow(block);
    EXPECT_EQ(block, nullptr);
    ASSERT_EQ(flow.m_blocks.size(), 1u);
    EXPECT_EQ(flow.m_blocks.front(), raw);
    ExpectRect(flow.m_rect, 1, 2, 30, 12);
    EXPECT_EQ(flow.m_rect_tag, 0x1234u);
    EXPECT_EQ(flow.m_next, nullptr);
    EXPECT_FALSE(flow.m_for_zone);
}

TEST(TextBlockTest, AddToLayoutMakesOneLayoutPerOrientation) {
    ZonedBlock zone;
    // Set before the first AddToLayout, since a layout receives the zone's flags when it is made.
    zone.m_layout_flags = 0xFFFFFEFF;
    Block* blocks[3] = {};
    // The first block creates the layout for 10, the second joins it, and the third creates the
    // one for 0. That leaves two layouts in order of creation, holding blocks 0 and 1 and block 2.
    const Int8 orientations[3] = {10, 10, 0};
    for (int i = 0; i < 3; ++i) {
        BlockPtr holder(MakeRun(i, Rect(0, 0, 1, 1)));
        blocks[i] = holder.get();
        ZonedBlock::AddToLayout(zone, holder, orientations[i]);
        EXPECT_EQ(holder, nullptr) << i;
    }
    ASSERT_EQ(zone.m_layouts.m_list.size(), 2u);
    const TextLayout* ten = zone.m_layouts.m_list.front();
    const TextLayout* zero = zone.m_layouts.m_list.back();
    EXPECT_EQ(zone.m_layouts.Find(10), ten);
    EXPECT_EQ(zone.m_layouts.Find(0), zero);
    // A code that no block was added with gives null; looking it up creates nothing.
    EXPECT_EQ(zone.m_layouts.Find(20), nullptr);
    EXPECT_EQ(ten->m_orientation, 10);
    EXPECT_EQ(ten->m_flags, 0xFFFFFEFFu);
    EXPECT_FALSE(ten->m_for_zone);
    EXPECT_EQ(std::vector<Block*>(ten->m_blocks.begin(), ten->m_blocks.end()),
              (std::vector<Block*>{blocks[0], blocks[1]}));
    EXPECT_EQ(std::vector<Block*>(zero->m_blocks.begin(), zero->m_blocks.end()), (std::vector<Block*>{blocks[2]}));

    // The first layout of a code stays its layout.
    auto* stray = new TextLayout(0, 10, false);
    // The list owns the stray layout and frees it with the zone, even though the lookup goes on
    // answering with the earlier one.
    zone.m_layouts.m_list.push_back(stray);
    zone.m_layouts.Insert(10, stray);
    EXPECT_EQ(zone.m_layouts.Find(10), ten);
}

// The handles that share a font resource, this one included.
std::size_t HandlesSharing(const Font& font) {
    // Sharing handles form a doubly linked list, so the walk goes back to its head first and then
    // counts forward. The given handle may sit anywhere in it, and an unshared one counts as 1.
    const SDF::ResourceHandle* h = &font.GetHandle();
    while (h->Prev()) h = h->Prev();
    std::size_t n = 0;
    for (; h; h = h->Next()) ++n;
    return n;
}

// The font in this test is one of the base 14, so their width tables must exist before it is
// created. They are freed only after the test body, when the document and font are already
// destroyed.
class TextCellFontTest : public ::testing::Test {
protected:
    void SetUp() override { Fnt::BuildBase14WidthTables(); }
    void TearDown() override { Fnt::FreeBase14WidthTables(); }
};

// Each parked run holds one reference on its font; deleting the cell
// releases each exactly once.
TEST_F(TextCellFontTest, ParkedRunsHoldAndReleaseTheirFontOnce) {
    SDF::SDFDoc doc;
    const Font font = Font::Create(doc, Font::e_helvetica, false);
    // Includes the handle of font itself and any others that exist already, so the later checks
    // compare with this count rather than a fixed number.
    const std::size_t before = HandlesSharing(font);
    auto* cell = new TCell(0, 0, 0, 0, 0, RectRecord{});
    {
        // The state holds a handle on the font as well. The inner scope destroys it before the
        // handles are counted, so the difference of 3 comes from the parked runs alone.
        TRunState state;
        state.m_font = font;
        state.m_font_size = 12;
        std::vector<Block*> parked;
        for (int i = 0; i < 3; ++i) {
            BlockPtr holder(MakeRun(i, Rect(0, 0, 1, 1)));
            parked.push_back(holder.get());
            // Run 1 sets only the first flag and run 2 only the second, which would reveal the two
            // being swapped.
            TCell::ParkRun(*cell, holder, state, i == 1, i == 2);
            EXPECT_EQ(holder, nullptr);
        }
        ASSERT_EQ(cell->m_parked.size(), 3u);
        int i = 0;
        for (const ParkedRun& p : cell->m_parked) {
            EXPECT_EQ(p.m_block.get(), parked[i]) << i;
            EXPECT_EQ(p.m_state.m_font.GetImpl(), font.GetImpl());
            EXPECT_EQ(p.m_state.m_font_size, 12.0);
            EXPECT_EQ(p.m_right_to_left, i == 1);
            EXPECT_EQ(p.m_in_actual_text, i == 2);
            ++i;
        }
    }
    EXPECT_EQ(HandlesSharing(font), before + 3);
    DeleteBlock(cell);
    EXPECT_EQ(HandlesSharing(font), before);
    // The font can still be used after the cell has released its references.
    EXPECT_EQ(font.GetType(), Font::e_Type1);
}

// The quad of a rectangle keeps the matrix's orientation: corners start
// from x2 when a < 0 and from y2 when d < 0; the rectangle becomes the
// quad's bounds.
struct ToQuadCase {
    const char* name;
    Common::Matrix2D m;
    std::vector<double> quad;
    double x1, y1, x2, y2;
};

// For d = -1 and v = 792 the y values 2 and 5 become 790 and 787. Starting from y2 puts the lower
// edge first again, so the quad begins at (1, 787). In the quarter turn (1, 2) goes to (-2, 1) and
// (3, 5) to (-5, 3), and the bounds become (-5, 1, -2, 3).
TEST(TextBlockTest, RectToQuadTable) {
    const std::vector<ToQuadCase> cases = {
        {"identity", Common::Matrix2D(), {1, 2, 3, 2, 3, 5, 1, 5}, 1, 2, 3, 5},
        {"scale and move", Common::Matrix2D(2, 0, 0, 3, 10, 20), {12, 26, 16, 26, 16, 35, 12, 35}, 12, 26, 16, 35},
        {"a and d negative", Common::Matrix2D(-1, 0, 0, -1, 0, 0), {-3, -5, -1, -5, -1, -2, -3, -2}, -3, -5, -1, -2},
        {"a negative", Common::Matrix2D(-1, 0, 0, 1, 0, 0), {-3, 2, -1, 2, -1, 5, -3, 5}, -3, 2, -1, 5},
        {"d negative", Common::Matrix2D(1, 0, 0, -1, 0, 792), {1, 787, 3, 787, 3, 790, 1, 790}, 1, 787, 3, 790},
        // A quarter turn: (x, y) -> (-y, x); a and d are 0, not negative.
        {"quarter turn", Common::Matrix2D(0, 1, -1, 0, 0, 0), {-2, 1, -2, 3, -5, 3, -5, 1}, -5, 1, -2, 3},
    };
    for (const ToQuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made afresh for each case, because ToQuad overwrites the rectangle with the bounds of
        // the quad.
        Rect rect(1, 2, 3, 5);
        Quad quad;
        ToQuad(rect, c.m, quad);
        ExpectQuad(quad, c.quad);
        ExpectRect(rect, c.x1, c.y1, c.x2, c.y2);
    }
}

}  // namespace
}  // namespace kzr::PDF
