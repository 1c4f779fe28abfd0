// The converter on small documents made here: the package parts, the page
// markup of paths, clips and nesting, the graphics-state effects, and the
// package file's life beside its final name.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Font/Type1Font.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Tesselink/TesselinkImpl.h"
#include "XPS/FixedPage.h"
#include "PackageParts.h"
#include "XpsRenderCheck.h"
#include "ZIP/ZipPackage.h"
#include "Support/Missing.h"

namespace kzr::tesselink {

namespace {

struct Converted {
    std::string package;                // the archive's bytes
    std::vector<std::string> messages;  // what reached the callback
};

void Collect(const char* message, void* data) { static_cast<Converted*>(data)->messages.push_back(message); }

// A document of pages whose content streams are given; objects from 20 on
// are free for the tests (forms, groups).
std::string Document(const std::vector<std::string>& contents, const std::string& page_extra = "",
                     const std::map<unsigned, std::string>& extra = {}, const std::string& catalog_extra = "") {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
    std::string kids;
    for (size_t i = 0; i < contents.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(contents.size()) + " /Kids [" + kids + "] >>");
    for (size_t i = 0; i < contents.size(); ++i) {
        const unsigned page = 3 + 2 * i;
        pdf.Obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                          " 0 R /Resources << /XObject << /Fm0 20 0 R /Fm1 21 0 R >> /ExtGState << /G0 30 0 R "
                          "/G1 31 0 R >> /ColorSpace << /CS0 40 0 R >> >> " +
                          page_extra + " >>");
        pdf.Obj(page + 1, "<< /Length LEN >>\nstream\n" + contents[i] + "\nendstream");
    }
    for (const auto& [n, body] : extra) pdf.Obj(n, body);
    return pdf.Build("/Root 1 0 R");
}

struct Options {
    bool openxps = false;
    bool thin_lines = false;
    bool rendering = true;
};

// Converts every page of the document into an archive in memory.
Converted Convert(const std::string& pdf_bytes, const Options& options = {}) {
    Converted out;
    out.package = testing::ConvertInMemory(pdf_bytes, Collect, &out, [&](TesselinkImpl& converter) {
        converter.SetOpenXPS(options.openxps);
        converter.SetThinLineEnhancement(options.thin_lines);
        converter.SetRenderingAllowed(options.rendering);
    });
    return out;
}

using testing::Part;

std::string Page(const Converted& c, int n = 1) { return testing::PagePart(c.package, n); }

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

bool SomeMessageHas(const Converted& c, const std::string& what) {
    for (const std::string& m : c.messages)
        if (Has(m, what)) return true;
    return false;
}

// The Path elements of a page, each as its start tag.
std::vector<std::string> Paths(const std::string& page) {
    std::vector<std::string> paths;
    for (size_t at = page.find("<Path "); at != std::string::npos; at = page.find("<Path ", at + 1))
        paths.push_back(page.substr(at, page.find('>', at) - at + 1));
    return paths;
}

}  // namespace

// Package parts ---------------------------------------------------------------------------------

