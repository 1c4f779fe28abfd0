#pragma once
// The development corpus as the tests see it: its folder and the rows of its
// manifest. The folder is KZR_CORPUS_DIR when that is set, else shared/corpus
// beside the checkout (found from KZR_TEST_DATA_DIR, <checkout>/tests/data,
// which ctest sets); empty when it holds no MANIFEST.tsv. A test that needs
// it and finds none says so with KZR_SKIP_MISSING (Support/Missing.h).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace kzr::test {

inline std::filesystem::path CorpusDir() {
    namespace fs = std::filesystem;
    fs::path dir;
    if (const char* env = std::getenv("KZR_CORPUS_DIR"); env && *env) {
        dir = env;
    } else if (const char* data = std::getenv("KZR_TEST_DATA_DIR"); data && *data) {
        dir = fs::path(data) / ".." / ".." / ".." / "shared" / "corpus";
    } else {
        return {};
    }
    std::error_code ec;
    if (!fs::is_regular_file(dir / "MANIFEST.tsv", ec)) return {};
    const fs::path canonical = fs::weakly_canonical(dir, ec);
    return ec ? dir : canonical;
}

// What KZR_SKIP_MISSING names when CorpusDir() is empty.
constexpr const char* kCorpusWhat = "the development corpus (../shared/corpus beside the checkout, or KZR_CORPUS_DIR)";

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

struct ManifestRow {
    std::string file;
    std::string password;      // UTF-8, empty for none
    std::string ref_password;  // another form that opens the file, if any
    std::string tags;
};

// ctest spreads a whole-corpus walk over several processes: with
// KZR_CORPUS_SHARD=<i>/<n> a process sees every n-th row, starting at row i.
inline bool InCorpusShard(std::size_t row) {
    const char* env = std::getenv("KZR_CORPUS_SHARD");
    if (!env || !*env) return true;
    unsigned long index = 0, count = 0;
    if (std::sscanf(env, "%lu/%lu", &index, &count) != 2 || count == 0) return true;
    return row % count == index;
}

// The rows in manifest order (those of this shard, see above); columns are
// found by their names.
inline std::vector<ManifestRow> ReadManifest(const std::filesystem::path& dir) {
    std::ifstream in(dir / "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> names = SplitTabs(line);
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < names.size(); ++i) column[names[i]] = i;
    const auto field = [&](const std::vector<std::string>& f, const char* name) {
        const auto found = column.find(name);
        return found != column.end() && found->second < f.size() ? f[found->second] : std::string();
    };
    std::vector<ManifestRow> rows;
    for (std::size_t row = 0; std::getline(in, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        if (f.empty() || f[0].empty()) continue;
        if (!InCorpusShard(row++)) continue;
        rows.push_back({f[0], field(f, "password"), field(f, "ref_password"), field(f, "tags")});
    }
    return rows;
}

}  // namespace kzr::test
