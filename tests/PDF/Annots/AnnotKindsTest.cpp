// The class tree of the annotation kinds, the opacity of markup kinds, the
// pop-up's parent and the stamp's opacity carried into its appearance
// (read back by qpdf from the saved file).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>

#include "Common/Exception.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Popup.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// Checks the class tree of the annotation kinds at compile time, then checks opacity, pop-up
// parent and stamp appearance on small documents built in memory. Each test takes its document
// from StampDoc, wraps object 10 or 11 in the handle of a kind and compares what the handle reads
// or writes. The class of the handle need not match /Subtype: the same stamp dictionary is also
// wrapped as a square and as an ink annotation. The stamp test goes on to save the document and
// compare it with what qpdf reads from the file.
static_assert(std::is_base_of_v<Annot, Markup> && std::is_base_of_v<Annot, Popup>);
static_assert(std::is_base_of_v<Annot, Movie> && std::is_base_of_v<Annot, Screen> &&
              std::is_base_of_v<Annot, Watermark> && !std::is_base_of_v<Markup, Screen>);
static_assert(std::is_base_of_v<Markup, Text> && std::is_base_of_v<Markup, FreeText> &&
              std::is_base_of_v<Markup, Square> && std::is_base_of_v<Markup, Circle> &&
              std::is_base_of_v<Markup, Ink> && std::is_base_of_v<Markup, Caret> &&
              std::is_base_of_v<Markup, Sound> && std::is_base_of_v<Markup, FileAttachment> &&
              std::is_base_of_v<Markup, RubberStamp>);
static_assert(std::is_base_of_v<Line, PolyLine> && std::is_base_of_v<PolyLine, Polygon>);
// A handle stays a pointer and the table of its operations.
static_assert(sizeof(Polygon) == 2 * sizeof(void*));

// Object 20 is a form that is reached only when the entries name it, as "/AP << /N 20 0 R >>"
// does; with other entries the stamp has no normal appearance.
PDFDoc StampDoc(const std::string& entries) {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 60] " + entries + " >>"},
         {11, "<< /Type /Annot /Subtype /Popup /Parent 10 0 R /Rect [0 0 1 1] >>"},
         {20, "<< /Type /XObject /Subtype /Form /BBox [0 0 50 50] /Length LEN >>\nstream\n"
              "0 0 m 50 50 l S\nendstream"}});
}

TEST(AnnotKindsTest, MarkupOpacitySetsBothAndReadsTheStrokeOne) {
    // Only /ca is given, so the 1.0 read below shows that GetOpacity ignores the fill entry and
    // falls back to full opacity.
    PDFDoc doc = StampDoc("/ca 0.2");
    Square square(ObjOf(doc, 10));
    EXPECT_EQ(square.GetOpacity(), 1.0);
    square.SetOpacity(0.3);
    EXPECT_EQ(square.GetStrokeOpacity(), 0.3);
    EXPECT_EQ(square.GetFillOpacity(), 0.3);
    EXPECT_FALSE(square.SupportsNonStandardRotation());
    // Ink keeps the Normal blend mode of every annotation.
    EXPECT_EQ(Ink(ObjOf(doc, 10)).GetBlendMode(), 1);
    EXPECT_TRUE(RubberStamp(ObjOf(doc, 10)).SupportsNonStandardRotation());
    // Binding the temporary to a reference keeps it alive to the end of the test and makes the
    // next call go through Annot, which must still give the stamp's answer.
    const Annot& as_annot = RubberStamp(ObjOf(doc, 10));
    EXPECT_TRUE(as_annot.SupportsNonStandardRotation());
}

TEST(AnnotKindsTest, PopupParent) {
    PDFDoc doc = StampDoc("");
    EXPECT_EQ(Popup(ObjOf(doc, 11)).GetParent().GetSDFObj(), ObjOf(doc, 10));
    // Object 10 has no /Parent: the result is an invalid handle, not an exception.
    EXPECT_FALSE(Popup(ObjOf(doc, 10)).GetParent().IsValid());
    try {
        Popup(nullptr).GetParent();
        // Reached only when GetParent does not throw on the null handle.
        ADD_FAILURE();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Operation on invalid object");
        EXPECT_STREQ(e.GetFileName(), "Popup");
        EXPECT_STREQ(e.GetFunction(), "GetParent");
    }
}

TEST(AnnotKindsTest, StampOpacityIsDrawnByItsAppearance) {
    if (!support::HaveTool("qpdf")) KZR_SKIP_MISSING("qpdf");
    PDFDoc doc = StampDoc("/AP << /N 20 0 R >>");
    RubberStamp stamp(ObjOf(doc, 10));
    stamp.SetOpacity(0.4);
    // A second change replaces the first wrapper and takes the new value.
    stamp.SetOpacity(0.7);
    EXPECT_EQ(stamp.GetStrokeOpacity(), 0.7);
    // After two changes the normal appearance must be one wrapper around object 20, not a wrapper
    // around the first wrapper; the checks on the form's number below depend on this.
    SDF::Obj* wrapper = stamp.GetAppearance();
    ASSERT_NE(wrapper, ObjOf(doc, 20));

    support::ScratchDir dir;
    const std::string path = dir.File("stamp.pdf");
    SDF::test::WriteFile(path, SDF::test::SaveToString(*doc.GetSDFDoc(), 0));
    EXPECT_EQ(SDF::test::QpdfCheck(path), "");
    const std::string number = std::to_string(wrapper->GetObjNum());
    // The wrapper sets the opacities and draws object 20.
    SDF::Obj* resources = wrapper->FindObj(SDF::Name("Resources"));
    SDF::Obj* forms = resources->FindObj(SDF::Name("XObject"));
    SDF::Obj* states = resources->FindObj(SDF::Name("ExtGState"));
    // An assertion, because the lines below dereference the first entry of both dictionaries.
    ASSERT_TRUE(forms && states && forms->Size() == 1 && states->Size() == 1);
    EXPECT_EQ(forms->DictBegin()->second->GetObjNum(), 20u);
    SDF::Obj* gs = states->DictBegin()->second;
    EXPECT_EQ(gs->FindObj(SDF::Name("CA"))->GetNumber(), 0.7);
    EXPECT_EQ(gs->FindObj(SDF::Name("ca"))->GetNumber(), 0.7);
    const auto [status, content] = SDF::test::RunQpdf("--show-object=" + number + " --filtered-stream-data", path);
    ASSERT_EQ(status, 0) << content;
    // The resource keys are read from the wrapper, so the test does not fix their names. With keys
    // G and F the content would be "/G gs", a carriage return, "/F Do" and another.
    EXPECT_EQ(content, std::string("/") + states->DictBegin()->first->GetNameText() + " gs\r/" +
                           forms->DictBegin()->first->GetNameText() + " Do\r");
    // The drawn appearance keeps its content.
    const auto [old_status, old_content] = SDF::test::RunQpdf("--show-object=20 --filtered-stream-data", path);
    EXPECT_EQ(old_content, "0 0 m 50 50 l S");

    // Without a normal appearance only the entries change.
    PDFDoc bare = StampDoc("");
    RubberStamp plain(ObjOf(bare, 10));
    plain.SetOpacity(0.5);
    EXPECT_EQ(plain.GetOpacity(), 0.5);
    EXPECT_EQ(plain.GetFillOpacity(), 0.5);
}

}  // namespace
}  // namespace kzr::PDF::Annots
