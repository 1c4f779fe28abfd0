/*
 * Drives GStateImpl through its setters and checks two things: the value read back, and the record
 * of which attributes have changed. That record is observed in two ways, as flags asked for by
 * index (ChangedSet) and as a linked list walked from the newest entry (ChangeOrder), so a fault
 * in one does not hide behind the other. Many tests first put a known value in place and call
 * ClearChangeList, so that what is seen afterwards comes from the call under test alone.
 * ClearChangeList also resets the local transform, which the transform tests depend on.
 */
#include "PDF/Content/GStateImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "PDF/Color/ColorSpaceFixture.h"

namespace kzr::PDF {
namespace {

using Common::ColorComponents;
using Common::Matrix2D;

// Asks for the flag of each index from 0 up to kAttributeCount, without following the list. The
// result is sorted and says nothing about order; ChangeOrder covers that.
std::set<int> ChangedSet(const GStateImpl& gs) {
    std::set<int> out;
    for (int i = 0; i < GState::kAttributeCount; ++i) {
        if (gs.IsChanged(i)) out.insert(i);
    }
    return out;
}

// The change list as the writer walks it, newest first.
std::vector<int> ChangeOrder(const GStateImpl& gs) {
    std::vector<int> out;
    // The size limit guards against a list that loops back on itself: the walk stops at 41
    // entries, and the comparison in the test fails instead of the run hanging.
    for (int i = gs.FirstChanged(); i != GState::e_null && out.size() <= 40; i = gs.NextChanged(i)) out.push_back(i);
    return out;
}

// Compares with gtest's DOUBLE_EQ, which allows a few units of rounding in the last place, because
// the wanted matrices are often products. A NaN entry never matches, so this helper is no use for
// matrices that hold one.
void ExpectMatrix(const Matrix2D& m, const Matrix2D& want) {
    EXPECT_DOUBLE_EQ(m.a, want.a);
    EXPECT_DOUBLE_EQ(m.b, want.b);
    EXPECT_DOUBLE_EQ(m.c, want.c);
    EXPECT_DOUBLE_EQ(m.d, want.d);
    EXPECT_DOUBLE_EQ(m.h, want.h);
    EXPECT_DOUBLE_EQ(m.v, want.v);
}

TEST(GStateDefaultsTest, NewStateHasTheDocumentedDefaultsAndNoChanges) {
    GStateImpl gs;
    EXPECT_TRUE(gs.GetCTM().IsIdentity());
    // The soft mask matrix starts as all zeros, unlike the CTM, which starts as the identity.
    EXPECT_TRUE(gs.GetSoftMaskMatrix().IsZero());
    EXPECT_EQ(gs.GetStrokeColorSpace().GetType(), ColorSpace::e_device_gray);
    EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
    EXPECT_TRUE(gs.GetStrokeColor().Equals(ColorComponents(0, 0, 0, 0)));
    EXPECT_TRUE(gs.GetFillColor().Equals(ColorComponents(0, 0, 0, 0)));
    EXPECT_FALSE(gs.GetStrokePattern().IsValid());
    EXPECT_EQ(gs.GetStrokePattern().GetType(), IPatternColor::e_null);
    // A pattern that was never set reports -1 as its display list id, so 0 and above remain usable
    // as real ids.
    EXPECT_EQ(gs.GetFillPattern().GetDisplistId(), -1);
    EXPECT_EQ(gs.GetLineWidth(), 1.0);
    EXPECT_EQ(gs.GetMiterLimit(), 10.0);
    EXPECT_EQ(gs.GetFlatness(), 1.0);
    EXPECT_EQ(gs.GetLineCap(), 0);
    EXPECT_EQ(gs.GetLineJoin(), 0);
    EXPECT_EQ(gs.GetHorizontalScale(), 100.0);
    EXPECT_EQ(gs.GetSmoothness(), 0.1);
    EXPECT_EQ(gs.GetFillAlpha(), 1.0);
    EXPECT_EQ(gs.GetStrokeAlpha(), 1.0);
    EXPECT_EQ(gs.GetBlendMode(), GState::e_bl_normal);
    EXPECT_EQ(gs.GetRenderingIntent(), GState::e_relative_colorimetric);
    EXPECT_TRUE(gs.GetTextKnockout());
    EXPECT_FALSE(gs.GetAlphaIsShape());
    EXPECT_FALSE(gs.GetStrokeOverprint());
    EXPECT_FALSE(gs.GetFillOverprint());
    EXPECT_EQ(gs.GetOverprintMode(), 0);
    EXPECT_TRUE(gs.GetFont().IsEmpty());
    EXPECT_EQ(gs.GetFontSize(), 0.0);
    EXPECT_EQ(gs.GetSoftMask(), nullptr);
    EXPECT_EQ(gs.GetTransfer(), nullptr);
    EXPECT_EQ(gs.GetHalftone(), nullptr);
    // The vector starts with one entry so that the check below proves GetDashArray replaces the
    // caller's content and does not append to it or leave it alone.
    std::vector<double> dashes{1.0};
    gs.GetDashArray(dashes);
    EXPECT_TRUE(dashes.empty());
    EXPECT_TRUE(gs.GetType3GlyphMetrics().empty());
    EXPECT_TRUE(ChangedSet(gs).empty());
    // e_null is the end mark of the change list, and an empty list yields it at once. ChangeOrder
    // relies on this to stop.
    EXPECT_EQ(gs.FirstChanged(), GState::e_null);
    EXPECT_TRUE(gs.IsGStateImpl());
    EXPECT_FALSE(gs.IsColorLocked());
}

// Every setter marks exactly its attributes (and the colour-space setters
// the colour too).
struct MarkCase {
    // Printed when a check fails, since all cases run in one loop.
    const char* name;
    // The single action under test, run on a newly built state.
    std::function<void(GStateImpl&)> set;
    // The complete set of indices expected afterwards, not just a part of it. An empty set states
    // that the call must leave no mark.
    std::set<int> marks;
};

// The table is built on the first call and then shared by reference. Several cases store what a
// new state already holds, such as a null transfer, a null halftone or a reset of an identity
// transform, and still expect a mark: setters mark on the call, not on a difference in value.
// SetCTM is the exception that takes effect without a mark. A new setter needs a row here, and a
// new attribute without one fails the coverage loop in the test below.
const std::vector<MarkCase>& MarkCases() {
    static const std::vector<MarkCase> cases = {
        {"Concat", [](GStateImpl& g) { g.Concat(2, 0, 0, 2, 0, 0); }, {GState::e_transform}},
        {"SetLocalTransform", [](GStateImpl& g) { g.SetLocalTransform(Matrix2D(2, 0, 0, 2, 1, 1)); }, {GState::e_transform}},
        {"ResetLocalTransform", [](GStateImpl& g) { g.ResetLocalTransform(); }, {GState::e_transform}},
        {"SetCTM", [](GStateImpl& g) { g.SetCTM(Matrix2D(3, 0, 0, 3, 0, 0)); }, {}},
        {"SetRenderingIntent", [](GStateImpl& g) { g.SetRenderingIntent(3); }, {GState::e_rendering_intent}},
        {"SetStrokeColorSpace", [](GStateImpl& g) { g.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB()); },
         {GState::e_stroke_cs, GState::e_stroke_color}},
        {"SetStrokeColor", [](GStateImpl& g) { g.SetStrokeColor(ColorComponents(1, 0, 0, 0)); }, {GState::e_stroke_color}},
        {"SetStrokePattern", [](GStateImpl& g) { g.SetStrokePattern(PatternColor(nullptr, 3)); }, {GState::e_stroke_color}},
        {"SetFillColorSpace", [](GStateImpl& g) { g.SetFillColorSpace(ColorSpace::CreateDeviceCMYK()); },
         {GState::e_fill_cs, GState::e_fill_color}},
        {"SetFillColor", [](GStateImpl& g) { g.SetFillColor(ColorComponents(1, 0, 0, 0)); }, {GState::e_fill_color}},
        {"SetFillPattern", [](GStateImpl& g) { g.SetFillPattern(PatternColor(nullptr, 3), ColorComponents(1, 1, 1, 1)); },
         {GState::e_fill_color}},
        {"SetLineWidth", [](GStateImpl& g) { g.SetLineWidth(2); }, {GState::e_line_width}},
        {"SetLineCap", [](GStateImpl& g) { g.SetLineCap(1); }, {GState::e_line_cap}},
        {"SetLineJoin", [](GStateImpl& g) { g.SetLineJoin(2); }, {GState::e_line_join}},
        {"SetFlatness", [](GStateImpl& g) { g.SetFlatness(5); }, {GState::e_flatness}},
        {"SetMiterLimit", [](GStateImpl& g) { g.SetMiterLimit(4); }, {GState::e_miter_limit}},
        {"SetDashPattern", [](GStateImpl& g) { g.SetDashPattern({3, 1}, 0); }, {GState::e_dash_pattern}},
        {"SetType3GlyphMetrics", [](GStateImpl& g) { g.SetType3GlyphMetrics({500, 0}); }, {GState::e_glyph_metrics}},
        {"SetCharSpacing", [](GStateImpl& g) { g.SetCharSpacing(1); }, {GState::e_char_spacing}},
        {"SetWordSpacing", [](GStateImpl& g) { g.SetWordSpacing(1); }, {GState::e_word_spacing}},
        {"SetHorizontalScale", [](GStateImpl& g) { g.SetHorizontalScale(50); }, {GState::e_horizontal_scale}},
        {"SetLeading", [](GStateImpl& g) { g.SetLeading(14); }, {GState::e_leading}},
        {"SetFont", [](GStateImpl& g) { g.SetFont(Font(), 12); }, {GState::e_font}},
        {"SetTextRenderMode", [](GStateImpl& g) { g.SetTextRenderMode(7); }, {GState::e_text_render_mode}},
        {"SetTextRise", [](GStateImpl& g) { g.SetTextRise(3); }, {GState::e_text_rise}},
        {"SetTextKnockout", [](GStateImpl& g) { g.SetTextKnockout(false); }, {GState::e_text_knockout}},
        {"MarkChanged(TJ)", [](GStateImpl& g) { g.MarkChanged(GState::e_text_pos_offset); }, {GState::e_text_pos_offset}},
        {"SetBlendMode", [](GStateImpl& g) { g.SetBlendMode(2); }, {GState::e_blend_mode}},
        {"SetFillAlpha", [](GStateImpl& g) { g.SetFillAlpha(0.5); }, {GState::e_fill_alpha}},
        {"SetStrokeAlpha", [](GStateImpl& g) { g.SetStrokeAlpha(0.5); }, {GState::e_stroke_alpha}},
        {"SetAlphaIsShape", [](GStateImpl& g) { g.SetAlphaIsShape(true); }, {GState::e_alpha_is_shape}},
        {"SetSoftMask", [](GStateImpl& g) { g.SetSoftMask(nullptr); }, {GState::e_soft_mask}},
        {"SetSmoothness", [](GStateImpl& g) { g.SetSmoothness(0.5); }, {GState::e_smoothness}},
        {"SetStrokeAdjustment", [](GStateImpl& g) { g.SetStrokeAdjustment(true); }, {GState::e_stroke_adjustment}},
        {"SetStrokeOverprint", [](GStateImpl& g) { g.SetStrokeOverprint(true); }, {GState::e_stroke_overprint}},
        {"SetFillOverprint", [](GStateImpl& g) { g.SetFillOverprint(true); }, {GState::e_fill_overprint}},
        {"SetOverprintMode", [](GStateImpl& g) { g.SetOverprintMode(1); }, {GState::e_overprint_mode}},
        {"SetTransfer", [](GStateImpl& g) { g.SetTransfer(nullptr); }, {GState::e_transfer}},
        {"SetBlackGeneration", [](GStateImpl& g) { g.SetBlackGeneration(nullptr); }, {GState::e_black_generation}},
        {"SetUndercolorRemoval", [](GStateImpl& g) { g.SetUndercolorRemoval(nullptr); }, {GState::e_undercolor_removal}},
        {"SetHalftone", [](GStateImpl& g) { g.SetHalftone(nullptr); }, {GState::e_halftone}},
        // Ignored calls mark nothing.
        {"SetDashPattern(negative)", [](GStateImpl& g) { g.SetDashPattern({3, -1}, 0); }, {}},
        {"MarkChanged(out of range)", [](GStateImpl& g) { g.MarkChanged(37); g.MarkChanged(-1); }, {}},
    };
    return cases;
}

TEST(GStateChangeListTest, EachSetterMarksItsAttributesOnly) {
    std::set<int> covered;
    for (const MarkCase& c : MarkCases()) {
        // A new state per case keeps the marks of one setter from showing up in the next.
        GStateImpl gs;
        c.set(gs);
        EXPECT_EQ(ChangedSet(gs), c.marks) << c.name;
        // Collects the expected marks, not the observed ones; the comparison just above is what
        // ties the two together.
        covered.insert(c.marks.begin(), c.marks.end());
        gs.ClearChangeList();
        EXPECT_TRUE(ChangedSet(gs).empty()) << c.name;
    }
    // Every index but the font size (only the writer tests it) has a setter.
    for (int i = 0; i < GState::kAttributeCount; ++i) {
        // Catches an attribute that was added to the enum but has no row in MarkCases.
        if (i != GState::e_font_size) EXPECT_TRUE(covered.count(i)) << "no case marks attribute " << i;
    }
}

TEST(GStateChangeListTest, ListHoldsEachAttributeOnceNewestFirst) {
    GStateImpl gs;
    gs.SetLineWidth(2);
    // Kept to show that marking the same attribute a second time neither adds an entry nor changes
    // the list.
    const std::vector<int> once = ChangeOrder(gs);
    gs.SetLineWidth(3);
    EXPECT_EQ(ChangeOrder(gs), once);
    gs.SetBlendMode(2);
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetLineWidth(4);
    // Traced: line width enters first, blend mode goes in front of it, then SetFillColorSpace
    // marks the space and after it the colour, so the colour ends up foremost. The last
    // SetLineWidth finds its attribute already listed and does not move it to the front.
    EXPECT_EQ(ChangeOrder(gs), (std::vector<int>{GState::e_fill_color, GState::e_fill_cs, GState::e_blend_mode,
                                                 GState::e_line_width}));
    gs.ClearChangeList();
    EXPECT_FALSE(gs.IsChanged(GState::e_line_width));
    EXPECT_TRUE(ChangeOrder(gs).empty());
    // Indices outside the range answer false on both sides, so callers need not check them first.
    EXPECT_FALSE(gs.IsChanged(-5));
    EXPECT_FALSE(gs.IsChanged(1000));
}

TEST(GStateTransformTest, ConcatAccumulatesLocalTransformAndCTM) {
    GStateImpl gs;
    const Matrix2D start(2, 0, 0, 2, 10, 20);
    // SetCTM supplies the starting matrix only. It does not count as a local transform, which is
    // why the local result below is m1 * m2 without start.
    gs.SetCTM(start);
    const Matrix2D m1(1, 0, 0, 1, 5, 0), m2(0, 1, -1, 0, 0, 0), m3(3, 0, 0, 3, 1, 1);
    gs.Concat(m1);
    gs.Concat(m2.a, m2.b, m2.c, m2.d, m2.h, m2.v);
    ExpectMatrix(gs.GetLocalTransform(), m1 * m2);
    ExpectMatrix(gs.GetCTM(), start * m1 * m2);
    // The point (1, 0): m2 first, then m1, then the starting CTM.
    double x = 1, y = 0;
    // Worked through: m2 turns (1, 0) into (0, 1), m1 shifts it to (5, 1), and start doubles it
    // and adds (10, 20), giving (20, 22). With the factors in another order the numbers would
    // differ.
    gs.GetCTM().Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 20.0);
    EXPECT_DOUBLE_EQ(y, 22.0);

