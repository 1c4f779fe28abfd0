#include "Filters/Flate.h"

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "EncodeTestUtil.h"
#include "TestFilters.h"
#include "Support/RandomBytes.h"

namespace kzr::Filters {
namespace {

using testing::ChunkSource;
using testing::ZlibCompress;
using testing::StringSink;

using support::RandomBytes;

// Compressible text with long repeats, so that deflate emits matches.
std::string TextBytes(std::size_t n, unsigned seed) {
    static const char* const kWords[] = {"stream ", "endobj\n", "0 0 612 792 re f\n", "BT /F1 12 Tf ", "(Hello) Tj ET\n"};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n) s += kWords[gen() % 5];
    s.resize(n);
    return s;
}

// zlib's own inflate of everything it can decode (up to the end, the damage
// or the end of the input), the reference for the decoder.
std::string ZlibInflate(const std::string& data, bool raw = false) {
    z_stream zs{};
    EXPECT_EQ(raw ? inflateInit2(&zs, -15) : inflateInit(&zs), Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    unsigned char chunk[65536];
    int result;
    do {
        zs.next_out = chunk;
        zs.avail_out = sizeof chunk;
        result = inflate(&zs, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(chunk), sizeof chunk - zs.avail_out);
    } while (result == Z_OK && (zs.avail_out == 0 || zs.avail_in != 0));
    inflateEnd(&zs);
    return out;
}

// Everything the decoder delivers, read window by window.
std::string Drain(Filter& f) {
    std::string out;
    while (UInt64 n = f.Size()) {
        out.append(reinterpret_cast<const char*>(f.Begin()), n);
        f.Consume(n);
    }
    return out;
}

std::string Decode(const std::string& compressed, UInt64 in_window, UInt64 buf_size = 4096, bool raw = false) {
    FlateDecode d(std::make_unique<ChunkSource>(compressed, in_window), buf_size, raw);
    return Drain(d);
}

// Writes `data` through a FlateEncode in pieces of `piece` bytes and flushes.
std::string Encode(const std::string& data, int level, UInt64 buf_size, bool raw, UInt64 sink_window,
                   std::size_t piece) {
    auto sink = std::make_unique<StringSink>(sink_window);
    StringSink* out = sink.get();
    FlateEncode e(std::move(sink), level, buf_size, raw);
    FilterWriter w(&e);
    for (std::size_t at = 0; at < data.size(); at += piece)
        w.WriteBuffer(data.data() + at, std::min(piece, data.size() - at));
    w.Flush();
    return out->m_out;
}

struct RoundTripCase {
    const char* what;
    std::size_t size;
    bool text;
    int level;
    UInt64 enc_buf, sink_window, dec_window, dec_buf;
    bool raw;
};

class FlateRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FlateRoundTrip, DecodeOfEncodeIsTheIdentityAndTheBytesAreZlibs) {
    const RoundTripCase& c = GetParam();
    const std::string data = c.text ? TextBytes(c.size, 7) : RandomBytes(c.size, 11);
    const std::string compressed = Encode(data, c.level, c.enc_buf, c.raw, c.sink_window, 1000);
    // No logic of our own in between (stored blocks are cut where the sink's window ends).
    if (!c.raw && c.level != 0) {
        EXPECT_EQ(compressed, ZlibCompress(data, c.level));
    }
    EXPECT_EQ(ZlibInflate(compressed, c.raw), data);
    EXPECT_EQ(Decode(compressed, c.dec_window, c.dec_buf, c.raw), data);
}

INSTANTIATE_TEST_SUITE_P(
    Flate, FlateRoundTrip,
    ::testing::Values(
        RoundTripCase{"Empty", 0, false, -1, 4096, 4096, 4096, 4096, false},
        RoundTripCase{"EmptyRaw", 0, false, -1, 256, 4096, 4096, 4096, true},
        RoundTripCase{"OneByte", 1, false, 6, 4096, 4096, 4096, 4096, false},
        RoundTripCase{"RandomOverBufferEdges", 4097, false, -1, 4096, 4096, 4096, 4096, false},
        RoundTripCase{"RandomLargeStored", 300000, false, 0, 4096, 4096, 4096, 4096, false},
        RoundTripCase{"RandomTinyWindows", 20000, false, 9, 7, 1, 1, 5, false},
        RoundTripCase{"TextBest", 500000, true, 9, 4096, 4096, 4096, 4096, false},
        RoundTripCase{"TextTinyDecoderBuffer", 100000, true, -1, 4096, 64, 3, 1, false},
        RoundTripCase{"TextRawLikeZipEntries", 200000, true, -1, 256, 4096, 4096, 4096, true}),
    [](const ::testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.what); });

