// The context's own hinter seen in the pixels: thin rectangles, hairlines
// and rectangle sets at fractional offsets drawn through PrepareFill and
// PrepareStroke, once hinted and once through the hinter that moves nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggRenderScanlinesSolid.h"
#include "PDF/Render/PDFAGG/AggScanlineP8.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace path_hinter_draw_test {

using kzr::Common::Matrix2D;
using namespace kzr::PDF;
using kzr::PDF::fill_testing::Black;
using kzr::PDF::fill_testing::FillPage;
using kzr::PDF::fill_testing::FillPath;
using kzr::PDF::fill_testing::FillPathElement;

// One shape, how to paint it, and the single line of pixels through it that is checked. With
// column true, at is an x and covered counts in y; otherwise at is a y and covered counts in x.
struct Case {
    const char* what;
    FillPath path;
    bool stroke;
    double line_width;
    bool even_odd;
    // The profile: along a column (true) or a row, at this position.
    bool column;
    int at;
    // The whole pixels the hinted shape covers on the profile, [lo, hi).
    std::vector<std::pair<int, int>> covered;
};

// Draws the shape with a fresh context, rasterizer and page, so neither a snapping decision nor a
// pixel carries over from an earlier case, and returns the 100 coverage values along the profile.
std::vector<int> Profile(const Case& c, bool hinted)
{
    PageRenderContext ctx(nullptr);
    ctx.m_page_rect = Rect(0, 0, 100, 100);
    ctx.m_thin_line_hinting = true;
    // The two runs differ in this line alone, so a difference between their profiles is the
    // hinter's doing. It has to come before the Prepare call, which is where the path gets hinted.
    if (!hinted) ctx.mp_hinter = nullptr;
    AggRasterizer ras;
    ras.ClipBox(0, 0, 100, 100);
    FillPathElement el(c.path);
    el.m_winding = !c.even_odd;
    el.m_fill = !c.stroke;
    el.m_stroke = c.stroke;
    el.m_gs.SetLineWidth(c.line_width);
    if (c.stroke)
        ctx.PrepareStroke(el, ras, true, true, nullptr, 1.0);
    else
        ctx.PrepareFill(el, ras, true);
    FillPage page(100, 100);
    AggScanlineP8 sl;
    // The rasterizer must hold the outline by now; this sweep turns it into coverage on the page,
    // which is read back below.
    AggRenderScanlinesAASolid(ras, sl, page.ren, Black());
    std::vector<int> p(100);
    for (int i = 0; i < 100; ++i) p[i] = c.column ? page.Coverage(c.at, i) : page.Coverage(i, c.at);
    return p;
}

// The non-zero pixels of a profile as runs "first-last:coverage".
std::string Stretch(const std::vector<int>& p)
{
    // A run ends where the value changes, a run of one pixel prints no last index, and zeros are
    // skipped: {0, 255, 255, 128} gives "1-2:255 3:128".
    std::string s;
    for (size_t i = 0; i < p.size();) {
        size_t j = i;
        while (j + 1 < p.size() && p[j + 1] == p[i]) ++j;
        if (p[i]) {
            s += s.empty() ? "" : " ";
            s += std::to_string(i) + (j > i ? "-" + std::to_string(j) : "") + ":" + std::to_string(p[i]);
        }
        i = j + 1;
    }
    return s.empty() ? "-" : s;
}

TEST(HintedDrawing, EdgesOnPixelBoundaries)
{
    // Re takes x, y, width and height. The first bar spans y 10.3 to 10.7, so drawn plainly it
    // covers about 0.4 of row 10, while hinted it fills the row. A stroke is given by its centre
    // line: 2 wide at x 50.4, it covers columns 49 and 50 once the centre sits on 50.
    const Case cases[] = {
        {"fill bar 50 x 0.4 at y 10.3", FillPath().Re(20.25, 10.3, 50, 0.4), false, 1, false, true, 40, {{10, 11}}},
        {"same bar along its length", FillPath().Re(20.25, 10.3, 50, 0.4), false, 1, false, false, 10, {{20, 70}}},
        {"fill bar 0.6 x 40 at x 30.7", FillPath().Re(30.7, 20.2, 0.6, 40), false, 1, false, false, 40, {{31, 32}}},
        {"fill bar 1.3 x 40 at x 60.45", FillPath().Re(60.45, 20.2, 1.3, 40), false, 1, false, false, 40,
         {{60, 62}}},
        {"fill rectangle 30.3 x 20.6", FillPath().Re(10.6, 40.45, 30.3, 20.6), false, 1, false, true, 25, {{40, 61}}},
        {"even-odd set of three bars, across", FillPath().Re(5.3, 70.35, 25, 0.5).Re(35.3, 70.35, 25, 0.5).Re(65.3, 70.35, 25, 0.5),
         false, 1, true, false, 70, {{5, 30}, {35, 60}, {65, 90}}},
        {"even-odd set of three bars, down", FillPath().Re(5.3, 70.35, 25, 0.5).Re(35.3, 70.35, 25, 0.5).Re(65.3, 70.35, 25, 0.5),
         false, 1, true, true, 40, {{70, 71}}},
        {"non-zero set of two touching bars", FillPath().Re(10.4, 30.6, 40.2, 0.7).Re(50.6, 30.6, 40.2, 0.7), false, 1,
         false, false, 30, {{11, 91}}},
        {"hairline stroke at y 80.3", FillPath().M(10.2, 80.3).L(90.7, 80.3), true, 0, false, true, 50, {{80, 81}}},
        {"hairline stroke at x 70.8", FillPath().M(70.8, 5.2).L(70.8, 60.7), true, 0, false, false, 30, {{70, 71}}},
        {"stroke 1 wide at y 20.4", FillPath().M(10.2, 20.4).L(90.7, 20.4), true, 1, false, true, 50, {{20, 21}}},
        {"stroke 2 wide at x 50.4", FillPath().M(50.4, 5).L(50.4, 60), true, 2, false, false, 30, {{49, 51}}},
    };
    std::printf("%-36s | %-26s | %s\n", "case", "hinted (pixels:coverage)", "unhinted");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> hinted = Profile(c, true);
        const std::vector<int> plain = Profile(c, false);
        std::printf("%-36s | %-26s | %s\n", c.what, Stretch(hinted).c_str(), Stretch(plain).c_str());
        // Pixels outside the covered runs must be exactly 0, so a hinted edge that spills a faint
        // value into its neighbour fails just as a missing pixel does.
        std::vector<int> expected(100, 0);
        for (const auto& r : c.covered)
            for (int i = r.first; i < r.second; ++i) expected[i] = 255;
        EXPECT_EQ(hinted, expected) << Stretch(hinted);
        // Without the hinter the same shape leaves partial pixels.
        bool partial = false;
        // A shape that is crisp without help would show nothing about the hinter, so one value
        // strictly between 0 and 255 is required. A new case placed on whole pixels fails here.
        for (int v : plain) partial = partial || (v > 0 && v < 255);
        EXPECT_TRUE(partial) << Stretch(plain);
    }
}

}  // namespace path_hinter_draw_test
