#pragma once
// pdftoppm's render of a PDF page, the reference XPS renders are compared
// with, the comparison, and the steps corpus render checks share.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Tesselink/ConvertHarness.h"
#include "Tesselink/PackageParts.h"
#include "XPS/XpsRenderCheck.h"

namespace kzr::tesselink::testing {

// Page 1 at dpi, through a binary PPM written beside prefix; ran is false
// when pdftoppm fails or writes something unreadable. pdftoppm draws the
// media box unless told otherwise; crop_box asks for the crop box, the
// area the converter makes the page of.
inline xps::testing::Render RenderPdfPage(const std::string& pdf, const std::string& prefix, double dpi,
                                          bool crop_box = false) {
    xps::testing::Render out;
    std::vector<std::string> args{"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", std::to_string(int(dpi))};
    if (crop_box) args.push_back("-cropbox");
    args.push_back(pdf);
    args.push_back(prefix);
    const support::CommandResult result = support::RunCommand(args);
    out.log = result.output;
    if (!result.ran || result.status != 0) return out;
    if (ReadPpm(prefix + ".ppm", out)) out.dpi = dpi;
    return out;
}

// The ink similarity of the fidelity tool, without its blur: a pixel is bad
// when no pixel within the radius of the other render is within the
// threshold of its colour; ink is what is darker than white by the
// threshold in either render; 100 x (1 - bad / ink).
inline double Similarity(const xps::testing::Render& a, const xps::testing::Render& b) {
    constexpr int kThreshold = 48, kRadius = 2;
    const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
    const auto px = [](const xps::testing::Render& r, int x, int y) { return &r.rgb[(size_t(y) * r.width + x) * 3]; };
    const auto ink = [&](const UInt8* p) { return std::min({p[0], p[1], p[2]}) < 255 - kThreshold; };
    const auto near = [&](const xps::testing::Render& other, int x, int y, const UInt8* p) {
        for (int dy = -kRadius; dy <= kRadius; ++dy)
            for (int dx = -kRadius; dx <= kRadius; ++dx) {
                const int xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                const UInt8* q = px(other, xx, yy);
                if (std::abs(p[0] - q[0]) <= kThreshold && std::abs(p[1] - q[1]) <= kThreshold &&
                    std::abs(p[2] - q[2]) <= kThreshold)
                    return true;
            }
        return false;
    };
    long inked = 0, bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const UInt8* pa = px(a, x, y);
            const UInt8* pb = px(b, x, y);
            if (!ink(pa) && !ink(pb)) continue;
            ++inked;
            if (!near(b, x, y, pa) || !near(a, x, y, pb)) ++bad;
        }
    return inked == 0 ? 100 : 100.0 * (1.0 - double(bad) / double(inked));
}

// Converts every page of the PDF file into the folder and prints what the
// converter reported, under the label.
inline Converted ConvertFile(const std::string& pdf, const support::ScratchDir& scratch, const std::string& label,
                             ConvertModes modes = {}) {
    Converted converted;
    {
        PDF::PDFDoc doc(UString(pdf.c_str()));
        converted = ConvertDocument(doc, scratch, modes);
    }
    for (const std::string& error : converted.errors) std::printf("%s: %s\n", label.c_str(), error.c_str());
    return converted;
}

// Page 1 of the package rendered by the reader and compared with the
// reference; the similarity is printed with the label and the note, and is
// 0 when the reader made nothing. With check, a failing reader, a log with
// errors or a size apart from the reference's fails the test.
inline double CompareWithReader(xps::testing::Renderer renderer, const Converted& converted,
                                const xps::testing::Render& reference, double dpi, const std::string& folder,
                                const std::string& label, const char* note, bool check) {
    SCOPED_TRACE(xps::testing::RendererName(renderer));
    const xps::testing::Render render = xps::testing::RenderPage(renderer, converted.package_path, 1, dpi, folder);
    const double similarity = render.ran ? Similarity(render, reference) : 0;
    std::printf("%-40s %-11s %6.1f%s%s\n", label.c_str(), xps::testing::RendererName(renderer), similarity,
                note ? "  known: " : "", note ? note : "");
    if (!check) return similarity;
    EXPECT_TRUE(render.ran) << render.log;
    if (!render.ran) return 0;
    EXPECT_TRUE(xps::testing::CleanLog(render.log)) << render.log;
    EXPECT_LE(std::abs(render.width - reference.width), 1);
    EXPECT_LE(std::abs(render.height - reference.height), 1);
    return similarity;
}

}  // namespace kzr::tesselink::testing
