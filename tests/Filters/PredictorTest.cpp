/*
 * Checks the PNG and TIFF predictors on small rows worked out by hand, then the PNG encoder on
 * fixed output and against its own decoder, and last the refusal of absurd parameters. Decoders
 * pull from a source with a chosen window until they run dry; the encoder is pushed through a
 * writer into a string sink. Window, buffer and chunk sizes vary between runs because the result
 * must not depend on where the data is cut. An encoded PNG row is a tag byte followed by the row's
 * bytes, while a TIFF row has no tag.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "DecodeTestUtil.h"
#include "Filters/FilterWriter.h"
#include "Filters/Predictor.h"

namespace kzr::Filters {
namespace {

using testing::Bytes;
using testing::RandomBytes;
using testing::DecodeAll;
using testing::Source;
using testing::StringSink;

// The input is the encoded form and expected the decoded one. Both decoders use the type, so
// whether the input carries tag bytes depends on the test.
struct PredictorCase {
    const char* what;
    int columns, colors, bits;
    std::string input;
    std::string expected;
};

std::string PNGDecode(const PredictorCase& c, UInt64 window, UInt64 buf_size) {
    PNGPredictorDecode d(Source(c.input, window), c.columns, c.colors, c.bits, buf_size);
    return DecodeAll(d);
}

TEST(PNGPredictorDecode, RowFilters) {
    // Average on the first row gives 10, 10 + 10/2 = 15 and 10 + 15/2 = 17. In the wrapping case
    // (250 + 250) / 2 is 250; a sum cut to a byte first would be 244 and give 122. For the last
    // Paeth byte left is 15, up 20 and upper-left 10, so the estimate is 25; up is closest and 7 +
    // 20 = 27.
    const PredictorCase cases[] = {
        {"Sub with 3 colours adds the byte three places before", 2, 3, 8, Bytes({1, 1, 2, 3, 4, 5, 6}),
         Bytes({1, 2, 3, 5, 7, 9})},
        {"Up on the first row is the raw row", 3, 1, 8, Bytes({2, 7, 8, 9}), Bytes({7, 8, 9})},
        {"Paeth on the first row is Sub", 3, 1, 8, Bytes({4, 7, 1, 1}), Bytes({7, 8, 9})},
        {"Average on the first row adds half the left byte", 3, 1, 8, Bytes({3, 10, 10, 10}),
         Bytes({10, 15, 17})},
        {"Up adds the row above", 2, 1, 8, Bytes({0, 10, 200, 2, 5, 100}), Bytes({10, 200, 15, 44})},
        {"Average halves the sum before it wraps", 2, 1, 8, Bytes({0, 0, 250, 3, 250, 0}),
         Bytes({0, 250, 250, 250})},
        {"Paeth picks the closest of left, up and upper-left", 2, 1, 8, Bytes({0, 10, 20, 4, 5, 7}),
         Bytes({10, 20, 15, 27})},
        {"An unknown tag leaves the row unchanged", 3, 1, 8, Bytes({7, 1, 2, 3}), Bytes({1, 2, 3})},
        {"Sixteen-bit samples step two bytes", 2, 1, 16, Bytes({1, 1, 2, 3, 4}), Bytes({1, 2, 4, 6})},
        {"A short last row yields its own bytes", 10, 1, 8, Bytes({0, 1, 2, 3, 4, 5}), Bytes({1, 2, 3, 4, 5})},
        {"A missing tag byte ends the stream", 2, 1, 8, Bytes({0, 1, 2}), Bytes({1, 2})},
        {"Zero columns give an empty stream", 0, 1, 8, Bytes({0, 1, 2}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Windows of one byte and of many, and an output buffer smaller than a row.
        EXPECT_EQ(PNGDecode(c, 1, 256), c.expected);
        EXPECT_EQ(PNGDecode(c, 64, 3), c.expected);
    }
}

TEST(TIFFPredictorDecode, HorizontalDifferencing) {
    // Each sample adds the same colour of the pixel to its left, modulo the sample size. The 4-bit
    // samples 1, 2, 3 become 1, 3, 6, and the unused low half F comes out as 0. For 1-bit samples
    // 0x40 is 0, 1, 0, 0 and so on, whose running sums 0, 1, 1, 1 make 0x7F.
    const PredictorCase cases[] = {
        {"3 colours of 8 bits", 2, 3, 8, Bytes({10, 20, 30, 1, 2, 3}), Bytes({10, 20, 30, 11, 22, 33})},
        {"8-bit sums wrap", 2, 1, 8, Bytes({250, 10}), Bytes({250, 4})},
        {"sums restart with every row", 2, 1, 8, Bytes({5, 1, 7, 1}), Bytes({5, 6, 7, 8})},
        {"16-bit samples are big-endian", 2, 1, 16, Bytes({1, 2, 0, 3}), Bytes({1, 2, 1, 5})},
        {"16-bit sums wrap", 2, 1, 16, Bytes({0xFF, 0xFF, 0, 2}), Bytes({0xFF, 0xFF, 0, 1})},
        {"32-bit sums wrap", 2, 1, 32, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2}),
         Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1})},
        {"4-bit samples, the last byte's low half zero", 3, 1, 4, Bytes({0x12, 0x3F}), Bytes({0x13, 0x60})},
        {"1-bit samples", 8, 1, 1, Bytes({0x80, 0x40}), Bytes({0xFF, 0x7F})},
        {"2 colours of 2 bits", 3, 2, 2, Bytes({0x55, 0x50}), Bytes({0x5A, 0xF0})},
        {"a short last row yields its own bytes", 4, 1, 8, Bytes({1, 1, 1, 1, 9, 1}),
         Bytes({1, 2, 3, 4, 9, 10})},
        {"zero colours give an empty stream", 4, 0, 8, Bytes({1, 2}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A window of one byte splits every 16-bit and 32-bit sample, five cuts the 32-bit input
        // inside its second sample, and 64 holds each input whole.
        for (UInt64 window : {1, 5, 64}) {
            TIFFPredictorDecode d(Source(c.input, window), c.columns, c.colors, c.bits);
            EXPECT_EQ(DecodeAll(d), c.expected);
        }
    }
}

std::string PNGEncode(const std::string& data, int columns, int row_filter, int colors, int bits, UInt64 buf_size,
                      UInt64 write_chunk) {
    // The encoder owns the sink, so the pointer fetched below is good only while the encoder
    // lives. The result is copied out before both go.
    PNGPredictorEncode e(std::make_unique<StringSink>(5), columns, row_filter, colors, bits, buf_size);
    auto* sink = static_cast<StringSink*>(e.GetAttachedFilter());
    FilterWriter w(&e);
    // write_chunk must be above zero, or the loop would not advance.
    for (std::size_t i = 0; i < data.size(); i += write_chunk) w.WriteBuffer(data.substr(i, write_chunk));
    w.Flush();
    return sink->m_out;
}

TEST(PNGPredictorEncode, WritesWholeRowsOnly) {
    // Tag 2 is Up: the first row has nothing above it and stays 1, 2, 3, 4; the second stores 5 -
    // 1, 6 - 2, 7 - 3 and 8 - 4, all 4.
    const std::string up = Bytes({2, 1, 2, 3, 4, 2, 4, 4, 4, 4});
    EXPECT_EQ(PNGEncode(Bytes({1, 2, 3, 4, 5, 6, 7, 8}), 4, 2, 1, 8, 256, 8), up);
    // The two bytes short of a third row are never written.
    EXPECT_EQ(PNGEncode(Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 4, 2, 1, 8, 256, 10), up);
    // A buffer smaller than a row grows to one.
    EXPECT_EQ(PNGEncode(Bytes({1, 2, 3, 4, 5, 6, 7, 8}), 4, 2, 1, 8, 1, 3), up);
    EXPECT_EQ(PNGEncode("", 4, 2, 1, 8, 256, 1), "");
}

TEST(PNGPredictor, EncodeThenDecodeIsTheIdentity) {
    struct Shape {
        int columns, colors, bits;
    };
    // The shapes include rows that end inside a byte: 13 one-bit samples take 2 bytes with 3 bits
    // spare. The data is random there too, so the spare bits must survive the round trip.
    const Shape shapes[] = {{7, 1, 8}, {5, 3, 8}, {9, 4, 16}, {13, 1, 1}, {6, 3, 2}, {1, 1, 8}};
    UInt32 seed = 1;
    for (const Shape& s : shapes) {
        // The first factor is widened so that the whole product is computed in 64 bits; the 7
        // rounds a partial byte up.
        const UInt64 row = (UInt64(s.columns) * s.colors * s.bits + 7) / 8;
        for (int row_filter = 0; row_filter <= 4; ++row_filter) {
            SCOPED_TRACE(::testing::Message() << "columns " << s.columns << " colors " << s.colors << " bits "
                                            << s.bits << " filter " << row_filter);
            for (std::size_t rows : {0, 1, 40}) {
                const std::string data = RandomBytes(row * rows, ++seed, rows > 1 ? 256 : 4);
                // Buffer 17, chunks of 11 and the window of 13 below fall across row borders. The
                // 72-byte rows of the 9-column shape are also longer than that buffer.
                const std::string encoded = PNGEncode(data, s.columns, row_filter, s.colors, s.bits, 17, 11);
                // Every row gains just its tag: 40 rows of 2 bytes make 120 bytes.
                ASSERT_EQ(encoded.size(), rows * (row + 1));
                PNGPredictorDecode d(Source(encoded, 13), s.columns, s.colors, s.bits, 256);
                EXPECT_EQ(DecodeAll(d), data);
            }
        }
    }
}

TEST(Predictor, AbsurdParametersThrowBeforeAllocating) {
    struct Params {
        const char* what;
        int columns, colors, bits;
    };
    // The last row is 2^28 * 2^10 * 2^5 = 2^43 bits, which a 32-bit product would turn into 0 and
    // let pass. Zero columns or colours are not in this list, since the decoders answer those with
    // an empty stream.
    const Params cases[] = {
        {"negative Columns", -1, 1, 8},
        {"negative Colors", 1, -3, 8},
        {"negative BitsPerComponent", 1, 1, -8},
        {"too many colours", 1, 5000, 8},
        {"samples wider than 32 bits", 1, 1, 64},
        {"a row of gigabytes", INT_MAX, 4, 8},
        {"a row whose bit count passes 32 bits", 1 << 28, 1024, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sources are empty and nothing is read, so the exception has to come from the
        // constructor.
        EXPECT_THROW(PNGPredictorDecode(Source(""), c.columns, c.colors, c.bits, 256), Common::Exception);
        EXPECT_THROW(TIFFPredictorDecode(Source(""), c.columns, c.colors, c.bits), Common::Exception);
        EXPECT_THROW(PNGPredictorEncode(std::make_unique<StringSink>(8), c.columns, 2, c.colors, c.bits, 256),
                     Common::Exception);
    }
}

}  // namespace
}  // namespace kzr::Filters
