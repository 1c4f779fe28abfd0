// The document driver through the front end's entry, with a converter
// double that writes a small file where the package would go and records
// what it was given. Only the labels of the converter's own reports are
// checked once with the real converter.
#include <unistd.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <algorithm>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Apps/Wendle/FrontEnd.h"
#include "Apps/Wendle/InputWalk.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "CorpusManifest.h"
#include "PDF/Page.h"
#include "PDF/Startup/Norvance.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"
#include "ZIP/ZipPackage.h"

namespace kzr::tesselink {
namespace {

namespace fs = std::filesystem;

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PDF::Norvance::Initialize(); }
    void TearDown() override { PDF::Norvance::Terminate(); }
};
const auto* const kToolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// What the converter double saw over one run.
struct ConverterLog {
    std::vector<std::string> packages;  // output paths, in order
    std::vector<std::vector<Int32>> maps;
    int pages = 0;  // ConvertPage calls of the run
    int finished = 0;
    int throw_on_page = 0;  // the n-th ConvertPage call of the run throws
    const char* report_on_page = nullptr;  // text reported through the error callback
    bool refuse_begin = false;
    bool openxps = false;
    int dpi = 0;
    // Per converted page, the URIs of its links' actions in "Annots" order.
    std::vector<std::vector<std::string>> link_uris;
};

class FakeConverter final : public iDocumentConverter {
public:
    explicit FakeConverter(ConverterLog& log) : m_log(log) {}
    void SetErrorCallback(ConverterErrorCallback callback, void* data) override {
        m_callback = callback;
        m_data = data;
    }
    void SetRenderingAllowed(bool) override {}
    void SetOpenXPS(bool openxps) override { m_log.openxps = openxps; }
    void SetResolution(int dpi) override { m_log.dpi = dpi; }
    void SetPrintMode(bool) override {}
    void SetThinLineEnhancement(bool) override {}
    void BeginPackage(SDF::SDFDoc&, const UString& output_path, const std::vector<Int32>* page_map) override {
        if (m_log.refuse_begin) KZR_FAIL("Unable to open the package file");
        const std::string path = output_path.ConvertToUtf8();
        std::ofstream file(path);
        if (!file) KZR_FAIL("Cannot open %s", path.c_str());
        file << "package\n";
        m_log.packages.push_back(path);
        m_log.maps.push_back(*page_map);
    }
    void ConvertPage(const PDF::Page& page) override {
        ++m_log.pages;
        std::vector<std::string> uris;
        const int annots = PDF::Page::GetNumAnnots(page.GetSDFObj());
        for (int i = 0; i < annots; ++i) {
            SDF::Obj* annot = PDF::Page::GetAnnot(page.GetSDFObj(), static_cast<unsigned>(i));
            SDF::Obj* action = annot && annot->IsDict() ? annot->FindObj(SDF::Name("A")) : nullptr;
            SDF::Obj* uri = action && action->IsDict() ? action->FindObj(SDF::Name("URI")) : nullptr;
            if (uri && uri->IsString()) uris.push_back(uri->GetAsPDFText());
        }
        m_log.link_uris.push_back(uris);
        if (m_log.report_on_page && m_log.pages == 1) m_callback(m_log.report_on_page, m_data);
        if (m_log.pages == m_log.throw_on_page) KZR_FAIL("Broken page content");
    }
    void Finish() override { ++m_log.finished; }

private:
    ConverterLog& m_log;
    ConverterErrorCallback m_callback = nullptr;
    void* m_data = nullptr;
};

std::unique_ptr<iDocumentConverter> MakeFake(void* data) {
    return std::make_unique<FakeConverter>(*static_cast<ConverterLog*>(data));
}

// Messages of the callback go into the same text as the front end's; typed
// answers come from a queue (null when it is empty, as at the end of input).
struct Console {
    std::ostringstream* out = nullptr;
    std::deque<std::string> answers;
    std::string current;
    int prompts = 0;
    int forgets = 0;
};

const char* TestMessage(int kind, const char* text, void* data) {
    auto& console = *static_cast<Console*>(data);
    switch (kind) {
        case 1: *console.out << "Error: " << text << "\n"; return nullptr;
        case 2: *console.out << text; return nullptr;
        case 3:
            ++console.prompts;
            if (console.answers.empty()) return nullptr;
            console.current = console.answers.front();
            console.answers.pop_front();
            return console.current.c_str();
        case 4: ++console.forgets; console.current.clear(); return nullptr;
        default: return nullptr;
    }
}

