// Pages of the development corpus (KZR_CORPUS_DIR, listed in its
// MANIFEST.tsv): every file is opened through the document handle and its
// pages are walked forwards and backwards, reading every page's boxes,
// rotation and resources. A file may fail only with kzr::Common::Exception.
// The pages stepped through must agree both ways and equal what qpdf counts
// (`qpdf --show-npages`), or poppler's pdfinfo where qpdf cannot open the
// file; the boxes and rotation of the files tagged page:rotate or
// page:mixed-sizes must equal what `pdfinfo -box` prints. The reference
// values come from tests/data/PDF/corpus-pages.tsv and corpus-boxes.tsv
// (made by tests/data/PDF/corpus-pages.sh), and, when the tools are
// installed, from running them. Skips when the corpus is absent.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// Steps after which a walk counts as endless.
constexpr int kStepCap = 1000000;

// Rows of a committed table, comment lines left out.
std::vector<std::vector<std::string>> ReadTable(const char* name) {
    std::vector<std::vector<std::string>> rows;
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) return rows;
    std::ifstream in(fs::path(data) / "PDF" / name);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') rows.push_back(kzr::test::SplitTabs(line));
    }
    return rows;
}

struct Reference {
    int qpdf = -1;     // -1: qpdf cannot open the file
    int pdfinfo = -1;  // -1: poppler cannot open it
};

int ToCount(const std::string& text) { return text.empty() ? -1 : std::atoi(text.c_str()); }

// The count the file must have: qpdf's, else poppler's, else none (-1).
int Expected(const Reference& r) { return r.qpdf >= 0 ? r.qpdf : r.pdfinfo; }

// Files where our walk differs from the reference on purpose, and why.
const std::map<std::string, std::string> kKnownDifferences = {
    // No header; the table is rebuilt by a scan. The catalog, object 14
    // ("<< 2 0 R /Pages 11 0 R >>"), keeps /Pages once the junk in it is
    // skipped, but the only page, object 15, is damaged at its start
    // ("<< R/CS1 27 0 R/CS2 29 0 R>>", the page's other entries after the
    // dictionary's end): it reads as two colour spaces, not as a page. qpdf
    // takes it for the page it must be; poppler prints the tree's Count (1).
    {"qpdf/fuzz-16214.pdf", "the only page is damaged at its start"},
    // The root's chain of 108 nodes ends in a node whose only kid is
    // itself: no page is reachable. Both tools print the root's Count (1).
    {"qpdf/deep-pages.pdf", "no reachable page; the tools print /Count"},
    // One page, then a loop 3 -> 4 -> 5 -> 3 that holds none. Both tools
    // print the root's Count (2); poppler's page 2 measures 0 x 0.
    {"pdfjs/Pages-tree-refs.pdf", "loop holds no page; the tools print /Count"},
    // The root has no Count: the page count is 1 by rule, and stepping ends
    // after page 1. qpdf reads the missing Count as 0; poppler refuses.
    {"pdfium/no_page_count.pdf", "root without /Count counts 1"},
    {"pdfium/page_tree_empty_node.pdf", "root without /Count counts 1"},
    // The table is rebuilt; object 2 (the page tree, Count 1, one page)
    // is found where it lies. qpdf's rebuilt object 2 has no Count (it
    // prints 0); poppler refuses.
    {"pdfjs/poppler-395-0-fuzzed.pdf", "rebuilt table finds the page tree"},
    // The catalog (object 52) does not parse ("[26  R" inside it), so the
    // trailer's Root is unusable and the document does not open; poppler
    // finds one page, qpdf fails.
    {"pdfjs/poppler-742-0-fuzzed.pdf", "catalog does not parse"},
};

struct PageInfo {
    int rotation_degrees = 0;
    std::array<Rect, 5> boxes;
};

struct FileResult {
    bool opened = false;
    std::string error;
    int count = 0;                // the root's Count
    std::vector<SDF::Obj*> forward;
    std::vector<SDF::Obj*> backward;  // in document order
    bool walk_failed = false;
    std::string walk_error;
    std::vector<PageInfo> pages;
    int page_failures = 0;
};

using support::HaveTool;

