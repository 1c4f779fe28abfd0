// Annotations moved and resized through their kinds, saved, checked with
// qpdf and rendered with pdftoppm beside the same annotation written by hand
// at its new place. Neither file has appearance streams, so the renderer
// draws from the entries: a point left behind shows as differing pixels.
// Prints a table: kind, change, qpdf --check, pixels differing, pixels
// inked in each, and the polygon's vertex path as its appearance reads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/UString.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/ShapePaths.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// A page of 400 x 400 with the one annotation, object 10.
std::map<unsigned, std::string> RenderCaseObjects(const std::string& subtype, const std::string& entries) {
    return {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
            {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [10 0 R] >>"},
            {10, "<< /Type /Annot /Subtype /" + subtype + " /F 4 " + entries + " >>"}};
}

// Renders at 72 dpi into prefix.ppm; false when pdftoppm fails.
bool RenderCasePage(const std::string& pdf, const std::string& prefix, std::string& log) {
    const support::CommandResult r =
        support::RunCommand({"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", "72", pdf, prefix});
    log = r.output;
    return r.ran && r.status == 0;
}

// Pixels of a and b whose channels differ by more than 32, and the pixels
// of each that are not near white: "differing ink_a ink_b", or a message.
constexpr char kRenderCompareScript[] = R"(import sys
from PIL import Image, ImageChops
a = Image.open(sys.argv[1]).convert('RGB')
b = Image.open(sys.argv[2]).convert('RGB')
if a.size != b.size:
    print('sizes differ', a.size, b.size)
    sys.exit(1)
r, g, bl = ImageChops.difference(a, b).split()
diff = ImageChops.lighter(ImageChops.lighter(r, g), bl)
def ink(im):
    return sum(1 for p in im.getdata() if min(p) < 223)
print(sum(1 for v in diff.getdata() if v > 32), ink(a), ink(b))
)";

std::string PointsText(const PointList& points) {
    std::ostringstream out;
    for (std::size_t i = 0; i < points.size(); ++i) out << (i ? " " : "") << points[i].x << " " << points[i].y;
    return out.str();
}

