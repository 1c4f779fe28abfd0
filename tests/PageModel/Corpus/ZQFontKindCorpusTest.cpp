// Font kinds of the development corpus (KZR_CORPUS_DIR, its MANIFEST.tsv)
// against poppler's pdffonts: every font pdffonts lists by object number
// gets the page model's kind, which must be the one that pdffonts' type
// names, unless the difference is one the table below explains. Counts per
// type are printed. Skips without the corpus or pdffonts.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/PDFDoc.h"
#include "PageModel/ZQFont.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PageModel {
namespace {

namespace fs = std::filesystem;

// The kind each pdffonts type stands for; a type not listed stands for 0.
const std::map<std::string, int> kKindOfType = {
    {"Type 1", kZQFontType1},
    {"Type 1C", kZQFontType1C},
    {"Type 3", kZQFontType3},
    {"TrueType", kZQFontTrueType},
    {"CID Type 0", kZQFontCIDType0},
    {"CID Type 0C", kZQFontCIDType0},
    {"CID TrueType", kZQFontCIDTrueType},
};

// pdffonts types whose fonts get another kind, with the kind and why.
const std::map<std::string, std::pair<int, const char*>> kKnownDifferences = {
    // pdffonts names the program's format; the kind of a Type0 font is that
    // of its descendant's Subtype (CIDFontType0), whatever its program.
    {"CID Type 0C (OT)", {kZQFontCIDType0, "kind from the descendant's Subtype, not the program"}},
};

struct Listed {
    std::string name;
    std::string type;
    unsigned num = 0;
};

// The fonts pdffonts lists with an object number; ran false when it failed.
std::vector<Listed> PdffontsList(const fs::path& path, const std::string& password, bool& ran, int& direct) {
    std::vector<std::string> argv = {"pdffonts"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.push_back(path.string());
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    ran = r.status == 0;
    std::vector<Listed> out;
    if (!ran) return out;
    const std::vector<std::string> lines = support::OutputLines(r.output);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() < 55) continue;
        Listed f;
        f.name = line.substr(0, 36);
        f.name.erase(f.name.find_last_not_of(' ') + 1);
        f.type = line.substr(37, 17);
        f.type.erase(f.type.find_last_not_of(' ') + 1);
        std::istringstream tail(line.substr(line.size() > 10 ? line.size() - 10 : 0));
        unsigned gen = 0;
        if (!(tail >> f.num >> gen) || f.num == 0) {
            ++direct;
            continue;
        }
        out.push_back(f);
    }
    return out;
}

TEST(ZQFontKindCorpusTest, KindsAgreeWithPdffonts) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    KZR_REQUIRE_TOOL("pdffonts");
    std::map<std::string, int> agree, total;
    int files = 0, fonts = 0, differ = 0, explained = 0, direct = 0, unopened = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        if (row.password.rfind("hex:", 0) == 0) continue;
        SCOPED_TRACE(row.file);
        const fs::path path = dir / row.file;
        bool ran = false;
        const std::vector<Listed> listed = PdffontsList(path, row.password, ran, direct);
        if (!ran || listed.empty()) continue;
        std::unique_ptr<PDF::PDFDoc> doc;
        try {
            doc = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        } catch (const Common::Exception&) {
            unopened += static_cast<int>(listed.size());
            continue;
        }
        ++files;
        for (const Listed& f : listed) {
            ++fonts;
            ++total[f.type];
            int kind = -1;
            try {
                kind = zqDictGetType(doc->GetSDFDoc()->GetObj(f.num));
            } catch (const Common::Exception&) {
            }
            const auto expected = kKindOfType.find(f.type);
            const int want = expected == kKindOfType.end() ? kZQFontOther : expected->second;
            if (kind == want) {
                ++agree[f.type];
                continue;
            }
            ++differ;
            const auto known = kKnownDifferences.find(f.type);
            if (known != kKnownDifferences.end() && known->second.first == kind) {
                ++explained;
                std::printf("%s object %u %s: pdffonts \"%s\", kind %d (%s)\n", row.file.c_str(), f.num, f.name.c_str(),
                            f.type.c_str(), kind, known->second.second);
                continue;
            }
            ADD_FAILURE() << row.file << " object " << f.num << " " << f.name << ": pdffonts \"" << f.type
                          << "\", kind " << kind;
        }
    }
    for (const auto& [type, n] : total) std::printf("%-20s %5d fonts, %5d agree\n", type.c_str(), n, agree[type]);
    std::printf(
        "%d files, %d fonts, %d differ (%d explained); %d direct fonts without object number, %d in files "
        "that did not open\n",
        files, fonts, differ, explained, direct, unopened);
}

}  // namespace
}  // namespace kzr::PageModel
