// Writing back the paths and images of the development corpus
// (KZR_CORPUS_DIR, its MANIFEST.tsv): the first pages of every file without
// a password are imported, every path and image outside a form is marked
// changed and written back by the page model, and mutool's trace of the
// saved file must paint what
// the original paints: the same fills, strokes, clips and images in order,
// with the same rules, under the same matrices and from the same first
// point - the annotations' appearances and what the import leaves out
// included, which are copied as they are. Pages without paths (nothing to
// write) and pages the import reads as damaged are left out. Counts are
// printed. Skips without the corpus or mutool.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PageModel {
namespace {

namespace fs = std::filesystem;

constexpr int kPagesPerFile = 3;

struct Op {
    std::string kind;     // fill, stroke, clip
    std::string winding;  // nonzero, eofill; empty for a stroke
    double m[6] = {0, 0, 0, 0, 0, 0};
    double x = 0, y = 0;
};

// The path painting of a trace, in order.
std::vector<Op> TraceOps(const std::string& trace) {
    std::vector<Op> ops;
    std::istringstream lines(trace);
    const std::regex attr(R"re(\b(winding|transform|x|y)="([^"]*)")re");
    bool want_point = false;
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> a;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), attr); it != std::sregex_iterator(); ++it)
            a[(*it)[1]] = (*it)[2];
        const char* kind = line.find("<fill_path") != std::string::npos     ? "fill"
                           : line.find("<stroke_path") != std::string::npos ? "stroke"
                           : line.find("<clip_path") != std::string::npos   ? "clip"
                           : line.find("<fill_image") != std::string::npos  ? "image"
                                                                             : nullptr;
        if (kind) {
            Op op;
            op.kind = kind;
            op.winding = a["winding"];
            std::istringstream m(a["transform"]);
            for (double& v : op.m) m >> v;
            ops.push_back(op);
            want_point = op.kind != "image";
        } else if (want_point && line.find("<moveto") != std::string::npos) {
            ops.back().x = std::atof(a["x"].c_str());
            ops.back().y = std::atof(a["y"].c_str());
            want_point = false;
        } else if (want_point && line.find("</") != std::string::npos) {
            want_point = false;
        }
    }
    return ops;
}

// The trace operations the page model's paths stand for, by kind.
std::map<std::string, int> ModelOps(ZQPage* page) {
    std::map<std::string, int> counts;
    int status = 0;
    for (ZQVis* v = zqPageFirstVisual(page, &status); v; v = zqVisWalkNext(v)) {
        if (v->kind == kZQVisImage || v->kind == kZQVisInlineImage) ++counts["image"];
        if (v->kind != kZQVisPath) continue;
        switch (static_cast<ZQPathVis*>(v)->paintKind) {
            case kZQPathPaintFillStroke:
            case kZQPathPaintFillStrokeEO:
                ++counts["fill"];
                ++counts["stroke"];
                break;
            case kZQPathPaintFill:
            case kZQPathPaintFillEO: ++counts["fill"]; break;
            case kZQPathPaintStroke: ++counts["stroke"]; break;
            case kZQPathPaintClip:
            case kZQPathPaintClipEO: ++counts["clip"]; break;
            default: break;
        }
    }
    return counts;
}

std::map<std::string, int> Counts(const std::vector<Op>& ops) {
    std::map<std::string, int> counts;
    for (const Op& op : ops) ++counts[op.kind];
    return counts;
}

// Float rounding of the model's device-space points, taken back through
// the inverse CTM: a few thousandths of a unit at most on real pages.
bool Near(double a, double b) { return std::fabs(a - b) <= 0.05 + 1e-4 * std::fabs(a); }

std::string Differs(const Op& a, const Op& b) {
    if (a.kind != b.kind || a.winding != b.winding) return a.kind + " " + a.winding + " became " + b.kind + " " + b.winding;
    for (int i = 0; i < 6; ++i) {
        if (!Near(a.m[i], b.m[i])) return "matrix " + std::to_string(i) + " " + std::to_string(a.m[i]) + " vs " + std::to_string(b.m[i]);
    }
    if (!Near(a.x, b.x) || !Near(a.y, b.y))
        return "first point " + std::to_string(a.x) + "," + std::to_string(a.y) + " vs " + std::to_string(b.x) + "," +
               std::to_string(b.y);
    return "";
}