TEST(TesselinkPackageTest, ZeroPagesStillMakeACompletePackage) {
    const Converted c = Convert(Document({}));
    EXPECT_EQ(Part(c.package, "/Documents/1/FixedDocument_1.fdoc"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n</FixedDocument>\n");
    const std::string types = Part(c.package, "/[Content_Types].xml");
    EXPECT_TRUE(Has(types, "<Default Extension=\"fpage\" ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/>"));
    EXPECT_TRUE(Has(types, "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/"
                           "vnd.openxmlformats-package.core-properties+xml\"/></Types>\n"));
    EXPECT_EQ(Count(types, "<Default "), 11u);
    const std::string rels = Part(c.package, "/_rels/.rels");
    EXPECT_TRUE(Has(rels, "<Relationship Id=\"R1\" Type=\"http://schemas.microsoft.com/xps/2005/06/"
                          "fixedrepresentation\" Target=\"FixedDocumentSequence.fdseq\"/>"));
    EXPECT_TRUE(Has(Part(c.package, "/FixedDocumentSequence.fdseq"),
                    "<DocumentReference Source=\"/Documents/1/FixedDocument_1.fdoc\"/>"));
    EXPECT_NE(Part(c.package, "/DocProps/core.xml"), "<missing>");
    EXPECT_EQ(Part(c.package, "/Documents/1/Structure/DocStruct.struct"), "<missing>");
    EXPECT_EQ(Part(c.package, "/Documents/1/_rels/FixedDocument_1.fdoc.rels"), "<missing>");
}

TEST(TesselinkPackageTest, PageSizesHaveFourSignificantDigitsAndRotationSwapsThem) {
    struct Case {
        std::string box;
        std::string rotate;
        std::string width, height;
    };
    const Case cases[] = {
        {"[0 0 612 792]", "", "816", "1056"},
        {"[0 0 612 792]", "/Rotate 90", "1056", "816"},
        {"[0 0 612 792]", "/Rotate 450", "1056", "816"},
        {"[0 0 612 792]", "/Rotate 180", "816", "1056"},
        {"[0 0 612 792]", "/Rotate -90", "1056", "816"},
        {"[0 0 595.2755905 841.8897638]", "", "793.7", "1123"},
        {"[0 0 9180 100]", "", "1.224e+04", "133.3"},
    };
    for (const Case& k : cases) {
        const Converted c = Convert(Document({"0 0 1 1 re f"}, "/MediaBox " + k.box + " " + k.rotate));
        const std::string fdoc = Part(c.package, "/Documents/1/FixedDocument_1.fdoc");
        EXPECT_TRUE(Has(fdoc, "<PageContent Source=\"/Documents/1/Pages/1.fpage\" Width=\"" + k.width +
                                  "\" Height=\"" + k.height + "\"/>\n"))
            << k.box << k.rotate << "\n"
            << fdoc;
    }
}

TEST(TesselinkPackageTest, OpenXPSNamespacesAndOutlineLinkTargets) {
    const std::string outline = "/Outlines 10 0 R";
    const std::map<unsigned, std::string> extra = {
        {10, "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>"},
        {11, "<< /Title (One) /Parent 10 0 R /Dest [3 0 R /Fit] >>"}};
    const Converted c = Convert(Document({"", "", ""}, "", extra, outline), Options{true});
    const std::string fdoc = Part(c.package, "/Documents/1/FixedDocument_1.fdoc");
    EXPECT_TRUE(Has(fdoc, "<FixedDocument xmlns=\"http://schemas.openxps.org/oxps/v1.0\">"));
    EXPECT_TRUE(Has(fdoc, "<PageContent Source=\"/Documents/1/Pages/3.fpage\" Width=\"816\" Height=\"1056\">"
                          "<PageContent.LinkTargets><LinkTarget Name=\"P3\" /></PageContent.LinkTargets>"
                          "</PageContent>\n"));
    EXPECT_TRUE(Has(Part(c.package, "/FixedDocumentSequence.fdseq"), "xmlns=\"http://schemas.openxps.org/oxps/v1.0\""));
    EXPECT_TRUE(Has(Part(c.package, "/_rels/.rels"), "Type=\"http://schemas.openxps.org/oxps/v1.0/fixedrepresentation\""));
    EXPECT_TRUE(Has(Part(c.package, "/Documents/1/_rels/FixedDocument_1.fdoc.rels"),
                    "<Relationship Id=\"R0\" Type=\"http://schemas.openxps.org/oxps/v1.0/documentstructure\" "
                    "Target=\"/Documents/1/Structure/DocStruct.struct\"/>"));
    EXPECT_NE(Part(c.package, "/Documents/1/Structure/DocStruct.struct"), "<missing>");
    EXPECT_TRUE(Has(Page(c, 1), "xmlns=\"http://schemas.openxps.org/oxps/v1.0\""));
    // A page that uses no resource has no relationship part.
    EXPECT_EQ(Part(c.package, "/Documents/1/Pages/_rels/1.fpage.rels"), "<missing>");
}

TEST(TesselinkPackageTest, TheArchivePassesUnzip) {
    if (!support::HaveTool("unzip")) KZR_SKIP_MISSING("unzip");
    const Converted c = Convert(Document({"1 0 0 rg 10 10 100 100 re f", "q 2 w 0 0 m 50 50 l S Q"}));
    support::ScratchDir dir;
    const std::string path = dir.Write("out.xps", c.package);
    const support::CommandResult r = support::RunCommand({"unzip", "-t", path});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "No errors detected")) << r.output;
}

// The package file beside its final name ----------------------------------------------------------

TEST(TesselinkPackageFileTest, WrittenBesideTheFinalNameAndMovedInPlaceOnlyByFinish) {
    support::ScratchDir dir;
    const std::string bytes = Document({"0 0 10 10 re f"});
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::string final_path = dir.File("doc.xps");
    // A file of that name left by someone else is not touched.
    dir.Write("doc.xps.part", "not ours");
    {
        TesselinkImpl converter;
        converter.BeginPackage(*doc.GetSDFDoc(), UString(final_path.c_str()), nullptr);
        converter.ConvertPage(doc.GetPageIterator(1).Current());
        EXPECT_FALSE(std::filesystem::exists(final_path));
        EXPECT_TRUE(std::filesystem::exists(dir.File("doc.xps.1.part")));
        converter.Finish();
        EXPECT_TRUE(std::filesystem::exists(final_path));
        EXPECT_FALSE(std::filesystem::exists(dir.File("doc.xps.1.part")));
    }
    EXPECT_EQ(support::ReadFile(dir.File("doc.xps.part")), "not ours");
    const std::string package = support::ReadFile(final_path);
    EXPECT_TRUE(Has(Part(package, "/Documents/1/Pages/1.fpage"), "</FixedPage>"));
}

