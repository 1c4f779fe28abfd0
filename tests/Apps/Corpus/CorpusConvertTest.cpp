// The whole program over the corpus: every file is converted by tesselink
// (with the manifest's password), and then
// - a file that converts exits 0 or 1 (1: a page holds what is not converted
//   yet, and the run said so), reports no page as needing rendering, its
//   package passes `unzip -t`, holds as many
//   pages as poppler counts, and both `xpstopng` and `mutool draw` render
//   every page of it without an error;
// - a file that does not convert exits with a status other than 0, says
//   why ("Error: " or "Failed to read"), and is one that poppler cannot read
//   either, or is listed below with its reason.
// Skips without the corpus; fails when a tool it needs is missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "CorpusManifest.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace {

using namespace kzr;

// Files that do not convert although poppler opens them, with the reason.
const std::map<std::string, std::string> kKnownFailures = {
    {"pdfjs/poppler-742-0-fuzzed.pdf",
     "trailer and catalog damaged: the rebuild finds no catalog (qpdf: \"unable to find /Root dictionary\"); "
     "poppler makes up one page"},
};

// Files whose package holds fewer pages than poppler counts, with the reason.
// poppler takes the count from the page tree's /Count; the pages missing are
// reported by tesselink ("not found").
const std::map<std::string, std::string> kFewerPages = {
    {"qpdf/deep-pages.pdf", "a chain of 108 page-tree nodes ends in a loop; no page object is reachable (qpdf: "
                            "\"Loop detected in /Pages structure\")"},
    {"pdfjs/Pages-tree-refs.pdf", "its second kid is a loop of nodes without a page; /Count says 2"},
    {"qpdf/fuzz-16214.pdf", "damaged cross-reference stream; the page tree the rebuild finds holds no page"},
};

int PopplerPages(const std::string& path, const std::string& password) {
    std::vector<std::string> argv = {"pdfinfo"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.push_back(path);
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    if (r.status != 0) return -1;
    std::smatch m;
    if (!std::regex_search(r.output, m, std::regex("Pages:\\s+(\\d+)"))) return -1;
    return std::stoi(m[1]);
}

int PackagePages(const std::string& package) {
    const support::CommandResult r =
        support::RunCommand({"unzip", "-p", package, "Documents/1/FixedDocument_1.fdoc"}, support::ErrorOutput::e_discard);
    int n = 0;
    for (std::size_t at = r.output.find("<PageContent "); at != std::string::npos; at = r.output.find("<PageContent ", at + 1))
        ++n;
    return n;
}

int CountFiles(const std::filesystem::path& dir, const std::string& ext) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ext) ++n;
    return n;
}

TEST(CorpusConvertTest, EveryFileConvertsAndEveryPageRenders) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"unzip", "xpstopng", "mutool", "pdfinfo"})
        ASSERT_TRUE(support::HaveTool(tool)) << tool << " is not installed";
    int converted = 0, failed = 0, pages = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(corpus)) {
        SCOPED_TRACE(row.file);
        const std::string path = (corpus / row.file).string();
        support::ScratchDir dir("kzr-convert");
        std::vector<std::string> argv = {"timeout", "120", KZR_TESSELINK, "--noprompt", "-o", dir.File("out")};
        if (!row.password.empty()) argv.insert(argv.end(), {"--pass", row.password});
        argv.push_back(path);
        const support::CommandResult run = support::RunCommand(argv);
        const std::string stem = std::filesystem::path(row.file).stem().string();
        const std::string package = dir.File("out/" + stem + ".xps");
        const int expected = PopplerPages(path, row.password);
        if (!std::filesystem::exists(package)) {
            ++failed;
            EXPECT_NE(run.status, 0) << "no package and status 0";
            EXPECT_TRUE(run.output.find("Error: ") != std::string::npos ||
                        run.output.find("Failed to read") != std::string::npos)
                << run.output;
            if (expected > 0 && !kKnownFailures.count(row.file))
                ADD_FAILURE() << "not converted although poppler reads " << expected << " pages:\n" << run.output;
            std::printf("%-60s not converted (status %d; poppler: %s)\n", row.file.c_str(), run.status,
                        expected > 0 ? "reads it" : "fails too");
            continue;
        }
        ++converted;
        EXPECT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << "\n" << run.output;
        // With rendering allowed, what XPS cannot express is rendered.
        EXPECT_EQ(run.output.find("effects that need rendering are converted without it"), std::string::npos)
            << run.output;
        const support::CommandResult test = support::RunCommand({"unzip", "-tq", package});
        EXPECT_EQ(test.status, 0) << test.output;
        const int n = PackagePages(package);
        pages += n;
        if (expected >= 0 && n != expected) {
            if (kFewerPages.count(row.file) && n < expected)
                EXPECT_NE(run.output.find("not found"), std::string::npos) << "missing pages not reported";
            else
                ADD_FAILURE() << n << " pages in the package, poppler counts " << expected;
        }
        if (n == 0) continue;
        std::filesystem::create_directories(dir.File("x"));
        std::filesystem::create_directories(dir.File("m"));
        const support::CommandResult x =
            support::RunCommand({"timeout", "120", "xpstopng", "-r", "12", package, dir.File("x/p")});
        EXPECT_EQ(x.status, 0) << "xpstopng: " << x.output;
        // xpstopng reports a page it refuses and still exits 0.
        EXPECT_EQ(x.output.find("Error"), std::string::npos) << "xpstopng: " << x.output;
        EXPECT_EQ(CountFiles(dir.File("x"), ".png"), n) << "pages xpstopng rendered";
        const support::CommandResult m = support::RunCommand(
            {"timeout", "120", "mutool", "draw", "-q", "-r", "12", "-o", dir.File("m/p%d.png"), package});
        EXPECT_EQ(m.status, 0) << "mutool draw: " << m.output;
        EXPECT_EQ(m.output.find("error"), std::string::npos) << "mutool draw: " << m.output;
        EXPECT_EQ(CountFiles(dir.File("m"), ".png"), n) << "pages mutool rendered";
    }
    std::printf("%d files converted (%d pages), %d not converted\n", converted, pages, failed);
}

}  // namespace
