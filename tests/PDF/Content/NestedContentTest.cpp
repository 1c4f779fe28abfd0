// Nested levels: forms entered by the caller, forms that draw themselves
// directly or through a cycle, nesting past the level limit, form matrices
// and resources seen from inside, groups, and Type 3 glyphs that show
// themselves.
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "ContentTestUtil.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "ReaderTestUtil.h"

namespace kzr::PDF::testing {
namespace {

// Wraps content as a form XObject with a 10 by 10 box. Unless extra supplies /Resources the form
// has none, and several tests rely on that to make names resolve outside it.
std::string Form(const std::string& content, const std::string& extra = "") {
    return StreamBody(content, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + extra);
}

// The expected strings show the cut: the Do that would reopen a form already being read adds no
// element. In the first case form 5 has no /Resources, so its /A is found in the page's and leads
// back to form 5. In the cycle, page, 5 and 6 are read, and the /A in 6 yields nothing after its
// path.
TEST(NestedContentTest, RecursiveFormsAreReadOnce) {
    struct Case {
        const char* what;
        std::map<unsigned, std::string> forms;
        const char* kinds;
    } const cases[] = {
        {"a form that draws itself", {{5, Form("0 0 1 1 re f /A Do")}}, "form { path:f }"},
        {"a cycle of two forms",
         {{5, Form("/B Do", "/Resources << /XObject << /B 6 0 R >> >>")},
          {6, Form("0 0 1 1 re S /A Do", "/Resources << /XObject << /A 5 0 R >> >>")}},
         "form { form { path:s } }"},
    };
    for (const Case& c : cases) {
        Common::WarningCapture warnings;
        PDFDoc doc = OpenFile(ReaderFile("/A Do", "<< /XObject << /A 5 0 R >> >>", c.forms));
        EXPECT_EQ(ReadKinds(doc), c.kinds) << c.what;
        EXPECT_TRUE(warnings.Contains("Recursive forms")) << c.what;
    }
}

TEST(NestedContentTest, NestingBeyondTheLimitIsCut) {
    // A chain of distinct forms, each drawing the next.
    std::map<unsigned, std::string> forms;
    // The chain must be longer than the limit, or reading would stop because the forms ran out.
    // Each form is a separate object, so the check for recursive forms does not end the chain
    // first.
    const int chain = kMaxContentLevels + 20;
    for (int i = 0; i < chain; ++i) {
        const unsigned number = 10 + static_cast<unsigned>(i);
        // Each form defines /N in its own resources, so one name leads to a different object at
        // each level: form 10 draws 11, form 11 draws 12.
        forms[number] = Form("0 0 1 1 re f /N Do", "/Resources << /XObject << /N " + std::to_string(number + 1) +
                                                       " 0 R >> >>");
    }
    // The last form in the loop refers to object 10 + chain, so this one ends the chain without a
    // missing object.
    forms[10 + chain] = Form("0 0 1 1 re f");
    Common::WarningCapture warnings;
    PDFDoc doc = OpenFile(ReaderFile("/N Do", "<< /XObject << /N 10 0 R >> >>", forms));
    const std::string kinds = ReadKinds(doc);
    std::size_t entered = 0;
    // One brace is counted for each form opened. Moving on by one character after a match keeps
    // find from returning the same one again.
    for (std::size_t at = 0; (at = kinds.find('{', at)) != std::string::npos; ++at) ++entered;
    std::size_t painted = 0;
    for (std::size_t at = 0; (at = kinds.find("path:f", at)) != std::string::npos; ++at) ++painted;
    // Levels 2 to the limit read; the one past it opens empty.
    EXPECT_EQ(entered, static_cast<std::size_t>(kMaxContentLevels));
    // The page is level 1 and paints nothing itself, so one path fewer than the limit is expected.
    // With a limit of 10, levels 2 to 10 give 9 paths, and the form opened empty brings the braces
    // to 10.
    EXPECT_EQ(painted, static_cast<std::size_t>(kMaxContentLevels - 1));
    EXPECT_TRUE(warnings.Contains("Content nesting deeper than"));
}

// The form's matrix applies before the page's, so x becomes 2x + 5 and x = 1 lands at 7. In the
// opposite order the offset would be scaled too, and h would be 10.
TEST(NestedContentTest, TheFormMatrixPlacesItsContent) {
    PDFDoc doc = OpenFile(ReaderFile("1 0 0 1 5 0 cm /A Do", "<< /XObject << /A 5 0 R >> >>",
                                     {{5, Form("0 0 1 1 re f", "/Matrix [2 0 0 2 0 0]")}}));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    Element* form = reader.Next();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->GetType(), Element::e_form);
    // Opens the form that Next has just returned, so it has to come before the next call to Next.
    reader.FormBegin();
    Element* path = reader.Next();
    ASSERT_NE(path, nullptr);
    const Common::Matrix2D ctm = path->GetCTM();
    EXPECT_EQ(ctm.a, 2);
    EXPECT_EQ(ctm.d, 2);
    EXPECT_EQ(ctm.h, 5);
    // The form has no cm of its own, so the level's matrix has the same scale and offset as the
    // path's CTM.
    const Common::Matrix2D level = static_cast<ElementBuilderImpl*>(path)->GetLevelMatrix();
    EXPECT_EQ(level.a, 2);
    EXPECT_EQ(level.h, 5);
    EXPECT_EQ(reader.Next(), nullptr);
    // End returns false while an outer level is still open and true once the page itself is
    // closed.
    EXPECT_FALSE(reader.End());
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_TRUE(reader.End());
}

// Form 5 has no resources at all, while form 6 has a /Font dictionary that lacks /F1. Both must
// reach the page's /F1, so a dictionary of the right category does not stop the search.
TEST(NestedContentTest, NamesResolveOutwardFromAForm) {
    const std::map<unsigned, std::string> objects = {
        {5, Form("BT /F1 10 Tf (a) Tj ET")},
        {6, Form("BT /F1 10 Tf (a) Tj ET", "/Resources << /Font << /F2 7 0 R >> >>")},
        {7, UniformWidthFont(500)},
    };
    Common::WarningCapture warnings;
    PDFDoc doc = OpenFile(ReaderFile("/A Do /B Do", "<< /XObject << /A 5 0 R /B 6 0 R >> /Font << /F1 7 0 R >> >>",
                                     objects));
    EXPECT_EQ(ReadKinds(doc), "form { BT text ET } form { BT text ET }");
    EXPECT_FALSE(warnings.Contains("Font reference not found"));
}

TEST(NestedContentTest, PushedResourcesResolveNamesOfTheOpenLevel) {
    const std::map<unsigned, std::string> objects = {
        {5, Form("BT /F2 10 Tf (a) Tj ET")},
        {7, UniformWidthFont(500)},
        {8, "<< /Font << /F2 7 0 R >> >>"},
    };
    PDFDoc doc = OpenFile(ReaderFile("", "<< >>", objects));
    SDF::Obj* form = doc.GetSDFDoc()->GetObj(5);
    SDF::Obj* extra = doc.GetSDFDoc()->GetObj(8);
    // The pass without the push is the control: it shows that /F2 cannot be found unless extra
    // supplies it.
    for (bool push : {false, true}) {
        Common::WarningCapture warnings;
        ElementReader reader;
        reader.PushResources(extra);  // not begun: nothing
        reader.Begin(form);
        EXPECT_NE(reader.GetResourceDict(), extra);
        // A null dictionary is accepted, and a real one can still be pushed after it.
        reader.PushResources(nullptr);
        if (push) {
            reader.PushResources(extra);
            EXPECT_EQ(reader.GetResourceDict(), extra);
        }
        while (reader.Next()) {
        }
        EXPECT_EQ(warnings.Contains("Font reference not found"), !push) << push;
        reader.End();
    }
}

TEST(NestedContentTest, AGroupStartsOpaqueAndNormal) {
    const std::map<unsigned, std::string> objects = {
        {5, Form("0 0 1 1 re f")},
        {6, "<< /Type /ExtGState /ca 0.5 /CA 0.5 /BM /Multiply >>"},
    };
    PDFDoc doc = OpenFile(ReaderFile("/G gs /A Do", "<< /XObject << /A 5 0 R >> /ExtGState << /G 6 0 R >> >>",
                                     objects));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    Element* form = reader.Next();
    ASSERT_NE(form, nullptr);
    // Shows that the page's gs took effect, so the values of 1 read below come from opening the
    // group and not from an unset state.
    EXPECT_EQ(form->GetGState().GetFillAlpha(), 0.5);
    reader.GroupBegin();
    Element* path = reader.Next();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->GetGState().GetFillAlpha(), 1);
    EXPECT_EQ(path->GetGState().GetStrokeAlpha(), 1);
    EXPECT_EQ(path->GetGState().GetBlendMode(), GState::e_bl_normal);
    reader.End();
    reader.End();
}

