// A record view reads only inside the record, and only a record whose size
// fits the buffer is whole.
#include <gtest/gtest.h>

#include <vector>

#include "PDF/EMF/EmfRecord.h"

namespace kzr::PDF::EMF {
namespace {

// `size` is only what the header claims and `bytes` is the real buffer length, so the two can
// disagree; the 0xAB filler marks whatever the header does not cover.
std::vector<UInt8> Record(UInt32 type, UInt32 size, UInt32 bytes) {
    std::vector<UInt8> out(bytes, 0xAB);
    const UInt32 words[2] = {type, size};
    // Each word is written little-endian, and only if all four of its bytes fit: with 6 bytes the
    // type is stored and the size is not.
    for (int w = 0; w < 2 && bytes >= UInt32(4 * w + 4); ++w)
        for (int i = 0; i < 4; ++i) out[4 * w + i] = UInt8(words[w] >> (8 * i));
    return out;
}

TEST(EmfRecord, WholeOnlyWhenTheSizeFitsTheBuffer) {
    // `extent` is the record's size when whole, otherwise the full buffer length; 18 fits in 32
    // bytes but is not a multiple of four.
    struct Case {
        UInt32 size, bytes;
        bool whole;
        UInt64 extent;
    } cases[] = {
        {16, 16, true, 16}, {16, 32, true, 16}, {0, 16, false, 16},   {4, 16, false, 16},
        {18, 32, false, 32}, {32, 16, false, 16}, {0xFFFFFFF0u, 16, false, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::vector<UInt8> bytes = Record(14, c.size, c.bytes);
        const EmfRecord record(bytes.data(), bytes.size());
        EXPECT_EQ(record.Type(), 14u);
        EXPECT_EQ(record.IsWhole(), c.whole);
        EXPECT_EQ(record.Extent(), c.extent);
    }
    const std::vector<UInt8> short_bytes = Record(14, 8, 6);
    EXPECT_FALSE(EmfRecord(short_bytes.data(), short_bytes.size()).IsWhole());
    EXPECT_FALSE(EmfRecord(nullptr, 100).IsWhole());
    EXPECT_EQ(EmfRecord(nullptr, 100).Extent(), 0u);
}

TEST(EmfRecord, ReadsStopAtTheRecordEnd) {
    std::vector<UInt8> bytes = Record(1, 16, 24);
    // FE FF FF FF is -2 as 32 bits, and its first two bytes are -2 as 16 bits.
    bytes[8] = 0xFE;
    bytes[9] = 0xFF;
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    const EmfRecord record(bytes.data(), bytes.size());
    Int32 i = 0;
    UInt32 u = 0;
    Int16 s = 0;
    EXPECT_TRUE(record.ReadI32(8, i));
    EXPECT_EQ(i, -2);
    EXPECT_TRUE(record.ReadI16(8, s));
    EXPECT_EQ(s, -2);
    EXPECT_TRUE(record.ReadU32(12, u));
    EXPECT_FALSE(record.ReadU32(13, u));  // the last byte is past the record
    EXPECT_FALSE(record.ReadU32(16, u));  // inside the buffer, outside the record
    // Offset 2^64 - 2 plus 4 wraps to 2, which a plain end-of-read sum would accept.
    EXPECT_FALSE(record.ReadU32(~UInt64(0) - 1, u));
    EXPECT_EQ(record.Bytes(12, 4), bytes.data() + 12);
    EXPECT_EQ(record.Bytes(12, 5), nullptr);
    EXPECT_EQ(record.Bytes(4, ~UInt64(0)), nullptr);
}

}  // namespace
}  // namespace kzr::PDF::EMF