TEST(TesselinkPackageFileTest, AConverterDestroyedWithoutFinishLeavesNoFile) {
    support::ScratchDir dir;
    const std::string bytes = Document({"0 0 10 10 re f"});
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::string final_path = dir.File("doc.xps");
    try {
        TesselinkImpl converter;
        converter.BeginPackage(*doc.GetSDFDoc(), UString(final_path.c_str()), nullptr);
        converter.ConvertPage(doc.GetPageIterator(1).Current());
        throw std::runtime_error("abandoned");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(dir.Entries().empty()) << *dir.Entries().begin();
}

// A file that stops taking bytes (the size limit of the process: EFBIG)
// fails the conversion, and neither the file beside
// the final name nor the final name is left, whether the bytes refused are
// the last ones Finish flushes or a page's, long before.
TEST(TesselinkPackageFileTest, AFileThatStopsTakingBytesFailsAndLeavesNoFile) {
    std::string busy;
    unsigned seed = 1;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245u + 12345u;
        busy += std::to_string(seed % 600) + "." + std::to_string(seed % 97) + " " + std::to_string(seed % 781) +
                " 3 4 re f\n";
    }
    struct Case {
        const char* why;
        rlim_t limit;
        std::vector<std::string> pages;
    };
    const Case cases[] = {{"the last flush", 600, {"0 0 10 10 re f"}},
                          {"a page's bytes", 70000, {busy, busy, busy, busy}}};
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before_signal = {};
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before_signal), 0);
    rlimit before_limit = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before_limit), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        support::ScratchDir dir;
        const std::string bytes = Document(c.pages);
        PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
        const std::string final_path = dir.File("doc.xps");
        Converted out;
        std::string failure;
        {
            TesselinkImpl converter;
            converter.SetErrorCallback(Collect, &out);
            converter.BeginPackage(*doc.GetSDFDoc(), UString(final_path.c_str()), nullptr);
            rlimit limited = before_limit;
            limited.rlim_cur = c.limit;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
            try {
                for (int n = 1; n <= static_cast<int>(c.pages.size()); ++n)
                    converter.ConvertPage(doc.GetPageIterator(n).Current());
                converter.Finish();
            } catch (const Common::Exception& e) {
                failure = e.GetMessage();
            }
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before_limit), 0);
        }
        for (const std::string& m : out.messages) failure += "\n" + m;
        EXPECT_TRUE(Has(failure, "Error writing to the file")) << failure;
        EXPECT_TRUE(dir.Entries().empty()) << *dir.Entries().begin();
    }
    ASSERT_EQ(sigaction(SIGXFSZ, &before_signal, nullptr), 0);
}

TEST(TesselinkPackageFileTest, AFolderThatCannotBeWrittenFailsBeginPackage) {
    const std::string bytes = Document({});
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    TesselinkImpl converter;
    EXPECT_THROW(converter.BeginPackage(*doc.GetSDFDoc(), UString("/nonexistent-folder/x.xps"), nullptr),
                 Common::Exception);
}

// Failures ---------------------------------------------------------------------------------------

TEST(TesselinkPageTest, ADamagedStreamKeepsWhatWasTranslatedNamesThePageAndTheNextPageConverts) {
    const Converted c = Convert(Document({"0 0 1 rg 0 0 10 10 re f", "1 0 0 rg 0 0 10 10 re f q q BT [(a) 10",
                                          "0 1 0 rg 5 5 10 10 re f"}));
    // The error names the page.
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_TRUE(Has(c.messages[0], "Page 2 Error: ")) << c.messages[0];
    const std::string damaged = Page(c, 2);
    EXPECT_EQ(Paths(damaged).size(), 1u);
    EXPECT_EQ(Count(damaged, "<Canvas"), Count(damaged, "</Canvas>"));
    EXPECT_TRUE(Has(damaged, "</FixedPage>"));
    EXPECT_EQ(Paths(Page(c, 3)).size(), 1u);
    EXPECT_TRUE(Has(Part(c.package, "/Documents/1/FixedDocument_1.fdoc"), "/Documents/1/Pages/3.fpage"));
}

