// The element builder facade: the elements each operation makes, and forms
// made from pages, checked by their content, by qpdf and by pdftoppm.
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/FilterReader.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ShadowElement.h"
#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::PDF::testing {
namespace {

// Drives the element builder facade through its operations and checks the type, data and ownership
// of each element, then turns whole pages into form XObjects. The facade works on one builder with
// one current element, so a reference returned by an earlier call shows what the latest call made.
// Form tests read the result back through Decoded and Entry, comparing exact content and
// dictionary entries. The last tests draw such a form on another page, save the document, and
// compare the rendered pixels with those of the source page.
std::string Decoded(SDF::Obj* stream) {
    Filters::FilterPtr f = stream->Resolve(true)->GetDecodedStream();
    Filters::FilterReader reader(f.get());
    std::string out;
    unsigned char buf[4096];
    // Reads until a chunk comes back empty; a short chunk does not end the loop, and the size is
    // passed on because decoded data may hold zero bytes.
    for (UInt64 n; (n = reader.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), n);
    return out;
}

// Only dict is resolved here, so it may be a reference, while the value found may still be one. A
// missing key gives null, which DrawOnPage and the filter check rely on.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) { return dict->Resolve(true)->FindObj(SDF::Name(key)); }

TEST(ElementBuilderFacadeTest, WrapsOnlyBuilderElements) {
    EXPECT_THROW(ElementBuilder(static_cast<Element*>(nullptr)), Common::Exception);
    // The expectation above already proves that the call throws; this second call is there to read
    // the message.
    try {
        ElementBuilder wrapped(static_cast<Element*>(nullptr));
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot use existing Element"), std::string::npos);
    }
    // The implementation lives on the stack and is declared before the facade, so it outlasts it.
    // The facade must use this very object, not a copy, and must not delete it.
    ElementBuilderImpl impl;
    impl.Reset();
    ElementBuilder facade(&impl);
    EXPECT_EQ(&facade.GetBuilder(), &impl);
}

TEST(ElementBuilderFacadeTest, SetGStateStartsFromACopyOrTheInitialState) {
    ElementBuilder source;
    GState& given = source.GetBuilder().GetGState();
    given.SetLineWidth(7);
    given.SetFillColorSpace(ColorSpace::CreateDeviceRGB());

    ElementBuilder builder;
    ElementBuilderImpl& b = builder.GetBuilder();
    // One saved state below the current one shows that SetGState replaces just the current state:
    // the depth has to be 1 still after the call.
    b.q();
    b.ResetElement();
    // A width of 3 differs from both the given 7 and the initial 1, so a call that did nothing
    // would be noticed.
    b.GetGState().SetLineWidth(3);
    builder.SetGState(&given);
    EXPECT_EQ(b.GetGStateDepth(), 1);
    EXPECT_EQ(b.GetGState().GetLineWidth(), 7);
    EXPECT_EQ(b.GetGState().GetFillColorSpace().GetType(), ColorSpace::e_device_rgb);
    // A copy: later changes to either side stay apart.
    given.SetLineWidth(9);
    EXPECT_EQ(b.GetGState().GetLineWidth(), 7);

    // Null asks for the initial state. Width 1 and DeviceGray show that neither the copied 7 and
    // RGB nor the earlier 3 remain.
    builder.SetGState(nullptr);
    EXPECT_EQ(b.GetGState().GetLineWidth(), 1);
    EXPECT_EQ(b.GetGState().GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
}

TEST(ElementBuilderFacadeTest, TextOperationsMakeTheirElements) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {5, UniformWidthFont(500)}});
    const Font font(ObjOf(doc, 5));
    ElementBuilder facade;
    Common::WarningCapture warnings;
    // No font yet: the run is not made and the element is no text.
    facade.GetBuilder().BT();
    EXPECT_EQ(facade.CreateTextRun("abc").GetType(), Element::e_null);

    // The text object from the BT above is still open, so this begin is nested. It draws a warning
    // but still makes its element and sets the font for the runs below.
    EXPECT_EQ(facade.CreateTextBeginWithFont(font, 10).GetType(), Element::e_text_begin);
    EXPECT_TRUE(warnings.Contains("Text objects can't nest"));
    Element& run = facade.CreateTextRun("abc");
    ASSERT_EQ(run.GetType(), Element::e_text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.GetTextData()), run.GetTextDataSize()), "abc");
    // Each of the three glyphs is 500 thousandths wide, so at size 10 the run is 3 x 0.5 x 10 = 15
    // long.
    EXPECT_DOUBLE_EQ(run.GetTextLength(), 3 * 500 * 0.001 * 10);

    const UInt16 units[] = {0x0041, 0x20AC};
    Element& uni = facade.CreateUnicodeTextRun(units, 2);
    ASSERT_EQ(uni.GetType(), Element::e_text);
    // Each unit becomes two bytes, high byte first: 0x0041 gives 00 41 and 0x20AC gives 20 AC. The
    // first byte is zero, so the expected string needs its explicit length of 4.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(uni.GetTextData()), uni.GetTextDataSize()),
              std::string("\x00\x41\x20\xAC", 4));
    // The font and size given here replace those of the text object: two glyphs at size 20 are 2 x
    // 0.5 x 20 = 20 long.
    Element& sized = facade.CreateTextRunWithFont("xy", 2, font, 20);
    EXPECT_DOUBLE_EQ(sized.GetTextLength(), 2 * 500 * 0.001 * 20);
    EXPECT_EQ(facade.CreateTextEnd().GetType(), Element::e_text_end);
    // Checked before the stray run below, since the capture gathers warnings over the whole test
    // and could not tell afterwards which call made one.
    EXPECT_FALSE(warnings.Contains("Bad text object"));
    // A run outside a text object is only warned about.
    facade.CreateTextRun("z");
    EXPECT_TRUE(warnings.Contains("Bad text object"));
}

