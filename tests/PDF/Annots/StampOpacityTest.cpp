// A stamp's opacity change drawn by its appearance: the wrapper form, its
// replacement on a second change (rendered by pdftoppm and mutool: the
// gray of one opacity, not of two multiplied), a turned appearance drawn
// whole, the old opacity divided out of an image stamp's soft mask (read
// back by qpdf), and the cases that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Common/Exception.h"
#include "PDF/Annots/Kinds.h"
#include "SDF/SaveTestUtil.h"
#include "MarkupTestUtil.h"
#include "StampTestUtil.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;
using namespace stamp_test;
using markup_test::EntryNumbers;

// Object 20: a form filling its box [0 0 100 100] with the colour.
std::map<unsigned, std::string> FilledForm(const std::string& colour, const std::string& extra = "") {
    return {{20, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + extra + " /Length LEN >>\nstream\n" +
                     colour + " 0 0 100 100 re f\nendstream"}};
}

// The form the wrapper's only XObject resource is.
SDF::Obj* DrawnForm(SDF::Obj* wrapper) {
    SDF::Obj* forms = FindObjWithPath(wrapper, "Resources/XObject");
    return forms && forms->Size() == 1 ? forms->DictBegin()->second : nullptr;
}

TEST(StampOpacityTest, WrapperDrawsTheAppearanceAndIsReplacedOnTheNextChange) {
    PDFDoc doc = StampPageDoc("/Rect [50 50 150 150] /ca 0.2 /AP << /N 20 0 R >>", FilledForm("0 g"));
    RubberStamp stamp(ObjOf(doc, 10));
    EXPECT_TRUE(stamp.FixNewAppstream(0.5));
    SDF::Obj* first = stamp.GetAppearance();
    ASSERT_NE(first, ObjOf(doc, 20));
    EXPECT_EQ(DrawnForm(first), ObjOf(doc, 20));
    EXPECT_EQ(GsOpacities(first), (std::vector<std::string>{"0.5 0.5"}));
    EXPECT_EQ(EntryNumbers(first, "BBox"), "0 0 100 100");
    EXPECT_EQ(EntryNumbers(first, "Matrix"), "absent");
    EXPECT_STREQ(first->FindObj(SDF::Name("Subtype"))->GetName(), "Form");
    // /CA takes the opacity; /ca is left.
    EXPECT_EQ(stamp.GetStrokeOpacity(), 0.5);
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("ca"))->GetNumber(), 0.2);

    EXPECT_TRUE(stamp.FixNewAppstream(0.25));
    SDF::Obj* second = stamp.GetAppearance();
    ASSERT_NE(second, first);
    EXPECT_EQ(DrawnForm(second), ObjOf(doc, 20));
    EXPECT_EQ(GsOpacities(second), (std::vector<std::string>{"0.25 0.25"}));
    EXPECT_EQ(stamp.GetStrokeOpacity(), 0.25);
    EXPECT_EQ(ContentLines(ObjOf(doc, 20)), "0 g 0 0 100 100 re f");

    // Drawn, the black square is a quarter black: 255 x 0.75.
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    support::ScratchDir dir("kzr-stamp-opacity");
    const std::string path = SaveStampDoc(doc, dir, "stamp.pdf");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    for (const auto& [tool, pixels, log] : RenderWithBoth(path, dir)) {
        ASSERT_EQ(pixels.width, 300) << tool << ": " << log;
        const unsigned char* p = pixels.At(100, 100, 200);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], 191, 3) << tool;
    }
}

// A turned appearance draws outside its own box: the wrapper's box is
// where it lands, so nothing of it is cut off or stretched.
TEST(StampOpacityTest, TurnedAppearanceIsDrawnWhole) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) KZR_REQUIRE_TOOL(tool);
    const std::map<unsigned, std::string> turned = {
        {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 30] /Matrix [0 1 -1 0 30 0] /Length LEN >>\n"
             "stream\n0 0 1 rg 0 0 100 30 re f\nendstream"}};
    PDFDoc doc = StampPageDoc("/Rect [50 50 80 150] /AP << /N 20 0 R >>", turned);
    RubberStamp stamp(ObjOf(doc, 10));
    stamp.SetOpacity(0.5);
    EXPECT_EQ(EntryNumbers(stamp.GetAppearance(), "BBox"), "0 0 30 100");

    support::ScratchDir dir("kzr-stamp-turned");
    const std::string path = SaveStampDoc(doc, dir, "turned.pdf");
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    for (const auto& [tool, pixels, log] : RenderWithBoth(path, dir)) {
        ASSERT_EQ(pixels.width, 300) << tool << ": " << log;
        // Half blue over the whole rectangle, corners included.
        for (const auto& [x, y] : {std::pair{52.0, 52.0}, {78.0, 148.0}, {52.0, 148.0}, {78.0, 52.0}, {65.0, 100.0}}) {
            const unsigned char* p = pixels.At(x, y, 200);
            EXPECT_NEAR(p[0], 127, 4) << tool << " at " << x << " " << y;
            EXPECT_NEAR(p[1], 127, 4) << tool << " at " << x << " " << y;
            EXPECT_NEAR(p[2], 255, 4) << tool << " at " << x << " " << y;
        }
    }
}

