// Field names of the development corpus (KZR_CORPUS_DIR, its MANIFEST.tsv)
// against qpdf: every full name qpdf gives the field of a widget must
// resolve through the form's /Fields tree, completely, to a terminal field
// whose own full name is that name. The totals are printed; every name that
// does not must be listed in the table of known differences with its
// reason, and a listed difference that has gone away fails too. Files that
// fail to open are left to the open tests. Skips without the corpus, qpdf
// or python3.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

// Names qpdf lists that the look-up does not resolve as above: file and
// name, with the reason.
const std::map<std::pair<std::string, std::string>, const char*> kKnownNameDifferences = {};

// The full names qpdf lists for the form's widgets; ran false when qpdf
// could not read the file.
std::vector<std::string> QpdfFieldNames(const fs::path& path, const std::string& password, bool& ran) {
    const support::CommandResult r = support::RunCommand(
        {support::Python(), "-c",
         "import json,subprocess,sys\n"
         "a=['qpdf','--json','--json-key=acroform']+(['--password='+sys.argv[2]] if sys.argv[2] else [])\n"
         "j=json.loads(subprocess.run(a+[sys.argv[1]],capture_output=True).stdout)\n"
         "for f in j['acroform']['fields']: print(f['fullname'])\n",
         path.string(), password},
        support::ErrorOutput::e_discard);
    ran = r.status == 0;
    return ran ? support::OutputLines(r.output) : std::vector<std::string>();
}

// Why the name does not resolve to its field; empty when it does.
std::string ResolveDifference(SDF::SDFDoc& doc, const std::string& name) {
    UString rest;
    SDF::Obj* node = FindFieldName(doc, UString::FromStdStringUtf8(name), rest);
    if (!node) return "not found";
    if (!rest.Empty()) return "remainder " + rest.ConvertToUtf8();
    const std::string full = GetFullFieldName(node).ConvertToUtf8();
    if (full != name) return "found " + full;
    if (!IsTerminalFieldNode(node)) return "not terminal";
    return std::string();
}

TEST(CorpusFieldNamesTest, NamesQpdfListsResolveToTheirFields) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("python3");
    int forms = 0, names = 0, resolved = 0, different = 0;
    std::set<std::pair<std::string, std::string>> seen_differences;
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
        bool ran = false;
        const std::vector<std::string> listed = QpdfFieldNames(path, row.password, ran);
        if (!ran || listed.empty()) continue;
        ++forms;
        // A field of several widgets is listed once per widget.
        for (const std::string& name : std::set<std::string>(listed.begin(), listed.end())) {
            if (name.empty()) continue;  // a widget qpdf finds no named field for
            ++names;
            std::string why;
            try {
                why = ResolveDifference(*doc->GetSDFDoc(), name);
            } catch (const Common::Exception& e) {
                why = std::string("failed: ") + e.GetMessage();
            }
            if (why.empty()) {
                ++resolved;
                continue;
            }
            ++different;
            const auto key = std::make_pair(row.file, name);
            seen_differences.insert(key);
            EXPECT_TRUE(kKnownNameDifferences.count(key)) << "unlisted: " << row.file << " \"" << name << "\": " << why;
        }
    }
    for (const auto& [key, reason] : kKnownNameDifferences) {
        EXPECT_TRUE(seen_differences.count(key)) << "gone away: " << key.first << " \"" << key.second << "\" ("
                                                 << reason << ")";
    }
    std::printf("%d forms, %d field names, %d resolved, %d different\n", forms, names, resolved, different);
}

}  // namespace
}  // namespace kzr::PDF