// A PDF with `pages` page objects whose root claims `count` pages.
std::string PagesPdf(int pages, long long count) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        const unsigned number = 3 + static_cast<unsigned>(i);
        kids += std::to_string(number) + " 0 R ";
        pdf.Obj(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    }
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
    return pdf.Build("/Root 1 0 R");
}

struct RunRecord {
    int status = -1;
    std::string out;
    ConverterLog log;
    Console console;
    ConversionSettings settings;
};

// Runs the front end in the scratch folder (inputs and "-o" may be relative
// to it).
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_cwd = cwd;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(m_cwd.c_str()), 0); }

    std::unique_ptr<RunRecord> RunWith(std::vector<const char*> args, std::deque<std::string> answers = {},
                                 ConverterLog log = {}, ConverterFactory converter = MakeFake) {
        auto run = std::make_unique<RunRecord>();
        run->log = log;
        std::ostringstream out;
        run->console.out = &out;
        run->console.answers = std::move(answers);
        run->settings.callback = TestMessage;
        run->settings.callback_data = &run->console;
        run->settings.make_converter = converter;
        run->settings.converter_data = &run->log;
        args.insert(args.begin(), "tesselink");
        run->status = RunFrontEnd(static_cast<int>(args.size()), args.data(), run->settings, "/nowhere", out);
        run->out = out.str();
        return run;
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(m_dir.File(name)).parent_path());
        return m_dir.Write(name, bytes);
    }
    bool Has(const std::string& name) const { return fs::exists(m_dir.Path() / name); }
    std::string At(const std::string& name) const { return (m_dir.Path() / name).lexically_normal().string(); }

    support::ScratchDir m_dir{"kzr-frontend"};
    std::string m_cwd;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Driver, WrongPathAndExtensionCompletion) {
    Write("report.pdf", PagesPdf(1, 1));
    Write("report.txt.pdf", PagesPdf(1, 1));  // never tried for "report.txt"
    auto r = RunWith({"-o", "out", "report", "report.txt"});
    EXPECT_EQ(r->log.packages, std::vector<std::string>{At("out/report.xps")});
    EXPECT_TRUE(Contains(r->out, "Error: Wrong input filename or path: report.txt\n")) << r->out;
    EXPECT_FALSE(Contains(r->out, "report.txt.pdf")) << r->out;
    EXPECT_EQ(r->status, kExitUnreadable);

    r = RunWith({"-o", "out", "report"});
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_EQ(r->log.finished, 1);
}

TEST_F(Driver, ExtensionFilter) {
    Write("a.PDF", PagesPdf(1, 1));
    Write("b.txt", PagesPdf(1, 1));
    auto r = RunWith({"-o", "out", "a.PDF", "b.txt"});
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_EQ(r->log.packages, std::vector<std::string>{At("out/a.xps")});
    EXPECT_FALSE(Contains(r->out, "b.txt")) << r->out;  // skipped without a word

    // Lower-cased extensions never equal an upper-case setting.
    r = RunWith({"-o", "out", "--extension", ".PDF", "a.PDF"});
    EXPECT_TRUE(r->log.packages.empty());
    EXPECT_EQ(r->status, 0);
}

TEST_F(Driver, FolderWalk) {
    Write("in/x.pdf", PagesPdf(1, 1));
    Write("in/sub/y.pdf", PagesPdf(1, 1));
    Write("in/notes.txt", "text");

    auto r = RunWith({"-o", "out", "in"});
    EXPECT_EQ(r->log.packages, std::vector<std::string>{At("out/in/x.xps")});
    EXPECT_FALSE(Has("out/in/sub"));
    EXPECT_EQ(r->status, 0) << r->out;

    r = RunWith({"-o", "out2", "--subfolders", "--verb", "2", "in"});
    EXPECT_TRUE(Has("out2/in/x.xps"));
    EXPECT_TRUE(Has("out2/in/sub/y.xps"));
    EXPECT_EQ(r->log.packages.size(), 2u);
    EXPECT_TRUE(Contains(r->out, "Processing directory: " + At("in") + "...\n")) << r->out;

    // A trailing separator adds no level; neither may ".." lead above "out".
    r = RunWith({"-o", "out3", "in/"});
    EXPECT_EQ(r->log.packages, std::vector<std::string>{At("out3/x.xps")});
    r = RunWith({"-o", "out4", "in/sub/.."});
    EXPECT_EQ(r->log.packages, std::vector<std::string>{At("out4/in/x.xps")});
}

TEST_F(Driver, FolderLinkBackUpIsWalkedOnce) {
    Write("in/x.pdf", PagesPdf(1, 1));
    fs::create_directory_symlink(m_dir.Path() / "in", m_dir.Path() / "in" / "loop");
    auto r = RunWith({"-o", "out", "--subfolders", "in"});
    EXPECT_EQ(r->log.packages, std::vector<std::string>{At("out/in/x.xps")});
    EXPECT_TRUE(Contains(r->out, "a link back to a folder being walked")) << r->out;
}

