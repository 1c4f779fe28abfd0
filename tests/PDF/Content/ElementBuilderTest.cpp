// The element builder's q/Q stack and lifecycle, its colour, XObject and
// marked-content operators, its image queries and the glyph path element.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Support/ExceptionText.h"
#include "SDF/Null.h"
#include "SDF/Str.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Content/ContentLimits.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementTestFonts.h"
#include "PDF/Content/GlyphPathElement.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"

namespace kzr::PDF::testing {
namespace {

// Applies the operator and answers the element it made (e_null for none),
// clearing it for the next one.
int Step(ElementBuilderImpl& b, int (ElementBuilderImpl::*op)()) {
    (b.*op)();
    // The kind is read before ResetElement, because clearing the element also loses its type.
    // IsReady is asked first, so an operator that makes no element answers e_null.
    const int kind = b.IsReady() ? b.GetType() : Element::e_null;
    b.ResetElement();
    return kind;
}

// The base state counts as depth 1, so two q give 3 and two Q lead back to it. A third Q finds
// nothing to pop: it returns 1, makes no element and leaves the same state object in place.
TEST(GStateStackTest, QAndQNestAndNeverDropTheBaseState) {
    ElementBuilderImpl b;
    b.Reset();
    GStateImpl* base = &b.GetGStateImpl();
    EXPECT_EQ(Step(b, &ElementBuilderImpl::q), Element::e_group_begin);
    EXPECT_EQ(Step(b, &ElementBuilderImpl::q), Element::e_group_begin);
    EXPECT_EQ(b.GetGStateDepth(), 3);
    EXPECT_EQ(Step(b, &ElementBuilderImpl::Q), Element::e_group_end);
    EXPECT_EQ(Step(b, &ElementBuilderImpl::Q), Element::e_group_end);
    // Q is called directly here because Step throws away the operator's return value and clears
    // the element before it could be checked.
    EXPECT_EQ(b.Q(), 1);
    EXPECT_FALSE(b.IsReady());
    EXPECT_EQ(&b.GetGStateImpl(), base);
}

// Q hands the dropped state to a pool and the next q reuses it. The width goes 1, 7 inside the
// pair, back to 1, then 3 before the second q.
TEST(GStateStackTest, QRestoresAndPoolsStates) {
    ElementBuilderImpl b;
    b.Reset();
    Step(b, &ElementBuilderImpl::q);
    b.w(7);
    Step(b, &ElementBuilderImpl::Q);
    EXPECT_EQ(b.GetGState().GetLineWidth(), 1);
    EXPECT_EQ(b.GetGStatePoolSize(), 1);
    b.w(3);
    Step(b, &ElementBuilderImpl::q);
    // The pooled state was taken and starts as a copy of the current one.
    EXPECT_EQ(b.GetGStatePoolSize(), 0);
    // The pooled state last held width 7. Reading 3 shows that q overwrites a reused state with
    // the current one instead of handing out its old contents.
    EXPECT_EQ(b.GetGState().GetLineWidth(), 3);
}

// The path painted by S is left uncleared on purpose. A q arriving while an element waits is
// reported, yet it must still push, or the Q that matches it would pop the wrong state.
TEST(GStateStackTest, PendingElementWarnsButStillActs) {
    ElementBuilderImpl b;
    b.Reset();
    b.MoveTo(0, 0);
    b.S();
    // Capture starts after S, so a warning found here can only come from q.
    Common::WarningCapture warnings;
    b.q();
    EXPECT_TRUE(warnings.Contains("Bad content stream"));
    EXPECT_EQ(b.GetGStateDepth(), 2);
}

// Unbounded q nesting saves states up to the limit only; the q/Q pairs
// stay matched, so the states below the limit come back in order.
TEST(GStateStackTest, NestingBeyondTheLimitSavesNoMoreStates) {
    ElementBuilderImpl b;
    b.Reset();
    const int extra = 50;
    const int total = kMaxGStateDepth + extra;
    Common::WarningCapture warnings;
    // The depth starts at 1, so kMaxGStateDepth - 1 q fill the stack. The width 42 is set at that
    // point, just before the first q that can't be saved, and the remaining extra + 1 = 51 q are
    // only counted.
    for (int i = 0; i < total; ++i) {
        if (i == kMaxGStateDepth - 1) b.w(42);  // on the deepest saved state
        ASSERT_EQ(Step(b, &ElementBuilderImpl::q), Element::e_group_begin) << i;
    }
    EXPECT_EQ(b.GetGStateDepth(), kMaxGStateDepth);
    // The 51 refused q share a single warning, so a stream with endless nesting can't flood the
    // log.
    EXPECT_EQ(warnings.Count(), 1u);
    // The Q of an unsaved q restores nothing: changes made inside it stay.
    for (int i = 0; i < extra + 1; ++i) ASSERT_EQ(Step(b, &ElementBuilderImpl::Q), Element::e_group_end);
    // The first 51 Q match the unsaved q and pop nothing. Had one of them popped a real state, the
    // depth would be lower and the width back to 1 instead of 42.
    EXPECT_EQ(b.GetGStateDepth(), kMaxGStateDepth);
    EXPECT_EQ(b.GetGState().GetLineWidth(), 42);
    // The remaining kMaxGStateDepth - 1 Q match the saved q and unwind the stack to the base state
    // with its initial width.
    for (int i = extra + 1; i < total; ++i) ASSERT_EQ(Step(b, &ElementBuilderImpl::Q), Element::e_group_end);
    EXPECT_EQ(b.GetGStateDepth(), 1);
    EXPECT_EQ(b.GetGState().GetLineWidth(), 1);
    EXPECT_EQ(b.Q(), 1);
}

// Text moved before any BT of a new stream starts from an identity text
// matrix at the origin, not from where the last stream left it; after a BT
// of this stream, text outside a text object goes on from its state.
TEST(LifecycleTest, ResetStartsTextBeforeBTFromTheIdentity) {
    ElementBuilderImpl b;
    b.Reset();
    b.BT();
    b.ResetElement();
    b.Tm(2, 0, 0, 2, 5, 5);
    b.Td(3, 4);
    // Reset comes with the text object still open and a line start of (3, 4), so the checks below
    // would see anything it left behind.
    b.Reset();
    EXPECT_FALSE(b.IsInTextObject());
    b.Td(1, 1);
    EXPECT_EQ(b.GetTextMatrix(), Common::Matrix2D());
    // A line start left from before Reset would give (4, 5) here. Td moves only the line start and
    // leaves the text matrix as it was.
    EXPECT_EQ(b.GetLineStart(), (std::pair<double, double>{1, 1}));
    b.ResetElement();
    b.Tm(2, 0, 0, 2, 5, 5);
    b.ResetElement();
    b.ET();
    b.ResetElement();
    b.Td(1, 1);
    // ET keeps the matrix set by Tm, so the Td after it still works under that matrix. Tm had put
    // the line start back to the origin, which is why the result is (1, 1) and not (2, 2).
    EXPECT_EQ(b.GetTextMatrix(), Common::Matrix2D(2, 0, 0, 2, 5, 5));
    EXPECT_EQ(b.GetLineStart(), (std::pair<double, double>{1, 1}));
}

// A number at the end of a TJ array has no string after it to shift, so it stays pending for the
// next text. BMC may stand between two pieces of text and must keep it, while q clears it to 0.
TEST(LifecycleTest, MarkedContentKeepsAPendingAdjustmentAndQDropsIt) {
    testing::SimpleFont font;
    for (bool marked : {true, false}) {
        // Each pass gets its own builder, so the adjustment seen can only come from this pass's
        // TJ.
        ElementBuilderImpl b;
        b.Reset();
        b.BT();
        b.ResetElement();
        b.SetFont(font.m_font, 10);
        SDF::Array array;
        array.PushBack(new SDF::Str("A"));
        array.PushBack(new SDF::Number(300));
        b.TJ(&array);
        b.ResetElement();
        ASSERT_EQ(b.GetLastPosAdjustment(), 300);
        if (marked) {
            b.BMC(OwnedObj(new SDF::Name("Span")));
        } else {
            b.q();
        }
        b.ResetElement();
        EXPECT_EQ(b.GetLastPosAdjustment(), marked ? 300 : 0);
    }
}

// The returned pointer is the same object the holder keeps with m_owned set, so the caller must
// not delete it. The builder is ready for operators without a Reset: its base state is there and
// it has no element.
TEST(LifecycleTest, CreateNewGivesAResetBuilderTheHolderOwns) {
    ElementBuilderHolder holder;
    ElementBuilderImpl* b = ElementBuilderImpl::CreateNew(holder);
    ASSERT_EQ(holder.mp_builder, b);
    EXPECT_TRUE(holder.m_owned);
    EXPECT_EQ(b->GetGStateDepth(), 1);
    EXPECT_EQ(b->GetType(), Element::e_null);
}

// One row of the colour table. Exactly one of the three operator pointers is set, matching the
// number of operands, and the other two are null and skipped. The stroke flag picks which colour,
// colour space and change flag are checked.
struct ColorCase {
    const char* what;
    int (ElementBuilderImpl::*op3)(double, double, double);
    int (ElementBuilderImpl::*op4)(double, double, double, double);
    int (ElementBuilderImpl::*op1)(double);
    std::vector<double> operands;
    bool stroke;
    int space;
    std::vector<double> want;
};

// Components below 0 become 0 and those above 1 become 1, so (1.5, -0.2, 0.5) gives (1, 0, 0.5),
// and the infinities follow the same rule. NaN needs its own handling, since each comparison with
// it is false and a plain clamp lets it through; it becomes 0. Values in range come back exactly,
// so EXPECT_EQ is enough.
TEST(ColorTest, DeviceColoursAreClampedIntoTheirSpace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const ColorCase cases[] = {
        {"rg clamps", &ElementBuilderImpl::rg, nullptr, nullptr, {1.5, -0.2, 0.5}, false, ColorSpace::e_device_rgb,
         {1, 0, 0.5}},
        {"RG", &ElementBuilderImpl::RG, nullptr, nullptr, {0, 0, 1}, true, ColorSpace::e_device_rgb, {0, 0, 1}},
        {"k", nullptr, &ElementBuilderImpl::k, nullptr, {0.1, 0.2, 0.3, 2}, false, ColorSpace::e_device_cmyk,
         {0.1, 0.2, 0.3, 1}},
        {"K with a NaN and infinities", nullptr, &ElementBuilderImpl::K, nullptr, {nan, inf, -inf, 0.5}, true,
         ColorSpace::e_device_cmyk, {0, 1, 0, 0.5}},
        {"g", nullptr, nullptr, &ElementBuilderImpl::g, {0.25}, false, ColorSpace::e_device_gray, {0.25}},
        {"G with a NaN", nullptr, nullptr, &ElementBuilderImpl::G, {nan}, true, ColorSpace::e_device_gray, {0}},
    };
    for (const ColorCase& c : cases) {
        ElementBuilderImpl b;
        b.Reset();
        const auto& v = c.operands;
        if (c.op3) (b.*c.op3)(v[0], v[1], v[2]);
        if (c.op4) (b.*c.op4)(v[0], v[1], v[2], v[3]);
        if (c.op1) (b.*c.op1)(v[0]);
        const GState& gs = b.GetGState();
        EXPECT_EQ((c.stroke ? gs.GetStrokeColorSpace() : gs.GetFillColorSpace()).GetType(), c.space) << c.what;
        const Common::ColorComponents& color = c.stroke ? gs.GetStrokeColor() : gs.GetFillColor();
        for (std::size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(color[int(i)], c.want[i]) << c.what << " " << i;
        // The change flag is checked too, as code that looks only at changed attributes would
        // otherwise miss the new colour.
        EXPECT_TRUE(b.GetGState().IsChanged(c.stroke ? GState::e_stroke_cs : GState::e_fill_cs)) << c.what;
    }
}

// After d1 a glyph description gives only a shape, and its colour comes from the text that shows
// it. The green set before d1 must survive the later rg, and the G must have no effect on the
// stroke colour.
TEST(ColorTest, AGlyphWithD1KeepsTheColourOfTheText) {
    ElementBuilderImpl b;
    b.Reset();
    b.rg(0, 1, 0);
    b.d1(10, 0, 0, 0, 10, 10);
    b.rg(1, 0, 0);
    b.G(0.5);
    EXPECT_EQ(b.GetGState().GetFillColor()[0], 0);
    EXPECT_EQ(b.GetGState().GetFillColor()[1], 1);
    EXPECT_EQ(b.GetGState().GetStrokeColorSpace().GetType(), ColorSpace::e_device_gray);
    // Gray is also the initial stroke space, so the check above can't tell whether G was ignored.
    // The value can: 0 is the initial black, while an applied G would give 0.5.
    EXPECT_EQ(b.GetGState().GetStrokeColor()[0], 0);
}

// A default space stands in for its device space both when a shorthand operator such as RG selects
// it and when cs names it. The replacement goes by device space, so gray isn't affected by a
// default for RGB.
TEST(ColorTest, DefaultRGBReplacesDeviceRGB) {
    ElementBuilderImpl b;
    b.Reset();
    SDF::Array cal;
    cal.PushBack(new SDF::Name("CalRGB"));
    auto* params = new SDF::Dict();
    // CalRGB requires a WhitePoint, so the array needs this dictionary to describe a usable space.
    auto* white = new SDF::Array();
    for (double w : {0.9505, 1.0, 1.089}) white->PushBack(new SDF::Number(w));
    params->Put(SDF::Name("WhitePoint"), white);
    cal.PushBack(params);
    b.SetDefaultColorSpace(3, ColorSpace(&cal), &cal);
    b.RG(0, 0, 1);
    EXPECT_EQ(b.GetGState().GetStrokeColorSpace().GetType(), ColorSpace::e_cal_rgb);
    b.cs(ColorSpace::CreateDeviceRGB());
    EXPECT_EQ(b.GetGState().GetFillColorSpace().GetType(), ColorSpace::e_cal_rgb);
    b.cs(ColorSpace::CreateDeviceGray());  // no DefaultGray: stays
    EXPECT_EQ(b.GetGState().GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
}

// Streams for the XObject tests, as parts of a document.
struct XObjects {
    // Object 5 is a consistent image: 4 x 2 pixels of 3 one-byte components are its 24 bytes.
    // Objects 8 and 9 have no /Subtype, so their kind must be guessed, and object 10 claims a vast
    // size over a single byte of data.
    XObjects()
        : file(ObjectsFile({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                            {5, "<< /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                                "/Intent /Foo /Length LEN >>\nstream\n" + std::string(24, 'x') + "\nendstream"},
                            {6, "<< /Subtype /Form /BBox [0 0 10 10] /Length LEN >>\nstream\n\nendstream"},
                            {7, "<< /Subtype /Form /Subtype2 /PS /Length LEN >>\nstream\n\nendstream"},
                            {8, "<< /BitsPerComponent 1 /Width 1 /Height 1 /Length LEN >>\nstream\nx\nendstream"},
                            {9, "<< /BBox [0 0 1 1] /Length LEN >>\nstream\n\nendstream"},
                            {10, "<< /Subtype /Image /Width 1e20 /Height 3e9 /BitsPerComponent 8 "
                                 "/ColorSpace /DeviceCMYK /Length LEN >>\nstream\nx\nendstream"}})),
          doc(reinterpret_cast<const UInt8*>(file.data()), file.size()) {}
    SDF::Obj* Get(unsigned n) { return ObjOf(doc, n); }
    // Must stay declared before doc: members are initialised in declaration order, and doc is
    // built from this string's buffer.
    std::string file;
    PDFDoc doc;
};

// A result of 0 comes with an image or form element, and 1 means that nothing was made. A missing
// subtype is filled in from the guess.
TEST(XObjectTest, DoClassifiesAndRepairsTheSubtype) {
    XObjects x;
    struct Case {
        unsigned object;
        int result;
        int kind;
        const char* subtype_after;
    } const cases[] = {
        {5, 0, Element::e_image, "Image"},
        {6, 0, Element::e_form, "Form"},
        {7, 1, Element::e_null, "Form"},  // a PostScript form shows nothing
        {8, 0, Element::e_image, "Image"},  // guessed from /BitsPerComponent
        {9, 0, Element::e_form, "Form"},
    };
    for (const Case& c : cases) {
        ElementBuilderImpl b;
        b.Reset();
        EXPECT_EQ(b.SetXObjectType(x.Get(c.object)), c.result) << c.object;
        EXPECT_EQ(b.GetType(), c.kind) << c.object;
        // The object is fetched again from the document, which shows that the guessed subtype was
        // written into the stream's own dictionary and not just kept in the builder.
        EXPECT_STREQ(x.Get(c.object)->FindObj(SDF::Name("Subtype"))->GetName(), c.subtype_after) << c.object;
    }
    ElementBuilderImpl b;
    b.Reset();
    SDF::Number number(3);
    EXPECT_EQ(b.SetXObjectType(&number), 1);  // no stream: nothing
}

TEST(XObjectTest, SetXObjectAndGetFormXObjCheckTheKind) {
    XObjects x;
    ElementBuilderImpl b;
    b.Reset();
    b.MoveTo(0, 0);
    b.f();
    // A filled path is still waiting, and SetXObject refuses to turn it into an XObject. The
    // element has to be cleared before the builder is used again.
    EXPECT_EQ(support::MessageOf([&] { b.SetXObject(x.Get(5)); }), "Bad xobj");
    b.ResetElement();
    b.SetXObjectType(x.Get(5));
    EXPECT_EQ(support::MessageOf([&] { b.GetFormXObj(); }), "Not an e_form");
    // Unlike the path above, a waiting image element is no obstacle: SetXObject replaces it with
    // the form, and GetFormXObj then answers.
    EXPECT_EQ(b.SetXObject(x.Get(6)), 0);
    EXPECT_EQ(b.GetType(), Element::e_form);
    EXPECT_EQ(b.GetFormXObj().GetBBox().x2, 10);
}

TEST(XObjectTest, ImageQueries) {
    XObjects x;
    ElementBuilderImpl b;
    b.Reset();
    // The state's intent is set to a value that differs from both the image's unknown /Foo and
    // e_other_intent, so each answer below shows where it came from.
    b.GetGStateImpl().SetRenderingIntent(GState::e_saturation);
    b.SetXObjectType(x.Get(5));
    EXPECT_EQ(b.GetImageDataSize(), 24);
    // An intent that is present but unknown is reported as such. Only an image without /Intent
    // falls back to the graphics state.
    EXPECT_EQ(b.GetImageRenderingIntent(), GState::e_other_intent);  // /Foo
    EXPECT_EQ(b.GetImageColorSpace().GetType(), ColorSpace::e_device_rgb);
    b.ResetElement();
    b.SetXObjectType(x.Get(8));
    EXPECT_EQ(b.GetImageRenderingIntent(), GState::e_saturation);  // none: the state's
    b.ResetElement();
    // Sizes a file claims beyond any integer give numbers, not overflow.
    b.SetXObjectType(x.Get(10));
    (void)b.GetImageWidth();
    (void)b.GetImageDataSize();
}

TEST(InlineImageTest, ReadsTheSamplesItDescribes) {
    ElementBuilderImpl b;
    b.Reset();
    // Two byte values mark the border: the first 60 bytes belong to the image and 'E' starts right
    // after them.
    const std::string samples = std::string(60, '\x7f') + std::string(40, 'E');
    Filters::ExtBufInputFilter data(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    SDF::Name rgb("DeviceRGB");
    b.SetInlineImage(3, 2, 8, 10, data, &rgb, nullptr, nullptr, nullptr, false, false, 1);
    EXPECT_EQ(b.GetType(), Element::e_inline_image);
    // 3 x 2 x 10 samples of 8 bits make 60 bytes.
    EXPECT_EQ(b.GetImageDataSize(), 60);
    // The samples are taken from the data: what follows them is next.
    Filters::FilterReader after(&data);
    // Reading one byte too few would leave 0x7f here, and taking all the data would leave nothing.
    // A content parser relies on this position to go on after the image.
    EXPECT_EQ(after.Get(), 'E');
    EXPECT_EQ(b.GetImageColorSpace().GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(b.GetSoftMask(), nullptr);

    // A size claimed beyond the data takes only what is there.
    b.ResetElement();
    // A fresh filter over the same 100 bytes, so this image starts at the first byte again. It
    // claims 3 x 1000 x 1000 = 3,000,000 bytes.
    Filters::ExtBufInputFilter short_data(reinterpret_cast<const unsigned char*>(samples.data()), samples.size());
    b.SetInlineImage(3, 1000, 8, 1000, short_data, &rgb, nullptr, nullptr, nullptr, false, false, 1);
    EXPECT_EQ(b.GetImageDataSize(), 100);
    // One beyond the image limits is refused before anything is read.
    b.ResetElement();
    // 4 x 50000 x 50000 is 10,000,000,000 bytes, more than 32 bits can hold. The filter was used
    // up by the image before, which doesn't matter because the size is rejected first.
    EXPECT_NE(support::MessageOf([&] {
                  b.SetInlineImage(4, 50000, 8, 50000, short_data, &rgb, nullptr, nullptr, nullptr, false, false, 1);
              }).find("Bad image size"),
              std::string::npos);
}

// The MCID given to BDC is an index into the parents array, which leads to the structure element.
// Both belong to the marked content and not to one element, so clearing the BDC element leaves
// them for the path painted inside.
TEST(MarkedContentTest, PropertiesStayUntilTheNextMarker) {
    ElementBuilderImpl b;
    b.Reset();
    SDF::Array parents;
    auto* span = new SDF::Dict();
    span->Put(SDF::Name("S"), new SDF::Name("Span"));
    // Three nulls fill the indices 0 to 2, so MCID 3 finds the span. An index off by one would
    // find a null instead.
    parents.PushBack(new SDF::Null());
    parents.PushBack(new SDF::Null());
    parents.PushBack(new SDF::Null());
    parents.PushBack(span);
    b.SetStructParents(&parents);
    auto* props = new SDF::Dict();
    props->Put(SDF::Name("MCID"), new SDF::Number(3));
    b.BDC(OwnedObj(new SDF::Name("P")), OwnedObj(props), nullptr);
    b.ResetElement();
    b.re(0, 0, 1, 1);
    b.f();
    EXPECT_EQ(b.GetStructMCID(), 3);
    EXPECT_EQ(b.GetParentStructElement().GetSDFObj(), span);
    // The tag is the one BDC was given. It is independent of the structure element's own type,
    // which is Span here.
    EXPECT_STREQ(b.GetMCTag()->GetName(), "P");
    b.ResetElement();
    b.EMC();
    b.ResetElement();
    b.re(0, 0, 1, 1);
    b.f();
    // After EMC a new path has no content identifier, which is answered as -1, and the parent it
    // had inside the pair is gone.
    EXPECT_EQ(b.GetStructMCID(), -1);
    EXPECT_FALSE(b.GetParentStructElement().IsValid());
}

// Converting a double outside the range of int is undefined in C++, so the value is clamped first:
// 4e9 and 1e300 give the largest int, 2147483647, and -1e300 gives the smallest.
TEST(MarkedContentTest, McidsBeyondIntegersDoNotOverflow) {
    for (double mcid : {1e300, -1e300, 4e9}) {
        ElementBuilderImpl b;
        b.Reset();
        auto* props = new SDF::Dict();
        props->Put(SDF::Name("MCID"), new SDF::Number(mcid));
        b.DP(OwnedObj(new SDF::Name("P")), OwnedObj(props), nullptr);
        EXPECT_EQ(b.GetStructMCID(), mcid > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
        // No parents array was set, so even a clamped MCID leads to no structure element.
        EXPECT_FALSE(b.GetParentStructElement().IsValid());
    }
}

// Modes 4 to 7 repeat modes 0 to 3 with clipping added. Mode 6, for example, fills and strokes
// like mode 2 and also clips, while mode 7 paints nothing like mode 3 and only clips.
TEST(TextRenderModeTest, ModesAnswerClipStrokeAndFill) {
    testing::SimpleFont font;
    struct Case {
        int mode;
        bool clip, stroke, fill;
    } const cases[] = {{0, false, false, true}, {1, false, true, false}, {2, false, true, true},
                       {3, false, false, false}, {4, true, false, true}, {5, true, true, false},
                       {6, true, true, true},    {7, true, false, false}};
    for (const Case& c : cases) {
        ElementBuilderImpl b;
        b.Reset();
        b.BT();
        b.ResetElement();
        b.SetFont(font.m_font, 10);
        // The mode is set in the graphics state before Tj, and the text element answers the three
        // questions from it.
        b.GetGStateImpl().SetTextRenderMode(c.mode);
        SDF::Str text("A");
        b.Tj(&text);
        EXPECT_EQ(b.IsClippingPath(), c.clip) << c.mode;
        EXPECT_EQ(b.IsStroked(), c.stroke) << c.mode;
        EXPECT_EQ(b.IsFilled(), c.fill) << c.mode;
    }
}

// A glyph path has its own outline and flags but takes its CTM and graphics state from the builder
// it was made with. That builder must therefore outlive it.
TEST(GlyphPathElementTest, AnswersForItsParentText) {
    ElementBuilderImpl b;
    b.Reset();
    b.BT();
    b.ResetElement();
    // The text matrix and the CTM are given different values, so the checks below can tell which
    // of them the glyph path uses.
    b.Tm(2, 0, 0, 2, 3, 4);
    b.GetGStateImpl().Concat(1, 0, 0, 1, 7, 8);
    GlyphPathElement glyph(b);
    const UInt8 types[] = {1, 2, 6};
    const double points[] = {0, 0, 1, 1};
    glyph.SetPath(types, 3, points, 4);
    glyph.SetFlags(false, false, true);
    EXPECT_EQ(glyph.GetType(), Element::e_path);
    EXPECT_TRUE(glyph.IsWindingFill());
    EXPECT_TRUE(glyph.IsClipWindingFill());
    EXPECT_EQ(glyph.GetCTM(), Common::Matrix2D(1, 0, 0, 1, 7, 8));
    // The addresses are compared, since the glyph path must share the parent's state and not hold
    // a copy that could fall out of step.
    EXPECT_EQ(&glyph.GetGState(), &b.GetGState());
    EXPECT_EQ(glyph.GetPathTypesCount(), 3);
    Rect box;
    EXPECT_TRUE(glyph.GetBBox(box));
    // The outline reaches x = 1 and the CTM moves it by 7, giving 8. Applying the text matrix as
    // well would give 2 * 1 + 3 + 7 = 12, so the points aren't put through it here.
    EXPECT_EQ(box.x2, 8);
}

}  // namespace
}  // namespace kzr::PDF::testing
