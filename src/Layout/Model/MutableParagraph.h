#pragma once
// The working copy of a paragraph: its source, the line builder that breaks
// the joined content of the source (and of the paragraphs it continues in)
// into lines, and a copy of the source's structure properties.
#include <string_view>
#include <vector>

#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Style/SimpleBoxBorder.h"

namespace kzr::Layout {

// The slant of a paragraph's lines for a line angle in degrees: h lengthens
// the line, s1 and s2 shift its ends by the extents above (m) and below (u)
// the baseline. A line standing upright (90 degrees) has no finite length:
// every value is rounded to nearest and held within 32 bits.
struct LineSlant {
    double m_phi = 0.0;  // radians, in [-pi, pi)
    Int32 m_lengthening = 0;
    Int32 m_first_shift = 0;   // s1
    Int32 m_second_shift = 0;  // s2
};
LineSlant ComputeLineSlant(Int32 angle_degrees, Int32 line_extent, Int32 extent_above, Int32 extent_below);

class ContentBlock;
class LineBuilder;
class MutableTextRun;
class iParagraphStyle;

// The values a paragraph keeps with its line builder between placements;
// the line builder sets and reads them, the paragraph resets and copies them.
struct ParagraphLineValues {
    Int32 m_block_shift = 0;      // along the stacking direction; cleared every placement
    Int32 m_second_value = 0;     // cleared every placement; layout mode 1 writes it as a header pair
    Int32 m_line_limit = -1;      // -1: no limit
    Int32 m_builder_value = -1;   // taken from the line builder after each placement
    Int32 m_lines_placed = 0;     // in the current placement
    Int32 m_page_counter = 0;     // cleared when the page changes
    Int32 m_first_line_page = -1; // page of the first placed line
    Int32 m_last_page = -1;       // page of the last placement
};

// The flag of the mark run of a paragraph that ends its parent.
constexpr UInt32 kParagraphMarkRunFlag = 0x10;

// The line builder's slant record: extent, extent change, s1, s2.
struct LineSlantRecord {
    Int32 m_value[4] = {0, 0, 0, 0};
};

// Slants the context for the lines: the room along the line grows by h less
// one shift, the opposite reach and inset shrink by the other (the inset not
// below 0); for an upward slant the record also takes the slanted extent E
// and E - line_extent. No angle leaves the context and a zero record.
void ApplyLineSlant(PaginationContext& context, const LineSlant& slant, Int32 line_extent, LineSlantRecord& record);

class MutableParagraph : public COWElement<SimpleParagraph> {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kMutableParagraph;

    MutableParagraph(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                     SimpleParagraph* source);
    // The clone: copies the placement state and clones the line builder
    // chain, which must exist ("m_line_builder").
    MutableParagraph(MutableObjectPool* pool, PaginationContext& context, iConstElement* prev,
                     const MutableParagraph& other);
    ~MutableParagraph() override;

    // A working copy of `source` from the context's pools, linked after
    // prev; a copy of `original` (its line builder cloned) when given. Null
    // without pools.
    static MutableParagraph* Make(PaginationContext& context, iMutableElement* prev, SimpleParagraph* source,
                                  const MutableParagraph* original = nullptr);

    ElementTypeId GetTypeId() const override { return kTypeId; }
    iConstElement* FirstChild() override { return m_line_builder; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement* prev) override;
    ResultBox& PlaceContent(PaginationContext& context, ResultBox& result) override;
    void KeepChildrenAlive() override;
    // Writes the source by id, with flags 0.
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;

    iMutableElement* GetLineBuilder() const { return m_line_builder; }
    // Any working element as the line builder (a stand-in has no class of its own).
    void SetLineBuilder(iMutableElement* line_builder) {
        m_line_builder = line_builder;
        m_builder = nullptr;
    }
    // Takes the line builder made for this paragraph.
    void AdoptLineBuilder(LineBuilder* builder);
    // The line builder as its class (null when there is none or it is a stand-in).
    LineBuilder* Builder() const { return m_builder; }
    const std::vector<ElementStructureProps>& StructureProps() const { return m_struct_props; }
    // Equal to the source's, or to those of the next paragraph.
    bool SameStructureProps(const iConstElement* next) const;

    // The paragraph style of the source (null without a source or style).
    const iParagraphStyle* Style() const;

