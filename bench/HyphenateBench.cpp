// The hyphenator: loading the built-in dictionary, and words per second over
// wbritish's word list beside libhyphen's hnj_hyphen_hyphenate2 on the same
// patterns (ours written out and turned into libhyphen's form by its
// substrings.pl). Targets: the load within 20 ms, and at least half the
// peer's words per second.
#include <benchmark/benchmark.h>

#include <hyphen.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "PageModel/VqnHyphen.h"
#include "PageModel/VqnString.h"

namespace {

using namespace kzr::PageModel;

// Two statics built on first use feed the timings: a word list held both as 16-bit units and as
// lower-cased UTF-8, and a libhyphen dictionary converted from the patterns of the built-in one.
// The hyphenation benchmarks fetch them before their loops, so reading files and running perl stay
// out of the measured time. An iteration walks the whole list, and the rate comes from iterations
// times list length. A missing word list or dictionary skips the benchmark with an error.
const char kWordList[] = "/usr/share/dict/british-english";
const char kSubstrings[] = "/usr/share/libhyphen/substrings.pl";

// Both vectors grow by one for each word kept, so the same index means the same word and the two
// hyphenators are timed over equally many words.
struct Words {
    std::vector<std::vector<std::uint16_t>> units;  // as given, terminated
    std::vector<std::string> lower;                 // lower-cased UTF-8, for the peer
};

const Words& WordList() {
    static const Words words = [] {
        Words w;
        std::ifstream in(kWordList);
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            std::uint16_t* u = utf8toistrAlloc(line.c_str());
            if (!u) continue;
            // The + 1 takes the terminating zero along, so data() can be passed on as a terminated
            // string; a three-letter word gives four units.
            std::vector<std::uint16_t> units(u, u + istrlen(u) + 1);
            for (std::uint16_t& c : units) c = static_cast<std::uint16_t>(vqnToLower(c));
            char* lower = istrtoUTF8Alloc(units.data());
            std::free(u);
            // By now units holds the lower-cased word and u has been freed, so the line is decoded
            // a second time to keep the word with its capitals.
            u = utf8toistrAlloc(line.c_str());
            w.units.emplace_back(u, u + istrlen(u) + 1);
            std::free(u);
            w.lower.emplace_back(lower ? lower : "");
            std::free(lower);
        }
        return w;
    }();
    return words;
}

// The built-in patterns in libhyphen's form, made once in a temporary folder.
HyphenDict* PeerDictionary() {
    // The lambda runs on the first call only. A null result is kept too, so a failed conversion is
    // not tried again.
    static HyphenDict* const peer = [] () -> HyphenDict* {
        VqnHyphenDict* ours = vqnHyphenLoad(nullptr, nullptr);
        if (!ours) return nullptr;
        char folder[] = "/tmp/hyphen-bench-XXXXXX";
        if (!mkdtemp(folder)) return nullptr;
        const std::string patterns = std::string(folder) + "/patterns.txt";
        const std::string dic = std::string(folder) + "/hyph.dic";
        {
            // The stream lives in its own block so that the file is flushed and closed before perl
            // reads it.
            std::ofstream out(patterns);
            for (std::int32_t i = 0; i < ours->patternCount; ++i) {
                const VqnHyphenEntry& e = ours->patterns[i];
                std::string text;
                // There is one more value than there are letters, one for each gap and both ends,
                // hence the <=. Zeros are left out: letters ab with values 0, 1, 0 are written as
                // a1b. A value must stay within 1 to 9 to come out as a single digit.
                for (std::int64_t k = 0; k <= e.letterCount; ++k) {
                    if (e.values[k]) text += static_cast<char>('0' + e.values[k]);
                    if (k < e.letterCount) text += static_cast<char>(e.letters[k]);
                }
                out << text << "\n";
            }
        }
        vqnHyphenFree(ours);
        const std::string command =
            std::string("perl ") + kSubstrings + " " + patterns + " " + dic + " UTF-8 1 1 >/dev/null";
        HyphenDict* dict = std::system(command.c_str()) == 0 ? hnj_hyphen_load(dic.c_str()) : nullptr;
        // The dictionary is in memory once loaded, so its file can go. Both files are removed
        // first because rmdir takes only an empty folder.
        std::remove(patterns.c_str());
        std::remove(dic.c_str());
        rmdir(folder);
        return dict;
    }();
    return peer;
}

void BM_LoadBuiltIn(benchmark::State& state) {
    for (auto _ : state) {
        VqnHyphenDict* dict = vqnHyphenLoad(nullptr, nullptr);
        benchmark::DoNotOptimize(dict);
        // Freeing happens inside the loop, so the time reported is for a load and its release
        // together.
        vqnHyphenFree(dict);
    }
}
BENCHMARK(BM_LoadBuiltIn)->Unit(benchmark::kMillisecond);

void BM_HyphenateWords(benchmark::State& state) {
    const Words& words = WordList();
    VqnHyphenDict* dict = vqnHyphenLoad(nullptr, nullptr);
    if (words.units.empty() || !dict) {
        state.SkipWithError("no word list or dictionary");
        vqnHyphenFree(dict);
        return;
    }
    std::int32_t values[kVqnHyphenMaxWord + 1];
    for (auto _ : state) {
        int breaks = 0;
        for (const auto& w : words.units) {
            // Clears one value per unit, terminator included, so that nothing left by the previous
            // word reaches this one.
            std::fill(values, values + w.size(), 0);
            breaks += vqnHyphenateWord(dict, w.data(), values);
        }
        benchmark::DoNotOptimize(breaks);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.units.size()));
    vqnHyphenFree(dict);
}
BENCHMARK(BM_HyphenateWords)->Unit(benchmark::kMillisecond);

void BM_PeerHyphenateWords(benchmark::State& state) {
    const Words& words = WordList();
    HyphenDict* dict = PeerDictionary();
    if (words.lower.empty() || !dict) {
        state.SkipWithError("no word list, or libhyphen's substrings.pl failed");
        return;
    }
    // One buffer serves all words. libhyphen wants room for the word's bytes plus five, so 512 is
    // enough for words of up to 507 bytes.
    std::vector<char> hyphens(512);
    for (auto _ : state) {
        int breaks = 0;
        for (const std::string& w : words.lower) {
            char** rep = nullptr;
            int* pos = nullptr;
            int* cut = nullptr;
            hnj_hyphen_hyphenate2(dict, w.c_str(), static_cast<int>(w.size()), hyphens.data(), nullptr, &rep, &pos,
                                  &cut);
            breaks += hyphens[0] & 1;
            // libhyphen allocates these arrays only for words with replacement hyphenation, and
            // the caller owns them: first the strings, one slot per byte of the word, then the
            // three arrays.
            if (rep) {
                for (std::size_t i = 0; i < w.size(); ++i) std::free(rep[i]);
                std::free(rep);
                std::free(pos);
                std::free(cut);
            }
        }
        benchmark::DoNotOptimize(breaks);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words.lower.size()));
}
BENCHMARK(BM_PeerHyphenateWords)->Unit(benchmark::kMillisecond);

}  // namespace
