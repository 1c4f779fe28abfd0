// LZMAEncode writes what LZMADecode reads: the property header, then the
// data with an end marker, whatever the piece sizes and windows.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "DecodeTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/LZMADecode.h"
#include "Filters/LZMAEncode.h"

namespace kzr::Filters {
namespace {

using testing::RandomBytes;
using testing::DecodeAll;
using testing::Source;
using testing::StringSink;

// Writes `data` in pieces of `piece` bytes through an encoder whose own
// buffer and sink window are given, then flushes.
std::string Encode(const std::string& data, int level, UInt64 buf_size, UInt64 sink_window, std::size_t piece) {
    auto sink = std::make_unique<StringSink>(sink_window);
    StringSink* out = sink.get();
    LZMAEncode e(std::move(sink), level, buf_size);
    FilterWriter w(&e);
    for (std::size_t at = 0; at < data.size(); at += piece)
        w.WriteBuffer(data.data() + at, std::min(piece, data.size() - at));
    w.Flush();
    EXPECT_EQ(out->m_flushes, 1);
    return out->m_out;
}

std::string Decode(const std::string& encoded, UInt64 window = 4096) {
    LZMADecode d(Source(encoded, window), 4096);
    return DecodeAll(d);
}

UInt32 Dictionary(const std::string& encoded) {
    UInt32 d = 0;
    for (int i = 4; i >= 1; --i) d = d << 8 | static_cast<unsigned char>(encoded[i]);
    return d;
}

TEST(LZMAEncode, RoundTripsThroughTheDecoder) {
    const struct {
        const char* what;
        std::string data;
        int level;
        UInt64 buf_size, sink_window;
        std::size_t piece;
    } cases[] = {
        {"nothing", "", 5, 16384, 4096, 1},
        {"one byte", "x", 5, 16384, 4096, 1},
        {"text, one-byte writes into a tiny buffer", std::string(3000, 'a') + "tail", 5, 7, 4096, 1},
        {"random bytes, sink windows of 3 bytes", RandomBytes(50000, 11), 1, 4096, 3, 999},
        {"repeats across many encoder buffers", RandomBytes(300000, 5, 4), 9, 1000, 65536, 70000},
        {"level 0", RandomBytes(20000, 9, 16), 0, 16384, 4096, 20000},
    };
    for (const auto& c : cases) {
        const std::string encoded = Encode(c.data, c.level, c.buf_size, c.sink_window, c.piece);
        ASSERT_GE(encoded.size(), 5u) << c.what;
        EXPECT_EQ(Decode(encoded), c.data) << c.what;
        EXPECT_EQ(Decode(encoded, 1), c.data) << c.what;
        // The end marker closes the data: a byte appended after it is not read.
        EXPECT_EQ(Decode(encoded + "!"), c.data) << c.what;
    }
}

TEST(LZMAEncode, CompressesAndKeepsTheDictionaryNearTheDataSize) {
    const std::string text = RandomBytes(200000, 3, 8);
    const std::string encoded = Encode(text, 9, 16384, 4096, text.size());
    EXPECT_LT(encoded.size(), text.size() / 2);
    // Level 9 asks for 64 MiB; 200000 bytes need a dictionary of 256 KiB.
    EXPECT_EQ(Dictionary(encoded), 256u * 1024);
    EXPECT_EQ(Dictionary(Encode("tiny", 9, 16384, 4096, 4)), 64u * 1024);
}

TEST(LZMAEncode, NamesAndLevels) {
    const struct {
        int given, taken;
    } cases[] = {{-3, 0}, {0, 0}, {5, 5}, {9, 9}, {12, 9}};
    for (const auto& c : cases) EXPECT_EQ(LZMAEncode(nullptr, c.given).GetLevel(), c.taken) << c.given;
    LZMAEncode e(nullptr);
    EXPECT_STREQ(e.GetName(), "LZMAEncode");
    // The name a stream's /Filter gets, which the stream decoder maps back.
    EXPECT_STREQ(e.GetDecodeName(), "_kzrLZMA");
}

TEST(LZMAEncode, ASecondFlushDoesNothingAndLaterWritesAreRefused) {
    auto sink = std::make_unique<StringSink>(4096);
    StringSink* out = sink.get();
    LZMAEncode e(std::move(sink));
    FilterWriter w(&e);
    w.WriteString("abc");
    w.Flush();
    const std::string first = out->m_out;
    EXPECT_EQ(Decode(first), "abc");
    e.Flush();
    EXPECT_EQ(out->m_out, first);
    EXPECT_EQ(out->m_flushes, 1);
    EXPECT_THROW(w.WriteUChar('x'), Common::Exception);
}

TEST(LZMAEncode, FailuresOfTheSinkReachTheCaller) {
    // A sink that takes only 10 bytes: the failure inside the encoder's
    // output callback comes out of Flush as our report.
    const struct {
        const char* what;
        UInt64 limit;
        FilterPtr (*make)(UInt64);
    } cases[] = {
        {"full sink", 10, [](UInt64 limit) -> FilterPtr { return std::make_unique<StringSink>(4, limit); }},
        {"no sink", 0, [](UInt64) -> FilterPtr { return nullptr; }},
    };
    for (const auto& c : cases) {
        LZMAEncode e(c.make(c.limit));
        FilterWriter w(&e);
        const std::string data = RandomBytes(5000, 1);
        w.WriteBuffer(data.data(), data.size());
        EXPECT_THROW(w.Flush(), Common::Exception) << c.what;
        // The stream cannot be continued.
        EXPECT_NO_THROW(e.Flush()) << c.what;
        EXPECT_THROW(w.WriteUChar('x'), Common::Exception) << c.what;
    }
}

}  // namespace
}  // namespace kzr::Filters