TEST(ElementBuilderFacadeTest, RectangleAndZeroTerminatedTextRunWithFont) {
    ElementBuilder facade;
    // The rectangle form normalises a copy; the position form keeps signs.
    const Rect flipped(40, 30, 0, 10);
    struct Case {
        const char* name;
        // The call is stored and not its result, because the loop has to put another finished
        // element in front of it.
        std::function<Element&()> make;
        double want[4];
    };
    const Case cases[] = {
        {"rect", [&]() -> Element& { return facade.CreateRect(flipped); }, {0, 10, 40, 20}},
        {"position", [&]() -> Element& { return facade.CreateRect(40, 30, -40, -20); }, {40, 30, -40, -20}},
    };
    for (const Case& c : cases) {
        facade.CreateRoundedRect(0, 0, 10, 10, 2, 2);  // a finished element before
        Element& e = c.make();
        EXPECT_TRUE(facade.GetBuilder().IsReady()) << c.name;
        ASSERT_EQ(e.GetType(), Element::e_path) << c.name;
        ASSERT_EQ(e.GetPathTypesCount(), 1) << c.name;
        EXPECT_EQ(e.GetPathTypes()[0], Element::e_rect) << c.name;
        // The count is in numbers, not in points or corners: one rectangle stores x, y, width and
        // height.
        ASSERT_EQ(e.GetPathPointCount(), 4) << c.name;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(e.GetPathPoints()[i], c.want[i]) << c.name << " " << i;
        // After a rectangle the current point is its start corner, with the signs of the sizes
        // playing no part.
        EXPECT_EQ(e.GetCurrentPosition(), std::make_pair(c.want[0], c.want[1])) << c.name;
    }
    // The rectangle passed in keeps its corner order, as only the copy was normalised.
    EXPECT_EQ(flipped.x1, 40);

    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"}, {5, UniformWidthFont(500)}});
    const Font font(ObjOf(doc, 5));
    facade.CreateTextBeginWithFont(font, 10);
    // No length is passed, so the text ends at its terminating zero. The size 20 here wins over
    // the 10 set at the begin: 3 x 0.5 x 20 = 30.
    Element& run = facade.CreateTextRun("abc", font, 20);
    ASSERT_EQ(run.GetType(), Element::e_text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.GetTextData()), run.GetTextDataSize()), "abc");
    EXPECT_DOUBLE_EQ(run.GetTextLength(), 3 * 500 * 0.001 * 20);
}

