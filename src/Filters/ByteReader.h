#pragma once
// ByteReader and ByteWriter: cursors over a block of plain memory for records
// parsed from or built into bytes without a filter chain (metafile records).
// The memory belongs to the caller. Neither cursor ever reads or writes
// outside its block: reads stop at the end, and a write that does not fit
// writes nothing.
#include "Common/Types.h"

namespace kzr::Filters {

class ByteReader {
public:
    // The block is *data, of `size` bytes.
    ByteReader(const UInt8* const* data, UInt64 size) noexcept : ByteReader(*data, size) {}
    ByteReader(const void* data, UInt64 size) noexcept
        : m_size(size), mp_cur(static_cast<const UInt8*>(data)), mp_end(mp_cur + size) {}

    // Copies min(n, bytes left) bytes and returns their number (0 at the end).
    UInt64 Read(void* buffer, UInt64 n) noexcept;
    // 1, 2 or 4 bytes as they lie in memory (the data and the host are
    // little-endian); returns the bytes read. Bytes of the destination that
    // the data did not reach are zero.
    UInt64 ReadUInt8(UInt8& value) noexcept;
    UInt64 ReadUInt16(UInt16& value) noexcept;
    UInt64 ReadUInt32(UInt32& value) noexcept;
    // Moves on by n bytes, stopping at the end of the block.
    void Skip(UInt64 n) noexcept;

    UInt64 GetSize() const noexcept { return m_size; }
    UInt64 GetBytesRead() const noexcept { return m_read; }
    // The same, held at 0xFFFFFFFF rather than wrapping for blocks over 4 GB.
    UInt32 GetBytesRead32() const noexcept { return m_read > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(m_read); }
    UInt64 GetBytesLeft() const noexcept { return static_cast<UInt64>(mp_end - mp_cur); }
    const UInt8* GetCursor() const noexcept { return mp_cur; }

private:
    UInt64 m_size;
    UInt64 m_read = 0;
    const UInt8* mp_cur;
    const UInt8* mp_end;
};

class ByteWriter {
public:
    ByteWriter() noexcept = default;

    // Writes from base + start_offset on, into a buffer of `capacity` bytes;
    // the count starts at start_offset. An offset past the capacity leaves no
    // room.
    void Reset(void* base, UInt64 capacity, UInt64 start_offset) noexcept;

    // Copies n bytes when more than n bytes are free (one byte always stays
    // free) and returns true; otherwise writes nothing and returns false: the
    // caller enlarges its buffer, resets over it at the same offset and writes
    // again.
    bool Write(const void* data, UInt64 n) noexcept;

    // Bytes written, counted from the start of the buffer.
    UInt64 GetBytesWritten() const noexcept { return m_written; }
    UInt64 GetCapacity() const noexcept { return m_capacity; }
    UInt64 GetBytesFree() const noexcept { return static_cast<UInt64>(mp_end - mp_cur); }

private:
    UInt64 m_written = 0;
    UInt8* mp_cur = nullptr;
    UInt8* mp_end = nullptr;
    UInt64 m_capacity = 0;
};

}  // namespace kzr::Filters