// Reaches the path-data walk and the font parts directly.
class TesselinkTestAccess {
public:
    static XPSFont* FontResourceFor(TesselinkImpl& converter, const PDF::Font& font, std::string& failure) {
        return converter.FontResourceFor(font, failure);
    }
    static std::string Walk(const std::vector<double>& values, const std::vector<UInt8>& ops) {
        TesselinkImpl converter;
        xps::ElementFactory builder;
        converter.AddPathData(builder, values.data(), static_cast<Int64>(values.size()), ops.data(),
                              static_cast<Int64>(ops.size()), true);
        xps::Path path;
        path.SetPathData(&builder.GetPathDataBuilder());
        return xps::testing::WriteMarkup([&](Filters::FilterWriter& out) { path.Write(converter.m_context, out); });
    }
    static PDF::TextExtractorLite& PageTextExtractor(TesselinkImpl& converter) { return converter.m_text_extractor; }
};

// The page text extractor the converter keeps is set up afresh for every
// page it converts: that page, its crop box the only clip entry, every
// flag, and nothing of the page before (text fed to it there, an
// ActualText span left open).
TEST(TesselinkPageTest, ThePageTextExtractorStartsEveryPageAfresh) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>");
    const std::string resources = " /Resources << /Font << /F 7 0 R >> >> ";
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R" + resources + ">>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n/Span << /ActualText (x) >> BDC BT /F 10 Tf 20 100 Td (AB) Tj ET"
               "\nendstream");
    pdf.Obj(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /CropBox [10 20 250 180] /Contents 6 0 R" +
                   resources + ">>");
    pdf.Obj(6, "<< /Length LEN >>\nstream\nBT /F 10 Tf 20 100 Td (BA) Tj ET\nendstream");
    pdf.Obj(7, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] "
               "/FirstChar 65 /LastChar 66 /Widths [50 50] /Encoding << /Type /Encoding /Differences [65 /A /B] >> "
               "/CharProcs << /A 8 0 R /B 8 0 R >> /Resources << >> >>");
    pdf.Obj(8, "<< /Length LEN >>\nstream\n50 0 d0 5 0 40 70 re f\nendstream");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    PDF::PDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    const std::vector<Int32> map = {0, 1, 2};
    Converted out;
    TesselinkImpl converter;
    converter.SetErrorCallback(Collect, &out);
    converter.BeginPackage(*doc.GetSDFDoc(), std::make_unique<Filters::MemoryFilter>(16000, false), &map);
    PDF::TextExtractorLite& text = TesselinkTestAccess::PageTextExtractor(converter);
    const PDF::Rect crops[] = {PDF::Rect(0, 0, 612, 792), PDF::Rect(10, 20, 250, 180)};
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        const PDF::Page page = doc.GetPageIterator(n).Current();
        converter.ConvertPage(page);
        EXPECT_EQ(text.m_page.GetSDFObj(), page.GetSDFObj());
        EXPECT_EQ(text.m_flags, 0xFFFFFFFFu);
        ASSERT_EQ(text.m_clip_rects.size(), 1u);
        const PDF::Rect& clip = text.m_clip_rects[0].m_rect;
        EXPECT_EQ(std::vector<double>({clip.x1, clip.y1, clip.x2, clip.y2}),
                  std::vector<double>({crops[n - 1].x1, crops[n - 1].y1, crops[n - 1].x2, crops[n - 1].y2}));
        EXPECT_EQ(text.m_save_counts, std::deque<UInt64>(1, 0));
        EXPECT_TRUE(text.m_builder.m_layouts.empty()) << "the conversion feeds it no text";
        EXPECT_FALSE(text.m_in_actual_text);

        // What a feed of this page's text leaves, for the next page to drop.
        PDF::ElementReader reader;
        reader.Begin(page);
        while (PDF::Element* e = reader.Next()) {
            const int kind = e->GetType();
            if (kind == PDF::Element::e_text || kind == PDF::Element::e_marked_content_begin)
                text.AddTextElement(*e, reader);
        }
        reader.End();
        EXPECT_FALSE(text.m_builder.m_layouts.empty());
        EXPECT_EQ(text.m_in_actual_text, n == 1);
    }
    converter.Finish();
    EXPECT_TRUE(out.messages.empty());
}

