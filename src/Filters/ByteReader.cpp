/*
 * Moves cursors over caller-owned memory, clamping reads and skips to what is left and refusing a
 * write that does not fit. Reset must run before the first write, since a new ByteWriter has no
 * room.
 */
#include "Filters/ByteReader.h"

#include <cstring>

namespace kzr::Filters {

UInt64 ByteReader::Read(void* buffer, UInt64 n) noexcept {
    const UInt64 left = GetBytesLeft();
    if (n > left) n = left;
    if (n == 0) return 0;
    std::memcpy(buffer, mp_cur, static_cast<std::size_t>(n));
    mp_cur += n;
    m_read += n;
    return n;
}

UInt64 ByteReader::ReadUInt8(UInt8& value) noexcept {
    value = 0;
    return Read(&value, 1);
}

UInt64 ByteReader::ReadUInt16(UInt16& value) noexcept {
    value = 0;
    return Read(&value, 2);
}

UInt64 ByteReader::ReadUInt32(UInt32& value) noexcept {
    value = 0;
    return Read(&value, 4);
}

void ByteReader::Skip(UInt64 n) noexcept {
    const UInt64 left = GetBytesLeft();
    // Leaves m_read alone, so GetBytesRead counts copied bytes only, while GetBytesLeft shrinks
    // here too.
    mp_cur += n < left ? n : left;
}

void ByteWriter::Reset(void* base, UInt64 capacity, UInt64 start_offset) noexcept {
    auto* bytes = static_cast<UInt8*>(base);
    m_capacity = capacity;
    m_written = start_offset;
    mp_end = bytes + capacity;
    // Clamped to the end, so GetBytesFree cannot wrap when the offset exceeds the capacity.
    mp_cur = bytes + (start_offset < capacity ? start_offset : capacity);
}

bool ByteWriter::Write(const void* data, UInt64 n) noexcept {
    if (n >= GetBytesFree()) return false;
    if (n) std::memcpy(mp_cur, data, static_cast<std::size_t>(n));
    mp_cur += n;
    m_written += n;
    return true;
}

}  // namespace kzr::Filters
