// Redaction appearances: the outlined areas of the normal appearance and
// the filled overlay (/RO) read back operator by operator, the entries the
// refresh writes, and the saved page checked with qpdf and drawn with
// pdftoppm and mutool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/PnmTestUtil.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/MarkupTestUtil.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using markup_test::AnnotOfSubtype;
using markup_test::EntryNumbers;
using markup_test::kNaN;
using PDF::testing::Lines;
using PDF::testing::ObjOf;
using PDF::testing::StreamText;

SDF::Obj* Entry(SDF::Obj* dict, const char* key) { return dict->FindObj(SDF::Name(key)); }

std::string Content(SDF::Obj* stream) { return stream ? Lines(StreamText(stream)) : "absent"; }

// The looks begin with the opacities (/G0: /CA and /ca of the annotation).
std::string WithOpacity(const std::string& content) { return "/G0 gs\n" + content; }

// Both looks of one refresh and the rectangle afterwards.
struct RedactionLooks {
    std::string normal;
    std::string overlay;
    std::string rect;
};

RedactionLooks RefreshLooks(PDFDoc& doc) {
    Redaction annot(ObjOf(doc, 10));
    AppearanceRefreshOptions options;
    annot.RefreshAppearanceImpl(&options);
    return {Content(annot.GetAppearance()), Content(Entry(annot.GetSDFObj(), "RO")),
            EntryNumbers(annot.GetSDFObj(), "Rect")};
}

