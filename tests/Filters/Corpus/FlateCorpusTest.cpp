// FlateDecode against zlib's own inflate on every stream of the development
// corpus: real producers' streams, damaged ones and a decompression bomb.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Filters/Flate.h"
#include "CorpusManifest.h"
#include "Filters/PdfStreamScan.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

using namespace testing;

// Past this both decoders stop; the bomb in the corpus expands far beyond it.
constexpr std::size_t kOutputCap = 64u << 20;

// Runs FlateDecode over `data` (at most `cap` bytes of output) and compares
// its output with `want` as it comes. Returns the output length; `matched`
// gets the length of the common prefix.
std::size_t CompareOurInflate(std::string_view data, std::string_view want, std::size_t cap, std::size_t* matched) {
    FlateDecode d(MemorySource(data), 4096);
    std::size_t at = 0;
    *matched = 0;
    bool same = true;
    while (at < cap) {
        const UInt64 n = d.Size();
        if (n == 0) break;
        const auto* p = d.Begin();
        const std::size_t k = static_cast<std::size_t>(std::min<UInt64>(n, cap - at));
        if (same && at + k <= want.size() && std::memcmp(p, want.data() + at, k) == 0) {
            *matched += k;
        } else {
            for (std::size_t i = 0; same && i < k; ++i) {
                if (at + i >= want.size() || p[i] != static_cast<unsigned char>(want[at + i]))
                    same = false;
                else
                    ++*matched;
            }
        }
        d.Consume(n);
        at += k;
    }
    return at;
}

TEST(FlateCorpus, EveryStreamDecodesAsZlibDecodesIt) {
    const auto dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const auto files = PdfFiles(dir);
    ASSERT_FALSE(files.empty()) << dir;
    std::string want;
    std::size_t streams = 0, inflated = 0, partial = 0, mismatches = 0;
    for (const auto& file : files) {
        const std::string pdf = ReadFile(file);
        for (std::string_view run : StreamRuns(pdf)) {
            ++streams;
            bool ended = false;
            PlainInflate(run, kOutputCap, want, &ended);
            if (want.size() > kOutputCap) want.resize(kOutputCap);
            std::size_t matched = 0;
            const std::size_t got = CompareOurInflate(run, want, kOutputCap, &matched);
            if (!want.empty()) ++inflated;
            if (got != want.size() || matched != got) {
                ++mismatches;
                ADD_FAILURE() << file << ": stream at offset " << (run.data() - pdf.data()) << " gave " << got
                              << " bytes, zlib " << want.size() << "; equal up to " << matched;
            }
            // What zlib does not take to its end is cut, damaged or not Flate at all.
            if (!want.empty() && !ended) ++partial;
        }
    }
    std::printf("corpus: %zu files, %zu stream runs, %zu inflated (%zu cut short or damaged), %zu mismatches\n",
                files.size(), streams, inflated, partial, mismatches);
    EXPECT_GT(inflated, 500u);
}

}  // namespace
}  // namespace kzr::Filters
