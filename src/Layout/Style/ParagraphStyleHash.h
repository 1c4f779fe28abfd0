#pragma once
// Identity hashes of paragraph styles, by which the frugal store interns them:
// equal styles give equal hashes. The simple form hashes every value, the
// inheritable form its parent list and own (set) values only.
#include "Common/Types.h"

namespace kzr::Layout {

class SimpleParagraphStyle;
class InheritableParagraphStyle;

UInt32 HashSimpleParagraphStyle(const SimpleParagraphStyle& style);
UInt32 HashInheritableParagraphStyle(const InheritableParagraphStyle& style);

}  // namespace kzr::Layout