TEST(RedactionAppearance, MarksAreOutlinedAndOverlaysFilled) {
    const struct {
        const char* name;
        std::string entries;
        const char* normal;
        const char* overlay;
        const char* rect;
    } cases[] = {
        // The rectangle stands for the one quadrilateral: drawn as it is.
        {"no /QuadPoints", "/Rect [10 20 110 70] /C [1 0 0] /IC [0 0 1] /BS << /W 2 >>",
         "1 0 0 RG\n0 0 1 rg\n2 w\n10 20 100 50 re\nh\nS\n", "1 0 0 RG\n0 0 1 rg\n2 w\n10 20 100 50 re\nh\nf*\n",
         "10 20 110 70"},
        // Too short for a quadrilateral: the mark keeps inside the border,
        // the overlay covers the rectangle, and the rectangle stays. No
        // /IC: a CMYK white fill.
        {"/QuadPoints of 4 numbers", "/Rect [10 20 110 70] /QuadPoints [0 0 500 500] /C [1 0 0] /BS << /W 4 >>",
         "1 0 0 RG\n0 0 0 0 k\n4 w\n12 22 96 46 re\nh\nS\n", "1 0 0 RG\n0 0 0 0 k\n4 w\n10 20 100 50 re\nh\nf*\n",
         "10 20 110 70"},
        // Bounding boxes in stored order; the second lies outside /Rect,
        // which grows to hold it.
        {"two quadrilaterals",
         "/Rect [10 20 110 70] /C [0 0 1] /IC [0 0 0] "
         "/QuadPoints [20 60 60 60 20 40 60 40 80 100 130 100 80 80 130 80]",
         "0 0 1 RG\n0 0 0 rg\n1 w\n20 40 40 20 re\nh\nS\n80 80 50 20 re\nh\nS\n",
         "0 0 1 RG\n0 0 0 rg\n1 w\n20 40 40 20 re\nh\nf*\n80 80 50 20 re\nh\nf*\n", "10 20 130 100"},
        // A turned quadrilateral is marked by its axis-aligned box.
        {"turned quadrilateral", "/Rect [0 0 100 100] /C [0] /IC [1] /QuadPoints [50 30 70 50 50 70 30 50]",
         "0 G\n1 g\n1 w\n30 30 40 40 re\nh\nS\n", "0 G\n1 g\n1 w\n30 30 40 40 re\nh\nf*\n", "0 0 100 100"},
        // No colours: both spaces are CMYK, the stroke black, the fill
        // white; five components are read as four.
        {"no colours", "/Rect [0 0 50 50]", "0 0 0 1 K\n0 0 0 0 k\n1 w\n0 0 50 50 re\nh\nS\n",
         "0 0 0 1 K\n0 0 0 0 k\n1 w\n0 0 50 50 re\nh\nf*\n", "0 0 50 50"},
        {"five components", "/Rect [0 0 50 50] /C [0.1 0.2 0.3 0.4 0.5] /IC [0 0 0 0 1]",
         "0.1 0.2 0.3 0.4 K\n0 0 0 0 k\n1 w\n0 0 50 50 re\nh\nS\n",
         "0.1 0.2 0.3 0.4 K\n0 0 0 0 k\n1 w\n0 0 50 50 re\nh\nf*\n", "0 0 50 50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype("Redact", c.entries);
        const RedactionLooks looks = RefreshLooks(doc);
        EXPECT_EQ(looks.normal, WithOpacity(c.normal));
        EXPECT_EQ(looks.overlay, WithOpacity(c.overlay));
        EXPECT_EQ(looks.rect, c.rect);
    }
}

TEST(RedactionAppearance, QuadrilateralsThatAreNotFiniteAreLeftOut) {
    PDFDoc doc = AnnotOfSubtype("Redact", "/Rect [0 0 100 100] /C [1 0 0] "
                                          "/QuadPoints [0 10 10 10 0 0 10 0 20 30 40 30 20 20 40 20]");
    SDF::Obj* quads = Entry(ObjOf(doc, 10), "QuadPoints");
    quads->GetAt(2)->SetNumber(kNaN);
    const RedactionLooks looks = RefreshLooks(doc);
    EXPECT_EQ(looks.normal, WithOpacity("1 0 0 RG\n0 0 0 0 k\n1 w\n20 20 20 10 re\nh\nS\n"));
    EXPECT_EQ(looks.rect, "0 0 100 100");
}

TEST(RedactionAppearance, OpacityTravelsInTheSharedState) {
    PDFDoc doc = AnnotOfSubtype("Redact", "/Rect [0 0 50 50] /C [1 0 0] /CA 0.5 /ca 0.25");
    Redaction annot(ObjOf(doc, 10));
    AppearanceRefreshOptions options;
    annot.RefreshAppearanceImpl(&options);
    for (SDF::Obj* look : {annot.GetAppearance(), Entry(annot.GetSDFObj(), "RO")}) {
        ASSERT_NE(look, nullptr);
        const bool mark = look == annot.GetAppearance();
        EXPECT_EQ(Content(look), WithOpacity("1 0 0 RG\n0 0 0 0 k\n1 w\n0 0 50 50 re\nh\n") + (mark ? "S\n" : "f*\n"));
        SDF::Obj* gs = look->FindObj(SDF::Name("Resources"));
        ASSERT_NE(gs, nullptr);
        gs = Entry(Entry(gs, "ExtGState"), "G0");
        ASSERT_NE(gs, nullptr);
        EXPECT_EQ(Entry(gs, "CA")->GetNumber(), 0.5);
        EXPECT_EQ(Entry(gs, "ca")->GetNumber(), 0.25);
    }
}

TEST(RedactionAppearance, RefreshWritesTheLooksAndKeepsTheFirstOverlay) {
    PDFDoc doc = AnnotOfSubtype("Redact", "/Rect [10 20 110 70] /C [1 0 0] /IC [0 0 1]");
    Redaction annot(ObjOf(doc, 10));
    AppearanceRefreshOptions options;
    annot.RefreshAppearanceImpl(&options);
    SDF::Obj* normal = annot.GetAppearance();
    SDF::Obj* overlay = Entry(annot.GetSDFObj(), "RO");
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(overlay->IsStream());
    EXPECT_NE(normal, overlay);
    EXPECT_EQ(annot.GetAppearance(Annot::e_rollover), overlay);
    EXPECT_EQ(annot.GetAppearance(Annot::e_down), overlay);
    for (SDF::Obj* look : {normal, overlay}) {
        EXPECT_STREQ(Entry(look, "Subtype")->GetName(), "Form");
        EXPECT_EQ(EntryNumbers(look, "BBox"), "10 20 110 70");
    }
    EXPECT_EQ(EntryNumbers(normal, "Matrix"), "absent");
    // The overlay is placed with its lower-left corner at the origin.
    EXPECT_EQ(EntryNumbers(overlay, "Matrix"), "1 0 0 1 -10 -20");

    // A second refresh rewrites the normal look from the new colour and
    // leaves the overlay alone.
    const std::string first_overlay = Content(overlay);
    SDF::Obj* colour = Entry(annot.GetSDFObj(), "C");
    colour->GetAt(0)->SetNumber(0);
    colour->GetAt(2)->SetNumber(1);
    options.SetRefreshTarget(annot.GetAppearance());
    annot.RefreshAppearanceImpl(&options);
    EXPECT_EQ(annot.GetAppearance(), normal);
    EXPECT_EQ(Content(normal), WithOpacity("0 0 1 RG\n0 0 1 rg\n1 w\n10 20 100 50 re\nh\nS\n"));
    EXPECT_EQ(Entry(annot.GetSDFObj(), "RO"), overlay);
    EXPECT_EQ(Content(overlay), first_overlay);
    EXPECT_EQ(annot.GetAppearance(Annot::e_rollover), overlay);
}

TEST(RedactionAppearance, AnOverlayThatIsNoStreamIsMadeAnew) {
    PDFDoc doc = AnnotOfSubtype("Redact", "/Rect [0 0 50 50] /RO 5");
    const RedactionLooks looks = RefreshLooks(doc);
    EXPECT_EQ(looks.overlay, WithOpacity("0 0 0 1 K\n0 0 0 0 k\n1 w\n0 0 50 50 re\nh\nf*\n"));
    EXPECT_EQ(Redaction(ObjOf(doc, 10)).GetAppearance(Annot::e_rollover), Entry(ObjOf(doc, 10), "RO"));
}

TEST(RedactionAppearance, TargetsGetOnlyTheMarkLook) {
    const std::string stream = "<< /Length LEN >>\nstream\n0 0 m\nendstream";
    const std::string entries = "/Rect [0 0 50 50] /QuadPoints [0 80 80 80 0 60 80 60]";
    for (const bool other_document : {false, true}) {
        SCOPED_TRACE(other_document ? "a stream of another document" : "a stream that is not the appearance");
        PDFDoc doc = PDF::testing::OpenObjects(
            {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
             {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
             {10, "<< /Type /Annot /Subtype /Redact " + entries + " >>"},
             {12, stream}});
        PDFDoc scratch = PDF::testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}, {12, stream}});
        SDF::Obj* target = ObjOf(other_document ? scratch : doc, 12);
        Redaction annot(ObjOf(doc, 10));
        AppearanceRefreshOptions options;
        options.SetRefreshTarget(target);
        annot.RefreshAppearanceImpl(&options);
        EXPECT_EQ(Content(target), WithOpacity("0 0 0 1 K\n0 0 0 0 k\n1 w\n0 60 80 20 re\nh\nS\n"));
        EXPECT_EQ(EntryNumbers(target, "BBox"), "0 0 80 80");
        // The grown rectangle: /Rect of the annotation's own document, the
        // "AnnotBBox" of a scratch stream, which leaves /Rect alone.
        EXPECT_EQ(EntryNumbers(annot.GetSDFObj(), "Rect"), other_document ? "0 0 50 50" : "0 0 80 80");
        EXPECT_EQ(EntryNumbers(target, "AnnotBBox"), other_document ? "0 0 80 80" : "absent");
        EXPECT_EQ(Entry(annot.GetSDFObj(), "RO"), nullptr);
        EXPECT_EQ(Entry(annot.GetSDFObj(), "AP"), nullptr);
    }
}

