/*
 * Builds small PDF documents out of object strings, wraps their shading dictionaries in Shading
 * handles and checks what the handles report or how they fail. The object strings given to a
 * ShadingDoc are numbered from 2, so the "3 0 R" style references in them depend on the order of
 * the list. Later tests pass the handle's implementation to a ShadingSampler, to learn what is
 * painted at a point, and to a ColorRamp, which turns parameters into table indices and back.
 * Expected failures are compared as message text, so a reworded message breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PDF/Color/ColorSpace.h"
#include "PDF/Shading/ColorRamp.h"
#include "PDF/Shading/Shading.h"
#include "PDF/Shading/ShadingImpl.h"
#include "PDF/Shading/ShadingSampler.h"
#include "ShadingTestUtil.h"

namespace kzr::PDF {
namespace {

using Shd::ShadingImpl;
using testing::FailureOf;
using testing::ShadingDoc;

// With exponent 1 this is linear from red to blue: t gives (1 - t, 0, t), so 0.25 gives (0.75, 0,
// 0.25).
const std::string kRgbFn = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
// One output equal to the input, which is what a single-component space such as DeviceGray needs.
const std::string kGrayFn = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
// f(x, y) = x, as a calculator function of two inputs.
const std::string kXYFn = "<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] /Length LEN >>\nstream\n{ pop }\nendstream";

// The axis runs from (0, 0) to (10, 0), so a point's position along it is x / 10 and y has no
// effect. The extra text lands inside the dictionary, before its closing brackets, and so must
// consist of whole key and value pairs.
std::string AxialRgb(const std::string& extra) {
    return "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /Function " + kRgbFn + extra + " >>";
}

// The type is read as a number and its fraction is dropped, so 2.5 still gives an axial shading. A
// value such as 1e300, which fits no integer, has to fail like any other unknown type.
TEST(ShadingModel, FactoryBuildsTheKindOfShadingType) {
    struct Case {
        const char* type;
        int kind;           // -1: fails
        const char* error;  // its message
    } cases[] = {
        {"1", ShadingImpl::e_function_shading, ""},
        {"2", ShadingImpl::e_axial_shading, ""},
        {"2.5", ShadingImpl::e_axial_shading, ""},
        {"3", ShadingImpl::e_radial_shading, ""},
        {"0", -1, "Unknown shading type."},
        {"8", -1, "Unknown shading type."},
        {"-2", -1, "Unknown shading type."},
        {"1e300", -1, "Unknown shading type."},
    };
    for (const Case& c : cases) {
        // The function-based case refers to object 3, the calculator function added behind the
        // shading. The failing cases keep the three-output function, which does not suit
        // DeviceGray, yet they expect the message about the type, so the type has to be judged
        // before the function.
        const std::string fn = c.kind == ShadingImpl::e_function_shading ? "3 0 R" : kRgbFn;
        // Six coordinates let one string serve several kinds: a radial shading needs two circles
        // of three numbers each, and the axial cases must build in spite of the two surplus
        // numbers.
        ShadingDoc doc({"<< /ShadingType " + std::string(c.type) +
                            " /ColorSpace /DeviceGray /Coords [0 0 1 0 0 2] /Function " + fn + " >>",
                        kXYFn});
        if (c.kind >= 0) {
            if (c.kind != ShadingImpl::e_function_shading) {
                // The gray space needs a one-output function.
                doc = ShadingDoc({"<< /ShadingType " + std::string(c.type) +
                                  " /ColorSpace /DeviceGray /Coords [0 0 1 0 0 2] /Function " + kGrayFn + " >>"});
            }
            EXPECT_EQ(Shading(doc.Get(2)).GetType(), c.kind) << c.type;
        } else {
            EXPECT_EQ(FailureOf([&] { Shading sh(doc.Get(2)); }), c.error) << c.type;
        }
    }
    ShadingDoc missing({"<< /ColorSpace /DeviceRGB /Function " + kRgbFn + " >>"});
    EXPECT_EQ(FailureOf([&] { Shading sh(missing.Get(2)); }),
              "The dictionary does not contain required key: ShadingType");
}

// Objects 2 and 3 are axial, 4 and 5 function-based, and 6 is the function both of those refer to.
// The first of each pair leaves out the optional entries and the second sets them.
TEST(ShadingModel, DictionaryDefaultsAndValues) {
    ShadingDoc doc({AxialRgb(""),
                    AxialRgb(" /Domain [0.25 2] /Extend [true false] /BBox [1 2 3 4] /AntiAlias true"
                             " /Background [0.1 0.2 0.3]"),
                    "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 6 0 R >>",
                    "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 6 0 R /Domain [1 2 3 4]"
                    " /Matrix [2 0 0 3 5 7] >>",
                    kXYFn});
    const Shading plain(doc.Get(2));
    EXPECT_EQ(plain.GetParamStart(), 0.0);
    EXPECT_EQ(plain.GetParamEnd(), 1.0);
    EXPECT_FALSE(plain.IsExtendStart());
    EXPECT_FALSE(plain.IsExtendEnd());
    EXPECT_FALSE(plain.HasBBox());
    // Without a /BBox the getter returns a zero rectangle instead of failing, so callers need
    // HasBBox() to tell a missing box from an empty one. The background below follows the same
    // pattern with HasBackground().
    const SDF::Rect none = plain.GetBBox();
    EXPECT_EQ(std::vector<double>({none.x1, none.y1, none.x2, none.y2}), std::vector<double>({0, 0, 0, 0}));
    EXPECT_FALSE(plain.GetAntiAlias());
    EXPECT_FALSE(plain.HasBackground());
    EXPECT_TRUE(plain.GetBackground().Equals(Common::ColorComponents(0, 0, 0, 0)));
    double x0, y0, x1, y1;
    plain.GetCoords(x0, y0, x1, y1);
    EXPECT_EQ(std::vector<double>({x0, y0, x1, y1}), std::vector<double>({0, 0, 10, 0}));

    const Shading full(doc.Get(3));
    EXPECT_EQ(full.GetParamStart(), 0.25);
    EXPECT_EQ(full.GetParamEnd(), 2.0);
    EXPECT_TRUE(full.IsExtendStart());
    EXPECT_FALSE(full.IsExtendEnd());
    const SDF::Rect box = full.GetBBox();
    EXPECT_EQ(std::vector<double>({box.x1, box.y1, box.x2, box.y2}), std::vector<double>({1, 2, 3, 4}));
    EXPECT_TRUE(full.GetAntiAlias());
    const Common::ColorComponents bg = full.GetBackground();
    // The comparison is exact, so the components have to keep double precision: 0.1 passed through
    // a float would no longer equal the literal.
    EXPECT_EQ(std::vector<double>({bg[0], bg[1], bg[2]}), std::vector<double>({0.1, 0.2, 0.3}));

    double d[4];
    const Shading fn_plain(doc.Get(4));
    // The four outputs come in the order of the /Domain array, both x limits first and then both y
    // limits, not as two corner points. The default 0, 1, 0, 1 is therefore the unit square.
    fn_plain.GetDomain(d[0], d[1], d[2], d[3]);
    EXPECT_EQ(std::vector<double>(d, d + 4), std::vector<double>({0, 1, 0, 1}));
    EXPECT_TRUE(fn_plain.GetMatrix() == Common::Matrix2D());
    const Shading fn_full(doc.Get(5));
    fn_full.GetDomain(d[0], d[1], d[2], d[3]);
    EXPECT_EQ(std::vector<double>(d, d + 4), std::vector<double>({1, 2, 3, 4}));
    EXPECT_TRUE(fn_full.GetMatrix() == Common::Matrix2D(2, 0, 0, 3, 5, 7));
}

// An accessor that does not belong to the shading's kind must throw and not return a default.
// Overloads count separately: the four-value GetCoords() is for axial shadings and the six-value
// one for radial, just as GetColor() takes one parameter or an x, y pair.
TEST(ShadingModel, OperationsOfOtherKindsFail) {
    ShadingDoc doc({AxialRgb(""),
                    "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 2] /Function " + kRgbFn + " >>",
                    "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 5 0 R >>", kXYFn,
                    AxialRgb(" /Background [1 0]")});
    const Shading axial(doc.Get(2));
    const Shading radial(doc.Get(3));
    const Shading function(doc.Get(4));
    double a, b, c, d, e, f;
    Common::ColorComponents out;
    std::vector<Shd::GouraudMesh> meshes;
    // The calls run while this array is being initialised, so each entry already holds the
    // resulting message and the loop at the end only compares text.
    struct Case {
        std::string failure;
        const char* expected;
    } cases[] = {
        {FailureOf([&] { axial.GetCoords(a, b, c, d, e, f); }), "GetCoords() can't be applied to this shading type"},
        {FailureOf([&] { radial.GetCoords(a, b, c, d); }), "GetCoords() can't be applied to this shading type"},
        {FailureOf([&] { axial.GetMatrix(); }), "GetMatrix() can't be applied to this shading type"},
        {FailureOf([&] { axial.GetDomain(a, b, c, d); }), "GetDomain() can't be applied to this shading type"},
        {FailureOf([&] { axial.GetColor(0.5, 0.5, out); }), "GetColor() can't be applied to this shading type"},
        {FailureOf([&] { function.GetParamStart(); }), "GetParamStart() can't be applied to this shading type"},
        {FailureOf([&] { function.IsExtendEnd(); }), "IsExtendEnd() can't be applied to this shading type"},
        {FailureOf([&] { function.GetColor(0.5, out); }), "GetColor() can't be applied to this shading type"},
        {FailureOf([&] { radial.GetGouraudMesh(); }), "GetGouraudMesh() can't be applied to this shading type"},
        {FailureOf([&] { axial.GetGouraudMeshes(meshes, Common::Matrix2D(), SDF::Rect(), true, 2.0); }),
         "GetGouraudMeshes() can't be applied to this shading type"},
        {FailureOf([&] { Shading(doc.Get(6)).GetBackground(); }), "Invalid background color in shading dictionary"},
        {FailureOf([&] { Shading().GetType(); }), "NULL Shading"},
    };
    for (const Case& k : cases) EXPECT_EQ(k.failure, k.expected);
}

// Object 3 uses the array form, with objects 5, 6 and 7 giving t, 1 - t and a constant 0.5 for
// red, green and blue.
TEST(ShadingModel, ColourFromOneFunctionOrOnePerComponent) {
    ShadingDoc doc({AxialRgb(""),
                    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [5 0 R 6 0 R 7 0 R] >>",
                    "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 8 0 R >>",
                    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>",
                    "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>",
                    "<< /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>", kXYFn});
    Common::ColorComponents out;
    Shading(doc.Get(2)).GetColor(0.25, out);
    EXPECT_EQ(std::vector<double>({out[0], out[1], out[2]}), std::vector<double>({0.75, 0, 0.25}));
    Shading(doc.Get(3)).GetColor(0.25, out);
    // One function per component at 0.25: red 0.25, green 1 - 0.25 = 0.75, blue 0.5 whatever the
    // parameter.
    EXPECT_EQ(std::vector<double>({out[0], out[1], out[2]}), std::vector<double>({0.25, 0.75, 0.5}));
    // Each function limits the parameter to its own domain.
    Shading(doc.Get(3)).GetColor(7, out);
    // The parameter 7 is clipped to 1, the end of each function's domain, which gives red 1 and
    // green 0.
    EXPECT_EQ(std::vector<double>({out[0], out[1], out[2]}), std::vector<double>({1, 0, 0.5}));
    // The calculator function pops y, the top of its stack, and leaves x, so 0.9 is dropped and
    // 0.3 is the gray value.
    Shading(doc.Get(4)).GetColor(0.3, 0.9, out);
    EXPECT_NEAR(out[0], 0.3, 1e-9);
}

// Functions that do not fit the shading would make an evaluation read past
// its parameters or write past the colour; they are refused when the
// shading is built.
TEST(ShadingModel, FunctionsThatDoNotFitAreRefused) {
    const std::string one_out = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string three_out = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>";
    // Four inputs less one popped leave three outputs, as many as DeviceRGB has components. Only
    // the input count is wrong here, so this case cannot be refused for its outputs.
    const std::string four_in = "<< /FunctionType 4 /Domain [0 1 0 1 0 1 0 1] /Range [0 1 0 1 0 1] /Length LEN >>"
                                "\nstream\n{ pop }\nendstream";
    // The shading becomes object 2, so 3 is the one-output function, 4 the three-output one and 5
    // the one with four inputs. The first case has the right number of functions, but the last of
    // them would write three values starting at the third component.
    struct Case {
        const char* why;
        std::string shading;
    } cases[] = {
        {"a function of three outputs among one per component",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [3 0 R 3 0 R 4 0 R] >>"},
        {"fewer functions than components",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [3 0 R 3 0 R] >>"},
        {"no function at all", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 1 0 0 2] /Function [] >>"},
        {"one function with fewer outputs than components",
         "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [0 0 1 0] /Function 4 0 R >>"},
        {"one function of four inputs for one parameter",
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 5 0 R >>"},
        {"one function of one input for two parameters",
         "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 4 0 R >>"},
    };
    for (const Case& c : cases) {
        ShadingDoc doc({c.shading, one_out, three_out, four_in});
        // The message is the same for each kind of misfit, so the text in why is what identifies a
        // failing case.
        EXPECT_EQ(FailureOf([&] { Shading sh(doc.Get(2)); }), "Bad Function entry in shading") << c.why;
    }
}

// Two handles made from the same document object must share one implementation, as must a copy of
// a handle. A null object gives an empty handle without failing at construction.
TEST(ShadingModel, HandlesShareTheDocumentsShading) {
    ShadingDoc doc({AxialRgb(""), "[/Indexed /DeviceRGB 0 <FF0000>]"});
    const Shading a(doc.Get(2));
    const Shading b(doc.Get(2));
    EXPECT_EQ(a.GetImpl(), b.GetImpl());
    EXPECT_EQ(Shading(a).GetImpl(), a.GetImpl());
    EXPECT_EQ(Shading(nullptr).GetImpl(), nullptr);
    // The colour space is created first and stays alive, so object 3 is already in use as a colour
    // space when a Shading is asked for over it. That request must fail and not hand out an
    // implementation of the wrong type.
    const ColorSpace cs(doc.Get(3));
    EXPECT_EQ(FailureOf([&] { Shading sh(doc.Get(3)); }), "Corrupt SH");
}

// The sampler: what is painted where, and nothing for degenerate geometry.
TEST(ShadingSampler, ParameterAtPoints) {
    struct Case {
        const char* why;
        std::string shading;
        double x, y;
        // Whether the point gets a colour at all. When it is false, t is not compared.
        bool painted;
        // The parameter after mapping to /Domain, not the position from 0 to 1. For x 2.5 on the
        // ten-unit axis the position is 0.25, and the domain [2 4] turns it into 2 + 0.25 * 2 =
        // 2.5. Beyond an extended end it stays at that end's value, 4 for x 11.
        double t;
    } cases[] = {
        {"axial middle", AxialRgb(""), 5, 3, true, 0.5},
        {"axial before the start", AxialRgb(""), -1, 0, false, 0},
        {"axial before the start, extended", AxialRgb(" /Extend [true false]"), -1, 0, true, 0},
        {"axial after the end", AxialRgb(" /Extend [true false]"), 11, 0, false, 0},
        {"axial after the end, extended", AxialRgb(" /Extend [false true] /Domain [2 4]"), 11, 0, true, 4},
        {"axial domain maps the position", AxialRgb(" /Domain [2 4]"), 2.5, 0, true, 2.5},
        {"axial domain with equal ends", AxialRgb(" /Domain [0.5 0.5]"), 7, 0, true, 0.5},
        {"axial end points that coincide", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [3 3 3 3] /Function " +
                                               kRgbFn + " /Extend [true true] >>", 3, 3, false, 0},
        {"axial outside its box", AxialRgb(" /BBox [0 0 4 4]"), 5, 1, false, 0},
        {"radial between concentric circles",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 10] /Function " + kRgbFn + " >>", 0, 5, true,
         0.5},
        {"radial outside, not extended",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 10] /Function " + kRgbFn + " >>", 0, 11,
         false, 0},
        {"radial outside, extended",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 0 0 0 10] /Function " + kRgbFn +
             " /Extend [false true] >>", 0, 20, true, 1},
        // Circles of radius 5 moving from x 0 to x 10: the point (8, 0) lies
        // on the circles at s 0.3 (centre 3) and 1.3 (centre 13); without the
        // end extended the later one is beyond the shading.
        {"radial, later circle not extended",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 5 10 0 5] /Function " + kRgbFn + " >>", 8, 0, true,
         0.3},
        {"radial, later circle extended",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 5 10 0 5] /Function " + kRgbFn +
             " /Extend [false true] >>", 8, 0, true, 1},
        {"radial, same circle twice",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [4 4 2 4 4 2] /Function " + kRgbFn +
             " /Extend [true true] >>", 4, 5, false, 0},
        {"radial, negative radius",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 -1 0 0 10] /Function " + kRgbFn + " >>", 0, 5,
         false, 0},
    };
    for (const Case& c : cases) {
        ShadingDoc doc({c.shading});
        const Shading sh(doc.Get(2));
        const Shd::ShadingSampler sampler(*sh.GetImpl());
        // This lies outside the domains used above, so a sampler that reports a painted point
        // without setting t fails the comparison.
        double t = -100;
        EXPECT_EQ(sampler.ParamAt(c.x, c.y, t), c.painted) << c.why;
        if (c.painted) EXPECT_NEAR(t, c.t, 1e-9) << c.why;
        Common::ColorComponents color;
        // ColorAt() has to agree with ParamAt() on which points are painted, including those ruled
        // out by the box or by degenerate geometry.
        EXPECT_EQ(sampler.ColorAt(c.x, c.y, color), c.painted) << c.why;
    }
}

// The point goes through the inverse of /Matrix before it is tested against the domain. With [100
// 0 0 50 10 20], (35, 45) becomes ((35 - 10) / 100, (45 - 20) / 50) = (0.25, 0.5), while x 5
// becomes -0.05 and falls outside. [1 2 2 4 0 0] has determinant 1 * 4 - 2 * 2 = 0 and no inverse,
// so nothing is painted. A domain of no width also paints nothing, unlike the axial case with
// equal ends.
TEST(ShadingSampler, FunctionBasedThroughItsMatrix) {
    struct Case {
        const char* why;
        const char* entries;
        double x, y;
        bool painted;
        double value;
    } cases[] = {
        {"identity", "", 0.25, 0.5, true, 0.25},
        {"outside the domain", "", 1.5, 0.5, false, 0},
        {"scaled and moved", " /Matrix [100 0 0 50 10 20]", 35, 45, true, 0.25},
        {"scaled, outside", " /Matrix [100 0 0 50 10 20]", 5, 45, false, 0},
        {"singular matrix", " /Matrix [1 2 2 4 0 0]", 0.25, 0.5, false, 0},
        {"zero matrix", " /Matrix [0 0 0 0 0 0]", 0, 0, false, 0},
        {"domain with equal ends in x", " /Domain [0.5 0.5 0 1]", 0.5, 0.5, false, 0},
        {"domain with equal ends in y", " /Domain [0 1 0.5 0.5]", 0.5, 0.5, false, 0},
        {"box with no area", " /BBox [0 0 0 1]", 0, 0.5, false, 0},
    };
    for (const Case& c : cases) {
        ShadingDoc doc({"<< /ShadingType 1 /ColorSpace /DeviceGray /Function 3 0 R" + std::string(c.entries) + " >>",
                        kXYFn});
        const Shading sh(doc.Get(2));
        const Shd::ShadingSampler sampler(*sh.GetImpl());
        Common::ColorComponents color;
        EXPECT_EQ(sampler.ColorAt(c.x, c.y, color), c.painted) << c.why;
        if (c.painted) EXPECT_NEAR(color[0], c.value, 1e-9) << c.why;
        double t;
        // A function-based shading is driven by two coordinates and has no single parameter, so
        // ParamAt() returns false even at points that ColorAt() paints.
        EXPECT_FALSE(sampler.ParamAt(c.x, c.y, t)) << c.why;
    }
}

// Passes colours through unchanged, since a ramp takes a converter and these tests look only at
// indices and parameters.
struct NoConverter : Shd::iRampColorConverter {
    void Convert(const Common::ColorComponents& in, Common::ColorComponents& out) const override { out = in; }
};

TEST(ColorRamp, IndexAndParameterStayOnTheRamp) {
    ShadingDoc doc({AxialRgb("")});
    const Shading sh(doc.Get(2));
    const NoConverter conv;
    // Eleven entries starting at 2.0 over a length of 1.0, so the last argument is a length and
    // not an end value. That makes ten steps of 0.1, with entry 0 at 2.0 and entry 10 at 3.0.
    const Shd::ColorRamp ramp(*sh.GetImpl(), 11, &conv, 7, 8, 2.0, 1.0);
    EXPECT_EQ(ramp.GetColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(ramp.GetSetting0(), 7);
    EXPECT_EQ(ramp.GetSetting1(), 8);
    // The nearest entry is chosen: 2.54 is 5.4 steps from the start and gives 5, 2.56 is 5.6 steps
    // and gives 6. Parameters off the range, infinities included, go to the nearer end, and NaN
    // goes to 0 because it has no order to clamp by.
    struct Case {
        double t;
        Int32 index;
    } cases[] = {{2.0, 0}, {2.5, 5}, {2.54, 5}, {2.56, 6}, {3.0, 10}, {1.0, 0}, {9.0, 10}, {std::nan(""), 0},
                 {-INFINITY, 0}, {INFINITY, 10}};
    for (const Case& c : cases) EXPECT_EQ(ramp.IndexOf(c.t), c.index) << c.t;
    EXPECT_EQ(ramp.ParamOf(0), 2.0);
    EXPECT_EQ(ramp.ParamOf(10), 3.0);
    // Indices off the table are clamped too, so 99 acts as 10 and -3 as 0.
    EXPECT_EQ(ramp.ParamOf(99), 3.0);
    EXPECT_EQ(ramp.ParamOf(-3), 2.0);

    // A /Domain with equal ends: a range of length 0 has one colour.
    const Shd::ColorRamp flat(*sh.GetImpl(), 256, &conv, 0, 0, 0.5, 0.0);
    // Dividing by the length would give 0 / 0 at 0.5 and infinity at 1.0, and clamping infinity
    // would pick entry 255. A zero length therefore needs its own answer, index 0 for each input.
    for (double t : {0.5, 0.0, 1.0, std::nan("")}) EXPECT_EQ(flat.IndexOf(t), 0) << t;
    EXPECT_EQ(flat.ParamOf(255), 0.5);
    // Entry counts outside the limits are brought into them.
    EXPECT_EQ(Shd::ColorRamp(*sh.GetImpl(), 0, &conv, 0, 0, 0, 1).GetEntryCount(), 1);
    // A negative count still leaves one usable entry. With a single entry there is no step between
    // entries, so 0.7 must map to index 0.
    EXPECT_EQ(Shd::ColorRamp(*sh.GetImpl(), -5, &conv, 0, 0, 0, 1).IndexOf(0.7), 0);
    // The upper limit is 65536 entries, so an enormous request cannot set the size of the table.
    EXPECT_EQ(Shd::ColorRamp(*sh.GetImpl(), 1 << 30, &conv, 0, 0, 0, 1).GetEntryCount(), 1 << 16);
}

}  // namespace
}  // namespace kzr::PDF
