// Free-text appearances and redaction overlay text through the rich-text
// hook: with the box layout
// behind it, the text reaches the appearance through the flow output, and
// an independent reader finds the same words in the same places as in the
// appearance the generator makes without the hook; every new stream pairs
// its q/Q and BT/ET and the saved file passes qpdf.
#include "PDF/Layout/BoxTextAppearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Options/JSONOptionsBase.h"
#include "Common/RichTextDefaults.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/RichTextLayoutHook.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/WriterTestUtil.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Dict.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

using PDF::testing::ObjOf;

// The fonts of the text need the font library and the standard font tables.
class BoxTextAppearanceTest : public PDF::testing::SubstEnvironment {
protected:
    void TearDown() override { Annots::SetRichTextLayoutHook(nullptr); }
};

struct BoxTextCase {
    const char* name;
    const char* entries;
};

// Each a free text of its own on a 400 x 400 page.
const BoxTextCase kBoxTextCases[] = {
    {"plain", "/Rect [20 300 220 380] /DA (/Helv 12 Tf 0 0 1 rg) /Contents (Hello box layout)"},
    {"centred", "/Rect [20 300 220 380] /Q 1 /DA (/Helv 10 Tf 0 g) /Contents (Centred words)"},
    {"right", "/Rect [20 300 220 380] /Q 2 /DA (/Helv 10 Tf 0 g) /Contents (Right aligned)"},
    {"wrapped", "/Rect [20 200 140 380] /DA (/Helv 11 Tf 0 g) /BS << /W 2 >> "
                "/Contents (A longer text that the box has to wrap over several lines of its width)"},
    {"lines", "/Rect [20 250 220 380] /DA (/Helv 9 Tf 1 0 0 rg) /Contents (first\\rsecond\\rthird)"},
    {"rotated", "/Rect [20 100 120 380] /Rotate 90 /DA (/Helv 12 Tf 0 g) /Contents (Turned text)"},
    {"styled", "/Rect [20 300 300 380] /DS (font: 14pt Helvetica; color: #008000) /Contents (Styled)"},
    {"accents", "/Rect [20 300 300 380] /DA (/Helv 12 Tf 0 g) /Contents <FEFF00C900E9002000FC0062006500720020>"},
    // Redactions: the overlay text of /RO, in one area and repeated.
    {"redaction", "/Subtype /Redact /Rect [20 300 220 380] /IC [1 1 0] /DA (/Helv 10 Tf 1 0 0 rg) "
                  "/OverlayText (Removed by request) /Q 1"},
    {"repeated", "/Subtype /Redact /Rect [20 200 380 380] /QuadPoints [20 380 200 380 20 300 200 300 "
                 "200 280 380 280 200 200 380 200] /DA (/Helv 9 Tf 0 g) /OverlayText (Gone) /Repeat true"},
};

// The words pdftotext finds on the page, each "text xMin yMin xMax yMax".
std::vector<std::string> BoxTextWords(const std::string& pdf) {
    const support::CommandResult r = support::RunCommand({"pdftotext", "-bbox", pdf, "-"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> words;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("<word ");
        if (at == std::string::npos) continue;
        words.push_back(line.substr(at));
    }
    return words;
}

// The numbers and the text of a word line.
struct BoxTextWord {
    double box[4] = {0, 0, 0, 0};
    std::string text;
};

BoxTextWord BoxTextParse(const std::string& line) {
    BoxTextWord w;
    const char* keys[] = {"xMin=\"", "yMin=\"", "xMax=\"", "yMax=\""};
    for (int i = 0; i < 4; ++i) {
        const auto at = line.find(keys[i]);
        if (at != std::string::npos) w.box[i] = std::stod(line.substr(at + 6));
    }
    const auto open = line.find('>');
    const auto close = line.rfind("</word>");
    if (open != std::string::npos && close != std::string::npos && close > open) {
        w.text = line.substr(open + 1, close - open - 1);
    }
    return w;
}

// The pixels of a binary PPM (P6, 255), empty when it is not one.
std::string BoxTextPixels(const std::string& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    if (magic != "P6" || depth != 255 || width <= 0 || height <= 0) return std::string();
    std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
    in.read(&pixels[0], static_cast<std::streamsize>(pixels.size()));
    return in ? pixels : std::string();
}

// The share of pixels where the two pages' renders differ by more than a
// quarter of the range in any channel.
double BoxTextDifference(const std::string& a, const std::string& b, const support::ScratchDir& dir) {
    std::vector<std::string> pixels;
    int width = 0, height = 0;
    for (const std::string& pdf : {a, b}) {
        const std::string stem = dir.File("render");
        const support::CommandResult r = support::RunCommand({"pdftoppm", "-r", "100", "-singlefile", pdf, stem});
        EXPECT_EQ(r.status, 0) << r.output;
        pixels.push_back(BoxTextPixels(stem + ".ppm", width, height));
    }
    if (pixels[0].empty() || pixels[0].size() != pixels[1].size()) return 1;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < pixels[0].size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (std::abs(static_cast<unsigned char>(pixels[0][i + k]) - static_cast<unsigned char>(pixels[1][i + k])) >
                64) {
                ++differ;
                break;
            }
        }
    }
    return static_cast<double>(differ) / (static_cast<double>(width) * height);
}

