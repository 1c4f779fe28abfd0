#include "Common/ByteRange.h"

#include <cmath>
#include <limits>

#include "Common/Exception.h"

namespace kzr {

const char* ByteRange::RefCountedClassName() const { return "ByteRange"; }

UInt64 ByteRange::GetEndOffset() const {
    const UInt64 top = std::numeric_limits<UInt64>::max();
    return length > top - start ? top : start + length;
}

namespace {

// One value of the array as an offset or a length inside the file.
UInt64 ByteRangeValueInFile(double value, UInt64 index, UInt64 file_size) {
    KZR_VERIFY(std::isfinite(value) && std::floor(value) == value,
               "Value %llu of the signature's ByteRange (%.17g) is not a whole number.",
               static_cast<unsigned long long>(index), value);
    KZR_VERIFY(value >= 0, "Value %llu of the signature's ByteRange (%.17g) is negative.",
               static_cast<unsigned long long>(index), value);
    // Compared as doubles only below 2^63, where the conversion is exact
    // for whole numbers; the file size then decides in 64 bits.
    KZR_VERIFY(value < 9223372036854775808.0 && static_cast<UInt64>(value) <= file_size,
               "Value %llu of the signature's ByteRange (%.17g) lies past the end of the file (%llu bytes).",
               static_cast<unsigned long long>(index), value, static_cast<unsigned long long>(file_size));
    return static_cast<UInt64>(value);
}

}  // namespace

SignedByteRanges CheckSignedByteRanges(const double* values, UInt64 count, UInt64 file_size) {
    KZR_VERIFY(count == 4, "The signature's ByteRange holds %llu numbers; it must hold four.",
               static_cast<unsigned long long>(count));
    UInt64 v[4];
    for (UInt64 i = 0; i < 4; ++i) v[i] = ByteRangeValueInFile(values[i], i, file_size);
    // Each value is at most file_size, so start <= file_size and the
    // subtraction cannot wrap.
    for (UInt64 r = 0; r < 2; ++r) {
        const UInt64 start = v[2 * r];
        const UInt64 length = v[2 * r + 1];
        KZR_VERIFY(length <= file_size - start,
                   "Range %llu of the signature's ByteRange (%llu + %llu) runs past the end of the file (%llu bytes).",
                   static_cast<unsigned long long>(r + 1), static_cast<unsigned long long>(start),
                   static_cast<unsigned long long>(length), static_cast<unsigned long long>(file_size));
    }
    KZR_VERIFY(v[2] >= v[0] + v[1],
               "The ranges of the signature's ByteRange overlap or are out of order: the first ends at %llu, the "
               "second starts at %llu.",
               static_cast<unsigned long long>(v[0] + v[1]), static_cast<unsigned long long>(v[2]));
    return {ByteRange(v[0], v[1]), ByteRange(v[2], v[3])};
}

}  // namespace kzr
