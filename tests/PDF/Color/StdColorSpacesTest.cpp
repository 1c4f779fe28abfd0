// The standard colour-space set's handles.
#include <gtest/gtest.h>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/StdColorSpaces.h"

namespace std_color_spaces_test {

using namespace kzr::PDF;

TEST(StdColorSpaceHandle, IsABorrowedCopyOfTheSetsDeviceCMYK) {
    ColorSpace cmyk = ColorSpace::CreateDeviceRGB();
    GetStdColorSpaceHandle(cmyk);
    ASSERT_NE(GetStdColorSpaces(), nullptr);
    EXPECT_EQ(cmyk.GetType(), ColorSpace::e_device_cmyk);
    EXPECT_EQ(cmyk.GetImpl(), GetStdColorSpaces()->CMYK().GetImpl());
    EXPECT_TRUE(cmyk.GetHandle().IsBorrowed());
    // Copies of a borrowed handle stay borrowed and share the one space.
    const ColorSpace copy = cmyk;
    EXPECT_TRUE(copy.GetHandle().IsBorrowed());
    EXPECT_EQ(copy.GetImpl(), ColorSpace::CreateDeviceCMYK().GetImpl());
    EXPECT_EQ(ColorSpace::CreatePattern().GetImpl(), GetStdColorSpaces()->Pattern().GetImpl());
    EXPECT_EQ(ColorSpace::CreateDeviceRGB().GetImpl(), GetStdColorSpaces()->RGB().GetImpl());
}

}  // namespace std_color_spaces_test
