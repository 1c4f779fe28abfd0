// Shadow elements and shadow states: a shadow without overrides answers what
// its element answers; overrides show through the element interface and
// the graphics state while the wrapped element and its state stay as they
// were; a reset forwards everything again.
#include "PDF/Content/ShadowElement.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/SoftMask.h"
#include "PDF/PDFTestUtil.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

// Allowed distance between our glyph origins and those in mutool's trace; values computed in the
// same process are held to 1e-9 instead.
constexpr double kTolerance = 0.01;

void ExpectSameMatrix(const Common::Matrix2D& got, const Common::Matrix2D& want, const char* what) {
    const double g[6] = {got.a, got.b, got.c, got.d, got.h, got.v};
    const double w[6] = {want.a, want.b, want.c, want.d, want.h, want.v};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-9) << what << ", item " << i;
}

// Flattens the glyph origins to x0, y0, x1, y1 and so on. They are in text space, before the text
// matrix, so a caller that wants page positions has to apply that matrix itself.
std::vector<double> Positions(const Element& e) {
    std::vector<double> out;
    for (CharIterator it = e.GetCharIterator(); !it.IsEnd(); it.Next()) {
        out.push_back(it.GetGlyphX());
        out.push_back(it.GetGlyphY());
    }
    return out;
}

// Every query a consumer makes of an element, shadow against wrapped.
void ExpectSameElement(ShadowElement& shadow, Element& e, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(shadow.GetType(), e.GetType());
    ExpectSameMatrix(shadow.GetCTM(), e.GetCTM(), "CTM");
    Rect got;
    Rect want;
    EXPECT_EQ(shadow.GetBBox(got), e.GetBBox(want));
    EXPECT_EQ(got.x1, want.x1);
    EXPECT_EQ(got.y1, want.y1);
    EXPECT_EQ(got.x2, want.x2);
    EXPECT_EQ(got.y2, want.y2);
    EXPECT_EQ(shadow.IsClippingPath(), e.IsClippingPath());
    EXPECT_EQ(shadow.IsStroked(), e.IsStroked());
    EXPECT_EQ(shadow.IsFilled(), e.IsFilled());
    EXPECT_EQ(shadow.IsWindingFill(), e.IsWindingFill());
    EXPECT_EQ(shadow.IsClipWindingFill(), e.IsClipWindingFill());
    // This compares pointers: without an override the shadow has to lend the element's own arrays,
    // and a copy with equal contents would fail. The points and the text data below are held to
    // the same rule.
    EXPECT_EQ(shadow.GetPathTypes(), e.GetPathTypes());
    EXPECT_EQ(shadow.GetPathTypesCount(), e.GetPathTypesCount());
    EXPECT_EQ(shadow.GetPathPoints(), e.GetPathPoints());
    EXPECT_EQ(shadow.GetPathPointCount(), e.GetPathPointCount());
    EXPECT_EQ(shadow.GetXObject(), e.GetXObject());
    EXPECT_EQ(shadow.IsOCVisible(), e.IsOCVisible());
    if (e.GetType() == Element::e_text) {
        EXPECT_EQ(shadow.GetTextData(), e.GetTextData());
        EXPECT_EQ(shadow.GetTextDataSize(), e.GetTextDataSize());
        ExpectSameMatrix(shadow.GetTextMatrix(), e.GetTextMatrix(), "text matrix");
        EXPECT_EQ(shadow.HasTextMatrix(), e.HasTextMatrix());
        EXPECT_EQ(Positions(shadow), Positions(e));
        EXPECT_EQ(shadow.GetTextLength(), e.GetTextLength());
        EXPECT_EQ(shadow.GetPosAdjustment(), e.GetPosAdjustment());
        EXPECT_EQ(shadow.GetCurrentPosition(), e.GetCurrentPosition());
    }
    // The states are compared through their getters and not by address, because the shadow hands
    // out its own state object in front of the element's.
    GState& s = shadow.GetGState();
    GState& g = e.GetGState();
    EXPECT_EQ(s.GetLineWidth(), g.GetLineWidth());
    EXPECT_EQ(s.GetLineCap(), g.GetLineCap());
    EXPECT_EQ(s.GetLineJoin(), g.GetLineJoin());
    EXPECT_EQ(s.GetMiterLimit(), g.GetMiterLimit());
    EXPECT_EQ(s.GetFillColor().Get(0), g.GetFillColor().Get(0));
    EXPECT_EQ(s.GetStrokeColor().Get(0), g.GetStrokeColor().Get(0));
    EXPECT_EQ(s.GetFillColorSpace().GetType(), g.GetFillColorSpace().GetType());
    EXPECT_EQ(s.GetFontSize(), g.GetFontSize());
    EXPECT_EQ(s.GetCharSpacing(), g.GetCharSpacing());
    EXPECT_EQ(s.GetBlendMode(), g.GetBlendMode());
    std::vector<double> sd;
    std::vector<double> gd;
    s.GetDashArray(sd);
    g.GetDashArray(gd);
    EXPECT_EQ(sd, gd);
    // The change flags have to be forwarded as well, attribute by attribute, because a shadow
    // state keeps no change list of its own.
    for (int a = 0; a < GState::kAttributeCount; ++a) EXPECT_EQ(s.IsChanged(a), g.IsChanged(a)) << "attribute " << a;
}

