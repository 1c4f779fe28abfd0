// UTF-8 to UString, against ICU's u_strFromUTF8, on 1 MB of mixed text
// (ASCII, Latin, Greek, Cyrillic, CJK and a few supplementary characters),
// and on single-script texts to show where the time goes. The reverse
// direction and string copies are measured beside them.
#include <unicode/ustring.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace {

using kzr::StringRef;
using kzr::UInt32;

enum Mix { kMixed = 0, kAscii = 1, kLatin = 2, kCjk = 3 };

void AppendUtf8(std::string& out, UInt32 cp) {
    char bytes[8];
    out += kzr::Uni::CodePointToUTF8Ref(cp, bytes).ToString();
}

// Runs of words of one script at a time, separated by spaces and punctuation,
// about as in a multilingual document; 1 MB of UTF-8.
std::string MakeText(Mix mix) {
    std::mt19937 rng(1234);
    std::string out;
    out.reserve((1 << 20) + 64);
    while (out.size() < (1u << 20)) {
        int script = mix == kMixed ? static_cast<int>(rng() % 100) : -1;
        if (mix == kAscii) script = 0;
        if (mix == kLatin) script = 45;
        if (mix == kCjk) script = 80;
        const int words = 1 + static_cast<int>(rng() % 8);
        for (int w = 0; w < words; ++w) {
            const int letters = 2 + static_cast<int>(rng() % 8);
            for (int l = 0; l < letters; ++l) {
                if (script < 40) {
                    AppendUtf8(out, 'a' + rng() % 26);  // 40 % ASCII
                } else if (script < 55) {
                    AppendUtf8(out, rng() % 3 ? 'a' + rng() % 26 : 0xC0 + rng() % 0x40);  // Latin with accents
                } else if (script < 65) {
                    AppendUtf8(out, 0x3B1 + rng() % 24);  // Greek
                } else if (script < 75) {
                    AppendUtf8(out, 0x430 + rng() % 32);  // Cyrillic
                } else if (script < 97) {
                    AppendUtf8(out, 0x4E00 + rng() % 0x5000);  // CJK
                } else {
                    AppendUtf8(out, 0x1F600 + rng() % 0x50);  // emoji
                }
            }
            AppendUtf8(out, script >= 75 && script < 97 ? 0x3001 : ' ');
        }
        out += rng() % 4 ? ". " : ".\n";
    }
    return out;
}

const std::string& Text(Mix mix) {
    static const std::string texts[4] = {MakeText(kMixed), MakeText(kAscii), MakeText(kLatin), MakeText(kCjk)};
    return texts[mix];
}

void SetCounters(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// The whole road: a new UString from the bytes (allocation included).
void BM_UStringFromUtf8(benchmark::State& state) {
    const std::string& text = Text(static_cast<Mix>(state.range(0)));
    for (auto _ : state) {
        kzr::UString s{StringRef(text)};
        benchmark::DoNotOptimize(s.CGetBuffer());
    }
    SetCounters(state, text);
}
BENCHMARK(BM_UStringFromUtf8)->Arg(kMixed)->Arg(kAscii)->Arg(kLatin)->Arg(kCjk);

// ICU into a fresh buffer of the worst-case size, as a string would need.
void BM_IcuFromUtf8(benchmark::State& state) {
    const std::string& text = Text(static_cast<Mix>(state.range(0)));
    for (auto _ : state) {
        auto* out = static_cast<UChar*>(std::malloc((text.size() + 1) * sizeof(UChar)));
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(out, static_cast<int32_t>(text.size() + 1), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(out);
        std::free(out);
        if (U_FAILURE(status)) state.SkipWithError("ICU failed");
    }
    SetCounters(state, text);
}
BENCHMARK(BM_IcuFromUtf8)->Arg(kMixed)->Arg(kAscii)->Arg(kLatin)->Arg(kCjk);

// The converters alone, into a buffer made once.
void BM_ConvertUtf8ToUtf16Nat(benchmark::State& state) {
    const std::string& text = Text(static_cast<Mix>(state.range(0)));
    std::vector<kzr::Unicode> out(text.size());
    for (auto _ : state) {
        std::size_t consumed = 0;
        std::size_t written = 0;
        kzr::Uni::ConvertUTF8ToUTF16Nat(text.data(), text.size(), out.data(), out.size(), consumed, written);
        benchmark::DoNotOptimize(written);
    }
    SetCounters(state, text);
}
BENCHMARK(BM_ConvertUtf8ToUtf16Nat)->Arg(kMixed)->Arg(kAscii)->Arg(kCjk);

void BM_IcuFromUtf8Preallocated(benchmark::State& state) {
    const std::string& text = Text(static_cast<Mix>(state.range(0)));
    std::vector<UChar> out(text.size() + 1);
    for (auto _ : state) {
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
    }
    SetCounters(state, text);
}
BENCHMARK(BM_IcuFromUtf8Preallocated)->Arg(kMixed)->Arg(kAscii)->Arg(kCjk);

// The reverse direction, a UString to a standard string of UTF-8.
void BM_UStringToUtf8(benchmark::State& state) {
    const std::string& text = Text(kMixed);
    const kzr::UString s{StringRef(text)};
    for (auto _ : state) {
        const std::string utf8 = s.ConvertToUtf8();
        benchmark::DoNotOptimize(utf8.data());
    }
    SetCounters(state, text);
}
BENCHMARK(BM_UStringToUtf8);

void BM_IcuToUtf8(benchmark::State& state) {
    const std::string& text = Text(kMixed);
    const kzr::UString s{StringRef(text)};
    for (auto _ : state) {
        std::string utf8(static_cast<std::size_t>(s.GetLength()) * 3, '\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8(utf8.data(), static_cast<int32_t>(utf8.size()), &length,
                    reinterpret_cast<const UChar*>(s.CGetBuffer()), s.GetLength(), &status);
        utf8.resize(static_cast<std::size_t>(length));
        benchmark::DoNotOptimize(utf8.data());
    }
    SetCounters(state, text);
}
BENCHMARK(BM_IcuToUtf8);

// A copy shares the buffer: the cost does not depend on the length.
void BM_UStringCopy(benchmark::State& state) {
    const kzr::UString s{StringRef(Text(kMixed))};
    for (auto _ : state) {
        kzr::UString copy(s);
        benchmark::DoNotOptimize(copy.CGetBuffer());
    }
}
BENCHMARK(BM_UStringCopy);

}  // namespace
