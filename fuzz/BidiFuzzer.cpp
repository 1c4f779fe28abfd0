// Fuzz target for the bidirectional services over untrusted UTF-16 text: the
// visual form of a text, and the visual runs of a line cut into segments, two
// lines in a row so that open embedding codes carry over.
// Contract: returns, or throws kzr::Common::Exception (ICU refuses a paragraph
// level); no sanitizer report; time and memory linear in the input. The runs
// of a line cover its units exactly once; anything else traps.
#include <cstddef>
#include <cstdint>

#include "Common/Exception.h"
#include "Common/icu/BIDIwrap.h"

namespace {

kzr::UBiDiLevel LevelOf(std::uint8_t byte) {
    // Mostly the levels callers pass; now and then any byte, refused or not.
    static const kzr::UBiDiLevel kUsual[] = {0, 1, 0xFE, 0xFF};
    return byte < 0xF0 ? kUsual[byte & 3] : static_cast<kzr::UBiDiLevel>(byte & 0x8F);
}

void CheckCoverage(const kzr::BidiWrap& wrap, kzr::Int32 length) {
    kzr::Int64 covered = 0;
    for (kzr::UInt32 i = 0; i < wrap.GetRunCount(); ++i) {
        const kzr::VisualRun run = wrap.GetRun(i);
        if (run.start < 0 || run.length < 0 || run.start + kzr::Int64{run.length} > length) {
            __builtin_trap();
        }
        covered += run.length;
    }
    if (covered != length) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes 0-2: levels and flags; then units, two bytes each (little-endian).
    if (size < 3 || size > 65536) return 0;
    const std::uint8_t flags = data[2];
    kzr::UString text;
    for (std::size_t i = 3; i + 1 < size; i += 2) {
        text.PushBack(static_cast<kzr::Unicode>(data[i] | (data[i + 1] << 8)));
    }
    const kzr::Int32 length = text.GetLength();
    try {
        const kzr::UString visual = kzr::LogicalToVisual(text, LevelOf(data[0]), flags & 1);
        if (visual.GetLength() > length) __builtin_trap();
    } catch (const kzr::Common::Exception&) {
    }

    // Up to seven segments at evenly spread starts, levels alternating.
    kzr::FlexVector<kzr::BidiSegment, 8> segments;
    const int count = 1 + ((flags >> 1) & 7) % 7;
    for (int k = 0; k < count; ++k) {
        const kzr::UBiDiLevel level = (flags >> 4) & 1 ? LevelOf(data[1]) : kzr::UBiDiLevel(k & 1);
        segments.PushBack(kzr::BidiSegment{level, static_cast<kzr::Int32>(kzr::Int64{length} * k / count)});
    }
    kzr::BidiWrap wrap;
    for (int line = 0; line < 2; ++line) {
        try {
            wrap.ComputeVisualRuns(text, segments, (flags >> 5) & 1);
            CheckCoverage(wrap, length);
        } catch (const kzr::Common::Exception&) {
        }
    }
    return 0;
}
