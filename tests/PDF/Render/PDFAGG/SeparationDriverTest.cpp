// The page driver with overprint simulation: a Separation fill paints its
// plane, and the plane reaches the caller's pixels when the render ends,
// by the whole-buffer merge (mode 0) or through the output conversion
// (mode 2); the spot planes stay listed for the caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceFixture.h"
#include "PDF/Render/PDFAGG/ElementListReader.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"
#include "PDF/Render/PDFAGG/PageRenderContext.h"

namespace separation_driver_test {

using namespace kzr;
using namespace kzr::PDF;
using fill_testing::FillPath;
using fill_testing::FillPathElement;
using kzr::PDF::testing::ColorSpaceDoc;

constexpr Int32 kSW = 6;
constexpr Int32 kSH = 3;

// Full tint: RGB (255, 51, 0) through DeviceRGB, inks (0, 51, 255, 0)
// through DeviceCMYK.
const char* const kGoldRgb =
    "[/Separation /Gold /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0.2 0] /N 1 >>]";
const char* const kGoldCmyk =
    "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 1 0] /N 1 >>]";

// Gold at full tint over the left half of a white page.
void RenderGold(PageRenderContext& ctx, const ColorSpace& gold, std::vector<UInt8>& bgra, Int32 mode,
                bool separations) {
    fill_testing::ElementListReader reader;
    FillPathElement& e = reader.Path(FillPath().Re(0, 0, kSW / 2, kSH));
    e.m_gs.SetFillColorSpace(gold);
    e.m_gs.SetFillColor(Common::ColorComponents(1, 0, 0, 0));
    ctx.m_separation_planes = separations;
    ctx.RenderContent(bgra.data(), kSW, kSH, kSW * 4, 4, 4, mode, false, &reader, Common::Matrix2D(),
                      Rect(0, 0, kSW, kSH), nullptr, false);
}

std::vector<int> PixelAt(const std::vector<UInt8>& bgra, Int32 x, Int32 y) {
    const UInt8* p = &bgra[size_t(y * kSW + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(SeparationDriver, ModeZeroMergesThePlanesIntoTheCallersBuffer) {
    ColorSpaceDoc doc({{5, kGoldRgb}});
    const ColorSpace gold(doc.Obj(5));
    for (bool separations : {true, false}) {
        SCOPED_TRACE(separations ? "overprint simulation" : "process colours");
        PageRenderContext ctx(nullptr);
        std::vector<UInt8> bgra(size_t(kSW) * kSH * 4, 255);
        RenderGold(ctx, gold, bgra, 0, separations);
        EXPECT_EQ(PixelAt(bgra, 1, 1), (std::vector<int>{0, 51, 255, 255}));
        EXPECT_EQ(PixelAt(bgra, 4, 1), (std::vector<int>{255, 255, 255, 255}));
        // The spot plane stays for the caller while separations are painted.
        ASSERT_EQ(ctx.m_planes.Count(), separations ? 1u : 0u);
        if (separations) EXPECT_EQ(ctx.m_planes.At(0)->name, "Gold");
    }
}

TEST(SeparationDriver, ModeTwoTintsTheConvertedRows) {
    ColorSpaceDoc doc({{5, kGoldCmyk}});
    const ColorSpace gold(doc.Obj(5));
    PageRenderContext ctx(nullptr);
    std::vector<UInt8> bgra(size_t(kSW) * kSH * 4, 255);
    RenderGold(ctx, gold, bgra, 2, true);
    ASSERT_EQ(ctx.m_planes.Count(), 1u) << "the plane was painted";
    // With separations painted the tint colour is DeviceCMYK's RGB of the
    // colorant's inks.
    const UInt8 inks[4] = {0, 51, 255, 0};
    UInt8 rgb[3];
    ColorSpace::CreateDeviceCMYK().Convert2RGB(inks, 4, rgb);
    EXPECT_EQ(PixelAt(bgra, 1, 1), (std::vector<int>{rgb[2], rgb[1], rgb[0], 255}));
    EXPECT_EQ(PixelAt(bgra, 4, 1), (std::vector<int>{255, 255, 255, 255}));
}

}  // namespace separation_driver_test
