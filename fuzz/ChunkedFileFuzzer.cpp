// Fuzz target for ChunkedFileContainer: the input is opened as a package as
// it stands, and again with the CRC of every section it can walk made right,
// so that damage behind the checksums is reached too. Every item of an opened
// package is looked up and its bytes read.
// Contract: returns for every input, or the container throws
// kzr::Common::Exception (caught here); no sanitizer report. Inputs are capped
// at 1 MiB and lookups stop once the chunk cache holds 64 MiB, so time and
// memory stay bounded (one chunk decodes to at most kMaxChunkDecodedBytes).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "Common/Exception.h"
#include "Filters/ChunkedFileContainer.h"

namespace {

constexpr std::uint64_t kCacheCap = 64u << 20;

std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Rewrites the CRC of each section whose length fits in what is left.
void FixCrcs(std::vector<std::uint8_t>& b) {
    std::uint64_t at = 0;
    for (int section = 0; section < 3 && at + 4 <= b.size(); ++section) {
        const std::uint64_t length = Get32(&b[at]);
        const std::uint64_t crc_at = at + 4 + ((length + 3) & ~std::uint64_t{3});
        if (crc_at + 4 > b.size()) return;
        const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, b.data() + at + 4, static_cast<uInt>(length)));
        for (int i = 0; i < 4; ++i) b[crc_at + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        at = crc_at + 4;
    }
}

void Open(const std::uint8_t* data, std::size_t size) {
    try {
        kzr::Filters::ChunkedFileContainer c(data, size);
        volatile unsigned sum = 0;
        for (kzr::UInt32 i = 0; i < c.GetItemCount() && c.GetCachedBytes() < kCacheCap; ++i) {
            try {
                const auto view = c.FindItem(c.GetItemName(i));
                for (kzr::UInt32 k = 0; k < view.second; ++k) sum += view.first[k];
            } catch (const kzr::Common::Exception&) {
                // A refused item leaves the others readable.
            }
        }
    } catch (const kzr::Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    Open(data, size);
    std::vector<std::uint8_t> fixed(data, data + size);
    FixCrcs(fixed);
    Open(fixed.data(), fixed.size());
    return 0;
}
