#pragma once
// The plan of one image draw through the image slice pipeline: how many rows
// a slice holds, how many slices are in flight at once, the pooled buffers
// they use, and the sizes of the image's reduced levels ("level L" is the
// image halved L times in each direction, sizes rounded up) in the one block
// that stores them.
//
// Every size is computed in 64 bits from the cached image's untrusted width,
// height and counts (negative ones count as 0) and saturates instead of
// wrapping. A plan never asks the pool for more than its memory limit
// (kMaxImageSlicePlanBytes unless the caller names another): a plan over it
// is treated as memory the pool cannot give, which shrinks the plan, and
// fails with kzr::Common::BadAllocException when nothing smaller fits.
#include "Common/FlexVector.h"
#include "Common/LargeBuffer.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class ColorSpace;
struct CachedImage;

// Memory budget of the slices of one image: two slices of this size are
// in flight while the pipeline works on one and fills the next; the rows of
// a slice grow by doubling only while two of them stay within it.
constexpr UInt64 kImageSliceBudgetBytes = 100ull * 1048576ull;

namespace parallel_pipeline {

// The most bytes the buffers of one image's slices may take in all.
constexpr UInt64 kMaxImageSlicePlanBytes = 256ull * 1048576ull;
// The total of the slices in flight that the plan aims at by halving the
// scale cap, before it falls back to one token.
constexpr UInt64 kSlicePlanTargetBytes = 0x1400000;  // 20 MiB
// Converted bytes per slice under the chunk rule.
constexpr UInt64 kSliceChunkBytes = 16384;
// The most levels a shift may name; beyond it every level is one pixel.
constexpr UInt32 kMaxLevelShift = 63;

// A block of rows in memory (not owned). bits is the normalised value:
// 0, 1, 2, 4, 8 and 16 stay, any other depth is -16.
struct ImageRowBlock {
    UInt32 m_rows = 0;
    UInt32 m_width = 0;
    UInt32 m_channels = 0;
    Int32 m_bits = 0;
    UInt64 m_stride = 0;
    UInt8* mp_data = nullptr;
};

Int32 NormalizeBitsPerComponent(int bits) noexcept;

// Sizes of the cached image, all strides rounded up to 16 bytes.
UInt64 GetRawRowBytes(const CachedImage& image) noexcept;
UInt64 GetRawRowStride(const CachedImage& image) noexcept;
// One byte per pixel for a one-bit image, else output channels per pixel.
UInt64 GetConvertedRowStride(const CachedImage& image) noexcept;
// ceil(n / 2^level).
UInt64 GetLevelSize(UInt64 n, UInt32 level) noexcept;
// Level 0 of a one-bit image holds one bit per pixel, every other level 8
// bits per output channel.
UInt64 GetLevelStride(const CachedImage& image, UInt32 level) noexcept;
// The stride of level times ceil(rows / 2^level); rows 0 means the height.
UInt64 GetLevelBufferSize(const CachedImage& image, UInt32 level, UInt64 rows) noexcept;
// Where full-resolution row `row` of level lies in the level store, which
// holds the stored levels (first to last) one after the other.
UInt64 GetLevelStoreOffset(const CachedImage& image, UInt32 level, UInt64 row) noexcept;
// The bytes of the stored levels first to last (only last when first is not
// below it).
UInt64 GetLevelStoreSize(const CachedImage& image) noexcept;

// The vertical extent in image space of the device unit square under the
// image matrix m: how much of the image's height one device pixel row
// reaches. 0 for a placement without an inverse (a non-finite entry or a
// determinant of 0).
double GetDeviceRowExtent(const Common::Matrix2D& m) noexcept;

// Slices that may be in flight at once for a requested thread count: at most
// 2, and 1 on a processor that reports one core or is not one of the two
// vendors whose core count it can read.
UInt32 GetPipelineTokenLimit(UInt32 requested_threads) noexcept;
// The same rule for a given processor, for tests: vendor is the 12 bytes of
// CPUID leaf 0, cores the count read for it.
UInt32 GetPipelineTokenLimitFor(const char* vendor, UInt32 cores, UInt32 requested_threads) noexcept;

struct ImageSlicePlan {
    struct Buffer {
        UInt8* mp_data = nullptr;
        UInt64 m_size = 0;
    };

