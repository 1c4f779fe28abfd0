#pragma once
// Named limits of the display-list builder.
#include <cstddef>

#include "Common/Types.h"

namespace kzr::PDF {

// Content objects open at once in one job (the page and the forms,
// patterns, soft masks and glyphs it nests). Each level is a nested parse on
// the job thread's stack; a chain of distinct forms each drawing the next
// would otherwise run it out. Nested content deeper than this is dropped
// with a warning, as the content-stream reader leaves such levels empty.
constexpr std::size_t kMaxDispNesting = 64;

// Nesting levels one reader may hold segments of a content file for (its
// chunk stack); the element reader cuts nesting far below this.
constexpr std::size_t kMaxReaderChunkLevels = 1024;

// Largest count (dash lengths, colour components) a record carries: counts
// are stored as floats, which hold every integer up to 2^24 exactly.
constexpr UInt64 kMaxDispFloatCount = UInt64{1} << 24;

// Largest inline-image data a record carries: its length field is a 32-bit
// signed integer.
constexpr UInt64 kMaxDispInlineImageBytes = 0x7fffffff - 48;

}  // namespace kzr::PDF
