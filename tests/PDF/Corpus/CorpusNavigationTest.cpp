// Outlines and links of the development corpus (KZR_CORPUS_DIR, its
// MANIFEST.tsv), against two independent readers. For every file tagged
// "outlines" the items our walk visits (after the loop check), with their
// nesting, titles and the page their action or destination leads to, must
// equal `mutool show file outline` and the "outlines" of `qpdf --json`; for
// every file tagged "outlines" or "annot:Link" every Link annotation's
// action (GoTo with its target page, URI with its address, other types by
// name) must equal what tests/data/PDF/qpdf-navigation.py reads from qpdf's
// objects. Every difference must be listed in a known-differences table
// with its reason; a listed difference that has gone away fails too. Skips
// without the corpus; each comparison skips when its tool is missing.
#include <gtest/gtest.h>

#include "CorpusManifest.h"
#include "MutoolOutline.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Bookmark.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;
using support::HaveTool;
using support::RunCommand;

// One outline item: "depth<tab>page<tab>title" (page "-" for none).
using Lines = std::vector<std::string>;

std::string PageText(int page) { return page > 0 ? std::to_string(page) : "-"; }

struct Ours {
    bool opened = false;
    std::string error;
    Lines outline;
    Lines links;  // "page<tab>index<tab>kind<tab>target"
};

std::string LinkLine(int page, unsigned index, SDF::Obj* annot) {
    std::string kind = "-", target = "-";
    SDF::Obj* action = annot->FindObj(SDF::Name("Dest"));
    const bool is_dest = action != nullptr;
    if (!action) {
        action = annot->FindObj(SDF::Name("A"));
        if (action && !action->IsDict()) action = nullptr;
    }
    if (action) {
        const int type = is_dest ? int(Action::e_GoTo) : IMPL_KZR_ActionGetType(action);
        kind = Action::GetTypeName(type);
        if (type == Action::e_GoTo) target = PageText(GetActionPageNumber(action));
        if (type == Action::e_URI) {
            if (SDF::Obj* uri = action->FindObj(SDF::Name("URI")); uri && uri->IsString()) target = uri->GetAsPDFText();
        }
    }
    return std::to_string(page) + "\t" + std::to_string(index) + "\t" + kind + "\t" + target;
}

Ours Read(const fs::path& path, const std::string& password) {
    Ours ours;
    std::unique_ptr<PDFDoc> doc;
    try {
        doc = std::make_unique<PDFDoc>(UString::FromStdStringUtf8(path.string()));
        if (!password.empty()) doc->InitStdSecurityHandler(UString::FromStdStringUtf8(password));
    } catch (const Common::Exception& e) {
        ours.error = e.GetMessage();
        return ours;
    }
    ours.opened = true;
    try {
        WalkOutline(*doc->GetSDFDoc(), [&](SDF::Obj* item, UInt32 depth) {
            SDF::Obj* action = IMPL_KZR_BookmarkGetAction(item);
            int page = -1;
            if (action) page = GetActionPageNumber(action);
            ours.outline.push_back(std::to_string(depth) + "\t" + PageText(page) + "\t" +
                                   kzr::test::FlatTitle(IMPL_KZR_BookmarkGetTitle(item).ConvertToUtf8()));
        });
    } catch (const Common::Exception& e) {
        ours.error = std::string("outline: ") + e.GetMessage();
    }
    try {
        PageIterator end = doc->GetPageEnd();
        for (PageIterator it = doc->GetPageIterator(); it != end; it.Next()) {
            SDF::Obj* page = it.Current().GetSDFObj();
            const int n = Page::GetNumAnnots(page);
            for (int i = 0; i < n; ++i) {
                SDF::Obj* annot = Page::GetAnnot(page, unsigned(i));
                if (!annot || !annot->IsDict()) continue;
                SDF::Obj* subtype = annot->FindObj(SDF::Name("Subtype"));
                if (!subtype || !subtype->IsName() || std::string(subtype->GetName()) != "Link") continue;
                ours.links.push_back(LinkLine(it.GetPageNumber(), unsigned(i + 1), annot));
            }
        }
    } catch (const Common::Exception& e) {
        ours.error += std::string(" links: ") + e.GetMessage();
    }
    return ours;
}

struct QpdfView {
    bool ran = false;
    Lines outline, links;
};

