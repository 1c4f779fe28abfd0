/*
 * Checks the LZMA and Brotli decoders on whole, truncated, damaged and overlong input. Compressed
 * bytes, from the test encoders or built by hand, go into a Source, a decoder pulls from it, and
 * DecodeAll or a FilterReader drains the decoder. The two DecodeAll helpers build a fresh decoder
 * per call, so repeated decodes share no state except a CountingAllocator passed in to watch or
 * refuse LZMA's memory requests. The formats differ on damage: the LZMA tests expect or tolerate
 * Common::Exception, while the Brotli ones must finish without a throw.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Common/Allocators.h"
#include "Common/Exception.h"
#include "DecodeTestUtil.h"
#include "EncodeTestUtil.h"
#include "Filters/BrotliDecode.h"
#include "Filters/FilterLimits.h"
#include "Filters/LZMADecode.h"

namespace kzr::Filters {
namespace {

using testing::BrotliEncode;
using testing::LZMAEncode;
using testing::RandomBytes;
using testing::DecodeAll;
using testing::Source;

// ---------------------------------------------------------------------------
// LZMA

std::string LZMADecodeAll(const std::string& encoded, UInt64 window, UInt64 buf_size,
                          BasicAllocator* allocator = nullptr) {
    LZMADecode d(Source(encoded, window), buf_size, allocator);
    return DecodeAll(d);
}

// Counts what passes through it; fails every request when told to.
class CountingAllocator : public BasicAllocator {
public:
    void* DoAllocate(std::size_t size) override {
        // A refused request leaves both counters alone, so they describe granted memory only.
        if (m_fail) return nullptr;
        ++m_live;
        m_bytes += size;
        return std::malloc(size);
    }
    void DoDeallocate(void* address) override {
        --m_live;
        std::free(address);
    }
    bool m_fail = false;
    int m_live = 0;
    // A running total that deallocation never lowers; a test that wants a fresh count has to reset
    // it.
    std::size_t m_bytes = 0;
};

// Builds the five property bytes: `props`, then the dictionary size with its low byte first. A
// dictionary of 1 << 16 gives 00 00 01 00 after the props byte. That byte packs (pb * 5 + lp) * 9
// + lc, whose largest legal value is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first one out of
// range.
std::string Header(unsigned char props, UInt32 dictionary) {
    std::string h(1, static_cast<char>(props));
    for (int i = 0; i < 4; ++i) h += static_cast<char>(dictionary >> (8 * i));
    return h;
}

TEST(LZMADecode, RoundTripsWithAndWithoutEndMarker) {
    // Without the marker, nothing but the end of the input tells the decoder to stop, so both ways
    // of ending are covered.
    for (bool end_marker : {true, false}) {
        for (std::size_t n : {0, 1, 1000, 300000}) {
            const std::string data = RandomBytes(n, static_cast<UInt32>(n + 1), n > 1000 ? 3 : 256);
            const std::string encoded = LZMAEncode(data, end_marker);
            ASSERT_EQ(static_cast<unsigned char>(encoded[0]), 0x5D);
            for (UInt64 window : {1, 7, 4096})
                for (UInt64 buf_size : {1, 16384})
                    EXPECT_TRUE(LZMADecodeAll(encoded, window, buf_size) == data)
                        << n << " bytes, end marker " << end_marker << ", window " << window << ", buffer "
                        << buf_size;
        }
    }
}

TEST(LZMADecode, TooShortForTheProperties) {
    for (UInt64 window : {1, 4, 100}) {
        // Built outside the try block: the constructor has to succeed, and the error may come only
        // once data is pulled.
        LZMADecode d(Source(std::string(4, '\x5D'), window), 16384);
        try {
            DecodeAll(d);
            FAIL() << "four bytes hold no properties";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Not enough data to get lzma properties");
            EXPECT_STREQ(e.GetConditionalExpression(), "avail >= 5");
            EXPECT_STREQ(e.GetFunction(), "Process");
        }
    }
}

TEST(LZMADecode, DictionaryIsCappedAndComesFromTheAllocator) {
    const std::string data = RandomBytes(5000, 3, 4);
    std::string encoded = LZMAEncode(data, true);
    CountingAllocator allocator;
    {
        // The largest dictionary allowed is taken as asked.
        const std::string at_limit = Header(0x5D, kMaxLZMADictionarySize) + encoded.substr(LZMA_PROPS_SIZE);
        EXPECT_TRUE(LZMADecodeAll(at_limit, 4096, 16384, &allocator) == data);
        // At least, not exactly: whatever else the decoder requests is added to the same total.
        EXPECT_GE(allocator.m_bytes, kMaxLZMADictionarySize);
        // The decoder is gone when LZMADecodeAll returns, so every block it took must be back by
        // now.
        EXPECT_EQ(allocator.m_live, 0);
    }
    // Cleared so that the zero expected below covers the two oversized headers alone. It shows
    // that they are refused before any memory is requested, not after a failed attempt.
    allocator.m_bytes = 0;
    const std::string over = Header(0x5D, kMaxLZMADictionarySize + 1) + encoded.substr(LZMA_PROPS_SIZE);
    EXPECT_THROW(LZMADecodeAll(over, 4096, 16384, &allocator), Common::Exception);
    EXPECT_THROW(LZMADecodeAll(Header(0x5D, 0xFFFFFFFF), 4096, 16384, &allocator), Common::Exception);
    EXPECT_EQ(allocator.m_bytes, 0u);
    // lc, lp and pb beyond their ranges.
    EXPECT_THROW(LZMADecodeAll(Header(225, 1 << 16) + "\0\0\0\0\0", 4096, 16384), Common::Exception);
    // The allocator's failure is a BadAllocException.
    allocator.m_fail = true;
    // Uses the undamaged stream, so the allocator is the only possible cause of the exception.
    EXPECT_THROW(LZMADecodeAll(encoded, 4096, 16384, &allocator), Common::BadAllocException);
}

TEST(LZMADecode, DamagedAndTruncatedData) {
    const std::string data = RandomBytes(100000, 9, 3);
    const std::string encoded = LZMAEncode(data, true);
    // Cut short: a prefix of the data, then the end, quietly.
    for (std::size_t cut : {std::size_t{5}, std::size_t{6}, encoded.size() / 2, encoded.size() - 1}) {
        const std::string decoded = LZMADecodeAll(encoded.substr(0, cut), 7, 16384);
        // Equality is allowed because a cut near the end may cost only part of the end marker,
        // after all the data has come out.
        EXPECT_LE(decoded.size(), data.size());
        EXPECT_TRUE(data.compare(0, decoded.size(), decoded) == 0) << "cut at " << cut;
    }
    // A range coder that does not start with a zero byte is damage.
    try {
        LZMADecodeAll(Header(0x5D, 1 << 16) + std::string(20, '\xFF'), 7, 16384);
        FAIL() << "damaged data must throw";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "error in lzma decoding process");
        EXPECT_STREQ(e.GetConditionalExpression(), "res == SZ_OK");
    }
    // Garbage after valid properties either decodes to something or throws.
    for (UInt32 seed = 1; seed <= 50; ++seed) {
        try {
            // The zero byte gets the range coder past its first check, so the random bytes reach
            // the decoding proper. Any exception other than Common::Exception still fails the
            // test.
            LZMADecodeAll(Header(0x5D, 1 << 16) + '\0' + RandomBytes(2000, seed), 64, 16384);
        } catch (const Common::Exception&) {
        }
    }
}

TEST(LZMADecode, StopsAtTheEndMarker) {
    LZMADecode d(Source(LZMAEncode("hello", true) + "rest", 3), 16384);
    EXPECT_EQ(DecodeAll(d), "hello");
    // Reads on from the decoder's own source. "rest" comes back whole only if the decoder consumed
    // nothing beyond the marker, even where a source window holds bytes of both.
    EXPECT_EQ(DecodeAll(*d.GetAttachedFilter()), "rest");
}

TEST(LZMADecode, LargeOutputStreams) {
    // 8 MB from a few kilobytes, handed out buffer by buffer.
    const std::string encoded = LZMAEncode(std::string(8 << 20, 'z'), true, 1 << 20);
    EXPECT_LT(encoded.size(), 10000u);
    LZMADecode d(Source(encoded, 4096), 16384);
    FilterReader reader(&d);
    UInt64 total = 0;
    bool all_z = true;
    for (UInt64 n; (n = reader.NextBuffer()) != 0;) {
        EXPECT_LE(n, 16384u);
        // Must be no smaller than the buffer size given to the decoder, since a whole buffer is
        // read into it at once.
        unsigned char block[16384];
        reader.Read(block, n);
        all_z &= std::string(reinterpret_cast<char*>(block), n) == std::string(n, 'z');
        total += n;
    }
    // 8388608 bytes, which takes at least 512 buffers of 16384.
    EXPECT_EQ(total, UInt64{8} << 20);
    EXPECT_TRUE(all_z);
}

// ---------------------------------------------------------------------------
// Brotli

std::string BrotliDecodeAll(const std::string& encoded, UInt64 window, UInt64 buf_size) {
    BrotliDecode d(Source(encoded, window), buf_size);
    return DecodeAll(d);
}

TEST(BrotliDecode, RoundTrips) {
    for (std::size_t n : {0, 1, 1000, 300000}) {
        const std::string data = RandomBytes(n, static_cast<UInt32>(n + 5), n > 1000 ? 3 : 256);
        const std::string encoded = BrotliEncode(data);
        for (UInt64 window : {1, 7, 4096})
            for (UInt64 buf_size : {1, 65536})
                EXPECT_TRUE(BrotliDecodeAll(encoded, window, buf_size) == data)
                    << n << " bytes, window " << window << ", buffer " << buf_size;
    }
    EXPECT_EQ(BrotliDecodeAll("", 7, 65536), "");
}

TEST(BrotliDecode, DamagedAndTruncatedData) {
    const std::string data = RandomBytes(100000, 4, 3);
    const std::string encoded = BrotliEncode(data);
    for (std::size_t cut : {std::size_t{1}, encoded.size() / 2, encoded.size() - 1}) {
        const std::string decoded = BrotliDecodeAll(encoded.substr(0, cut), 7, 65536);
        // Strictly less, unlike the LZMA test: even one missing byte at the end must cost some
        // output.
        EXPECT_LT(decoded.size(), data.size());
        EXPECT_TRUE(data.compare(0, decoded.size(), decoded) == 0) << "cut at " << cut;
    }
    for (UInt32 seed = 1; seed <= 50; ++seed) {
        std::string damaged = encoded;
        // The seed is never zero, so the XOR always changes the byte. Seed 2, for example, flips
        // one bit of byte 74 when the stream is longer than that.
        damaged[seed * 37 % damaged.size()] ^= static_cast<char>(seed);
        // The output is ignored; the decoder just has to come to an end without throwing.
        BrotliDecodeAll(damaged, 64, 65536);
        BrotliDecodeAll(RandomBytes(2000, seed), 64, 65536);
    }
}

TEST(BrotliDecode, GarbageAfterTheStreamIsLeftInTheSource) {
    BrotliDecode d(Source(BrotliEncode("hello") + "rest", 3), 65536);
    EXPECT_EQ(DecodeAll(d), "hello");
    EXPECT_EQ(DecodeAll(*d.GetAttachedFilter()), "rest");
}

}  // namespace
}  // namespace kzr::Filters