// The current element is a path, which none of the four calls can open.
TEST(NestedContentTest, OpeningOnTheWrongElementFails) {
    PDFDoc doc = OpenFile(ReaderFile("0 0 1 1 re f"));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    ASSERT_NE(reader.Next(), nullptr);
    EXPECT_THROW(reader.FormBegin(), Common::Exception);
    EXPECT_THROW(reader.Type3FontBegin(Type3GlyphRecord{}, nullptr), Common::Exception);
    EXPECT_THROW(reader.SoftMaskBegin(true), Common::Exception);
    EXPECT_THROW(reader.PatternBegin(nullptr, true, false), Common::Exception);
    // The failed begins left nothing open.
    EXPECT_EQ(reader.GetImpl()->GetDepth(), 1);
    // The reader stays usable after the exceptions and reaches the end of the page normally.
    EXPECT_EQ(reader.Next(), nullptr);
}

// A Type 3 font whose glyph "a" shows "a" again in the same font.
std::map<unsigned, std::string> SelfShowingType3() {
    // Code 97 maps to /a, whose procedure is object 6. That procedure shows (a) in /T3, which the
    // font's own resources resolve to font 5 again, closing the loop.
    return {
        {5, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
            "/LastChar 97 /Widths [1000] /Resources << /Font << /T3 5 0 R >> >> >>"},
        {6, StreamBody("1000 0 d0 0 0 100 100 re f BT /T3 1 Tf (a) Tj ET")},
    };
}

