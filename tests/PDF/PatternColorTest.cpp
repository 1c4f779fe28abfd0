/*
 * Checks how a PatternColor is classified from its dictionary, which getters answer for which
 * kind, and what copies share. The tests build small documents from pairs of object number and
 * body, fetch a pattern dictionary by its number and construct a PatternColor over it with a
 * display list identifier. Failures are compared by their exact message, so the wording is pinned
 * too. A getter used on the wrong kind and a missing dictionary key give different messages.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PatternColor.h"
#include "PDF/Shading/ShadingImpl.h"
#include "PDFTestUtil.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

// Runs fn and hands back the message of the Common::Exception it throws. Exceptions of other types
// pass through to the test framework.
std::string FailureOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// Body of an axial shading that the pattern dictionaries refer to as object 20. With exponent 1
// its function is linear, so parameter 0.25 gives gray 0.25.
const char kAxial[] = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0]"
                      " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";

// Numbers are cut to integers first: 1.7 and 2.9 count as 1 and 2, an uncolored tiling pattern. An
// unknown or missing PatternType gives e_null instead of an exception.
TEST(PatternColor, KindOfTheDictionary) {
    struct Case {
        const char* pattern;
        int kind;
    } cases[] = {
        {"<< /PatternType 1 /PaintType 1 >>", IPatternColor::e_colored_tiling_pattern},
        {"<< /PatternType 1 /PaintType 2 >>", IPatternColor::e_uncolored_tiling_pattern},
        {"<< /PatternType 1 /PaintType 3 >>", IPatternColor::e_null},
        {"<< /PatternType 1.7 /PaintType 2.9 >>", IPatternColor::e_uncolored_tiling_pattern},
        {"<< /PatternType 3 >>", IPatternColor::e_null},
        {"<< /PatternType 1e300 >>", IPatternColor::e_null},
        {"<< /PaintType 1 >>", IPatternColor::e_null},
        {"<< /PatternType 2 /Shading 20 0 R >>", IPatternColor::e_shading},
    };
    for (const Case& c : cases) {
        // Object 20 is put into each document, though just the last case refers to it.
        PDFDoc doc = OpenObjects({{10, c.pattern}, {20, kAxial}});
        const PatternColor p(ObjOf(doc, 10), 4);
        EXPECT_EQ(p.GetType(), c.kind) << c.pattern;
        // Validity means that there is a dictionary, not that its kind is known: the e_null rows
        // are valid as well.
        EXPECT_TRUE(p.IsValid());
        EXPECT_EQ(p.GetDisplistId(), 4);
    }
    const PatternColor none(nullptr, -1);
    EXPECT_EQ(none.GetType(), IPatternColor::e_null);
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(none.GetMatrix() == Common::Matrix2D());
    EXPECT_EQ(FailureOf([&] { none.GetXStep(); }), "GetXStep() can't be applied to this type of pattern.");
    // PaintType is read while constructing, so its absence surfaces in the constructor, unlike the
    // keys that the getters look up.
    PDFDoc doc = OpenObjects({{10, "<< /PatternType 1 >>"}});
    EXPECT_EQ(FailureOf([&] { PatternColor p(ObjOf(doc, 10), -1); }),
              "The dictionary does not contain required key: PaintType");
}

TEST(PatternColor, TilingParameters) {
    PDFDoc doc = OpenObjects({{10, "<< /PatternType 1 /PaintType 1 /TilingType 3 /BBox [0 1 20 30] /XStep 25"
                                   " /YStep 35.5 /Matrix [2 0 0 2 10 20] >>"},
                              {11, "<< /PatternType 1 /PaintType 2 /TilingType 2 >>"},
                              {12, "<< /PatternType 1 /PaintType 2 >>"}});
    const PatternColor p(ObjOf(doc, 10), -1);
    EXPECT_EQ(p.GetTilingType(), 2);
    const Rect box = p.GetBBox();
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}), std::vector<double>({0, 1, 20, 30}));
    EXPECT_EQ(p.GetXStep(), 25);
    EXPECT_EQ(p.GetYStep(), 35.5);
    EXPECT_TRUE(p.GetMatrix() == Common::Matrix2D(2, 0, 0, 2, 10, 20));
    EXPECT_EQ(FailureOf([&] { p.GetShading(); }), "GetShading() can't be applied to this type of pattern.");
    EXPECT_EQ(PatternColor(ObjOf(doc, 11), -1).GetTilingType(), 0);
    // Construction succeeds without TilingType, BBox or YStep; each is looked up by its getter,
    // which then names the missing key.
    const PatternColor bare(ObjOf(doc, 12), -1);
    EXPECT_EQ(FailureOf([&] { bare.GetTilingType(); }), "The dictionary does not contain required key: TilingType");
    EXPECT_EQ(FailureOf([&] { bare.GetBBox(); }), "The dictionary does not contain required key: BBox");
    EXPECT_EQ(FailureOf([&] { bare.GetYStep(); }), "The dictionary does not contain required key: YStep");
}

TEST(PatternColor, ShadingPatternSharesTheShading) {
    PDFDoc doc = OpenObjects({{10, "<< /PatternType 2 /Shading 20 0 R /Matrix [1 0 0 1 5 6] >>"},
                              {11, "<< /PatternType 2 /Shading 20 0 R >>"},
                              {12, "<< /PatternType 2 >>"},
                              {13, "<< /PatternType 2 /Shading << /ShadingType 9 >> >>"},
                              {20, kAxial}});
    const PatternColor a(ObjOf(doc, 10), 1);
    const PatternColor b(ObjOf(doc, 11), 2);
    // Both patterns refer to object 20, so they must yield the same implementation pointer, not
    // two equal ones.
    EXPECT_EQ(a.GetShading().GetImpl(), b.GetShading().GetImpl());
    // A Shading made straight from the object gets that pointer too: sharing goes by shading
    // object, not by pattern.
    EXPECT_EQ(a.GetShading().GetImpl(), Shading(ObjOf(doc, 20)).GetImpl());
    EXPECT_EQ(a.GetShading().GetType(), Shd::ShadingImpl::e_axial_shading);
    EXPECT_TRUE(a.GetMatrix() == Common::Matrix2D(1, 0, 0, 1, 5, 6));
    EXPECT_EQ(FailureOf([&] { a.GetBBox(); }), "GetBBox() can't be applied to this type of pattern.");
    EXPECT_EQ(FailureOf([&] { a.GetTilingType(); }), "GetTilingType() can't be applied to this type of pattern.");
    EXPECT_EQ(FailureOf([&] { PatternColor p(ObjOf(doc, 12), -1); }),
              "The dictionary does not contain required key: Shading");
    // The shading is resolved in the constructor, so an unknown ShadingType fails there and not at
    // GetShading().
    EXPECT_EQ(FailureOf([&] { PatternColor p(ObjOf(doc, 13), -1); }), "Unknown shading type.");

    // A copy keeps the identifier and the shading; changing it leaves the source.
    PatternColor copy(a);
    EXPECT_EQ(copy.GetDisplistId(), 1);
    EXPECT_EQ(copy.GetShading().GetImpl(), a.GetShading().GetImpl());
    copy.SetDisplistId(9);
    EXPECT_EQ(a.GetDisplistId(), 1);
    // Assignment replaces the identifier along with the dictionary: the copy went from 1 to 9 and
    // now takes 2 from b.
    copy = b;
    EXPECT_EQ(copy.GetDisplistId(), 2);
    EXPECT_EQ(copy.GetSDFObj(), ObjOf(doc, 11));
}

}  // namespace
}  // namespace kzr::PDF