    // Setting replaces the local transform where Concat adds to it. The CTM must lose m1 * m2
    // before it gains m3, so the result is start * m3 and not start * m1 * m2 * m3.
    gs.SetLocalTransform(m3);
    ExpectMatrix(gs.GetLocalTransform(), m3);
    ExpectMatrix(gs.GetCTM(), start * m3);

    // Clearing the change list makes the local transform the identity but leaves the CTM as it is.
    // From here on the current CTM is the new base for later local transforms.
    gs.ClearChangeList();
    EXPECT_TRUE(gs.GetLocalTransform().IsIdentity());
    ExpectMatrix(gs.GetCTM(), start * m3);

    // The local transform is already the identity, so there is nothing to take out of the CTM, yet
    // the call still marks the attribute.
    gs.ResetLocalTransform();
    EXPECT_TRUE(gs.IsChanged(GState::e_transform));
    EXPECT_TRUE(gs.GetLocalTransform().IsIdentity());
    ExpectMatrix(gs.GetCTM(), start * m3);
}

TEST(GStateTransformTest, SingularAndNonFiniteMatricesGiveDefinedResults) {
    GStateImpl gs;
    gs.Concat(0, 0, 0, 0, 5, 5);  // singular: the inverse below is the identity
    // Has to exist before the next call, as the warning is raised during that call.
    Common::WarningCapture warnings;
    gs.SetLocalTransform(2, 0, 0, 2, 0, 0);
    EXPECT_TRUE(warnings.Contains("non-inv mtx"));
    // The old local transform cannot be undone, so it stays in the CTM and the new one is
    // multiplied on its right. The scale by 2 disappears in the zero entries and only the shift by
    // (5, 5) remains.
    ExpectMatrix(gs.GetCTM(), Matrix2D(0, 0, 0, 0, 5, 5) * Matrix2D(2, 0, 0, 2, 0, 0));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    GStateImpl odd;
    odd.Concat(inf, 0, 0, nan, 0, 0);
    // Replacing a transform with infinite and NaN entries must still leave exactly the local
    // transform that was given. The CTM is deliberately not compared here.
    odd.SetLocalTransform(1, 0, 0, 1, 0, 0);
    odd.SetLineWidth(nan);
    odd.SetMiterLimit(-inf);
    // Tested with isnan because NaN is not equal even to itself; an EXPECT_EQ would fail on the
    // right value.
    EXPECT_TRUE(std::isnan(odd.GetLineWidth()));
    EXPECT_EQ(odd.GetMiterLimit(), -inf);
    EXPECT_TRUE(odd.GetLocalTransform().IsIdentity());
}

