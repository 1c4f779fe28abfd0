#pragma once
// The layout blocks of text extraction. Glyphs gather into word fragments,
// fragments into runs (TRun), runs into lines (TLine) and lines into
// paragraphs (TPara); recognised tables are a Table of TCell blocks and
// recognised zones ZonedBlock runs. Blocks of one text orientation live in a
// TextLayout; a finished page is a chain of TextFlow records.
//
// Ownership: a block has exactly one owner at a time (a BlockPtr holder, a
// container's child list, a TextLayout, a ParkedRun or a TextFlow); moving a
// block always empties the holder it came from. Containers delete their
// children through DeleteBlock, which frees a nested tree with a work list
// instead of recursing, so the depth of a tree built from a page costs no
// stack.
//
// Geometry: rectangles are in the block's reading frame (text along +x, y
// up) and travel with an 8-byte companion value, m_rect_tag, that nothing
// here interprets; quads are on the page, made from a rectangle as
// (x1, y1), (x2, y1), (x2, y2), (x1, y2).
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Quad.h"
#include "PDF/Rect.h"
#include "PDF/Text/TRunState.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Block;
class ExtractedText;
struct Figure;
class TextLayout;
struct GlyphContext;
struct TextFlow;

// Deletes a block and, without recursion, every block it owns. Null does
// nothing.
void DeleteBlock(Block* block) noexcept;

struct BlockDeleter {
    void operator()(Block* block) const noexcept { DeleteBlock(block); }
};
// An owning holder of one block.
using BlockPtr = std::unique_ptr<Block, BlockDeleter>;

// A rectangle with its companion value, copied as one unit.
struct RectRecord {
    Rect m_rect;
    UInt64 m_tag = 0;
};

// The content-index range of a new container: empty (first 0, last all
// bits set) until its first child.
constexpr UInt64 kNoLastIndex = ~UInt64{0};

class Block {
public:
    virtual ~Block();

    // Lowest y at which the block can still take a block into its line.
    virtual double LineReach() const = 0;
    // Lowest y at which the block can still take a line below it.
    virtual double ParaReach() const = 0;
    // Joins other into one line: the line, or null when they do not join.
    // A line merged away is handed to discard.
    virtual Block* JoinLine(Block* other, BlockPtr& discard, UInt32 flags) = 0;
    // Stacks other into one paragraph with this block: the paragraph, or
    // null. blocks are the layout's entries that the union must not touch.
    virtual Block* JoinPara(Block* other, const std::list<Block*>& blocks, UInt32 flags) = 0;
    // Writes the block into the page's text result; stops when *cancel
    // becomes non-zero (cancel may be null).
    virtual void Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) = 0;
    // Centre of m_rect (never of the quad).
    virtual double CenterX() const;
    virtual double CenterY() const;

    // The rectangle with its tag when the block is axis-aligned, else the
    // bounds of its quad with tag 0.
    RectRecord BoundingRect() const noexcept;

    // True when the two content ranges follow each other directly.
    static bool AreConsecutive(const Block& a, const Block& b) noexcept {
        return a.m_last_index + 1 == b.m_first_index || b.m_last_index + 1 == a.m_first_index;
    }

    Rect m_rect;
    UInt64 m_rect_tag = 0;
    double m_size = 0.0;
    bool m_axis_aligned = true;
    Quad m_quad;
    UInt64 m_first_index = 0;
    UInt64 m_last_index = kNoLastIndex;

protected:
    Block() noexcept = default;
    Block(const Block&) = default;
    Block& operator=(const Block&) = default;
};

// One glyph as the intake writes it.
struct GlyphRecord {
    Rect m_rect;
    UInt64 m_rect_tag = 0;
    Common::Matrix2D m_glyph_matrix;
    Common::Matrix2D m_page_matrix;
    Quad m_quad;
    // Text space; its y values are set when the glyph is written out.
    Quad m_sel_quad;
    UInt16 m_char = 0;
    Int32 m_offset = 0;
    Int32 m_glyph_index = 0;

    // Copies every member of from into to.
    static void Assign(GlyphRecord& to, const GlyphRecord& from) noexcept;
};

// A word fragment: glyphs in reading order with their common matrices.
struct WordFrag {
    // m_flags bits.
    enum : UInt8 {
        e_break_before_emitted = 0x01,  // set when a line is written out
        e_break_before = 0x02,          // set by the intake
        e_break_after = 0x04,
        e_run_writes_nothing = 0x08,  // on a run's first fragment
    };

