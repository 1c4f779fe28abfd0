// Line, polyline and polygon entries of the development corpus
// (KZR_CORPUS_DIR, its MANIFEST.tsv) against qpdf: in every file tagged with
// one of these annotation kinds, each such annotation of the pages reads
// the points, line endings, leader lines, caption and vertices that
// tests/data/PDF/qpdf-line-geometry.py reads from the objects of
// `qpdf --json`. Reading leaves the files' objects as they are (the kinds
// are made from handles, which repair nothing). Skips without the corpus,
// qpdf or python3.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Line.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

namespace fs = std::filesystem;

// These are searched for as substrings of a manifest row's tags. The "annot:" prefix keeps the
// first entry from matching inside "annot:PolyLine", which ends in the same word.
const char* const kLineKindTags[] = {"annot:Line", "annot:PolyLine", "annot:Polygon"};

// The tool's line of each object, by "N G".
std::map<std::string, std::string> LineGeometryOfTool(const fs::path& path, const std::string& password) {
    // An unset data directory and a failing tool both end in an empty map. The test asserts that
    // the map is not empty, so neither can pass as a file with nothing to compare.
    std::map<std::string, std::string> lines;
    const char* data = std::getenv("KZR_TEST_DATA_DIR");
    if (!data) return lines;
    const support::CommandResult r = support::RunCommand(
        {support::Python(), (fs::path(data) / "PDF" / "qpdf-line-geometry.py").string(), path.string(), password},
        support::ErrorOutput::e_discard);
    if (r.status != 0) return lines;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        // The text before the first bar is the key and the whole line, key included, is the value,
        // because our own line starts with the object too. "12 0 | 1.000000 2.000000" is stored
        // under "12 0". Lines without a bar are ignored.
        const std::size_t bar = line.find(" | ");
        if (bar != std::string::npos) lines[line.substr(0, bar)] = line;
    }
    return lines;
}

// Fixed six decimals joined by one blank, so {1, 2.5} gives "1.000000 2.500000". The comparison is
// between texts, so a change of precision here must be made in the tool as well.
std::string LineGeometryNumbers(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) {
        // The largest double has 309 digits before the point in %f form. With sign, point, six
        // decimals and the closing null that is 318 characters, so no value is cut.
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        out += (out.empty() ? "" : " ") + std::string(buf);
    }
    return out;
}

// The read's text, or "!" when it fails.
std::string LineGeometryField(const std::function<std::string()>& read) {
    try {
        return read();
    } catch (const Common::Exception& e) {
        // A resource failure tells nothing about the entry being read, so it is passed on instead
        // of being compared as a "!" field.
        if (Common::IsResourceFailure(e)) throw;
        return "!";
    }
}

// Our line for the annotation, in the tool's form.
std::string LineGeometryOfOurs(const std::string& object, SDF::Obj* dict) {
    // Lines and polygons are read through the polyline view as well, so one set of getters serves
    // all three annotation types.
    const PolyLine poly{Annot(dict)};
    // Each field is a separate function so that a read that throws turns only its own field into
    // "!" and the others are still compared. The order of the six must stay that of the tool's
    // line. The functions hold poly by reference and run before this function returns.
    const std::vector<std::function<std::string()>> fields = {
        [&] {
            const Point p = poly.GetStartPoint();
            return LineGeometryNumbers({p.x, p.y});
        },
        [&] {
            const Point p = poly.GetEndPoint();
            return LineGeometryNumbers({p.x, p.y});
        },
        [&] { return std::to_string(poly.GetStartStyle()) + " " + std::to_string(poly.GetEndStyle()); },
        [&] {
            return LineGeometryNumbers(
                {poly.GetLeaderLineLength(), poly.GetLeaderLineExtensionLength(), poly.GetLeaderLineOffset()});
        },
        [&] {
            return std::to_string(int(poly.GetShowCaption())) + " " + std::to_string(poly.GetCaptionPosition()) +
                   " " + LineGeometryNumbers({poly.GetTextHOffset(), poly.GetTextVOffset()});
        },
        [&] {
            // The count is read outside the inner guard. If it fails, the whole field becomes "!",
            // while one bad vertex of three gives "3 ; x y ; ! ; x y" and keeps the others in
            // place.
            const int count = poly.GetVertexCount();
            std::string out = std::to_string(count);
            for (int i = 0; i < count; ++i) {
                out += " ; " + LineGeometryField([&] {
                    const Point p = poly.GetVertex(i);
                    return LineGeometryNumbers({p.x, p.y});
                });
            }
            return out;
        },
    };
    std::string line = object;
    for (const auto& field : fields) line += " | " + LineGeometryField(field);
    return line;
}

TEST(CorpusLineGeometryTest, EntriesMatchQpdf) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("qpdf") || !support::HaveTool("python3")) KZR_SKIP_MISSING("qpdf or python3");

    int files = 0, compared = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        bool tagged = false;
        for (const char* tag : kLineKindTags) tagged = tagged || row.tags.find(tag) != std::string::npos;
        if (!tagged) continue;
        const std::map<std::string, std::string> tool = LineGeometryOfTool(dir / row.file, row.password);
        ASSERT_FALSE(tool.empty()) << row.file << ": the tool read no line annotations";
        ++files;
        PDFDoc doc(UString::FromStdStringUtf8((dir / row.file).string()));
        // The password has to be given before the page walk below, which reads the document's
        // objects.
        if (!row.password.empty()) doc.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
        for (PageIterator it = doc.GetPageIterator(), end = doc.GetPageEnd(); it != end; it.Next()) {
            SDF::Obj* page = it.Current().GetSDFObj();
            const int n = Page::GetNumAnnots(page);
            for (int i = 0; i < n; ++i) {
                SDF::Obj* dict = Page::GetAnnot(page, unsigned(i));
                const Annot annot(dict);
                // Validity is tested first, so dict is not used for an invalid annotation. A
                // dictionary written directly in the page's array has no object number to find it
                // by in the tool's map, so it is passed over.
                if (!annot.IsValid() || !dict->GetIndirect()) continue;
                const int type = annot.GetType();
                if (type != Annot::e_Line && type != Annot::e_Polygon && type != Annot::e_Polyline) continue;
                const SDF::Indirect* ref = dict->GetIndirect();
                const std::string object = std::to_string(ref->GetObjNum()) + " " + std::to_string(ref->GetGenNum());
                const auto found = tool.find(object);
                // An annotation the tool did not list ends the test at once, since there is no
                // line to compare. A line that differs is only recorded, and the walk goes on.
                ASSERT_NE(found, tool.end()) << row.file << " object " << object;
                EXPECT_EQ(LineGeometryOfOurs(object, dict), found->second) << row.file;
                ++compared;
            }
        }
    }
    std::printf("line geometry: %d annotations of %d files compared with qpdf\n", compared, files);
    // Guards against a run that opens tagged files but compares nothing. A corpus without any
    // tagged file still passes.
    if (files > 0) {
        EXPECT_GT(compared, 0);
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