TEST_F(Driver, OutputNamesNeverCollideNorEscape) {
    Write("one/a.pdf", PagesPdf(1, 1));
    Write("one/a.PDF", PagesPdf(1, 1));
    Write("two/b.pdf", PagesPdf(1, 1));

    // Two inputs of one stem in one folder.
    auto r = RunWith({"-o", "out", "one/a.pdf", "one/a.PDF"});
    EXPECT_EQ(r->log.packages, (std::vector<std::string>{At("out/a.xps"), At("out/a (2).xps")}));
    EXPECT_TRUE(Contains(r->out, "The output name " + At("out/a.xps") + " is already used in this run; writing " +
                                     At("out/a (2).xps") + " instead.\n"))
        << r->out;
    EXPECT_EQ(r->status, 0);

    // One prefix for several documents, OpenXPS.
    r = RunWith({"-o", "out", "--prefix", "book", "--openxps", "one/a.pdf", "two/b.pdf", "one/a.PDF"});
    EXPECT_EQ(r->log.packages, (std::vector<std::string>{At("out/book.oxps"), At("out/book (2).oxps"),
                                                          At("out/book (3).oxps")}));
    EXPECT_TRUE(r->log.openxps);

    // Two folders whose files merge into one output folder.
    Write("three/a.pdf", PagesPdf(1, 1));
    r = RunWith({"-o", "out5", "one/", "three/"});
    ASSERT_EQ(r->log.packages.size(), 3u);
    EXPECT_TRUE(Has("out5/a.xps") && Has("out5/a (2).xps") && Has("out5/a (3).xps"));

    // A prefix naming other folders stays one name inside the output folder.
    for (const char* prefix : {"../escaped", "/tmp/escaped", "..", "sub\\..\\x"}) {
        SCOPED_TRACE(prefix);
        r = RunWith({"-o", "out6", "--prefix", prefix, "one/a.pdf"});
        ASSERT_EQ(r->log.packages.size(), 1u);
        EXPECT_EQ(fs::path(r->log.packages[0]).parent_path(), At("out6"));
        EXPECT_TRUE(Contains(r->out, "The prefix may not name another folder")) << r->out;
    }
    EXPECT_TRUE(Has("out6/.._escaped.xps"));
    EXPECT_TRUE(Has("out6/_tmp_escaped.xps"));
    EXPECT_TRUE(Has("out6/_...xps"));
    EXPECT_FALSE(Has("escaped.xps"));
}

TEST_F(Driver, OutputFolderThatCannotBeMade) {
    Write("a.pdf", PagesPdf(1, 1));
    Write("plain", "a file, not a folder");
    auto r = RunWith({"-o", "plain/sub", "a.pdf"});
    EXPECT_EQ(r->status, kExitOutput);
    EXPECT_TRUE(Contains(r->out, "Error: Failed to create the output directory: " + At("plain/sub") + "\n")) << r->out;
    EXPECT_TRUE(r->log.packages.empty());

    // A sub-folder of the walk that cannot be made skips that file only.
    Write("in/sub/x.pdf", PagesPdf(1, 1));
    Write("out/in", "a file where the folder goes");
    r = RunWith({"-o", "out", "--subfolders", "in", "a.pdf"});
    EXPECT_TRUE(Contains(r->out, "Error: Failed to create the output sub-directory: " + At("out/in/sub") + "\n"))
        << r->out;
    EXPECT_EQ(r->log.packages, std::vector<std::string>{At("out/a.xps")});
    EXPECT_EQ(r->status, kExitOutput);

    // A file where the package goes: the package cannot be started.
    Write("in2/x.pdf", PagesPdf(1, 1));
    Write("out/in2/x.xps/blocker", "a folder where the package goes");
    r = RunWith({"-o", "out", "in2"});
    EXPECT_TRUE(Contains(r->out, "Error: Could Not Write to File " + At("out/in2/x.xps") + "\n")) << r->out;
    EXPECT_EQ(r->status, kExitOutput);

    // The package itself cannot be started.
    ConverterLog refusing;
    refusing.refuse_begin = true;
    r = RunWith({"-o", "out", "--verb", "2", "a.pdf"}, {}, refusing);
    EXPECT_TRUE(Contains(r->out, "Error: Could Not Write to File " + At("out/a.xps") + "\n")) << r->out;
    EXPECT_TRUE(Contains(r->out, "Unable to open the package file"));
    EXPECT_EQ(r->log.pages, 0);
    EXPECT_EQ(r->status, kExitOutput);
}