TEST(RedactionAppearance, InvalidHandle) {
    Redaction annot;
    AppearanceRefreshOptions options;
    EXPECT_NO_THROW(annot.RefreshAppearanceImpl(&options));
    EXPECT_THROW(annot.GenerateAppearance(options, true), Common::Exception);
}

TEST(RedactionAppearance, HugeAreasStaySmall) {
    PDFDoc doc = AnnotOfSubtype("Redact", "/Rect [0 0 1000000 1000000] /C [1 0 0] /BS << /W 1e30 >> "
                                          "/QuadPoints [0 1e300 1e300 1e300 0 0 1e300 0]");
    const RedactionLooks looks = RefreshLooks(doc);
    EXPECT_LT(looks.normal.size(), 1024u) << looks.normal;
    EXPECT_LT(looks.overlay.size(), 1024u) << looks.overlay;
}

TEST(RedactionAppearance, RepeatedOverlayTextDoubles) {
    const struct {
        const char* text;
        Rect rect;
        double size;
        int max_units;
        std::size_t expected_length;
    } cases[] = {
        // k = floor(2 x (4 x 100 / 10) x 20 / 10) = 160: 1, 3, ... 255.
        {"X", {0, 0, 100, 20}, 10, 1 << 16, 255},
        // k = 8: "AB" (2), "AB AB" (5), then 11 units.
        {"AB", {0, 0, 10, 10}, 10, 1 << 16, 11},
        // Long enough already.
        {"XXXXXXXXXX", {0, 0, 10, 10}, 10, 1 << 16, 10},
        // The cap: 511 fits in 1000, 1023 would not.
        {"X", {0, 0, 1e6, 1e6}, 1, 1000, 511},
        // Sizes that cannot be divided by, and empty text, change nothing.
        {"X", {0, 0, 100, 20}, 0, 1 << 16, 1},
        {"X", {0, 0, 100, 20}, -5, 1 << 16, 1},
        {"X", {0, 0, 100, 20}, kNaN, 1 << 16, 1},
        {"X", {0, kNaN, 100, 20}, 10, 1 << 16, 1},
        {"", {0, 0, 100, 20}, 10, 1 << 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " size " + std::to_string(c.size));
        UString text{StringRef(c.text)};
        GrowRepeatedOverlayText(text, c.rect, c.size, c.max_units);
        EXPECT_EQ(std::size_t(text.GetLength()), c.expected_length);
    }
    UString x{StringRef("X")};
    GrowRepeatedOverlayText(x, {0, 0, 100, 20}, 10, 1 << 16);
    std::string expected = "X";
    for (int i = 1; i < 128; ++i) expected += " X";
    EXPECT_EQ(x.ConvertToUtf8(), expected);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The colour of pixel (x, y) of the page drawn at 72 dpi: by pdftoppm or
// mutool, counted from the top left.
struct PagePixels {
    Filters::testing::Pnm image;
    std::vector<int> At(int x, int y) const {
        const std::size_t at = (std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3;
        if (image.channels != 3 || at + 2 >= image.pixels.size()) return {};
        return {static_cast<unsigned char>(image.pixels[at]), static_cast<unsigned char>(image.pixels[at + 1]),
                static_cast<unsigned char>(image.pixels[at + 2])};
    }
};

PagePixels DrawPage(const std::string& tool, const std::string& pdf, const std::string& stem, std::string& log) {
    support::CommandResult r;
    std::string out = stem + ".ppm";
    if (tool == "pdftoppm") {
        r = support::RunCommand({"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", "72", pdf, stem});
    } else {
        r = support::RunCommand({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, pdf, "1"});
    }
    log = r.output;
    if (!r.ran || r.status != 0) return {};
    return {Filters::testing::ReadPnm(ReadWholeFile(out))};
}

TEST(RedactionAppearance, SavedPageShowsTheOutlineAndTheOverlayFill) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir scratch("kzr-redaction");
    PDFDoc doc = AnnotOfSubtype("Redact", "/F 4 /Rect [50 50 150 100] /C [1 0 0] /IC [0 0 1] /BS << /W 4 >> "
                                          "/QuadPoints [60 95 140 95 60 55 140 55]");
    Redaction annot(ObjOf(doc, 10));
    AppearanceRefreshOptions options;
    annot.RefreshAppearanceImpl(&options);
    const std::string marked = scratch.File("marked.pdf");
    doc.GetSDFDoc()->Save(UString(StringRef(marked)), 0, nullptr, "%PDF-1.7");
    // The same page with the overlay shown as the normal appearance, as
    // after the redaction is applied.
    annot.SetAppearance(Entry(annot.GetSDFObj(), "RO"), Annot::e_normal);
    const std::string applied = scratch.File("applied.pdf");
    doc.GetSDFDoc()->Save(UString(StringRef(applied)), 0, nullptr, "%PDF-1.7");

    const std::vector<int> white = {255, 255, 255}, red = {255, 0, 0}, blue = {0, 0, 255};
    for (const std::string& pdf : {marked, applied}) {
        const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
        EXPECT_EQ(check.status, 0) << check.output;
    }
    for (const std::string tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        std::string log;
        const PagePixels outline = DrawPage(tool, marked, scratch.File(tool + "-marked"), log);
        ASSERT_EQ(outline.image.width, 200) << log;
        const PagePixels filled = DrawPage(tool, applied, scratch.File(tool + "-applied"), log);
        ASSERT_EQ(filled.image.width, 200) << log;
        // Page y 75 is row 125. The outline runs along x = 60 and x = 140,
        // 4 wide; inside and outside it the page stays white.
        EXPECT_EQ(outline.At(60, 125), red);
        EXPECT_EQ(outline.At(139, 125), red);
        EXPECT_EQ(outline.At(100, 125), white);
        EXPECT_EQ(outline.At(55, 125), white);
        // Page y 95 is row 105: the top edge.
        EXPECT_EQ(outline.At(100, 105), red);
        // The overlay fills the area and nothing around it.
        EXPECT_EQ(filled.At(100, 125), blue);
        EXPECT_EQ(filled.At(62, 107), blue);
        EXPECT_EQ(filled.At(55, 125), white);
        EXPECT_EQ(filled.At(100, 102), white);
    }
}

class RedactionOverlayTextTest : public PDF::testing::SubstEnvironment {};

// The forms the overlay draws, in name order: their /BBox and content.
std::vector<std::pair<std::string, std::string>> OverlayForms(SDF::Obj* overlay) {
    std::vector<std::pair<std::string, std::string>> forms;
    SDF::Obj* resources = Entry(overlay, "Resources");
    SDF::Obj* xobjects = resources ? Entry(resources, "XObject") : nullptr;
    if (!xobjects) return forms;
    for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) {
        forms.emplace_back(EntryNumbers(it->second, "BBox"), Content(it->second));
    }
    return forms;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Every resource the content names (Do, gs, Tf operands) is in the
// stream's resources; answers the first that is missing.
std::string MissingResource(SDF::Obj* stream) {
    const std::string content = Content(stream);
    SDF::Obj* resources = Entry(stream, "Resources");
    const struct {
        const char* op;
        const char* category;
    } uses[] = {{" Do\n", "XObject"}, {" gs\n", "ExtGState"}, {" Tf\n", "Font"}};
    for (const auto& use : uses) {
        for (std::size_t at = content.find(use.op); at != std::string::npos; at = content.find(use.op, at + 1)) {
            const std::size_t line = content.rfind('\n', at);
            const std::size_t start = line == std::string::npos ? 0 : line + 1;
            if (content[start] != '/') continue;
            const std::string name = content.substr(start + 1, content.find(' ', start) - start - 1);
            SDF::Obj* category = resources ? Entry(resources, use.category) : nullptr;
            if (!category || !Entry(category, name.c_str())) return std::string(use.category) + " " + name;
        }
    }
    return "";
}

const char kTwoAreas[] = "/QuadPoints [20 180 180 180 20 100 180 100 20 90 180 90 20 20 180 20] ";

TEST_F(RedactionOverlayTextTest, TextIsLaidOutInTheFirstAreaAfterTheFills) {
    PDFDoc doc = AnnotOfSubtype("Redact", std::string("/Rect [20 20 180 180] /C [0 0 1] /IC [0 0 0] ") + kTwoAreas +
                                              "/DA (/Helv 10 Tf 1 0 0 rg) /OverlayText (Removed)");
    const RedactionLooks looks = RefreshLooks(doc);
    // Both fills first, then one text block, in the DA's colour, placed
    // from the first area's corner inside the border.
    const std::size_t fills = looks.overlay.find("20 20 160 70 re\nh\nf*\n");
    ASSERT_NE(looks.overlay.find("20 100 160 80 re\nh\nf*\n"), std::string::npos) << looks.overlay;
    ASSERT_NE(fills, std::string::npos) << looks.overlay;
    EXPECT_LT(fills, looks.overlay.find("BT"));
    EXPECT_EQ(Count(looks.overlay, "BT\n"), 1u);
    EXPECT_NE(looks.overlay.find("1 0 0 1 21.5 103.5 cm"), std::string::npos) << looks.overlay;
    EXPECT_NE(looks.overlay.find("1 0 0 rg\n/F1"), std::string::npos) << looks.overlay;
    EXPECT_NE(looks.overlay.find("(\\0R\\0e\\0m\\0o\\0v\\0e\\0d) Tj"), std::string::npos) << looks.overlay;
    EXPECT_EQ(MissingResource(Entry(ObjOf(doc, 10), "RO")), "");
    // The mark look carries no text.
    EXPECT_EQ(looks.normal.find("BT"), std::string::npos);
}

TEST_F(RedactionOverlayTextTest, MissingOrBadDAGivesSizeTwelveInTheAnnotationColour) {
    // With /C blue, no /DA reads as a DA of size 12 in blue; a DA that
    // fails to parse likewise, whatever it set before failing.
    const std::string area = "/Rect [20 20 180 180] /C [0 0 1] /OverlayText (Removed) ";
    PDFDoc reference = AnnotOfSubtype("Redact", area + "/DA (/Helv 12 Tf 0 0 1 rg)");
    const std::string expected = RefreshLooks(reference).overlay;
    ASSERT_NE(expected.find("0 0 1 rg\n/F1"), std::string::npos) << expected;
    std::string junk;
    for (int i = 0; i < 350000; ++i) junk += "zz ";
    const std::string das[] = {
        "",
        // Fails part-way: what it set before failing is not taken.
        "/DA (1 0 0 rg /Helv 30 Tf 0 0 Tf)",
        // Operators it does not know are passed over, a megabyte of them.
        "/DA (foo 3 bar /Helv 12 Tf baz 0 0 1 rg)",
        "/DA (" + junk + "/Helv 12 Tf 0 0 1 rg)",
    };
    for (const std::string& da : das) {
        SCOPED_TRACE(da.substr(0, 40));
        PDFDoc doc = AnnotOfSubtype("Redact", area + da);
        EXPECT_EQ(RefreshLooks(doc).overlay, expected);
    }
}

TEST_F(RedactionOverlayTextTest, RepeatedTextFillsEveryAreaInAFormOfItsOwn) {
    const std::string entries = "/Rect [20 20 180 180] /DA (/Helv 10 Tf 1 0 0 rg) /OverlayText (X) "
                                "/QuadPoints [20 120 120 120 20 100 120 100 20 90 40 90 20 80 40 80] ";
    {
        PDFDoc doc = AnnotOfSubtype("Redact", entries + "/Repeat true");
        const RedactionLooks looks = RefreshLooks(doc);
        EXPECT_EQ(Count(looks.overlay, " Do\n"), 2u) << looks.overlay;
        EXPECT_EQ(looks.overlay.find("BT"), std::string::npos);
        const auto forms = OverlayForms(Entry(ObjOf(doc, 10), "RO"));
        ASSERT_EQ(forms.size(), 2u);
        SDF::Obj* overlay = Entry(ObjOf(doc, 10), "RO");
        EXPECT_EQ(MissingResource(overlay), "");
        SDF::Obj* xobjects = Entry(Entry(overlay, "Resources"), "XObject");
        for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) {
            EXPECT_EQ(MissingResource(it->second), "") << it->first->GetName();
        }
        EXPECT_EQ(forms[0].first, "20 100 120 120");
        EXPECT_EQ(forms[1].first, "20 80 40 90");
        // The second area is small, but the text keeps its growth from the
        // first: more than the one X fits in it.
        for (const auto& form : forms) EXPECT_GT(Count(form.second, "X"), 1u) << form.second;
    }
    // /Repeat false or not a Boolean: the text once, in the first area.
    for (const char* repeat : {"/Repeat false", "/Repeat 1"}) {
        SCOPED_TRACE(repeat);
        PDFDoc doc = AnnotOfSubtype("Redact", entries + repeat);
        const RedactionLooks looks = RefreshLooks(doc);
        EXPECT_EQ(Count(looks.overlay, " Do\n"), 0u);
        EXPECT_EQ(Count(looks.overlay, "(\\0X) Tj"), 1u) << looks.overlay;
    }
}