// Runs the content through a builder and calls check with a shadow of every
// element of the given kind.
void WithShadows(const std::string& content, int type, const std::function<void(ShadowElement&, Element&)>& check,
                 std::map<std::string, Font> fonts = {}) {
    // One builder and one shadow serve the whole run. Each matching element resets the shadow onto
    // itself before check is called, so overrides from one call are gone in the next, and check
    // should keep no pointer or reference to either object after it returns.
    ElementBuilderImpl builder;
    builder.Reset();
    ContentRunner runner(builder, std::move(fonts));
    ShadowElement shadow;
    int seen = 0;
    runner.Run(content, [&](ElementBuilderImpl& e) {
        if (e.GetType() != type) return;
        ++seen;
        shadow.Reset(&e);
        check(shadow, e);
    });
    // Without this, content that yields no element of the kind would never call check and the test
    // would pass without testing anything.
    EXPECT_GT(seen, 0) << content;
}

// A document without pages, there to supply object 5, a font whose glyphs are all 500 wide: 5
// units at size 10.
PDFDoc OpenTextDoc() { return OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {5, UniformWidthFont(500)}}); }

TEST(ShadowElementTest, WithoutOverridesEveryQueryIsTheElements) {
    PDFDoc doc = OpenTextDoc();
    const std::map<std::string, Font> fonts = {{"F1", Font(ObjOf(doc, 5))}};
    struct Case {
        const char* what;
        const char* content;
        int type;
    };
    // The contents set values away from the defaults, such as a dash, a CTM or character spacing,
    // so that a shadow answering with defaults instead of forwarding would be noticed.
    const Case cases[] = {
        {"stroked path with a dash and a CTM", "2 0 0 3 5 5 cm 4 w 1 J [3 1] 0 d 0.5 G 0 0 m 10 10 l S",
         Element::e_path},
        {"filled and clipped rectangle", "1 0 0 rg 0 0 10 10 re W* f", Element::e_path},
        {"text run under a text matrix", "BT /F1 12 Tf 2 Tc 1 0 0 1 30 40 Tm (Hello) Tj ET", Element::e_text},
        {"text run after a TJ adjustment", "BT /F1 10 Tf 5 5 Td [(A) -300 (BC)] TJ ET", Element::e_text},
    };
    for (const Case& c : cases) {
        WithShadows(c.content, c.type, [&](ShadowElement& shadow, Element& e) { ExpectSameElement(shadow, e, c.what); },
                    fonts);
    }
}

