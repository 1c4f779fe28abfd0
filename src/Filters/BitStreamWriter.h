#pragma once
// Bit-stream writers: values of any bit width, most significant bit first,
// packed back to back across byte boundaries (the linearization hint tables).
#include "Common/Types.h"
#include "Filters/FilterWriter.h"

namespace kzr::Filters {

class BitStreamWriterBase {
public:
    virtual ~BitStreamWriterBase() = default;
    virtual void Flush() = 0;
    virtual void WriteByte(UInt8 byte) = 0;
};

// Writes into a filter through a FilterWriter. Bits collect in a 32-bit
// accumulator and leave it as whole bytes only; at most 7 bits stay pending
// between values. Never fails by itself: errors of the filter pass through.
class BitStreamFltWriter final : public BitStreamWriterBase {
public:
    explicit BitStreamFltWriter(Filter* target) noexcept : m_writer(target) {}

    // Bits per value for the following writes. 0 (or less) writes nothing;
    // above 32, the value is preceded by zero bits up to that width.
    void SetWidth(int width) noexcept;
    int GetWidth() const noexcept { return m_width; }

    // The low `width` bits of value.
    void Write(UInt32 value);
    // Sets the width to n, then writes the value with it.
    void Write(UInt32 value, int n);

    // Pads the pending bits with zeros to a byte boundary and emits them.
    void Align();
    // Align, then commit the bytes to the filter and flush it.
    void Flush() override;
    // The byte goes straight to the filter, ahead of any pending bits: align first.
    void WriteByte(UInt8 byte) override;

    // Bytes emitted so far (pending bits not included); commits the writer.
    UInt64 GetByteCount();

    FilterWriter& GetWriter() noexcept { return m_writer; }

private:
    void PutBits(UInt32 value, int n);
    void EmitWholeBytes();

    int m_free_bits = 32;  // bits of the accumulator not yet filled
    UInt32 m_accumulator = 0;
    UInt32 m_mask = 0xFFFFFFFFu;
    int m_width = 32;
    FilterWriter m_writer;
};

}  // namespace kzr::Filters
