// Chunked file container: opening a package of many items (CRC checks,
// descrambling, building the name index) and looking items up by name. The
// lookup should stay a bisection of the index: its time grows with log n.
#include <zlib.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Filters/ChunkedFileContainer.h"

namespace {

using kzr::Filters::ChunkedFileContainer;

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Put32(std::string& out, kzr::UInt32 v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Frames data as length, bytes, zero padding to a multiple of four, and CRC. Length and CRC cover
// the unpadded data only: 5 bytes get 3 of padding and make a 16-byte section. The outer remainder
// avoids adding four bytes when the size is already a multiple.
std::string Section(const std::string& data) {
    std::string out;
    Put32(out, static_cast<kzr::UInt32>(data.size()));
    out += data;
    out.append((4 - data.size() % 4) % 4, '\0');
    Put32(out, static_cast<kzr::UInt32>(
                   crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()))));
    return out;
}

// 7919 and 100003 share no factor, so names stay distinct for i below 100003 while their order is
// shuffled: i = 12 gives 95028, i = 13 gives 2944.
std::string ItemName(int i) { return "Font-" + std::to_string(i * 7919 % 100003) + "-Regular"; }

// n items of 64 bytes, 16 to a stored chunk.
std::string Package(int n) {
    std::string records, names, area;
    for (int i = 0; i < n; i += 16) {
        const kzr::UInt32 chunk = static_cast<kzr::UInt32>(area.size());
        area.push_back('\0');
        for (int k = i; k < n && k < i + 16; ++k) {
            // A record is four words: name offset, chunk offset, offset within the chunk's data,
            // and size. Each chunk starts with one zero byte that the third word leaves out, so
            // item 17 has chunk offset 1025 and inner offset 64.
            Put32(records, static_cast<kzr::UInt32>(names.size()));
            Put32(records, chunk);
            Put32(records, static_cast<kzr::UInt32>((k - i) * 64));
            Put32(records, 64);
            names += ItemName(k);
            names.push_back('\0');
            area.append(64, static_cast<char>(k));
        }
    }
    // Only whole groups of four are XORed; one to three bytes left at the end stay plain. The
    // lengths don't change, so the recorded name offsets still hold. This must come before
    // Section, whose CRC covers the scrambled bytes.
    for (std::size_t i = 0; i + 4 <= names.size(); i += 4) {
        for (int k = 0; k < 4; ++k) names[i + k] ^= static_cast<char>(ChunkedFileContainer::kNameScramblePattern[k]);
    }
    return Section(records) + Section(names) + Section(area);
}

void BM_ChunkedOpen(benchmark::State& state) {
    const std::string package = Package(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ChunkedFileContainer c(reinterpret_cast<const unsigned char*>(package.data()), package.size());
        benchmark::DoNotOptimize(c.GetItemCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * package.size()));
}
BENCHMARK(BM_ChunkedOpen)->Arg(100)->Arg(10000);

void BM_ChunkedFindItem(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string package = Package(n);
    ChunkedFileContainer c(reinterpret_cast<const unsigned char*>(package.data()), package.size());
    std::vector<std::string> names;
    // The names are built beforehand so that the loop times the lookup and not the string
    // formatting.
    for (int i = 0; i < n; ++i) names.push_back(ItemName(i));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(c.FindItem(kzr::StringRef(names[i])));
        if (++i == names.size()) i = 0;
    }
}
BENCHMARK(BM_ChunkedFindItem)->Arg(100)->Arg(10000);

}  // namespace
