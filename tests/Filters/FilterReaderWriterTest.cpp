/*
 * Checks FilterReader and FilterWriter, which move bytes through the window of a filter
 * underneath. A ChunkSource hands out its data in windows of a chosen size and a StringSink
 * collects drained bytes in m_out, so small windows make the runs cross boundaries. Reader and
 * writer keep their own place in the window, and the filter learns of it when the window is used
 * up or on a commit or flush. The tests therefore look at the returned values and also at the
 * state of the filter below.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::ChunkSource;
using testing::StringSink;

TEST(FilterReader, GetPeekAndEnd) {
    ChunkSource empty("", 4);
    FilterReader r(&empty);
    EXPECT_EQ(r.Get(), -1);
    EXPECT_EQ(r.Get(), -1);
    EXPECT_EQ(r.Peek(), -1);

    ChunkSource s("ab", 1);
    FilterReader q(&s);
    EXPECT_EQ(q.Peek(), 'a');
    EXPECT_EQ(q.Get(), 'a');
    EXPECT_EQ(q.Get(), 'b');
    EXPECT_EQ(q.Peek(), -1);
}

TEST(FilterReader, ReadAcrossWindowsAndShortAtTheEnd) {
    ChunkSource s("hello world", 3);
    FilterReader r(&s);
    unsigned char buf[32];
    // A read of zero bytes must return before it asks for a window: the source's Process count
    // stays 0.
    EXPECT_EQ(r.Read(buf, 0), 0u);
    EXPECT_EQ(s.m_process_calls, 0);
    // The 32 bytes asked for are more than the stream has, so the windows of 3, 3, 3 and 2 bytes
    // add up to a short count of 11.
    EXPECT_EQ(r.Read(buf, 32), 11u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 11), "hello world");
}

// ReadAll appends the rest of the stream whatever the windows and block
// boundaries: the 2048-byte blocks end exactly at the data, one short of it,
// or past it, and bytes already consumed stay out.
TEST(FilterReader, ReadAllAppendsTheRest) {
    struct Case {
        std::size_t size;
        UInt64 window;
        std::size_t consumed_first;
    };
    // Example: {4096, 4096, 1} leaves 4095 bytes after the first Get, one short of two blocks, and
    // {10000, 333, 5} leaves 9995, with windows that never line up with the blocks.
    const Case cases[] = {{0, 4, 0},    {1, 1, 0},        {2047, 100, 0}, {2048, 2048, 0},
                          {2049, 7, 0}, {4096, 4096, 1},  {10000, 333, 5}, {70000, 65536, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string data(c.size, '\0');
        // i * 7 alone repeats every 256 bytes, so a block read twice or swapped would look right;
        // i / 251 shifts the values so that bytes 2048 apart differ.
        for (std::size_t i = 0; i < c.size; ++i) data[i] = static_cast<char>(i * 7 + i / 251);
        ChunkSource s(data, c.window);
        FilterReader r(&s);
        for (std::size_t i = 0; i < c.consumed_first; ++i) r.Get();
        FlexVector<UInt8> out;
        // Two bytes put in beforehand show that ReadAll appends and does not overwrite; the sizes
        // below therefore carry a 2.
        out.AppendBytes("ab", 2);
        EXPECT_EQ(r.ReadAll(out), c.size - c.consumed_first);
        ASSERT_EQ(out.size(), 2 + c.size - c.consumed_first);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()), 2), "ab");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 2, out.size() - 2),
                  data.substr(c.consumed_first));
        EXPECT_EQ(r.Get(), -1);
        EXPECT_EQ(r.ReadAll(out), 0u);  // at the end nothing more comes
        EXPECT_EQ(out.size(), 2 + c.size - c.consumed_first);
    }

    // A bound stops the reading within a block past it; the rest stays in
    // the stream.
    const std::string data(10000, 'x');
    for (UInt64 bound : {0u, 1u, 2048u, 3000u}) {
        SCOPED_TRACE(bound);
        ChunkSource s(data, 512);
        FilterReader r(&s);
        FlexVector<UInt8> out;
        const UInt64 got = r.ReadAll(out, bound);
        // The data outlasts every bound by more than a block, so the reading must pass the bound:
        // 2048 gives between 2049 and 4096 bytes, and even 0 gives at least one.
        EXPECT_GT(got, bound);
        EXPECT_LE(got, bound + 2048);
        EXPECT_EQ(out.size(), got);
        // The unbounded second call picks up exactly where the first stopped, so the two counts
        // make up all 10000 bytes.
        EXPECT_EQ(r.ReadAll(out) + got, data.size());
    }
}

TEST(FilterReader, TryReadNeedsTheWholeRunInOneWindow) {
    ChunkSource s("0123456789abcdef", 6);
    FilterReader r(&s);
    unsigned char buf[16];
    // The first window is "012345", so a run of 10 cannot lie in it and the call fails as a whole.
    EXPECT_FALSE(r.TryRead(buf, 10));
    EXPECT_EQ(r.Get(), '0');  // nothing was consumed
    EXPECT_TRUE(r.TryRead(buf, 3));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "123");
    ASSERT_NE(r.PeekBuffer(2), nullptr);  // "45" is left in the window
    EXPECT_EQ(r.PeekBuffer(2)[0], '4');
    EXPECT_EQ(r.PeekBuffer(3), nullptr);  // more than the window holds
    // Zero bytes also give null, even though two are still in the window, so null does not mean
    // that the stream has ended.
    EXPECT_EQ(r.PeekBuffer(0), nullptr);
    EXPECT_EQ(r.Get(), '4');
}

TEST(FilterReader, SkipAcrossWindowsAndZeroRuns) {
    // The 40 zeros fill two windows of 16 and 8 bytes of the third, so the run has to be followed
    // across two refills.
    std::string data(40, '\0');
    data += "  \t x";
    ChunkSource s(data, 16);
    // The table is indexed by byte value; a nonzero entry marks a byte to skip.
    unsigned char flags[256] = {};
    flags[0] = flags[' '] = flags['\t'] = 1;
    FilterReader r(&s);
    // Skip returns the byte that stopped it but leaves it in the stream, as the next Get shows.
    EXPECT_EQ(r.Skip(flags), 'x');
    EXPECT_EQ(r.Get(), 'x');
    EXPECT_EQ(r.Skip(flags), -1);
}

TEST(FilterReader, CommitHandsTheUnreadBytesToTheNextReader) {
    ChunkSource s("abcdef", 8);
    {
        FilterReader r(&s);
        EXPECT_EQ(r.Get(), 'a');
        EXPECT_EQ(r.Get(), 'b');
        r.Commit();
    }
    {
        FilterReader r(&s);  // a reader dropped without commit gives its bytes back
        EXPECT_EQ(r.Get(), 'c');
    }
    FilterReader r(&s);
    EXPECT_EQ(r.Get(), 'c');
    // Only the two committed bytes are counted; the 'c' this reader has taken is still its own
    // affair.
    EXPECT_EQ(s.Count(), 2u);
}

TEST(FilterWriter, WritesEveryKindThenFlushes) {
    // A window of 5 is shorter than several of the items below, so they are split between windows.
    StringSink sink(5);
    FilterWriter w(&sink);
    w.WriteUChar('<');
    w.WriteString("text");
    // A null string writes nothing, and WriteStringThenChar with null still writes its character;
    // hence the single '|' after "text".
    w.WriteString(nullptr);
    w.WriteStringThenChar(nullptr, '|');
    w.WriteStringThenChar("ab", '|');
    const unsigned char hex[] = {0x0A, 0xFF};
    w.WriteHex(hex, 2);
    w.WriteUChar('|');
    w.WriteBase64("abcd", 4);
    w.WriteUChar('|');
    // Empty input gives no characters and no padding, so "YWI=" directly follows the bar.
    w.WriteBase64("", 0);
    w.WriteBase64Ref("ab");
    w.WriteUChar('|');
    w.WriteInt16(-1);
    w.WriteUChar(' ');
    w.WriteUInt16(65535);
    w.WriteUChar(' ');
    w.WriteInt64(-9223372036854775807LL);
    w.WriteUChar(' ');
    // The smallest value has no positive counterpart in 64 bits, so its digits cannot be had by
    // simply negating it; the line above covers its neighbour.
    w.WriteInt64(INT64_MIN);
    w.WriteUChar(' ');
    w.WriteUInt32(0);
    w.WriteUChar(' ');
    w.WriteReal(2.0);
    w.WriteUChar(' ');
    w.WriteReal(-0.001);
    // Low byte first: 0x0102 goes out as 02 01. The three calls give 2 + 4 + 8 = 14 bytes.
    w.WriteUInt16LE(0x0102);
    w.WriteUInt32LE(0x03040506);
    w.WriteUInt64LE(0x0708090A0B0C0D0Eull);
    w.Flush();
    EXPECT_EQ(sink.m_out, std::string("<text|ab|0AFF|YWJjZA==|YWI=|-1 65535 -9223372036854775807 "
                                      "-9223372036854775808 0 2 -0.001") +
                              std::string("\x02\x01\x06\x05\x04\x03\x0E\x0D\x0C\x0B\x0A\x09\x08\x07", 14));
}

TEST(FilterWriter, DestroyedWithoutFlushLosesItsWindow) {
    StringSink sink(4);
    {
        FilterWriter w(&sink);
        w.WriteString("abcdef");  // "abcd" drained when the window filled; "ef" pending
    }
    EXPECT_EQ(sink.m_out, "abcd");
}

TEST(FilterWriter, FullSinkIsReportedAsCorrupt) {
    // The second argument caps the sink at 4 bytes, so the second half of the string has nowhere
    // to go.
    StringSink sink(4, 4);
    FilterWriter w(&sink);
    try {
        w.WriteString("abcdefgh");
        FAIL() << "no throw";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Output stream is corrupt");
    }
}

TEST(FilterWriter, WriteFilterCopiesAllOrAtMostN) {
    ChunkSource s("0123456789", 3);
    StringSink sink(4);
    FilterReader r(&s);
    FilterWriter w(&sink);
    // The bound of 4 falls inside the second window of 3; the reader must stop after '3' and leave
    // '4' for the next call.
    EXPECT_EQ(w.WriteFilter(r, 4), 4u);
    EXPECT_EQ(w.WriteFilter(r), 6u);
    w.Flush();
    EXPECT_EQ(sink.m_out, "0123456789");

    // No room at all in the destination: corrupt.
    ChunkSource more("xyz", 3);
    StringSink full(4, 0);
    FilterReader r2(&more);
    FilterWriter w2(&full);
    // These four bytes just fill the writer's window. They are accepted, and the lack of room
    // shows when WriteFilter needs space for more.
    w2.WriteUChar('a');
    w2.WriteString("bcd");
    EXPECT_THROW(w2.WriteFilter(r2), Common::Exception);
}

TEST(FilterWriter, CopyFilterFlushesAndFlushAllWalksTheChain) {
    ChunkSource s("payload", 2);
    StringSink sink(3);
    // CopyFilter works on the filters themselves and flushes on its own: the sink has all 7 bytes
    // without a further call.
    EXPECT_EQ(CopyFilter(s, sink, 0), 7u);
    EXPECT_EQ(sink.m_out, "payload");

    auto* inner = new StringSink(8);
    StringSink outer(8);
    // The outer sink owns the inner one from here on; the raw pointer is for reading the flush
    // count while `outer` lives.
    outer.AttachFilter(FilterPtr(inner));
    FilterWriter w(&outer);
    w.WriteString("z");
    w.FlushAll();
    EXPECT_EQ(outer.m_flushes, 1);
    EXPECT_EQ(inner->m_flushes, 1);
}

}  // namespace
}  // namespace kzr::Filters