TEST_F(RedactionOverlayTextTest, RepeatedTextStopsAtItsTotal) {
    // At size 1 each 400 x 400 area asks for 2.5 million units: each gets
    // the most one area takes, 32767, until the total of 65536 is used up.
    PDFDoc doc = AnnotOfSubtype("Redact", "/Rect [0 0 400 400] /DA (/Helv 1 Tf) /OverlayText (X) /Repeat true "
                                          "/QuadPoints [0 400 400 400 0 0 400 0 0 400 400 400 0 0 400 0 "
                                          "0 400 400 400 0 0 400 0]");
    const RedactionLooks looks = RefreshLooks(doc);
    EXPECT_EQ(Count(looks.overlay, " Do\n"), 2u);
    EXPECT_EQ(Count(looks.overlay, "0 0 400 400 re\nh\nf*\n"), 3u);
}

TEST_F(RedactionOverlayTextTest, RepeatedTextOfAnUnusableSizeIsSetAtTwelve) {
    const std::string entries = "/Rect [20 20 180 180] /OverlayText (X) /Repeat true "
                                "/QuadPoints [20 120 120 120 20 100 120 100] ";
    PDFDoc reference = AnnotOfSubtype("Redact", entries + "/DA (/Helv 12 Tf)");
    RefreshLooks(reference);
    const auto expected = OverlayForms(Entry(ObjOf(reference, 10), "RO"));
    ASSERT_EQ(expected.size(), 1u);
    for (const char* size : {"0", "-1", "100000"}) {
        SCOPED_TRACE(size);
        PDFDoc doc = AnnotOfSubtype("Redact", entries + "/DA (/Helv " + size + " Tf)");
        RefreshLooks(doc);
        EXPECT_EQ(OverlayForms(Entry(ObjOf(doc, 10), "RO")), expected);
    }
}