TEST(FlateDecode, EmptySourceEndsAtOnce) {
    auto src = std::make_unique<ChunkSource>("", 16);
    ChunkSource* s = src.get();
    FlateDecode d(std::move(src));
    EXPECT_EQ(d.Size(), 0u);
    EXPECT_EQ(d.Size(), 0u);  // ended: the source is not asked again
    EXPECT_EQ(s->m_process_calls, 1);
    EXPECT_STREQ(d.GetName(), "FlateDecode");
}

TEST(FlateDecode, EveryWindowButTheLastIsFull) {
    const std::string data = TextBytes(50000, 3);
    FlateDecode d(std::make_unique<ChunkSource>(ZlibCompress(data, 9), 1), 4096);
    std::string out;
    while (UInt64 n = d.Size()) {
        if (out.size() + n < data.size()) {
            EXPECT_EQ(n, 4096u) << "at " << out.size();
        }
        out.append(reinterpret_cast<const char*>(d.Begin()), n);
        d.Consume(n);
    }
    EXPECT_EQ(out, data);
}

TEST(FlateDecode, GarbageAfterTheEndIsNeverConsumed) {
    const std::string data = TextBytes(10000, 5);
    const std::string compressed = ZlibCompress(data, -1);
    auto src = std::make_unique<ChunkSource>(compressed + "endstream\nendobj garbage", 100);
    ChunkSource* s = src.get();
    FlateDecode d(std::move(src));
    EXPECT_EQ(Drain(d), data);
    EXPECT_EQ(s->Count(), compressed.size());
    FilterReader rest(s);
    EXPECT_EQ(rest.Get(), 'e');
}

// The first `cut` bytes of `data` compressed and ended by a full flush, so
// that the next byte starts a new block.
std::string ZlibPrefixToFullFlush(const std::string& data, std::size_t cut) {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, Z_DEFAULT_COMPRESSION), Z_OK);
    std::string out(compressBound(static_cast<uLong>(cut)) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(cut);
    zs.next_out = reinterpret_cast<Bytef*>(&out[0]);
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

struct DamageCase {
    const char* what;
    std::string (*make)(const std::string& data);
};

class FlateDamage : public ::testing::TestWithParam<DamageCase> {};

// Whatever zlib produced before it saw the damage, and no exception.
TEST_P(FlateDamage, KeepsWhatZlibDecodedBeforeTheDamage) {
    const std::string data = TextBytes(200000, 9) + RandomBytes(50000, 2);
    const std::string damaged = GetParam().make(data);
    const std::string expected = ZlibInflate(damaged);
    ASSERT_LE(expected.size(), data.size());
    EXPECT_EQ(expected, data.substr(0, expected.size()));
    for (UInt64 window : {1u, 333u, 1u << 20}) EXPECT_EQ(Decode(damaged, window), expected) << window;
}

INSTANTIATE_TEST_SUITE_P(
    Flate, FlateDamage,
    ::testing::Values(
        DamageCase{"CutInTheMiddle",
                   [](const std::string& d) {
                       const std::string c = ZlibCompress(d, -1);
                       return c.substr(0, c.size() / 2);
                   }},
        DamageCase{"CutBeforeTheChecksum",
                   [](const std::string& d) {
                       const std::string c = ZlibCompress(d, -1);
                       return c.substr(0, c.size() - 4);
                   }},
        DamageCase{"BadChecksum",
                   [](const std::string& d) {
                       std::string c = ZlibCompress(d, -1);
                       c[c.size() - 1] ^= 1;
                       return c;
                   }},
        DamageCase{"InvalidBlockTypeInTheMiddle",
                   [](const std::string& d) {
                       // A block header of type 3 (reserved) right after a full flush.
                       return ZlibPrefixToFullFlush(d, 123457) + std::string("\x07\xff\xff\xff", 4) +
                              std::string(1000, '\xff');
                   }},
        DamageCase{"DistanceTooFarBack",
                   [](const std::string&) {
                       // A fixed-Huffman block whose first code is a match: nothing lies behind it.
                       return std::string("\x78\x9c\x03\x02\x00\x00\x00\xff", 8) + std::string(100, '\0');
                   }}),
    [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.what); });

TEST(FlateDecode, WrongHeaderYieldsNothing) {
    EXPECT_EQ(Decode("not a zlib stream at all", 64), "");
    EXPECT_EQ(Decode(std::string("\x78\x9c", 2), 64), "");  // header only
}

TEST(FlateEncode, LevelsAreClampedAndTheNamesAreFlate) {
    const struct {
        int given, taken;
    } cases[] = {{12, 9}, {9, 9}, {0, 0}, {-5, -1}, {-1, -1}, {3, 3}};
    const std::string data = TextBytes(30000, 4);
    for (const auto& c : cases) {
        auto sink = std::make_unique<StringSink>(4096);
        StringSink* out = sink.get();
        FlateEncode e(std::move(sink), c.given);
        EXPECT_EQ(e.GetLevel(), c.taken) << c.given;
        FilterWriter w(&e);
        w.WriteBuffer(data.data(), data.size());
        w.Flush();
        EXPECT_EQ(out->m_out, ZlibCompress(data, c.taken)) << c.given;
    }
    FlateEncode e(nullptr);
    EXPECT_STREQ(e.GetName(), "FlateEncode");
    EXPECT_STREQ(e.GetDecodeName(), "FlateDecode");
}