TEST(ElementBuilderFacadeTest, MarkedContentWithInlinePropertiesAndItsEnd) {
    ElementBuilder facade;
    // Allocated with new and never deleted here: the builder takes ownership with the call below.
    // The pointer is good only until the next marked-content element replaces it.
    auto* first = new SDF::Dict();
    first->Put(SDF::Name("MCID"), new SDF::Number(3));
    Element& begin = facade.CreateMarkedContentBeginInlineProperties("Span", first);
    EXPECT_EQ(begin.GetType(), Element::e_marked_content_begin);
    EXPECT_TRUE(facade.GetBuilder().IsReady());
    ASSERT_NE(begin.GetMCTag(), nullptr);
    EXPECT_STREQ(begin.GetMCTag()->GetName(), "Span");
    EXPECT_EQ(begin.GetMCPropertyDict(), first);

    // A second begin replaces (and frees: the sanitizer sees a leak or a
    // double free) the first tag and dictionary.
    auto* second = new SDF::Dict();
    facade.CreateMarkedContentBeginInlineProperties("P", second);
    // begin is read again on purpose. It refers to the builder's one element, which now carries
    // the second tag and dictionary.
    EXPECT_STREQ(begin.GetMCTag()->GetName(), "P");
    EXPECT_EQ(begin.GetMCPropertyDict(), second);

    Element& end = facade.CreateMarkedContentEnd();
    EXPECT_EQ(end.GetType(), Element::e_marked_content_end);
    EXPECT_TRUE(facade.GetBuilder().IsReady());
    // The end carries neither tag nor dictionary; what the begin held must be cleared and not left
    // for a reader to pick up.
    EXPECT_EQ(end.GetMCTag(), nullptr);
    EXPECT_EQ(end.GetMCPropertyDict(), nullptr);

    // A null dictionary is allowed and leaves an element with a tag alone.
    Element& bare = facade.CreateMarkedContentBeginInlineProperties("Tag", nullptr);
    EXPECT_STREQ(bare.GetMCTag()->GetName(), "Tag");
    EXPECT_EQ(bare.GetMCPropertyDict(), nullptr);
}

TEST(ElementBuilderFacadeTest, MarkedContentBeginBorrowsItsProperties) {
    ElementBuilder facade;
    // An inline dictionary the builder owns goes when a borrowed one takes
    // its place (the sanitizer reports the leak otherwise).
    facade.CreateMarkedContentBeginInlineProperties("Span", new SDF::Dict());
    // On the stack, so the builder may point to it but must never free it. It is declared after
    // the facade and is destroyed first, so the facade's own cleanup must not touch it either.
    SDF::Dict borrowed;
    borrowed.Put(SDF::Name("MCID"), new SDF::Number(7));
    Element& begin = facade.CreateMarkedContentBegin("P", &borrowed);
    EXPECT_EQ(begin.GetType(), Element::e_marked_content_begin);
    EXPECT_TRUE(facade.GetBuilder().IsReady());
    ASSERT_NE(begin.GetMCTag(), nullptr);
    EXPECT_STREQ(begin.GetMCTag()->GetName(), "P");
    // The same pointer, not a copy, in contrast to the path points, which the builder does copy.
    EXPECT_EQ(begin.GetMCPropertyDict(), &borrowed);

    // Without a dictionary: BMC, and the borrowed one is left alone (a
    // delete of it would be a double free at the end of the test).
    Element& bare = facade.CreateMarkedContentBegin("Artifact", nullptr);
    EXPECT_EQ(bare.GetType(), Element::e_marked_content_begin);
    EXPECT_STREQ(bare.GetMCTag()->GetName(), "Artifact");
    EXPECT_EQ(bare.GetMCPropertyDict(), nullptr);
    // Reading a value back shows that the dictionary is still whole after the builder let go of
    // it.
    EXPECT_EQ(borrowed.FindObj(SDF::Name("MCID"))->GetNumber(), 7);
}

