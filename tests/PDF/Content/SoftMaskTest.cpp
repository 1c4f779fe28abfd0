// Soft-mask dictionaries of every shape read into mask objects: validity,
// subtype, group form box and matrix, the group's colour space, the backdrop
// by the space's component count, /TR as it stands and /Matte; broken and
// self-referring entries fail or stop instead of looping.
#include "PDF/Content/SoftMask.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Common/RefCounted.h"
#include "PDF/Content/ExtGState.h"
#include "PDF/Content/GStateImpl.h"
#include "ReaderTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"

// A namespace of its own: the module's test sources compile in batches.
namespace kzr::PDF::softmask_test {
namespace {

using namespace kzr::PDF::testing;
using DocPtr = Common::CountedRef<SDF::SDFDoc>;

// Object 6 is the mask dictionary, 7 its group form (its dictionary
// entries given, a one-line content), 9 a transfer function, 11 a spare
// object for the cases that need one.
struct MaskDoc {
    std::string mask;
    std::string form = "/Group << /S /Transparency /CS /DeviceRGB >> /BBox [0 0 10 20]";
    std::string spare = "null";
};

DocPtr Open(const MaskDoc& d) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.Obj(6, d.mask);
    pdf.Obj(7, "<< /Type /XObject /Subtype /Form " + d.form + " /Length LEN >>\nstream\n0 0 5 5 re f\nendstream");
    pdf.Obj(9, "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>");
    pdf.Obj(10, "<< /Type /ExtGState /SMask 6 0 R >>");
    pdf.Obj(11, d.spare);
    const std::string bytes = pdf.Build("/Root 1 0 R");
    return DocPtr(new SDF::SDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0));
}

SoftMask MaskOf(DocPtr& doc) { return SoftMask(doc->GetObj(6)); }

std::vector<double> Components(const Common::ColorComponents& c, int n) {
    return std::vector<double>(c.GetData(), c.GetData() + n);
}

TEST(SoftMaskTest, ShapeDecidesValidity) {
    struct Case {
        const char* what;
        MaskDoc doc;
        bool valid;
        bool alpha;
    };
    const std::vector<Case> cases = {
        {"alpha", {"<< /Type /Mask /S /Alpha /G 7 0 R >>"}, true, true},
        {"luminosity", {"<< /Type /Mask /S /Luminosity /G 7 0 R >>"}, true, false},
        // The whole name decides: neither a longer name nor another case is alpha.
        {"Alphabet", {"<< /S /Alphabet /G 7 0 R >>"}, true, false},
        {"lower-case alpha", {"<< /S /alpha /G 7 0 R >>"}, true, false},
        {"subtype as a string", {"<< /S (Alpha) /G 7 0 R >>"}, false, false},
        {"no subtype", {"<< /G 7 0 R >>"}, false, false},
        {"no group form", {"<< /S /Alpha >>"}, false, false},
        {"group form a dictionary", {"<< /S /Alpha /G 11 0 R >>", {}, "<< /Group << /S /Transparency >> >>"}, false,
         false},
        {"form without /Group", {"<< /S /Luminosity /G 7 0 R >>", "/BBox [0 0 1 1]"}, false, false},
        {"/Group a name", {"<< /S /Luminosity /G 7 0 R >>", "/Group /Transparency"}, false, false},
        // Loops back: the group form is the mask dictionary itself, the
        // group attributes the form itself (a stream is no dictionary).
        {"/G is the mask", {"<< /S /Alpha /G 6 0 R >>"}, false, false},
        {"/Group is the form", {"<< /S /Alpha /G 7 0 R >>", "/Group 7 0 R"}, false, false},
        {"mask dictionary a number", {"5"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = Open(c.doc);
        const SoftMask mask = MaskOf(doc);
        EXPECT_EQ(mask.IsValid(), c.valid);
        EXPECT_EQ(mask.IsEmpty(), !c.valid);
        if (!c.valid) {
            EXPECT_EQ(mask.GetSoftMaskDict(), nullptr);
            continue;
        }
        EXPECT_EQ(mask.GetSoftMaskDict(), doc->GetObj(6));
        EXPECT_EQ(mask.IsAlpha(), c.alpha);
    }
    const SoftMask none(nullptr);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetSoftMaskDict(), nullptr);
}

TEST(SoftMaskTest, BackdropFollowsTheGroupSpace) {
    struct Case {
        const char* bc;
        const char* cs;
        bool result;
        std::vector<double> want;  // the first components after the call
    };
    const std::vector<Case> cases = {
        {"/BC [0.2 0.4 0.6]", "/DeviceRGB", true, {0.2, 0.4, 0.6}},
        {"/BC [0.5]", "/DeviceRGB", true, {0, 0, 0}},
        {"/BC [0.5]", "/DeviceGray", true, {0.5}},
        {"/BC [0.1 0.2 0.3 0.4]", "/DeviceCMYK", true, {0.1, 0.2, 0.3, 0.4}},
        {"/BC [0.1 0.2 0.3 0.4 0.5]", "/DeviceCMYK", true, {0, 0, 0, 0}},
        {"/BC []", "/DeviceGray", true, {0}},
        // The space's count also when it comes through an indirect array.
        {"/BC [1 1 1]", "11 0 R", true, {1, 1, 1}},
        // No array: false, the components as they were (7 each).
        {"/BC 0.5", "/DeviceRGB", false, {7, 7, 7}},
        {"", "/DeviceRGB", false, {7, 7, 7}},
        {"/BC /None", "/DeviceRGB", false, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bc) + " " + c.cs);
        MaskDoc d{std::string("<< /S /Luminosity /G 7 0 R ") + c.bc + " >>",
                  std::string("/Group << /S /Transparency /CS ") + c.cs + " >>", "/DeviceRGB"};
        DocPtr doc = Open(d);
        const SoftMask mask = MaskOf(doc);
        ASSERT_TRUE(mask.IsValid());
        Common::ColorComponents out(7, 7, 7, 7);
        EXPECT_EQ(mask.GetBackdropColor(out), c.result);
        EXPECT_EQ(Components(out, int(c.want.size())), c.want);
    }
}