TEST_F(Driver, PagesAndTheRealPageCount) {
    Write("two.pdf", PagesPdf(2, 2));
    auto r = RunWith({"-o", "out", "--verb", "2", "-a", "3,1,3", "two.pdf"});
    EXPECT_EQ(r->log.pages, 1);
    ASSERT_EQ(r->log.maps.size(), 1u);
    EXPECT_EQ(r->log.maps[0], (std::vector<Int32>{0, 1, 0}));
    EXPECT_TRUE(Contains(r->out, "Converting page: 1...\n"));
    EXPECT_TRUE(Contains(r->out, "Error: page number 3 not found.\n")) << r->out;
    EXPECT_EQ(r->status, kExitConversion);

    r = RunWith({"-o", "out", "-a", "1,x,2", "two.pdf"});
    EXPECT_TRUE(Contains(r->out, "An illegal value was specified for 'pages' option: 1,x,2\n")) << r->out;
    EXPECT_EQ(r->log.pages, 1);
    EXPECT_EQ(r->log.finished, 1);
    EXPECT_EQ(r->status, kExitConversion);

    // A root that claims two billion pages over three, more than the file
    // can hold: the document counts the three of its tree, and the lists
    // (ranges end at the count) select them all.
    Write("liar.pdf", PagesPdf(3, 2147483647));
    for (const char* list : {"-", "e,o", "1-2147483647"}) {
        SCOPED_TRACE(list);
        r = RunWith({"-o", "out", "-a", list, "liar.pdf"});
        EXPECT_EQ(r->log.pages, 3);
        ASSERT_EQ(r->log.maps.size(), 1u);
        EXPECT_EQ(r->log.maps[0], (std::vector<Int32>{0, 1, 2, 3}));
        EXPECT_FALSE(Contains(r->out, "not found")) << r->out;
        EXPECT_EQ(r->status, 0) << r->out;
    }
    // A page past them is still reported.
    r = RunWith({"-o", "out", "-a", "1,5", "liar.pdf"});
    EXPECT_TRUE(Contains(r->out, "Error: page number 5 not found.\n")) << r->out;
    EXPECT_EQ(r->status, kExitConversion);
    r = RunWith({"-o", "out", "-a", "2-3", "liar.pdf"});
    EXPECT_EQ(r->log.maps[0], (std::vector<Int32>{0, 0, 1, 2}));
    EXPECT_EQ(r->status, 0) << r->out;
}

TEST_F(Driver, AFailingPageCostsThatPageOnly) {
    Write("three.pdf", PagesPdf(3, 3));
    ConverterLog log;
    log.throw_on_page = 2;
    auto r = RunWith({"-o", "out", "--verb", "0", "three.pdf"}, {}, log);
    EXPECT_EQ(r->log.pages, 3);
    EXPECT_EQ(r->log.finished, 1);
    // Through the callback, whatever the level.
    EXPECT_TRUE(Contains(r->out, "Error: A PDF error occurred during conversion of page 2\n")) << r->out;
    EXPECT_TRUE(Contains(r->out, "Broken page content"));
    EXPECT_EQ(r->status, kExitConversion);
}

