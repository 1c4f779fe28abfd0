/*
 * Settles in the constructor how many bytes of a record may be reached, then assembles
 * little-endian fields byte by byte, testing that extent before touching memory.
 */
#include "PDF/EMF/EmfRecord.h"

#include <cstring>

namespace kzr::PDF::EMF {

namespace {

UInt32 LoadU32(const UInt8* p) noexcept {
    return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24;
}

}  // namespace

EmfRecord::EmfRecord(const UInt8* data, UInt64 available) noexcept : m_data(data) {
    // With fewer than 8 bytes type and size stay 0, though the bytes present remain readable; a
    // null pointer gets extent 0.
    if (!data || available < 8) {
        m_extent = data ? available : 0;
        return;
    }
    m_type = LoadU32(data);
    m_size = LoadU32(data + 4);
    // With 20 bytes available, a size of 16 is whole and limits reads to 16; 18 or 24 is not, and
    // reads may reach all 20.
    m_whole = m_size >= 8 && m_size % 4 == 0 && m_size <= available;
    m_extent = m_whole ? m_size : available;
}

bool EmfRecord::ReadU8(UInt64 offset, UInt8& out) const noexcept {
    if (!Has(offset, 1)) return false;
    out = m_data[offset];
    return true;
}

bool EmfRecord::ReadU16(UInt64 offset, UInt16& out) const noexcept {
    if (!Has(offset, 2)) return false;
    out = UInt16(m_data[offset] | m_data[offset + 1] << 8);
    return true;
}

bool EmfRecord::ReadI16(UInt64 offset, Int16& out) const noexcept {
    UInt16 value = 0;
    if (!ReadU16(offset, value)) return false;
    out = static_cast<Int16>(value);
    return true;
}

bool EmfRecord::ReadU32(UInt64 offset, UInt32& out) const noexcept {
    if (!Has(offset, 4)) return false;
    out = LoadU32(m_data + offset);
    return true;
}

bool EmfRecord::ReadI32(UInt64 offset, Int32& out) const noexcept {
    UInt32 value = 0;
    if (!ReadU32(offset, value)) return false;
    out = static_cast<Int32>(value);
    return true;
}

bool EmfRecord::ReadF32(UInt64 offset, float& out) const noexcept {
    UInt32 value = 0;
    if (!ReadU32(offset, value)) return false;
    // Copies the bit pattern; a pointer cast would break the aliasing rules.
    std::memcpy(&out, &value, sizeof out);
    return true;
}

}  // namespace kzr::PDF::EMF