// A font whose object cannot be had while armed: reading it fails as the
// row says.
class FailingFont final : public PDF::Fnt::Type1Font {
public:
    explicit FailingFont(int failure) : Type1Font(nullptr), m_failure(failure) {}
    void Arm(bool armed) { m_armed = armed; }
    SDF::Obj* GetSDFObj() const override {
        if (!m_armed) return Type1Font::GetSDFObj();
        const Common::ReportSite site{"false", __LINE__, __FILE__, "GetSDFObj"};
        if (m_failure == 0) Common::ReportText<Common::BadAllocException>(site, "Bad Allocation");
        if (m_failure == 1) Common::ReportText<StorageCapacityException>(site, "required buffer exceeds maximum size");
        Common::ReportText(site, "a damaged font");
    }

private:
    int m_failure;
    bool m_armed = false;
};

// A font whose part cannot be made is drawn as outlines, its failure
// reported with them; running out of memory or room is no such failure and
// ends the conversion instead.
TEST(TesselinkFontPartTest, OnlyFontFailuresGiveNoPart) {
    struct Case {
        const char* what;
        int failure;
        bool thrown;
    };
    for (const Case& c : {Case{"no memory", 0, true}, Case{"no room", 1, true}, Case{"a font defect", 2, false}}) {
        SCOPED_TRACE(c.what);
        TesselinkImpl converter;
        auto* failing = new FailingFont(c.failure);
        const PDF::Font font = PDF::Font::Adopt(failing);
        failing->Arm(true);
        std::string failure;
        if (c.thrown) {
            try {
                TesselinkTestAccess::FontResourceFor(converter, font, failure);
                ADD_FAILURE() << "went on with failure \"" << failure << "\"";
            } catch (const Common::Exception& e) {
                EXPECT_TRUE(Common::IsResourceFailure(e)) << e.GetMessage();
            }
        } else {
            EXPECT_EQ(TesselinkTestAccess::FontResourceFor(converter, font, failure), nullptr);
            EXPECT_EQ(failure, "a damaged font");
        }
        failing->Arm(false);
    }
}

TEST(TesselinkPathWalkTest, TooFewValuesAreCorruptPathDataAndUnknownOperatorsTakeNone) {
    EXPECT_TRUE(Has(TesselinkTestAccess::Walk({1, 2, 3, 4}, {1, 4, 2}), "Data=\"F1 M1,2 L3,4 \""));
    EXPECT_TRUE(Has(TesselinkTestAccess::Walk({}, {}), "Data=\"M0,0 \""));
    for (const std::vector<UInt8>& ops : {std::vector<UInt8>{1, 2}, {3}, {5}, {1, 1, 1}}) {
        try {
            TesselinkTestAccess::Walk({1, 2, 3}, ops);
            ADD_FAILURE() << "no error for " << ops.size() << " operators";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Corrupted path data.");
        }
    }
}

// Canvas bookkeeping ------------------------------------------------------------------------------

TEST(TesselinkCanvasTest, UnbalancedSavesAndRestoresStillCloseEveryCanvas) {
    const char* contents[] = {
        "q 1 0 0 1 5 5 cm q 0 0 10 10 re W n q 2 0 0 2 0 0 cm 0 0 1 1 re f",  // three levels left open
        "Q Q Q 0 0 1 1 re f Q",                                             // more restores than saves
        "q 1 0 0 1 5 5 cm Q q 0 0 5 5 re W n Q 0 0 1 1 re f",
    };
    for (const char* content : contents) {
        const std::string page = Page(Convert(Document({content})));
        EXPECT_EQ(Count(page, "<Canvas"), Count(page, "</Canvas>")) << content << "\n" << page;
        EXPECT_EQ(Paths(page).size(), 1u) << content;
        EXPECT_TRUE(Has(page, "</Canvas></FixedPage>") || Has(page, "</Canvas>\n</FixedPage>")) << page;
    }
}

TEST(TesselinkCanvasTest, OneTransformCanvasPerLevelAndAtMostTenDeep) {
    // A second cm at a level joins the pending transform of the path.
    std::string page = Page(Convert(Document({"1 0 0 1 10 0 cm 0 0 1 1 re f 1 0 0 1 0 20 cm 0 0 1 1 re f"})));
    EXPECT_EQ(Count(page, "<Canvas"), 2u) << page;  // the page canvas and one transform
    ASSERT_EQ(Paths(page).size(), 2u);
    EXPECT_FALSE(Has(Paths(page)[0], "RenderTransform")) << Paths(page)[0];
    EXPECT_TRUE(Has(Paths(page)[1], "RenderTransform=\"1,0,0,1,0,20\"")) << Paths(page)[1];

    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "q 1 0 0 1 1 1 cm ";
    deep += "0 0 1 1 re f";
    page = Page(Convert(Document({deep})));
    // The page canvas, then one per level while at most ten are open.
    EXPECT_EQ(Count(page, "<Canvas"), 11u);
    EXPECT_EQ(Count(page, "<Canvas"), Count(page, "</Canvas>"));
    ASSERT_EQ(Paths(page).size(), 1u);
    EXPECT_TRUE(Has(Paths(page)[0], "RenderTransform=\"1,0,0,1,20,20\"")) << Paths(page)[0];
}

