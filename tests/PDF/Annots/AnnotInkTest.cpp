// Ink annotations: paths and points of /InkList, the drawing options kept in
// /MK, the highlighter intent and the blend mode.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PDF/Annots/Kinds.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "Common/UString.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;
using support::MessageOf;

// Object 10 is the ink annotation.
PDFDoc InkDoc(const std::string& entries) {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Ink /Rect [10 10 20 20] " + entries + " >>"},
         {11, "7"}});
}

// Numbers, names and arrays as written, enough to compare /InkList.
std::string InkText(SDF::Obj* obj) {
    if (!obj) return "null";
    if (obj->IsArray()) {
        std::string out = "[";
        for (UInt32 i = 0; i < obj->Size(); ++i) out += (i ? " " : "") + InkText(obj->GetAt(i));
        return out + "]";
    }
    if (obj->IsNumber()) {
        const double v = obj->GetNumber();
        return v == std::floor(v) ? std::to_string(static_cast<long long>(v)) : std::to_string(v);
    }
    if (obj->IsName()) return std::string("/") + obj->GetName();
    return "?";
}

std::string InkListText(PDFDoc& doc) { return InkText(ObjOf(doc, 10)->FindObj(SDF::Name("InkList"))); }

TEST(AnnotInkTest, ReadsPathsAndPoints) {
    struct Case {
        const char* entries;
        int paths;
        std::vector<int> points;  // per path, and one past the last
    };
    const std::vector<Case> cases = {
        {"", 0, {0}},
        {"/InkList 5", 0, {0}},
        {"/InkList []", 0, {0}},
        {"/InkList [[1 2 3 4] []]", 2, {2, 0, 0}},
        {"/InkList [[1 2 3]]", 1, {1, 0}},
        {"/InkList [5 [1 2] /N]", 3, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        PDFDoc doc = InkDoc(c.entries);
        const Ink ink(ObjOf(doc, 10));
        EXPECT_EQ(ink.GetPathCount(), c.paths) << c.entries;
        for (int i = 0; i < int(c.points.size()); ++i) EXPECT_EQ(ink.GetPointCount(i), c.points[i]) << c.entries;
        EXPECT_EQ(ink.GetPointCount(-1), 0) << c.entries;
    }

    PDFDoc doc = InkDoc("/InkList [[1 2 3.5 -4] [99999999999 7] [1 2 3]]");
    const Ink ink(ObjOf(doc, 10));
    const Point p = ink.GetPoint(0, 1);
    EXPECT_EQ(p.x, 3.5);
    EXPECT_EQ(p.y, -4);
    EXPECT_EQ(ink.GetPoint(1, 0).x, 99999999999.0);
    // Past a path, a missing path and negative indices read as the origin.
    for (const auto& ij : std::vector<std::pair<int, int>>{{0, 2}, {3, 0}, {-1, 0}, {0, -1}, {0, 1 << 30}}) {
        const Point q = ink.GetPoint(ij.first, ij.second);
        EXPECT_EQ(q.x, 0) << ij.first << "," << ij.second;
        EXPECT_EQ(q.y, 0) << ij.first << "," << ij.second;
    }
    // A path of odd length: its last x has no y, which the array's index
    // check refuses rather than reading past the end.
    EXPECT_EQ(ink.GetPoint(2, 0).y, 2);
    EXPECT_NE(MessageOf([&] { ink.GetPoint(2, 1); }).find("out of range"), std::string::npos);
}

TEST(AnnotInkTest, NonNumbersInAPathFail) {
    PDFDoc doc = InkDoc("/InkList [[1 /Two] [[1 2] 3]]");
    const Ink ink(ObjOf(doc, 10));
    for (int path : {0, 1}) {
        EXPECT_NE(MessageOf([&] { ink.GetPoint(path, 0); }).find("can't be invoked on Obj of this type"),
                  std::string::npos)
            << path;
    }
}

TEST(AnnotInkTest, SetPointPadsAndGrowsTheRect) {
    struct Case {
        const char* entries;
        int path, point;
        Point pt;
        const char* list;
    };
    const std::vector<Case> cases = {
        {"", 2, 1, {5, 6}, "[[] [] [0 0 5 6]]"},
        {"/InkList 4", 0, 0, {1, 2}, "[[1 2]]"},
        // An entry of another kind moves one place on.
        {"/InkList [5 [1 2]]", 0, 0, {8, 9}, "[[8 9] 5 [1 2]]"},
        {"/InkList [[1 2 3 4 5 6]]", 0, 1, {30, 40}, "[[1 2 30 40 5 6]]"},
        // An odd path gets its missing y.
        {"/InkList [[1 2 3]]", 0, 1, {7, 8}, "[[1 2 7 8]]"},
        // A number held by reference is replaced, not changed where it is.
        {"/InkList [[11 0 R 2]]", 0, 0, {3, 4}, "[[3 4]]"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = InkDoc(c.entries);
        Ink ink(ObjOf(doc, 10));
        ink.SetPoint(c.path, c.point, c.pt);
        EXPECT_EQ(InkListText(doc), c.list) << c.entries;
        EXPECT_EQ(ObjOf(doc, 11)->GetNumber(), 7) << c.entries;
        const Point back = ink.GetPoint(c.path, c.point);
        EXPECT_EQ(back.x, c.pt.x) << c.entries;
        EXPECT_EQ(back.y, c.pt.y) << c.entries;
    }

    PDFDoc doc = InkDoc("");
    Ink ink(ObjOf(doc, 10));
    ink.SetPoint(0, 0, {5, 30});
    const Rect r = ink.GetRect();
    EXPECT_EQ(r.x1, 5);
    EXPECT_EQ(r.y1, 10);
    EXPECT_EQ(r.x2, 20);
    EXPECT_EQ(r.y2, 30);
}

// Two ink annotations, 10 and 15, whose /InkList is `list`, with the objects
// it may refer to: 12 a list of one path, 13 a path, 14 a list holding 13.
PDFDoc SharedInkDoc(const std::string& list) {
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 15 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList " + list + " >>"},
         {12, "[[1 2 3 4]]"},
         {13, "[1 2 3 4]"},
         {14, "[13 0 R]"},
         {15, "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList " + list + " >>"}});
}