TEST(GStateDashTest, BadDashArraysAreIgnoredWholeAndGoodOnesShared) {
    // The cases mark the exact limits. The sign test has no tolerance, so -1e-300 is refused,
    // while -0.0 passes because it is not less than zero. A negative phase is allowed, though a
    // negative entry is not, and an array of nothing but zeros is stored as it stands.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> dashes;
        double phase;
        bool accepted;
    } cases[] = {
        {"negative entry", {3, -1}, 0, false},
        {"tiny negative entry", {3, -1e-300}, 0, false},
        {"negative zero", {3, -0.0}, 0, true},
        {"NaN entry", {3, nan}, 0, false},
        {"infinite entry", {inf}, 0, false},
        {"negative infinite entry", {2, -inf}, 0, false},
        {"NaN phase", {3, 1}, nan, false},
        {"infinite phase", {3, 1}, inf, false},
        {"all zeros", {0, 0, 0}, 0, true},
        {"empty: a solid line", {}, 0, true},
        {"negative phase", {3, 1}, -2, true},
        {"thousands of entries", std::vector<double>(5000, 1.5), 1, true},
    };
    for (const Case& c : cases) {
        GStateImpl gs;
        // A recognisable earlier pattern, so that a refused call can be told from one that resets
        // the dashes to a solid line.
        gs.SetDashPattern({7, 7}, 3);
        gs.ClearChangeList();
        // Array and phase are taken or refused together: with the good array {3, 1} and a NaN
        // phase, the array is not stored either, and {7, 7} with phase 3 remains.
        gs.SetDashPattern(c.dashes, c.phase);
        std::vector<double> got;
        gs.GetDashArray(got);
        EXPECT_EQ(gs.IsChanged(GState::e_dash_pattern), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(got, c.dashes) << c.name;
            EXPECT_EQ(gs.GetDashPhase(), c.phase) << c.name;
        } else {
            EXPECT_EQ(got, (std::vector<double>{7, 7})) << c.name;
            EXPECT_EQ(gs.GetDashPhase(), 3.0) << c.name;
        }
    }
}