TEST(ShadowElementTest, PathOverridesShowWhileTheElementKeepsItsPath) {
    WithShadows("2 w 0 0 10 10 re S", Element::e_path, [](ShadowElement& shadow, Element& e) {
        const double points[] = {100, 100, 200, 100, 200, 150};
        const UInt8 types[] = {Element::e_moveto, Element::e_lineto, Element::e_lineto};
        // The count is of numbers, not of points: 6 numbers make the three points that the three
        // types below use.
        shadow.SetPathPoints(points, 6);
        shadow.SetPathTypes(types, 3);
        shadow.SetPathFill(true);
        // The element is stroked with width 2. If the shadow still counted as stroked, its box
        // would grow by 1 on each side and the exact corners below would not hold.
        shadow.SetPathStroke(false);
        shadow.SetWindingFill(true);

        Rect box;
        ASSERT_TRUE(shadow.GetBBox(box));
        // Filled, not stroked: no widening by the line width.
        EXPECT_EQ(box.x1, 100);
        EXPECT_EQ(box.y1, 100);
        EXPECT_EQ(box.x2, 200);
        EXPECT_EQ(box.y2, 150);
        EXPECT_EQ(shadow.GetPathPointCount(), 6);
        EXPECT_EQ(shadow.GetPathTypesCount(), 3);
        EXPECT_TRUE(shadow.IsFilled());
        EXPECT_FALSE(shadow.IsStroked());
        EXPECT_TRUE(shadow.IsWindingFill());
        EXPECT_FALSE(shadow.IsClippingPath());  // not set: the element's

        // The element's re operator is held as one type with four numbers, so 4 and 1 are its own
        // counts, untouched by the shadow's 6 and 3.
        EXPECT_EQ(e.GetPathPointCount(), 4);
        EXPECT_EQ(e.GetPathTypesCount(), 1);
        EXPECT_TRUE(e.IsStroked());
        EXPECT_FALSE(e.IsFilled());
        Rect old;
        ASSERT_TRUE(e.GetBBox(old));
        // The rectangle runs from 0 to 10, and half the line width of 2 is added on each side,
        // giving -1 and 11.
        EXPECT_EQ(old.x1, -1);
        EXPECT_EQ(old.x2, 11);

        // An empty or refused array is an empty path, not the element's.
        shadow.SetPathPoints(nullptr, 5);
        // This array is valid but its count is negative, while the call above had a null array
        // with a positive count. Both end as a count of 0, which leaves GetBBox nothing to
        // measure, so it returns false.
        shadow.SetPathTypes(types, -3);
        EXPECT_EQ(shadow.GetPathPoints(), nullptr);
        EXPECT_EQ(shadow.GetPathPointCount(), 0);
        EXPECT_EQ(shadow.GetPathTypesCount(), 0);
        EXPECT_FALSE(shadow.GetBBox(box));
    });
}

TEST(ShadowElementTest, XObjectOverrideOfAnyElement) {
    PDFDoc doc = OpenTextDoc();
    // The font dictionary serves as the object because the test looks at pointer identity and
    // never at the contents.
    SDF::Obj* object = ObjOf(doc, 5);
    WithShadows("0 0 1 1 re f", Element::e_path, [&](ShadowElement& shadow, Element& e) {
        EXPECT_EQ(shadow.SetXObject(object), 0);
        EXPECT_EQ(shadow.GetXObject(), object);
        EXPECT_EQ(shadow.GetXObjectRef(), object);
        // Overriding the object does not turn the element into a form or an image; the type is
        // still the wrapped element's.
        EXPECT_EQ(shadow.GetType(), Element::e_path);
        EXPECT_EQ(e.GetXObject(), nullptr);
        // The path element has no object either, so a stored null and a forwarded one give the
        // same answer here.
        shadow.SetXObject(nullptr);
        EXPECT_EQ(shadow.GetXObject(), nullptr);
    });
}

// Each row: a setter on the shadow, the value the shadow then shows, and the
// underlying default that must still be there.
struct StateCase {
    const char* what;
    // Receives the shadow through the GState interface, so the setters run as they do for code
    // that does not know it holds a shadow.
    std::function<void(GState&)> set;
    std::function<void(const GState& shown, const GState& underlying)> check;
};

