/*
 * Tests the ASCII85, ASCIIHex and run-length decoders and the Base64 encoder. Decoders pull from a
 * Source and are run with several window and buffer sizes, against literal tables or the output of
 * small encoders written here. The Base64 encoder works the other way: a FilterWriter pushes bytes
 * through it into a StringSink, and the text is compared with what FilterWriter::WriteBase64
 * gives. Output is read only after a flush, because that is what completes the last group.
 */
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "DecodeTestUtil.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/Base64Encode.h"
#include "Filters/FilterWriter.h"
#include "Filters/RunLengthDecode.h"

namespace kzr::Filters {
namespace {

using testing::Bytes;
using testing::ChunkSource;
using testing::RandomBytes;
using testing::DecodeAll;
using testing::Source;
using testing::StringSink;

struct TextCase {
    const char* what;
    // A std::string can hold NUL bytes, but a literal containing one must be passed with its
    // length or it is cut there.
    std::string input;
    std::string expected;
};

template <class Decoder>
std::string Decode(const std::string& input, UInt64 window, UInt64 buf_size) {
    Decoder d(Source(input, window), buf_size);
    return DecodeAll(d);
}

// Every decoder must give the same bytes whatever the source's windows and
// its own buffer: groups and runs straddle both.
template <class Decoder>
void ExpectDecodes(const TextCase& c) {
    SCOPED_TRACE(c.what);
    // Nine combinations, each with a new source and decoder, since decoding uses them up. A size
    // of 1 splits every group and run.
    for (UInt64 window : {1, 3, 1000})
        for (UInt64 buf_size : {1, 2, 256}) EXPECT_EQ(Decode<Decoder>(c.input, window, buf_size), c.expected);
}

// The bytes of the source left after the decoder has ended and been flushed.
template <class Decoder>
std::string LeftInSource(const std::string& input) {
    // The small window puts the end marker inside a window: in "9jqo~>rest" it ends at byte 6,
    // halfway through the second four bytes, so the unread half must not be lost.
    Decoder d(Source(input, 4), 256);
    DecodeAll(d);
    d.Flush();
    return DecodeAll(*d.GetAttachedFilter());
}

// ---------------------------------------------------------------------------
// ASCII85

std::string ASCII85Encode(const std::string& data) {
    // Each four bytes form one big-endian number written as five base-85 digits: "Man " is
    // 0x4D616E20 and gives "9jqo^".
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, data.size() - i);
        UInt32 v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0u);
        // Only a full group may become z, because z stands for four bytes. Two trailing zero bytes
        // are written as "!!!" instead.
        if (n == 4 && v == 0) {
            out += 'z';
        } else {
            char digits[5];
            // The remainder gives the lowest digit first, so the array is filled from its end.
            for (int k = 4; k >= 0; --k) {
                digits[k] = static_cast<char>('!' + v % 85);
                v /= 85;
            }
            // A final group of n bytes was padded with zeros and keeps n + 1 digits: "M" gives
            // "9`".
            out.append(digits, n + 1);
        }
        // Breaks the line after every seventh group (i = 24, 52, ...), so longer round trips also
        // cover white space between groups.
        if (i % 28 == 24) out += "\r\n";
    }
    return out + "~>";
}

TEST(ASCII85Decode, Groups) {
    // Groups are calculated modulo 2^32: "uuuuu" is 85^5 - 1 = 4437053124, which wraps to
    // 142085828 or 0x08780EC4. Inside a group z counts as digit 'z' - '!' = 89, one of the values
    // above the normal highest digit 84.
    const TextCase cases[] = {
        {"a whole group", "9jqo^~>", "Man "},
        {"a final group of four digits gives three bytes", "9jqo~>", "Man"},
        {"a final group of two digits gives one byte", "9`~>", "M"},
        {"a single final digit gives nothing", "9~>", ""},
        {"z is four zero bytes", "z~>", std::string(4, '\0')},
        {"white space anywhere is skipped", std::string(" 9j\tq\no\r^\f\0z ~>", 15), std::string("Man ") + std::string(4, '\0')},
        {"no end marker decodes the same", "9jqo^9jqo", "Man Man"},
        {"a wrong end marker decodes the same", "9jqo^9jqo~x", "Man Man"},
        {"the highest digits", "s8W-!~>", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"digits past s8W-! wrap", "uuuuu~>", Bytes({0x08, 0x78, 0x0E, 0xC4})},
        {"z inside a group is a digit", "!!!!z~>", Bytes({0, 0, 0, 89})},
        {"empty", "", ""},
    };
    for (const auto& c : cases) ExpectDecodes<ASCII85Decode>(c);
}

TEST(ASCII85Decode, EncodedRandomDataRoundTrips) {
    // The sizes cover each length of final group and lie on both sides of the 256-byte buffer.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 255, 256, 257, 1001}) {
        const std::string data = RandomBytes(n, static_cast<UInt32>(n + 1), n % 2 ? 256 : 2);
        ExpectDecodes<ASCII85Decode>({"random", ASCII85Encode(data), data});
    }
}