TEST(TesselinkCanvasTest, FormsNestAsCanvasesAndDeepNestingIsBounded) {
    // A form without BBox, matrix or group draws without a canvas.
    std::map<unsigned, std::string> extra = {
        {20, "<< /Type /XObject /Subtype /Form /Resources << >> /Length LEN >>\nstream\n0 0 1 1 re f\nendstream"}};
    std::string page = Page(Convert(Document({"/Fm0 Do"}, "", extra)));
    EXPECT_EQ(Count(page, "<Canvas"), 1u) << page;
    EXPECT_EQ(Paths(page).size(), 1u);

    // With a BBox the form gets a clipped canvas, and what lies outside the
    // BBox is skipped.
    extra[20] = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << >> /Length LEN >>\nstream\n"
                "0 0 1 1 re f 50 50 5 5 re f\nendstream";
    page = Page(Convert(Document({"/Fm0 Do"}, "", extra)));
    EXPECT_EQ(Count(page, "<Canvas"), 2u) << page;
    EXPECT_EQ(Paths(page).size(), 1u) << page;

    // A form that draws itself ends (the reader refuses the cycle).
    extra[20] = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Fm0 20 0 R >> >> "
                "/Length LEN >>\nstream\n0 0 1 1 re f /Fm0 Do\nendstream";
    Converted c = Convert(Document({"/Fm0 Do"}, "", extra));
    page = Page(c);
    EXPECT_EQ(Count(page, "<Canvas"), Count(page, "</Canvas>"));
    EXPECT_GE(Paths(page).size(), 1u);

    // 110 nested forms with a BBox each: beyond 100 open canvases elements
    // are skipped with a message each; every canvas is closed.
    for (unsigned k = 0; k < 110; ++k) {
        const std::string next = k + 1 < 110 ? "/F" + std::to_string(k + 1) + " Do" : "";
        extra[100 + k] = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F" +
                         std::to_string(k + 1) + " " + std::to_string(101 + k) + " 0 R >> >> /Length LEN >>\nstream\n" +
                         "0 0 1 1 re f " + next + "\nendstream";
    }
    extra.erase(20);
    extra[20] = "<< /Type /XObject /Subtype /Form /Resources << /XObject << /F0 100 0 R >> >> /Length LEN >>\n"
                "stream\n/F0 Do\nendstream";
    c = Convert(Document({"/Fm0 Do"}, "", extra));
    page = Page(c);
    EXPECT_EQ(Count(page, "<Canvas"), Count(page, "</Canvas>"));
    EXPECT_LE(Count(page, "<Canvas"), 101u);
    // (The reader bounds the nesting of forms before we do.)
    EXPECT_FALSE(SomeMessageHas(c, "Too many nested canvases"));

    // 110 nested clips: beyond 100 open canvases elements are skipped with
    // one message each; the restores still unwind and every canvas closes.
    std::string clips;
    for (int i = 0; i < 110; ++i) clips += "q 0 0 500 500 re W n ";
    clips += "0 0 1 1 re f ";
    for (int i = 0; i < 110; ++i) clips += "Q ";
    clips += "0 0 2 2 re f";
    c = Convert(Document({clips}));
    page = Page(c);
    EXPECT_EQ(Count(page, "<Canvas"), 101u);
    EXPECT_EQ(Count(page, "<Canvas"), Count(page, "</Canvas>"));
    size_t messages = 0;
    for (const std::string& m : c.messages)
        if (m == "Too many nested canvases.  This may be caused by an error in the PDF File") ++messages;
    // Beyond the limit: 10 saves, 10 clipping paths, the path, and the
    // first restore (reported, then processed).
    EXPECT_EQ(messages, 22u);
    ASSERT_EQ(Paths(page).size(), 1u);
    EXPECT_TRUE(Has(Paths(page)[0], "Data=\"F1 M0,0 h2 v2 h-2 Z \""));
    EXPECT_TRUE(Has(page, "</FixedPage>"));
}