TEST(NestedContentTest, AType3GlyphThatShowsItselfIsCut) {
    PDFDoc doc = OpenFile(ReaderFile("BT /T3 10 Tf 10 10 Td (a) Tj ET", "<< /Font << /T3 5 0 R >> >>",
                                     SelfShowingType3()));
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current());
    Element* e = nullptr;
    // Stops with the text element current, since that is the element Type3FontBegin opens.
    while ((e = reader.Next()) && e->GetType() != Element::e_text) {
    }
    ASSERT_NE(e, nullptr);
    Common::WarningCapture warnings;
    reader.Type3FontBegin(Type3GlyphRecord{'a', 0, 0}, nullptr);
    std::string inner;
    while (Element* g = reader.Next()) {
        inner += KindName(g->GetType());
        inner += ' ';
        if (g->GetType() == Element::e_text) {
            // The repeated glyph does not throw. It opens an empty level, which still needs its
            // own End, and that returns false because the outer glyph and the page remain open.
            reader.Type3FontBegin(Type3GlyphRecord{'a', 0, 0}, nullptr);
            EXPECT_EQ(reader.Next(), nullptr);
            EXPECT_FALSE(reader.End());
        }
    }
    // The ET after text shows that the outer glyph carries on once the inner level is closed.
    EXPECT_EQ(inner, "path BT text ET ");
    EXPECT_TRUE(warnings.Contains("Recursive Type3 Fonts are Invalid."));
    EXPECT_FALSE(reader.End());
    EXPECT_TRUE(reader.End());
}

}  // namespace
}  // namespace kzr::PDF::testing
