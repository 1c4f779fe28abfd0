#pragma once
// MemoryFilter: the growable in-memory byte stream. It is written like a file
// (seekable, truncatable, growing on demand), then turned into an input filter
// over the same bytes (SetAsInputFilter) and read, sought, or handed out as
// input iterators that share the bytes without copying.
//
// The bytes live in a kzr::RefCountedLargeBuffer shared with iterators and
// with memory filters made from this one; growth moves this filter to a new
// block and leaves the old one to whoever still reads it. An output filter's
// iterator gets a copy of the bytes written so far. Output may seek past the
// end of the data; the gap reads as zero bytes once something is written
// behind it. A block that cannot be allocated throws
// kzr::Common::BadAllocException.
#include "Common/Types.h"
#include "Filters/Filter.h"
#include "Filters/LargeBufferRef.h"

namespace kzr::Filters {

class MemoryFilter : public BufFilter {
public:
    static constexpr UInt64 kMinBufferSize = 64;

    // An output filter gets a buffer of max(size, 64) bytes. An input filter
    // offers `size` bytes at once, which its creator fills through GetBuffer
    // or the first window.
    MemoryFilter(UInt64 size, bool is_input);
    // Shares the other's bytes (and takes its attached filter): the new filter
    // reads or writes the same bytes from their start.
    explicit MemoryFilter(MemoryFilter& other);
    ~MemoryFilter() override;

    const char* GetName() const override { return "MemoryFilter"; }
    unsigned char* Begin() override;
    UInt64 Size() override;
    void Consume(UInt64 n) override;
    // Input: bytes consumed; output: the length of the data written.
    UInt64 Count() override { return m_is_input ? m_count : m_data_size; }
    // Caps the window size.
    void SetStreamLength(UInt64 n) override;
    void Flush() override {}
    bool CanSeek() override { return true; }
    void Seek(Int64 offset, int origin) override;
    Int64 Tell() override;
    FilterPtr CreateInputIterator() override;
    // Output only: cuts (or extends) the data; returns the size reached and
    // keeps the position.
    Int64 Truncate(Int64 new_size) override;
    Int64 FileSize() override;
    bool CanSwitchReadMode() override { return true; }
    // Restarts at offset 0 in the given direction; switching to reading keeps
    // the bytes written (as SetAsInputFilter does).
    void SetReadMode(bool read) override;
    UInt64 Process() override;
    void ResetBuffer() override;

    // Turns written data into readable data without copying it.
    void SetAsInputFilter();
    unsigned char* GetBuffer() { return mp_buf_begin; }
    // Whether bytes 4 to 7 of the window are the JPEG 2000 signature box type.
    bool HasJP2Signature();

private:
    void GrowBuffer(UInt64 new_length);
    // Zeroes the bytes between the data written and `offset` (a seek went
    // past the data), so that no stale or uninitialised bytes become data.
    void ZeroGapBefore(UInt64 offset);
    UInt64 WindowAt(UInt64 start) const;

    LargeBufferRef m_buffer;
    UInt64 m_stream_length = ~UInt64{0};
    // Output write position as an offset from the buffer start; may lie past
    // the buffer after a seek beyond it.
    UInt64 m_write_pos = 0;
    UInt64 m_data_size = 0;
};

}  // namespace kzr::Filters