TEST_F(Driver, ConverterReportsAreShownAndCount) {
    Write("one.pdf", PagesPdf(1, 1));
    // What the converter reports, and the line that shows it: a report
    // that carries its label keeps it, any other is an error.
    const struct {
        const char* report;
        const char* line;
    } cases[] = {
        {"Corrupt Page 1", "Error: Corrupt Page 1\n"},
        {"Warning: the font ABCDEF+Sans cannot be embedded; its text is drawn as outlines",
         "Warning: the font ABCDEF+Sans cannot be embedded; its text is drawn as outlines\n"},
        {"Corrupt Page 1 Error: Bad font", "Corrupt Page 1 Error: Bad font\n"},
        {"Page 1: image skipped. Error: Unknown color space", "Page 1: image skipped. Error: Unknown color space\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        ConverterLog log;
        log.report_on_page = c.report;
        auto r = RunWith({"-o", "out", "one.pdf"}, {}, log);
        EXPECT_EQ(r->out, "Processing... \n" + At("one.pdf") + "\n" + c.line);
        EXPECT_EQ(r->status, kExitConversion);
        r = RunWith({"-o", "out", "--verb", "0", "one.pdf"}, {}, log);
        EXPECT_EQ(r->out, "");
        EXPECT_EQ(r->status, kExitConversion);
    }
}

// The real converter on a page whose content stream ends inside an array:
// the error it absorbs is printed with the one label it has.
TEST_F(Driver, TheConvertersOwnErrorIsLabelledOnce) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n0 0 m 100 100 l S [1 2\nendstream");
    Write("cut.pdf", pdf.Build("/Root 1 0 R"));
    auto r = RunWith({"-o", "out", "cut.pdf"}, {}, {}, MakeTesselinkConverter);
    EXPECT_EQ(r->out, "Processing... \n" + At("cut.pdf") + "\nPage 1 Error: Illegal content stream end\n");
    EXPECT_TRUE(Has("out/cut.xps"));
    EXPECT_EQ(r->status, kExitConversion);
}

// The converter's warnings are shown and cost nothing: a Type0 font whose
// CIDFont has no descriptor is drawn with a substitute, its text kept.
TEST_F(Driver, ConverterWarningsAreShownAndDoNotCount) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\nBT /F1 20 Tf 20 100 Td <00010002> Tj ET\nendstream");
    pdf.Obj(5, "<< /Type /Font /Subtype /Type0 /BaseFont /NoDescriptor /Encoding /Identity-H "
               "/DescendantFonts [6 0 R] >>");
    pdf.Obj(6, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NoDescriptor /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /W [1 [500 600]] >>");
    Write("cid.pdf", pdf.Build("/Root 1 0 R"));
    auto r = RunWith({"-o", "out", "cid.pdf"}, {}, {}, MakeTesselinkConverter);
    EXPECT_TRUE(Contains(r->out, "Warning: the font NoDescriptor has no font descriptor; its glyphs come from a "
                                 "substitute\n"))
        << r->out;
    EXPECT_FALSE(Contains(r->out, "Error")) << r->out;
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_TRUE(Has("out/cid.xps"));
    r = RunWith({"-o", "out2", "--verb", "0", "cid.pdf"}, {}, {}, MakeTesselinkConverter);
    EXPECT_EQ(r->out, "");
    EXPECT_EQ(r->status, 0);
}

TEST_F(Driver, UnreadableDocumentAndTheHighestStatus) {
    Write("bad.pdf", "this is no PDF");
    Write("good.pdf", PagesPdf(1, 1));
    auto r = RunWith({"-o", "out", "--verb", "2", "bad.pdf", "good.pdf", "-a", "1,2"});
    EXPECT_TRUE(Contains(r->out, "Failed to read: " + At("bad.pdf") + "\nThe file is not a valid PDF document.\n"))
        << r->out;
    EXPECT_TRUE(Contains(r->out, "Trying to save to: (no output name yet)\n"));
    EXPECT_EQ(r->log.finished, 1);  // the next input still converts
    EXPECT_EQ(r->status, kExitUnreadable);  // 5 outranks the page lost (1)
}

// Files that open but hold no readable page tree: the one message is that
// they cannot be read, with the default page list as with any other.
TEST_F(Driver, AnUnreadablePageTreeIsNotAWrongPageList) {
    SDF::testing::PdfFixture no_pages;
    no_pages.Obj(1, "<< /Type /Catalog >>");
    SDF::testing::PdfFixture no_root;
    no_root.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    const struct {
        const char* why;
        std::string bytes;
    } cases[] = {
        {"a header and nothing after it", "%PDF-1.4\n"},
        {"a header and garbage", "%PDF-1.7\n\x01\x02 garbage \xff\xfe no objects\n"},
        {"a catalog without /Pages", no_pages.Build("/Root 1 0 R")},
        {"a trailer without /Root", no_root.Build("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Write("broken.pdf", c.bytes);
        auto r = RunWith({"-o", "out", "broken.pdf"});
        EXPECT_EQ(r->out, "Processing... \n" + At("broken.pdf") + "\nFailed to read: " + At("broken.pdf") +
                              "\nThe file is not a valid PDF document.\n");
        EXPECT_TRUE(r->log.packages.empty());
        EXPECT_EQ(r->status, kExitUnreadable);
    }
}

// One page of Helvetica text, shown line by line, with more page entries.
std::string TextPdf(const std::vector<std::string>& lines, const std::string& page_extra = "",
                    const std::map<unsigned, std::string>& more = {}) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /Font << /F1 5 0 R >> >> "
               "/Contents 4 0 R " + page_extra + " >>");
    std::string content = "BT /F1 10 Tf 20 270 Td 14 TL";
    for (const std::string& line : lines) content += " (" + line + ") '";
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + " ET\nendstream");
    pdf.Obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (const auto& [n, body] : more) pdf.Obj(n, body);
    return pdf.Build("/Root 1 0 R");
}