QpdfView QpdfNavigation(const fs::path& path, const std::string& password) {
    QpdfView view;
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) return view;
    const support::CommandResult r =
        RunCommand({support::Python(), (fs::path(data) / "PDF" / "qpdf-navigation.py").string(), path.string(), password},
                   support::ErrorOutput::e_discard);
    if (r.status != 0) return view;
    view.ran = true;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("O\t", 0) == 0) view.outline.push_back(line.substr(2));
        if (line.rfind("L\t", 0) == 0) view.links.push_back(line.substr(2));
    }
    return view;
}

std::string Diff(const Lines& ours, const Lines& theirs) {
    std::ostringstream out;
    const std::size_t n = std::max(ours.size(), theirs.size());
    int shown = 0;
    for (std::size_t i = 0; i < n && shown < 8; ++i) {
        const std::string a = i < ours.size() ? ours[i] : "(none)";
        const std::string b = i < theirs.size() ? theirs[i] : "(none)";
        if (a != b) {
            out << "\n  #" << i << " ours: " << a << "\n  #" << i << " tool: " << b;
            ++shown;
        }
    }
    out << "\n  (" << ours.size() << " ours, " << theirs.size() << " the tool's)";
    return out.str();
}

// (file, comparison) pairs where we differ from the tool on purpose.
const std::map<std::pair<std::string, std::string>, std::string> kKnownDifferences = {
    // Every item's /A is a go-to with a string destination whose value in
    // the name tree is a dictionary << /D [page /XYZ ...] >>. qpdf stops at
    // that dictionary (its "dest" shows it) and gives no page; we, and
    // mutool, take the page from its /D.
    {{"py-pdf/GeoTopo-komprimiert.pdf", "qpdf outline"}, "qpdf takes no page from a destination dictionary"},
};

class CorpusNavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = kzr::test::CorpusDir();
        if (m_dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    }

    // Compares one listing; a known difference must still differ.
    void Compare(const std::string& file, const char* what, const Lines& ours, const Lines& theirs) {
        SCOPED_TRACE(file + " " + what);
        const auto known = kKnownDifferences.find({file, what});
        if (known != kKnownDifferences.end()) {
            EXPECT_NE(ours, theirs) << "agrees now; drop it from the known differences (" << known->second << ")";
            std::printf("known\t%s\t%s\t%s\n", file.c_str(), what, known->second.c_str());
            return;
        }
        EXPECT_EQ(ours, theirs) << Diff(ours, theirs);
        ++m_compared;
    }

    fs::path m_dir;
    int m_compared = 0;
};

TEST_F(CorpusNavigationTest, OutlinesAndLinksMatchMutoolAndQpdf) {
    const bool mutool = HaveTool("mutool");
    const bool qpdf = HaveTool("qpdf") && HaveTool("python3");
    if (!mutool && !qpdf) KZR_SKIP_MISSING("mutool and qpdf");
    int files = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(m_dir)) {
        const bool outlines = kzr::test::HasManifestTag(row.tags, "outlines");
        if (!outlines && !kzr::test::HasManifestTag(row.tags, "annot:Link")) continue;
        // Raw-byte passwords cannot be passed to the tools as text.
        if (row.password.rfind("hex:", 0) == 0) continue;
        SCOPED_TRACE(row.file);
        const fs::path path = m_dir / row.file;
        const Ours ours = Read(path, row.password);
        ASSERT_TRUE(ours.opened) << ours.error;
        EXPECT_EQ(ours.error, "");
        ++files;
        if (qpdf) {
            const QpdfView view = QpdfNavigation(path, row.password);
            EXPECT_TRUE(view.ran) << "qpdf-navigation.py failed";
            if (view.ran) {
                if (outlines) Compare(row.file, "qpdf outline", ours.outline, view.outline);
                Compare(row.file, "qpdf links", ours.links, view.links);
            }
        }
        if (mutool && outlines) {
            Compare(row.file, "mutool outline", ours.outline, kzr::test::MutoolOutline(path, row.password));
        }
    }
    std::printf("%d files with outlines or links, %d listings compared\n", files, m_compared);
    if (!mutool) std::printf("SKIPPED: mutool comparisons (mutool not installed)\n");
    if (!qpdf) std::printf("SKIPPED: qpdf comparisons (qpdf or python3 not installed)\n");
}

}  // namespace
}  // namespace kzr::PDF