TEST(GStateCopyTest, CopiesShareDashesButNotChanges) {
    GStateImpl first;
    first.SetDashPattern({4, 2}, 1);
    first.SetFillColor(ColorComponents(0.25, 0.5, 0.75, 1));
    first.SetType3GlyphMetrics({1, 2, 3, 4, 5, 6});
    // A copy starts with the same marks as its source, along with the values.
    GStateImpl copy(first);
    EXPECT_EQ(ChangedSet(copy), ChangedSet(first));
    EXPECT_EQ(copy.GetType3GlyphMetrics(), first.GetType3GlyphMetrics());
    // Changing the copy must not reach the source, whose dashes and colour are read back below.
    copy.SetDashPattern({9}, 0);
    copy.SetFillColor(ColorComponents(1, 1, 1, 1));
    std::vector<double> dashes;
    first.GetDashArray(dashes);
    EXPECT_EQ(dashes, (std::vector<double>{4, 2}));
    EXPECT_TRUE(first.GetFillColor().Equals(ColorComponents(0.25, 0.5, 0.75, 1)));

    GStateImpl assigned;
    // Gives the target a value and a mark of its own. Assignment must wipe out both: the width
    // returns to the 1.0 held by copy, and the marks equal those of copy with no line width added.
    assigned.SetLineWidth(9);
    assigned = copy;
    assigned.GetDashArray(dashes);
    EXPECT_EQ(dashes, (std::vector<double>{9}));
    EXPECT_EQ(assigned.GetLineWidth(), 1.0);
    EXPECT_EQ(ChangedSet(assigned), ChangedSet(copy));

    // After this call the state has empty colour spaces, no dashes and no glyph metrics. It is not
    // a default state, whose spaces are DeviceGray, so it needs an assignment before colours are
    // used again.
    assigned.ReleaseResources();
    EXPECT_TRUE(assigned.GetFillColorSpace().IsEmpty());
    EXPECT_TRUE(assigned.GetStrokeColorSpace().IsEmpty());
    assigned.GetDashArray(dashes);
    EXPECT_TRUE(dashes.empty());
    EXPECT_TRUE(assigned.GetType3GlyphMetrics().empty());
    // A pooled state takes a whole state again by assignment.
    assigned = first;
    // DeviceGray is right here because first only had its fill colour set, which does not alter
    // the space.
    EXPECT_EQ(assigned.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
}

TEST(GStateCopyTest, MergeMultipliesLocalTransformsAndUnitesChangeLists) {
    GStateImpl running;
    running.Concat(2, 0, 0, 2, 0, 0);
    running.SetLineWidth(3);
    GStateImpl element;
    element.Concat(1, 0, 0, 1, 5, 7);
    element.SetBlendMode(GState::e_bl_multiply);
    element.SetLineWidth(8);
    // The running transform stands on the left: scale 2 times a shift by (5, 7) gives scale 2 with
    // a shift of (10, 14). For line width, changed on both sides, the element's 8 wins over 3. In
    // the list only blend mode is new and goes in front of line width and transform.
    running.MergeChanges(element);
    ExpectMatrix(running.GetLocalTransform(), Matrix2D(2, 0, 0, 2, 0, 0) * Matrix2D(1, 0, 0, 1, 5, 7));
    EXPECT_EQ(running.GetLineWidth(), 8.0);
    EXPECT_EQ(running.GetBlendMode(), GState::e_bl_multiply);
    EXPECT_EQ(ChangedSet(running),
              (std::set<int>{GState::e_transform, GState::e_line_width, GState::e_blend_mode}));
    // The merged index goes to the front; those it had keep their places.
    EXPECT_EQ(ChangeOrder(running), (std::vector<int>{GState::e_blend_mode, GState::e_line_width, GState::e_transform}));
}

TEST(GStateColorTest, ColourSpaceResetsColourAndKeepsPattern) {
    GStateImpl gs;
    gs.SetStrokePattern(PatternColor(nullptr, 4));
    // Set after the pattern to show that a plain colour does not remove it; the pattern with id 4
    // is still there at the end of the sequence.
    gs.SetStrokeColor(ColorComponents(0.3, 0.3, 0.3, 0.3));
    gs.ClearChangeList();
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK());
    EXPECT_EQ(ChangedSet(gs), (std::set<int>{GState::e_stroke_cs, GState::e_stroke_color}));
    EXPECT_EQ(gs.GetStrokeColorSpace().GetType(), ColorSpace::e_device_cmyk);
    // The expected colour is asked of the colour space itself, so the test holds the setter to
    // that space's own starting colour and not to fixed numbers.
    ColorComponents initial;
    ColorSpace::CreateDeviceCMYK().InitColor(initial);
    EXPECT_TRUE(gs.GetStrokeColor().Equals(initial));
    EXPECT_EQ(gs.GetStrokePattern().GetDisplistId(), 4);
    // An empty space fails as the colour space does, after it was taken.
    EXPECT_THROW(gs.SetFillColorSpace(ColorSpace()), Common::Exception);
}

