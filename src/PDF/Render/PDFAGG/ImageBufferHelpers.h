#pragma once
// Byte-buffer helpers of the image pipeline: expansion of 8-bit indices
// through a table of 64-bit values, the row planes of an image's reduced
// levels, and the index mapping of a display-list reader.
//
// Sizes come from image dictionaries and are untrusted: every byte count is
// taken in 64 bits and checked against the strides and spans given before
// anything is read or written; a descriptor that does not hold its rows
// makes the helper do nothing and return false. Nothing allocates or throws.
#include "Common/Types.h"
#include "PDF/Render/PDFAGG/RenderTypes.h"

namespace kzr::PDF {

// One table entry per byte value; only the first word is written out.
struct IndexTableEntry {
    UInt64 m_words[2] = {0, 0};
};

// The expanded rows: 64-bit values, m_bitmap.m_stride bytes per source row.
// m_bitmap.m_bits_per_component is the size code of the target's samples.
struct IndexTarget {
    const IndexTableEntry* mp_table = nullptr;  // 256 entries
    BitmapDescription m_bitmap;
};

// The target as the pipeline sees it, with the sample size of its code.
struct IndexImageDesc {
    BitmapDescription m_bitmap;
    Int32 m_sample_size = 0;
};

// Source bytes of one row: (width * components * bits + 7) / 8, in 64 bits;
// -1 when that does not fit 62 bits.
Int64 IndexRowBytes(const BitmapDescription& source) noexcept;

// The sample size for a size code: 0, 1, 2, 4, 8 and 16 stand for
// themselves, every other code for -16.
Int32 SampleSizeForCode(UInt32 code) noexcept;

// For every source row, each source byte b becomes the 64-bit value
// table[b].m_words[0] in the target row (native byte order), then out
// describes the target. False, and nothing written, for a missing buffer or
// table, or strides that do not hold a row (source stride below the row
// bytes, target stride below 8 times them).
bool ExpandIndexRows(const BitmapDescription& source, const IndexTarget& target, IndexImageDesc& out) noexcept;

// Where the rows of level i of a reduced image lie in its one data block.
struct LevelPlaneImage {
    UInt8* mp_block = nullptr;           // the one data block, or null
    const UInt64* mp_offsets = nullptr;  // offset of every level in the block
    UInt8* mp_first_plane[2] = {nullptr, nullptr};  // begin, end without a block
    UInt8* mp_last_plane[2] = {nullptr, nullptr};
    Int32 m_first_level = 0;
    Int32 m_last_level = 0;
    Int32 m_width = 0;
    Int32 m_height = 0;
    Int32 m_pixel_size = 0;  // bytes, or bits for level 0 with flag 2
    UInt32 m_flags = 0;
};

// Fills begins[k] and ends[k] for level first + k up to last: with a block,
// rows = ceil(r / 2^i) (r = rows, or the height when rows is 0) of
// ceil(ceil(width / 2^i) * size * m / 8) bytes rounded up to 16 (m = 1 for
// level 0 with flag bit 2 set, else 8), the span taken as an unsigned 32-bit
// value as the level store keeps it; without one, the first and last level
// take their separate planes. False for levels outside 0..31, last below
// first, more than count levels, or negative sizes.
bool GetLevelPlanes(const LevelPlaneImage& image, UInt32 rows, UInt8** begins, UInt8** ends,
                    UInt32 count) noexcept;

// A reader's element index a among n elements to its index among c
// recorded entries, which are the last c of the n: -1 when a < 0, c <= 0,
// c is neither n nor n - 1, or the result falls outside 0..c - 1.
Int64 MapDisplayListIndex(Int64 a, Int64 n, Int64 c) noexcept;

}  // namespace kzr::PDF
