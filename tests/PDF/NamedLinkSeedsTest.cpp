// The bodies of the page-import link and name-tree fuzz targets over their
// seeds and over a fixed sequence of mutations of them: every contract
// check of the bodies holds (fuzz/PageImportLinksFuzz.h,
// fuzz/NameTreeCreateFuzz.h).
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../../fuzz/NameTreeCreateFuzz.h"
#include "../../fuzz/PageImportLinksFuzz.h"
#include "Common/WarningCapture.h"

namespace kzr {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Body = std::string (*)(const std::uint8_t*, std::size_t);

// The seeds of the target, sorted by name; a relative __FILE__ is taken
// from the build directory, two levels above the test program.
std::vector<std::pair<std::string, Bytes>> Seeds(const std::string& target) {
    const std::string file = __FILE__;
    std::string root = file.substr(0, file.rfind("tests/PDF/"));
    if (root.empty() || root[0] != '/') {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string build = n > 0 ? std::string(exe, size_t(n)) : std::string();
        for (int i = 0; i < 3 && !build.empty(); ++i) build = build.substr(0, build.rfind('/'));
        root = build + "/" + root;
    }
    const std::string dir = root + "fuzz/corpus/" + target;
    std::vector<std::pair<std::string, Bytes>> seeds;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
            seeds.emplace_back(e->d_name,
                               Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        }
        closedir(d);
    }
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

// Bytes of the seed changed in place, so that the file's table still finds
// most objects: a delimiter, digit or letter swapped for another.
Bytes Mutate(Bytes b, std::mt19937& rng) {
    static const char kSwaps[] = "<>[]()/ 0123456789RnN";
    const int edits = 1 + int(rng() % 4);
    for (int k = 0; k < edits && !b.empty(); ++k) b[rng() % b.size()] = UInt8(kSwaps[rng() % (sizeof kSwaps - 1)]);
    return b;
}

struct Target {
    const char* name;
    Body body;
    std::size_t min_seeds;
};

class NamedLinkSeeds : public ::testing::TestWithParam<Target> {};

TEST_P(NamedLinkSeeds, SeedsAndMutationsKeepTheContract) {
    const Target& target = GetParam();
    const auto seeds = Seeds(target.name);
    ASSERT_GE(seeds.size(), target.min_seeds);
    Common::WarningCapture quiet;
    for (const auto& seed : seeds) {
        EXPECT_EQ(target.body(seed.second.data(), seed.second.size()), "") << seed.first;
    }
    std::mt19937 rng(92);
    for (int it = 0; it < 150; ++it) {
        const auto& seed = seeds[rng() % seeds.size()];
        const Bytes b = Mutate(seed.second, rng);
        ASSERT_EQ(target.body(b.data(), b.size()), "") << seed.first << ", mutation " << it;
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, NamedLinkSeeds,
                         ::testing::Values(Target{"PageImportLinksFuzzer", fuzz::PageImportLinksFuzzOne, 4},
                                           Target{"NameTreeCreateFuzzer", fuzz::NameTreeCreateFuzzOne, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kzr