// How often each paired operator opens and closes in the content.
void BoxTextExpectBalanced(const std::string& content, const std::string& label) {
    int q = 0, bt = 0, bdc = 0;
    std::istringstream in(content);
    for (std::string token; in >> token;) {
        if (token == "q") ++q;
        if (token == "Q") --q;
        if (token == "BT") ++bt;
        if (token == "ET") --bt;
        if (token == "BDC" || token == "BMC") ++bdc;
        if (token == "EMC") --bdc;
        EXPECT_GE(q, 0) << label;
        EXPECT_GE(bt, 0) << label;
        EXPECT_GE(bdc, 0) << label;
        EXPECT_LE(bt, 1) << label;
    }
    EXPECT_EQ(q, 0) << label;
    EXPECT_EQ(bt, 0) << label;
    EXPECT_EQ(bdc, 0) << label;
}

// The free text refreshed and saved; the appearance's content through out.
std::string BoxTextRender(const BoxTextCase& c, bool hook, const support::ScratchDir& dir, std::string& content) {
    const bool redaction = std::string(c.entries).find("/Redact") != std::string::npos;
    // A redaction's overlay text is its /RO form, drawn here as the page's
    // content at the rectangle's corner so that the readers see it.
    const std::string rect = redaction ? std::string(c.entries).substr(std::string(c.entries).find("/Rect [") + 7) : "";
    PDFDoc doc = PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Contents 4 0 R" +
                 std::string(redaction ? "" : " /Annots [10 0 R]") + " >>"},
         {4, "<< /Length LEN >>\nstream\nq 1 0 0 1 " + rect.substr(0, rect.find(' ', rect.find(' ') + 1)) +
                 " cm /X0 Do Q\nendstream"},
         {10, std::string("<< /Type /Annot ") + (redaction ? "" : "/Subtype /FreeText ") + "/F 4 " + c.entries + " >>"}});
    if (hook) InstallBoxTextLayout();
    else Annots::SetRichTextLayoutHook(nullptr);
    JSONOptionsBase set;
    const AppearanceRefreshOptions options(&set);
    SDF::Obj* ap = nullptr;
    if (redaction) {
        Annots::Redaction annot(ObjOf(doc, 10));
        annot.RefreshAppearanceImpl(&options);
        ap = ObjOf(doc, 10)->FindObj(SDF::Name("RO"));
        SDF::Dict* xobjects = SDF::PutDict(*SDF::PutDict(*ObjOf(doc, 3), "Resources"), "XObject");
        if (ap) xobjects->Put(SDF::Name("X0"), ap);
    } else {
        Annots::FreeText annot(ObjOf(doc, 10));
        annot.RefreshAppearanceImpl(&options);
        ap = annot.GetAppearance();
    }
    content = ap ? PDF::testing::StreamText(ap) : std::string();
    const std::string pdf = dir.File(std::string(c.name) + (hook ? "-hook.pdf" : "-box.pdf"));
    doc.GetSDFDoc()->Save(UString::FromStdStringUtf8(pdf), 0, nullptr, "%PDF-1.7");
    return pdf;
}