TEST(GStateShadowTest, OverridesLeaveTheUnderlyingStateAndItsChangeList) {
    const std::vector<StateCase> cases = {
        {"line width", [](GState& g) { g.SetLineWidth(5); },
         [](const GState& s, const GState& u) { EXPECT_EQ(s.GetLineWidth(), 5); EXPECT_EQ(u.GetLineWidth(), 1); }},
        {"negative dash elements are kept", [](GState& g) { g.SetDashPattern({-2, 3}, 1.5); },
         [](const GState& s, const GState& u) {
             // The same vector is filled twice, so GetDashArray has to replace what is in it: the
             // second call must leave it empty although it holds {-2, 3} from the first.
             std::vector<double> d;
             s.GetDashArray(d);
             EXPECT_EQ(d, (std::vector<double>{-2, 3}));
             EXPECT_EQ(s.GetDashPhase(), 1.5);
             u.GetDashArray(d);
             EXPECT_TRUE(d.empty());
         }},
        {"font size with the font", [](GState& g) { g.SetFont(Font(), 24); },
         [](const GState& s, const GState& u) { EXPECT_EQ(s.GetFontSize(), 24); EXPECT_EQ(u.GetFontSize(), 0); }},
        {"overprint mode beyond 8 bits", [](GState& g) { g.SetOverprintMode(300); },
         [](const GState& s, const GState& u) { EXPECT_EQ(s.GetOverprintMode(), 300); EXPECT_EQ(u.GetOverprintMode(), 0); }},
        {"blend mode and alphas", [](GState& g) { g.SetBlendMode(2); g.SetFillAlpha(0.25); g.SetStrokeAlpha(0.5); },
         [](const GState& s, const GState& u) {
             EXPECT_EQ(s.GetBlendMode(), 2);
             EXPECT_EQ(s.GetFillAlpha(), 0.25);
             EXPECT_EQ(s.GetStrokeAlpha(), 0.5);
             EXPECT_EQ(u.GetBlendMode(), 1);
             EXPECT_EQ(u.GetFillAlpha(), 1);
         }},
        {"text parameters", [](GState& g) { g.SetCharSpacing(1); g.SetWordSpacing(2); g.SetHorizontalScale(50);
                                             g.SetLeading(12); g.SetTextRise(3); g.SetTextRenderMode(7);
                                             g.SetTextKnockout(false); },
         [](const GState& s, const GState& u) {
             EXPECT_EQ(s.GetCharSpacing(), 1);
             EXPECT_EQ(s.GetWordSpacing(), 2);
             EXPECT_EQ(s.GetHorizontalScale(), 50);
             EXPECT_EQ(s.GetLeading(), 12);
             EXPECT_EQ(s.GetTextRise(), 3);
             EXPECT_EQ(s.GetTextRenderMode(), 7);
             EXPECT_FALSE(s.GetTextKnockout());
             // The underlying state is sampled at the two text parameters whose defaults are not
             // zero or off: a scale of 100 and knockout on.
             EXPECT_EQ(u.GetHorizontalScale(), 100);
             EXPECT_TRUE(u.GetTextKnockout());
         }},
        {"fill colour", [](GState& g) { g.SetFillColor(Common::ColorComponents(0.5, 0, 0, 0)); },
         [](const GState& s, const GState& u) { EXPECT_EQ(s.GetFillColor().Get(0), 0.5); EXPECT_EQ(u.GetFillColor().Get(0), 0); }},
        {"stroke colour space keeps the colour", [](GState& g) { g.SetStrokeColorSpace(ColorSpace::CreateDeviceCMYK()); },
         [](const GState& s, const GState& u) {
             EXPECT_EQ(s.GetStrokeColorSpace().GetType(), ColorSpace::e_device_cmyk);
             // The state would reset the colour to black CMYK (0 0 0 1); the
             // shadow shows the old gray 0.7.
             EXPECT_EQ(s.GetStrokeColor().Get(0), 0.7);
             EXPECT_EQ(u.GetStrokeColorSpace().GetType(), ColorSpace::e_device_gray);
             // The spaces lent without a copy follow the same overrides.
             EXPECT_EQ(s.GetStrokeColorSpaceRef().GetType(), ColorSpace::e_device_cmyk);
             EXPECT_EQ(u.GetStrokeColorSpaceRef().GetType(), ColorSpace::e_device_gray);
             // Equal addresses: the fill side was not overridden, so the shadow lends the state's
             // own colour space object and not a copy of it.
             EXPECT_EQ(&s.GetFillColorSpaceRef(), &u.GetFillColorSpaceRef());
         }},
        {"fill colour space", [](GState& g) { g.SetFillColorSpace(ColorSpace::CreateDeviceRGB()); },
         [](const GState& s, const GState& u) {
             EXPECT_EQ(s.GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
             EXPECT_EQ(s.GetFillColorSpaceRef().GetType(), ColorSpace::e_device_rgb);
             EXPECT_EQ(u.GetFillColorSpaceRef().GetType(), ColorSpace::e_device_gray);
             // The mirror of the row before: a fill override must not detach the stroke side from
             // the state's own object.
             EXPECT_EQ(&s.GetStrokeColorSpaceRef(), &u.GetStrokeColorSpaceRef());
         }},
        {"glyph metrics are marked but not kept", [](GState& g) { g.SetType3GlyphMetrics({1, 2}); },
         [](const GState& s, const GState&) { EXPECT_TRUE(s.GetType3GlyphMetrics().empty()); }},
        {"flatness, smoothness, caps, joins, miter",
         [](GState& g) { g.SetFlatness(5); g.SetSmoothness(0.5); g.SetLineCap(2); g.SetLineJoin(1); g.SetMiterLimit(3); },
         [](const GState& s, const GState& u) {
             EXPECT_EQ(s.GetFlatness(), 5);
             EXPECT_EQ(s.GetSmoothness(), 0.5);
             EXPECT_EQ(s.GetLineCap(), 2);
             EXPECT_EQ(s.GetLineJoin(), 1);
             EXPECT_EQ(s.GetMiterLimit(), 3);
             EXPECT_EQ(u.GetMiterLimit(), 10);
         }},
        {"overprint, adjustment, alpha is shape, intent",
         [](GState& g) { g.SetStrokeOverprint(true); g.SetFillOverprint(true); g.SetStrokeAdjustment(true);
                         g.SetAlphaIsShape(true); g.SetRenderingIntent(3); },
         [](const GState& s, const GState& u) {
             EXPECT_TRUE(s.GetStrokeOverprint());
             EXPECT_TRUE(s.GetFillOverprint());
             EXPECT_TRUE(s.GetStrokeAdjustment());
             EXPECT_TRUE(s.GetAlphaIsShape());
             EXPECT_EQ(s.GetRenderingIntent(), 3);
             EXPECT_FALSE(u.GetFillOverprint());
             EXPECT_EQ(u.GetRenderingIntent(), 1);
         }},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh state and a fresh shadow, so no override can carry over from one
        // row to the next.
        GStateImpl state;
        // Gives the stroke colour a value other than the default 0; the stroke colour space row
        // relies on it to tell a kept colour from a reset one.
        state.SetStrokeColor(Common::ColorComponents(0.7, 0, 0, 0));
        // Setting the stroke colour above marks it as changed. The list is cleared before the
        // shadow exists, so a flag found after the row's setter has run can come only from a
        // setter that reached the state.
        state.ClearChangeList();
        GStateShadow shadow(&state);
        c.set(shadow);
        c.check(shadow, state);
        for (int a = 0; a < GState::kAttributeCount; ++a) EXPECT_FALSE(state.IsChanged(a)) << "attribute " << a;
    }
}

TEST(GStateShadowTest, SoftMaskOverrides) {
    // Object 6 is a complete mask whose group is form 7; object 8 names no group and serves as the
    // unusable mask at the end.
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {6, "<< /Type /Mask /S /Luminosity /G 7 0 R >>"},
                              {7, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >> "
                                  "/Length LEN >>\nstream\n0 g\nendstream"},
                              {8, "<< /Type /Mask /S /Alpha >>"}});
    const SoftMask mask(ObjOf(doc, 6));
    ASSERT_FALSE(mask.IsEmpty());
    GStateImpl state;
    state.SetSoftMask(&mask);
    GStateShadow shadow(&state);
    ASSERT_NE(shadow.GetSoftMask(), nullptr);  // forwarded

    shadow.SetSoftMask(nullptr);
    // Null is an override like any other value: it means that there is no mask, and must not be
    // taken for a missing override that forwards to the state's mask.
    EXPECT_EQ(shadow.GetSoftMask(), nullptr);
    ASSERT_NE(state.GetSoftMask(), nullptr);
    EXPECT_EQ(state.GetSoftMask()->GetSDFObj(), ObjOf(doc, 6));

    // Now the opposite direction: the state has no mask and the shadow adds one.
    GStateImpl plain;
    GStateShadow over_plain(&plain);
    over_plain.SetSoftMask(&mask);
    ASSERT_NE(over_plain.GetSoftMask(), nullptr);
    // The mask is recognised by its group form and not by its address, so the test does not depend
    // on which SoftMask object the shadow hands out.
    EXPECT_EQ(over_plain.GetSoftMask()->GetGroupForm(), ObjOf(doc, 7));
    EXPECT_EQ(plain.GetSoftMask(), nullptr);
    // A mask without a group form is no mask.
    const SoftMask unusable(ObjOf(doc, 8));
    over_plain.SetSoftMask(&unusable);
    // The shadow held a usable mask just before. Null here shows that the unusable one replaced
    // it; had the call been ignored, the earlier mask would still be returned.
    EXPECT_EQ(over_plain.GetSoftMask(), nullptr);
}

