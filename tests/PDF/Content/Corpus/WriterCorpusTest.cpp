// Every page of the corpus read element by element and written into a page
// of a new document (forms written as forms, with the resources they use),
// saved, checked by qpdf, and rendered beside the original by pdftoppm at
// 72 dpi. A page whose share of pixels differing by more than 8 levels is
// above 0.1 % must be listed below with its reason.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Startup/Corpus/StartedToolkit.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

namespace fs = std::filesystem;

constexpr double kLimit = 0.001;
constexpr int kLevels = 8;

// Pages known to differ, by "file#page", with the reason.
const std::map<std::string, const char*> kKnownDifferences = {
    {"qpdf/damaged-inline-image.pdf#1", "a damaged inline image (corrupt Flate data) that the reader drops, "
                                        "pdftoppm draws what it can decode"},
    // Checked against MuPDF: the written page rendered by pdftoppm equals
    // mutool's rendering of the original (0 pixels apart at 36 dpi), while
    // pdftoppm's own rendering of the original is 8 % apart from both.
    {"qpdf/name-pound-images.pdf#1", "names with a # not followed by two hexadecimal digits (/Im#1, /Im#): "
                                     "pdftoppm resolves them to other images than MuPDF and we do"},
    // Its optional-content group (object 2) is an empty object: pdftoppm
    // hides the ellipse it marks on the original page; MuPDF draws it there,
    // and pdftoppm draws it on the written page.
    {"pdfjs/bug1782186.pdf#1", "content marked with an optional-content group that is an empty object: "
                               "pdftoppm hides it, MuPDF draws it as the written page does"},
};

struct Pixmap {
    int width = 0, height = 0;
    std::string rgb;
};

bool ReadPPM(const std::string& path, Pixmap& out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || out.width <= 0 || out.height <= 0) return false;
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    in.read(&out.rgb[0], static_cast<std::streamsize>(out.rgb.size()));
    return static_cast<std::size_t>(in.gcount()) == out.rgb.size();
}

// The share of pixels with a channel more than kLevels apart; 1 when the
// sizes differ.
double DiffShare(const Pixmap& a, const Pixmap& b) {
    if (a.width != b.width || a.height != b.height) return 1.0;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            if (std::abs(static_cast<unsigned char>(a.rgb[i + k]) - static_cast<unsigned char>(b.rgb[i + k])) >
                kLevels) {
                ++differ;
                break;
            }
        }
    }
    return static_cast<double>(differ) / (static_cast<double>(a.width) * a.height);
}

bool Render(const std::string& pdf, int page, const std::string& password, const std::string& out_root,
            Pixmap& out) {
    std::vector<std::string> argv = {"timeout", "20", "pdftoppm", "-r", "72", "-hide-annotations",
                                     "-f", std::to_string(page), "-l", std::to_string(page), "-singlefile"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.insert(argv.end(), {pdf, out_root});
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    return r.ran && r.status == 0 && ReadPPM(out_root + ".ppm", out);
}

// qpdf's warnings (exit 3) are accepted only when each one is about stream
// data that does not decode and the original has such streams too: those
// streams are copied as they are.
bool OnlyCopiedDamage(const std::string& output, const std::string& original) {
    const char kDecode[] = "error decoding stream data";
    std::size_t warnings = 0, start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos || start < output.size();
         start = end + 1) {
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind("WARNING:", 0) != 0) continue;
        ++warnings;
        if (line.find(kDecode) == std::string::npos && line.find("without filtering") == std::string::npos) {
            return false;
        }
    }
    if (warnings == 0) return false;
    const support::CommandResult orig = support::RunCommand({"qpdf", "--check", original}, support::ErrorOutput::e_keep);
    return orig.output.find(kDecode) != std::string::npos;
}

const char kEmptyDoc[] =
    "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 "
    ">>\nendobj\ntrailer\n<< /Size 3 /Root 1 0 R >>\n";

// Every page's content and resources copied into doc as pages of their own
// (outside the page tree), so that every object the writer names is doc's,
// with the catalog's optional-content properties. One import for all, so
// that an object the pages share (an optional-content group, a font) is
// copied once and stays one object.
std::vector<SDF::Obj*> ImportPages(PDFDoc& src, PDFDoc& dst) {
    SDF::SDFDoc& doc = *dst.GetSDFDoc();
    SDF::Obj* bundle = SDF::SDFDoc::CreateIndirectArray(*src.GetSDFDoc());
    const auto push = [bundle](SDF::Obj* obj) { bundle->PushBack(obj ? obj->Clone() : new SDF::Null()); };
    push(src.GetRoot()->FindObj(SDF::Name("OCProperties")));
    std::vector<SDF::Obj*> pages;
    for (PageIterator it = src.GetPageIterator(), end = src.GetPageEnd(); it != end; it.Next()) {
        SDF::Obj* page = it.Current().GetSDFObj();
        push(Page::FindInheritedResources(page));
        push(page->Resolve(true)->FindObj(SDF::Name("Contents")));
        pages.push_back(page);
    }
    SDF::Obj* copied = doc.ImportObj(bundle, true)->Resolve(true);
    const auto at = [copied](UInt32 i) -> SDF::Obj* {
        SDF::Obj* obj = copied->GetAt(i);
        return obj && !obj->Resolve(true)->IsNull() ? obj : nullptr;
    };
    if (SDF::Obj* oc = at(0)) dst.GetRoot()->Put(SDF::Name("OCProperties"), oc->Clone());
    std::vector<SDF::Obj*> copies;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SDF::Obj* copy = CreateBlankPageDict(doc, Page(pages[i]).GetMediaBox());
        if (SDF::Obj* res = at(static_cast<UInt32>(1 + 2 * i))) copy->Put(SDF::Name("Resources"), res->Clone());
        if (SDF::Obj* contents = at(static_cast<UInt32>(2 + 2 * i))) copy->Put(SDF::Name("Contents"), contents->Clone());
        copies.push_back(copy);
    }
    return copies;
}