TEST_F(BoxTextAppearanceTest, SameWordsInTheSamePlacesThroughTheFlowOutput) {
    for (const char* tool : {"qpdf", "pdftotext", "pdftoppm"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-box-text");

    for (const BoxTextCase& c : kBoxTextCases) {
        std::string before, after;
        const std::string old_pdf = BoxTextRender(c, false, dir, before);
        const std::string new_pdf = BoxTextRender(c, true, dir, after);
        EXPECT_EQ(SDF::test::QpdfCheck(new_pdf), "") << c.name;
        // Colour, opacity and glyphs as the box layout drew them.
        EXPECT_LE(BoxTextDifference(old_pdf, new_pdf, dir), 0.001) << c.name;
        BoxTextExpectBalanced(after, c.name);
        // The flow output sets the 16-unit text magnified 25 times.
        if (after.find("BT") != std::string::npos) EXPECT_NE(after.find(" 400 Tf"), std::string::npos) << after;
        const std::vector<std::string> old_words = BoxTextWords(old_pdf);
        const std::vector<std::string> new_words = BoxTextWords(new_pdf);
        ASSERT_FALSE(old_words.empty()) << c.name;
        ASSERT_EQ(new_words.size(), old_words.size()) << c.name << "\n" << after;
        for (std::size_t i = 0; i < old_words.size(); ++i) {
            const BoxTextWord a = BoxTextParse(old_words[i]);
            const BoxTextWord b = BoxTextParse(new_words[i]);
            SCOPED_TRACE(std::string(c.name) + "\n was " + old_words[i] + "\n now " + new_words[i]);
            EXPECT_EQ(b.text, a.text);
            // The same lines, words and baselines, within the layout
            // units' rounding.
            EXPECT_NEAR(b.box[0], a.box[0], 0.05);
            EXPECT_NEAR(b.box[1], a.box[1], 0.1);
            EXPECT_NEAR(b.box[2], a.box[2], 0.05);
            EXPECT_NEAR(b.box[3], a.box[3], 0.1);
        }
    }
}

TEST_F(BoxTextAppearanceTest, ProviderReadsTheDefaultsAndSetsNothingWithoutRoom) {
    struct AlignCase {
        Int32 quadding;
        const char* style;
        int alignment;
    };
    const AlignCase aligns[] = {{-1, "", 1}, {1, "", 3}, {2, "", 2}, {0, "text-align:center", 1},
                                {-1, "text-align:right", 2}, {-1, "text-align: center", 3}, {7, "", 1}};
    for (const AlignCase& a : aligns) {
        Common::RichTextDefaults d;
        d.m_quadding = a.quadding;
        d.m_default_style = a.style;
        EXPECT_EQ(BoxTextProvider(UString("x"), d).GetFirstParagraphAlignment(), a.alignment) << a.style;
    }

    PDFDoc doc = PDF::testing::OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
    struct RoomCase {
        const char* text;
        double size, width, height, answer;
    };
    const RoomCase rooms[] = {{"", 12, 100, 100, -1},    {"a", 0, 100, 100, -1},    {"a", 12, 0, 100, -1},
                              {"a", 12, 100, -5, -1},    {"a", 12, NAN, 100, -1},   {"a", 12, 100, INFINITY, -1},
                              {"a", NAN, 100, 100, -1},  {"a", 12, 100, 100, 12},   {"a b", 7.5, 3, 3, 7.5}};
    for (const RoomCase& r : rooms) {
        Common::RichTextDefaults d;
        d.m_font_size = r.size;
        ElementWriter writer;
        writer.Begin(*doc.GetSDFDoc());
        BoxTextProvider provider(UString(r.text), d);
        const double answer = provider.LayoutIntoAppearance(*doc.GetSDFDoc(), writer, r.width, r.height);
        SDF::Obj* stream = writer.End();
        if (std::isnan(r.answer)) continue;
        EXPECT_EQ(answer, r.answer) << r.text << " " << r.size << " " << r.width << " " << r.height;
        const std::string content = PDF::testing::StreamText(stream);
        BoxTextExpectBalanced(content, r.text);
        if (r.answer < 0) EXPECT_EQ(content.find("BT"), std::string::npos) << content;
    }
}

}  // namespace
}  // namespace kzr::PDF
