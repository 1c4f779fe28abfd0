#pragma once
// kzr::ByteRange: a stretch of a saved file, {start, length}, both 64-bit.
// Signing uses such ranges for the two placeholders it reserves while the
// file is written (the /ByteRange array and the /Contents string) and for
// the two stretches the signature covers. Ranges are held by value; the
// reference count of the base is not used for sharing them.
#include "Common/RefCounted.h"
#include "Common/Types.h"

namespace kzr {

class iByteRange : public RefCountedObject {
public:
    ~iByteRange() override = default;
    virtual UInt64 GetStartOffset() const = 0;
    // One past the last byte.
    virtual UInt64 GetEndOffset() const = 0;
    virtual UInt64 GetLength() const = 0;

protected:
    iByteRange() = default;
};

class ByteRange final : public iByteRange {
public:
    ByteRange() = default;
    ByteRange(UInt64 start_offset, UInt64 range_length) : start(start_offset), length(range_length) {}
    // Copies the two fields; each copy counts its own references.
    ByteRange(const ByteRange& other) : iByteRange(), start(other.start), length(other.length) {}
    ByteRange& operator=(const ByteRange& other) {
        start = other.start;
        length = other.length;
        return *this;
    }

    // "ByteRange".
    const char* RefCountedClassName() const override;
    UInt64 GetStartOffset() const override { return start; }
    // start + length; a sum past 2^64 - 1 answers 2^64 - 1.
    UInt64 GetEndOffset() const override;
    UInt64 GetLength() const override { return length; }

    bool operator==(const ByteRange& other) const { return start == other.start && length == other.length; }
    bool operator!=(const ByteRange& other) const { return !(*this == other); }

    UInt64 start = 0;
    UInt64 length = 0;
};

// The two stretches a signature covers, in file order.
struct SignedByteRanges {
    ByteRange first;
    ByteRange second;
};

// Checks the values of a signature's /ByteRange array (as they were read
// from a file of file_size bytes: count of them, numbers as doubles) and
// answers the two ranges. The array must hold four whole, non-negative
// numbers; each range must end inside the file, and the second must start
// at or after the end of the first. Anything else is refused with a
// kzr::Common::Exception that names the offending value: the values come
// from the file and decide which bytes a signature is said to cover.
SignedByteRanges CheckSignedByteRanges(const double* values, UInt64 count, UInt64 file_size);

}  // namespace kzr
