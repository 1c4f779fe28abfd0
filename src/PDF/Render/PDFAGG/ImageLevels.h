#pragma once
// Which reduced copies ("levels": level k is the image halved k times in
// each direction) the image pipeline builds for a cached image, and how many
// image rows one pipeline slice holds.
//
// The image's sizes come from its dictionary and the matrix from the
// content, so both are untrusted: byte counts are kept in 64 bits (the
// image's bytes are not taken modulo 2^32, which would let a huge image pass
// as a small one), levels never exceed kMaxImageLevels, and a slice plan
// never passes kImageSliceBudgetBytes per slice pair once it has more than
// one row. A singular or non-finite placement is degenerate: it draws
// nothing, and UpdateImageLevels leaves the entry alone for it. Nothing here
// allocates or throws.
#include <utility>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Image/ImageSlicePlan.h"

namespace kzr::PDF {

// Images of fewer bytes get no levels.
constexpr UInt64 kLevelMinImageBytes = 1024;
// An image with a side of at most this many pixels gets no levels.
constexpr UInt32 kLevelMinImageSide = 25;
// The most levels an image gets: 32 halvings take any 32-bit side to 1.
constexpr UInt32 kMaxImageLevels = 32;
// kImageSliceBudgetBytes, the memory budget of two slices of one image,
// comes with the slice plan.
// Bounds of the vertical device travel of one image width that scales the
// slice height: at least 2, and the caller's limit (kSliceSkewLimit).
constexpr double kSliceSkewMin = 2.0;
constexpr UInt32 kSliceSkewLimit = 128;
// The parallel image renderer's flag for the single-level rule.
constexpr UInt32 kImageRendererSingleLevel = 0x20;

struct CachedImage;

// Levels first to last, inclusive.
using LevelRange = std::pair<UInt32, UInt32>;

// Bytes of one row of the image as the pipeline holds it (8 bits per
// converted component, 1 for a one-bit image), rounded up to 16, times its
// height. 0 for an image with a side or component count of 0 or below.
UInt64 GetLevelImageBytes(const CachedImage& image) noexcept;

// True when the matrix cannot place an image: a non-finite entry or a
// determinant of 0 (also when it underflows there).
bool IsDegeneratePlacement(const Common::Matrix2D& m) noexcept;

// The levels the image may need: single selects the single-level rule
// (one level, 0 unless the image is far over the slice budget), otherwise
// the range runs from 0 to what the drawn size asks for.
LevelRange ChooseLevelRange(const CachedImage& image, const Common::Matrix2D& m, bool single) noexcept;

// Image rows per slice for an image of total bytes and rows rows built up to
// level levels: a multiple of 2^levels unless it is the whole image, never
// more than rows (0 rows gives 0).
UInt32 ChooseSliceRows(UInt64 total, UInt32 rows, UInt32 levels, const Common::Matrix2D& m,
                       UInt32 limit) noexcept;

// The level nearest the drawn size and the one below it, for ordinary
// drawing.
LevelRange ChooseDrawLevels(const CachedImage& image, const Common::Matrix2D& m) noexcept;

// The range the renderer (its flag word) needs for the image under m.
LevelRange GetRendererLevels(const CachedImage& image, const Common::Matrix2D& m, UInt32 renderer_flags) noexcept;

// Stores the range the renderer (its flag word) needs in the image entry,
// clearing the entry's built flag when the range grows past the stored one.
// A degenerate placement changes nothing and gives false: the image draws
// nothing.
bool UpdateImageLevels(CachedImage& image, const Common::Matrix2D& m, UInt32 renderer_flags) noexcept;

}  // namespace kzr::PDF
