// The text-font step of the element builder: the font made on the
// dictionary goes into the graphics state with its size, and a pending TJ
// adjustment (held relative to the font size) keeps its absolute distance.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "../Color/ColorDocFixture.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Font/Font.h"
#include "SDF/Array.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

// Objects 3 and 4: Helvetica and Courier dictionaries.
void AddTextFonts(testing::ColorDoc& doc) {
    doc.Obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 65 /Widths [667] >>");
    doc.Obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FirstChar 65 /LastChar 65 /Widths [600] >>");
}

TEST(SetTextFont, RescalesThePendingAdjustmentAndStoresFontAndSize) {
    testing::ColorDoc doc;
    AddTextFonts(doc);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double first_size;
        double adjust;  // the TJ number after the string; 0 for none
        double new_size;
        double expected;  // NaN: the value becomes NaN
    };
    const Case cases[] = {
        {"12 to 24 halves it", 12, 300, 24, 150},
        {"24 to 8 triples it", 24, -90, 8, -270},
        {"zero stays zero", 12, 0, 24, 0},
        {"size 0 leaves it", 12, 300, 0, 300},
        {"from size 0 it becomes 0", 0, 300, 24, 0},
        {"a NaN size is not 0", 12, 300, nan, nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElementBuilderImpl b;
        b.Reset();
        b.BT();
        b.ResetElement();
        ASSERT_TRUE(b.SetTextFont(doc.Get(3), c.first_size));
        SDF::Array array;
        array.PushBack(new SDF::Str("A"));
        if (c.adjust != 0) array.PushBack(new SDF::Number(c.adjust));
        b.TJ(&array);
        b.ResetElement();
        ASSERT_EQ(b.GetLastPosAdjustment(), c.adjust);

        EXPECT_TRUE(b.SetTextFont(doc.Get(4), c.new_size));
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(b.GetLastPosAdjustment()));
        } else {
            EXPECT_DOUBLE_EQ(b.GetLastPosAdjustment(), c.expected);
        }
        const GStateImpl& gs = b.GetGStateImpl();
        EXPECT_EQ(std::string(gs.GetFont().GetName()), "Courier");
        if (std::isnan(c.new_size)) {
            EXPECT_TRUE(std::isnan(gs.GetFontSize()));
        } else {
            EXPECT_EQ(gs.GetFontSize(), c.new_size);
        }
    }
}

// The dictionary's font is the one its document shares; no dictionary
// gives the empty font and still succeeds.
TEST(SetTextFont, SharesTheDocumentsFontAndTakesNone) {
    testing::ColorDoc doc;
    AddTextFonts(doc);
    const Font helvetica(doc.Get(3));
    ElementBuilderImpl b;
    b.Reset();
    ASSERT_TRUE(b.SetTextFont(doc.Get(3), 9));
    EXPECT_EQ(b.GetGStateImpl().GetFont().GetImpl(), helvetica.GetImpl());
    EXPECT_TRUE(b.SetTextFont(nullptr, 5));
    EXPECT_TRUE(b.GetGStateImpl().GetFont().IsEmpty());
    EXPECT_EQ(b.GetGStateImpl().GetFontSize(), 5);
}

}  // namespace
}  // namespace kzr::PDF
