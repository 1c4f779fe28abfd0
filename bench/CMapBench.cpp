// CMaps: one million two-byte codes cut from a string and mapped to CIDs
// through Identity-H and through a Japanese predefined CMap (90ms-RKSJ-H of
// the installed CMap data, read without its parent), and one million codes
// mapped to Unicode through a ToUnicode CMap of ranges and single mappings.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Filters/ExtBufInputFilter.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/CMapStm.h"

namespace {

using namespace kzr;
using PDF::Fnt::CMap;
using PDF::Fnt::CMapStm;

// Sizes the two-byte input, the ToUnicode loop and the item counts alike, so the rates of the
// three benchmarks compare directly.
constexpr int kCodes = 1000000;

// Parses a CMap from a program held in memory. The filter is given a pointer into the string, and
// both callers declare the string before the CMap, so it is destroyed after it.
std::unique_ptr<CMapStm> ReadProgram(const std::string& program, const char* name) {
    return std::make_unique<CMapStm>(
        name, std::make_unique<Filters::ExtBufInputFilter>(reinterpret_cast<const unsigned char*>(program.data()),
                                                           program.size()));
}

// Two-byte codes in the ranges of Shift-JIS kanji.
std::vector<UInt8> ShiftJisBytes() {
    std::vector<UInt8> bytes;
    bytes.reserve(2 * kCodes);
    for (int i = 0; i < kCodes; ++i) {
        // The lead byte runs over 0x88 to 0x9F and moves on after 188 trail bytes, which run over
        // 0x40 to 0xFB. So i = 188 gives 0x89 0x40, and the sequence repeats after 24 * 188 = 4512
        // codes.
        bytes.push_back(static_cast<UInt8>(0x88 + (i / 188) % 0x18));
        bytes.push_back(static_cast<UInt8>(0x40 + i % 188));
    }
    return bytes;
}

// Walks the buffer by the byte count that ReadCode answers, so that count must be above zero for
// the loop to end. The input is built ahead of the timed loop, and the CIDs are summed so that the
// mapping can't be optimised away.
void CutAndMap(benchmark::State& state, const CMap& cmap) {
    const std::vector<UInt8> bytes = ShiftJisBytes();
    const Int32 n = static_cast<Int32>(bytes.size());
    for (auto _ : state) {
        Int64 sum = 0;
        for (Int32 at = 0; at < n;) {
            UInt32 code = 0;
            Int32 cid = 0;
            at += cmap.ReadCode(bytes.data() + at, n - at, code, cid);
            sum += cid;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCodes);
}

void BM_IdentityH(benchmark::State& state) {
    const std::unique_ptr<CMap> cmap = CMap::Create("Identity-H");
    CutAndMap(state, *cmap);
}
BENCHMARK(BM_IdentityH)->Unit(benchmark::kMillisecond);

void BM_Japanese(benchmark::State& state) {
    std::ifstream in("/usr/share/poppler/cMap/Adobe-Japan1/90ms-RKSJ-H", std::ios::binary);
    if (!in) {
        state.SkipWithError("90ms-RKSJ-H is not installed");
        return;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::unique_ptr<CMapStm> cmap = ReadProgram(program, "90ms-RKSJ-H");
    CutAndMap(state, *cmap);
}
BENCHMARK(BM_Japanese)->Unit(benchmark::kMillisecond);

void BM_ToUnicode(benchmark::State& state) {
    // 256 ranges of 256 codes and 4096 single mappings of two units each.
    std::string program = "256 beginbfrange\n";
    for (int hi = 0; hi < 256; ++hi) {
        char line[64];
        // Each high byte gets one range: hi = 1 writes <0100> <01FF> <4E10>. The targets of
        // neighbouring ranges overlap, which is harmless here, and the highest, 0x5DF0 + 0xFF,
        // still fits one UTF-16 unit.
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%04X>\n", hi, hi, 0x4E00 + hi * 16);
        program += line;
    }
    program += "endbfrange\n4096 beginbfchar\n";
    for (int c = 0; c < 4096; ++c) {
        char line[64];
        // Six hex digits make these three-byte codes, from 0x10000 up, so they can't collide with
        // the two-byte ranges. Each maps to 0x0066 and a second unit between 0x0300 and 0x033F.
        std::snprintf(line, sizeof line, "<%06X> <0066%04X>\n", 0x10000 + c, 0x0300 + c % 64);
        program += line;
    }
    program += "endbfchar\n";
    const std::unique_ptr<CMapStm> cmap = ReadProgram(program, "Bench-ToUnicode");
    for (auto _ : state) {
        Int64 sum = 0;
        UInt16 units[4];
        for (int i = 0; i < kCodes; ++i) {
            Int32 count = 0;
            // One code in eight goes to the single mappings and the rest to the ranges: i = 6 asks
            // for 6, i = 7 for 0x10007.
            const UInt32 code = (i & 7) == 7 ? 0x10000 + i % 4096 : static_cast<UInt32>(i % 65536);
            cmap->CodeToUnicode(code, units, 4, count);
            // units starts uninitialised, so the sum relies on the program above mapping each code
            // asked for: 0 to 0xFFFF by ranges, 0x10000 to 0x10FFF singly.
            sum += units[0] + count;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_ToUnicode)->Unit(benchmark::kMillisecond);

}  // namespace