TEST(ASCII85Decode, StopsAfterTheEndMarker) {
    EXPECT_EQ(LeftInSource<ASCII85Decode>("9jqo^~>rest"), "rest");
    // Here the marker follows a partial group, so the decoder has to finish three bytes and still
    // stop right behind the '>'.
    EXPECT_EQ(LeftInSource<ASCII85Decode>("9jqo~>rest"), "rest");
}

TEST(ASCII85Decode, InputIterator) {
    // A decoder without a source still gives an iterator, which yields no bytes.
    ASCII85Decode none(nullptr, 16);
    FilterPtr empty = none.CreateInputIterator();
    EXPECT_EQ(DecodeAll(*empty), "");
    // A source without iterators cannot give one.
    ASCII85Decode d(Source("9jqo^~>"), 16);
    EXPECT_THROW(d.CreateInputIterator(), Common::Exception);
}

// ---------------------------------------------------------------------------
// ASCIIHex

TEST(ASCIIHexDecode, Digits) {
    // In the NUL case the literal is split because "\042" would be read as one octal escape. In
    // "4G41" the pending 4 is completed with a zero half, giving 0x40, and the 41 behind the G is
    // not decoded.
    const TextCase cases[] = {
        {"with the end marker", "48656C6C6F>", "Hello"},
        {"lower case, spaces, no end marker", "48 65 6c 6c 6f", "Hello"},
        {"an odd last digit is a high half", "ABC>", Bytes({0xAB, 0xC0})},
        {"a non-digit ends the data", "4G41", Bytes({0x40})},
        {"NUL is not white space", std::string("41\0" "42", 5), "A"},
        {"BS to CR and SP are skipped", "4\b1\t4\n2\v4\f3\r 44", "ABCD"},
        {"bytes after the end marker are not decoded", "41>42", "A"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) ExpectDecodes<ASCIIHexDecode>(c);
    EXPECT_EQ(LeftInSource<ASCIIHexDecode>("41>rest"), "rest");
}

TEST(ASCIIHexDecode, HexOfRandomDataRoundTrips) {
    for (std::size_t n : {0, 1, 255, 1000}) {
        const std::string data = RandomBytes(n, static_cast<UInt32>(n + 7));
        StringSink sink(64);
        FilterWriter w(&sink);
        w.WriteHex(data.data(), data.size());
        w.Flush();
        // WriteHex adds no end marker, so it is appended here.
        ExpectDecodes<ASCIIHexDecode>({"random", sink.m_out + ">", data});
    }
}

// ---------------------------------------------------------------------------
// RunLength

std::string RunLengthEncode(const std::string& data) {
    // Writes runs of 2 to 128 equal bytes as a length byte and the value, and everything else as
    // literal stretches of 1 to 128 bytes.
    std::string out;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t run = 1;
        while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
        if (run > 1) {
            // The decoder repeats 257 minus the length byte: four equal bytes give 253 (0xFD), and
            // the longest run of 128 gives 129 (0x81).
            out += static_cast<char>(257 - run);
            out += data[i];
            i += run;
            continue;
        }
        std::size_t literal = 1;
        // A literal stretch stops before the next pair of equal bytes, so that pair can start a
        // run: "ABBB" becomes 0, 'A', 254, 'B'. The first byte can't start a pair, because run was
        // 1.
        while (i + literal < data.size() && literal < 128 &&
               !(i + literal + 1 < data.size() && data[i + literal] == data[i + literal + 1]))
            ++literal;
        // Lengths 1 to 128 become 0 to 127, so neither this byte nor a run's can be mistaken for
        // the end mark 128.
        out += static_cast<char>(literal - 1);
        out.append(data, i, literal);
        i += literal;
    }
    return out + '\x80';
}

TEST(RunLengthDecode, Runs) {
    // In the cut-off case, length byte 5 promises six bytes but only two follow, so four are
    // filled in. A lone 0xFE asks for 257 - 254 = 3 repeats.
    const TextCase cases[] = {
        {"a copy run", Bytes({2, 'A', 'B', 'C'}), "ABC"},
        {"a repeat run", Bytes({0xFD, 'A'}), "AAAA"},
        {"the longest runs", Bytes({0x81, 'x', 127}) + std::string(128, 'y'), std::string(128, 'x') + std::string(128, 'y')},
        {"128 ends the data", Bytes({0, 'A', 0x80, 0, 'B'}), "A"},
        {"a cut-off copy run is filled with 255", Bytes({5, 'A', 'B'}), "AB" + std::string(4, '\xFF')},
        {"a repeat run without its byte repeats 255", Bytes({0xFE}), std::string(3, '\xFF')},
        {"empty", "", ""},
    };
    for (const auto& c : cases) ExpectDecodes<RunLengthDecode>(c);
    EXPECT_EQ(LeftInSource<RunLengthDecode>(Bytes({0, 'A', 0x80}) + "rest"), "rest");
}

