// Fuzz target for the PNG and TIFF predictor decoders and the PNG predictor
// encoder, with parameters of any size.
// Input: 8 header bytes, then the data.
//   byte 0: bits 0-1 the operation (0 PNG decode, 1 TIFF decode, 2 PNG
//           encode then decode, which must give the data back); bit 2 reads
//           Columns, Colors and BitsPerComponent as three raw 32-bit numbers
//           after the header instead of bytes 1-4; bits 3-7 the row filter.
//   bytes 1-2: Columns; byte 3: Colors; byte 4: BitsPerComponent;
//   byte 5: source window size; bytes 6-7: buffer size.
// Contract: returns, or throws kzr::Common::Exception for parameters beyond
// the limits of FilterLimits.h (caught here); a round trip that changes the
// data traps; no sanitizer report; allocation is bounded by
// kMaxPredictorRowBytes and output read by kMaxOutput.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "FuzzFilters.h"
#include "Filters/FilterWriter.h"
#include "Filters/Predictor.h"

namespace {

using namespace kzr;

// Collects what the encoder writes.
class StringSink : public Filters::BufFilter {
public:
    StringSink() : BufFilter(nullptr, 1000, false) {}
    const char* GetName() const override { return "StringSink"; }
    void Flush() override { m_size = Process(); }
    UInt64 Process() override {
        m_out.append(reinterpret_cast<char*>(mp_buf_begin), static_cast<std::size_t>(mp_begin - mp_buf_begin));
        mp_begin = mp_buf_begin;
        return m_buf_size;
    }
    std::string m_out;
};

void RoundTrip(const std::uint8_t* data, std::size_t size, int columns, int colors, int bits, int row_filter,
               UInt64 window, UInt64 buf_size) {
    auto sink_owner = std::make_unique<StringSink>();
    StringSink* sink = sink_owner.get();
    Filters::PNGPredictorEncode encoder(std::move(sink_owner), columns, row_filter, colors, bits, buf_size);
    const UInt64 row = (UInt64(columns) * colors * bits + 7) / 8;
    // Whole rows only, and few enough that the copy stays small.
    const std::size_t kept = row ? static_cast<std::size_t>(std::min<UInt64>(size / row, 4096) * row) : 0;
    Filters::FilterWriter writer(&encoder);
    writer.WriteBuffer(data, kept);
    writer.Flush();
    const std::string encoded = sink->m_out;
    if (encoded.size() != kept + (row ? kept / row : 0)) __builtin_trap();

    auto source = std::make_unique<fuzz::WindowSource>(reinterpret_cast<const std::uint8_t*>(encoded.data()),
                                                        encoded.size(), window);
    Filters::PNGPredictorDecode decoder(std::move(source), columns, colors, bits, buf_size);
    Filters::FilterReader reader(&decoder);
    std::string decoded(kept + 1, '\0');
    const UInt64 n = reader.Read(reinterpret_cast<unsigned char*>(&decoded[0]), decoded.size());
    if (n != kept || std::memcmp(decoded.data(), data, kept) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || size > fuzz::kMaxInput) return 0;
    const int operation = data[0] & 3;
    const int row_filter = data[0] >> 3;
    int columns = data[1] << 8 | data[2];
    int colors = data[3];
    int bits = data[4];
    const UInt64 window = fuzz::WindowFrom(data[5]);
    const UInt64 buf_size = 1 + ((data[6] << 8 | data[7]) & 0x3FFF);
    data += 8;
    size -= 8;
    if (data[-8] & 4) {
        if (size < 12) return 0;
        std::int32_t raw[3];
        std::memcpy(raw, data, sizeof raw);
        columns = raw[0];
        colors = raw[1];
        bits = raw[2];
        data += 12;
        size -= 12;
    }
    try {
        auto source = std::make_unique<fuzz::WindowSource>(data, size, window);
        if (operation == 0) {
            Filters::PNGPredictorDecode d(std::move(source), columns, colors, bits, buf_size);
            volatile UInt64 sink = fuzz::Drain(d);
            (void)sink;
        } else if (operation == 1) {
            Filters::TIFFPredictorDecode d(std::move(source), columns, colors, bits);
            volatile UInt64 sink = fuzz::Drain(d);
            (void)sink;
        } else {
            RoundTrip(data, size, columns, colors, bits, row_filter, window, buf_size);
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