TEST(ElementBuilderFacadeTest, SaveStatePushesTheStateInForce) {
    ElementBuilder facade;
    Common::WarningCapture warnings;
    const double points[] = {0, 0, 1, 1};
    const UInt8 types[] = {Element::e_moveto, Element::e_lineto};
    // This width is what both saves below have to carry along.
    facade.GetBuilder().w(3);
    // A finished element is cleared first, so q is no misuse.
    facade.CreatePath(points, 4, types, 2);
    const Int32 depth = facade.GetBuilder().GetGStateDepth();
    Element& group = facade.CreateSaveState();
    EXPECT_EQ(group.GetType(), Element::e_group_begin);
    EXPECT_TRUE(facade.GetBuilder().IsReady());
    // Depth is compared with the value before the call, so the test does not depend on how many
    // states a new builder starts with.
    EXPECT_EQ(facade.GetBuilder().GetGStateDepth(), depth + 1);
    // The group element from the first save is itself finished, so this second call also shows
    // that the facade clears it before it saves again.
    facade.CreateSaveState();
    EXPECT_EQ(facade.GetBuilder().GetGStateDepth(), depth + 2);
    EXPECT_FALSE(warnings.Contains("Bad content stream"));

    facade.GetBuilder().ResetElement();
    // The width 5 goes into the innermost state only. One Q drops it and brings back the 3 that
    // was in force when that state was saved.
    facade.GetBuilder().w(5);
    facade.GetBuilder().ResetElement();
    facade.GetBuilder().Q();
    EXPECT_EQ(facade.GetBuilder().GetGState().GetLineWidth(), 3);
}

TEST(ElementBuilderFacadeTest, PathsArtifactsAndXObjects) {
    ElementBuilder facade;
    facade.GetBuilder().SetPathFill(true);
    const double points[] = {1, 2, 3, 4};
    const UInt8 types[] = {Element::e_moveto, Element::e_lineto};
    Element& path = facade.CreatePath(points, 4, types, 2);
    EXPECT_EQ(path.GetType(), Element::e_path);
    EXPECT_TRUE(facade.GetBuilder().IsReady());
    // Two points count as 4, since coordinates are counted one by one, just as in the 4 passed to
    // CreatePath.
    ASSERT_EQ(path.GetPathPointCount(), 4);
    EXPECT_EQ(path.GetPathPoints()[3], 4);
    // The builder keeps its own copy of the coordinates, so the caller's array may go away after
    // the call.
    EXPECT_NE(path.GetPathPoints(), points);

    Element& artifact = facade.CreateArtifactBegin();
    EXPECT_EQ(artifact.GetType(), Element::e_marked_content_begin);
    ASSERT_NE(artifact.GetMCTag(), nullptr);
    EXPECT_STREQ(artifact.GetMCTag()->GetName(), "Artifact");
    EXPECT_EQ(artifact.GetMCPropertyDict(), nullptr);

    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {5, "<< /Length 0 /Subtype /Image /Width 1 /Height 1 >>\nstream\n\nendstream"},
                              {6, "<< /Length 0 >>\nstream\n\nendstream"}});
    // The /Subtype decides: /Image makes an image element, and the stream without any /Subtype is
    // taken as a form.
    EXPECT_EQ(facade.CreateXObject(ObjOf(doc, 5)).GetType(), Element::e_image);
    EXPECT_EQ(facade.CreateXObject(ObjOf(doc, 6)).GetType(), Element::e_form);
}

// Forms from pages -----------------------------------------------------------------

constexpr const char* kReset = "q 0 G 0 g 1 w 1 i 0 j 0 J 10 M [] 0 d\n";