std::string Trace(const std::string& path, int page) {
    return support::RunCommand({"mutool", "trace", path, std::to_string(page)}, support::ErrorOutput::e_discard).output;
}

TEST(ZQWriteCorpusTest, WrittenBackPathsPaintAsTheOriginal) {
    const fs::path dir = test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
    if (!support::HaveTool("mutool")) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
    (void)widths;
    zqdInit();
    support::ScratchDir scratch("kzr-pm-write-corpus");
    int pages = 0, compared = 0, unseen = 0, ops = 0, singular = 0;
    for (const test::ManifestRow& row : test::ReadManifest(dir)) {
        if (!row.password.empty()) continue;
        const fs::path path = dir / row.file;
        std::unique_ptr<PDF::PDFDoc> pdf;
        try {
            pdf = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8(path.string()));
        } catch (const Common::Exception&) {
            continue;  // the reader's corpus tests judge what cannot be opened
        }
        int rc = 0;
        ZQDoc* doc = zqDocBindPDF(*pdf, path.string().c_str(), &rc);
        if (!doc) continue;
        std::vector<int> written;
        std::map<int, std::map<std::string, int>> model;
        const int count = std::min(kPagesPerFile, pdf->GetPageCount());
        for (int i = 0; i < count; ++i) {
            int status = 0;
            std::string message;
            ZQPage* page = zqDocImportPage(doc, i, &status, &message);
            if (!page) continue;
            model[i] = ModelOps(page);
            // Nothing to write on a page without paths; damaged content is
            // the import's to judge.
            if (status == 0 && !model[i].empty()) {
                for (ZQVis* v = zqPageFirstVisual(page, &status); v; v = zqVisWalkNext(v)) {
                    if ((v->kind == kZQVisPath || v->kind == kZQVisImage) && !zqVisFormGroup(v)) v->changed = 1;
                }
                const int wb = zqPageWriteBack(page, 1);
                if (wb == kVqnOutOfRange) ++singular;
                EXPECT_TRUE(wb == 0 || wb == kVqnOutOfRange) << row.file << " page " << i + 1 << ": " << vqnGetErrorMessage();
                if (wb == 0 || wb == kVqnOutOfRange) written.push_back(i);
            }
            zqPageFree(page);
        }
        const std::string saved_path = scratch.File("saved.pdf");
        pdf->GetSDFDoc()->Save(UString::FromStdStringUtf8(saved_path), 0, nullptr, "%PDF-1.7");
        zqDocFree(doc);
        if (!written.empty() && support::HaveTool("qpdf")) {
            // The saved file is sound whatever the original was (3: warnings only).
            const support::CommandResult check = support::RunCommand({"qpdf", "--check", saved_path});
            EXPECT_TRUE(check.status == 0 || check.status == 3) << row.file << "\n" << check.output;
        }
        for (int i : written) {
            ++pages;
            const std::vector<Op> before = TraceOps(Trace(path.string(), i + 1));
            const std::vector<Op> after = TraceOps(Trace(saved_path, i + 1));
            // The trace also draws annotations and what the import leaves
            // out; those are copied as they are and must come back too.
            if (Counts(before) != model[i]) ++unseen;
            ++compared;
            EXPECT_EQ(after.size(), before.size()) << row.file << " page " << i + 1;
            if (after.size() != before.size()) continue;
            for (std::size_t k = 0; k < before.size(); ++k) {
                const std::string why = Differs(before[k], after[k]);
                EXPECT_EQ(why, "") << row.file << " page " << i + 1 << " operation " << k;
                ++ops;
            }
        }
    }
    std::printf("write-back: %d pages written, %d compared (%d painting operations), %d of them with paths the import "
                "does not see as the trace does, %d with visuals under a singular matrix\n",
                pages, compared, ops, unseen, singular);
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace kzr::PageModel
