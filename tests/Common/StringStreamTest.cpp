/*
 * Exercises the text streams: a buffer with N inline bytes that moves to the heap, and a sink over
 * std::string, both used through one interface. The rule behind most checks is that the text is
 * followed by a zero byte and the unused room behind it stays zero, which lets Grow() hand out
 * zeroed bytes and c_str() work at any time. An allocation spy counts heap requests and makes them
 * fail on demand, to show when a block is taken and that a failed growth changes nothing. Lengths
 * are 32-bit, so very large counts wrap, and the tests fix what happens then.
 */
#include "Common/StringStream.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Common/AllocSpy.h"
#include "Common/Exception.h"

namespace kzr {
namespace {

using testing::ScopedAllocSpy;

// Checks the bytes from the current size up to the capacity. Growth reuses this room, so anything
// left there by a shrink or a clear would show up in later text.
template <UInt32 N>
bool ZeroTail(const FlexStringStream<N>& s) {
    const auto& bytes = s.GetBytes();
    for (UInt32 i = bytes.size(); i < bytes.capacity(); ++i)
        if (bytes.data()[i] != 0) return false;
    return true;
}

// Every inline size in use behaves the same but for where it leaves the
// object and how large its first heap block is.
template <class T>
class FlexStringStreamSizes : public ::testing::Test {};
// Typed tests accept types, not numbers, so each inline size is wrapped in one and read back
// through TypeParam::value.
template <UInt32 N>
using Size = std::integral_constant<UInt32, N>;
using InlineSizes = ::testing::Types<Size<0>, Size<8>, Size<16>, Size<32>, Size<64>, Size<128>,
                                     Size<256>, Size<512>>;
TYPED_TEST_SUITE(FlexStringStreamSizes, InlineSizes);

TYPED_TEST(FlexStringStreamSizes, GrowsLikeItsModelAndKeepsZerosBehind) {
    constexpr UInt32 N = TypeParam::value;
    FlexStringStream<N> s;
    std::string model;
    // For N = 0 there is no inline room, and N - 1 would wrap to the largest 32-bit value.
    if (N > 0) {
        s.Write(std::string(N - 1, 'a'));
        model.append(N - 1, 'a');
        EXPECT_FALSE(s.GetBytes().HasHeapBlock()) << "the zero byte still fits inline";
    }
    s.Write("b");  // the text reaches N bytes: it needs N + 1
    model += 'b';
    EXPECT_TRUE(s.GetBytes().HasHeapBlock());
    // The first heap block is twice the inline size, 16 bytes for N = 8, and 128 bytes where there
    // is no inline size to double.
    EXPECT_EQ(s.GetBytes().capacity(), N == 0 ? 128u : 2 * N);
    // The chunks add 1955 bytes and the shrinks remove 200, so even N = 512 outgrows its first
    // heap block of 1024 bytes.
    for (int i = 0; i < 300; ++i) {
        const std::string chunk = std::to_string(i * 7919);
        s.Write(chunk);
        model += chunk;
        if (i % 3 == 0) {
            s.Shrink(2);
            // This cannot go below zero: in the tightest case, N = 0 and i = 0, the model is "b0"
            // and shrinks to exactly nothing.
            model.resize(model.size() - 2);
        }
    }
    EXPECT_EQ(s.GetStringRef().ToString(), model);
    EXPECT_STREQ(s.c_str(), model.c_str());
    EXPECT_TRUE(ZeroTail(s));
    s.Clear();
    EXPECT_TRUE(s.GetStringRef().empty());
    EXPECT_TRUE(ZeroTail(s));
}

TYPED_TEST(FlexStringStreamSizes, ReportsSizesBeyondTheLargestBlockAndKeepsTheText) {
    constexpr UInt32 N = TypeParam::value;
    FlexStringStream<N> s;
    s.Write("kept");
    // Created after the first write, so the block that N = 0 needs for "kept" is not counted.
    ScopedAllocSpy spy;
    try {
        s.Extend(0xFFFFF000u - 4);  // with the zero byte, one past the largest block
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        if (N == 0) {
            EXPECT_STREQ(e.GetTypeName(), "StorageCapacityException");
            EXPECT_STREQ(e.GetMessage(), "required buffer exceeds maximum size");
        } else {
            EXPECT_STREQ(e.GetTypeName(), "BadAllocException");
            EXPECT_STREQ(e.GetConditionalExpression(),
                         "new_size is over the maximum capacity of AlignedBuffer.");
            EXPECT_EQ(e.GetCode(), -4095);
        }
    }
    // The size is rejected before the allocator is asked.
    EXPECT_EQ(spy.Calls(), 0);
    // The next size is permitted and would request almost 4 GiB, so the spy refuses it. The text
    // of 4 bytes, the extension and the zero byte add up to exactly 0xFFFFF000, and the request is
    // 16 bytes larger.
    spy.FailFromNow();
    EXPECT_THROW(s.Extend(0xFFFFF000u - 5), Common::BadAllocException);  // allowed, refused
    EXPECT_EQ(spy.LastBytes(), std::size_t{0xFFFFF010u});
    EXPECT_EQ(s.GetStringRef().ToString(), "kept");
    EXPECT_TRUE(ZeroTail(s));
}

TEST(FlexStringStream, ExtendByZeroPointsAtTheTerminatingZero) {
    FlexStringStream<16> s;
    s.Write("abc");
    const char* end = s.Extend(0);
    EXPECT_EQ(end, s.GetStringRef().data() + 3);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(s.size(), 3u);

    ScopedAllocSpy spy;
    FlexStringStream<0> h;
    const StringRef fresh = h.GetStringRef();
    EXPECT_EQ(fresh.data(), nullptr);
    EXPECT_EQ(fresh.size(), 0u);
    const char* first = h.Extend(0);  // the first block comes even for nothing
    EXPECT_EQ(spy.Calls(), 1);
    EXPECT_EQ(h.GetBytes().capacity(), 128u);
    EXPECT_EQ(first, h.GetStringRef().data());
    EXPECT_EQ(*first, '\0');

    FlexStringStream<0> h2;
    h2.Shrink(0);  // Shrink(0) makes room for the zero byte too
    EXPECT_EQ(h2.GetBytes().capacity(), 128u);
    EXPECT_STREQ(h2.c_str(), "");
}

TEST(FlexStringStream, GrowReturnsZeroBytes) {
    FlexStringStream<8> s;
    char* p = s.Grow(5);
    // Fills exactly the five bytes granted, so the zero byte behind them survives.
    std::memcpy(p, "12345", 5);
    s.Shrink(5);
    p = s.Grow(20);  // the bytes given back earlier read as zero again
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p[i], '\0') << i;
    EXPECT_EQ(p, s.GetStringRef().data());
}

TEST(FlexStringStream, ShrinkBeyondTheLengthEmptiesAndZeroes) {
    FlexStringStream<32> s;
    s.Write("some text");
    // The pointer stays usable after the shrink because the nine bytes fit inline and nothing
    // moves.
    const char* data = s.GetStringRef().data();
    s.Shrink(100);
    EXPECT_EQ(s.size(), 0u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(data[i], '\0') << i;
}

TEST(FlexStringStream, AWrappingCountShortensAndReturnsTheOldEnd) {
    FlexStringStream<16> s;
    s.Write("abcdef");
    const char* old_end = s.GetStringRef().data() + 6;
    // The 32-bit sum 6 + 0xFFFFFFFE wraps to 4, so the text loses two bytes. The pointer returned
    // is the end before the call, and the bytes given up are zeroed as in Shrink().
    EXPECT_EQ(s.Extend(static_cast<UInt32>(-2)), old_end);
    EXPECT_EQ(s.GetStringRef().ToString(), "abcd");
    EXPECT_TRUE(ZeroTail(s));
    EXPECT_EQ(s.Grow(static_cast<UInt32>(-4)), old_end - 2);
    EXPECT_EQ(s.size(), 0u);
}

TEST(FlexStringStream, ClearKeepsTheHeapBlock) {
    FlexStringStream<16> s;
    s.Write("a text long enough for the heap");
    const UInt32 cap = s.GetBytes().capacity();
    ScopedAllocSpy spy;
    s.Clear();
    EXPECT_TRUE(ZeroTail(s));
    // With the zero byte this fills the kept block exactly, so no request is made. One byte more
    // forces the next block.
    s.Extend(cap - 1);
    EXPECT_EQ(spy.Calls(), 0);
    s.Extend(1);
    EXPECT_EQ(spy.Calls(), 1);
}

TEST(FlexStringStream, FailedGrowthKeepsContentsAndLength) {
    FlexStringStream<8> s;
    // Seven bytes and the zero byte fill the inline room, so the next byte needs the heap, which
    // the spy denies.
    s.Write("1234567");
    ScopedAllocSpy spy;
    spy.FailFromNow();
    EXPECT_THROW(s.Extend(1), Common::BadAllocException);
    EXPECT_EQ(s.GetStringRef().ToString(), "1234567");
    spy.Succeed();
    s.Write("8");
    EXPECT_STREQ(s.c_str(), "12345678");
}

TEST(FlexStringStream, WritesSubrangesOfItself) {
    FlexStringStream<16> s;
    s.Write("0123456789");
    // The source lies in the buffer being grown, so its bytes must survive the move to a new
    // block. Ten bytes doubled six times make 640.
    for (int i = 0; i < 6; ++i) s.Write(s.GetStringRef());  // grows past inline and doubles
    EXPECT_EQ(s.size(), 640u);
    s.Write(s.GetStringRef().SubStr(3, 4));
    // The last four digits before the write are "6789", and positions 3 to 6 of the text add
    // "3456".
    EXPECT_EQ(s.GetStringRef().SubStr(636).ToString(), "67893456");

    FlexStringStream<16> copy(s);
    // Clearing the source shows that the copy has its own bytes.
    s.Clear();
    EXPECT_EQ(copy.size(), 644u);
    EXPECT_TRUE(ZeroTail(copy));
}

// Counts the calls a writer makes through the interface.
class CountingStream final : public iStringStream {
public:
    char* Grow(UInt32 n) override { return m_inner.Grow(n); }
    void Shrink(UInt32 n) override { m_inner.Shrink(n); }
    StringRef GetStringRef() const override { return m_inner.GetStringRef(); }
    void Clear() override { m_inner.Clear(); }
    // Write() reaches the sink through this call, so counting here shows whether a write touched
    // the buffer at all.
    char* Extend(UInt32 n) override {
        ++extends;
        return m_inner.Extend(n);
    }
    int extends = 0;

private:
    StdStringStream m_inner;
};

TEST(iStringStream, WriteOfAnEmptyTextDoesNotExtend) {
    CountingStream s;
    s.Write(StringRef());
    s.Write("");
    // This matters because Extend(0) is not free: on a stream without inline room it takes the
    // first block.
    EXPECT_EQ(s.extends, 0);
    s.Write("x");
    EXPECT_EQ(s.extends, 1);
    EXPECT_EQ(s.GetStringRef().ToString(), "x");
}

// The text goes from "key=" to "key=abc", "key=ab", then two zero bytes more, the first of which
// becomes '!', and ends as "key=ab!". Clear() comes first since a sink may arrive with text in it.
void WriteThroughTheInterface(iStringStream& out) {
    out.Clear();
    out.Write("key=");
    std::memcpy(out.Extend(3), "abc", 3);
    out.Shrink(1);
    char* zeros = out.Grow(2);
    EXPECT_EQ(zeros[0], '\0');
    EXPECT_EQ(zeros[1], '\0');
    zeros[0] = '!';
    out.Shrink(1);
}

TEST(iStringStream, BothSinksAgree) {
    StdStringStream std_stream("old");
    FlexStringStream<8> flex;
    WriteThroughTheInterface(std_stream);
    WriteThroughTheInterface(flex);
    EXPECT_EQ(std_stream.GetString(), "key=ab!");
    EXPECT_EQ(flex.GetStringRef(), StringRef("key=ab!"));
    const char* old_end = std_stream.GetStringRef().end();
    EXPECT_EQ(std_stream.Extend(static_cast<UInt32>(-1)), old_end);  // wraps: shortens by one
    EXPECT_EQ(std_stream.GetString(), "key=ab");
    // A count above the length of 6 empties the text, as it does in the inline stream.
    std_stream.Shrink(50);
    EXPECT_TRUE(std_stream.GetString().empty());
}

}  // namespace
}  // namespace kzr
