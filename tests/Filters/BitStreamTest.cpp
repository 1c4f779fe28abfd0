/*
 * Checks that bit fields keep their values, order and padding when packed by a writer and read
 * back by a reader, and that a counting filter adds up what is written to it. Writer tests send
 * values into a StringSink, and its bytes are compared as hex once Flush has moved out the last
 * partial byte. Reader tests draw on a ChunkSource that hands over a few bytes at a time. Both
 * sides store a current width which an explicit width argument replaces, so the order of calls
 * decides how many bits later calls use.
 */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/BitStreamReader.h"
#include "Filters/BitStreamWriter.h"
#include "Filters/CountFilter.h"
#include "TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::ChunkSource;
using testing::StringSink;

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned because a signed char such as 0xAB would be negative and c >>
    // 4 would index before the digit table.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

struct WriteStep {
    UInt32 value;
    int width;  // -1: align
};

struct WriterCase {
    const char* what;
    std::vector<WriteStep> steps;
    const char* expected;  // hex bytes after Flush
};

class BitWriterCases : public ::testing::TestWithParam<WriterCase> {};

TEST_P(BitWriterCases, EmitsTheExpectedBytes) {
    const WriterCase& c = GetParam();
    // A 3-byte window makes the writer cross windows often.
    StringSink sink(3);
    BitStreamFltWriter w(&sink);
    for (const WriteStep& s : c.steps) {
        if (s.width < 0) {
            w.Align();
        } else {
            // The width goes in through SetWidth, so the table exercises the one-argument Write;
            // the two-argument form has its own test below.
            w.SetWidth(s.width);
            w.Write(s.value);
        }
    }
    // Flush also pads: the case with two 1 bits and no align step still yields a whole byte, 1100
    // 0000 or C0.
    w.Flush();
    EXPECT_EQ(Hex(sink.m_out), c.expected) << c.what;
}

// To work out an expected string, write the fields one after another and cut them into bytes. For
// 5 in 3 bits and then 31 ones, 101 11111 gives BF, three bytes of ones follow, and the two bits
// left over become 1100 0000, C0.
const WriterCase kWriterCases[] = {
    {"values pack most significant bit first; align pads with zeros", {{3, 2}, {1, 1}, {0, -1}}, "E0"},
    {"32 bits then 4 bits", {{0x12345678u, 32}, {0xA, 4}, {0, -1}}, "12 34 56 78 A0"},
    {"width 0 writes nothing and keeps pending bits", {{1, 1}, {0xFF, 0}, {1, 1}}, "C0"},
    {"align on an empty writer emits nothing", {{0, -1}, {0, -1}}, ""},
    {"only the low bits of a value count", {{0xFFF0, 4}, {0xF, 4}}, "0F"},
    {"values straddle bytes", {{0x1F, 5}, {0x1F, 5}, {0x3F, 6}}, "FF FF"},
    {"align twice pads once", {{1, 1}, {0, -1}, {0, -1}, {1, 1}}, "80 80"},
    // A wide value behind pending bits does not fit the accumulator at once.
    {"31 bits behind 3 pending bits", {{5, 3}, {0x7FFFFFFFu, 31}}, "BF FF FF FF C0"},
    {"32 bits behind 7 pending bits", {{0, 7}, {0xFFFFFFFFu, 32}}, "01 FF FF FF FE"},
    {"a field wider than 32 bits has leading zeros", {{0xABCDEF01u, 40}}, "00 AB CD EF 01"},
    {"a negative width writes nothing", {{0xFF, -5}, {1, 1}}, "80"},
};

INSTANTIATE_TEST_SUITE_P(BitStreamFltWriter, BitWriterCases, ::testing::ValuesIn(kWriterCases));

TEST(BitStreamFltWriter, WriteWithWidthKeepsThatWidthForLaterWrites) {
    StringSink sink(16);
    BitStreamFltWriter w(&sink);
    w.SetWidth(8);
    w.Write(0x1, 4);  // written with 4 bits, not 8
    EXPECT_EQ(w.GetWidth(), 4);
    // Uses the stored 4 bits, so 0001 and 0010 share one byte. Had the width gone back to 8, the
    // output would be 10 20.
    w.Write(0x2);
    w.Flush();
    EXPECT_EQ(Hex(sink.m_out), "12");
}

