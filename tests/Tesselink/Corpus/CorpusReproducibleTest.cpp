// Every corpus file converted twice, as XPS and as OpenXPS: once from the
// corpus with the scratch folder of the first run as working folder, once
// from a copy under another name and folder with another working folder and
// into another output folder. The two packages must be the same bytes; a
// pair that differs is reported with the parts that differ. Skips without
// the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../ConvertHarness.h"
#include "../ReproducibleHarness.h"
#include "../TextTestUtil.h"
#include "CorpusManifest.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::tesselink {
namespace {

namespace fs = std::filesystem;

// The names of the parts that are missing from one package or differ.
std::string DifferingParts(const std::string& a, const std::string& b) {
    std::map<std::string, std::string> pa, pb;
    try {
        pa = testing::ReadPackage(a);
        pb = testing::ReadPackage(b);
    } catch (const Common::Exception& e) {
        return std::string("(not readable: ") + e.GetMessage() + ")";
    }
    std::string names;
    for (const auto& [name, data] : pa) {
        const auto other = pb.find(name);
        if (other == pb.end() || other->second != data) names += " " + name;
    }
    for (const auto& [name, data] : pb)
        if (!pa.count(name)) names += " " + name;
    return names.empty() ? " (only the archive's bytes)" : names;
}

TEST(CorpusReproducibleTest, EveryFileGivesTheSameBytesTwice) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const testing::TextEnvironment environment;
    const testing::EpochVariable unset(std::nullopt);
    std::size_t compared = 0, equal = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const support::ScratchDir first("kzr-repro-first");
        const support::ScratchDir second("kzr-repro-second");
        fs::create_directories(second.Path() / "input" / "copy");
        fs::create_directories(second.Path() / "output");
        const std::string copy = (second.Path() / "input" / "copy" / "renamed.pdf").string();
        fs::copy_file(dir / row.file, copy);
        for (const bool openxps : {false, true}) {
            const std::string ext = openxps ? ".oxps" : ".xps";
            const testing::FileConversion a =
                testing::ConvertFile((dir / row.file).string(), row.password, first.File("out" + ext), first.Path(),
                                     openxps);
            const testing::FileConversion b = testing::ConvertFile(
                copy, row.password, (second.Path() / "output" / ("other" + ext)).string(), second.Path(), openxps);
            EXPECT_EQ(a.failure, b.failure) << row.file << ext;
            EXPECT_EQ(a.errors, b.errors) << row.file << ext;
            if (a.package.empty() && b.package.empty()) continue;
            ++compared;
            if (a.package == b.package) {
                ++equal;
                continue;
            }
            ADD_FAILURE() << row.file << " as " << ext << " differs in" << DifferingParts(a.package, b.package);
        }
    }
    std::printf("packages compared %zu, equal %zu\n", compared, equal);
}

}  // namespace
}  // namespace kzr::tesselink