    // The U+FEFF run that gives an empty paragraph's line the height of its
    // font; null when the paragraph is the last of its parent and takes none.
    MutableTextRun* MakeParagraphMarkRun(PaginationContext& context);
    // Puts the mark run in front of an empty paragraph's chain and slants
    // the lines by the style's line angle; returns s2.
    double PrepareLines(PaginationContext& context, ResultBox& result);
    // Shapes the style's spaces per tab into the context's shaping output.
    void PrepareTabSpaces(PaginationContext& context);
    // The label's number part: without its leading literal and the text
    // after its last number.
    static std::string_view ListLabelText(SimpleListItemInfo& info);
    // The paragraph end mark "{{ParagraphMark}}" at the end of `block`, or at
    // its start when asked.
    void EmitEndMark(ContentBlock& block, bool at_start = false) const;

    // State kept across placements (the line builder reads and writes it).
    ParagraphLineValues& LineValues() { return m_values; }
    const ParagraphLineValues& LineValues() const { return m_values; }
    LineSlantRecord& Slant() { return m_slant; }
    const LineSlantRecord& Slant() const { return m_slant; }
    SimpleDrawnBox& DrawnBox() { return m_drawn_box; }
    const SimpleDrawnBox& DrawnBox() const { return m_drawn_box; }
    double LineHeight() const { return m_line_height; }
    void SetLineHeight(double points) { m_line_height = points; }
    bool IsEmpty() const { return m_empty; }
    bool IsContinued() const { return m_continued; }
    void SetContinued(bool on) { m_continued = on; }
    UInt32 AddedContextFlags() const { return m_added_context_flags; }
    void SetAddedContextFlags(UInt32 flags) { m_added_context_flags = flags; }
    const iParagraphStyle* PrecedingStyle() const { return m_preceding_style; }
    Int32 PrecedingOffset() const { return m_preceding_offset; }
    const std::vector<ElementStructureProps>* PrecedingStructureProps() const { return m_preceding_props; }
    bool PrecedingEndedInState3() const { return m_preceding_state3; }
    void ClearPreceding() {
        m_preceding_style = nullptr;
        m_preceding_offset = 0;
    }

protected:
    // Headings: the core's slot for the heading's style (and list level)
    // before the lines, the slot's text after them, and the page of the
    // first line in the core's heading page registry.
    void RegisterHeading(PaginationContext& context);
    void FillHeadingSlot(PaginationContext& context);
    void RegisterHeadingPage(PaginationContext& context, Int32 page);

    void CopyLineBuilder(const MutableParagraph& other, PaginationContext& context);
    void CopyPlacementState(const MutableParagraph& other);
    void TakePreceding(const iConstElement* prev);

    iMutableElement* m_line_builder = nullptr;
    LineBuilder* m_builder = nullptr;
    std::vector<ElementStructureProps> m_struct_props;
    UInt32 m_added_context_flags = 0;
    const iParagraphStyle* m_preceding_style = nullptr;
    Int32 m_preceding_offset = 0;
    const std::vector<ElementStructureProps>* m_preceding_props = nullptr;
    bool m_preceding_state3 = false;
    ParagraphLineValues m_values;
    LineSlantRecord m_slant;
    SimpleDrawnBox m_drawn_box;
    double m_line_height = 11.0;
    bool m_empty = false;
    bool m_continued = false;
    bool m_third_flag = false;
};

// The flow document's layout mode and mode level for a placement (0
// without a document).
Int32 PlacementLayoutMode(const PaginationContext& context);
Int32 PlacementModeLevel(const PaginationContext& context);

// Measures positions from the edges the paragraph's directions start from:
// of the two direction codes (the paragraph style's, the text style's) the
// one on the horizontal axis picks the left or right edge (right-to-left
// text starts at the right), the one on the vertical axis the top or bottom
// edge; without one on an axis, rightward and downward. The sides are the
// context's (left, up, right, down), the totals its running x and y.
void ApplyParagraphDirections(PaddingX4& sides, Int32 (&totals)[2], UInt8 first_direction, UInt8 second_direction);

// A chain where every element is a marker (true for an empty chain).
bool AllElementsAreMarkers(const iConstElement* chain);
// A page break or carriage return among the leading markers of a chain.
bool ChainStartsWithBreak(const iConstElement* chain);

}  // namespace kzr::Layout
