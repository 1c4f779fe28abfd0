#include "Filters/BitStreamWriter.h"

namespace kzr::Filters {

void BitStreamFltWriter::SetWidth(int width) noexcept {
    m_width = width;
    if (width >= 32) {
        m_mask = 0xFFFFFFFFu;
    } else if (width <= 0) {
        m_mask = 0;
    } else {
        m_mask = (UInt32{1} << width) - 1;
    }
}

void BitStreamFltWriter::EmitWholeBytes() {
    while (m_free_bits <= 24) {
        m_writer.WriteUChar(static_cast<unsigned char>(m_accumulator >> 24));
        m_accumulator <<= 8;
        m_free_bits += 8;
    }
}

// n is 1 to 32 and value has no bits above n.
void BitStreamFltWriter::PutBits(UInt32 value, int n) {
    if (m_free_bits < n) EmitWholeBytes();
    if (m_free_bits < n) {
        // More than 25 bits behind pending bits: the accumulator cannot hold
        // them all at once, so the value goes in two halves.
        PutBits(value >> 16, n - 16);
        PutBits(value & 0xFFFFu, 16);
        return;
    }
    m_free_bits -= n;
    m_accumulator |= value << m_free_bits;
}

void BitStreamFltWriter::Write(UInt32 value) {
    if (m_width <= 0) return;
    int width = m_width;
    // A field wider than the value: zero bits first.
    while (width > 32) {
        const int zeros = width - 32 > 32 ? 32 : width - 32;
        PutBits(0, zeros);
        width -= zeros;
    }
    PutBits(value & m_mask, width);
}

void BitStreamFltWriter::Write(UInt32 value, int n) {
    SetWidth(n);
    Write(value);
}

void BitStreamFltWriter::Align() {
    const int pending_bytes = (39 - m_free_bits) / 8;
    for (int i = 0; i < pending_bytes; ++i) {
        m_writer.WriteUChar(static_cast<unsigned char>(m_accumulator >> 24));
        m_accumulator <<= 8;
    }
    m_accumulator = 0;
    m_free_bits = 32;
}

void BitStreamFltWriter::Flush() {
    Align();
    m_writer.Flush();
}

void BitStreamFltWriter::WriteByte(UInt8 byte) { m_writer.WriteUChar(byte); }

UInt64 BitStreamFltWriter::GetByteCount() {
    m_writer.Commit();
    Filter* filter = m_writer.GetFilter();
    return filter ? filter->Count() : 0;
}

}  // namespace kzr::Filters