// With --url_links the addresses in the text are links of the document by
// the time its pages are converted; without it the pages are left alone.
TEST_F(Driver, UrlLinksAddLinksBeforeThePagesConvert) {
    Write("a.pdf", TextPdf({"Write to ME@EXAMPLE.ORG or see www.example.com/docs.",
                            "Not javascript:alert(1) nor file:///etc/passwd nor ftp://ftp.example.com/x"}));
    auto r = RunWith({"-o", "out", "--url_links", "a.pdf"});
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_FALSE(Contains(r->out, "not available")) << r->out;
    ASSERT_EQ(r->log.link_uris.size(), 1u);
    // Each new link goes first: the last found leads.
    EXPECT_EQ(r->log.link_uris[0], (std::vector<std::string>{"http://www.example.com/docs", "mailto:ME@EXAMPLE.ORG"}));

    r = RunWith({"-o", "out2", "a.pdf"});
    ASSERT_EQ(r->log.link_uris.size(), 1u);
    EXPECT_TRUE(r->log.link_uris[0].empty());
    EXPECT_EQ(RunWith({"-o", "out3", "--verb", "0", "--url_links", "a.pdf"})->out, "");
}

// An "Annots" entry that is no annotation stops the link pass with a
// warning; the document converts all the same.
TEST_F(Driver, UrlLinksOnUnreadableAnnotationsWarn) {
    Write("a.pdf", TextPdf({"see www.example.com"}, "/Annots [42]"));
    auto r = RunWith({"-o", "out", "--url_links", "a.pdf"});
    EXPECT_TRUE(Contains(r->out, "Warning: links from text are incomplete: Operation on invalid object\n")) << r->out;
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_EQ(r->log.finished, 1);
    EXPECT_EQ(r->log.pages, 1);
}

// The rectangles x1 y1 x2 y2 (page space) and targets of the clickable
// areas of a fixed page: paths "M x,y h w v h h-w Z" with a NavigateUri.
struct PageLink {
    double x1, y1, x2, y2;
    std::string uri;
};
std::vector<PageLink> PageLinks(const std::string& page) {
    std::vector<PageLink> links;
    const std::regex path(R"re(<Path Data="F1 M([-0-9.]+),([-0-9.]+) h([-0-9.]+) v([-0-9.]+) h[-0-9.]+ Z " )re"
                          R"re([^>]*FixedPage\.NavigateUri="([^"]*)")re");
    for (std::sregex_iterator it(page.begin(), page.end(), path), end; it != end; ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        const double w = std::stod((*it)[3]), h = std::stod((*it)[4]);
        links.push_back({std::min(x, x + w), std::min(y, y + h), std::max(x, x + w), std::max(y, y + h), (*it)[5]});
    }
    return links;
}

// The words pdftotext reads on page 1, with their boxes turned into page
// space (y up) for a page of the height given.
std::map<std::string, PageLink> PdftotextWords(const std::string& pdf, double height) {
    std::map<std::string, PageLink> words;
    const support::CommandResult r = support::RunCommand({"pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"});
    const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">)re"
                          R"re(([^<]*)</word>)re");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), word), end; it != end; ++it) {
        std::string text = (*it)[5];
        for (const auto& [escaped, plain] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"},
                                             {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
            for (std::size_t at; (at = text.find(escaped)) != std::string::npos;) {
                text.replace(at, escaped.size(), plain);
            }
        }
        words[text] = {std::stod((*it)[1]), height - std::stod((*it)[4]), std::stod((*it)[3]),
                       height - std::stod((*it)[2]), ""};
    }
    return words;
}

// The lines mutool reads on page 1, as boxes in page space (y up).
std::vector<PageLink> MutoolLines(const std::string& pdf, double height) {
    std::vector<PageLink> lines;
    const support::CommandResult r = support::RunCommand({"mutool", "draw", "-F", "stext", "-o", "-", pdf, "1"},
                                                         support::ErrorOutput::e_discard);
    const std::regex line(R"re(<line bbox="([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)")re");
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it) {
        lines.push_back({std::stod((*it)[1]), height - std::stod((*it)[4]), std::stod((*it)[3]),
                         height - std::stod((*it)[2]), ""});
    }
    return lines;
}