// "cs" of a DeviceN space starts its colour at full tint of every colorant:
// a fill before any "scn" paints every ink, not the leftovers of the
// previous colour.
TEST(GStateColorTest, DeviceNSpaceStartsAtFullTint) {
    // Five colorants are one more than the four values the ColorComponents constructor is given in
    // these tests, so the check also reaches a component that such a colour does not name.
    testing::ColorSpaceDoc doc({{5, "[/DeviceN [/A /B /C /D /E] /DeviceCMYK "
                           "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 0 0 0] /N 1 >>]"}});
    GStateImpl gs;
    // Leaves 0.3 in the colour, so any component that is not reset shows up as something other
    // than 1.
    gs.SetFillColor(ColorComponents(0.3, 0.3, 0.3, 0.3));
    gs.SetFillColorSpace(ColorSpace(doc.Obj(5)));
    const ColorComponents& fill = gs.GetFillColor();
    // Stops the test if there are too few components, so the loop does not index past the end.
    ASSERT_GE(fill.GetCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fill[i], 1) << "component " << i;
}

TEST(GStateColorTest, ColourLockIgnoresColourSettersAndIsInheritedByCopies) {
    GStateImpl before;
    before.SetFillColor(ColorComponents(0.5, 0, 0, 0));
    GStateImpl locked(before);
    locked.SetType3GlyphMetrics({600, 0, 0, 0, 500, 700});
    // The metrics are set before the lock, and the clear comes after both, so the empty set
    // checked below speaks only for the calls made under the lock.
    locked.LockColor();
    locked.ClearChangeList();
    locked.SetFillColor(ColorComponents(1, 1, 1, 1));
    locked.SetStrokeColor(ColorComponents(1, 1, 1, 1));
    locked.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    locked.SetStrokePattern(PatternColor(nullptr, 2), ColorComponents(1, 1, 1, 1));
    // The rendering intent counts as colour under the lock, so it keeps its default value and
    // gains no mark.
    locked.SetRenderingIntent(GState::e_perceptual);
    EXPECT_TRUE(ChangedSet(locked).empty());
    EXPECT_TRUE(locked.GetFillColor().Equals(ColorComponents(0.5, 0, 0, 0)));
    EXPECT_EQ(locked.GetRenderingIntent(), GState::e_relative_colorimetric);
    locked.SetLineWidth(2);  // other attributes still change
    EXPECT_EQ(locked.GetLineWidth(), 2.0);

    // The lock is part of the copied state, so a state saved inside the locked part cannot be used
    // to get round it.
    GStateImpl inner(locked);
    inner.SetFillColor(ColorComponents(1, 1, 1, 1));
    EXPECT_TRUE(inner.IsColorLocked());
    EXPECT_TRUE(inner.GetFillColor().Equals(ColorComponents(0.5, 0, 0, 0)));
    // The state saved before d1 takes colours again.
    before.SetFillColor(ColorComponents(1, 1, 1, 1));
    // Locking the copy does not touch the state it was made from, so going back to the earlier
    // state also ends the lock.
    EXPECT_TRUE(before.GetFillColor().Equals(ColorComponents(1, 1, 1, 1)));
}

