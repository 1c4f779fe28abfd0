// Vertical writing through the converter: Type0 fonts written with
// Identity-V, whose glyphs are drawn with their horizontal origin displaced
// from the pen by the position vector of /W2, or of /DW2 and half the width
// when /W2 has no entry, and moved up by a text rise. The glyph origins of
// the markup are checked against the positions mutool's trace reports for
// the PDF, and the glyphs as xpstopng and mutool draw them against
// pdftoppm's rendering of the PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/NorvanceResources.h"
#include "SDF/PdfFixture.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "PackageParts.h"
#include "PdfRender.h"
#include "XpsRenderCheck.h"

#include "../PDF/Content/ContentTestUtil.h"
#include "../PDF/Font/FontTestFont.h"
#include "Support/Missing.h"
#include "TextTestUtil.h"

namespace kzr::tesselink {
namespace {

using testing::Hex;
using testing::kSans;
using testing::ReadFile;
using testing::Tags;
using Environment = testing::TextEnvironment;

// The vertical metrics of each font, in the order of the columns: the
// defaults (DW2 [880 -1000], half of DW 600 across), widths of their own
// with another DW2, /W2 as one array per CID, and /W2 as a range. One form of
// /W2 per font: pdftoppm misreads an array that mixes the two.
const char* const kMetrics[] = {
    "",
    "/W [36 [400] 38 [900]] /DW2 [700 -1100]",
    "/W2 [36 [-1200 100 1000] 37 [-800 500 500 -800 500 500]]",
    "/W2 [36 38 -800 500 200]",
};

// Glyphs 36 to 39 of the sans are A to D, shown with two-byte codes.
const char* const kColumns[] = {
    "BT /V0 24 Tf 30 270 Td <0024002500260027> Tj ET",
    "BT /V1 24 Tf 75 270 Td <0024002500260027> Tj ET",
    "BT /V2 24 Tf 120 270 Td <0024002500260027> Tj ET",
    "BT /V3 24 Tf 165 270 Td <0024002500260027> Tj ET",
    // Character spacing goes down the column, horizontal scaling narrows the
    // glyphs but not their displacement.
    "BT /V0 24 Tf 4 Tc 60 Tz 210 270 Td <0024002500260027> Tj ET",
    // TJ numbers move the pen along the column.
    "BT /V1 24 Tf 255 270 Td [<0024> 400 <0025> -300 <00260027>] TJ ET",
    // A text rise moves the column up, as it moves horizontal text.
    "BT /V0 24 Tf 9 Ts 300 270 Td <0024002500260027> Tj ET",
};
constexpr double kColumnX[] = {30, 75, 120, 165, 210, 255, 300};

std::string VerticalDocument() {
    const std::string program = ReadFile(kSans);
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    std::string fonts, content;
    for (unsigned i = 0; i < std::size(kMetrics); ++i) {
        const unsigned font = 20 + 2 * i;
        fonts += "/V" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
        pdf.Obj(font, "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+DejaVuSans /Encoding /Identity-V "
                      "/DescendantFonts [" + std::to_string(font + 1) + " 0 R] >>");
        pdf.Obj(font + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+DejaVuSans /CIDSystemInfo "
                          "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 10 0 R "
                          "/DW 600 " + std::string(kMetrics[i]) + " /CIDToGIDMap /Identity >>");
    }
    for (const char* column : kColumns) content += std::string(column) + "\n";
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 345 300] /Resources << /Font << " + fonts +
                   ">> >> /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n" + content + "endstream");
    pdf.Obj(10, "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 /FontFile2 11 0 R >>");
    pdf.Obj(11, "<< /Length1 " + std::to_string(program.size()) + " /Filter /ASCIIHexDecode /Length LEN >>\nstream\n" +
                    Hex(program) + ">\nendstream");
    return pdf.Build("/Root 1 0 R");
}

std::string Attribute(const std::string& tag, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return tag.substr(from, tag.find('"', from) - from);
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
        fields.push_back(text.substr(from, at - from));
    fields.push_back(text.substr(from));
    return fields;
}

double Number(const std::string& text) { return text.empty() ? 0 : std::strtod(text.c_str(), nullptr); }

// Where a Glyphs element puts each glyph's origin, in the coordinates of the
// page canvas (PDF user space): the origin, plus the advances before the
// glyph and its offsets (a positive vOffset moves the glyph up, against the
// markup's y), all in hundredths of the em size, through the transform.
std::vector<std::pair<double, double>> GlyphOrigins(const std::string& tag) {
    const std::vector<std::string> m = Split(Attribute(tag, "RenderTransform"), ',');
    EXPECT_EQ(m.size(), 6u) << tag;
    if (m.size() != 6) return {};
    const double a = Number(m[0]), b = Number(m[1]), c = Number(m[2]), d = Number(m[3]), h = Number(m[4]),
                 v = Number(m[5]);
    const double em = Number(Attribute(tag, "FontRenderingEmSize"));
    double pen = Number(Attribute(tag, "OriginX"));
    const double y = Number(Attribute(tag, "OriginY"));
    std::vector<std::pair<double, double>> origins;
    for (std::string entry : Split(Attribute(tag, "Indices"), ';')) {
        if (!entry.empty() && entry[0] == '(') entry.erase(0, entry.find(')') + 1);
        std::vector<std::string> f = Split(entry, ',');
        f.resize(4);
        const double gx = pen + Number(f[2]) * em / 100, gy = y - Number(f[3]) * em / 100;
        origins.emplace_back(a * gx + c * gy + h, b * gx + d * gy + v);
        pen += Number(f[1]) * em / 100;
    }
    return origins;
}