// The /InkList of every annotation of the first page as pikepdf reads it,
// one a line, in the form of InkText.
constexpr const char* kPikepdfInkLists = R"(
import sys, pikepdf
def text(v):
    if isinstance(v, pikepdf.Array):
        return "[" + " ".join(text(x) for x in v) + "]"
    f = float(v)
    return str(int(f)) if f == int(f) else repr(f)
with pikepdf.open(sys.argv[1]) as pdf:
    for annot in pdf.pages[0].Annots:
        print(text(annot.InkList))
)";

// An ink list or path held by reference may be another annotation's too:
// an edit replaces what it changes by a copy of the edited annotation's
// own, so the other annotation keeps its points, in the document and in
// the saved file as pikepdf reads it.
TEST(AnnotInkTest, EditingInkHeldByReferenceChangesOnlyTheEditedAnnotation) {
    struct Case {
        const char* what;
        const char* list;
        std::function<void(Ink&)> edit;
        const char* edited;
    };
    const auto set_point = [](Ink& ink) { ink.SetPoint(0, 1, {30, 40}); };
    const auto new_path = [](Ink& ink) { ink.SetPoint(1, 0, {7, 8}); };
    const auto move = [](Ink& ink) { ink.ChangeRectImpl(Rect(100, 100, 110, 110)); };
    const std::vector<Case> cases = {
        {"a list by reference, a point set", "12 0 R", set_point, "[[1 2 30 40]]"},
        {"a list by reference, a path added", "12 0 R", new_path, "[[1 2 3 4] [7 8]]"},
        {"a path by reference, a point set", "[13 0 R]", set_point, "[[1 2 30 40]]"},
        {"a list of a path by reference, a point set", "14 0 R", set_point, "[[1 2 30 40]]"},
        {"a list by reference, moved", "12 0 R", move, "[[101 102 103 104]]"},
        {"a path by reference, moved", "[13 0 R]", move, "[[101 102 103 104]]"},
    };
    if (support::RunCommand({support::Python(), "-c", "import pikepdf"}, support::ErrorOutput::e_discard).status != 0)
        KZR_SKIP_MISSING("python3-pikepdf");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = SharedInkDoc(c.list);
        Ink edited(ObjOf(doc, 10));
        c.edit(edited);
        EXPECT_EQ(InkText(ObjOf(doc, 10)->FindObj(SDF::Name("InkList"))), c.edited);
        EXPECT_EQ(InkText(ObjOf(doc, 15)->FindObj(SDF::Name("InkList"))), "[[1 2 3 4]]");
        EXPECT_EQ(InkText(ObjOf(doc, 12)), "[[1 2 3 4]]");
        EXPECT_EQ(InkText(ObjOf(doc, 13)), "[1 2 3 4]");

        support::ScratchDir dir;
        const std::string path = dir.File("ink.pdf");
        doc.GetSDFDoc()->Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
        const auto read = support::RunCommand({support::Python(), "-c", kPikepdfInkLists, path});
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(read.output, std::string(c.edited) + "\n[[1 2 3 4]]\n");
    }
}