TEST(GStateGlyphMetricsTest, OnlyTwoOrSixNumbersAreKept) {
    for (std::size_t n : {0u, 1u, 2u, 4u, 6u, 7u}) {
        GStateImpl gs;
        // Old metrics are put in place to show that a wrong count empties them. This differs from
        // SetDashPattern, which keeps the old value when it refuses the new one.
        gs.SetType3GlyphMetrics({9, 9});
        gs.ClearChangeList();
        gs.SetType3GlyphMetrics(std::vector<double>(n, 1.0));
        // The mark is set for refused counts too: four numbers give an empty list and still a
        // changed attribute, since the old metrics are gone.
        EXPECT_TRUE(gs.IsChanged(GState::e_glyph_metrics)) << n;
        EXPECT_EQ(gs.GetType3GlyphMetrics().size(), (n == 2 || n == 6) ? n : 0u) << n;
    }
}

TEST(GStateNamesTest, BlendModeAndIntentTables) {
    // The position in this array is the code, so the order matters and a new name in the middle
    // would shift the codes after it.
    const char* names[] = {"Compatible", "Normal",    "Multiply",   "Screen", "Difference", "Darken",
                           "Lighten",    "ColorDodge", "ColorBurn", "Exclusion", "HardLight", "Overlay",
                           "SoftLight",  "Luminosity", "Hue",       "Saturation", "Color"};
    // Checks both directions for one code, so the two lookups cannot drift apart.
    for (int code = 0; code < 17; ++code) {
        EXPECT_STREQ(GStateImpl::BlendModeName(code), names[code]);
        EXPECT_EQ(GStateImpl::BlendModeFromName(names[code]), code);
    }
    EXPECT_STREQ(GStateImpl::BlendModeName(17), "");
    EXPECT_STREQ(GStateImpl::BlendModeName(-1), "");
    // The most negative int is included because a range check that negates its argument would
    // overflow on it.
    EXPECT_STREQ(GStateImpl::BlendModeName(std::numeric_limits<int>::min()), "");
    // Matching is on the whole name and its exact case: a prefix, a trailing blank or an extra
    // letter all give -1.
    for (const char* bad : {"N", "", "normal", "Normal ", "Colorx", "Foo"}) {
        EXPECT_EQ(GStateImpl::BlendModeFromName(bad), -1) << bad;
    }
    // A null name is accepted and handled like an unknown one.
    EXPECT_EQ(GStateImpl::BlendModeFromName(nullptr), -1);

    EXPECT_EQ(GStateImpl::RenderingIntentFromName("AbsoluteColorimetric"), 0);
    EXPECT_EQ(GStateImpl::RenderingIntentFromName("RelativeColorimetric"), 1);
    EXPECT_EQ(GStateImpl::RenderingIntentFromName("Saturation"), 2);
    EXPECT_EQ(GStateImpl::RenderingIntentFromName("Perceptual"), 3);
    // An unknown intent gives 4, one past the last known code, where an unknown blend mode gives
    // -1. Callers must test for the right one of the two. Case counts here as well.
    EXPECT_EQ(GStateImpl::RenderingIntentFromName("perceptual"), 4);
    EXPECT_EQ(GStateImpl::RenderingIntentFromName(""), 4);
    EXPECT_EQ(GStateImpl::RenderingIntentFromName(nullptr), 4);
}

// The setters neither clamp nor reject these values, so code that reads them must be ready for a
// negative width, an alpha above 1 or a mode that has no name.
TEST(GStateStoreTest, OutOfRangeValuesAreStoredUnchanged) {
    GStateImpl gs;
    gs.SetLineWidth(-3);
    gs.SetBlendMode(99);
    gs.SetRenderingIntent(-7);
    gs.SetFillAlpha(4.5);
    gs.SetOverprintMode(0x1FF);  // kept in 8 bits
    EXPECT_EQ(gs.GetLineWidth(), -3.0);
    EXPECT_EQ(gs.GetBlendMode(), 99);
    EXPECT_EQ(gs.GetRenderingIntent(), -7);
    EXPECT_EQ(gs.GetFillAlpha(), 4.5);
    // The one value here that does not come back as given: 0x1FF is 511 and needs nine bits, and
    // what is read back is 255.
    EXPECT_EQ(gs.GetOverprintMode(), 0xFF);
}

}  // namespace
}  // namespace kzr::PDF