// The real converter with --url_links: every address that becomes a link
// is a clickable area over its word, with its URI; ftp, file and script
// addresses, and an address a link of the page covers already, give none.
// Over the word means within 2 points of its box as pdftotext reads it on
// every side; the readers disagree on how high a line of text is
// (pdftotext takes the font's ascent and descent, mutool its box: 3.6
// points apart at the top here), so the top and the bottom may instead be
// within 2 points of the line as mutool reads it.
TEST_F(Driver, UrlLinksBecomeClickableAreasOverTheirWords) {
    KZR_REQUIRE_TOOL("pdftotext");
    KZR_REQUIRE_TOOL("mutool");
    // Object 6: a link of the page over "www.covered.example" (third line).
    Write("links.pdf",
          TextPdf({"Home https://example.com/a?b=1&c=2 and www.example.org/x",
                   "Mail ME@EXAMPLE.ORG or http://a.example/wiki/Foo_(bar)",
                   "Known www.covered.example here",
                   "javascript:alert(1) file:///etc/passwd ftp://ftp.example.com/x",
                   "FILE://C:/boot.ini JavaScript:void(0) ftp.example.net"},
                  "/Annots [6 0 R]",
                  {{6, "<< /Type /Annot /Subtype /Link /Rect [40 220 170 242] "
                       "/A << /S /URI /URI (http://known.example) >> >>"}}));
    auto r = RunWith({"-o", "out", "--url_links", "links.pdf"}, {}, {}, MakeTesselinkConverter);
    ASSERT_EQ(r->status, 0) << r->out;
    ASSERT_TRUE(Has("out/links.xps"));
    std::ifstream file(m_dir.File("out/links.xps"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    opc::ZipPackage zip(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string page;
    for (UInt32 i = 0; i < zip.GetEntryCount(); ++i) {
        if (zip.GetEntry(i).name != "Documents/1/Pages/1.fpage") continue;
        Filters::FilterPtr filter = zip.OpenPart(zip.GetEntry(i));
        Filters::FilterReader reader(filter.get());
        unsigned char buf[8192];
        for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) page.append(reinterpret_cast<char*>(buf), n);
    }
    ASSERT_FALSE(page.empty());

    const std::map<std::string, PageLink> words = PdftotextWords(m_dir.File("links.pdf"), 300);
    const std::vector<PageLink> lines = MutoolLines(m_dir.File("links.pdf"), 300);
    const struct {
        const char* word;
        const char* uri;
    } expected[] = {
        {"https://example.com/a?b=1&c=2", "https://example.com/a?b=1&amp;c=2"},
        {"www.example.org/x", "http://www.example.org/x"},
        {"ME@EXAMPLE.ORG", "mailto:ME@EXAMPLE.ORG"},
        {"http://a.example/wiki/Foo_(bar)", "http://a.example/wiki/Foo_(bar)"},
    };
    const std::vector<PageLink> links = PageLinks(page);
    // The four found and the page's own link.
    ASSERT_EQ(links.size(), 5u) << page;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.word);
        const auto w = words.find(e.word);
        ASSERT_NE(w, words.end()) << "pdftotext lacks the word";
        int found = 0;
        for (const PageLink& link : links) {
            if (link.uri != e.uri) continue;
            ++found;
            EXPECT_NEAR(link.x1, w->second.x1, 2.0);
            EXPECT_NEAR(link.x2, w->second.x2, 2.0);
            const double middle = (w->second.y1 + w->second.y2) / 2;
            const auto line = std::find_if(lines.begin(), lines.end(),
                                           [&](const PageLink& l) { return l.y1 <= middle && middle <= l.y2; });
            ASSERT_NE(line, lines.end()) << "mutool lacks the line";
            EXPECT_TRUE(std::fabs(link.y1 - w->second.y1) <= 2.0 || std::fabs(link.y1 - line->y1) <= 2.0)
                << link.y1 << " against " << w->second.y1 << " and " << line->y1;
            EXPECT_TRUE(std::fabs(link.y2 - w->second.y2) <= 2.0 || std::fabs(link.y2 - line->y2) <= 2.0)
                << link.y2 << " against " << w->second.y2 << " and " << line->y2;
        }
        EXPECT_EQ(found, 1);
    }
    EXPECT_EQ(std::count_if(links.begin(), links.end(),
                            [](const PageLink& l) { return l.uri == "http://known.example"; }),
              1);
    for (const char* absent : {"covered", "javascript", "JavaScript", "file:", "FILE:", "ftp", "passwd", "boot"}) {
        EXPECT_FALSE(Contains(page, std::string("NavigateUri=\"") + absent)) << absent;
        for (const PageLink& link : links) EXPECT_EQ(link.uri.find(absent), std::string::npos) << link.uri;
    }
}