    // Adds a glyph: the first one sets the fragment's rectangle, tag and
    // quad, later ones enlarge them. append false puts it in front (mirrored
    // extraction). Throws when either matrix of word is all zeros, after the
    // rectangle and quad have grown; the glyph is then not stored.
    static void AddGlyph(WordFrag& word, const RectRecord& box, const Quad& quad, const Quad& sel_quad,
                         UInt16 unit, Int32 offset, Int32 glyph_index, double baseline, bool append);
    // Resizes the glyph queue; 0 empties it and keeps its first storage
    // block for the next word.
    static void Resize(WordFrag& word, std::size_t count);

    std::deque<GlyphRecord> m_glyphs;
    UInt8 m_flags = 0;
    Rect m_rect;
    UInt64 m_rect_tag = 0;
    double m_baseline = 0.0;
    Common::Matrix2D m_glyph_matrix;
    Common::Matrix2D m_page_matrix;
    Quad m_quad;
};

class TRun : public Block {
public:
    // An empty run with both content indices equal to sequence.
    explicit TRun(UInt64 sequence) noexcept;
    // The same, its rectangle, tag and quad taken from the fragment that
    // will be its first (the fragment itself is not added).
    TRun(UInt64 sequence, const WordFrag& first) noexcept;
    TRun(const TRun&) = default;
    TRun& operator=(const TRun&) = default;
    ~TRun() override;

    double LineReach() const override { return m_rect.y1 - 0.5 * m_size; }
    double ParaReach() const override { return m_rect.y1 - 1.5 * m_size; }
    Block* JoinLine(Block* other, BlockPtr& discard, UInt32 flags) override;
    Block* JoinPara(Block* other, const std::list<Block*>& blocks, UInt32 flags) override;
    void Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) override;
    // Negative: the runs belong to one line (more negative is better).
    virtual double JoinCost(const TRun& other, UInt32 flags) const;
    // True when a unit of the run is right-to-left, or with complex set
    // needs complex shaping. Without bit 0x40 of flags the records hold
    // character codes, read through the run's font.
    static bool HasRightToLeftText(const TRun& run, UInt32 flags, bool complex);
    // Does the run count as text in the zone? With mode set only invisible
    // runs do; otherwise also visible runs drawn after the zone's element
    // (identifier below the run's element index, compared unsigned). Then
    // the run's bounding rectangle must overlap the zone's rectangle with a
    // positive extent both ways. Defined with the layout statistics.
    bool OverlapsZone(const Figure& zone, bool mode) const noexcept;
    // True when a glyph of the run is a character of a script or mark whose
    // glyphs cannot be compared by position (right-to-left, Indic and South
    // East Asian scripts, combining marks, private use): HasRightToLeftText
    // with complex set. Defined with the overlap repair.
    static bool NeedsComplexScript(const TRun& run, UInt32 flags);

    std::list<WordFrag> m_frags;
    SDF::Obj* m_font_obj = nullptr;  // not owned
    Block* m_prev_run = nullptr;     // not owned
    UInt64 m_element_index = 0;
    UInt8 m_color[3] = {0, 0, 0};
    Int32 m_glyph_count = 0;
    double m_baseline = 0.0;
    bool m_negative_size = false;
    bool m_visible = true;
    Int8 m_orientation = 0;
};

class TLine : public Block {
public:
    TLine() noexcept = default;
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;
    ~TLine() override;

    double LineReach() const override { return m_rect.y1 - 0.5 * m_size; }
    double ParaReach() const override { return m_rect.y1 - 1.5 * m_size; }
    Block* JoinLine(Block* other, BlockPtr& discard, UInt32 flags) override;
    Block* JoinPara(Block* other, const std::list<Block*>& blocks, UInt32 flags) override;
    void Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) override;

    // Inserts the holder's run (emptying it) or, with an empty holder, run;
    // the line owns it afterwards. The line's new size.
    double InsertRun(TRun* run, BlockPtr& holder);
    // InsertRun with an empty holder.
    static double AddRun(TLine& line, TRun* run);
    // Moves the holder's run into the line (InsertRun); a run the line did
    // not keep is destroyed. The line's new size.
    static double TakeRun(TLine& line, BlockPtr& run);
    // Puts the holder's zoned block in front of the line's first run when
    // the zone starts left of it and either touches it closely enough to
    // join or ends inside the line (ZonedBlocks.cpp). True when the line
    // took it; the line's rectangle and sizes are left to the caller.
    static bool InsertZoneAtStart(BlockPtr& zone, TLine& line);

    std::list<TRun*> m_runs;  // owned, by x1
};

