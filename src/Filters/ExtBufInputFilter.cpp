/*
 * Serves bytes already in memory through the filter interface, so the window is the block itself
 * and nothing is refilled. The block pointers and the window come from BufFilter; m_remaining adds
 * a limit on the bytes that may still be read, and Seek and SetStreamLength cut the window to it.
 * The shared variant differs only in holding a reference to its block. The free functions at the
 * end build such filters over compressed data and drain a filter into a vector.
 */
#include "Filters/ExtBufInputFilter.h"

#include <cstring>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/FilterReader.h"
#include "Filters/Flate.h"
#include "Filters/IdentityCMapData.h"

namespace kzr::Filters {

// A null data pointer gives an empty filter whatever size says.
ExtBufInputFilter::ExtBufInputFilter(const unsigned char* data, UInt64 size) : BufFilter(true) {
    // The window is read-only memory of the caller; the BufFilter interface
    // hands out non-const pointers, which readers never write through.
    SetExternalBuffer(const_cast<unsigned char*>(data), data ? size : 0, data ? size : 0);
}

// At the end of the block the cursor stays where it is (BufFilter would move
// it back to the block start), so Tell and iterators keep the position.
unsigned char* ExtBufInputFilter::Begin() {
    if (m_size == 0) m_size = Process();
    return mp_begin;
}

UInt64 ExtBufInputFilter::Size() {
    if (m_size == 0) m_size = Process();
    return m_size;
}

UInt64 ExtBufInputFilter::SetCount(UInt64 new_count) {
    if (new_count == kUnlimited) {
        Common::ReportText({"new_count < Size_Max", 116, __FILE__, "SetCount"}, "Count out of range");
    }
    const UInt64 old = m_count;
    m_count = new_count;
    // With count 10 and 90 remaining, SetCount(30) leaves 70 and SetCount(0) leaves 100. The
    // unsigned arithmetic wraps, so raising the count needs no separate case. The window itself is
    // not resized here.
    m_remaining += old - new_count;  // modular: count + remaining stays the same
    return old;
}

void ExtBufInputFilter::SetStreamLength(UInt64 n) {
    m_remaining = n;
    // Measured to the end of the block, not from the old m_size, so a later call can widen a
    // window that an earlier one cut. With 100 bytes left in the block, n = 40 gives a window of
    // 40 and n = 500 gives 100.
    const UInt64 left = static_cast<UInt64>(mp_buf_end - mp_begin);
    m_size = left < n ? left : n;
}

void ExtBufInputFilter::Seek(Int64 offset, int origin) {
    // Positions are worked out as offsets from the block start so that a
    // refused target never becomes a pointer outside the block.
    const Int64 size = static_cast<Int64>(m_buf_size);
    Int64 base = 0;
    bool valid = true;
    switch (origin) {
        case e_begin: base = 0; break;
        case e_cur: base = mp_begin - mp_buf_begin; break;
        case e_end: base = size; break;
        default: valid = false; break;
    }
    Int64 target = 0;
    // In a block of 100 bytes, e_end with -20 gives 80, and e_cur from there with 30 gives 110,
    // which is refused. A target equal to size is allowed and leaves an empty window. No member
    // has changed yet when a seek is refused.
    valid = valid && offset <= size && !__builtin_add_overflow(base, offset, &target) && target <= size &&
            target >= 0;
    if (!valid) {
        Common::ReportText(
            {"offset <= (mp_buf_end - mp_buf_begin) && new_pos<=mp_buf_end && mp_buf_begin<=new_pos", 85, __FILE__,
             "Seek"},
            "seek failed");
    }
    mp_begin = mp_buf_begin + target;
    // The count restarts at the new position, while m_remaining keeps its value and still limits
    // the window computed below.
    m_count = 0;
    const UInt64 left = m_buf_size - static_cast<UInt64>(target);
    m_size = left < m_remaining ? left : m_remaining;
}

// The order matters: Seek clears the other filter's count, and SetCount shifts its remaining
// length. SetStreamLength must come last to overwrite that length and recompute the window from
// it.
void ExtBufInputFilter::CopyPositionTo(ExtBufInputFilter& other) {
    other.Seek(Tell(), e_begin);
    other.SetCount(Count());
    other.SetStreamLength(m_remaining);
}

FilterPtr ExtBufInputFilter::CreateInputIterator() {
    auto iterator = std::make_unique<ExtBufInputFilter>(mp_buf_begin, m_buf_size);
    CopyPositionTo(*iterator);
    return iterator;
}

ExtSharedBufInputFilter::ExtSharedBufInputFilter(RefCountedLargeBuffer* buffer)
    : ExtSharedBufInputFilter(buffer, 0) {}

// The base starts out empty because buffer may be null, and its size and data can be asked for
// only after the test.
ExtSharedBufInputFilter::ExtSharedBufInputFilter(RefCountedLargeBuffer* buffer, UInt64 data_size)
    : ExtBufInputFilter(nullptr, 0), m_shared(buffer) {
    if (buffer) {
        const UInt64 whole = buffer->GetSize();
        const UInt64 size = data_size == 0 || data_size > whole ? whole : data_size;
        SetExternalBuffer(buffer->GetData(), size, size);
    }
}

ExtSharedBufInputFilter::~ExtSharedBufInputFilter() { m_shared.Reset(); }

FilterPtr ExtSharedBufInputFilter::CreateInputIterator() {
    auto iterator = std::make_unique<ExtSharedBufInputFilter>(m_shared.Get(), m_buf_size);
    if (m_buf_size == 0) iterator->SetExternalBuffer(nullptr, 0, 0);  // not "the whole block"
    CopyPositionTo(*iterator);
    return iterator;
}

FilterPtr OpenCompressedBlock(const unsigned char* data, UInt32 size) {
    return std::make_unique<FlateDecode>(std::make_unique<ExtBufInputFilter>(size ? data : nullptr, size), 4096);
}

FilterPtr OpenIdentityCMap() {
    return std::make_unique<ExtBufInputFilter>(kIdentityCMapFlate, kIdentityCMapFlateSize);
}

UInt64 ReadFilterIntoVector(Filter& filter, FlexVector<unsigned char, 0>& out) {
    constexpr UInt64 kStep = 2048;
    FilterReader reader(&filter);
    UInt64 total = 0;
    for (;;) {
        // Tested before growing, and for a whole step, since the vector is enlarged by kStep
        // before it is known how much the filter will deliver.
        if (total + kStep > kMaxAlignedBufferBytes) {
            Common::ReportText<StorageCapacityException>({"total + kStep <= kMaxAlignedBufferBytes", __LINE__, __FILE__,
                                                          "ReadFilterIntoVector"},
                                                         "required buffer exceeds maximum size");
        }
        out.Resize(static_cast<UInt32>(total + kStep));
        // out.data() is fetched anew on each pass because Resize may move the storage. A read
        // shorter than kStep marks the end: 5000 bytes arrive as 2048, 2048 and 904, and the
        // vector is cut from 6144 to 5000. Exactly 4096 bytes take a third read that returns 0.
        const UInt64 got = reader.Read(out.data() + total, kStep);
        total += got;
        if (got < kStep) break;
    }
    reader.Commit();
    out.Resize(static_cast<UInt32>(total));
    return total;
}

}  // namespace kzr::Filters
