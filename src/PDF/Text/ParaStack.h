#pragma once
// Stacking lines into paragraphs: the test that two blocks stand one under
// the other with a paragraph's regular spacing. The stacking operations are
// the JoinPara members of TRun, TLine and TPara (Block.h); each also
// refuses when the union of the two blocks touches another block of the
// list it is given, which costs one walk over that list.
#include "Common/Types.h"

namespace kzr::PDF {

class Block;

// May b be stacked into one paragraph with a: neither is a table, they are
// neighbours in content order (unless flags has 0x100), and b overlaps a's
// reference line (a itself, or a paragraph's last line when b lies below
// it, its first line when b lies above) by at least 85 % of b's width, at
// a vertical distance of 0.5 to 4 of the reference size and, once a
// paragraph has a line spacing, within 10 % of it.
bool CanStackBlocks(const Block& a, const Block& b, UInt32 flags) noexcept;

}  // namespace kzr::PDF