class TPara : public Block {
public:
    TPara() noexcept = default;
    TPara(const TPara&) = delete;
    TPara& operator=(const TPara&) = delete;
    ~TPara() override;

    double LineReach() const override { return 0.0; }
    double ParaReach() const override { return m_rect.y1 - 1.5 * m_size; }
    Block* JoinLine(Block*, BlockPtr&, UInt32) override { return nullptr; }
    Block* JoinPara(Block* other, const std::list<Block*>& blocks, UInt32 flags) override;
    void Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) override;

    // Appends line (the paragraph owns it) and updates the rectangle, quad,
    // average size, average spacing, content range and axis flag. The new
    // average line spacing; for the first line, the line's size.
    double AddLine(TLine* line);
    // AddLine with the holder's line; the holder is empty afterwards.
    double TakeLine(std::unique_ptr<TLine, BlockDeleter>& holder);
    // Unlinks the line at position (the caller owns it now) and recomputes
    // the rectangle from the lines left; the position after it.
    std::list<TLine*>::iterator EraseLine(std::list<TLine*>::iterator position);

    std::list<TLine*> m_lines;  // owned, top to bottom
    double m_line_spacing = 0.0;
};

// A block parked in a cell or zone until the zone's content is laid out,
// with the run state it came with.
struct ParkedRun {
    ParkedRun(BlockPtr block, const TRunState& state, bool right_to_left, bool in_actual_text)
        : m_block(std::move(block)), m_state(state), m_right_to_left(right_to_left),
          m_in_actual_text(in_actual_text) {}

    BlockPtr m_block;
    // Its font handle is a counted reference of its own (released with the
    // record unless the handle is borrowed).
    TRunState m_state;
    bool m_right_to_left = false;
    bool m_in_actual_text = false;
};

// The layouts of a cell or zone, owned, in creation order, and a map from
// orientation code to the layout of that code.
class SectorLayouts {
public:
    SectorLayouts() = default;
    SectorLayouts(const SectorLayouts&) = delete;
    SectorLayouts& operator=(const SectorLayouts&) = delete;
    ~SectorLayouts();

    // Enters the pair unless code is already a key.
    void Insert(Int8 code, TextLayout* layout);
    // The layout of code, or null.
    TextLayout* Find(Int8 code) const;

    std::list<TextLayout*> m_list;
    std::map<Int8, TextLayout*> m_by_orientation;
};

class TCell : public Block {
public:
    TCell(UInt32 flags, Int32 row_start, Int32 row_end, Int32 col_start, Int32 col_end, const RectRecord& rect);
    TCell(const TCell&) = delete;
    TCell& operator=(const TCell&) = delete;
    ~TCell() override;

    double LineReach() const override { return 0.0; }
    double ParaReach() const override { return 0.0; }
    Block* JoinLine(Block*, BlockPtr&, UInt32) override { return nullptr; }
    Block* JoinPara(Block*, const std::list<Block*>&, UInt32) override { return nullptr; }
    void Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) override;

    // Takes the block out of holder and appends it, with a copy of state,
    // to the end of m_parked. On failure the holder keeps the block.
    static void ParkRun(TCell& cell, BlockPtr& holder, const TRunState& state, bool right_to_left,
                        bool in_actual_text);

    UInt32 m_flags = 0;
    SectorLayouts m_layouts;
    std::list<ParkedRun> m_parked;
    Int32 m_row_start = 0;
    Int32 m_row_end = 0;
    Int32 m_col_start = 0;
    Int32 m_col_end = 0;
};

class Table : public Block {
public:
    Table() noexcept = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() override;

    double LineReach() const override { return 0.0; }
    double ParaReach() const override { return 0.0; }
    Block* JoinLine(Block*, BlockPtr&, UInt32) override { return nullptr; }
    Block* JoinPara(Block*, const std::list<Block*>&, UInt32) override { return nullptr; }
    void Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) override;

    Int32 m_rows = 0;
    Int32 m_cols = 0;
    std::vector<TCell*> m_cells;  // owned
    double m_confidence = 0.0;
    Int32 m_page_rotation = 0;  // quarter turns to the page
    std::vector<double> m_row_separators;
    std::vector<double> m_col_separators;
};