TEST(TesselinkCanvasTest, ClipsNarrowWhatIsDrawn) {
    struct Case {
        const char* content;
        size_t paths;
        size_t canvases;
    };
    const Case cases[] = {
        // Inside and outside a clip; the clip canvas stays open to the Q.
        {"q 0 0 100 100 re W n 10 10 5 5 re f 200 200 5 5 re f Q 200 200 5 5 re f", 2, 2},
        // Disjoint clips leave nothing visible, but clipping paths still clip.
        {"q 0 0 10 10 re W n 50 50 10 10 re W n 1 1 5 5 re f Q", 0, 3},
        // A painted clipping path is painted, then clips.
        {"0 0 10 10 re W f 1 1 5 5 re f", 2, 2},
        // A clipping path without operators opens no canvas.
        {"W n 1 1 5 5 re f", 1, 1},
    };
    for (const Case& k : cases) {
        const std::string page = Page(Convert(Document({k.content})));
        EXPECT_EQ(Paths(page).size(), k.paths) << k.content << "\n" << page;
        EXPECT_EQ(Count(page, "<Canvas"), k.canvases) << k.content << "\n" << page;
        EXPECT_EQ(Count(page, "<Canvas"), Count(page, "</Canvas>")) << k.content;
    }
}

// Paths and strokes --------------------------------------------------------------------------------

TEST(TesselinkPathTest, PathDataEdgeCases) {
    struct Case {
        const char* content;
        const char* data;  // the Data attribute expected
    };
    const Case cases[] = {
        // Zero-length segments and rectangles are nudged so they draw.
        {"1 J 10 20 m 10 20 l S", "M10,20 L10.0001,20 "},
        {"1 J 0 20 m 0 20 l S", "M0,20 L1e-05,20 "},
        {"1 J 5 5 m 5 5 5 5 5 5 c S", "M5,5 C5,5 5,5 5.00001,5 "},
        {"250 10 0 40 re f", "F1 M250,10 h0.001 v40 h-0.001 Z "},
        // A single closed line without dashes keeps its caps; dashed, its close.
        {"10 10 m 20 20 l h S", "M10,10 L20,20 "},
        {"[2] 0 d 10 10 m 20 20 l h S", "M10,10 L20,20 Z "},
        // A second close, and a close after a rectangle, write nothing.
        {"10 10 m 20 20 l 30 10 l h h S", "M10,10 L20,20 30,10 Z "},
        {"0 0 10 10 re h f", "F1 M0,0 h10 v10 h-10 Z "},
        // Even-odd fills write no fill rule; stroked-only paths are even-odd.
        {"0 0 10 10 re f*", "M0,0 h10 v10 h-10 Z "},
    };
    for (const Case& k : cases) {
        const std::string page = Page(Convert(Document({k.content})));
        const std::vector<std::string> paths = Paths(page);
        ASSERT_EQ(paths.size(), 1u) << k.content << "\n" << page;
        EXPECT_TRUE(Has(paths[0], std::string("Data=\"") + k.data + "\"")) << k.content << "\n" << paths[0];
    }
}

TEST(TesselinkPathTest, StrokeAttributes) {
    struct Case {
        const char* content;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"1 w 0 0 m 9 9 l S", {}, {"StrokeThickness", "StrokeDashArray", "LineJoin"}},
        {"0 w 0 0 m 9 9 l S", {"StrokeThickness=\"0.75\""}, {}},
        {"2 w [3] 0 d 0 0 m 9 9 l S", {"StrokeThickness=\"2\"", "StrokeDashArray=\"1.5 1.5\""}, {}},
        {"[2 0 1] 5 d 0 0 m 9 9 l S", {"StrokeDashArray=\"2 0 1 2 0 1\"", "StrokeDashOffset=\"5\""}, {}},
        {"[-1 2] 0 d 0 0 m 9 9 l S", {}, {"StrokeDashArray"}},
        {"1 J 0 0 m 9 9 l S", {"StrokeStartLineCap=\"Round\"", "StrokeEndLineCap=\"Round\""}, {}},
        {"1 J [1 1] 0 d 0 0 m 9 9 l S", {"StrokeDashCap=\"Round\""}, {}},
        {"2 J 0 0 m 9 9 l S", {"StrokeStartLineCap=\"Square\"", "StrokeEndLineCap=\"Square\""}, {}},
        {"1 j 0 0 m 9 9 l S", {"StrokeLineJoin=\"Round\""}, {"StrokeMiterLimit"}},
        {"2 j 0 0 m 9 9 l S", {"StrokeLineJoin=\"Bevel\""}, {}},
        {"0 j 4 M 0 0 m 9 9 l S", {"StrokeMiterLimit=\"4\""}, {"StrokeLineJoin"}},
        {"1 0 0 rg 0 0 1 RG 0 0 9 9 re B", {"Fill=\"#FF0000\"", "Stroke=\"#0000FF\""}, {}},
        // Fill alpha 0.5 and stroke alpha 0.25 become one element opacity.
        {"/G0 gs 1 0 0 rg 0 0 9 9 re B", {"Opacity=\"0.5\"", "Fill=\"#FF0000\"", "Stroke=\"#7F000000\""}, {}},
    };
    const std::map<unsigned, std::string> extra = {{30, "<< /ca 0.5 /CA 0.25 >>"}};
    for (const Case& k : cases) {
        const std::string page = Page(Convert(Document({k.content}, "", extra)));
        const std::vector<std::string> paths = Paths(page);
        ASSERT_EQ(paths.size(), 1u) << k.content << "\n" << page;
        for (const char* p : k.present) EXPECT_TRUE(Has(paths[0], p)) << k.content << " lacks " << p << "\n" << paths[0];
        for (const char* a : k.absent) EXPECT_FALSE(Has(paths[0], a)) << k.content << " has " << a << "\n" << paths[0];
    }
}