// The transform setters act on the transforms the shadow shows: the
// element's own CTM until the shadow has one.
TEST(GStateShadowTest, TransformsStartFromTheElementsCTM) {
    WithShadows("2 0 0 2 10 20 cm 0 0 1 1 re f", Element::e_path, [](ShadowElement& shadow, Element& e) {
        const Common::Matrix2D ctm = e.GetCTM();
        GState& gs = shadow.GetGState();

        // The move is made in the element's own units, which its CTM doubles: 5 units shift the
        // box by 10, and its width of 1 becomes 2, so it spans 20 to 22.
        gs.Concat(1, 0, 0, 1, 5, 0);
        Common::Matrix2D want = ctm;
        want.Concat(1, 0, 0, 1, 5, 0);
        ExpectSameMatrix(shadow.GetCTM(), want, "Concat");
        ExpectSameMatrix(e.GetCTM(), ctm, "element's CTM");
        Rect box;
        ASSERT_TRUE(shadow.GetBBox(box));
        EXPECT_EQ(box.x1, 20);  // 10 + 2 * 5
        EXPECT_EQ(box.x2, 22);

        // Replacing the local transform takes out the Concat and the
        // element's own cm, which the local transform holds.
        ExpectSameMatrix(e.GetGState().GetLocalTransform(), ctm, "element's local transform");
        // The local transform makes up the whole CTM here, so taking it out leaves the identity,
        // and the new local transform alone becomes the CTM.
        gs.SetLocalTransform(Common::Matrix2D(1, 0, 0, 1, 0, 3));
        ExpectSameMatrix(shadow.GetCTM(), Common::Matrix2D(1, 0, 0, 1, 0, 3), "SetLocalTransform");
        ExpectSameMatrix(e.GetCTM(), ctm, "element's CTM after SetLocalTransform");

        // Setting the CTM also puts the local transform back to the identity, so what is
        // concatenated afterwards is collected in it from nothing.
        gs.SetCTM(Common::Matrix2D(1, 0, 0, 1, 7, 7));
        ExpectSameMatrix(shadow.GetCTM(), Common::Matrix2D(1, 0, 0, 1, 7, 7), "SetCTM");
        ExpectSameMatrix(gs.GetLocalTransform(), Common::Matrix2D(), "local after SetCTM");
        // The scale acts before the existing move, so the offset stays at 7, 7; in the opposite
        // order it would become 21, 21. The local transform takes up the scale and not the 7, 7.
        gs.Concat(Common::Matrix2D(3, 0, 0, 3, 0, 0));
        ExpectSameMatrix(shadow.GetCTM(), Common::Matrix2D(3, 0, 0, 3, 7, 7), "Concat after SetCTM");
        ExpectSameMatrix(gs.GetLocalTransform(), Common::Matrix2D(3, 0, 0, 3, 0, 0), "local after Concat");
    });
}