TEST(RectChangeRenderTest, MovedAnnotationsDrawAsWrittenAtTheirNewPlace) {
    for (const char* tool : {"qpdf", "pdftoppm"}) KZR_REQUIRE_TOOL(tool);
    const std::string python = support::Python();
    if (support::RunCommand({python, "-c", "import PIL"}, support::ErrorOutput::e_discard).status != 0) {
        KZR_SKIP_MISSING("python3-pil");
    }
    struct Case {
        const char* kind;
        const char* change;
        const char* subtype;
        std::string before;  // entries at the old place
        Rect to;
        std::string expected;  // the same annotation written at the new place
        const char* polygon_path = nullptr;  // the closed vertex path after the change
    };
    const std::string style = "/C [1 0 0] /IC [0 0 1] ";
    const std::vector<Case> cases = {
        {"Square with /RD", "resized x2", "Square", style + "/BS << /W 2 >> /Rect [50 50 150 150] /RD [10 10 10 10]",
         {100, 100, 300, 300}, style + "/BS << /W 2 >> /Rect [100 100 300 300] /RD [20 20 20 20]"},
        {"Text", "moved", "Text", "/C [1 1 0] /Rect [50 50 70 70]", {200, 220, 220, 240},
         "/C [1 1 0] /Rect [200 220 220 240]"},
        {"Line", "resized x2, y moved", "Line", "/C [0 0 1] /BS << /W 3 >> /Rect [40 40 160 160] /L [50 50 150 150]",
         {100, 100, 340, 220}, "/C [0 0 1] /BS << /W 3 >> /Rect [100 100 340 220] /L [120 110 320 210]"},
        {"PolyLine with border", "resized x1, y2", "PolyLine",
         "/C [0 0.5 0] /BS << /W 2 >> /Rect [49 49 151 151] /Vertices [60 60 140 60 100 140]", {199, 99, 301, 301},
         "/C [0 0.5 0] /BS << /W 2 >> /Rect [199 99 301 301] /Vertices [210 120 290 120 250 280]"},
        {"Polygon with border", "resized x1, y2", "Polygon",
         style + "/BS << /W 4 >> /Rect [48 48 152 152] /Vertices [60 60 140 60 100 140]", {198, 98, 302, 302},
         style + "/BS << /W 4 >> /Rect [198 98 302 302] /Vertices [210 120 290 120 250 280]",
         "210 120 290 120 250 280 210 120"},
        {"Ink with border", "resized x2, y1", "Ink",
         "/C [1 0 0] /BS << /W 2 >> /Rect [49 49 151 151] /InkList [[60 60 100 140 140 60]]", {99, 149, 301, 251},
         "/C [1 0 0] /BS << /W 2 >> /Rect [99 149 301 251] /InkList [[120 160 200 240 280 160]]"},
        {"FreeText without /CL", "resized x2", "FreeText",
         "/C [1 1 1] /BS << /W 1 >> /DA (0 0 1 rg /Helv 12 Tf) /Contents (Moved) /Rect [50 50 150 100] /RD [5 5 5 5]",
         {100, 200, 300, 300},
         "/C [1 1 1] /BS << /W 1 >> /DA (0 0 1 rg /Helv 12 Tf) /Contents (Moved) /Rect [100 200 300 300] "
         "/RD [10 10 10 10]"},
        {"FreeText with /CL", "moved", "FreeText",
         "/C [1 1 1] /BS << /W 2 >> /DA (0 0 1 rg /Helv 12 Tf) /Contents (Callout) /IT /FreeTextCallout "
         "/Rect [39 39 161 161] /RD [60 60 0 0] /CL [50 50 80 80 100 100]",
         {139, 189, 261, 311},
         "/C [1 1 1] /BS << /W 2 >> /DA (0 0 1 rg /Helv 12 Tf) /Contents (Callout) /IT /FreeTextCallout "
         "/Rect [139 189 261 311] /RD [60 60 0 0] /CL [150 200 180 230 200 250]"},
        {"Highlight", "resized x2", "Highlight", "/C [1 1 0] /Rect [50 50 150 70] /QuadPoints [50 70 150 70 50 50 150 50]",
         {50, 100, 250, 120}, "/C [1 1 0] /Rect [49.4 100 250.6 120] /QuadPoints [50 120 250 120 50 100 250 100]"},
        {"Link with /QuadPoints", "resized x2", "Link",
         "/C [0 0 1] /Border [0 0 2] /Rect [49 49 151 71] /QuadPoints [50 70 150 70 50 50 150 50]",
         {99, 99, 301, 141}, "/C [0 0 1] /Border [0 0 2] /Rect [99 99 301 141] /QuadPoints [100 140 300 140 100 100 300 100]"},
        {"Link without /QuadPoints", "resized x2", "Link", "/C [0 0 1] /Border [0 0 2] /Rect [50 50 150 70]",
         {100, 100, 300, 140}, "/C [0 0 1] /Border [0 0 2] /Rect [100 100 300 140]"},
    };
    support::ScratchDir scratch("kzr-rect-change");
    std::printf("%-24s %-20s %-12s %9s %9s %9s  %s\n", "kind", "change", "qpdf --check", "differing", "ink moved",
                "ink hand", "vertex path");
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.kind);
        const std::string stem = scratch.File("case" + std::to_string(n));
        PDFDoc doc = PDF::testing::OpenObjects(RenderCaseObjects(c.subtype, c.before));
        SDF::Obj* dict = ObjOf(doc, 10);
        const AnnotObjectPtr kind = CreateAnnotObject(Annot(dict).GetType(), dict);
        kind->ChangeRectImpl(c.to);
        // The closed vertex path the polygon's appearance is drawn from.
        const std::string path = c.polygon_path ? PointsText(GetPolygonVertices(*kind)) : "";
        if (c.polygon_path) EXPECT_EQ(path, c.polygon_path);
        const std::string moved = stem + "-moved.pdf";
        doc.GetSDFDoc()->Save(UString(StringRef(moved)), 0, nullptr, "%PDF-1.7");
        const std::string hand = scratch.Write("case" + std::to_string(n) + "-hand.pdf",
                                               PDF::testing::ObjectsFile(RenderCaseObjects(c.subtype, c.expected)));
        const support::CommandResult check = support::RunCommand({"qpdf", "--check", moved});
        EXPECT_EQ(check.status, 0) << check.output;
        std::string log;
        ASSERT_TRUE(RenderCasePage(moved, stem + "-moved", log)) << log;
        ASSERT_TRUE(RenderCasePage(hand, stem + "-hand", log)) << log;
        const support::CommandResult cmp =
            support::RunCommand({python, "-c", kRenderCompareScript, stem + "-moved.ppm", stem + "-hand.ppm"});
        ASSERT_EQ(cmp.status, 0) << cmp.output;
        long differing = -1, ink_moved = -1, ink_hand = -1;
        ASSERT_EQ(std::sscanf(cmp.output.c_str(), "%ld %ld %ld", &differing, &ink_moved, &ink_hand), 3) << cmp.output;
        std::printf("%-24s %-20s %-12s %9ld %9ld %9ld  %s\n", c.kind, c.change, check.status == 0 ? "ok" : "FAILED",
                    differing, ink_moved, ink_hand, path.c_str());
        // Numbers written with other digits may move an edge pixel's
        // anti-aliasing, never a stroke.
        EXPECT_LE(differing, 4);
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