    UInt32 m_tokens = 0;
    UInt32 m_rows_per_slice = 0;
    UInt32 m_slice_count = 0;
    UInt64 m_raw_slice_bytes = 0;
    UInt64 m_converted_slice_bytes = 0;
    // Buffers of the first stored level and the next one, for an image
    // without a level store: two slices' worth of rows each.
    Buffer m_level_buffer_a;
    Buffer m_level_buffer_b;
    // With two or more tokens record k reads into 2k and converts into
    // 2k + 1; one token uses one buffer for both.
    FlexVector<Buffer, 4> m_slice_buffers;
    UInt32 m_first_level = 0;
    bool m_chunked = false;
    // The memory the buffers of the plan take in all.
    UInt64 m_total_bytes = 0;
};

// Fills the plan for drawing image by matrix (the image's unit square to
// device space) with requested_threads threads, and takes its buffers from
// the pool. Throws kzr::Common::BadAllocException when no plan fits; the
// plan is then cleared. limit: the memory the plan may take.
void PlanImageSlices(ImageSlicePlan& plan, const CachedImage& image, LargeBufferPool& pool,
                     const Common::Matrix2D& matrix, UInt32 requested_threads,
                     UInt64 limit = kMaxImageSlicePlanBytes);

// The bytes a 0 and a 1 sample of a one-bit image take in the pipeline
// (out[0], out[1]): a stencil's coverage by its Decode array; otherwise the
// sample's grey through the Decode array and the colour space (an Indexed
// space's palette byte; no space: the decoded value).
void OneBitSampleBytes(bool stencil, const ColorSpace& cs, SDF::Obj* decode, UInt8 out[2]);

// 256 entries of 16 bytes, 64-byte aligned: entry i holds the 8 pixels of
// source byte i (OneBitSampleBytes of the image), most significant bit
// first, twice. Free it with FreeBitExpansionTable.
UInt8* MakeBitExpansionTable(const CachedImage& image);
void FreeBitExpansionTable(UInt8* table) noexcept;

// Fills a table of 256 entries of 16 bytes as above: one_value for a 1 bit,
// zero_value for a 0 bit.
void FillBitExpandTable(UInt8* table, UInt8 one_value, UInt8 zero_value) noexcept;
// The four fixed tables, made once and never freed: index 0 maps (1, 0) bits
// to (255, 0), 1 to (0, 255), 2 to (1, 0) and 3 to (0, 1). Null for any
// other index.
const UInt8* GetFixedBitExpandTable(int index);
struct BitExpansionTableDeleter {
    void operator()(UInt8* table) const noexcept { FreeBitExpansionTable(table); }
};

// The rows of the two slices before the current one, which the mip stage
// keeps in level buffers A and B.
struct LevelWindowState {
    UInt32 m_previous_rows = 0;
    UInt32 m_before_previous_rows = 0;
};

struct LevelWindow {
    UInt8* mp_begin = nullptr;
    UInt8* mp_end = nullptr;
};

// Where the current slice's rows of level go in a buffer of two slices of
// that level (row stride `stride` at that level): after the previous slice's
// rows, which are first moved to the buffer's start when the slice before
// them was there. Returns an empty window when the buffer cannot hold them.
LevelWindow ShiftLevelWindow(const LevelWindowState& state, UInt32 slice_rows, UInt64 stride,
                             const ImageSlicePlan::Buffer& buffer, UInt32 level) noexcept;

}  // namespace parallel_pipeline
}  // namespace kzr::PDF