// One page and the exact form content it must give. A form inherits the graphics state of whatever
// draws it, while a page starts from the initial one; that is why the expected content opens with
// kReset, which sets colours, line width and dash again, and closes that q with a Q.
struct FormCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique.
    const char* name;
    std::string page_extra;  // entries of page 3
    // Objects beyond the page tree. Numbers 2 and 3 are taken: the test itself fills them with the
    // tree and the page.
    std::map<unsigned, std::string> objects;
    std::string content;  // the form's content expected
};

// An appearance is placed by scaling its /BBox to the annotation's /Rect. For the hidden
// annotation the 20 by 10 box goes into the 40 by 20 rectangle at (10, 20), hence 2 0 0 2 10 20
// cm. The hidden flag, /F 2, does not stop it from being drawn. An empty /BBox has no size to
// scale from and adds nothing.
std::vector<FormCase> FormCases() {
    // Spaces and line ends are part of the comparison. The streams of a content array are joined
    // with a space, so tokens at a seam stay apart. In the last case /Off sorts before /On, though
    // it is written after it; its 5 by 5 box gives scale 2, where the 10 by 10 box of /On would
    // give 1.
    return {
        {"no_contents", "", {}, std::string(kReset) + " Q\n"},
        {"content_array_in_order", "/Contents [10 0 R 11 0 R]",
         {{10, "<< /Length LEN >>\nstream\n1 0 0 RG\nendstream"}, {11, "<< /Length LEN >>\nstream\n0 0 m\nendstream"}},
         std::string(kReset) + "1 0 0 RG 0 0 m  Q\n"},
        {"empty_bbox_appearance_adds_nothing", "/Annots [12 0 R]",
         {{12, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /AP << /N 13 0 R >> >>"},
          {13, "<< /Length 0 /Subtype /Form /BBox [0 0 0 0] >>\nstream\n\nendstream"}},
         std::string(kReset) + " Q\n"},
        {"hidden_annotation_is_drawn", "/Annots [12 0 R]",
         {{12, "<< /Type /Annot /Subtype /Square /F 2 /Rect [10 20 50 40] /AP << /N 13 0 R >> >>"},
          {13, "<< /Length 0 /Subtype /Form /BBox [0 0 20 10] >>\nstream\n\nendstream"}},
         std::string(kReset) + " Q\n\nq \r2 0 0 2 10 20 cm /Fm0 Do Q "},
        {"names_skip_the_page_ones", "/Resources << /XObject << /Fm0 14 0 R >> >> /Annots [12 0 R]",
         {{12, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 13 0 R >> >>"},
          {13, "<< /Length 0 /Subtype /Form /BBox [0 0 10 10] >>\nstream\n\nendstream"},
          {14, "<< /Length 0 /Subtype /Form /BBox [0 0 1 1] >>\nstream\n\nendstream"}},
         std::string(kReset) + " Q\n\nq \r1 0 0 1 0 0 cm /Fm1 Do Q "},
        // Without /Rect there is nowhere to draw (this used to read a null array).
        {"annotation_without_rect_adds_nothing", "/Annots [12 0 R]",
         {{12, "<< /Type /Annot /Subtype /Square /AP << /N 13 0 R >> >>"},
          {13, "<< /Length 0 /Subtype /Form /BBox [0 0 10 10] >>\nstream\n\nendstream"}},
         std::string(kReset) + " Q\n"},
        // States without /AS: the first state in key order.
        {"first_state_without_as", "/Annots [12 0 R]",
         {{12, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N << /On 14 0 R /Off 13 0 R >> >> >>"},
          {13, "<< /Length 0 /Subtype /Form /BBox [0 0 5 5] >>\nstream\n\nendstream"},
          {14, "<< /Length 0 /Subtype /Form /BBox [0 0 10 10] >>\nstream\n\nendstream"}},
         std::string(kReset) + " Q\n\nq \r2 0 0 2 0 0 cm /Fm0 Do Q "},
    };
}

// The cases run under the name Pages/PageFormTest, so the plain tests below can use PageFormTest
// as their suite name without a clash.
class PageFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(PageFormTest, ContentIsTheResetPageAndItsAppearances) {
    const FormCase& c = GetParam();
    // The parameter is const and shared, so the page tree and the page are added to a copy.
    std::map<unsigned, std::string> objects = c.objects;
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + c.page_extra + " >>";
    PDFDoc doc = OpenObjects(objects);
    ElementBuilder facade;
    Element& form = facade.CreateForm(Page(ObjOf(doc, 3)));
    ASSERT_EQ(form.GetType(), Element::e_form);
    SDF::Obj* stream = form.GetXObject();
    // Compared after decoding, so the expected text does not depend on how the stream was
    // compressed.
    EXPECT_EQ(Decoded(stream), c.content);
    EXPECT_STREQ(Entry(stream, "Subtype")->GetName(), "Form");
    SDF::Obj* filter = Entry(stream, "Filter");
    // Stops here when the filter is missing or is an array, because GetName on the next line needs
    // a name.
    ASSERT_TRUE(filter && filter->IsName());
    EXPECT_STREQ(filter->GetName(), "FlateDecode");
}

// Names each test after its case instead of its index, so inserting a case does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Pages, PageFormTest, ::testing::ValuesIn(FormCases()),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(PageFormTest, FailuresAndPageGeometry) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 >>"},
                              {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90 >>"}});
    ElementBuilder facade;
    // /Contents is the number 5, neither a stream nor an array of them, and is refused instead of
    // being treated as an empty page.
    EXPECT_THROW(facade.CreateForm(Page(ObjOf(doc, 3))), Common::Exception);
    EXPECT_THROW(facade.CreateForm(Page()), Common::Exception);
    // The same facade has to work after the two failed calls.
    Element& form = facade.CreateForm(Page(ObjOf(doc, 4)));
    SDF::Obj* matrix = Entry(form.GetXObject(), "Matrix");
    // The matrix maps (x, y) to (y, 200 - x), a quarter turn clockwise. The corner (0, 0) goes to
    // (0, 200) and (200, 0) to (0, 0), so the 200 by 100 page stands 100 wide and 200 high with
    // its corner at the origin.
    const double expected[] = {0, -1, 1, 0, 0, 200};
    for (UInt32 i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(matrix->GetAt(i)->GetNumber(), expected[i]) << i;
    SDF::Obj* bbox = Entry(form.GetXObject(), "BBox");
    // The /BBox stays in the page's unrotated space, 200 wide, because the matrix is applied to it
    // when the form is drawn.
    EXPECT_DOUBLE_EQ(bbox->GetAt(2)->GetNumber(), 200);
}

// The page's GS0 is shared by reference: the form's opacity goes into the
// form's own copy, never into the page's state.
TEST(PageFormTest, OpacityChangesOnlyTheFormsCopyOfGS0) {
    PDFDoc doc = OpenObjects({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                              {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                                  "/Resources << /ExtGState << /GS0 5 0 R >> >> >>"},
                              {5, "<< /Type /ExtGState /ca 1 /AIS true >>"}});
    ElementBuilder facade;
    // Opacity 1 needs no change, so the form may go on sharing object 5.
    SDF::Obj* same = facade.CreateForm(Page(ObjOf(doc, 3)), 1.0).GetXObject();
    EXPECT_EQ(Entry(Entry(Entry(same, "Resources"), "ExtGState"), "GS0")->GetObjNum(), 5u);
    SDF::Obj* faded = facade.CreateForm(Page(ObjOf(doc, 3)), 0.25).GetXObject();
    SDF::Obj* gs0 = Entry(Entry(Entry(faded, "Resources"), "ExtGState"), "GS0");
    EXPECT_DOUBLE_EQ(Entry(gs0, "ca")->GetNumber(), 0.25);
    // /AIS true would make the alpha count as shape instead of opacity, so the copy turns it off
    // together with setting /ca.
    EXPECT_FALSE(Entry(gs0, "AIS")->GetBool());
    // The page's own state is read last, after both forms were made, so a change by either call
    // would show.
    EXPECT_DOUBLE_EQ(Entry(ObjOf(doc, 5), "ca")->GetNumber(), 1);
    EXPECT_TRUE(Entry(ObjOf(doc, 5), "AIS")->GetBool());
}

// Every object reachable from obj (bounded by a visited set).
void Reach(SDF::Obj* obj, std::set<UInt32>& numbers, int depth = 0) {
    // The visited set knows only numbered objects; the depth limit bounds the nesting of all
    // others. The walk stops there silently, so anything deeper is not reported.
    if (!obj || depth > 64) return;
    if (obj->IsIndirect()) {
        // A number already in the set was walked before. Stopping here ends cycles such as a page
        // and its /Parent.
        if (!numbers.insert(obj->GetObjNum()).second) return;
        obj = obj->Resolve(true);
    }
    if (obj->IsArray()) {
        for (UInt32 i = 0; i < obj->Size(); ++i) Reach(obj->GetAt(i), numbers, depth + 1);
    } else if (obj->IsDict() || obj->IsStream()) {
        // For a stream these are the entries of its dictionary.
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) Reach(it->second, numbers, depth + 1);
    }
}

// Page 3 draws a red box and a square annotation; page 4 is empty. Both
// share one indirect resources dictionary.
std::string TwoPages() {
    // The annotation's 10 by 10 appearance is scaled by 10 to fill 150..250 in green. Page 4 has
    // an empty content stream and not a missing one, because DrawOnPage reads and rewrites
    // /Contents. As object 6 serves both pages, an XObject added through one page is visible from
    // the other.
    return ObjectsFile(
        {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 6 0 R /Contents 5 0 R "
             "/Annots [8 0 R] >>"},
         {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources 6 0 R /Contents 7 0 R >>"},
         {5, "<< /Length LEN >>\nstream\n/GS0 gs 1 0 0 rg 40 40 120 80 re f 0 0 1 RG 5 w 20 200 m 280 260 l S\nendstream"},
         {6, "<< /ExtGState << /GS0 << /LW 2 >> >> >>"},
         {7, "<< /Length 0 >>\nstream\n\nendstream"},
         {8, "<< /Type /Annot /Subtype /Square /Rect [150 150 250 250] /AP << /N 9 0 R >> >>"},
         {9, "<< /Length LEN /Subtype /Form /BBox [0 0 10 10] >>\nstream\n0 1 0 rg 0 0 10 10 re f\nendstream"}});
}

std::string Save(PDFDoc& doc) {
    return SDF::test::SaveToString(*doc.GetSDFDoc(), SDF::SDFDoc::e_no_object_streams);
}

// The page rendered at 72 dpi as PPM, "" when pdftoppm failed.
std::string Render(const SDF::test::ScratchDir& dir, const std::string& pdf, int page) {
    // Both renderings of a comparison use this one file name, so the caller must hold the first
    // result as a string before the second overwrites it.
    const std::string path = dir.File("in.pdf");
    SDF::test::WriteFile(path, pdf);
    const std::string n = std::to_string(page);
    const std::string out = dir.File("page" + n);
    // With -singlefile the output is named exactly out plus .ppm; otherwise pdftoppm would append
    // the page number. On failure nothing is read, so an older image of the same name cannot pass
    // for a new one.
    if (support::RunCommand({"pdftoppm", "-r", "72", "-f", n, "-l", n, "-singlefile", path, out}).status != 0) {
        return "";
    }
    return SDF::test::ReadFile(out + ".ppm");
}

// Adds the form to page n's resources and content.
void DrawOnPage(SDF::Obj* page, SDF::Obj* form, const std::string& name) {
    SDF::Obj* resources = Entry(page, "Resources");
    SDF::Obj* xobjects = Entry(resources, "XObject");
    // A page without XObjects gets the dictionary first, and it is then looked up again so that
    // the code below works on the stored one.
    if (!xobjects) {
        resources->Resolve(true)->Put(SDF::Name("XObject"), new SDF::Dict());
        xobjects = Entry(resources, "XObject");
    }
    xobjects->Put(SDF::Name(name), form);
    // The old content stays first. The line end before q keeps its last token apart, and q and Q
    // stop the form's drawing from affecting anything appended later.
    const std::string content = Decoded(Entry(page, "Contents")) + "\nq /" + name + " Do Q\n";
    Entry(page, "Contents")->Resolve(true)->SetStreamData(reinterpret_cast<const UInt8*>(content.data()),
                                                          content.size(), nullptr);
}

// Saves the document, checks it with qpdf and compares its page n, as
// pdftoppm renders it, with page 1 of the source file.
void ExpectRendersLikeSourcePage(PDFDoc& doc, int n, const std::string& source) {
    SDF::test::ScratchDir dir;
    const std::string original = Render(dir, source, 1);
    // Without this, two failed renderings would both be empty and would compare equal.
    ASSERT_FALSE(original.empty());
    const std::string saved = Save(doc);
    EXPECT_EQ(SDF::test::QpdfCheckBytes(dir, saved), "");
    const std::string drawn = Render(dir, saved, n);
    // Both pages must have the same size: at 72 dpi a 300 by 300 page gives 300 x 300 pixels of
    // three bytes each, plus the header.
    ASSERT_EQ(drawn.size(), original.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two whole images.
    EXPECT_TRUE(drawn == original) << "the form renders differently from its page";
}

TEST(PageFormRenderTest, AFormOfAPageDrawnOnAnotherPageRendersLikeThePage) {
    if (!support::HaveTool("pdftoppm") || !support::HaveTool("qpdf")) KZR_SKIP_MISSING("pdftoppm or qpdf");
    const std::string source = TwoPages();
    PDFDoc doc(reinterpret_cast<const UInt8*>(source.data()), source.size());
    ElementBuilder facade;
    // The form is made before anything is drawn, so its content is the page as it was in the
    // source.
    SDF::Obj* form = facade.CreateForm(Page(ObjOf(doc, 3))).GetXObject();
    // The resources are shared, so this also adds the form to the dictionary page 3 uses. A form
    // that kept that dictionary as its own would now contain itself, which the walk below would
    // find.
    DrawOnPage(ObjOf(doc, 4), form, "Fm0");
    // Drawing the form back into its own page (whose resources it was
    // made from) must not make it part of itself.
    DrawOnPage(ObjOf(doc, 3), form, "FmSelf");
    std::set<UInt32> reached;
    Reach(Entry(form, "Resources"), reached);
    EXPECT_EQ(reached.count(form->GetObjNum()), 0u);
    // Page 2 is object 4, the one that was empty. The source string still holds the file as it
    // was, so drawing into page 3 does not change the reference.
    ExpectRendersLikeSourcePage(doc, 2, source);
}

TEST(PageFormRenderTest, AFormOfAnotherDocumentsPageRendersLikeThePage) {
    if (!support::HaveTool("pdftoppm") || !support::HaveTool("qpdf")) KZR_SKIP_MISSING("pdftoppm or qpdf");
    const std::string source = TwoPages();
    PDFDoc src(reinterpret_cast<const UInt8*>(source.data()), source.size());
    const std::string target_file = ContentFile("");
    PDFDoc dest(reinterpret_cast<const UInt8*>(target_file.data()), target_file.size());
    ElementBuilder facade;
    // The second argument names the document the form is created in, so everything it needs from
    // the source page has to be brought over. A reference left pointing into the source file would
    // break the saved copy.
    SDF::Obj* form = facade.CreateForm(Page(ObjOf(src, 3)), *dest.GetSDFDoc()).GetXObject();
    EXPECT_EQ(form->GetDoc(), dest.GetSDFDoc());
    DrawOnPage(ObjOf(dest, 3), form, "Fm0");
    // Only dest is saved and rendered, so the picture can match only if content, resources and the
    // annotation's appearance all arrived there.
    ExpectRendersLikeSourcePage(dest, 1, source);
}

}  // namespace
}  // namespace kzr::PDF::testing
