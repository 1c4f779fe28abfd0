// Fuzz target for the LZMA encoder: whatever is written comes back unchanged
// through the decoder.
// Input: one control byte (bits 0-3: the level, clamped by the encoder; bits
// 4-6: the size of the pieces written; bit 7: a small encoder buffer), then
// the data.
// Contract: returns; the encoder throws nothing for a sink with room, and a
// round trip that differs aborts. No sanitizer report; input capped at
// kMaxInput (64 KiB here: the strongest levels are slow under sanitizers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/LZMADecode.h"
#include "Filters/LZMAEncode.h"
#include "Filters/MemoryFilter.h"
#include "FuzzFilters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size < 1 || size > (std::size_t{64} << 10)) return 0;
    const std::uint8_t control = data[0];
    const std::uint8_t* payload = data + 1;
    const std::size_t n = size - 1;

    Filters::FilterPtr sink = std::make_unique<Filters::MemoryFilter>(0, false);
    auto* out = static_cast<Filters::MemoryFilter*>(sink.get());
    {
        Filters::LZMAEncode encoder(std::move(sink), control & 15, (control & 0x80) ? 3 : 16384);
        Filters::FilterWriter writer(&encoder);
        const std::size_t piece = std::size_t{1} << ((control >> 4) & 7) * 2;
        for (std::size_t at = 0; at < n; at += piece) writer.WriteBuffer(payload + at, n - at < piece ? n - at : piece);
        writer.Flush();
        sink = encoder.ReleaseAttachedFilter();
    }
    out->SetAsInputFilter();
    Filters::LZMADecode decoder(std::move(sink), 4096);
    Filters::FilterReader reader(&decoder);
    std::string back;
    unsigned char buf[4096];
    for (UInt64 got; (got = reader.Read(buf, sizeof buf)) != 0;) {
        back.append(reinterpret_cast<char*>(buf), got);
        if (back.size() > n) std::abort();
    }
    if (back.size() != n || (n && std::memcmp(back.data(), payload, n) != 0)) std::abort();
    return 0;
}