TEST(AnnotInkTest, SetPointRefusesIndicesBeforeWriting) {
    const std::vector<std::pair<int, int>> cases = {
        {-1, 0}, {0, -1}, {int(kMaxInkPaths), 0}, {0, int(kMaxInkPathPoints)}, {1 << 30, 1 << 30}};
    for (const auto& c : cases) {
        PDFDoc doc = InkDoc("/InkList [[1 2]]");
        Ink ink(ObjOf(doc, 10));
        const support::ExceptionReport report = support::CatchReport([&] { ink.SetPoint(c.first, c.second, {1, 1}); });
        EXPECT_TRUE(report.thrown) << c.first << "," << c.second;
        EXPECT_EQ(report.function, "SetPoint") << c.first << "," << c.second;
        EXPECT_EQ(InkListText(doc), "[[1 2]]") << c.first << "," << c.second;
    }
}

TEST(AnnotInkTest, DrawingOptionsIntentAndBlendMode) {
    struct Case {
        const char* entries;
        bool smooth, highlight;
        int blend;
    };
    const std::vector<Case> cases = {
        {"", true, false, 1},
        {"/MK 5 /IT 5", true, false, 1},
        {"/MK << /__smooth_with_bezier_curve false >>", false, false, 1},
        {"/MK << /__smooth_with_bezier_curve true >>", true, false, 1},
        {"/MK << /__smooth_with_bezier_curve 0 >>", true, false, 1},
        {"/MK << /__smooth_with_bezier_curve (false) >>", true, false, 1},
        {"/IT /InkHighlight", true, true, 1},
        {"/IT (InkHighlight)", true, false, 1},
        {"/IT /InkHighlighter", true, false, 1},
        {"/IT /inkhighlight", true, false, 1},
        {"/MK << /BM /Multiply >>", true, false, 2},
        {"/MK << /BM /Compatible >>", true, false, 0},
        {"/MK << /BM /Color >>", true, false, 16},
        {"/MK << /BM /multiply >>", true, false, -1},
        {"/MK << /BM /M >>", true, false, -1},
        {"/MK << /BM (Multiply) >>", true, false, 1},
        {"/MK << /BM [/Multiply] >>", true, false, 1},
    };
    for (const Case& c : cases) {
        PDFDoc doc = InkDoc(c.entries);
        const Ink ink(ObjOf(doc, 10));
        EXPECT_EQ(ink.GetSmoothing(), c.smooth) << c.entries;
        EXPECT_EQ(ink.GetHighlightIntent(), c.highlight) << c.entries;
        EXPECT_EQ(ink.GetBlendMode(), c.blend) << c.entries;
        // Through the base class too: the ink kind is the one override.
        const Annot& base = ink;
        EXPECT_EQ(base.GetBlendMode(), c.blend) << c.entries;
    }
}

TEST(AnnotInkTest, InvalidHandleFails) {
    Ink ink;
    const std::vector<std::function<void()>> calls = {
        [&] { ink.GetPathCount(); },        [&] { ink.GetPointCount(0); },
        [&] { ink.GetPoint(0, 0); },        [&] { ink.SetPoint(0, 0, {1, 1}); },
        [&] { ink.GetSmoothing(); },        [&] { ink.GetHighlightIntent(); },
        [&] { ink.GetBlendMode(); },
    };
    for (const auto& call : calls) EXPECT_EQ(MessageOf(call), "Operation on invalid object");
}

}  // namespace
}  // namespace kzr::PDF::Annots