TEST_F(RedactionOverlayTextTest, HugeAreaWithTextStaysSmall) {
    PDFDoc doc = AnnotOfSubtype("Redact", "/Rect [0 0 1000000 1000000] /IC [0 0 0] /DA (/Helv 12 Tf 1 g) "
                                          "/OverlayText (Removed)");
    const RedactionLooks looks = RefreshLooks(doc);
    EXPECT_NE(looks.overlay.find(" Tj\n"), std::string::npos) << looks.overlay;
    EXPECT_LT(looks.overlay.size(), 2048u) << looks.overlay;
}

// The text of page 1 as pdftotext reads it, runs of white space as one
// space.
std::string PageText(const std::string& pdf, const support::ScratchDir& scratch) {
    const std::string out = scratch.File("text.txt");
    const support::CommandResult r = support::RunCommand({"pdftotext", "-f", "1", "-l", "1", pdf, out});
    if (!r.ran || r.status != 0) return "pdftotext failed: " + r.output;
    std::string squeezed;
    for (char c : ReadWholeFile(out)) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\f' || c == '\t') {
            if (!squeezed.empty() && squeezed.back() != ' ') squeezed.push_back(' ');
        } else {
            squeezed.push_back(c);
        }
    }
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    return squeezed;
}

// Refreshes annotation 10 and saves the document with its overlay as the
// normal appearance: the page as it shows once the redaction is applied.
std::string SaveAppliedPage(PDFDoc& doc, const support::ScratchDir& scratch) {
    Redaction annot(ObjOf(doc, 10));
    AppearanceRefreshOptions options;
    annot.RefreshAppearanceImpl(&options);
    annot.SetAppearance(Entry(annot.GetSDFObj(), "RO"), Annot::e_normal);
    const std::string pdf = scratch.File("applied.pdf");
    doc.GetSDFDoc()->Save(UString(StringRef(pdf)), 0, nullptr, "%PDF-1.7");
    return pdf;
}

