// Writing the page model back into page content: small pages imported,
// changed in the model, written back and saved; the saved file is judged
// by mutool's trace, pdftotext and qpdf.
#include <gtest/gtest.h>

#include "FontDocFixture.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <mutex>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Common/GlobalMutex.h"
#include "Common/UString.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "PDF/Page.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnFont.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQAtom.h"
#include "PageModel/ZQBind.h"
#include "PageModel/ZQBridge.h"
#include "PageModel/ZQCharArray.h"
#include "PageModel/ZQDoc.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQGroup.h"
#include "PageModel/ZQImport.h"
#include "PageModel/ZQObj.h"
#include "PageModel/ZQPage.h"
#include "PageModel/ZQPath.h"
#include "PageModel/ZQText.h"
#include "PageModel/ZQVis.h"
#include "PageModel/ZQVisList.h"
#include "PageModel/ZQWrite.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PageModel {
namespace {

// Pages of 300 by 300 with these contents and extra resources (after /Font
// with a Helvetica F1).
std::string PagesFile(const std::vector<std::string>& contents, const std::string& resources = "",
                      const std::map<unsigned, std::string>& extra = {}) {
    std::map<unsigned, std::string> objects = extra;
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const unsigned page = 10 + 2 * static_cast<unsigned>(i);
        kids += std::to_string(page) + " 0 R ";
        objects[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " +
                        std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 5 0 R >> " + resources + " >> >>";
        objects[page + 1] = "<< /Length LEN >>\nstream\n" + contents[i] + "\nendstream";
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    return PDF::testing::ObjectsFile(objects);
}

// A bound document with one page imported.
struct Imported {
    std::unique_ptr<PDF::PDFDoc> pdf;
    ZQDoc* doc = nullptr;
    ZQPage* page = nullptr;

    explicit Imported(const std::string& bytes, int index = 0) {
        static const bool widths = (PDF::Fnt::BuildBase14WidthTables(), true);
        (void)widths;
        zqdInit();
        pdf = std::make_unique<PDF::PDFDoc>(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        int rc = 0;
        doc = zqDocBindPDF(*pdf, nullptr, &rc);
        int status = 0;
        std::string message;
        if (doc) page = zqDocImportPage(doc, index, &status, &message);
        EXPECT_NE(page, nullptr) << message;
    }
    ~Imported() {
        if (page) zqPageFree(page);
        zqDocFree(doc);
    }
    Imported(const Imported&) = delete;
    Imported& operator=(const Imported&) = delete;

    // Every visual in document order.
    std::vector<ZQVis*> Visuals() const {
        int status = 0;
        std::vector<ZQVis*> out;
        for (ZQVis* v = zqPageFirstVisual(page, &status); v; v = zqVisWalkNext(v)) out.push_back(v);
        return out;
    }
    std::string Saved() const {
        const UInt8* data = nullptr;
        UInt64 size = 0;
        pdf->GetSDFDoc()->Save(data, size, 0, nullptr, "%PDF-1.7");
        return std::string(reinterpret_cast<const char*>(data), size);
    }
};

support::CommandResult RunOn(const std::string& bytes, std::vector<std::string> argv, bool errors = true) {
    support::ScratchDir dir("kzr-pm-write");
    argv.push_back(dir.Write("page.pdf", bytes));
    return support::RunCommand(argv, errors ? support::ErrorOutput::e_keep : support::ErrorOutput::e_discard);
}

support::CommandResult PdfToText(const std::string& bytes) {
    support::ScratchDir dir("kzr-pm-write");
    return support::RunCommand({"pdftotext", "-raw", dir.Write("page.pdf", bytes), "-"});
}

std::string Trace(const std::string& bytes, int page = 1) {
    support::ScratchDir dir("kzr-pm-write");
    const std::string path = dir.Write("page.pdf", bytes);
    return support::RunCommand({"mutool", "trace", path, std::to_string(page)}).output;
}

// What a trace paints: one line per fill, stroke and clip with its rule,
// transform and first point; text spans with their glyphs' Unicode; and
// any warning.
std::string Painted(const std::string& trace) {
    std::ostringstream out;
    std::istringstream lines(trace);
    const std::regex attr(R"re(\b(winding|transform|x|y|unicode)="([^"]*)")re");
    bool want_point = false;
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> a;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), attr); it != std::sregex_iterator(); ++it)
            a[(*it)[1]] = (*it)[2];
        if (line.find("warning") != std::string::npos || line.find("error") != std::string::npos) {
            out << "warning " << line << "\n";
        } else if (line.find("<fill_path") != std::string::npos) {
            out << "fill " << a["winding"] << " [" << a["transform"] << "]";
            want_point = true;
        } else if (line.find("<stroke_path") != std::string::npos) {
            out << "stroke [" << a["transform"] << "]";
            want_point = true;
        } else if (line.find("<clip_path") != std::string::npos) {
            out << "clip " << a["winding"] << " [" << a["transform"] << "]";
            want_point = true;
        } else if (want_point && line.find("<moveto") != std::string::npos) {
            out << " @" << a["x"] << "," << a["y"] << "\n";
            want_point = false;
        } else if (line.find("<g ") != std::string::npos) {
            out << "g " << a["unicode"] << "\n";
        }
    }
    return out.str();
}

bool HaveTools(std::initializer_list<const char*> tools) {
    for (const char* tool : tools) {
        if (!support::HaveTool(tool)) return false;
    }
    return true;
}

TEST(ZQWriteTest, ChangedPathsKeepTheirFillAndClipRules) {
    if (!HaveTools({"mutool", "qpdf"})) KZR_SKIP_MISSING("mutool (mupdf-tools) and qpdf");
    // Each pair of nested squares shows its rule: an even-odd fill leaves
    // the inner square a hole. One path sits under a scaling CTM; one is
    // painted with nothing.
    const std::string content =
        "1 0 0 RG 0 0 1 rg\n"
        "10 10 30 30 re 15 15 20 20 re B\n"
        "50 10 30 30 re 55 15 20 20 re B*\n"
        "90 10 30 30 re 95 15 20 20 re f\n"
        "130 10 30 30 re 135 15 20 20 re f*\n"
        "170 10 30 30 re S\n"
        "210 10 30 30 re n\n"
        "q 2 0 0 2 0 0 cm 105 5 10 10 re f Q\n"
        "q 10 100 100 100 re 20 110 80 80 re W n 0 0 300 300 re f Q\n"
        "q 150 100 100 100 re 160 110 80 80 re W* n 0 0 300 300 re f Q\n";
    const std::string file = PagesFile({content});
    Imported in(file);
    ASSERT_NE(in.page, nullptr);
    int paths = 0;
    for (ZQVis* v : in.Visuals()) {
        if (v->kind != kZQVisPath) continue;
        v->changed = 1;
        ++paths;
    }
    EXPECT_EQ(paths, 11);
    ASSERT_EQ(zqPageWriteBack(in.page, 1), 0) << vqnGetErrorMessage();
    const std::string saved = in.Saved();
    const std::string before = Painted(Trace(file));
    EXPECT_NE(before.find("fill eofill"), std::string::npos) << before;
    EXPECT_NE(before.find("clip eofill"), std::string::npos) << before;
    EXPECT_EQ(Painted(Trace(saved)), before);
    EXPECT_EQ(RunOn(saved, {"qpdf", "--check"}).status, 0);
    // Each path was written by the page model, not copied: the content was
    // replaced element by element.
    ElementInjector* inj = zqPageInjector(in.page);
    ASSERT_NE(inj, nullptr);
    EXPECT_EQ(inj->replacedCount, 11);
}

TEST(ZQWriteTest, AVisualUnderASingularMatrixIsLeftOutAndReported) {
    if (!HaveTools({"mutool"})) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    // The second path is written where the first one stood, under a CTM
    // that flattens everything onto a line.
    const std::string file = PagesFile({"q 1 0 0 0 0 0 cm 0 0 5 5 re f Q 10 10 5 5 re f"});
    Imported in(file);
    ASSERT_NE(in.page, nullptr);
    std::vector<ZQVis*> paths;
    for (ZQVis* v : in.Visuals()) {
        if (v->kind == kZQVisPath) paths.push_back(v);
    }
    ASSERT_FALSE(paths.empty());
    ZQVis* drawn = paths.back();
    ASSERT_EQ(zqPagePrepareInjection(in.page), 0);
    ElementInjector* inj = zqPageInjector(in.page);
    // The flattened path's element index, as the reader counts.
    std::int32_t flat = -1;
    {
        PDF::ElementReader reader;
        reader.Begin(*in.page->toolkitPage);
        reader.SwapParserOption(false);
        while (PDF::Element* e = reader.Next()) {
            if (e->GetType() == PDF::Element::e_path && flat < 0) flat = e->GetOperatorIndex();
        }
        reader.End();
    }
    ASSERT_GE(flat, 0);
    ASSERT_EQ(zqInjectorAddItem(inj, flat, &drawn, 1), 0);
    EXPECT_EQ(zqPageRunInjection(in.page, 1), kVqnOutOfRange);
    EXPECT_EQ(inj->singularCount, 1);
    EXPECT_NE(std::string(vqnGetErrorMessage()).find("singular"), std::string::npos) << vqnGetErrorMessage();
    // Only what the content had: the flat square and the one at (10, 10).
    const std::string painted = Painted(Trace(in.Saved()));
    EXPECT_EQ(std::count(painted.begin(), painted.end(), '\n'), 2) << painted;
    EXPECT_EQ(painted.find("warning"), std::string::npos) << painted;
}

// A pattern fill is written as the pattern it was, not as the colour the
// colour record happens to hold.
TEST(ZQWriteTest, APatternFilledPathKeepsItsPattern) {
    if (!HaveTools({"mutool"})) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    const std::string pattern = "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                "/XStep 10 /YStep 10 /Resources << >> /Length LEN >>\nstream\n"
                                "1 0 0 rg 0 0 5 5 re f\nendstream";
    const std::string file = PagesFile({"0.5 g 0 0 5 5 re f /Pattern cs /P1 scn 10 10 20 20 re f 0 0 1 rg 50 50 5 5 re f"},
                                       "/Pattern << /P1 7 0 R >>", {{7, pattern}});
    Imported in(file);
    ASSERT_NE(in.page, nullptr);
    for (ZQVis* v : in.Visuals()) {
        if (v->kind == kZQVisPath) v->changed = 1;
    }
    ASSERT_EQ(zqPageWriteBack(in.page, 1), 0) << vqnGetErrorMessage();
    const std::string before = Trace(file);
    const std::string after = Trace(in.Saved());
    EXPECT_EQ(Painted(after), Painted(before));
    const std::regex colour(R"re(<fill_path [^>]*colorspace="([^"]*)" color="([^"]*)")re");
    const auto colours = [&colour](const std::string& trace) {
        std::string out;
        for (auto it = std::sregex_iterator(trace.begin(), trace.end(), colour); it != std::sregex_iterator(); ++it)
            out += (*it)[1].str() + " " + (*it)[2].str() + "\n";
        return out;
    };
    EXPECT_EQ(colours(after), colours(before));
}

// Inside a form a visual's index is the form's: the form is copied whole.
TEST(ZQWriteTest, AChangedPathInsideAFormLeavesTheFormWhole) {
    if (!HaveTools({"mutool"})) KZR_SKIP_MISSING("mutool (mupdf-tools)");
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 5 0 R >> "
                             ">> /Length LEN >>\nstream\n20 20 10 10 re f BT /F1 12 Tf 50 50 Td (Hi) Tj ET\nendstream";
    const std::string file = PagesFile({"/Fm Do 100 100 5 5 re f"}, "/XObject << /Fm 7 0 R >>", {{7, form}});
    Imported in(file);
    ASSERT_NE(in.page, nullptr);
    for (ZQVis* v : in.Visuals()) {
        if (v->kind == kZQVisPath) v->changed = 1;
    }
    ASSERT_EQ(zqPageWriteBack(in.page, 1), 0) << vqnGetErrorMessage();
    EXPECT_EQ(zqPageInjector(in.page)->replacedCount, 1);
    EXPECT_EQ(Painted(Trace(in.Saved())), Painted(Trace(file)));
}

TEST(ZQWriteTest, ReplacedIndicesAreSortedWithoutDuplicatesAndAskedInOrder) {
    const std::string file = PagesFile({"0 0 5 5 re f 10 10 5 5 re f"});
    Imported in(file);
    ASSERT_NE(in.page, nullptr);
    for (std::int32_t n : {7, 3, 7, 5}) ASSERT_EQ(zqPageAddRemovedIndex(in.page, n), 0);
    ASSERT_EQ(zqPagePrepareInjection(in.page), 0);
    ElementInjector* inj = zqPageInjector(in.page);
    ASSERT_NE(inj, nullptr);
    ASSERT_EQ(inj->replacedCount, 3);
    EXPECT_EQ(std::vector<std::int32_t>(inj->replaced, inj->replaced + 3), (std::vector<std::int32_t>{3, 5, 7}));
    EXPECT_FALSE(inj->IsReplaced(4));
    EXPECT_EQ(inj->indexCursor, 1);
    EXPECT_TRUE(inj->IsReplaced(5));
    EXPECT_TRUE(inj->IsReplaced(5));
    EXPECT_FALSE(inj->IsReplaced(6));
    EXPECT_TRUE(inj->IsReplaced(7));
    EXPECT_FALSE(inj->IsReplaced(8));
    inj->Reset();
    EXPECT_TRUE(inj->IsReplaced(3));

    // Nothing changed any more: an empty list, nothing replaced.
    vqnBufferReset(in.page->removedIndices);
    ASSERT_EQ(zqPagePrepareInjection(in.page), 0);
    EXPECT_EQ(zqPageInjector(in.page), inj);
    EXPECT_EQ(inj->replacedCount, 0);
    EXPECT_EQ(inj->replaced, nullptr);
    for (std::int32_t n = 0; n < 10; ++n) EXPECT_FALSE(inj->IsReplaced(n)) << n;

    // Items come in ascending order only.
    ZQVis* first = in.Visuals().front();
    EXPECT_EQ(zqInjectorAddItem(inj, 5, &first, 1), 0);
    EXPECT_EQ(zqInjectorAddItem(inj, 4, &first, 1), kVqnOutOfRange);
    zqPageInjectorFree(in.page);
    EXPECT_EQ(in.page->writer, nullptr);
}

TEST(ZQWriteTest, ARemovedTextIsTheOnlyReplacedIndexAndLeavesTheContent) {
    if (!HaveTools({"pdftotext", "qpdf"})) KZR_SKIP_MISSING("pdftotext (poppler-utils) and qpdf");
    const std::string file =
        PagesFile({"BT /F1 12 Tf 20 200 Td (Keep) Tj ET BT /F1 12 Tf 20 100 Td (Gone) Tj ET 0 0 5 5 re f"});
    Imported in(file);
    ASSERT_NE(in.page, nullptr);
    ZQVis* gone = nullptr;
    for (ZQVis* v : in.Visuals()) {
        if (v->kind == kZQVisText && zqTextUnicodeAt(static_cast<ZQText*>(v), 0) == 'G') gone = v;
    }
    ASSERT_NE(gone, nullptr);
    const std::uint32_t index = gone->seqFirst;
    ASSERT_EQ(zqVisUnlink(in.page, gone, 1), 0);
    ASSERT_EQ(zqPageWriteBack(in.page, 1), 0) << vqnGetErrorMessage();
    ElementInjector* inj = zqPageInjector(in.page);
    ASSERT_EQ(inj->replacedCount, 1);
    EXPECT_EQ(inj->replaced[0], static_cast<std::int32_t>(index));
    const std::string saved = in.Saved();
    const support::CommandResult out = PdfToText(saved);
    EXPECT_NE(out.output.find("Keep"), std::string::npos) << out.output;
    EXPECT_EQ(out.output.find("Gone"), std::string::npos) << out.output;
    EXPECT_EQ(RunOn(saved, {"qpdf", "--check"}).status, 0);
}

// A text visual's characters, as far as they are ASCII.
std::string Letters(ZQVis* v) {
    std::string out;
    auto* t = v->kind == kZQVisText ? static_cast<ZQText*>(v) : nullptr;
    for (std::uint64_t k = 0; t && k < zqTextCount(t); ++k) {
        const std::uint16_t u = zqTextUnicodeAt(t, static_cast<std::int64_t>(k));
        if (u > ' ' && u < 0x7F) out += static_cast<char>(u);
    }
    return out;
}

// Each visible glyph of mutool's trace as "unicode x y", to 0.05 pt.
std::vector<std::string> Glyphs(const std::string& trace) {
    std::vector<std::string> out;
    const std::regex glyph(R"re(<g unicode="([^"]*)" glyph="[^"]*" x="([^"]*)" y="([^"]*)")re");
    for (std::sregex_iterator it(trace.begin(), trace.end(), glyph), end; it != end; ++it) {
        if ((*it)[1].str() == " ") continue;
        out.push_back((*it)[1].str() + " " + std::to_string(std::lround(std::stod((*it)[2].str()) * 20)) + " " +
                      std::to_string(std::lround(std::stod((*it)[3].str()) * 20)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// One TJ gives several visuals: removing one writes the element again with
// the others' text, each glyph where it stood, and what follows in the
// text object (a show on the line, a relative move) stays in place.
TEST(ZQWriteTest, RemovingOneTextOfASharedElementKeepsTheOthersInPlace) {
    if (!HaveTools({"mutool", "qpdf"})) KZR_SKIP_MISSING("mutool (mupdf-tools) and qpdf");
    // Wide gaps, and narrow ones where the show after the TJ would join the
    // run of its last visual.
    const std::string files[] = {
        PagesFile({"BT /F1 12 Tf 20 200 Td [(Alpha) -2000 (Beta) -2000 (Gamma)] TJ (Tail) Tj 0 -20 Td (Next) Tj ET"}),
        PagesFile({"BT /F1 12 Tf 20 200 Td [(Alpha) -300 (Beta) -300 (Gamma)] TJ ( Tail) Tj 0 -20 Td (Next) Tj ET"})};
    for (const std::string& file : files)
    for (const char* word : {"Alpha", "Beta", "Gamma"}) {
        const std::vector<std::string> original = Glyphs(Trace(file));
        Imported in(file);
        ASSERT_NE(in.page, nullptr);
        std::vector<std::string> texts;
        ZQVis* gone = nullptr;
        for (ZQVis* v : in.Visuals()) {
            if (v->kind != kZQVisText) continue;
            texts.push_back(Letters(v));
            if (texts.back() == word) gone = v;
        }
        ASSERT_EQ(texts, (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Tail", "Next"}));
        ASSERT_NE(gone, nullptr);
        ASSERT_EQ(zqVisRemove(in.page, gone), 0);
        ASSERT_EQ(zqPageWriteBack(in.page, 1), 0) << vqnGetErrorMessage();
        const std::string saved = in.Saved();
        // Every glyph left is one of the original's in its place; the ones
        // that went are the word's.
        const std::vector<std::string> left = Glyphs(Trace(saved));
        std::vector<std::string> extra, went;
        std::set_difference(left.begin(), left.end(), original.begin(), original.end(), std::back_inserter(extra));
        std::set_difference(original.begin(), original.end(), left.begin(), left.end(), std::back_inserter(went));
        EXPECT_EQ(extra, std::vector<std::string>{}) << word;
        std::string letters, wanted = word;
        for (const std::string& g : went) letters += g[0];
        std::sort(letters.begin(), letters.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(letters, wanted) << word;
        EXPECT_EQ(RunOn(saved, {"qpdf", "--check"}).status, 0) << word;
        // Read again, the page holds the visuals the model held.
        Imported again(saved);
        ASSERT_NE(again.page, nullptr);
        std::vector<std::string> read;
        for (ZQVis* v : again.Visuals())
            if (v->kind == kZQVisText && !Letters(v).empty()) read.push_back(Letters(v));
        texts.erase(std::find(texts.begin(), texts.end(), word));
        EXPECT_EQ(read, texts) << word;
    }
}

// A "Para" point for the text styles: a fresh name in the page's /Para
// resources, whatever names are taken.
TEST(ZQWriteTest, ParaPointsGetAFreshResourceName) {
    struct Case {
        const char* what;
        std::string para;  // the page's /Para category
        const char* expected;
    } const cases[] = {
        {"no category yet", "", "Para2-1"},
        {"three entries: the fourth number", "/Para << /A 1 /B 2 /C 3 >>", "Para2-4"},
        {"the fourth number taken: the next free one", "/Para << /Para2-4 1 /B 2 /C 3 >>", "Para2-5"},
    };
    for (const Case& c : cases) {
        Imported in(PagesFile({"0 0 1 1 re f", "0 0 5 5 re f"}, c.para), 1);
        ASSERT_NE(in.page, nullptr);
        auto* marker = reinterpret_cast<ZQMarker*>(zqVisCreate(in.page->pool, kZQVisDP, nullptr));
        ASSERT_NE(marker, nullptr);
        marker->tag = "Para";
        ZQDict* style = zqDictCreate(in.doc, in.page->pool);
        ZQObj size;
        zqDictPut(style, in.page->pool, zqAtomText(zqAtomIntern("FontSize")), zqObjMakeReal(&size, 12));
        marker->style = style;
        ASSERT_EQ(zqPagePrepareInjection(in.page), 0);
        ZQVis* vis = marker;
        ASSERT_EQ(zqInjectorAddItem(zqPageInjector(in.page), PDF::kInjectAfterLast, &vis, 1), 0);
        ASSERT_EQ(zqPageRunInjection(in.page, 1), 0) << vqnGetErrorMessage();
        SDF::Obj* resources = PDF::Page::FindInheritedResources(in.page->toolkitPage->GetSDFObj()->Resolve(true));
        SDF::Obj* category = resources->Resolve(true)->FindObj(SDF::Name("Para"));
        ASSERT_NE(category, nullptr) << c.what;
        SDF::Obj* entry = category->Resolve(true)->FindObj(SDF::Name(c.expected));
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->Resolve(true)->FindObj(SDF::Name("FontSize"))->GetNumber(), 12) << c.what;
    }
}

// What a saved file gains is what the writer means: the /Para style and
// the MorwenObject point. The scratch dictionary, working entries or not,
// and the strings that refer to engine records stay out.
TEST(ZQWriteTest, SavedFilesCarryNoHandlesAndNoScratchWork) {
    if (!HaveTools({"qpdf"})) KZR_SKIP_MISSING("qpdf");
    Imported in(PagesFile({"0 0 5 5 re f"}));
    ASSERT_NE(in.page, nullptr);
    // The engine's working entries, as typing and text runs leave them.
    ASSERT_NE(zqDocAnonDict(in.doc), nullptr);
    ASSERT_NE(zqDocAnonInt(in.doc, 3), nullptr);
    ASSERT_NE(zqDocAnonFloat(in.doc, 2.5f), nullptr);
    ASSERT_NE(zqDocInternName(in.doc, "Word"), nullptr);
    ASSERT_NE(zqCosPutArray(zqDocScratch(in.doc), "TJ Array"), nullptr);
    zqCosPutInt(zqDocScratch(in.doc), "Kept", 1);

    // A paragraph style that refers to a font record, as styles do.
    char ref[kZQPtrRefMax + 1] = {};
    const int length = zqDocPtrRefText(in.doc, PDF::zqDocSyntheticFont(in.doc), ref, sizeof ref);
    ASSERT_GT(length, 0);
    auto* marker = reinterpret_cast<ZQMarker*>(zqVisCreate(in.page->pool, kZQVisDP, nullptr));
    marker->tag = "Para";
    ZQDict* style = zqDictCreate(in.doc, in.page->pool);
    ZQObj value;
    zqDictPut(style, in.page->pool, zqAtomText(zqAtomIntern("FontSize")), zqObjMakeReal(&value, 12));
    zqDictPut(style, in.page->pool, zqAtomText(zqAtomIntern("FontRef")),
              zqObjMakeString(&value, zqStringCreate(in.page->pool, ref, static_cast<std::uint64_t>(length))));
    marker->style = style;
    auto* tick = reinterpret_cast<ZQMarker*>(zqVisCreate(in.page->pool, kZQVisMP, nullptr));
    tick->tag = "Tick";
    ASSERT_EQ(zqPagePrepareInjection(in.page), 0);
    ZQVis* items[2] = {marker, tick};
    ASSERT_EQ(zqInjectorAddItem(zqPageInjector(in.page), PDF::kInjectAfterLast, items, 2), 0);
    ASSERT_EQ(zqPageRunInjection(in.page, 1), 0) << vqnGetErrorMessage();

    const std::string saved = in.Saved();
    ASSERT_EQ(RunOn(saved, {"qpdf", "--check"}).status, 0);
    // Uncompressed, every object as text.
    const std::string qdf = [&] {
        support::ScratchDir dir("kzr-pm-write");
        const std::string out = dir.File("qdf.pdf");
        support::RunCommand({"qpdf", "--qdf", "--object-streams=disable", dir.Write("in.pdf", saved), out});
        return support::RunCommand({"cat", out}).output;
    }();
    for (const char* key : {"/TJ#20Array", "/Anon#20Dicts", "/Anon#20Int", "/Anon#20Float", "/Annon#20Names", "/FontRef"})
        EXPECT_EQ(qdf.find(key), std::string::npos) << key;
    EXPECT_EQ(qdf.find(std::string(ref, 19)), std::string::npos) << "a record reference reached the file";
    EXPECT_EQ(qdf.find("/Kept"), std::string::npos) << "the scratch dictionary reached the file";
    EXPECT_EQ(qdf.find("__MorwenScratch"), std::string::npos);
    EXPECT_NE(qdf.find("/Para1-1"), std::string::npos);
    EXPECT_NE(qdf.find("/FontSize 12"), std::string::npos);
    EXPECT_NE(qdf.find("/MorwenObject <</Name/Para1-1/Type/Para>> DP"), std::string::npos);
    EXPECT_NE(qdf.find("/Tick MP"), std::string::npos);
}

// Galleys' text written back: the text run writer's pieces, with the
// toolkit's fonts and font providers up as at start-up.
class ZQWriteTextTest : public testing::ToolkitFontsSuite {
protected:
    // Termination lets the font providers go.
    void TearDown() override { zqdTerm(); }

    // The page's top-level text visuals.
    static std::vector<ZQText*> Texts(ZQPage* page) {
        std::vector<ZQText*> out;
        for (ZQVis* v = page->root->next; v; v = v->next)
            if (v->kind == kZQVisText) out.push_back(static_cast<ZQText*>(v));
        return out;
    }

    // The visuals become the characters of a new galley of the page that
    // covers the given element indices.
    static ZQGalley* Galley(ZQPage* page, const std::vector<ZQVis*>& members, const std::vector<std::int32_t>& covered) {
        for (ZQVis* m : members) EXPECT_EQ(zqVisUnlink(page, m, 0), 0);
        auto* galley = reinterpret_cast<ZQGalley*>(zqVisCreate(page->pool, kZQVisTextGalley, nullptr));
        EXPECT_NE(galley, nullptr);
        zqPageAppendVis(page, galley);
        zqGroupSetFirstChild(galley, members.front());
        for (std::size_t i = 1; i < members.size(); ++i) zqVisInsertAfter(page, members[i - 1], members[i]);
        galley->coveredIndices = vqnBufferCreate();
        for (std::int32_t n : covered) vqnBufferAddInt32(galley->coveredIndices, n);
        galley->nextGalley = page->firstGalley;
        page->firstGalley = galley;
        return galley;
    }

    // A break of the control font after the text.
    static ZQText* Break(Imported& in, const ZQText* after) {
        ZQText* br = zqTextVisCreate(in.doc, in.page->pool, nullptr);
        const ZQCharEntry last = zqCharEntries(after->chars)[zqTextCount(after) - 1];
        const ZQCharEntry entry{10, 10, 0, last.endX, last.endY, last.endX + 3, last.endY, 0};
        br->chars = zqCharArrayCreate(in.page->pool, &entry, 1);
        br->font = PDF::zqDocSyntheticFont(in.doc);
        br->size = br->nominalSize = br->sizeCopy = after->size;
        br->hScale = 100;
        br->matrix = after->matrix;
        br->quad = after->quad;
        br->seqFirst = br->seqLast = kZQVisNewSeq;
        return br;
    }

    // The text element's span: BT, the element, ET.
    static std::vector<std::int32_t> Span(const ZQPage* page, std::uint32_t element) {
        for (std::int32_t i = 0; i < page->spanCount; ++i) {
            if (page->spans[i].begin < static_cast<std::int32_t>(element) &&
                static_cast<std::int32_t>(element) < page->spans[i].end)
                return {page->spans[i].begin, static_cast<std::int32_t>(element), page->spans[i].end};
        }
        return {static_cast<std::int32_t>(element)};
    }
};

// Saving shows no invisibles, though the engine starts with them shown:
// a text that starts with a space is written as text in its font, and the
// control font's paragraph break is not written at all (shown, they were
// the pink markers of a space and a break in the fallback font).
TEST_F(ZQWriteTextTest, SavedTextShowsNoInvisibles) {
    if (!HaveTools({"mutool", "pdftotext"})) KZR_SKIP_MISSING("mutool (mupdf-tools) and pdftotext (poppler-utils)");
    Imported in(PagesFile({"BT /F1 12 Tf 20 200 Td (Hello world) Tj ET 0 0 5 5 re f"}));
    ASSERT_NE(in.page, nullptr);
    ASSERT_EQ(zqGetShowInvisibles(), 1);
    ZQText* text = Texts(in.page).at(0);
    const std::vector<std::int32_t> covered = Span(in.page, text->seqFirst);
    ASSERT_EQ(covered.size(), 3u);
    ASSERT_EQ(zqTextSplit(in.page, text, 5), 0);
    ZQText* rest = static_cast<ZQText*>(text->next);
    ASSERT_EQ(zqTextUnicodeAt(rest, 0), ' ');
    ZQText* br = Break(in, rest);
    Galley(in.page, {text, rest, br}, covered);

    ASSERT_EQ(zqPageWriteBack(in.page, 1), 0) << vqnGetErrorMessage();
    const std::string saved = in.Saved();
    const std::string words = PdfToText(saved).output;
    EXPECT_EQ(words.substr(0, words.find_first_of("\n\f")), "Hello world") << words;
    // Every glyph in the text's own font, opaque.
    const std::string trace = Trace(saved);
    const std::regex span(R"re(<fill_text [^>]*>)re");
    int spans = 0;
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), span); it != std::sregex_iterator(); ++it) {
        ++spans;
        EXPECT_EQ(it->str().find("alpha=\"0.5\""), std::string::npos) << it->str();
    }
    EXPECT_GT(spans, 0) << trace;
    const std::regex font(R"re(<span font="([^"]*)")re");
    for (auto it = std::sregex_iterator(trace.begin(), trace.end(), font); it != std::sregex_iterator(); ++it)
        EXPECT_EQ((*it)[1].str(), "Helvetica") << trace;
    EXPECT_EQ(Painted(trace).find("warning"), std::string::npos) << trace;
}

// Text stored as Unicode in a simple font is written through the font's
// encoding, and what the encoding lacks in a font found for it: written
// as the low byte of each unit, the euro would be 0xAC (a not sign in
// WinAnsi) and the omega 0xA9 (a copyright sign).
TEST_F(ZQWriteTextTest, UnicodeTextIsWrittenThroughTheFontsEncoding) {
    if (!HaveTools({"mutool", "fc-match", "qpdf"})) KZR_SKIP_MISSING("mutool, fc-match and qpdf");
    ASSERT_TRUE(PDF::StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(PDF::WaitForFontConfig());
    Imported in(PagesFile({"BT /F1 12 Tf 20 200 Td (Hello) Tj ET"}));
    ASSERT_NE(in.page, nullptr);
    ZQText* text = Texts(in.page).at(0);
    text->textFlags |= kZQTextUnicode;
    const std::uint16_t units[] = {'A', 0x20AC, 0x03A9, 'B'};
    ZQCharEntry* e = zqCharEntries(text->chars);
    for (int k = 0; k < 4; ++k) e[k].code = e[k].displayCode = units[k];
    text->chars->count = 4;
    Galley(in.page, {text}, {static_cast<std::int32_t>(text->seqFirst)});

    ASSERT_EQ(zqPageWriteBack(in.page, 1), 0) << vqnGetErrorMessage();
    const std::string saved = in.Saved();
    const std::string painted = Painted(Trace(saved));
    EXPECT_EQ(painted, "g A\ng \u20AC\ng \u03A9\ng B\n");
    EXPECT_EQ(RunOn(saved, {"qpdf", "--check"}).status, 0);
    PDF::ResetFontConfigState();
}

}  // namespace
}  // namespace kzr::PageModel