FileResult Walk(const fs::path& path, const std::string& password) {
    FileResult result;
    std::unique_ptr<PDFDoc> doc;
    try {
        doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8(path.string()));
        // Opening tried the empty password; the file's own comes next.
        if (!password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(password));
        result.count = doc->GetPageCount();
    } catch (const Common::Exception& e) {
        result.error = e.GetMessage();
        return result;
    }
    result.opened = true;
    try {
        PageIterator end = doc->GetPageEnd();
        for (PageIterator it = doc->GetPageIterator(); it != end; it.Next()) {
            SDF::Obj* page = it.Current().GetSDFObj();
            result.forward.push_back(page);
            PageInfo info;
            try {
                info.rotation_degrees = Page::GetRotation(page) * 90;
                for (int kind = 0; kind < 5; ++kind) info.boxes[kind] = Page::GetBox(page, kind);
                Page::GetPageWidthRotated(page);
                Page::FindInheritedResources(page);
                Page::GetNumAnnots(page);
            } catch (const Common::Exception&) {
                ++result.page_failures;
            }
            result.pages.push_back(info);
            if (int(result.forward.size()) > kStepCap) break;
        }
        PageIterator begin = doc->GetPageIterator();
        PageIterator it = doc->GetPageEnd();
        while (it != begin && int(result.backward.size()) <= kStepCap) {
            it.Prev();
            result.backward.push_back(it.Current().GetSDFObj());
        }
        std::reverse(result.backward.begin(), result.backward.end());
    } catch (const Common::Exception& e) {
        result.walk_failed = true;
        result.walk_error = e.GetMessage();
    }
    return result;
}

class CorpusPagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = kzr::test::CorpusDir();
        if (s_dir.empty()) return;
        for (const std::vector<std::string>& row : ReadTable("corpus-pages.tsv")) {
            if (row.size() >= 3) s_reference[row[0]] = {ToCount(row[1]), ToCount(row[2])};
        }
        for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(s_dir)) {
            s_rows.push_back(row);
            s_results[row.file] = Walk(s_dir / row.file, row.password);
        }
    }
    static void TearDownTestSuite() { s_results.clear(); }

    void SetUp() override {
        if (s_dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    }

    static fs::path s_dir;
    static std::vector<kzr::test::ManifestRow> s_rows;
    static std::map<std::string, Reference> s_reference;
    static std::map<std::string, FileResult> s_results;
};

fs::path CorpusPagesTest::s_dir;
std::vector<kzr::test::ManifestRow> CorpusPagesTest::s_rows;
std::map<std::string, Reference> CorpusPagesTest::s_reference;
std::map<std::string, FileResult> CorpusPagesTest::s_results;

TEST_F(CorpusPagesTest, PageCountsMatchTheReferenceTable) {
    ASSERT_FALSE(s_reference.empty()) << "tests/data/PDF/corpus-pages.tsv not found";
    std::printf("%-55s %6s %6s %6s %6s %6s %s\n", "file", "Count", "walked", "back", "qpdf", "poppler", "note");
    int agreed = 0, known = 0, compared = 0;
    for (const kzr::test::ManifestRow& row : s_rows) {
        const FileResult& r = s_results.at(row.file);
        const Reference ref = s_reference.count(row.file) ? s_reference.at(row.file) : Reference{};
        const int walked = int(r.forward.size());
        const int expected = Expected(ref);
        std::string note = r.opened ? r.walk_error : "not opened: " + r.error;
        std::printf("%-55s %6d %6d %6d %6d %6d %s\n", row.file.c_str(), r.count, walked, int(r.backward.size()),
                    ref.qpdf, ref.pdfinfo, note.c_str());
        SCOPED_TRACE(row.file);
        if (r.opened) {
            EXPECT_FALSE(r.walk_failed) << r.walk_error;
            EXPECT_EQ(r.forward, r.backward) << "forwards and backwards differ";
        }
        if (expected < 0) continue;
        ++compared;
        const auto known_it = kKnownDifferences.find(row.file);
        if (known_it != kKnownDifferences.end()) {
            ++known;
            EXPECT_NE(walked, expected) << "agrees now; drop it from the known differences";
            continue;
        }
        EXPECT_TRUE(r.opened) << r.error;
        EXPECT_EQ(walked, expected);
        if (walked == expected) ++agreed;
    }
    std::printf("%zu files, %d with a reference count: %d agree, %d known differences\n", s_rows.size(), compared,
                agreed, known);
}