TEST_F(RedactionOverlayTextTest, SavedOverlayTextReadsBack) {
    for (const char* tool : {"qpdf", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir scratch("kzr-redaction-text");
    const std::string area = std::string("/F 4 /Rect [20 20 180 180] /C [0 0 1] /IC [1 1 1] ") + kTwoAreas;
    const struct {
        const char* name;
        std::string entries;
        const char* text;  // null: X and spaces only, more than one X
    } cases[] = {
        {"laid out once", area + "/DA (/Helv 10 Tf 1 0 0 rg) /OverlayText (Removed)", "Removed"},
        {"without /DA", area + "/OverlayText (Removed text)", "Removed text"},
        {"repeated", area + "/DA (/Helv 10 Tf 1 0 0 rg) /OverlayText (X) /Repeat true", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = AnnotOfSubtype("Redact", c.entries);
        const std::string pdf = SaveAppliedPage(doc, scratch);
        const support::CommandResult check = support::RunCommand({"qpdf", "--check", pdf});
        EXPECT_EQ(check.status, 0) << check.output;
        const std::string text = PageText(pdf, scratch);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        } else {
            EXPECT_GT(Count(text, "X"), 1u) << text;
            EXPECT_EQ(text.find_first_not_of("X "), std::string::npos) << text;
        }
    }
}

TEST_F(RedactionOverlayTextTest, QuaddingPlacesTheTextInTheArea) {
    for (const char* tool : {"pdftotext"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir scratch("kzr-redaction-q");
    // The first area is 20 to 180 wide; the text box keeps 1.5 x the
    // border width off each side: 21.5 to 178.5.
    const struct {
        int q;
        double x_min, x_max;  // where the word must start or end (NaN: free)
        double centre;
    } cases[] = {{0, 21.5, kNaN, kNaN}, {1, kNaN, kNaN, 100}, {2, kNaN, 178.5, kNaN}};
    for (const auto& c : cases) {
        SCOPED_TRACE("/Q " + std::to_string(c.q));
        PDFDoc doc = AnnotOfSubtype("Redact", std::string("/F 4 /Rect [20 20 180 180] /IC [1 1 1] ") + kTwoAreas +
                                                  "/DA (/Helv 10 Tf 0 g) /OverlayText (Removed) /Q " +
                                                  std::to_string(c.q));
        const std::string pdf = SaveAppliedPage(doc, scratch);
        const std::string out = scratch.File("words.html");
        const support::CommandResult r = support::RunCommand({"pdftotext", "-bbox", pdf, out});
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string html = ReadWholeFile(out);
        double x_min = kNaN, x_max = kNaN;
        const std::size_t word = html.find("<word xMin=\"");
        ASSERT_NE(word, std::string::npos) << html;
        ASSERT_EQ(std::sscanf(html.c_str() + word, "<word xMin=\"%lf\" yMin=\"%*f\" xMax=\"%lf\"", &x_min, &x_max), 2)
            << html;
        EXPECT_NE(html.find(">Removed</word>"), std::string::npos) << html;
        if (!std::isnan(c.x_min)) EXPECT_NEAR(x_min, c.x_min, 2) << x_max;
        if (!std::isnan(c.x_max)) EXPECT_NEAR(x_max, c.x_max, 2) << x_min;
        if (!std::isnan(c.centre)) EXPECT_NEAR((x_min + x_max) / 2, c.centre, 2) << x_min << " " << x_max;
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