TEST(RunLengthDecode, EncodedRandomDataRoundTrips) {
    for (std::size_t n : {0, 1, 2, 300, 5000}) {
        const std::string data = RandomBytes(n, static_cast<UInt32>(n + 3), n > 1000 ? 2 : 256);
        ExpectDecodes<RunLengthDecode>({"random", RunLengthEncode(data), data});
    }
    // Two bytes per 128 output bytes: the output streams through the buffer.
    std::string bomb;
    // 200000 input bytes expand to 100000 * 128 = 12800000, while the decoder's 256-byte buffer
    // holds just two runs.
    for (int i = 0; i < 100000; ++i) bomb += Bytes({0x81, 7});
    RunLengthDecode d(Source(bomb, 4096), 256);
    EXPECT_EQ(DecodeAll(d), std::string(12800000, '\x07'));
}

// ---------------------------------------------------------------------------
// Base64Encode

std::string Base64(const std::string& data, int line_length, UInt64 buf_size, std::size_t chunk) {
    Base64Encode e(std::make_unique<StringSink>(7), line_length, buf_size);
    // The unique_ptr has been moved into the encoder, so the sink is reached through it and may be
    // used only while e exists.
    auto* sink = static_cast<StringSink*>(e.GetAttachedFilter());
    FilterWriter w(&e);
    // chunk must not be zero or the loop would not advance. substr shortens the last piece when
    // the data runs out.
    for (std::size_t i = 0; i < data.size(); i += chunk) w.WriteBuffer(data.substr(i, chunk));
    w.Flush();
    return sink->m_out;
}

std::string StandardBase64(const std::string& data) {
    // The reference text comes from a single write of all the data and has no line breaks.
    StringSink sink(64);
    FilterWriter w(&sink);
    w.WriteBase64(data.data(), data.size());
    w.Flush();
    return sink.m_out;
}

TEST(Base64Encode, StandardText) {
    EXPECT_EQ(Base64("Man", -1, 256, 3), "TWFu");
    EXPECT_EQ(Base64("Ma", -1, 256, 3), "TWE=");
    EXPECT_EQ(Base64("M", -1, 256, 3), "TQ==");
    EXPECT_EQ(Base64("", -1, 256, 3), "");
    const std::string three_hundred = RandomBytes(300, 5);
    // 300 bytes are 100 groups of three, each giving four characters, with no padding.
    EXPECT_EQ(Base64(three_hundred, -1, 256, 300).size(), 400u);
    // Padding only at the end, whatever the buffer and the chunks written.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 300, 1001})
        for (UInt64 buf_size : {3, 4, 5, 256})
            for (std::size_t chunk : {1, 2, 7, 1000}) {
                // The seed leaves out the chunk size, so for a given length and buffer each
                // chunking encodes the same bytes.
                const std::string data = RandomBytes(n, static_cast<UInt32>(n * 31 + buf_size));
                EXPECT_EQ(Base64(data, -1, buf_size, chunk), StandardBase64(data))
                    << n << " bytes, buffer " << buf_size << ", chunks of " << chunk;
            }
}

TEST(Base64Encode, LineBreaks) {
    // Twelve bytes give 16 characters, two full lines of 8, and the last full line gets its break
    // too.
    EXPECT_EQ(Base64(std::string(12, '\0'), 8, 256, 12), "AAAAAAAA\nAAAAAAAA\n");
    for (UInt64 buf_size : {3, 4, 256}) {
        const std::string data = RandomBytes(500, static_cast<UInt32>(buf_size));
        const std::string text = Base64(data, 16, buf_size, 9);
        std::string joined;
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            // A break waits one group when a carried group ends a buffer.
            EXPECT_GE(nl - start, 16u);
            // The upper limit is the line length of 16 plus one four-character group.
            EXPECT_LE(nl - start, 20u);
            joined += text.substr(start, nl - start);
        }
        // Text behind the last break belongs to the data as well. With the breaks removed, the
        // result must equal the unbroken encoding.
        joined += text.substr(start);
        EXPECT_EQ(joined, StandardBase64(data));
    }
}

TEST(Base64Encode, BytesAfterFlushAreDropped) {
    Base64Encode e(std::make_unique<StringSink>(7), -1, 256);
    auto* sink = static_cast<StringSink*>(e.GetAttachedFilter());
    FilterWriter w(&e);
    w.WriteBuffer(StringRef("M"));
    w.Flush();
    // The first flush has already padded "M" to "TQ==". Encoding more would put padding in the
    // middle of the text, so these two bytes must leave the output unchanged.
    w.WriteBuffer(StringRef("an"));
    w.Flush();
    EXPECT_EQ(sink->m_out, "TQ==");
    // A buffer of two bytes can't hold one three-byte group, so the constructor throws. Three is
    // the smallest size used in the tests above.
    EXPECT_THROW(Base64Encode(std::make_unique<StringSink>(7), -1, 2), Common::Exception);
}

}  // namespace
}  // namespace kzr::Filters
