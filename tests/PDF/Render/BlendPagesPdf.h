#pragma once
// A PDF of one page per blend mode, transparency-group kind and group colour
// space: over a backdrop of overlapping opaque and half-transparent
// rectangles, a group form whose three overlapping rectangles are painted
// in that blend mode at 80 % alpha, the form itself drawn in the same mode.
// Every edge lies on a whole point, so at 72 dpi no pixel is partly
// covered and the renders differ only in how they composite.
#include <string>
#include <vector>

#include "SDF/PdfFixture.h"

namespace kzr::PDF::testing {

inline const std::vector<std::string>& BlendModeNames() {
    static const std::vector<std::string> names = {
        "Normal",   "Multiply",   "Screen",     "Overlay",   "Darken",    "Lighten",
        "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
        "Hue",      "Saturation", "Color",      "Luminosity"};
    return names;
}

// The first twelve modes blend each channel on its own.
inline bool IsSeparableBlendMode(const std::string& mode) {
    return mode != "Hue" && mode != "Saturation" && mode != "Color" && mode != "Luminosity";
}

struct BlendPage {
    std::string mode;
    bool isolated = false;
    bool knockout = false;
    bool cmyk = false;  // group colour space DeviceCMYK, else DeviceRGB

    std::string Label() const {
        return mode + (isolated ? (knockout ? " isolated+knockout" : " isolated") : (knockout ? " knockout" : " plain")) +
               (cmyk ? " CMYK" : " RGB");
    }
};

// Every mode, in BlendModeNames order; per mode the kinds neither,
// isolated, knockout, both; per kind RGB then CMYK.
inline std::vector<BlendPage> BlendPages() {
    std::vector<BlendPage> out;
    for (const std::string& mode : BlendModeNames()) {
        for (int kind = 0; kind < 4; ++kind) {
            for (int cmyk = 0; cmyk < 2; ++cmyk) out.push_back({mode, (kind & 1) != 0, (kind & 2) != 0, cmyk != 0});
        }
    }
    return out;
}

constexpr int kBlendPageSide = 100;  // points

// The file: pages in BlendPages order, kBlendPageSide points square.
inline std::string BlendPagesPdf() {
    const std::vector<BlendPage> pages = BlendPages();
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const unsigned first = 10;  // page k: objects first + 4k .. first + 4k + 3
    for (size_t k = 0; k < pages.size(); ++k) kids += std::to_string(first + 4 * k) + " 0 R ";
    pdf.Obj(2, "<< /Type /Pages /Count " + std::to_string(pages.size()) + " /Kids [" + kids + "] >>");
    // The backdrop: opaque red, green, yellow and grey, a half-transparent
    // blue across them, white left between.
    const std::string backdrop =
        "1 0.2 0.1 rg 5 5 50 90 re f 0.1 0.8 0.3 rg 45 5 50 45 re f 1 0.9 0 rg 70 60 25 35 re f "
        "0.5 g 5 80 30 15 re f /Half gs 0.2 0.3 0.9 rg 30 35 60 40 re f ";
    const std::string side = std::to_string(kBlendPageSide);
    for (size_t k = 0; k < pages.size(); ++k) {
        const BlendPage& p = pages[k];
        const unsigned page = first + 4 * unsigned(k);
        const std::string content = backdrop + "/Mode gs /G Do";
        // Magenta, cyan and orange, overlapping each other and the backdrop.
        const std::string shapes =
            p.cmyk ? "/Mode80 gs 0.1 0.9 0 0 k 15 15 50 50 re f 0.9 0.2 0.1 0 k 40 30 50 50 re f "
                     "0 0.4 0.8 0.05 k 20 70 70 20 re f"
                   : "/Mode80 gs 0.9 0.1 0.8 rg 15 15 50 50 re f 0 0.7 0.9 rg 40 30 50 50 re f "
                     "0.95 0.6 0.2 rg 20 70 70 20 re f";
        const std::string gstates = "/ExtGState << /Half << /ca 0.6 >> /Mode << /BM /" + p.mode + " >> /Mode80 << /BM /" +
                                    p.mode + " /ca 0.8 >> >>";
        pdf.Obj(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side + "] /Resources << " +
                          gstates + " /XObject << /G " + std::to_string(page + 2) + " 0 R >> >> /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        pdf.Obj(page + 1, "<< /Length LEN >>\nstream\n" + content + "\nendstream");
        pdf.Obj(page + 2, "<< /Type /XObject /Subtype /Form /BBox [0 0 " + side + " " + side +
                              "] /Group << /S /Transparency /CS /" + (p.cmyk ? "DeviceCMYK" : "DeviceRGB") + " /I " +
                              (p.isolated ? "true" : "false") + " /K " + (p.knockout ? "true" : "false") +
                              " >> /Resources << " + gstates + " >> /Length LEN >>\nstream\n" + shapes +
                              "\nendstream");
    }
    return pdf.Build("/Root 1 0 R");
}

}  // namespace kzr::PDF::testing