TEST(SoftMaskTest, BackdropOfManyComponentsGoesToTheHeap) {
    DocPtr doc = Open({"<< /S /Luminosity /G 7 0 R /BC [0.1 0.2 0.3 0.4 0.5 0.6] >>",
                       "/Group << /S /Transparency /CS 11 0 R >>", "[/DeviceN [/A /B /C /D /E /F] /DeviceGray 9 0 R]"});
    const SoftMask mask = MaskOf(doc);
    ASSERT_TRUE(mask.IsValid());
    EXPECT_EQ(mask.GetColorSpace().GetComponentNum(), 6);
    Common::ColorComponents out;
    ASSERT_TRUE(mask.GetBackdropColor(out));
    EXPECT_EQ(out.GetCount(), 6);
    EXPECT_EQ(Components(out, 6), (std::vector<double>{0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
}

TEST(SoftMaskTest, FormBoxMatrixAndColourSpace) {
    DocPtr doc = Open({"<< /S /Alpha /G 7 0 R >>",
                       "/Group << /S /Transparency /CS /DeviceCMYK >> /BBox [10 -5 30 40] /Matrix [2 0 0 3 4 5]"});
    const SoftMask mask = MaskOf(doc);
    ASSERT_TRUE(mask.IsValid());
    Rect box;
    ASSERT_TRUE(mask.GetBBox(box));
    EXPECT_EQ(box.x1, 10);
    EXPECT_EQ(box.y1, -5);
    EXPECT_EQ(box.x2, 30);
    EXPECT_EQ(box.y2, 40);
    EXPECT_EQ(box.mp_rect, doc->GetObj(7)->FindObj(SDF::Name("BBox")));
    EXPECT_EQ(mask.GetMatrix(), Common::Matrix2D(2, 0, 0, 3, 4, 5));
    EXPECT_EQ(mask.GetColorSpace().GetType(), ColorSpace::e_device_cmyk);

    // Neither: a zero, unbound box and false; the identity; no space.
    DocPtr bare = Open({"<< /S /Alpha /G 7 0 R >>", "/Group << /S /Transparency >>"});
    const SoftMask plain = MaskOf(bare);
    ASSERT_TRUE(plain.IsValid());
    Rect none(1, 2, 3, 4);
    none.mp_rect = bare->GetObj(6);
    EXPECT_FALSE(plain.GetBBox(none));
    EXPECT_EQ(none.x1, 0);
    EXPECT_EQ(none.y1, 0);
    EXPECT_EQ(none.x2, 0);
    EXPECT_EQ(none.y2, 0);
    EXPECT_EQ(none.mp_rect, nullptr);
    EXPECT_TRUE(plain.GetMatrix().IsIdentity());
    EXPECT_TRUE(plain.GetColorSpace().IsEmpty());
}

TEST(SoftMaskTest, TransferFunctionAsItStands) {
    DocPtr function = Open({"<< /S /Luminosity /G 7 0 R /TR 9 0 R >>"});
    SDF::Obj* tr = MaskOf(function).GetTransferFunction();
    ASSERT_NE(tr, nullptr);
    EXPECT_TRUE(tr->IsDict());
    EXPECT_EQ(tr->FindObj(SDF::Name("FunctionType"))->GetNumber(), 2);

    DocPtr identity = Open({"<< /S /Luminosity /G 7 0 R /TR /Identity >>"});
    tr = MaskOf(identity).GetTransferFunction();
    ASSERT_NE(tr, nullptr);
    ASSERT_TRUE(tr->IsName());
    EXPECT_STREQ(tr->GetName(), "Identity");

    DocPtr absent = Open({"<< /S /Luminosity /G 7 0 R >>"});
    EXPECT_EQ(MaskOf(absent).GetTransferFunction(), nullptr);
    // A null value counts as absent.
    DocPtr null_tr = Open({"<< /S /Luminosity /G 7 0 R /TR null >>"});
    EXPECT_EQ(MaskOf(null_tr).GetTransferFunction(), nullptr);
}

TEST(SoftMaskTest, MatteOnlyFromAnArray) {
    DocPtr doc = Open({"<< /S /Alpha /G 7 0 R /Matte [0.25 0.5 0.75] >>"});
    Common::ColorComponents out(9, 9, 9, 9);
    ASSERT_TRUE(MaskOf(doc).GetMatte(out));
    EXPECT_EQ(Components(out, 3), (std::vector<double>{0.25, 0.5, 0.75}));

    for (const char* matte : {"/Matte 0.5", "/Matte /None", ""}) {
        SCOPED_TRACE(matte);
        DocPtr other = Open({std::string("<< /S /Alpha /G 7 0 R ") + matte + " >>"});
        Common::ColorComponents kept(9, 9, 9, 9);
        EXPECT_FALSE(MaskOf(other).GetMatte(kept));
        EXPECT_EQ(Components(kept, 4), (std::vector<double>{9, 9, 9, 9}));
    }
}

// Broken entries of a valid mask fail with our exception where the object
// layer or the colour space fails; nothing is guessed.
TEST(SoftMaskTest, BrokenEntriesFail) {
    struct Case {
        const char* what;
        MaskDoc doc;
        std::function<void(const SoftMask&)> query;
    };
    Common::ColorComponents out;
    Rect box;
    const std::vector<Case> cases = {
        {"BBox of three", {"<< /S /Alpha /G 7 0 R >>", "/Group << /S /Transparency >> /BBox [0 0 1]"},
         [&](const SoftMask& m) { m.GetBBox(box); }},
        {"BBox of names", {"<< /S /Alpha /G 7 0 R >>", "/Group << /S /Transparency >> /BBox [/a /b /c /d]"},
         [&](const SoftMask& m) { m.GetBBox(box); }},
        {"BBox a number", {"<< /S /Alpha /G 7 0 R >>", "/Group << /S /Transparency >> /BBox 5"},
         [&](const SoftMask& m) { m.GetBBox(box); }},
        {"Matrix of two", {"<< /S /Alpha /G 7 0 R >>", "/Group << /S /Transparency >> /Matrix [1 0]"},
         [](const SoftMask& m) { m.GetMatrix(); }},
        {"BC of names", {"<< /S /Luminosity /G 7 0 R /BC [/a /b /c] >>"},
         [&](const SoftMask& m) { m.GetBackdropColor(out); }},
        {"BC without a group space", {"<< /S /Luminosity /G 7 0 R /BC [0] >>", "/Group << /S /Transparency >>"},
         [&](const SoftMask& m) { m.GetBackdropColor(out); }},
        {"unknown group space", {"<< /S /Luminosity /G 7 0 R /BC [0] >>", "/Group << /CS /Nonsense >>"},
         [&](const SoftMask& m) { m.GetBackdropColor(out); }},
        {"Matte of strings", {"<< /S /Alpha /G 7 0 R /Matte [(a)] >>"}, [&](const SoftMask& m) { m.GetMatte(out); }},
        // The backdrop array holds itself: one level is read, and that fails.
        {"BC holds itself",
         {"<< /S /Luminosity /G 7 0 R /BC 11 0 R >>", "/Group << /S /Transparency /CS /DeviceRGB >>",
          "[11 0 R 11 0 R 11 0 R]"},
         [&](const SoftMask& m) { m.GetBackdropColor(out); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = Open(c.doc);
        const SoftMask mask = MaskOf(doc);
        ASSERT_TRUE(mask.IsValid());
        EXPECT_THROW(c.query(mask), Common::Exception);
    }
}

// A colour space that names itself as its own base: the space's own bound
// stops it; the mask only hands the failure on.
TEST(SoftMaskTest, SelfReferringGroupSpaceStops) {
    DocPtr doc = Open({"<< /S /Luminosity /G 7 0 R /BC [0] >>", "/Group << /S /Transparency /CS 11 0 R >>",
                       "[/Indexed 11 0 R 1 <00ff>]"});
    const SoftMask mask = MaskOf(doc);
    ASSERT_TRUE(mask.IsValid());
    Common::ColorComponents out;
    EXPECT_THROW(mask.GetBackdropColor(out), Common::Exception);
}

// The mask that the graphics state keeps after gs answers the same queries,
// and the copy a shadow or a saved state makes keeps the same handles.
TEST(SoftMaskTest, GraphicsStateMaskAnswersTheQueries) {
    DocPtr doc = Open({"<< /S /Luminosity /G 7 0 R /BC [0 0.5 1] /TR /Identity >>",
                       "/Group << /S /Transparency /CS /DeviceRGB >> /BBox [0 0 10 20] /Matrix [1 0 0 1 3 4]"});
    GStateImpl gs;
    ApplyExtGState(gs, doc->GetObj(10));
    const SoftMask* mask = gs.GetSoftMask();
    ASSERT_NE(mask, nullptr);
    const SoftMask copy = *mask;
    for (const SoftMask* m : {mask, &copy}) {
        const ISoftMask& view = *m;
        EXPECT_TRUE(view.IsValid());
        EXPECT_FALSE(view.IsAlpha());
        EXPECT_EQ(view.GetSoftMaskDict(), doc->GetObj(6));
        Common::ColorComponents bc;
        ASSERT_TRUE(view.GetBackdropColor(bc));
        EXPECT_EQ(Components(bc, 3), (std::vector<double>{0, 0.5, 1}));
        EXPECT_STREQ(view.GetTransferFunction()->GetName(), "Identity");
        EXPECT_EQ(view.GetMatrix(), Common::Matrix2D(1, 0, 0, 1, 3, 4));
        Rect box;
        ASSERT_TRUE(view.GetBBox(box));
        EXPECT_EQ(box.y2, 20);
    }
}


// The kinds read at this level; a path under a soft mask opens the mask's
// group and walks it, at most depth levels down.
void WalkMasks(IElementReader& reader, int depth, std::string& out) {
    while (Element* e = reader.Next()) {
        out += KindName(e->GetType());
        out += ' ';
        const SoftMask* mask = e->GetGState().GetSoftMask();
        if (e->GetType() != Element::e_path || !mask || !mask->IsValid()) continue;
        if (depth == 0) {
            out += "(too deep) ";
            return;
        }
        reader.SoftMaskBegin(true);
        out += "[ ";
        WalkMasks(reader, depth - 1, out);
        reader.End();
        out += "] ";
    }
}

std::string MaskGroup(const char* selects) {
    return StreamBody(std::string("/") + selects + " gs 0 0 5 5 re f",
                      "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >> "
                      "/Resources << /ExtGState << /A 5 0 R /B 8 0 R >> >>");
}

// Masks whose group content selects an open mask again, directly or through
// a second mask: that gs is refused with a warning, so nothing loops.
TEST(SoftMaskReaderTest, AMaskSelectedInsideItsOwnGroupIsRefused) {
    struct Case {
        const char* what;
        const char* a_selects;
        const char* kinds;
    } const cases[] = {
        {"the group selects its own mask", "A", "path [ path ] "},
        {"through a second mask", "B", "path [ path [ path ] ] "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::map<unsigned, std::string> objects = {
            {5, "<< /Type /ExtGState /SMask 6 0 R >>"},
            {6, "<< /Type /Mask /S /Luminosity /G 7 0 R >>"},
            {7, MaskGroup(c.a_selects)},
            {8, "<< /Type /ExtGState /SMask 9 0 R >>"},
            {9, "<< /Type /Mask /S /Alpha /G 10 0 R >>"},
            {10, MaskGroup("A")},
        };
        PDFDoc doc = OpenFile(ReaderFile("/A gs 0 0 10 10 re f", "<< /ExtGState << /A 5 0 R >> >>", objects));
        Common::WarningCapture warnings;
        ElementReader reader;
        reader.Begin(doc.GetPageIterator().Current());
        std::string kinds;
        WalkMasks(reader, 4, kinds);
        reader.End();
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_TRUE(warnings.Contains("Recursive Soft Masks are Invalid."));
    }
}

}  // namespace
}  // namespace kzr::PDF::softmask_test