// An appearance that is one image: the old /CA is divided out of its soft
// mask before the new opacity is drawn over it.
TEST(StampOpacityTest, ImageStampSoftMaskLosesTheOldOpacity) {
    KZR_REQUIRE_TOOL("qpdf");
    // The mask's samples 100 200 1 255, plain or compressed with a PNG
    // predictor.
    const std::string plain_mask = "/Length LEN >>\nstream\n\x64\xc8\x01\xff\nendstream";
    const char predicted[] = "\x78\x9c\x63\x48\x39\xc1\xc0\xf8\x1f\x00\x06\x1b\x02\x2d";
    const std::string predicted_mask = "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2 >> /Length LEN "
                                       ">>\nstream\n" + std::string(predicted, sizeof predicted - 1) +
                                       "\nendstream";
    struct Case {
        const char* ca;
        std::string mask;
        const char* mask_after;  // hex
    };
    const Case cases[] = {
        {"/CA 0.5", plain_mask, "c8ff02ff"},        // 100 200 1 255 -> 200 255 2 255
        {"/CA 0.5", predicted_mask, "c8ff02ff"},    // written without the predictor
        {"/CA 0.3", plain_mask, "ffff03ff"},        // 333 cut at 255; 1 / 0.3 truncated
        {"/CA 0", plain_mask, "64c801ff"},          // nothing to divide by
        {"", plain_mask, "64c801ff"},               // no /CA: no opacity drawn in
    };
    for (const Case& c : cases) {
        const std::map<unsigned, std::string> image_stamp = {
            {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 100 30] /Resources << /XObject << /Im0 21 0 R >> >> "
                 "/Length LEN >>\nstream\nq 100 0 0 30 0 0 cm /Im0 Do Q\nendstream"},
            {21, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                 "/SMask 22 0 R /Length LEN >>\nstream\n\x10\x20\x30\x40\nendstream"},
            {22, "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 " +
                     c.mask}};
        PDFDoc doc = StampPageDoc(std::string("/Rect [0 0 100 30] /AP << /N 20 0 R >> ") + c.ca, image_stamp);
        RubberStamp stamp(ObjOf(doc, 10));
        EXPECT_TRUE(stamp.FixNewAppstream(0.8)) << c.ca;
        EXPECT_EQ(DrawnForm(stamp.GetAppearance()), ObjOf(doc, 20)) << c.ca;

        support::ScratchDir dir("kzr-stamp-mask");
        const std::string path = SaveStampDoc(doc, dir, "image.pdf");
        EXPECT_EQ(SDF::test::QpdfCheck(path), "") << c.ca;
        const auto [status, data] = SDF::test::RunQpdf("--show-object=22 --filtered-stream-data", path);
        ASSERT_EQ(status, 0) << data;
        std::string hex;
        for (unsigned char b : data) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        EXPECT_EQ(hex, c.mask_after) << c.ca;
    }
}

TEST(StampOpacityTest, ChangesNothingWithoutAppearanceOrForTheSameOpacity) {
    // Within 0.01 of /CA.
    PDFDoc doc = StampPageDoc("/Rect [0 0 100 100] /CA 0.5 /AP << /N 20 0 R >>", FilledForm("0 g"));
    RubberStamp stamp(ObjOf(doc, 10));
    EXPECT_FALSE(stamp.FixNewAppstream(0.505));
    stamp.SetOpacity(0.495);
    EXPECT_EQ(stamp.GetAppearance(), ObjOf(doc, 20));
    EXPECT_EQ(stamp.GetStrokeOpacity(), 0.5);

    // No appearance: FixNewAppstream leaves the entries; SetOpacity sets
    // both for the appearance still to be made.
    PDFDoc bare = StampPageDoc("/Rect [0 0 100 100]");
    RubberStamp plain(ObjOf(bare, 10));
    EXPECT_FALSE(plain.FixNewAppstream(0.3));
    EXPECT_EQ(ObjOf(bare, 10)->FindObj(SDF::Name("CA")), nullptr);
    plain.SetOpacity(0.3);
    EXPECT_EQ(plain.GetStrokeOpacity(), 0.3);
    EXPECT_EQ(plain.GetFillOpacity(), 0.3);
}

TEST(StampOpacityTest, OpacityThatIsNoNumberFails) {
    PDFDoc doc = StampPageDoc("/Rect [0 0 100 100] /AP << /N 20 0 R >>", FilledForm("0 g"));
    RubberStamp stamp(ObjOf(doc, 10));
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        try {
            stamp.SetOpacity(bad);
            ADD_FAILURE() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_STREQ(e.GetMessage(), "Opacity is not a number");
            EXPECT_STREQ(e.GetFunction(), "FixNewAppstream");
        }
    }
    EXPECT_EQ(stamp.GetAppearance(), ObjOf(doc, 20));
    EXPECT_EQ(ObjOf(doc, 10)->FindObj(SDF::Name("CA")), nullptr);
    try {
        RubberStamp(nullptr).FixNewAppstream(0.5);
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Operation on invalid object");
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
