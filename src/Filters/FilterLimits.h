#pragma once
// Limits on what a stream's parameters or header may make a filter allocate.
// Each value comes from the file being read, so each is checked before any
// allocation and a value above its limit fails with an error report instead
// of being obeyed. Output size is never limited here: decoders stream, so a
// small input that expands hugely costs time, not memory.
#include <cstdint>

namespace kzr::Filters {

// LZMA dictionary (the 32-bit size in the stream's properties). The encoders
// we meet use at most 64 MiB even at their highest settings; a larger claim
// would let a five-byte header reserve up to 4 GiB.
inline constexpr std::uint64_t kMaxLZMADictionarySize = std::uint64_t{64} << 20;

// One row of a predictor (Columns x Colors x BitsPerComponent / 8). The row is
// held twice; 16 MiB is a row of four million 32-bit RGBA pixels.
inline constexpr std::uint64_t kMaxPredictorRowBytes = std::uint64_t{16} << 20;

// Interleaved components per pixel of a predictor. The TIFF predictor keeps
// two integers per component; real colour spaces have at most 32.
inline constexpr int kMaxPredictorColors = 1024;

// Bits per component of a predictor: samples are read into 32-bit integers.
inline constexpr int kMaxPredictorBitsPerComponent = 32;

// Halvings of the image downsampler in one filter: the band it holds is
// 2^levels source rows, and 2^(2 x levels) samples go into one sum.
inline constexpr int kMaxDownsampleLevels = 12;

// Bytes of source rows the image downsampler holds at once (its band).
inline constexpr std::uint64_t kMaxDownsampleBandBytes = std::uint64_t{256} << 20;

// Decoded bytes of one chunk of a chunked file container. A chunk holds a
// few fonts, far below this; a decoded chunk stays in memory for the
// container's life, and a few compressed bytes could otherwise claim
// gigabytes.
inline constexpr std::uint64_t kMaxChunkDecodedBytes = std::uint64_t{256} << 20;

// One row of image samples held in memory: the row buffer of the JPEG, PNG
// and TIFF compressors and of the channel-selection filter. 64 MiB is a row of sixteen million RGBA pixels, far
// beyond what any of the three formats' readers accept.
inline constexpr std::uint64_t kMaxImageRowBytes = std::uint64_t{64} << 20;

// Pixels of one page the JBIG2 encoder takes. The page is held a few times
// over at one byte per pixel while it is coded; 2^28 pixels is an A4 page at
// 1200 dpi (140 million) with room to spare.
inline constexpr std::uint64_t kMaxJBIG2EncodePixels = std::uint64_t{1} << 28;

}  // namespace kzr::Filters

// Samples of one decoded image (width x height x components) that a JPEG or
// JPEG 2000 decoder may hold: 1 GiB is a 16k x 16k CMYK page at 8 bits, and
// far more than any page image we meet; a header may claim 4G x 4G.
inline constexpr std::uint64_t kMaxImageSamples = std::uint64_t{1} << 30;

// Width or height of a decoded image in pixels (JPEG allows 65535; JPEG 2000
// headers may claim 2^32 - 1).
inline constexpr std::uint64_t kMaxImageDimension = std::uint64_t{1} << 20;

// Components of a JPEG 2000 image whose samples we keep (a codestream may
// claim 16384; colour spaces have at most 32 plus an alpha channel).
inline constexpr int kMaxJPXComponents = 64;

// Bytes of the one-bit bitmap a JBIG2 page decodes into (its stride x height),
// and of the regions and symbols jbig2dec allocates while decoding it.
inline constexpr std::uint64_t kMaxJBIG2Bytes = std::uint64_t{512} << 20;

// Pixels per CCITT row (/Columns): the run arrays hold 16-bit lengths in
// T.4, and a row of 2^20 pixels is 128 KiB, wider than any fax or scan.
inline constexpr int kMaxCCITTColumns = 1 << 20;

// Samples of one JPEG 2000 image held while it is decoded: OpenJPEG keeps
// each as a 32-bit integer, so 256M samples take 1 GiB.
inline constexpr std::uint64_t kMaxJPXSamples = std::uint64_t{256} << 20;
