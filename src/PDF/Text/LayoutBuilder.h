#pragma once
// The block builder of text extraction: takes each finished run while a
// page is read and groups runs into lines, and lines into the paragraph
// being built (the open deque). When a run starts a new paragraph the open
// one is flushed into the TextLayout of its orientation, or into the layout
// of the table cell or zone being laid out. Runs whose glyphs fall in a
// recognised cell or zone are parked there for later; text drawn twice at
// the same place is dropped (DuplicateFinder).
//
// Ownership: the builder owns the open blocks and, through shared
// pointers, the page's layouts; every other pointer here is borrowed.
// Cost per run: constant, apart from the duplicate test against the open
// block: a short open line is scanned, a long one is looked up through an
// index of its runs by text and position (logarithmic in its runs, plus
// the runs with the same text near the same spot).
// Nothing is reported; one builder serves one page at a time on one thread.
#include <deque>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/Types.h"
#include "PDF/Text/Block.h"
#include "PDF/Text/DuplicateFinder.h"
#include "PDF/Text/TRunState.h"
#include "PDF/Text/TextLimits.h"

namespace kzr::PDF {

class Page;
struct Figure;
struct ZoneAssignment;

// The orientation codes of runs: 0 to 39, steps of 9 degrees.
constexpr int kOrientationCount = 40;

class LayoutBuilder {
public:
    // Processing flag bits read by the builder.
    enum : UInt32 {
        e_remove_duplicates = 0x2,
        e_unicode_glyphs = 0x40,
        e_ignore_content_order = 0x100,
        e_adjust_word_gap = 0x200,
    };

    LayoutBuilder();
    LayoutBuilder(const LayoutBuilder&) = delete;
    LayoutBuilder& operator=(const LayoutBuilder&) = delete;
    ~LayoutBuilder();

    // The builder's part of the page set-up: drops every open block and
    // layout and takes the page's flags, mirror setting, page and rotation
    // (quarter turns).
    void ResetPage(UInt32 flags, bool right_to_left, const Page* page, Int32 page_rotation);

    // Takes the run out of holder, or leaves it there (a duplicate, a zone
    // of an unknown kind, a block that is no run): the caller destroys what
    // is left.
    void AddBlock(BlockPtr& holder, const TRunState& state, bool right_to_left, bool in_actual_text);

    // Does the new run b continue the line of the placed run a?
    bool IsSameLine(const TRun& a, const TRun& b, double adjustment) const;
    // The same across m, a raised single glyph (a footnote mark) at the end
    // of the line next to p; m's own values are back when this returns.
    bool IsSameLineAcrossSuperscript(const TRun& p, TRun& m, const TRun& b, double adjustment) const;
    // Does n continue the open paragraph below (or above) the open block o?
    // On success the paragraph's averages take n in; may set m_split_last.
    bool ContinuesParagraph(const Block& o, const Block& n);

    // Flushes the open paragraph into its layout and ends any ActualText
    // join: the stages after the page pass may free the join target.
    void FlushOpenBlocks();
    // FlushOpenBlocks, then nothing is open and no run came before.
    void CloseOpenParagraph();
    // Puts runs of the upright layout that overlap a line back into it and
    // moves misplaced junction glyphs (OverlapRepair.h).
    void RepairOverlaps();
    // Flushes, then regroups each layout in creation order and turns it into
    // flows, chained in that order (FlowBuilding.cpp). The layouts are left
    // empty; a set *cancel stops after the layout at hand. Null when no
    // layout had a block.
    std::unique_ptr<TextFlow> MakeFlowChain(const UInt8* cancel);

    // Layout statistics (LayoutStats.cpp), read over the page layouts only.
    // The axis direction (0 to 3 for codes 0, 10, 20, 30) with the most
    // glyphs; the smaller direction on a tie, 0 for a page without text.
    int DominantDirection() const noexcept;
    // Some run lies in the zone shrunk by a tenth of its width on the left
    // and right and a twentieth of its height at top and bottom, by the
    // run's zone test in mode (TRun::OverlapsZone).
    bool ZoneHasText(const Figure& zone, bool mode) const noexcept;
    // AssignRunToZone for every run, in layout and block order. Each run
    // costs as many steps as there are zones; the runs past max_steps stay
    // unassigned, with one warning.
    void AssignRunsToZones(const std::list<std::shared_ptr<Figure>>& zones, ZoneAssignment& maps,
                           UInt64 max_steps = kMaxZoneAssignSteps) const;

    // Zone placement (ZonedBlockPlacement.cpp), once the page is read and
    // its paragraphs flushed; direction is the page's dominant one (0 to
    // 3). PlaceZonedBlock lays the runs parked in the holder's zoned block
    // out into the zone's own layouts when it keeps its text, then hands it
    // to AddZonedBlock, which puts it into a page line it overlaps or at the
    // end of the page layout of direction. The holder is empty afterwards;
    // an empty holder, or one with a block that is no zoned block, is left
    // as it is.
    void PlaceZonedBlock(BlockPtr& zone, int direction);
    void AddZonedBlock(BlockPtr& zone, int direction);

    std::list<std::shared_ptr<TextLayout>> m_layouts;  // creation order
    TextLayout* m_layout_by_orientation[kOrientationCount] = {};
    TRunState m_previous_run_state;
    Block* m_last_block = nullptr;
    Block* m_front_block = nullptr;  // set while the paragraph grows upwards
    TCell* m_current_cell = nullptr;
    ZonedBlock* m_current_zone = nullptr;
    // Runs and lines, top line first. Changed only by the builder's own
    // operations (the indexes of its long lines follow them); a stage that
    // takes blocks out flushes first.
    std::deque<BlockPtr> m_open_blocks;
    double m_average_size = 0.0;
    double m_average_line_distance = 0.0;  // signed; 0: not known yet
    bool m_split_last = false;
    UInt32 m_flags = 0;
    DuplicateFinder m_duplicates;
    bool m_right_to_left = false;
    const Page* m_page = nullptr;
    Int32 m_page_rotation = 0;
    TRun* m_join_target = nullptr;  // absorbs the runs of an ActualText span
    UInt64 m_zone_steps = 0;  // spent this page on trying zones against lines
    UInt64 m_table_trim_steps = 0;  // spent this page on trimming tables to their text

private:
    // The page layout of code, made on first use.
    TextLayout& PageLayout(Int8 code);
    // Flushes without touching the ActualText join.
    void FlushParagraph();
    void PlaceFlushed(BlockPtr block);
    void JoinActualText(TRun& run);
    // Starts a new paragraph with the run (keeping the last open block
    // when m_split_last says so).
    void StartParagraph(BlockPtr& holder);
    // Does the run repeat text of the open block?
    bool RepeatsOpenBlock(Block& open, TRun& run);
    // The run went into the open line: file it where the line is indexed.
    void NoteRunInLine(const TLine& line, TRun* run);

    // Indexes of the open lines that grew long, dropped at each flush.
    std::unordered_map<const TLine*, RunRepeatIndex> m_line_index;
    std::vector<TRun*> m_repeat_candidates;
};

}  // namespace kzr::PDF
