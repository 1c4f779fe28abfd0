// Path elements of page content carried into a layout content handler:
// what the handler is told, and which paths are refused.
#include "PDF/Layout/PathToLayoutHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Layout/Model/NullContentStream.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/GState.h"

namespace kzr::PDF {
namespace {

// Every call it is told, as text.
class ConverterRecorder : public Layout::NullContentStream {
public:
    std::vector<std::string> calls;
    // The coordinates are steps from the current point, not positions. For a curve, all three
    // points are counted from where the curve starts.
    void MoveTo(Int32 dx, Int32 dy) override { Add("m", {dx, dy}); }
    void LineTo(Int32 dx, Int32 dy) override { Add("l", {dx, dy}); }
    void CurveTo(const Layout::CurveSegment& c) override { Add("c", {c.m_x1, c.m_y1, c.m_x2, c.m_y2, c.m_x3, c.m_y3}); }
    void QuadTo(const Layout::QuadSegment& q) override { Add("q", {q.m_x1, q.m_y1, q.m_x2, q.m_y2}); }
    void ClosePath() override { Add("h", {}); }
    void SetLineWidth(Int32 w) override { Add("w", {w}); }
    void SetStrokeColor(UInt32 c) override { AddHex("stroke", c); }
    void SetFillColor(UInt32 c) override { AddHex("fill", c); }
    void SetLineStartCap(Int32 c) override { Add("cap", {c}); }
    void SetLineJoin(Int32 j) override { Add("join", {j}); }
    void SetMiterLimit(double m) override { calls.push_back("miter " + std::to_string(m)); }
    void SetFillRule(Int32 r) override { Add("rule", {r}); }

