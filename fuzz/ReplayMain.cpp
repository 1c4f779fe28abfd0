// Replays inputs through the fuzz targets without libFuzzer, so that the
// corpus and every committed crasher run in each build, with any compiler.
//   FuzzReplay <Target> [files or folders...]
// Folders are walked recursively; a missing folder is skipped, so a target
// may have no crashers yet. Every target is linked in, under the name
// <Target>_TestOneInput (see fuzz/CMakeLists.txt).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define KZR_FUZZ_TARGET(name) extern "C" int name##_TestOneInput(const std::uint8_t* data, std::size_t size);
#include "FuzzTargets.inc"
#undef KZR_FUZZ_TARGET

namespace {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
    const char* name;
    Entry entry;
};

#define KZR_FUZZ_TARGET(name) {#name, name##_TestOneInput},
constexpr Target kTargets[] = {
#include "FuzzTargets.inc"
};
#undef KZR_FUZZ_TARGET

int RunFile(Entry entry, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so reading past the end is caught.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    entry(data.empty() ? nullptr : data.data(), data.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const Target* target = nullptr;
    if (argc >= 2) {
        for (const Target& t : kTargets)
            if (std::strcmp(t.name, argv[1]) == 0) target = &t;
    }
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> [files or folders...]\ntargets:", argv[0]);
        for (const Target& t : kTargets) std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int failures = 0;
    std::size_t count = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) {
                failures += RunFile(target->entry, f);
                ++count;
            }
        } else if (fs::exists(arg, ec)) {
            failures += RunFile(target->entry, arg);
            ++count;
        }
    }
    std::printf("%s: replayed %zu inputs\n", target->name, count);
    return failures == 0 ? 0 : 1;
}
