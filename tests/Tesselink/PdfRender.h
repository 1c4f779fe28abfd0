#pragma once
// pdftoppm's render of a PDF page, the reference XPS renders are compared
// with, and the comparison.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "XPS/XpsRenderCheck.h"

namespace kzr::tesselink::testing {

// Page 1 at dpi, through a binary PPM written beside prefix; ran is false
// when pdftoppm fails or writes something unreadable.
inline xps::testing::Render RenderPdfPage(const std::string& pdf, const std::string& prefix, double dpi) {
    xps::testing::Render out;
    const support::CommandResult result = support::RunCommand(
        {"pdftoppm", "-f", "1", "-l", "1", "-singlefile", "-r", std::to_string(int(dpi)), pdf, prefix});
    out.log = result.output;
    if (!result.ran || result.status != 0) return out;
    const std::string ppm = support::ReadFile(prefix + ".ppm");
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255 || w <= 0 || h <= 0)
        return out;
    const size_t start = static_cast<size_t>(used) + 1;
    if (ppm.size() < start + size_t(w) * size_t(h) * 3) return out;
    out.width = w;
    out.height = h;
    out.dpi = dpi;
    out.rgb.assign(ppm.begin() + static_cast<long>(start), ppm.begin() + static_cast<long>(start + size_t(w) * h * 3));
    out.ran = true;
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

}  // namespace kzr::tesselink::testing