TEST(ShadowElementTest, ResetForwardsEverythingAgain) {
    PDFDoc doc = OpenTextDoc();
    ElementBuilderImpl builder;
    builder.Reset();
    ContentRunner runner(builder, {});
    ShadowElement shadow;
    int index = 0;
    // The two paths differ in shape, painting and CTM, while the line width of 3 holds for both.
    // Anything left from the first element's overrides, such as the width of 9 or the dash, would
    // therefore show in the second comparison.
    runner.Run("2 0 0 2 0 0 cm 3 w 0 0 5 5 re S 1 0 0 1 4 4 cm 0 0 m 8 8 l 9 0 l f", [&](ElementBuilderImpl& e) {
        if (e.GetType() != Element::e_path) return;
        // Reset has to come before the branch: for the second element it is the step under test,
        // which must drop the path, the object and the state overrides together.
        shadow.Reset(&e);
        if (index++ == 0) {
            // Changes to the first element that must not reach the second.
            const double points[] = {0, 0, 1, 1};
            const UInt8 types[] = {Element::e_moveto, Element::e_lineto};
            shadow.SetPathPoints(points, 4);
            shadow.SetPathTypes(types, 2);
            shadow.SetPathFill(true);
            shadow.SetXObject(ObjOf(doc, 5));
            shadow.GetGStateShadow().SetDashPattern({1, 1}, 0);
            shadow.GetGStateShadow().SetLineWidth(9);
            shadow.GetGStateShadow().Concat(5, 0, 0, 5, 0, 0);
            return;
        }
        ExpectSameElement(shadow, e, "second element after a reset");
    });
    // Exactly two paths must have come by; with fewer, the comparison after the reset would not
    // have run.
    EXPECT_EQ(index, 2);
}

