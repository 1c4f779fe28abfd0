// The blend function set for a kind code: chosen for the format's channel
// count, the kind left as it was.
#include <gtest/gtest.h>

#include <vector>

#include "PDF/Render/PDFAGG/PixFmt.h"

namespace pixfmt_blend_code_test {

using namespace kzr::PDF;
using kzr::UInt32;
using kzr::UInt8;

TEST(PixFmtBlendCode, SetBlendFunctionForCodeFollowsTheChannelCount)
{
    struct Case
    {
        UInt8 code;
        UInt32 channels;
        BlendFunction want;
    };
    // The normal codes get a function of their own on 1, 3 and 4 channels and the generic
    // BlendPixSrcOver on 6. Saturation on 1 channel falls back to the generic one, as does code 40
    // even on 3 channels, where e_blend_normal gives BlendPixSrcOver3.
    const std::vector<Case> cases = {
        {e_blend_separation_normal, 1, BlendPixSrcOver1}, {e_blend_separation_normal, 4, BlendPixSrcOver4},
        {e_blend_normal, 3, BlendPixSrcOver3},           {e_blend_normal, 6, BlendPixSrcOver},
        {e_blend_saturation, 3, BlendPixSaturation},     {e_blend_saturation, 1, BlendPixSrcOver},
        {e_blend_multiply, 1, BlendPixMultiply},         {40, 3, BlendPixSrcOver},
    };
    for (const Case& c : cases) {
        PixFmt pf;
        pf.SetLayout(c.channels);
        // No row uses the screen code, so a call that stored its own code here would fail the last
        // check.
        pf.m_blend_op = e_blend_screen;
        pf.SetBlendFunctionForCode(c.code);
        EXPECT_EQ(pf.m_blend, c.want) << int(c.code) << " on " << c.channels;
        EXPECT_EQ(pf.m_blend_op, e_blend_screen) << "the kind stays";
    }
}

}  // namespace pixfmt_blend_code_test
