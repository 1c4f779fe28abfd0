// Merging corpus files page by page: three files with outlines (MANIFEST.tsv
// tag "outlines", one also "tagged") are imported, with
// their bookmarks, into one new document and saved. qpdf must find the file
// sound, pdfinfo must count every page, and each page rendered by pdftoppm
// must be identical to its source page. Skips when the corpus is absent;
// fails when a tool is missing.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "PDF/Bookmark.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageEdit.h"
#include "PDF/PageImport.h"
#include "PDF/PageIterator.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/ObjImport.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

struct Source {
    const char* file;
    const char* password;
};

// Files with outlines; the encrypted one also has a structure tree (the
// other file tagged with both holds a damaged image stream that qpdf
// rightly reports in any copy).
const Source kSources[] = {
    {"pdfium/encrypted.pdf", "1234"},
    {"pdfjs/TAMReview.pdf", ""},
    {"pdfjs/rotated_freetexts.pdf", ""},
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page rendered at 50 dpi, as PPM bytes; empty when pdftoppm fails.
std::string Render(const fs::path& pdf, int page, const std::string& password, const fs::path& out_base) {
    std::vector<std::string> argv{"pdftoppm", "-r", "50", "-f", std::to_string(page), "-l", std::to_string(page),
                                  "-singlefile"};
    if (!password.empty()) {
        argv.push_back("-upw");
        argv.push_back(password);
    }
    argv.push_back(pdf.string());
    argv.push_back(out_base.string());
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    if (r.status != 0) return {};
    return ReadFile(out_base.string() + ".ppm");
}

int PdfinfoPages(const fs::path& pdf) {
    const support::CommandResult r = support::RunCommand({"pdfinfo", pdf.string()});
    const std::size_t at = r.output.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(r.output.substr(at + 6));
}

TEST(CorpusPageImport, MergedFilesCheckCountAndRenderAsTheirSources) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty() || !fs::exists(dir / "MANIFEST.tsv")) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm"}) {
        ASSERT_TRUE(support::HaveTool(tool)) << tool << " is needed for this test";
    }
    const fs::path work = fs::temp_directory_path() / ("kzr-pageimport-" + std::to_string(::getpid()));
    fs::create_directories(work);

    PDFDoc merged = testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    struct Placed {
        fs::path file;
        std::string password;
        int page;
    };
    std::vector<Placed> placed;
    int bookmarks_before = 0;
    for (const Source& source : kSources) {
        const fs::path path = dir / source.file;
        ASSERT_TRUE(fs::exists(path)) << path;
        PDFDoc src(UString::FromStdStringUtf8(path.string()));
        ASSERT_TRUE(src.InitStdSecurityHandler(UString::FromStdStringUtf8(source.password))) << source.file;
        ASSERT_NE(GetFirstBookmark(*src.GetSDFDoc()), nullptr) << source.file << " has no outline";
        std::vector<Page> pages;
        PageIterator end = src.GetPageEnd();
        for (PageIterator it = src.GetPageIterator(); it != end; it.Next()) pages.push_back(it.Current());
        SDF::ImportObjClonerMap map(*merged.GetSDFDoc()->GetImpl());
        const std::vector<Page> imported =
            IMPL_KZR_PDFDocImportPages(*merged.GetSDFDoc(), pages, map, kImportBookmarks, kImportAtEnd);
        ASSERT_EQ(imported.size(), pages.size());
        for (std::size_t i = 0; i < imported.size(); ++i) {
            merged.PagePushBack(imported[i]);
            placed.push_back({path, source.password, int(i + 1)});
        }
        ++bookmarks_before;
    }
    ASSERT_EQ(merged.GetPageCount(), int(placed.size()));
    int top_level = 0;
    for (SDF::Obj* item = GetFirstBookmark(*merged.GetSDFDoc()); item; item = IMPL_KZR_BookmarkGetNext(item)) {
        ++top_level;
    }
    EXPECT_GE(top_level, bookmarks_before) << "every source contributes its outline";
    EXPECT_NE(merged.GetRoot()->FindObj(SDF::Name("StructTreeRoot")), nullptr) << "the tagged source's structure";

    const fs::path out = work / "merged.pdf";
    merged.GetSDFDoc()->Save(UString::FromStdStringUtf8(out.string()), 0, nullptr, "%PDF-1.7");

    const support::CommandResult check = support::RunCommand({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(PdfinfoPages(out), int(placed.size()));
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::string want = Render(placed[i].file, placed[i].page, placed[i].password, work / "src");
        const std::string got = Render(out, int(i + 1), "", work / "dst");
        ASSERT_FALSE(want.empty()) << placed[i].file;
        EXPECT_TRUE(want == got) << "page " << i + 1 << " (" << placed[i].file.filename() << " page "
                                 << placed[i].page << ") renders differently";
    }
    if (!HasFailure()) fs::remove_all(work);
}

}  // namespace
}  // namespace kzr::PDF
