// Every link of the corpus files tagged "annot:Link", as MuPDF sees it in
// the PDF and in our package: per page the same external URIs and the same
// pages inside the document, each on the same area. MuPDF resolves the
// package's links through its link targets, so a link whose target does
// not resolve shows as a difference. Skips without the corpus; fails
// without mutool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "MutoolOutline.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkImpl.h"
#include "Support/Missing.h"

namespace kzr::tesselink {
namespace {

namespace fs = std::filesystem;

// One line per link: page index, "page:N" (0-based) for a link inside the
// document, "unresolved:TEXT" for one inside that leads nowhere, or
// "uri:TEXT", and the link's area in points.
const char kLinksScript[] = R"(var doc = new Document(scriptArgs[0]);
if (scriptArgs.length > 1 && doc.needsPassword()) doc.authenticatePassword(scriptArgs[1]);
var n = doc.countPages();
for (var i = 0; i < n; ++i) {
  var links = doc.loadPage(i).getLinks();
  for (var j = 0; j < links.length; ++j) {
    var uri = links[j].uri;
    var what = 'uri:' + uri;
    var inside = uri.charAt(0) == '#' || uri.indexOf('.fdseq#') >= 0 || uri.indexOf('.fdoc#') >= 0;
    if (inside) { what = 'unresolved:' + uri; try { var r = doc.resolveLink(uri); if (r && r.page >= 0) what = 'page:' + r.page; } catch (e) {} }
    var b = links[j].bounds;
    print(i + '\t' + what + '\t' + b[0] + '\t' + b[1] + '\t' + b[2] + '\t' + b[3]);
  }
}
)";

struct Link {
    int page = 0;
    std::string target;
    double box[4] = {0, 0, 0, 0};
};

std::vector<Link> MutoolLinks(const std::string& script, const fs::path& file, const std::string& password) {
    std::vector<std::string> argv{"timeout", "120", "mutool", "run", script, file.string()};
    if (!password.empty()) argv.push_back(password);
    const std::string out = support::RunCommand(argv, support::ErrorOutput::e_discard).output;
    std::vector<Link> links;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Link link;
        std::string page;
        if (!std::getline(fields, page, '\t') || !std::getline(fields, link.target, '\t')) continue;
        link.page = std::atoi(page.c_str());
        for (double& v : link.box) fields >> v;
        links.push_back(link);
    }
    return links;
}

// Converts every page, each its own fixed page.
void Convert(const fs::path& file, const std::string& password, const std::string& package) {
    PDF::PDFDoc doc(UString::FromStdStringUtf8(file.string()));
    if (!password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(password));
    const int pages = doc.GetPageCount();
    std::vector<Int32> map(pages + 1, 0);
    for (int i = 1; i <= pages; ++i) map[i] = i;
    TesselinkImpl converter;
    converter.SetRenderingAllowed(false);
    converter.BeginPackage(*doc.GetSDFDoc(), UString(package.c_str()), &map);
    for (int i = 1; i <= pages; ++i) converter.ConvertPage(doc.GetPageIterator(i).Current());
    converter.Finish();
}

bool SameArea(const Link& a, const Link& b) {
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a.box[i] - b.box[i]) > 0.5) return false;
    return true;
}

TEST(CorpusLinkTest, EveryLinkLeadsWhereMuPDFSaysTheSourceLinkLeads) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    ASSERT_TRUE(support::HaveTool("mutool")) << "mutool is not installed";
    support::ScratchDir scratch;
    const std::string script = scratch.File("links.js");
    {
        std::FILE* f = std::fopen(script.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs(kLinksScript, f);
        std::fclose(f);
    }
    int files = 0, links = 0, internal = 0, external = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        if (!kzr::test::HasManifestTag(row.tags, "annot:Link")) continue;
        if (row.password.rfind("hex:", 0) == 0) continue;
        SCOPED_TRACE(row.file);
        const fs::path path = dir / row.file;
        const std::string package = scratch.File("out.xps");
        try {
            Convert(path, row.password, package);
        } catch (const Common::Exception& e) {
            ADD_FAILURE() << e.GetMessage();
            continue;
        }
        std::vector<Link> theirs = MutoolLinks(script, path, row.password);
        std::vector<Link> ours = MutoolLinks(script, package, "");
        ++files;
        for (const Link& want : theirs) {
            const auto match = std::find_if(ours.begin(), ours.end(), [&](const Link& got) {
                return got.page == want.page && got.target == want.target && SameArea(got, want);
            });
            if (match != ours.end()) {
                ours.erase(match);
                ++links;
                ++(want.target.rfind("page:", 0) == 0 ? internal : external);
            } else {
                ADD_FAILURE() << "page " << want.page + 1 << ": no link to " << want.target << " at " << want.box[0]
                              << "," << want.box[1] << "," << want.box[2] << "," << want.box[3];
            }
        }
        for (const Link& extra : ours)
            ADD_FAILURE() << "page " << extra.page + 1 << ": a link to " << extra.target << " the PDF lacks";
    }
    std::printf("%d files: %d links agree (%d into the document, %d external)\n", files, links, internal, external);
}

}  // namespace
}  // namespace kzr::tesselink
