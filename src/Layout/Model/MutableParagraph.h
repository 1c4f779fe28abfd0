#pragma once
// The working copy of a paragraph: its source, the line builder that breaks
// the joined content of the source (and of the paragraphs it continues in)
// into lines, and a copy of the source's structure properties.
#include <vector>

#include "Layout/Model/MutableElement.h"
#include "Layout/Model/SimpleParagraph.h"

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
    void SetLineBuilder(iMutableElement* line_builder) { m_line_builder = line_builder; }
    const std::vector<ElementStructureProps>& StructureProps() const { return m_struct_props; }
    // Equal to the source's, or to those of the next paragraph.
    bool SameStructureProps(const iConstElement* next) const;

protected:
    void CopyLineBuilder(const MutableParagraph& other, PaginationContext& context);

    iMutableElement* m_line_builder = nullptr;
    std::vector<ElementStructureProps> m_struct_props;
};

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