    // The calls of the given names only.
    std::string Only(const std::vector<std::string>& names) const {
        // The result keeps the order in which the calls were made, whatever the order of the
        // names. A call matches if it equals the name or starts with the name and a space, so "m"
        // picks "m 40 40" but not "miter 4.000000", and "h" is found although it has no arguments.
        std::string out;
        for (const auto& c : calls) {
            for (const auto& n : names) {
                if (c == n || c.rfind(n + " ", 0) == 0) out += (out.empty() ? "" : "; ") + c;
            }
        }
        return out;
    }

private:
    void Add(const char* name, std::vector<Int32> v) {
        std::string s = name;
        for (Int32 x : v) s += " " + std::to_string(x);
        calls.push_back(s);
    }
    void AddHex(const char* name, UInt32 c) {
        char buf[16];
        // Eight digits with alpha first: half-transparent red reads 80FF0000. With the closing
        // zero that takes 9 of the 16 bytes.
        std::snprintf(buf, sizeof buf, "%08X", c);
        calls.push_back(std::string(name) + " " + buf);
    }
};

struct ConverterCase {
    const char* name;
    std::function<void(ElementBuilderImpl&)> build;
    bool result;
    // Only calls with these names are compared with expected; a case says nothing about the
    // others.
    std::vector<std::string> only;
    const char* expected;
};

// Opaque red when alpha is 1. The colour space is set before the components, so that they are
// taken as RGB.
void ConverterFill(ElementBuilderImpl& b, double alpha) {
    GState& gs = b.GetGState();
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(Common::ColorComponents(1, 0, 0, 0));
    gs.SetFillAlpha(alpha);
}

// The width is in the units of the path and is scaled with it: 0.5 under the 40-fold matrix
// reaches the handler as 20.
void ConverterStroke(ElementBuilderImpl& b, double alpha, double width) {
    GState& gs = b.GetGState();
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(Common::ColorComponents(0, 0, 1, 0));
    gs.SetStrokeAlpha(alpha);
    gs.SetLineWidth(width);
}

TEST(ElementContentConverter, WritesOrRefusesPaths) {
    const Common::Matrix2D scale40(40, 0, 0, 40, 0, 0);
    const ConverterCase cases[] = {
        {"translucent stroke over translucent fill is refused",
         [](ElementBuilderImpl& b) {
             // The refusal has to come before the first move, since the expected text for "m" is
             // empty: a refused path leaves no partial outline behind in the handler.
             b.re(0, 0, 10, 5);
             ConverterFill(b, 0.5);
             ConverterStroke(b, 0.5, 1);
             b.B();
         },
         false, {"m"}, ""},
        {"an opaque stroke over it is written",
         [](ElementBuilderImpl& b) {
             // The same translucent fill is accepted once the stroke is opaque. The order matters
             // too: fill colour and rule are told before the stroke colour. Alpha 0.5 is 127.5 of
             // 255 and becomes 80 in hex.
             b.re(0, 0, 10, 5);
             ConverterFill(b, 0.5);
             ConverterStroke(b, 1, 1);
             b.B();
         },
         true, {"fill", "stroke", "rule"}, "fill 80FF0000; rule 1; stroke FF0000FF"},
        {"a dashed stroke is refused",
         [](ElementBuilderImpl& b) {
             b.MoveTo(0, 0);
             b.l(1, 1);
             ConverterStroke(b, 1, 1);
             b.GetGState().SetDashPattern({3, 1}, 0);
             b.S();
         },
         false, {"m", "l"}, ""},
        {"a pattern fill is refused",
         [](ElementBuilderImpl& b) {
             b.re(0, 0, 1, 1);
             b.GetGState().SetFillColorSpace(ColorSpace::CreatePattern());
             b.f();
         },
         false, {"m"}, ""},
        {"another blend mode is refused",
         [](ElementBuilderImpl& b) {
             b.re(0, 0, 1, 1);
             ConverterFill(b, 1);
             b.GetGState().SetBlendMode(GState::e_bl_multiply);
             b.f();
         },
         false, {"fill"}, ""},
        {"grey is converted, half rounds to even",
         [](ElementBuilderImpl& b) {
             b.re(0, 0, 1, 1);
             b.GetGState().SetFillColorSpace(ColorSpace::CreateDeviceGray());
             b.GetGState().SetFillColor(Common::ColorComponents(0.5, 0, 0, 0));
             b.f_star();
         },
         true, {"fill", "rule"}, "fill FF808080; rule 2"},
        {"components out of range stay in range",
         [](ElementBuilderImpl& b) {
             b.re(0, 0, 1, 1);
             b.GetGState().SetFillColorSpace(ColorSpace::CreateDeviceRGB());
             // Clamped to 0..1 first, 1.2 gives FF and -3 gives 00; 0.25 is 63.75 of 255 and
             // rounds to 64, which is 40 in hex.
             b.GetGState().SetFillColor(Common::ColorComponents(1.2, -3, 0.25, 0));
             b.f();
         },
         true, {"fill"}, "fill FFFF0040"},
        {"a rectangle: four sides and a close, no return move",
         [](ElementBuilderImpl& b) {
             // Only three lines are written for the rectangle, as the close draws the fourth side.
             // Each is a step from the corner before: 10 by 5 scaled by 40 gives 400 0, then 0
             // 200, then -400 0.
             b.re(0, 0, 10, 5);
             b.h();
             ConverterFill(b, 1);
             b.f();
         },
         true, {"m", "l", "h"}, "m 0 0; l 400 0; l 0 200; l -400 0; h"},
        {"the pen goes back to the origin",
         [](ElementBuilderImpl& b) {
             // The move leads to 40 40, and the curve's points 80 40, 120 80 and 120 80 become 40
             // 0, 80 40 and 80 40 from there. The line ends where the pen already is, hence "l 0
             // 0", and the final "m -120 -80" undoes the whole way. Join 0 of the graphics state
             // is told as 2.
             b.MoveTo(1, 1);
             b.c(2, 1, 3, 2, 3, 2);
             b.l(3, 2);
             ConverterStroke(b, 1, 0.5);
             b.GetGState().SetLineJoin(0);
             b.GetGState().SetMiterLimit(4);
             b.S();
         },
         true, {"m", "l", "c", "w", "join", "miter"},
         "join 2; miter 4.000000; w 20; m 40 40; c 40 0 80 40 80 40; l 0 0; m -120 -80"},
        {"points that run out fail",
         [](ElementBuilderImpl& b) {
             b.MoveTo(1, 1);
             b.l(2, 2);
             ConverterFill(b, 1);
             b.f();
             // The path holds two points, used up by the first two types, so the third finds none.
             // Unlike the refusals above, this failure comes after the move and the line have been
             // passed on, so the handler keeps them although the result is false.
             const UInt8 types[] = {1, 2, 3};
             b.SetPathTypes(types, 3);
         },
         false, {"m", "l", "c"}, "m 40 40; l 40 40"},
        {"nothing painted: nothing drawn, success",
         [](ElementBuilderImpl& b) {
             // Even with nothing painted, the handler is told both colours as 0 and a line width
             // of 0, so values from an earlier path do not linger. No outline follows, and this
             // still counts as success.
             b.re(0, 0, 1, 1);
             b.n();
         },
         true, {"m", "fill", "stroke", "w"}, "fill 00000000; w 0; stroke 00000000"},
    };
    for (const auto& c : cases) {
        // Builder, recorder and converter are new for each case, because the converter remembers
        // the fill rule it last told and would otherwise leave out a "rule" call that a later case
        // expects.
        ElementBuilder builder;
        ElementBuilderImpl& b = builder.GetBuilder();
        b.ResetElement();
        c.build(b);
        ConverterRecorder recorder;
        ElementContentConverter converter(recorder);
        EXPECT_EQ(converter.AppendPathElement(b, scale40), c.result) << c.name;
        EXPECT_EQ(recorder.Only(c.only), c.expected) << c.name;
    }
}

TEST(ElementContentConverter, TellsTheFillRuleOnlyWhenItChanges) {
    ConverterRecorder recorder;
    ElementContentConverter converter(recorder);
    // Each path gets a new builder, but the converter and recorder are shared, as the remembered
    // fill rule is what is tested.
    const auto path = [&](bool winding, double alpha) {
        ElementBuilder builder;
        ElementBuilderImpl& b = builder.GetBuilder();
        b.ResetElement();
        b.re(0, 0, 1, 1);
        ConverterFill(b, alpha);
        winding ? b.f() : b.f_star();
        EXPECT_TRUE(converter.AppendPathElement(b, Common::Matrix2D()));
    };
    // The first path tells rule 1 and the second adds nothing. Even-odd filling then brings rule
    // 2, and the last path goes back to 1: three calls for five paths.
    path(true, 1);
    path(true, 1);
    path(false, 0);  // unpainted fills do not count
    path(false, 1);
    path(true, 1);
    EXPECT_EQ(recorder.Only({"rule"}), "rule 1; rule 2; rule 1");
    EXPECT_EQ(converter.GetFillRuleState(), 1);
}

}  // namespace
}  // namespace kzr::PDF