TEST_F(CorpusPagesTest, PageCountsMatchTheToolsWhenInstalled) {
    const bool qpdf = HaveTool("qpdf");
    const bool pdfinfo = HaveTool("pdfinfo");
    if (!qpdf && !pdfinfo) KZR_SKIP_MISSING("qpdf and pdfinfo");
    for (const kzr::test::ManifestRow& row : s_rows) {
        if (kKnownDifferences.count(row.file)) continue;
        SCOPED_TRACE(row.file);
        const std::string path = (s_dir / row.file).string();
        Reference live;
        if (qpdf) {
            const std::string out = support::RunCommand({"timeout", "60", "qpdf", "--show-npages",
                                                         "--password=" + row.password, path},
                                                        support::ErrorOutput::e_discard)
                                        .output;
            if (!out.empty() && std::isdigit(static_cast<unsigned char>(out[0]))) live.qpdf = std::atoi(out.c_str());
        }
        if (live.qpdf < 0 && pdfinfo) {
            // Only asked where qpdf fails: poppler's count then decides. A
            // raw-byte password is left to the committed table.
            const Reference& table = s_reference[row.file];
            if (table.pdfinfo >= 0 && row.password.find_first_of("\x80\xff") == std::string::npos) {
                const std::string out =
                    "\n" + support::RunCommand({"timeout", "60", "pdfinfo", "-upw", row.password, path},
                                               support::ErrorOutput::e_discard)
                               .output;
                const std::size_t at = out.find("\nPages:");
                if (at != std::string::npos) live.pdfinfo = std::atoi(out.c_str() + at + 7);
            }
        }
        const int expected = Expected(live);
        if (expected >= 0) {
            EXPECT_EQ(int(s_results.at(row.file).forward.size()), expected);
        }
    }
}

// x1 y1 x2 y2 from pdfinfo's text.
Rect ParseBox(const std::string& text) {
    Rect r;
    std::istringstream in(text);
    in >> r.x1 >> r.y1 >> r.x2 >> r.y2;
    return r;
}

bool SameBox(Rect ours, const Rect& theirs) {
    ours.Normalize();
    // pdfinfo prints two decimals.
    return std::fabs(ours.x1 - theirs.x1) < 0.006 && std::fabs(ours.y1 - theirs.y1) < 0.006 &&
           std::fabs(ours.x2 - theirs.x2) < 0.006 && std::fabs(ours.y2 - theirs.y2) < 0.006;
}

std::string BoxText(Rect r) {
    r.Normalize();
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f %.2f", r.x1, r.y1, r.x2, r.y2);
    return buf;
}

// Boxes where ours differ from poppler's on purpose: file and page, why.
const std::map<std::string, std::string> kKnownBoxDifferences = {
    // The loop that poppler counts as page 2 holds no page here.
    {"pdfjs/Pages-tree-refs.pdf page 2", "no such page"},
};

TEST_F(CorpusPagesTest, BoxesAndRotationMatchTheReferenceTable) {
    const auto table = ReadTable("corpus-boxes.tsv");
    ASSERT_FALSE(table.empty()) << "tests/data/PDF/corpus-boxes.tsv not found";
    const char* kNames[5] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
    int checked = 0;
    for (const std::vector<std::string>& row : table) {
        ASSERT_EQ(row.size(), 8u);
        if (!s_results.count(row[0])) continue;  // a file of another corpus shard
        const FileResult& r = s_results.at(row[0]);
        const int page = std::atoi(row[1].c_str());
        const std::string key = row[0] + " page " + row[1];
        SCOPED_TRACE(key);
        if (kKnownBoxDifferences.count(key)) continue;
        ASSERT_TRUE(page >= 1 && page <= int(r.pages.size()));
        const PageInfo& info = r.pages[page - 1];
        EXPECT_EQ(info.rotation_degrees, std::atoi(row[2].c_str()));
        for (int kind = 0; kind < 5; ++kind) {
            EXPECT_TRUE(SameBox(info.boxes[kind], ParseBox(row[3 + kind])))
                << kNames[kind] << ": ours " << BoxText(info.boxes[kind]) << ", pdfinfo " << row[3 + kind];
        }
        ++checked;
    }
    std::printf("%d pages of boxes checked\n", checked);
}

}  // namespace
}  // namespace kzr::PDF