// Growable arrays of shadows keep each shadow's arrays.
TEST(ShadowElementTest, ShadowsMoveWithTheirOverrides) {
    WithShadows("0 0 1 1 re f", Element::e_path, [](ShadowElement&, Element& e) {
        // No space is reserved, so the vector reallocates as it grows and the shadows already in
        // it are moved, some of them several times.
        std::vector<ShadowElement> shadows;
        for (int i = 0; i < 20; ++i) {
            shadows.emplace_back(&e);
            // The arrays end with each turn of the loop, so the checks afterwards hold only if
            // each shadow keeps the values itself.
            const double points[] = {double(i), 0};
            const UInt8 types[] = {Element::e_moveto};
            shadows.back().SetPathPoints(points, 2);
            shadows.back().SetPathTypes(types, 1);
            shadows.back().GetGStateShadow().SetLineWidth(i);
        }
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(shadows[i].GetPathPoints()[0], i);
            // After a move GetGState has to answer for the shadow at its new place; a link to the
            // old one would give a wrong width or a dead object.
            EXPECT_EQ(shadows[i].GetGState().GetLineWidth(), i);
        }
    });
}

// Changed text with a changed state: the shadow's glyph origins are those
// mutool places for content that says the same.
TEST(ShadowElementTest, ChangedTextMetricsMatchMutool) {
    // Says directly in operators what the overrides below say through the shadow: the same text, 3
    // Tc for the character spacing and 150 Tz for the horizontal scale.
    const std::string changed = "BT /F1 10 Tf 3 Tc 150 Tz 20 30 Td (XY Z) Tj ET";
    const std::string file = ContentFile(changed, {{"F1", 5}}, {{5, UniformWidthFont(500)}});
    const std::string trace = MutoolTrace(file);
    // An empty trace is taken to mean that the tool is absent, and the test is skipped.
    if (trace.empty()) KZR_SKIP_MISSING("mutool");
    const auto want = TraceGlyphs(trace);
    // Four origins are expected because the space counts as a glyph too.
    ASSERT_EQ(want.size(), 4u) << trace;

    PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
    WithShadows(
        "BT /F1 10 Tf 20 30 Td (AB) Tj ET", Element::e_text,
        [&](ShadowElement& shadow, Element& e) {
            // Copies taken before any override, used twice: to show that the shadow's metrics wait
            // for the update, and that the element's own never change.
            const std::vector<double> old_positions = Positions(e);
            const double old_length = e.GetTextLength();
            shadow.SetTextData(reinterpret_cast<const UInt8*>("XY Z"), 4);
            shadow.GetGStateShadow().SetCharSpacing(3);
            shadow.GetGStateShadow().SetHorizontalScale(150);
            // Before the update the metrics are still the element's.
            EXPECT_EQ(Positions(shadow), old_positions);
            // Has to follow the changes of text and state, since it works out the glyph origins
            // and the length from what the shadow shows at this moment.
            shadow.UpdateTextMetrics();

            const Common::Matrix2D tm = shadow.GetTextMatrix();
            std::size_t i = 0;
            for (CharIterator it = shadow.GetCharIterator(); !it.IsEnd(); it.Next(), ++i) {
                // Stops before want is read past its end if the shadow yields more glyphs than
                // mutool does.
                ASSERT_LT(i, want.size());
                double x = it.GetGlyphX();
                double y = it.GetGlyphY();
                // Turns the origin from text space into page space in place. With an advance of 12
                // per glyph the origins fall at x 20, 32, 44 and 56, all at y 30.
                tm.Mult(x, y);
                EXPECT_NEAR(x, want[i].first, kTolerance) << "glyph " << i;
                EXPECT_NEAR(y, want[i].second, kTolerance) << "glyph " << i;
            }
            // Catches an iteration that ended early, which the comparisons inside the loop would
            // not notice.
            EXPECT_EQ(i, 4u);
            // Four advances of (5 + 3) x 1.5.
            EXPECT_NEAR(shadow.GetTextLength(), 48, 1e-9);
            // The current position has to move along with the new length, or text placed after
            // this run would start at the old end.
            EXPECT_NEAR(shadow.GetCurrentPosition().first, shadow.GetStartPosition().first + 48, 1e-9);

            EXPECT_EQ(Positions(e), old_positions);
            EXPECT_EQ(e.GetTextLength(), old_length);
            EXPECT_EQ(e.GetTextDataSize(), 2);
            EXPECT_EQ(e.GetGState().GetCharSpacing(), 0);
        },
        {{"F1", Font(ObjOf(doc, 5))}});
}

