#include "Common/ByteRange.h"

#include <limits>

namespace kzr {

const char* ByteRange::RefCountedClassName() const { return "ByteRange"; }

UInt64 ByteRange::GetEndOffset() const {
    const UInt64 top = std::numeric_limits<UInt64>::max();
    return length > top - start ? top : start + length;
}

}  // namespace kzr
