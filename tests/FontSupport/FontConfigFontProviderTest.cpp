#include "FontSupport/FontConfigFontProvider.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontRequest.h"
#include "Support/Command.h"

namespace kzr::PDF {
namespace {

struct Probe {
    const char* family;
    UInt16 style;
    UInt32 kind;
    UInt32 options;
    const char* fc_pattern;
};

TEST(FontConfigProbe, Print) {
    ASSERT_TRUE(StartFontConfigSetup(UString(), {UString("/usr/share/fonts/")}));
    ASSERT_TRUE(WaitForFontConfig());
    const Probe probes[] = {
        {"Arial", 0, 0, 1, "Arial"},
        {"Helvetica", StyleBits::kBold, 0, 1, "Helvetica:bold"},
        {"Times New Roman", StyleBits::kItalic | StyleBits::kSerif, 0, 1, "Times New Roman:italic"},
        {"Courier", StyleBits::kFixedPitch, 0, 1, "Courier"},
        {"Courier New", StyleBits::kFixedPitch | StyleBits::kBold, 0, 1, "Courier New:bold"},
        {"SimSun", 0, 13, 1, "SimSun:lang=zh-cn"},
        {"MS Mincho", 0, 24, 1, "MS Mincho:lang=ja"},
        {"WenQuanYi Micro Hei", 0, 0, 1, "WenQuanYi Micro Hei"},
        {"NoSuchFamilyXyz", 0, 0, 1, "NoSuchFamilyXyz"},
        {"NoSuchFamilyXyz", 0, 0, 0, "NoSuchFamilyXyz"},
        {"Symbol", 0, 0, 1, "Symbol"},
        {"DejaVu Sans", StyleBits::kBold, 0, 1, "DejaVu Sans:bold"},
        {"Liberation Serif", StyleBits::kItalic, 0, 0, "Liberation Serif:italic"},
        {"Georgia", StyleBits::kSerif, 0, 1, "Georgia"},
        {"Verdana", 0, 0, 1, "Verdana"},
    };
    for (const Probe& p : probes) {
        FontRequest r;
        r.SetFamilyName(p.family).AddStyle(p.style).SetKind(p.kind).SetOptions(p.options);
        SystemFontChoice c;
        const bool found = ChooseSystemFont(r, c);
        const support::CommandResult fc = support::RunCommand(
            {"fc-match", "-f", "%{family[0]}|%{style[0]}|%{weight}|%{slant}", p.fc_pattern});
        std::printf("%-22s %-5d ours: %-40s fc-match: %s\n", p.family, p.options,
                    found ? (c.family + "|" + c.style + "|" + std::to_string(c.weight) + "|" + std::to_string(c.slant)).c_str()
                          : "(none)",
                    fc.output.c_str());
    }
    ResetFontConfigState();
}

}  // namespace
}  // namespace kzr::PDF