TEST(BitStreamFltWriter, ByteCountCoversEmittedBytesAndFlushReachesTheFilter) {
    StringSink sink(2);
    BitStreamFltWriter w(&sink);
    w.Write(0xABCDEF, 24);
    w.Write(0x1, 1);
    EXPECT_EQ(w.GetByteCount(), 0u);  // bytes leave the accumulator only when it is short of room
    // With 25 bits pending, eight more would make 33. The three whole bytes leave first, and the
    // single bit left over joins the new eight.
    w.Write(0x00, 8);
    EXPECT_EQ(w.GetByteCount(), 3u);
    w.Align();
    EXPECT_EQ(w.GetByteCount(), 5u);  // nine pending bits make two bytes
    w.WriteByte(0x7F);
    w.Flush();
    EXPECT_EQ(w.GetByteCount(), 6u);
    EXPECT_EQ(Hex(sink.m_out), "AB CD EF 80 00 7F");
    // The writer's Flush has to be passed on to the sink, not just empty the accumulator.
    EXPECT_GE(sink.m_flushes, 1);
}

TEST(BitStreamFltWriter, FullTargetFailsThroughTheWriter) {
    StringSink sink(1, 1);  // takes one byte, then has no room
    BitStreamFltWriter w(&sink);
    // This call sits outside EXPECT_THROW, so it must succeed: the 32 bits stay in the
    // accumulator, and the full sink is noticed only when Flush moves them out.
    w.Write(0xFFFFFFFFu, 32);
    EXPECT_THROW(w.Flush(), Common::Exception);
}

// The reader gives back what the writer packed, for mixed widths at every
// alignment, reading through small windows.
TEST(BitStreams, RandomWidthsRoundTrip) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<std::pair<UInt32, int>> values;
    StringSink sink(5);
    BitStreamFltWriter w(&sink);
    for (int i = 0; i < 3000; ++i) {
        const int width = 1 + static_cast<int>(rng() % 32);
        // Values are masked to their width because the writer drops higher bits, and an unmasked
        // value would not compare equal later. Width 32 is handled apart since shifting a 32-bit 1
        // by 32 is undefined.
        const UInt32 value = static_cast<UInt32>(rng()) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        values.emplace_back(value, width);
        w.Write(value, width);
    }
    w.Flush();
    ChunkSource source(sink.m_out, 3);
    BitStreamReader r(&source, 8);
    for (const auto& [value, width] : values) ASSERT_EQ(r.GetSample(width), value) << width;
    // Only the padding of the last byte is left.
    EXPECT_LT(r.GetPendingBitCount(), 8);
    // Get finds no further whole byte and returns -1, even if padding bits are still pending.
    EXPECT_EQ(r.Get(), -1);
}

// Reads at whatever width the reader has stored, so an earlier GetSample(n) decides how many bits
// this takes.
UInt32 Sample(BitStreamReader& r) { return r.GetSample(); }

TEST(BitStreamReader, FourBitSamplesThenTheEnd) {
    ChunkSource source(std::string("\xAB\xCD", 2), 1);
    BitStreamReader r(&source, 4);
    EXPECT_EQ(Sample(r), 0xAu);
    EXPECT_EQ(Sample(r), 0xBu);
    EXPECT_EQ(Sample(r), 0xCu);
    EXPECT_EQ(Sample(r), 0xDu);
    // Four samples of 4 bits used up both bytes, so the fifth has nothing to read.
    EXPECT_THROW(Sample(r), Common::Exception);
}

