#pragma once
// Encoders for tests that need compressed input: Flate (zlib stream), LZMA
// (the five property bytes, then raw LZMA data) and Brotli. Link zlib, the
// LZMA encoder and brotlienc.
#include <zlib.h>

#include <cstdlib>
#include <string>

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <lzma/LzmaEnc.h>

#include "Common/Types.h"

namespace kzr::Filters::testing {

// zlib's own one-shot compression (a zlib stream).
inline std::string ZlibCompress(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
                        static_cast<uLong>(data.size()), level),
              Z_OK);
    out.resize(size);
    return out;
}

inline void* EncoderAlloc(void*, std::size_t size) { return std::malloc(size); }
inline void EncoderFree(void*, void* address) { std::free(address); }

// The five property bytes, then the raw LZMA data.
inline std::string LZMAEncode(const std::string& data, bool end_marker, UInt32 dictionary = 1 << 16) {
    ISzAlloc alloc = {EncoderAlloc, EncoderFree};
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    props.dictSize = dictionary;
    props.numThreads = 1;
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    SizeT out_len = out.size() - LZMA_PROPS_SIZE;
    unsigned char header[LZMA_PROPS_SIZE];
    SizeT header_len = LZMA_PROPS_SIZE;
    const SRes res = LzmaEncode(reinterpret_cast<Byte*>(&out[LZMA_PROPS_SIZE]), &out_len,
                                reinterpret_cast<const Byte*>(data.data()), data.size(), &props, header, &header_len,
                                end_marker ? 1 : 0, nullptr, &alloc, &alloc);
    EXPECT_EQ(res, SZ_OK);
    out.replace(0, LZMA_PROPS_SIZE, reinterpret_cast<const char*>(header), LZMA_PROPS_SIZE);
    out.resize(LZMA_PROPS_SIZE + out_len);
    return out;
}

inline std::string BrotliEncode(const std::string& data) {
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0) size = 16;
    std::string out(size, '\0');
    const bool ok = BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(),
                                          reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(&out[0]));
    EXPECT_TRUE(ok);
    out.resize(size);
    return out;
}

}  // namespace kzr::Filters::testing
