#pragma once
// kzr::PDF::EMF::EmfRecord: one record of a metafile's bytes, as a view: its
// type and size (little-endian, the first two 32-bit words) and reads of its
// fields that fail instead of reading past the record. The record never
// claims more bytes than the buffer holds after its start.
#include "Common/Types.h"

namespace kzr::PDF::EMF {

class EmfRecord {
public:
    EmfRecord() = default;
    // `available`: the bytes of the buffer from `data` on.
    EmfRecord(const UInt8* data, UInt64 available) noexcept;

    // At least the 8 bytes of type and size, a size that is a multiple of
    // 4 and no larger than what the buffer holds.
    bool IsWhole() const noexcept { return m_whole; }
    UInt32 Type() const noexcept { return m_type; }
    // The size the record claims (may exceed the buffer when !IsWhole()).
    UInt32 Size() const noexcept { return m_size; }
    const UInt8* Data() const noexcept { return m_data; }
    // The bytes the reads may reach: the record's size when whole, else
    // what the buffer holds.
    UInt64 Extent() const noexcept { return m_extent; }

    bool Has(UInt64 offset, UInt64 count) const noexcept { return offset <= m_extent && count <= m_extent - offset; }
    bool ReadU8(UInt64 offset, UInt8& out) const noexcept;
    bool ReadU16(UInt64 offset, UInt16& out) const noexcept;
    bool ReadI16(UInt64 offset, Int16& out) const noexcept;
    bool ReadU32(UInt64 offset, UInt32& out) const noexcept;
    bool ReadI32(UInt64 offset, Int32& out) const noexcept;
    bool ReadF32(UInt64 offset, float& out) const noexcept;
    // A pointer to `count` bytes at `offset`, or null when they are not all
    // inside the record.
    const UInt8* Bytes(UInt64 offset, UInt64 count) const noexcept {
        return Has(offset, count) ? m_data + offset : nullptr;
    }

private:
    const UInt8* m_data = nullptr;
    UInt64 m_extent = 0;
    UInt32 m_type = 0;
    UInt32 m_size = 0;
    bool m_whole = false;
};

}  // namespace kzr::PDF::EMF
