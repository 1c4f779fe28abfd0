// Function-based, axial and radial shadings against poppler's rendering:
// each synthetic shading on a page of its own, compared at a grid.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingSampler.h"
#include "ShadingRenderCompare.h"
#include "ShadingTestUtil.h"

namespace kzr::PDF {
namespace {

using testing::ShadingDoc;

struct SyntheticCase {
    const char* name;
    // Object 2 is the shading; the others follow it.
    std::vector<std::string> objects;
};

std::string Exp(const std::string& c0, const std::string& c1, const std::string& domain = "[0 1]") {
    return "<< /FunctionType 2 /Domain " + domain + " /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >>";
}

std::string Axial(const std::string& cs, const std::string& fn, const std::string& extend,
                  const std::string& coords = "[30 20 170 90]", const std::string& extra = "") {
    return "<< /ShadingType 2 /ColorSpace " + cs + " /Coords " + coords + " /Function " + fn + " /Extend " +
           extend + extra + " >>";
}

std::string Radial(const std::string& cs, const std::string& fn, const std::string& extend,
                   const std::string& coords = "[80 60 10 110 60 50]", const std::string& extra = "") {
    return "<< /ShadingType 3 /ColorSpace " + cs + " /Coords " + coords + " /Function " + fn + " /Extend " +
           extend + extra + " >>";
}

std::vector<SyntheticCase> Cases() {
    const std::string rgb = Exp("1 0 0", "0 0.4 1");
    std::vector<SyntheticCase> cases;
    const char* extends[] = {"[false false]", "[true false]", "[false true]", "[true true]"};
    for (const char* e : extends) {
        cases.push_back({"axial rgb", {Axial("/DeviceRGB", rgb, e)}});
        cases.push_back({"radial rgb", {Radial("/DeviceRGB", rgb, e)}});
    }
    return cases;
}

TEST(ShadingPoppler, SyntheticShadingsAgree) {
    int checked = 0;
    for (const SyntheticCase& c : Cases()) {
        ShadingDoc doc(c.objects);
        Shading sh(doc.Get(2));
        Shd::ShadingSampler sampler(*sh.GetImpl());
        testing::RenderedPage page;
        std::string why;
        if (!testing::RenderWithPdftoppm(testing::OneShadingPdf(doc.Get(2), 200, 120), page, why)) GTEST_SKIP() << why;
        const testing::GridResult r = testing::CompareGrid(page, testing::SampledRgb(sampler, sh.GetColorSpace()));
        ++checked;
        EXPECT_GE(r.Share(), 0.99) << c.name << " " << c.objects[0] << ": " << r.agreeing << "/" << r.points
                                   << " agree, max diff " << r.max_diff << ", first " << r.first;
        EXPECT_GT(r.points, 100) << c.name;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace kzr::PDF
