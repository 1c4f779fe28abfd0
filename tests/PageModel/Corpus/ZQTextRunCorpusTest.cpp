// Text runs of the development corpus (KZR_CORPUS_DIR, its MANIFEST.tsv)
// against `mutool trace`: the first page of each file is imported into the
// page model, every text visual of its visual tree is written as its pieces
// say into a new content for the page, and each text object the trace draws
// of the rewritten page must show one glyph per character of its piece, the
// first where the piece starts. (Where later glyphs land depends on the
// widths the import measured agreeing with the reader's, which the import's
// own checks cover.) Pages that cannot be compared are counted with the
// reason. Skips without the corpus or mutool.
#include <gtest/gtest.h>

#include "CorpusManifest.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PageModel/VqnFont.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQFont.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQTextRun.h"
#include "PageModel/ZQVis.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "PageModel/TJOperand.h"

namespace kzr::PageModel {
namespace {

namespace fs = std::filesystem;

struct Point {
    double x, y;
};

// Files whose rewrite shows other glyphs than the page for a reason outside
// the runs, with the reason.
const std::map<std::string, const char*> kExplained = {
    {"qpdf/split-content-stream.pdf",
     "a string split across two content streams: mutool joins them with a line end inside it, the toolkit without"},
};

// What the rewrite of one page needs, and why a page cannot be compared.
struct Rewrite {
    std::string content;
    // Where each piece starts: its text object's first glyph.
    std::vector<Point> expected;
    std::map<PDF::VqnFont*, std::string> names;
    // Characters the page model marks as not shown: written nowhere.
    std::size_t unshown = 0;
    const char* refused = nullptr;
};

void WriteChain(ZQPage* page, ZQVis* first, Rewrite& out, int depth) {
    for (ZQVis* v = first; v && !out.refused;) {
        if (v->kind == kZQVisGroup) {
            if (depth < 64) WriteChain(page, static_cast<ZQGroup*>(v)->firstChild, out, depth + 1);
            v = v->next;
            continue;
        }
        if (v->kind != kZQVisText) {
            v = v->next;
            continue;
        }
        auto* text = static_cast<ZQText*>(v);
        for (std::uint64_t k = 0; k < zqTextCount(text); ++k)
            out.unshown += zqCharEntries(text->chars)[k].displayCode == kZQNoGlyph;
        ZQTJRun run{};
        const int status = zqTextRunToPieces(page, text, &run);
        if (status) out.refused = "a text matrix that cannot be inverted";
        else if (run.dropped) out.refused = "characters no font encodes";
        for (std::uint32_t k = 0; k < run.pieceCount && !out.refused; ++k) {
            const ZQTJPiece& piece = run.pieces[k];
            std::string& name = out.names[piece.font];
            if (name.empty()) {
                SDF::Obj* dict = PDF::zqFontDict(piece.font);
                if (!dict || !dict->GetIndirect()) {
                    out.refused = "a direct font dictionary";
                    break;
                }
                name = "KzrRun" + std::to_string(out.names.size());
            }
            const char* encoding = zqCosNameText(zqCosGet(PDF::zqFontDict(piece.font), "Encoding", kZQName));
            const std::size_t length = encoding ? std::strlen(encoding) : 0;
            if (length > 2 && std::strcmp(encoding + length - 2, "-V") == 0) {
                out.refused = "vertical writing, which runs never position";
                break;
            }
            const ZQMatrix& m = piece.matrix;
            char head[320];
            std::snprintf(head, sizeof head,
                          "BT /%s 1 Tf %d Tr %.6g Tc 0 Tw 100 Tz 0 Ts %.6g %.6g %.6g %.6g %.6f %.6f Tm ", name.c_str(),
                          text->render & kZQTextRenderMask, piece.charSpacing, m.a, m.b, m.c, m.d, m.h, m.v);
            out.content += head + testing::TJOperand(piece.tj) + " TJ ET\n";
            out.expected.push_back({piece.start.x, piece.start.y});
        }
        ZQVis* next = run.next;
        zqTJRunFree(&run);
        v = next;
    }
}

// The text objects `mutool trace` draws on page 1, with their glyphs, in
// the space the content was written in.
std::vector<std::vector<Point>> Traced(const std::string& path, const std::string& password) {
    std::vector<std::string> argv = {"mutool", "trace"};
    if (!password.empty()) argv.insert(argv.end(), {"-p", password});
    argv.insert(argv.end(), {path, "1"});
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    static const std::regex glyph(R"re(<g unicode="[^"]*" glyph="[^"]*" x="([-.\deE+]+)" y="([-.\deE+]+)")re");
    std::vector<std::vector<Point>> out;
    const auto same = [](const std::vector<Point>& a, const std::vector<Point>& b) {
        return a.size() == b.size() && !a.empty() && a[0].x == b[0].x && a[0].y == b[0].y &&
               a.back().x == b.back().x && a.back().y == b.back().y;
    };
    for (const std::string& line : support::OutputLines(r.output)) {
        std::smatch match;
        if (line.find("_text") != std::string::npos && line.find("</") != std::string::npos) {
            // Filling, stroking and clipping one text are elements of their own.
            if (out.size() > 1 && same(out[out.size() - 2], out.back())) out.pop_back();
        } else if (line.find("_text ") != std::string::npos) {
            out.emplace_back();
        } else if (!out.empty() && std::regex_search(line, match, glyph)) {
            out.back().push_back({std::stod(match[1]), std::stod(match[2])});
        }
    }
    return out;
}

std::string Save(SDF::SDFDoc& sdf, const support::ScratchDir& scratch, const char* name) {
    const UInt8* bytes = nullptr;
    UInt64 size = 0;
    sdf.Save(bytes, size, SDF::SDFDoc::e_no_object_streams, nullptr, "%PDF-1.7");
    return scratch.Write(name, std::string(reinterpret_cast<const char*>(bytes), size));
}

std::size_t Glyphs(const std::vector<std::vector<Point>>& objects) {
    std::size_t n = 0;
    for (const auto& object : objects) n += object.size();
    return n;
}

TEST(ZQTextRunCorpusTest, RewrittenGlyphsStandWhereTheirCharactersStart) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    KZR_REQUIRE_TOOL("mutool");
    static const bool toolkit = [] {
        FT::CreateFreeTypeLibrary(UString(), nullptr);
        PDF::Fnt::BuildBase14WidthTables();
        std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
        GetToolkitInitState().initialised = true;
        return true;
    }();
    (void)toolkit;
    support::ScratchDir scratch("kzr-pm-runs");
    std::map<std::string, int> refused;
    int pages = 0, compared = 0, differ = 0, nested = 0;
    long glyphs = 0;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        if (row.password.rfind("hex:", 0) == 0) continue;
        SCOPED_TRACE(row.file);
        std::unique_ptr<PDF::PDFDoc> pdf;
        try {
            pdf = std::make_unique<PDF::PDFDoc>(UString::FromStdStringUtf8((dir / row.file).string()));
            if (!row.password.empty() && !pdf->InitStdSecurityHandler(UString::FromStdStringUtf8(row.password)))
                continue;
            if (pdf->GetPageCount() < 1) continue;
        } catch (const Common::Exception&) {
            continue;
        }
        ASSERT_EQ(zqdInit(), 0);
        int status = 0;
        ZQDoc* doc = zqDocBindPDF(*pdf, nullptr, &status);
        if (!doc) continue;
        std::string message;
        ZQPage* page = zqDocImportPage(doc, 0, &status, &message);
        if (!page) {
            zqDocFree(doc);
            continue;
        }
        ++pages;
        Rewrite rewrite;
        WriteChain(page, page->root ? page->root->next : nullptr, rewrite, 0);
        if (status) rewrite.refused = "content the import refused";
        if (rewrite.expected.empty() && !rewrite.refused) rewrite.refused = "no text";
        std::string original, saved;
        if (!rewrite.refused) {
            try {
                SDF::SDFDoc& sdf = *pdf->GetSDFDoc();
                SDF::Obj* pageDict = pdf->GetPage(1).GetSDFObj();
                // Annotations draw text of their own.
                pageDict->Erase(SDF::Name("Annots"));
                original = Save(sdf, scratch, "original.pdf");
                SDF::Obj* fonts = new SDF::Dict();
                for (const auto& [font, name] : rewrite.names)
                    fonts->Put(SDF::Name(name.c_str()), PDF::zqFontDict(font)->GetIndirect());
                SDF::Obj* resources = new SDF::Dict();
                resources->Put(SDF::Name("Font"), fonts);
                pageDict->Put(SDF::Name("Resources"), resources);
                pageDict->Put(SDF::Name("Contents"), SDF::CreateIndirectStream(sdf, StringRef(rewrite.content)));
                saved = Save(sdf, scratch, "rewritten.pdf");
            } catch (const Common::Exception&) {
                rewrite.refused = "a file the toolkit cannot save";
            }
        }
        zqPageFree(page);
        zqDocFree(doc);
        if (rewrite.refused) {
            ++refused[rewrite.refused];
            continue;
        }
        const std::vector<std::vector<Point>> before = Traced(original, row.password);
        if (before.empty()) {
            ++refused["a saved file mutool shows no text of"];
            continue;
        }
        ++compared;
        const std::vector<std::vector<Point>> traced = Traced(saved, row.password);
        glyphs += static_cast<long>(Glyphs(traced));
        // The bytes written show as many glyphs as the page's own content,
        // bar the characters written nowhere.
        if (Glyphs(traced) + rewrite.unshown != Glyphs(before)) {
            if (const auto known = kExplained.find(row.file); known != kExplained.end()) {
                std::printf("%s: %zu glyphs of the rewrite, %zu of the page (%s)\n", row.file.c_str(), Glyphs(traced),
                            Glyphs(before), known->second);
                continue;
            }
            ++differ;
            ADD_FAILURE() << Glyphs(traced) << " glyphs traced of the rewrite, " << Glyphs(before) << " of the page, "
                          << rewrite.unshown << " characters not shown";
            continue;
        }
        // A Type3 glyph that shows text adds text objects of its own: then
        // only the count is compared.
        if (traced.size() != rewrite.expected.size()) {
            ++nested;
            continue;
        }
        for (std::size_t i = 0; i < traced.size(); ++i) {
            const Point& want = rewrite.expected[i];
            const double tolerance = 0.05 + 1e-5 * (std::fabs(want.x) + std::fabs(want.y));
            if (!traced[i].empty() &&
                (std::fabs(traced[i][0].x - want.x) > tolerance || std::fabs(traced[i][0].y - want.y) > tolerance)) {
                ++differ;
                ADD_FAILURE() << "piece " << i << " first glyph at " << traced[i][0].x << " " << traced[i][0].y
                              << ", the piece at " << want.x << " " << want.y;
                break;
            }
        }
    }
    zqdTerm();
    std::printf("%d first pages, %d compared (%ld glyphs), %d differ, %d by count only (nested text objects)\n",
                pages, compared, glyphs, differ, nested);
    for (const auto& [why, n] : refused) std::printf("%5d not compared: %s\n", n, why.c_str());
}

}  // namespace
}  // namespace kzr::PageModel
