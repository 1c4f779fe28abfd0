/*
 * Checks the bounds of a reader and a writer over plain memory blocks: the reader hands out what
 * is left and reports how much that was, while the writer takes a block whole or refuses it.
 */
#include "Filters/ByteReader.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::Filters {
namespace {

TEST(ByteReader, ReadsStopAtTheEnd) {
    const UInt8 block[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    const UInt8* data = block;
    ByteReader r(&data, sizeof block);

    UInt32 u32 = 0;
    EXPECT_EQ(r.ReadUInt32(u32), 4u);
    EXPECT_EQ(u32, 0x04030201u);  // as it lies in memory, little-endian
    UInt16 u16 = 0;
    EXPECT_EQ(r.ReadUInt16(u16), 2u);
    EXPECT_EQ(u16, 0x0605u);
    EXPECT_EQ(r.GetBytesRead(), 6u);

    UInt8 buf[10];
    EXPECT_EQ(r.Read(buf, 10), 3u);  // 10 asked, 3 left
    EXPECT_EQ(buf[2], 0x09);
    EXPECT_EQ(r.Read(buf, 10), 0u);
    // The largest 64-bit count tests the bound: added to position 9 it would wrap to 8 and seem to
    // lie inside the block.
    EXPECT_EQ(r.Read(buf, ~UInt64{0}), 0u);
    EXPECT_EQ(r.GetBytesRead(), 9u);
    EXPECT_EQ(r.GetBytesRead32(), 9u);
}

TEST(ByteReader, ShortValuesAreZeroFilledAndSkipStopsAtTheEnd) {
    const UInt8 block[] = {0xAA, 0xBB, 0xCC};
    ByteReader r(block, sizeof block);
    r.Skip(2);
    // Preset to all ones so that bytes the short read fails to clear would show.
    UInt32 u32 = 0xFFFFFFFFu;
    EXPECT_EQ(r.ReadUInt32(u32), 1u);
    EXPECT_EQ(u32, 0xCCu);  // no stale bytes above the one read

    ByteReader s(block, sizeof block);
    s.Skip(~UInt64{0});  // no wrap past the end
    EXPECT_EQ(s.GetBytesLeft(), 0u);
    UInt8 u8 = 7;
    EXPECT_EQ(s.ReadUInt8(u8), 0u);
    EXPECT_EQ(u8, 0u);

    // A null block of length 0 is valid input and behaves like a reader at its end.
    ByteReader empty(static_cast<const void*>(nullptr), 0);
    EXPECT_EQ(empty.ReadUInt8(u8), 0u);
}

TEST(ByteWriter, OneByteAlwaysStaysFree) {
    std::vector<UInt8> buffer(16, 0xEE);
    const UInt8 src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ByteWriter w;
    EXPECT_FALSE(w.Write(src, 0));  // an empty writer has no room at all

    w.Reset(buffer.data(), 16, 8);  // exactly 8 free
    EXPECT_EQ(w.GetBytesWritten(), 8u);
    // A write needs more free bytes than its size: 8 do not fit in 8, but they fit in the 9 free
    // after the next Reset.
    EXPECT_FALSE(w.Write(src, 8));
    EXPECT_EQ(buffer[8], 0xEE);  // nothing written

    w.Reset(buffer.data(), 16, 7);  // 9 free
    EXPECT_TRUE(w.Write(src, 8));
    EXPECT_EQ(w.GetBytesWritten(), 15u);
    EXPECT_EQ(std::memcmp(buffer.data() + 7, src, 8), 0);
    EXPECT_EQ(buffer[15], 0xEE);
    // One byte is free now, and that one is never given out.
    EXPECT_FALSE(w.Write(src, 1));
    EXPECT_FALSE(w.Write(src, ~UInt64{0}));
}

TEST(ByteWriter, OffsetPastTheCapacityLeavesNoRoom) {
    std::vector<UInt8> buffer(4, 0xEE);
    ByteWriter w;
    w.Reset(buffer.data(), 4, 100);
    // Capacity less offset, 4 - 100, would wrap to a huge unsigned number, so the free count has
    // to stop at 0. The written count still reports the offset as given.
    EXPECT_EQ(w.GetBytesFree(), 0u);
    const UInt8 b = 1;
    EXPECT_FALSE(w.Write(&b, 1));
    EXPECT_EQ(w.GetBytesWritten(), 100u);
}

}  // namespace
}  // namespace kzr::Filters