TEST_F(Driver, OptionEchoesNeverShowThePassword) {
    Write("a.pdf", PagesPdf(1, 1));
    auto r = RunWith({"-o", "out", "--verb", "2", "-p", "Tr0ub4dor", "--norender", "--dpi", "5000", "a.pdf"});
    EXPECT_TRUE(Contains(r->out, "'pass' parameter: ********\n")) << r->out;
    EXPECT_TRUE(Contains(r->out, "'norender' parameter: true\n"));
    EXPECT_TRUE(Contains(r->out, "'extension' parameter: .pdf\n"));
    EXPECT_FALSE(Contains(r->out, "Tr0ub4dor"));
    EXPECT_EQ(r->log.dpi, 5000);
    EXPECT_TRUE(r->settings.pass.empty());  // overwritten when the run is over
    EXPECT_GE(r->console.forgets, 1);
}

// Encrypted files of the corpus, copied under names that hold no password.
class EncryptedDriver : public Driver {
protected:
    void SetUp() override {
        Driver::SetUp();
        const fs::path corpus = test::CorpusDir();
        if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
        const fs::path source = corpus / "qpdf" / "enc-R3,V2,U=view,O=master.pdf";
        if (!fs::exists(source)) KZR_SKIP_MISSING(source);
        Write("locked.pdf", support::ReadFile(source.string()));
        Write("locked2.pdf", support::ReadFile(source.string()));
    }
};

TEST_F(EncryptedDriver, PassGivenRightOrWrong) {
    auto r = RunWith({"-o", "out", "-p", "view", "locked.pdf"});
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_EQ(r->log.finished, 1);
    EXPECT_EQ(r->console.prompts, 0);

    r = RunWith({"-o", "out", "-p", "wrong", "--noprompt", "locked.pdf"});
    EXPECT_TRUE(Contains(r->out, "Error: A valid password is required to modify security settings on: " +
                                     At("locked.pdf") + "\n"))
        << r->out;
    EXPECT_EQ(r->console.prompts, 0);
    EXPECT_EQ(r->log.packages.size(), 0u);
    EXPECT_EQ(r->status, kExitPassword);
}

TEST_F(EncryptedDriver, PromptedPasswordServesTheNextDocuments) {
    // No password given: the prompt comes before any try.
    auto r = RunWith({"-o", "out", "locked.pdf", "locked2.pdf"}, {"nope", "view"});
    EXPECT_EQ(r->console.prompts, 2);
    EXPECT_EQ(r->log.finished, 2);  // the second document opens with the typed answer
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_TRUE(Contains(r->out, "Error: Wrong password.\nPlease enter the password: "));
    EXPECT_FALSE(Contains(r->out, "view"));
    EXPECT_TRUE(r->settings.pass.empty());

    // A typed line is one password, spaces and all.
    r = RunWith({"-o", "out", "locked.pdf"}, {"view view"});
    EXPECT_EQ(r->console.prompts, 3);
    EXPECT_EQ(r->status, kExitPassword);

    // At the end of the input every attempt fails, and the run says so.
    r = RunWith({"-o", "out", "--verb", "0", "locked.pdf"});
    EXPECT_EQ(r->console.prompts, 3);
    EXPECT_TRUE(Contains(r->out, "Error: Wrong password. Failed to open: " + At("locked.pdf") + "\n")) << r->out;
    EXPECT_EQ(r->status, kExitPassword);
}

// Passwords outside ASCII, on files qpdf encrypts here.
TEST_F(Driver, PasswordsBeyondAscii) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    const std::string plain = Write("plain.pdf", PagesPdf(1, 1));
    // AES-256: the password is UTF-8 text.
    const std::string utf8 = "p\xC3\xA4ssw\xC3\xB6rd";
    auto made = support::RunCommand({"qpdf", "--encrypt", utf8, "owner-" + utf8, "256", "--", plain, At("r6.pdf")});
    ASSERT_EQ(made.status, 0) << made.output;
    // RC4 with the password's bytes taken as they are: Latin-1 here.
    const std::string latin1 = "p\xE4ss";
    made = support::RunCommand(
        {"qpdf", "--allow-weak-crypto", "--password-mode=bytes", "--encrypt", latin1, "owner", "128", "--use-aes=n", "--", plain, At("r3.pdf")});
    ASSERT_EQ(made.status, 0) << made.output;

    auto r = RunWith({"-o", "out", "--noprompt", "-p", utf8.c_str(), "r6.pdf"});
    EXPECT_EQ(r->status, 0) << r->out;
    r = RunWith({"-o", "out", "--noprompt", "-p", latin1.c_str(), "r3.pdf"});
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_EQ(r->log.finished, 1);
    // A typed UTF-8 password works as well.
    r = RunWith({"-o", "out", "r6.pdf"}, {utf8});
    EXPECT_EQ(r->status, 0) << r->out;
}

}  // namespace
}  // namespace kzr::tesselink