TEST(TesselinkPathTest, ThinLinesAndColorantNone) {
    // Thin-line enhancement: a stroke below one device pixel becomes three
    // quarters of one; the miter limit scales by old / new width, at least 1.
    std::string page = Page(Convert(Document({"0.5 w 0 j 10 M 0 0 m 9 9 l S"}), Options{false, true}));
    ASSERT_EQ(Paths(page).size(), 1u);
    EXPECT_TRUE(Has(Paths(page)[0], "StrokeThickness=\"0.75\"")) << Paths(page)[0];
    EXPECT_TRUE(Has(Paths(page)[0], "StrokeMiterLimit=\"6.667\"") ||
                Has(Paths(page)[0], "StrokeMiterLimit=\"6.66667\""))
        << Paths(page)[0];
    // A Separation None stroke of a filled and stroked path paints neither.
    const std::map<unsigned, std::string> extra = {
        {40, "[/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]"}};
    page = Page(Convert(Document({"/CS0 CS 1 SCN 0 0 9 9 re B 0 0 9 9 re f"}, "", extra)));
    EXPECT_EQ(Paths(page).size(), 1u) << page;
}

// Graphics-state effects ---------------------------------------------------------------------------

// Without rendering such a page says so, once; with rendering it is
// rendered instead and says nothing.
TEST(TesselinkGStateTest, EffectsThatNeedRenderingAreReportedOncePerPageWithoutRendering) {
    struct Case {
        const char* content;
        std::map<unsigned, std::string> extra;
        bool reported;
    };
    const Case cases[] = {
        {"/G1 gs 0 0 9 9 re f 0 0 9 9 re f", {{31, "<< /BM /Multiply >>"}}, true},
        {"/G1 gs 0 0 9 9 re f", {{31, "<< /BM /Compatible >>"}}, false},
        // Overprint in a document that is not PDF/X is not simulated.
        {"/G1 gs 0 0 9 9 re f", {{31, "<< /OP true /op true >>"}}, false},
        {"/Fm0 Do",
         {{20, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /K true >> "
               "/Length LEN >>\nstream\n0 0 1 1 re f\nendstream"}},
         true},
        {"/Fm0 Do",
         {{20, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> "
               "/Length LEN >>\nstream\n0 0 1 1 re f\nendstream"}},
         false},
    };
    for (const Case& k : cases) {
        for (bool rendering : {false, true}) {
            SCOPED_TRACE(rendering ? "rendering" : "norender");
            Options options;
            options.rendering = rendering;
            const Converted c = Convert(Document({k.content, "0 0 1 1 re f"}, "", k.extra), options);
            size_t reports = 0;
            for (const std::string& m : c.messages)
                if (Has(m, "effects that need rendering are converted without it")) ++reports;
            EXPECT_EQ(reports, k.reported && !rendering ? 1u : 0u) << k.content;
            if (k.reported && !rendering) {
                EXPECT_TRUE(SomeMessageHas(c, "Page 1: ")) << k.content;
            }
            EXPECT_FALSE(Has(Page(c), "BlendMode")) << k.content;
        }
    }
}

TEST(TesselinkGStateTest, PendingKindsAreCountedPerPage) {
    const std::map<unsigned, std::string> extra = {
        {40, "[/Pattern]"},
        {41, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain "
             "[0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>"}};
    const Converted c = Convert(Document({"/CS0 cs /P0 scn 0 0 9 9 re f 0 0 9 9 re f"}, "", extra));
    // Pattern fills are converted now: one naming no pattern paints nothing
    // and is not reported as pending. A path left with neither fill nor
    // stroke is not written (libgxps would outline it).
    EXPECT_TRUE(c.messages.empty()) << c.messages[0];
    EXPECT_TRUE(Paths(Page(c)).empty()) << Page(c);
}

}  // namespace kzr::tesselink