TEST(FlateEncode, FlushOfNothingIsACompleteEmptyStreamAndASecondFlushDoesNothing) {
    const struct {
        bool raw;
        std::string bytes;
    } cases[] = {{false, std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)}, {true, std::string("\x03\x00", 2)}};
    for (const auto& c : cases) {
        auto sink = std::make_unique<StringSink>(4096);
        StringSink* out = sink.get();
        FlateEncode e(std::move(sink), -1, 4096, c.raw);
        e.Flush();
        EXPECT_EQ(out->m_out, c.bytes);
        EXPECT_EQ(out->m_flushes, 1);
        e.Flush();
        EXPECT_EQ(out->m_out, c.bytes);
        EXPECT_EQ(out->m_flushes, 1);
        FilterWriter w(&e);  // bytes written after the end are refused, not dropped
        EXPECT_THROW(w.WriteUChar('x'), Common::Exception);
    }
}

TEST(FlateEncode, ASinkWithoutRoomThrows) {
    const std::string data = RandomBytes(200000, 8);
    // Process: the encoder's buffer fills while the sink is full.
    {
        FlateEncode e(std::make_unique<StringSink>(16, 16), -1, 4096);
        FilterWriter w(&e);
        try {
            w.WriteBuffer(data.data(), data.size());
            FAIL() << "no exception";
        } catch (const Common::Exception& x) {
            EXPECT_STREQ(x.GetMessage(), "The attached stream is corrupt");
            EXPECT_STREQ(x.GetConditionalExpression(), "avail_out != 0");
            EXPECT_STREQ(x.GetFunction(), "Process");
        }
    }
    // Flush: the data fit in the encoder's buffer, the end does not fit the sink.
    {
        FlateEncode e(std::make_unique<StringSink>(4, 4), -1, 65536);
        FilterWriter w(&e);
        w.WriteBuffer(data.data(), 100);
        try {
            w.Flush();
            FAIL() << "no exception";
        } catch (const Common::Exception& x) {
            EXPECT_STREQ(x.GetMessage(), "The attached stream is corrupt");
            EXPECT_STREQ(x.GetFunction(), "Flush");
        }
    }
}

// Encoders reuse the memory of earlier ones in the thread: what an encoder
// writes must not depend on what the thread compressed before, whether
// those encoders finished, were abandoned halfway or failed, nor on the
// level and framing they had.
TEST(FlateEncode, OutputDoesNotDependOnEarlierEncoders) {
    const std::string small = "0.95 0.95 1 rg 0.5 0.5 249 21 re f* 0 0 0 RG 1 w /Tx BMC BT /F0 9 Tf ET EMC";
    const std::string noise = RandomBytes(200000, 7);
    std::string large;
    for (int i = 0; i < 3000; ++i) large += "q 1 0 0 1 " + std::to_string(i) + " 0 cm (abc) Tj Q\n";
    struct Input {
        const std::string* data;
        int level;
        bool raw;
    };
    const Input inputs[] = {{&small, -1, false}, {&small, 9, true}, {&large, -1, false}, {&large, 1, false}};
    // Each input first in a thread of its own: nothing was compressed there before.
    std::vector<std::string> fresh;
    for (const Input& in : inputs) {
        std::string out;
        std::thread([&] { out = Encode(*in.data, in.level, 4096, in.raw, 1000, 777); }).join();
        fresh.push_back(out);
    }
    // Then in one thread after other work: random and repeated data, an
    // encoder left halfway, one whose sink ran out, encoders alive together.
    for (int round = 0; round < 3; ++round) {
        (void)Encode(noise, 6, 4096, false, 1000, 4096);
        {
            FlateEncode halfway(std::make_unique<StringSink>(1000), -1, 4096);
            FilterWriter w(&halfway);
            w.WriteBuffer(noise.data(), 100000);
        }
        try {
            FlateEncode starved(std::make_unique<StringSink>(4, 4), -1, 256);
            FilterWriter w(&starved);
            w.WriteBuffer(large.data(), large.size());
            w.Flush();
        } catch (const Common::Exception&) {
        }
        FlateEncode alive(std::make_unique<StringSink>(1000), -1, 4096);
        FilterWriter w(&alive);
        w.WriteBuffer(large.data(), 5000);
        for (std::size_t i = 0; i < std::size(inputs); ++i) {
            const Input& in = inputs[i];
            EXPECT_EQ(Encode(*in.data, in.level, 4096, in.raw, 1000, 777), fresh[i]) << "input " << i << ", round "
                                                                                    << round;
        }
    }
    EXPECT_EQ(Decode(fresh[2], 333), large);
}

}  // namespace
}  // namespace kzr::Filters
