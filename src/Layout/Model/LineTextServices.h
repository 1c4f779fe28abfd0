#pragma once
// What the line builder asks of the elements around text: the current
// paragraph style, the length a line may take, the stop of a right or
// centred list label, tab and rule spaces, positional tabs and ending a line
// at an element (the walk over a line's elements is the line builder's).
#include "Common/Types.h"

namespace kzr::Layout {

class FlexibleSpace;
class LineBuilder;
class MutableSignal;
class PaginationContext;
class iConstElement;
class iMutableElement;
class iParagraphStyle;

// Kind bit of a positional tab over the working-element bits.
constexpr UInt64 kPositionalTabTypeId = 0x80000009ull;

const iParagraphStyle* CurrentParagraphStyle(const LineBuilder& builder);
// Reach toward the line direction and its opposite, less both insets;
// computed in 64 bits and saturated.
Int32 AvailableLineExtent(const PaginationContext& context);
Int32 LabelStopAtReset(LineBuilder& builder, PaginationContext& context, Int32 value);
void PushLinePair(LineBuilder& builder, PaginationContext& context, Int32 first, Int32 second);
FlexibleSpace* MakeTabSpace(LineBuilder& builder, PaginationContext& context, Int32 length,
                            iMutableElement* following);
FlexibleSpace* MakeRuleSpace(LineBuilder& builder, MutableSignal& signal, Int32 length, iMutableElement* following,
                             PaginationContext& context);
iMutableElement* HandlePositionalTab(LineBuilder& builder, PaginationContext& context, iMutableElement& tab);
void EndLineAtElement(LineBuilder& builder, PaginationContext& context, iMutableElement* ending,
                      iMutableElement* next);

}  // namespace kzr::Layout