TEST(BitStreamReader, TwelveBitSampleThenFailureAfterTheLastBits) {
    ChunkSource source(std::string("\xAB\xCD", 2), 2);
    BitStreamReader r(&source, 12);
    EXPECT_EQ(Sample(r), 0xABCu);
    // 16 bits less the 12 just read.
    EXPECT_EQ(r.GetPendingBitCount(), 4);
    try {
        Sample(r);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "BitsPerSample per sample is not valid.");
        EXPECT_STREQ(e.GetConditionalExpression(), "false");
        EXPECT_STREQ(e.GetFunction(), "GetSample");
        // The reported position is compared literally, like the message, condition and function
        // name above, so all four are fixed by this test.
        EXPECT_EQ(e.GetLineNumber(), 109);
    }
    // The failed sample took the last bits: nothing is pending, and asking
    // again fails again.
    EXPECT_EQ(r.GetPendingBitCount(), 0);
    EXPECT_THROW(Sample(r), Common::Exception);
}

TEST(BitStreamReader, WidthArgumentBecomesTheStoredWidth) {
    ChunkSource source(std::string("\xB4\x0F\x12\x34", 4), 4);
    BitStreamReader r(&source, 8);
    // 1011 0100 0000 1111 in threes: 101 101 000 000 111, then one bit left.
    EXPECT_EQ(r.GetSample(3), 5u);
    EXPECT_EQ(r.GetBitsPerSample(), 3);
    EXPECT_EQ(Sample(r), 5u);
    EXPECT_EQ(Sample(r), 0u);
    EXPECT_EQ(Sample(r), 0u);
    EXPECT_EQ(Sample(r), 7u);
    // Takes the one bit left of the first two bytes, which puts the next read on a byte boundary.
    EXPECT_EQ(r.GetSample(1), 1u);
    EXPECT_EQ(r.GetSample(16), 0x1234u);  // big-endian
    // The width is still 16 from the call above, and no data is left.
    EXPECT_THROW(Sample(r), Common::Exception);
}

TEST(BitStreamReader, ClearedBitsRestartAtAByteBoundary) {
    ChunkSource source(std::string("\xF0\x0F", 2), 2);
    BitStreamReader r(&source, 2);
    EXPECT_EQ(Sample(r), 3u);
    // Drops the six bits left of F0. Without this call the next 8 bits would be 110000 followed by
    // 00, which is C0.
    r.ClearPendingBits();
    EXPECT_EQ(r.GetSample(8), 0x0Fu);
}

TEST(BitStreamReader, OddWidthsStayInsideTheData) {
    // Samples wider than 32 bits keep their low 32 bits; widths of 0 and
    // below read nothing.
    ChunkSource source(std::string("\x01\x02\x03\x04\x05\x80", 6), 6);
    BitStreamReader r(&source, 0);
    EXPECT_EQ(Sample(r), 0u);
    EXPECT_EQ(r.GetSample(-7), 0u);
    // Starts at the first byte, which shows that the two reads above consumed nothing. Of the 40
    // bits 01 02 03 04 05 the leading 01 falls off the top.
    EXPECT_EQ(r.GetSample(40), 0x02030405u);
    EXPECT_EQ(r.GetSample(1), 1u);
    // Seven bits of the last byte remain, too few for 32.
    EXPECT_THROW(r.GetSample(32), Common::Exception);
}

TEST(CountFilter, CountsWithoutKeepingOrGrowing) {
    CountFilter counter;
    EXPECT_STREQ(counter.GetName(), "CountFilter");
    FilterWriter w(&counter);
    std::string block(1000, 'x');
    for (int i = 0; i < 5; ++i) w.WriteBuffer(block.data(), block.size());
    w.Flush();
    EXPECT_EQ(counter.Count(), 5000u);
    EXPECT_EQ(counter.Tell(), 5000);
    // The buffer keeps its size although 5000 bytes went through it.
    EXPECT_EQ(counter.GetBufferSize(), 2048u);
    EXPECT_FALSE(counter.IsInputFilter());
    // Measuring an object is writing it once more: counts add up.
    w.WriteString("abc");
    // Commit must deliver the three new bytes to the counter just as Flush did for the blocks.
    w.Commit();
    EXPECT_EQ(counter.Count(), 5003u);
}

}  // namespace
}  // namespace kzr::Filters
