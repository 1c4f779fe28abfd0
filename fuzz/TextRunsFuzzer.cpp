// Fuzz target for cutting untrusted texts (field values, rich-text contents,
// object paths): layout runs in both modes, the lines of a text and the
// parts of a dotted name.
// Contract: returns; no sanitizer report; time and memory linear in the
// input. The runs join to the text with its breaks made single LFs, every
// run is non-empty, lines lie inside the text, and dotted parts are
// non-empty and hold no dot; anything else traps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/UString.h"
#include "PDF/Font/TextRuns.h"

namespace {

// The break rule, written out again: in a row of CR and LF units only those
// equal to the row's first count, each as one LF.
std::vector<kzr::Unicode> TextRunsFuzzNormalised(const kzr::UString& text) {
    std::vector<kzr::Unicode> out;
    kzr::Unicode first = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const kzr::Unicode c = text.GetAt(i);
        if (c != 0x0A && c != 0x0D) {
            first = 0;
            out.push_back(c);
            continue;
        }
        if (!first) first = c;
        if (c == first) out.push_back(0x0A);
    }
    return out;
}

void TextRunsFuzzCheckRuns(const kzr::UString& text, bool single_chars) {
    std::vector<kzr::UString> runs;
    kzr::PDF::SplitTextIntoRuns(text, runs, single_chars);
    std::vector<kzr::Unicode> joined;
    for (const kzr::UString& run : runs) {
        if (run.Empty()) __builtin_trap();
        if (single_chars && run.GetLength() > 2) __builtin_trap();
        for (int i = 0; i < run.GetLength(); ++i) joined.push_back(run.GetAt(i));
    }
    if (joined != TextRunsFuzzNormalised(text)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Byte 0: the line to take; then units, two bytes each (little-endian).
    if (size < 1 || size > 65536) return 0;
    kzr::UString text;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        text.PushBack(static_cast<kzr::Unicode>(data[i] | (data[i + 1] << 8)));
    }
    TextRunsFuzzCheckRuns(text, false);
    TextRunsFuzzCheckRuns(text, true);

    const kzr::Int32 lines = kzr::PDF::CountTextLines(text);
    if (lines < 1 || lines > text.GetLength() + 1) __builtin_trap();
    for (kzr::Int32 n : {kzr::Int32{data[0]} - 8, lines - 1, lines}) {
        kzr::UString copy(text);
        const auto line = kzr::PDF::GetTextLine(copy, n);
        if (!line.first) {
            if (line.second != 0) __builtin_trap();
            continue;
        }
        const kzr::Unicode* begin = copy.CGetBuffer();
        if (line.second <= 0 || line.first < begin || line.first + line.second > begin + copy.GetLength()) {
            __builtin_trap();
        }
        for (kzr::Int32 k = 0; k < line.second; ++k) {
            if (line.first[k] == 0x0A || line.first[k] == 0x0D) __builtin_trap();
        }
    }

    for (const kzr::UString& part : kzr::PDF::SplitAtDots(text)) {
        if (part.Empty()) __builtin_trap();
        for (int i = 0; i < part.GetLength(); ++i) {
            if (part.GetAt(i) == '.') __builtin_trap();
        }
    }
    return 0;
}
