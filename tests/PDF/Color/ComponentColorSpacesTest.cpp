// Device spaces chosen by component count, and colour spaces carried into
// another document.
#include <gtest/gtest.h>

#include "ColorDocFixture.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Color/ComponentColorSpaces.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace component_color_spaces_test {
using namespace kzr;
using namespace kzr::PDF;

// Compares implementation pointers, not colour values, so a freshly built equal space would fail.
// The handle must also be borrowed.
TEST(DeviceColorSpaceForComponents, SharesTheStandardSpaceOfTheCount) {
    const ColorSpace gray = ColorSpace::CreateDeviceGray();
    const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
    const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
    const struct {
        int count;
        const ColorSpace* expected;
    } cases[] = {
        {1, &gray}, {3, &rgb}, {4, &cmyk},
        // Every other count is CMYK.
        {0, &cmyk}, {2, &cmyk}, {5, &cmyk}, {-1, &cmyk}, {32, &cmyk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const ColorSpace cs = DeviceColorSpaceForComponents(c.count);
        EXPECT_EQ(cs.GetImpl(), c.expected->GetImpl());
        EXPECT_TRUE(cs.GetHandle().IsBorrowed());
    }
}

TEST(ImportColorSpace, BuiltInSpacesAndEmptyHandlesStayAsTheyAre) {
    PDF::testing::ColorDoc target;
    SDF::SDFDoc& doc = *target.Get(1)->GetDoc();
    // Baseline for the check at the end: an equal cross-reference size afterwards shows that none
    // of these imports added an object to the target.
    const UInt32 objects = doc.XRefSize();
    for (const ColorSpace& cs : {ColorSpace::CreateDeviceRGB(), ColorSpace::CreateDeviceGray(),
                                 ColorSpace::CreateDeviceCMYK(), ColorSpace::CreatePattern()}) {
        const ColorSpace imported = ImportColorSpace(cs, doc);
        EXPECT_EQ(imported.GetImpl(), cs.GetImpl());
    }
    // An empty handle comes back empty instead of throwing.
    EXPECT_TRUE(ImportColorSpace(ColorSpace(), doc).IsEmpty());
    EXPECT_EQ(doc.XRefSize(), objects);
}

TEST(ImportColorSpace, SpaceOfAnotherDocumentIsCopiedIntoTheTarget) {
    PDF::testing::ColorDoc source;
    // A highest index of 1 means two palette entries, and two entries of three components take the
    // 6 bytes of the string. The base space is a separate indirect object, so the import has to
    // follow a reference as well as copy the array.
    source.Obj(5, "[/Indexed 6 0 R 1 <000000FF8000>]").Obj(6, "[/CalRGB << /WhitePoint [0.9505 1 1.089] >>]");
    PDF::testing::ColorDoc target;
    SDF::SDFDoc& doc = *target.Get(1)->GetDoc();
    const UInt32 objects = doc.XRefSize();

    const ColorSpace original(source.Get(5));
    const ColorSpace imported = ImportColorSpace(original, doc);
    // Fatal on purpose: the lines below dereference the implementation of the import.
    ASSERT_FALSE(imported.IsEmpty());
    EXPECT_NE(imported.GetImpl(), original.GetImpl());
    EXPECT_EQ(imported.GetImpl()->GetDoc(), &doc);
    // The copy took its base space along.
    EXPECT_GT(doc.XRefSize(), objects);
    EXPECT_EQ(imported.GetType(), ColorSpace::e_indexed);
    EXPECT_EQ(imported.GetBaseColorSpace().GetType(), ColorSpace::e_cal_rgb);
    EXPECT_EQ(imported.GetBaseColorSpace().GetImpl()->GetDoc(), &doc);
    // Indexes 0 and 1 cover the whole palette. Both documents are still open here, so original and
    // copy can be converted side by side.
    for (double index : {0.0, 1.0}) {
        Common::ColorComponents in(index, 0, 0, 0), a, b;
        original.Convert2RGB(in, a);
        imported.Convert2RGB(in, b);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(a.Get(i), b.Get(i)) << index << " " << i;
    }

    // A space already in the target is its own import.
    const UInt32 after = doc.XRefSize();
    // Importing again must not make a second copy: same implementation, and no growth in the
    // target's table.
    EXPECT_EQ(ImportColorSpace(imported, doc).GetImpl(), imported.GetImpl());
    EXPECT_EQ(doc.XRefSize(), after);
}

}  // namespace component_color_spaces_test
