#pragma once
// The implementation object behind kzr::UString and its shared unit buffer.
//
// A buffer is one block from the C allocator: a header (length, capacity,
// holder count) followed by capacity + 1 units, the last in use always a
// zero unit at index length. Holder count: 0 = one holder, sharable; n > 0 =
// n + 1 holders, sharable; -1 = one holder with in-place write access, not
// sharable. The count changes only by atomic operations, so strings that
// share a buffer may live on different threads; a shared buffer is never
// written. One static empty buffer serves every empty string and is never
// counted, written or freed.
//
// Lengths are kept below kMaxLength so that every signed 32-bit count of the
// string interface (and a terminator on top of it) stays representable;
// longer results throw std::length_error. Out of memory throws std::bad_alloc.
#include <atomic>
#include <cstddef>

#include "Common/UnicodeFwd.h"

namespace kzr {

struct UStringBuffer {
    std::size_t length;
    std::size_t capacity;
    std::atomic<Int32> holders;

    Unicode* Units() noexcept { return reinterpret_cast<Unicode*>(this + 1); }
};

class UStringImpl {
public:
    // The longest string, in units.
    static constexpr std::size_t kMaxLength = 0x7FFFFFF0u;

    // An empty string on the static empty buffer.
    UStringImpl() noexcept;
    UStringImpl(const UStringImpl&) = delete;
    UStringImpl& operator=(const UStringImpl&) = delete;
    ~UStringImpl();

    std::size_t Length() const noexcept { return m_buffer->length; }
    const Unicode* Units() const noexcept { return m_buffer->Units(); }
    // The units for writing, without any sharing step (see MakeUnique).
    Unicode* UnitsForWriting() const noexcept { return m_buffer->Units(); }

    // Sharing rule 1: drops the present buffer and shares other's (or copies
    // it when it is not sharable). Nothing happens when both already hold the
    // same buffer.
    void ShareFrom(const UStringImpl& other);

    // Sharing rule 3: a buffer of its own, then marked not sharable. An
    // empty string on the static buffer stays as it is.
    void MakeUnique();

    // Sharing rule 2: a sharable buffer of its own with room for at least
    // capacity units, keeping the present units. Returns the units.
    Unicode* PrepareWrite(std::size_t capacity);

    // Sharing rule 2 for a complete replacement: a sharable buffer of its own
    // with room for at least capacity units; the old units are dropped and
    // the length is 0. Returns the units.
    Unicode* PrepareAssign(std::size_t capacity);

    // Sets the length (at most the capacity) and writes the zero unit after
    // it. Only after PrepareWrite or PrepareAssign.
    void SetLength(std::size_t length) noexcept;

    // Length 0 (rule 2): an own buffer is kept, a shared one is dropped for
    // the static empty buffer.
    void Clear() noexcept;

    // Replaces the units by a copy of units[0, count), which may lie in this
    // string's own buffer.
    void AssignUnits(const Unicode* units, std::size_t count);

    // Appends a copy of units[0, count), which may lie in this string's own
    // buffer.
    void AppendUnits(const Unicode* units, std::size_t count);

    // Gives back room beyond the length when more than half of a large
    // buffer is unused (after decoding into a buffer sized for the worst case).
    void ShrinkToFit();

    void Swap(UStringImpl& other) noexcept;

    // Introspection for tests: the holder count, and whether the buffer is
    // the static empty one.
    Int32 HolderCount() const noexcept;
    bool OnStaticEmptyBuffer() const noexcept;
    const void* BufferIdentity() const noexcept { return m_buffer; }
    std::size_t Capacity() const noexcept { return m_buffer->capacity; }

private:
    void Release() noexcept;

    UStringBuffer* m_buffer;
};

// Throws std::length_error when a string of length units is not allowed.
void CheckUStringLength(UInt64 length);

}  // namespace kzr
