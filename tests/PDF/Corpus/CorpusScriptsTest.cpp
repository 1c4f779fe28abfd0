// Document scripts of the development corpus (KZR_CORPUS_DIR, its
// MANIFEST.tsv) against qpdf: for every file, the scripts of its
// "JavaScript" name tree, in order and as text, must equal what
// tests/data/PDF/qpdf-scripts.py reads from qpdf's objects, and the walk must
// warn of nothing. Files that fail to open are left to the open tests.
// Skips without the corpus, qpdf or python3.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/JSUtils.h"
#include "PDF/PDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

std::string HexOfScript(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The scripts as qpdf-scripts.py prints them; ran false when it failed.
std::vector<std::string> QpdfScripts(const fs::path& path, const std::string& password, bool& ran) {
    std::vector<std::string> scripts;
    ran = false;
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) return scripts;
    const support::CommandResult r =
        support::RunCommand({support::Python(), (fs::path(data) / "PDF" / "qpdf-scripts.py").string(), path.string(),
                             password},
                            support::ErrorOutput::e_discard);
    if (r.status != 0) return scripts;
    ran = true;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("S\t", 0) == 0) scripts.push_back(line.substr(2));
    }
    return scripts;
}

TEST(CorpusScriptsTest, DocumentScriptsMatchQpdf) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("python3");
    int files = 0, with_scripts = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        // Raw-byte passwords cannot be passed to the tool as text.
        if (row.password.rfind("hex:", 0) == 0) continue;
        SCOPED_TRACE(row.file);
        const fs::path path = dir / row.file;
        std::unique_ptr<PDFDoc> doc;
        try {
            doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        } catch (const Common::Exception&) {
            continue;
        }
        std::vector<std::string> ours;
        {
            Common::WarningCapture warnings;
            for (const UString& s : ExtractJavaScriptNameTreeActions(*doc->GetSDFDoc())) {
                ours.push_back(HexOfScript(s.ConvertToUtf8()));
            }
            EXPECT_EQ(warnings.Count(), 0u) << (warnings.Messages().empty() ? "" : warnings.Messages()[0]);
        }
        bool ran = false;
        const std::vector<std::string> theirs = QpdfScripts(path, row.password, ran);
        if (!ran) continue;  // qpdf cannot read it either
        ++files;
        with_scripts += !theirs.empty();
        EXPECT_EQ(ours, theirs);
    }
    std::printf("%d files compared, %d with document scripts\n", files, with_scripts);
}

}  // namespace
}  // namespace kzr::PDF
