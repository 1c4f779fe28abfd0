#include <gtest/gtest.h>

#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "ShadingTestUtil.h"

namespace kzr::PDF {
namespace {

using testing::FailureOf;
using testing::ShadingDoc;

TEST(ShadingModel, AxialDefaults) {
    ShadingDoc doc({"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0]"
                    " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"});
    Shading sh(doc.Get(2));
    EXPECT_EQ(sh.GetType(), Shd::ShadingImpl::e_axial_shading);
    EXPECT_EQ(sh.GetParamStart(), 0.0);
    EXPECT_EQ(sh.GetParamEnd(), 1.0);
    EXPECT_FALSE(sh.IsExtendStart());
    EXPECT_FALSE(sh.IsExtendEnd());
}

}  // namespace
}  // namespace kzr::PDF