void CopyBoxes(SDF::Obj* from, SDF::Obj* to) {
    SDF::Obj* d = to->Resolve(true);
    const Rect media = Page(from).GetMediaBox();
    SDF::PutRect(*d, "MediaBox", media.x1, media.y1, media.x2, media.y2);
    const Rect crop = Page(from).GetCropBox();
    SDF::PutRect(*d, "CropBox", crop.x1, crop.y1, crop.x2, crop.y2);
    SDF::PutNumberByName(*d, "Rotate", 90 * Page(from).GetRotation());  // quarter turns
}

// Text needs the standard fonts and the substitution sources.
class WriterCorpus : public testing::StartedToolkit {};

TEST_F(WriterCorpus, WrittenPagesRenderAsTheOriginals) {
    const fs::path dir = kzr::test::CorpusDir();
    if (dir.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    if (!support::HaveTool("pdftoppm") || !support::HaveTool("qpdf")) {
        KZR_SKIP_MISSING("pdftoppm or qpdf");
    }
    InstallType3GlyphReader();
    support::ScratchDir scratch("kzr-writer-corpus");
    std::cout << "file#page | share of pixels differing\n";
    std::set<std::string> files, differing;
    for (const kzr::test::ManifestRow& row : kzr::test::ReadManifest(dir)) {
        const fs::path path = dir / row.file;
        const std::string out_pdf = scratch.File("written.pdf");
        int pages = 0;
        try {
            PDFDoc src(UString::FromStdStringUtf8(path.string()));
            if (!row.password.empty()) src.InitStdSecurityHandler(UString::FromStdStringUtf8(row.password));
            PDFDoc dst(reinterpret_cast<const UInt8*>(kEmptyDoc), sizeof kEmptyDoc - 1);
            SDF::SDFDoc& doc = *dst.GetSDFDoc();
            SDF::Obj* kids = dst.GetPagesDict()->FindObj(SDF::Name("Kids"));
            ElementWriter writer;
            const std::vector<SDF::Obj*> copies = ImportPages(src, dst);
            PageIterator it = src.GetPageIterator();
            for (SDF::Obj* copy : copies) {
                SDF::Obj* page = CreateBlankPageDict(doc, Rect(0, 0, 1, 1));
                CopyBoxes(it.Current().GetSDFObj(), page);
                it.Next();
                page->Put(SDF::Name("Parent"), dst.GetPagesDict()->GetIndirect()->Clone());
                kids->PushBack(page);
                ++pages;
                ElementReader reader;
                writer.Begin(Page(page), ElementWriter::e_replacement, false, true, nullptr);
                try {
                    reader.Begin(Page(copy));
                    while (Element* e = reader.Next()) writer.WriteElement(*e);
                } catch (const Common::Exception&) {
                    // a damaged stream: what was read is written
                }
                writer.End();
            }
            SDF::PutNumberByName(*dst.GetPagesDict(), "Count", pages);
            doc.Save(UString::FromStdStringUtf8(out_pdf), 0, nullptr, "%PDF-1.7");
        } catch (const Common::Exception& e) {
            if (pages == 0) continue;  // the file does not open: not the writer's matter
            ADD_FAILURE() << row.file << ": " << e.what();
            continue;
        }
        const support::CommandResult check =
            support::RunCommand({"qpdf", "--check", out_pdf}, support::ErrorOutput::e_keep);
        EXPECT_TRUE(check.ran && (check.status == 0 || OnlyCopiedDamage(check.output, path.string())))
            << row.file << "\n" << check.output;
        files.insert(row.file);
        for (int p = 1; p <= pages; ++p) {
            const std::string key = row.file + "#" + std::to_string(p);
            Pixmap original, written;
            if (!Render(path.string(), p, row.password, scratch.File("a"), original)) {
                std::cout << key << " | the original does not render\n";
                continue;
            }
            const bool rendered = Render(out_pdf, p, "", scratch.File("b"), written);
            const double share = rendered ? DiffShare(original, written) : 1.0;
            std::cout << key << " | " << share * 100 << " %\n";
            if (share <= kLimit) continue;
            differing.insert(key);
            EXPECT_TRUE(kKnownDifferences.count(key))
                << key << ": " << share * 100 << " % of the pixels differ, not explained";
        }
    }
    // A listed page that no longer differs must leave the list.
    for (const auto& known : kKnownDifferences) {
        const std::string file = known.first.substr(0, known.first.rfind('#'));
        if (files.count(file)) {
            EXPECT_TRUE(differing.count(known.first)) << known.first << " is listed but renders as the original";
        }
    }
}

}  // namespace
}  // namespace kzr::PDF
