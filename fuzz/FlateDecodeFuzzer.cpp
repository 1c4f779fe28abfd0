// Fuzz target for FlateDecode: the input is a compressed stream, decoded as a
// zlib stream and as a raw deflate stream, each compared with zlib's own
// inflate of the same bytes (length and CRC-32 of the output).
// Contract: returns for every input (damage is not an error for the decoder);
// a difference from zlib aborts; no sanitizer report; output is read up to
// 64 MiB per decode, so time and memory stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <zlib.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/Flate.h"

namespace {

constexpr std::uint64_t kOutputCap = 64u << 20;

struct Digest {
    std::uint64_t size = 0;
    uLong crc = 0;
    void Add(const unsigned char* p, std::uint64_t n) {
        if (size + n > kOutputCap) n = kOutputCap - size;
        crc = crc32(crc, p, static_cast<uInt>(n));
        size += n;
    }
};

Digest Ours(const std::uint8_t* data, std::size_t size, bool raw) {
    Digest d;
    kzr::Filters::FlateDecode decoder(std::make_unique<kzr::Filters::ExtBufInputFilter>(data, size), 4096, raw);
    while (d.size < kOutputCap) {
        const kzr::UInt64 n = decoder.Size();
        if (n == 0) break;
        d.Add(decoder.Begin(), n);
        decoder.Consume(n);
    }
    return d;
}

Digest Zlib(const std::uint8_t* data, std::size_t size, bool raw) {
    Digest d;
    z_stream zs{};
    if ((raw ? inflateInit2(&zs, -15) : inflateInit(&zs)) != Z_OK) return d;
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    unsigned char out[65536];
    int result;
    do {
        zs.next_out = out;
        zs.avail_out = sizeof out;
        result = inflate(&zs, Z_NO_FLUSH);
        d.Add(out, sizeof out - zs.avail_out);
    } while (result == Z_OK && (zs.avail_out == 0 || zs.avail_in != 0) && d.size < kOutputCap);
    inflateEnd(&zs);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    try {
        for (bool raw : {false, true}) {
            const Digest ours = Ours(data, size, raw);
            const Digest zlib = Zlib(data, size, raw);
            if (ours.size != zlib.size || ours.crc != zlib.crc) std::abort();
        }
    } catch (const kzr::Common::Exception&) {
        // Only an allocation failure can end up here.
    }
    return 0;
}