// A run holding one placeholder glyph (0xFFFF) over a recognised zone; its
// m_element_index is the zone's identifier.
class ZonedBlock : public TRun {
public:
    ZonedBlock() noexcept : TRun(0) {}
    // The placeholder run over rect for a zone record (ZonedBlocks.cpp):
    // identifier is the record's (-1 for a recognised zone), flags the
    // processing flags its own layouts get.
    ZonedBlock(UInt32 flags, const RectRecord& rect, Int64 identifier, Int32 kind, bool use_layouts,
               double confidence);
    ZonedBlock(const ZonedBlock&) = delete;
    ZonedBlock& operator=(const ZonedBlock&) = delete;
    ~ZonedBlock() override;

    Block* JoinPara(Block*, const std::list<Block*>&, UInt32) override { return nullptr; }
    void Emit(ExtractedText& out, GlyphContext& context, bool right_to_left, const UInt8* cancel) override;
    double JoinCost(const TRun& other, UInt32 flags) const override;
    // The horizontal part of the zone's join cost with other; cost is not
    // read.
    static double SideCost(const ZonedBlock& zone, const TRun& other, double cost) noexcept;

    // Appends the holder's block to the end of the zone's layout for
    // orientation, making that layout first when there is none. On failure
    // the holder keeps the block.
    static void AddToLayout(ZonedBlock& zone, BlockPtr& holder, Int8 orientation);

    std::vector<std::pair<Int32, double>> m_anchors;  // side code, position
    Int32 m_zone_kind = 0;
    double m_confidence = 0.0;
    Int32 m_page_rotation = 0;  // quarter turns 0 to 3
    bool m_use_layouts = false;
    UInt32 m_layout_flags = 0;
    SectorLayouts m_layouts;
    std::list<ParkedRun> m_parked;
    Rect m_text_rect;
};

// The blocks of one text orientation.
class TextLayout {
public:
    TextLayout(UInt32 flags, Int8 orientation, bool for_zone) noexcept
        : m_flags(flags), m_orientation(orientation), m_for_zone(for_zone) {}
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;
    ~TextLayout();

    // Moves the layout's blocks into a chain of flows in reading order: one
    // flow in content order, or with flag 0x100 column by column from the
    // top. Null for an empty layout; the layout is left empty.
    static std::unique_ptr<TextFlow> ToFlows(TextLayout& layout);
    // Sorts the blocks, removes text drawn twice (flag 0x2) and lets the
    // blocks absorb each other into lines and then paragraphs. A set
    // *cancel (cancel may be null) stops at the next poll with the layout
    // consistent but partly regrouped.
    void Regroup(const UInt8* cancel);
    // Stable: higher top edge (y2) first, then smaller left edge (x1).
    static void SortByPosition(std::list<Block*>& blocks);

    std::list<Block*> m_blocks;  // owned
    UInt32 m_flags = 0;
    Int8 m_orientation = 0;
    bool m_for_zone = false;
};

// A node of a flow chain; the chain owns every node after the first, the
// holder the first.
struct TextFlow {
    // A flow holding the holder's block (taken; the holder keeps it when the
    // list cannot take it), with the block's rectangle and tag.
    explicit TextFlow(BlockPtr& first);
    TextFlow(const TextFlow&) = delete;
    TextFlow& operator=(const TextFlow&) = delete;
    // Frees the chain after this flow and this flow's blocks.
    ~TextFlow();

    std::list<Block*> m_blocks;  // owned, in reading order
    Rect m_rect;
    UInt64 m_rect_tag = 0;
    TextFlow* m_next = nullptr;  // owned by the chain
    bool m_for_zone = false;
};

// Deletes the blocks of every flow of the chain and every flow after first;
// first stays, empty and unlinked. Null does nothing.
void FreeFlowChain(TextFlow* first) noexcept;
// FreeFlowChain, then deletes the first flow; an empty holder does nothing.
void DeleteFlowChain(std::unique_ptr<TextFlow>& holder) noexcept;

// The quad of rect's corners mapped by m, corners taken so that the quad
// keeps the matrix's orientation (x from x2 first when m.a < 0, y from y2
// first when m.d < 0); rect becomes the bounds of that quad.
void ToQuad(Rect& rect, const Common::Matrix2D& m, Quad& quad) noexcept;

}  // namespace kzr::PDF
