#pragma once
// Input filters over bytes that already lie in memory, read in place.
//
// ExtBufInputFilter reads a block the caller owns and keeps alive, unchanged,
// for as long as the filter and every iterator made from it are used.
// ExtSharedBufInputFilter reads the data of a kzr::RefCountedLargeBuffer and
// holds a counted reference to it, so the block lives as long as the filter.
// Neither copies the bytes nor ever writes them; both seek anywhere inside
// the block ("seek failed" outside it) and never read beyond it. Besides the
// window they keep a count of bytes still allowed to be read (SetStreamLength,
// SetCount), unlimited at construction.
#include <utility>

#include "Common/Types.h"
#include "Filters/Filter.h"
#include "Filters/LargeBufferRef.h"

namespace kzr {
template <class T, UInt32 N>
class FlexVector;
class RefCountedLargeBuffer;
}  // namespace kzr

namespace kzr::Filters {

class ExtBufInputFilter : public BufFilter {
public:
    static constexpr UInt64 kUnlimited = ~UInt64{0};

    ExtBufInputFilter(const unsigned char* data, UInt64 size);
    explicit ExtBufInputFilter(std::pair<const unsigned char*, UInt32> block)
        : ExtBufInputFilter(block.first, block.second) {}

    const char* GetName() const override { return "ExtBufFlt"; }
    unsigned char* Begin() override;
    UInt64 Size() override;
    void Consume(UInt64 n) override {
        m_remaining -= n;
        BufFilter::Consume(n);
    }
    // Keeps Count() + remaining length unchanged; the largest value is refused.
    UInt64 SetCount(UInt64 new_count) override;
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    bool CanSeek() override { return true; }
    void Seek(Int64 offset, int origin) override;
    Int64 Tell() override { return mp_begin - mp_buf_begin; }
    // An independent filter over the same bytes at this one's position, count
    // and remaining length.
    FilterPtr CreateInputIterator() override;
    UInt64 Process() override { return 0; }

    UInt64 GetRemainingLength() const { return m_remaining; }

protected:
    // Positions a new sibling as this filter stands.
    void CopyPositionTo(ExtBufInputFilter& other);

    UInt64 m_remaining = kUnlimited;
};

class ExtSharedBufInputFilter : public ExtBufInputFilter {
public:
    // The whole data of `buffer` (an empty filter when it is null); takes its
    // own reference, the caller keeps its one.
    explicit ExtSharedBufInputFilter(RefCountedLargeBuffer* buffer);
    // The first `data_size` bytes of the block (0: all of it; clipped to the
    // block's size).
    ExtSharedBufInputFilter(RefCountedLargeBuffer* buffer, UInt64 data_size);
    ~ExtSharedBufInputFilter() override;

    const char* GetName() const override { return "ExtSharedBufInputFilter"; }
    FilterPtr CreateInputIterator() override;

    RefCountedLargeBuffer* GetSharedBuffer() const { return m_shared.Get(); }

private:
    LargeBufferRef m_shared;
};

// A FlateDecode (4096-byte buffer) reading the Flate-compressed block in
// place; the block must outlive the decoder.
FilterPtr OpenCompressedBlock(const unsigned char* data, UInt32 size);

// An ExtBufInputFilter over the built-in, Flate-compressed text of the
// one-byte Identity CMap; the font generator reads it through a Flate decoder.
FilterPtr OpenIdentityCMap();

// Reads everything the filter still delivers into `out` (replacing its
// contents) in steps of 2048 bytes; returns the number of bytes read. Data
// beyond the largest byte vector throws kzr::StorageCapacityException.
UInt64 ReadFilterIntoVector(Filter& filter, FlexVector<unsigned char, 0>& out);

}  // namespace kzr::Filters