// The ink boxes of a column of a render (pixels from x `from` to `to`),
// top to bottom: one per band of rows with ink, a glyph unless glyphs touch.
struct Box {
    int x0, y0, x1, y1;
};

std::vector<Box> InkBoxes(const xps::testing::Render& r, int from, int to) {
    std::vector<Box> boxes;
    bool open = false;
    for (int y = 0; y < r.height; ++y) {
        int x0 = r.width, x1 = -1;
        for (int x = std::max(from, 0); x < std::min(to, r.width); ++x) {
            const UInt8* p = &r.rgb[(static_cast<size_t>(y) * r.width + x) * 3];
            if (std::min({p[0], p[1], p[2]}) >= 128) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
        }
        if (x1 < 0) {
            open = false;
            continue;
        }
        if (!open) boxes.push_back({x0, y, x1, y});
        open = true;
        Box& box = boxes.back();
        box.x0 = std::min(box.x0, x0);
        box.x1 = std::max(box.x1, x1);
        box.y1 = y;
    }
    return boxes;
}

void Collect(const char* message, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(message); }

class VerticalTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ReadFile(kSans).empty()) KZR_SKIP_MISSING(std::string(kSans) + " (fonts-dejavu-core)");
        m_pdf = VerticalDocument();
        m_package = testing::ConvertInMemory(m_pdf, Collect, &m_messages);
        EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        m_glyphs = Tags(testing::PagePart(m_package, 1), "Glyphs");
    }
    Environment m_environment;
    std::string m_pdf, m_package;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_glyphs;
};

TEST_F(VerticalTextTest, GlyphOriginsAreWhereMutoolTracesThem) {
    const std::string trace = PDF::testing::MutoolTrace(m_pdf);
    if (trace.empty()) KZR_SKIP_MISSING("mutool");
    const std::vector<std::pair<double, double>> expected = PDF::testing::TraceGlyphs(trace);
    // One run per text element, and a TJ array is one element per string.
    ASSERT_EQ(m_glyphs.size(), std::size(kColumns) + 2);
    std::vector<std::pair<double, double>> origins;
    for (const std::string& tag : m_glyphs)
        for (const auto& o : GlyphOrigins(tag)) origins.push_back(o);
    ASSERT_EQ(origins.size(), expected.size()) << trace;
    for (size_t i = 0; i < origins.size(); ++i) {
        EXPECT_NEAR(origins[i].first, expected[i].first, 0.01) << "glyph " << i;
        EXPECT_NEAR(origins[i].second, expected[i].second, 0.01) << "glyph " << i;
    }
}

TEST_F(VerticalTextTest, GlyphBoxesLineUpWithPdftoppms) {
    if (!support::HaveTool("pdftoppm")) KZR_SKIP_MISSING("pdftoppm");
    support::ScratchDir dir;
    const std::string xps_path = dir.Write("vertical.xps", m_package);
    const xps::testing::Render reference =
        testing::RenderPdfPage(dir.Write("vertical.pdf", m_pdf), dir.File("reference"), 96);
    ASSERT_TRUE(reference.ran) << reference.log;
    for (xps::testing::Renderer renderer : {xps::testing::Renderer::e_xpstopng, xps::testing::Renderer::e_mutool}) {
        SCOPED_TRACE(xps::testing::RendererName(renderer));
        if (!xps::testing::HaveRenderer(renderer)) {
            ADD_FAILURE() << "SKIPPED check: " << xps::testing::RendererName(renderer) << " is not installed";
            continue;
        }
        const xps::testing::Render render = xps::testing::RenderPage(renderer, xps_path, 1, 96, dir.Path().string());
        ASSERT_TRUE(render.ran) << render.log;
        ASSERT_NEAR(render.width, reference.width, 1);
        ASSERT_NEAR(render.height, reference.height, 1);
        // Each column's glyphs, 22 points to either side of its pen.
        for (size_t i = 0; i < std::size(kColumnX); ++i) {
            SCOPED_TRACE(kColumns[i]);
            const int from = static_cast<int>((kColumnX[i] - 22) * 96 / 72);
            const int to = static_cast<int>((kColumnX[i] + 22) * 96 / 72);
            const std::vector<Box> ours = InkBoxes(render, from, to), theirs = InkBoxes(reference, from, to);
            ASSERT_EQ(ours.size(), theirs.size());
            ASSERT_GE(theirs.size(), 3u);
            for (size_t k = 0; k < ours.size(); ++k) {
                EXPECT_NEAR(ours[k].x0, theirs[k].x0, 1.5) << "box " << k;
                EXPECT_NEAR(ours[k].x1, theirs[k].x1, 1.5) << "box " << k;
                EXPECT_NEAR(ours[k].y0, theirs[k].y0, 1.5) << "box " << k;
                EXPECT_NEAR(ours[k].y1, theirs[k].y1, 1.5) << "box " << k;
            }
        }
    }
}

}  // namespace
}  // namespace kzr::tesselink