TEST(ShadowElementTest, TextOverrides) {
    PDFDoc doc = OpenTextDoc();
    WithShadows(
        "BT /F1 10 Tf 5 5 Td (AB) Tj ET", Element::e_text,
        [&](ShadowElement& shadow, Element& e) {
            // No UpdateTextMetrics is needed in this test: the queries below return the stored
            // overrides themselves, unlike glyph origins, which have to be computed.
            shadow.SetTextMatrix(Common::Matrix2D(2, 0, 0, 2, 1, 1));
            shadow.SetPosAdjustment(-250);
            shadow.SetNewTextLineOffset(3, 4);
            shadow.SetTextData(UString("Hi"));
            ExpectSameMatrix(shadow.GetTextMatrix(), Common::Matrix2D(2, 0, 0, 2, 1, 1), "text matrix");
            EXPECT_TRUE(shadow.HasTextMatrix());
            EXPECT_EQ(shadow.GetPosAdjustment(), -250);
            EXPECT_EQ(shadow.GetNewTextLineOffset(), std::make_pair(3.0, 4.0));
            ASSERT_EQ(shadow.GetTextDataSize(), 4);  // two UTF-16 units, high byte first
            // Byte 0 is the high byte of the first unit, so the letter itself is at index 1.
            EXPECT_EQ(shadow.GetTextData()[1], 'H');
            EXPECT_FALSE(shadow.IsRunContinued());
            EXPECT_EQ(shadow.GetRunOffset(), nullptr);
            EXPECT_EQ(shadow.GetOperatorIndex(), 0);
            // The element still has the two bytes of AB, although the shadow shows four.
            EXPECT_EQ(e.GetTextDataSize(), 2);
            EXPECT_EQ(e.GetPosAdjustment(), 0);
        },
        {{"F1", Font(ObjOf(doc, 5))}});
}

// The change list is the wrapped state's, read and cleared through the
// shadow.
TEST(GStateShadowTest, ChangeListIsTheUnderlyingStates) {
    GStateImpl state;
    state.SetLineWidth(2);
    GStateShadow shadow(&state);
    // Changes what the shadow shows but marks nothing, so the miter limit must not appear in the
    // list, while the line width set on the state itself does.
    shadow.SetMiterLimit(4);
    EXPECT_TRUE(shadow.IsChanged(GState::e_line_width));
    EXPECT_FALSE(shadow.IsChanged(GState::e_miter_limit));
    // Unlike the setters, this call reaches through to the wrapped state and clears its list.
    shadow.ClearChangeList();
    EXPECT_FALSE(state.IsChanged(GState::e_line_width));
    // Lets a caller tell a shadow from a real GStateImpl when it holds no more than a GState.
    EXPECT_FALSE(shadow.IsGStateImpl());
}

}  // namespace
}  // namespace kzr::PDF::testing
