// Optional content seen through the reader: groups on and off, nested and
// unbalanced marked content, membership dictionaries, /OC on image and form
// XObjects, forms that leave sections open or close more than they open,
// nesting past the context's limit; and the context's own stack.
#include <string>

#include <gtest/gtest.h>

#include "Common/WarningCapture.h"
#include "PDF/OCG/OCMD.h"
#include "ReaderTestUtil.h"

namespace kzr::PDF::testing {
namespace {

// G1 (11) and G3 (13) on, G2 (12) off by the default configuration; 14 is a
// group dictionary that "OCGs" does not list; 20 to 25 are memberships.
const char* const kCatalog =
    "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R 12 0 R 13 0 R] /D << /OFF [12 0 R] >> >> >>";

const char* const kResources =
    "<< /Properties << /g1 11 0 R /g2 12 0 R /g3 13 0 R /stray 14 0 R /allon 20 0 R /anyon 21 0 R "
    "/alloff 22 0 R /notg2 23 0 R /andg1g2 24 0 R /loop 25 0 R >> "
    "/XObject << /ImOff 30 0 R /ImOn 31 0 R /FmOff 32 0 R /FmOpen 33 0 R /FmEmc 34 0 R /PsOff 35 0 R "
    "/FmOcmd 36 0 R >> >>";

std::string Image(const std::string& oc) {
    return StreamBody("a", "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8 " +
                               oc);
}

std::string Form(const std::string& content, const std::string& oc = "") {
    return StreamBody(content, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + oc);
}

std::string OCFile(const std::string& content) {
    std::map<unsigned, std::string> objects = {
        {1, kCatalog},
        {11, "<< /Type /OCG /Name (G1) >>"},
        {12, "<< /Type /OCG /Name (G2) >>"},
        {13, "<< /Type /OCG /Name (G3) >>"},
        {14, "<< /Type /OCG /Name (Stray) >>"},
        {20, "<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AllOn >>"},
        {21, "<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AnyOn >>"},
        {22, "<< /Type /OCMD /OCGs [12 0 R] /P /AllOff >>"},
        {23, "<< /Type /OCMD /VE [/Not 12 0 R] /OCGs [12 0 R] >>"},
        {24, "<< /Type /OCMD /VE [/And 11 0 R 12 0 R] /OCGs [11 0 R] >>"},
        // An expression that contains itself: the policy over G2 decides.
        {25, "<< /Type /OCMD /VE 26 0 R /OCGs [12 0 R] >>"},
        {26, "[/And 11 0 R 26 0 R]"},
        {30, Image("/OC 12 0 R")},
        {31, Image("/OC 11 0 R")},
        {32, Form("0 0 1 1 re f", "/OC 12 0 R")},
        // Leaves a hidden section open at its end.
        {33, Form("/OC /g2 BDC 0 0 1 1 re f", "/Resources << /Properties << /g2 12 0 R >> >>")},
        // Closes one section more than it opens.
        {34, Form("EMC 0 0 1 1 re f")},
        {35, StreamBody("", "/Type /XObject /Subtype /PS /OC 12 0 R")},
        {36, Form("0 0 1 1 re f", "/OC 20 0 R")},
    };
    return ReaderFile(content, kResources, objects);
}

// Visibility of the drawing elements in order: p (path), i (image), f
// (form, with its content between braces), each followed by 1 or 0.
void Walk(IElementReader& reader, std::string& out) {
    while (Element* e = reader.Next()) {
        const char* kind = nullptr;
        switch (e->GetType()) {
            case Element::e_path:
                kind = "p";
                break;
            case Element::e_image:
                kind = "i";
                break;
            case Element::e_form:
                kind = "f";
                break;
            default:
                continue;
        }
        if (!out.empty()) out += ' ';
        out += kind;
        out += e->IsOCVisible() ? '1' : '0';
        if (e->GetType() == Element::e_form) {
            reader.FormBegin();
            std::string inner;
            Walk(reader, inner);
            reader.End();
            out += "{" + inner + "}";
        }
    }
}

OCGContext DefaultContext(PDFDoc& doc) {
    EXPECT_TRUE(HasOptionalContent(*doc.GetSDFDoc()));
    OCGContext context;
    context.Init(*doc.GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*doc.GetSDFDoc())));
    return context;
}

std::string ReadVisibility(PDFDoc& doc, OCGContext* context) {
    ElementReader reader;
    reader.Begin(doc.GetPageIterator().Current(), context);
    std::string out;
    Walk(reader, out);
    reader.End();
    return out;
}

std::string Repeat(const std::string& s, UInt32 n) {
    std::string out;
    for (UInt32 i = 0; i < n; ++i) out += s;
    return out;
}

TEST(OptionalContentTest, ElementVisibility) {
    const std::string kF = " 0 0 1 1 re f ";
    constexpr int kHidden = OCGContext::e_all_hidden;
    struct Case {
        const char* what;
        std::string content;
        const char* visibility;
        // Everything inside optional content hidden: what opens it shows.
        int mode = OCGContext::e_use_states;
    } const cases[] = {
        {"no marked content", kF, "p1"},
        {"group on", "/OC /g1 BDC" + kF + "EMC" + kF, "p1 p1"},
        {"group off", "/OC /g2 BDC" + kF + "EMC" + kF, "p0 p1"},
        {"on inside off stays hidden", "/OC /g2 BDC /OC /g1 BDC" + kF + "EMC" + kF + "EMC" + kF, "p0 p0 p1"},
        {"off inside on", "/OC /g1 BDC /OC /g2 BDC" + kF + "EMC" + kF + "EMC" + kF, "p0 p1 p1"},
        {"BMC inside off", "/OC /g2 BDC /Span BMC" + kF + "EMC" + kF + "EMC" + kF, "p0 p0 p1"},
        {"other tags change nothing", "/Span /g2 BDC" + kF + "EMC /Artifact BMC" + kF + "EMC", "p1 p1"},
        {"properties that are missing", "/OC /nothing BDC" + kF + "EMC" + kF, "p1 p1"},
        {"a group that OCGs does not list", "/OC /stray BDC" + kF + "EMC", "p1"},
        {"EMC without a section", "EMC" + kF + "/OC /g2 BDC" + kF + "EMC EMC" + kF, "p1 p0 p1"},
        {"BDC short of operands inside off", "/OC /g2 BDC /OC BDC" + kF + "EMC" + kF + "EMC" + kF, "p0 p0 p1"},
        {"BMC short of its operand inside off", "/OC /g2 BDC BMC" + kF + "EMC" + kF + "EMC" + kF, "p0 p0 p1"},
        {"AllOn over G1 G2", "/OC /allon BDC" + kF + "EMC", "p0"},
        {"AnyOn over G1 G2", "/OC /anyon BDC" + kF + "EMC", "p1"},
        {"AllOff over G2", "/OC /alloff BDC" + kF + "EMC", "p1"},
        {"expression Not G2", "/OC /notg2 BDC" + kF + "EMC", "p1"},
        {"expression G1 And G2", "/OC /andg1g2 BDC" + kF + "EMC", "p0"},
        {"looping expression falls back to the policy", "/OC /loop BDC" + kF + "EMC", "p0"},
        // A dictionary written in the content holds no references, so an
        // inline membership names no groups and shows its content.
        {"inline membership", "/OC << /Type /OCMD /P /AllOff >> BDC" + kF + "EMC" + kF, "p1 p1"},
        {"inline membership inside off",
         "/OC /g2 BDC /OC << /Type /OCMD >> BDC" + kF + "EMC" + kF + "EMC" + kF, "p0 p0 p1"},
        // A group dictionary written inline is no group of the document.
        {"inline group dictionary", "/OC << /Type /OCG /Name (G2) >> BDC" + kF + "EMC", "p1"},
        {"named group opens optional content", "/OC /g1 BDC" + kF + "EMC" + kF, "p0 p1", kHidden},
        {"inline membership opens it", "/OC << /Type /OCMD >> BDC" + kF + "EMC" + kF, "p0 p1", kHidden},
        {"inline group dictionary opens it", "/OC << /Type /OCG >> BDC" + kF + "EMC" + kF, "p0 p1", kHidden},
        {"inline dictionary under another tag", "/Span << /Type /OCMD >> BDC" + kF + "EMC" + kF, "p1 p1", kHidden},
        {"DP with an inline membership", "/OC << /Type /OCMD >> DP" + kF, "p1", kHidden},
        {"image off", "/ImOff Do" + kF, "i0 p1"},
        {"image on inside off", "/OC /g2 BDC /ImOn Do" + kF + "EMC" + kF, "i0 p0 p1"},
        {"image on", "/ImOn Do" + kF, "i1 p1"},
        {"form off", "/FmOff Do" + kF, "f0{p0} p1"},
        {"form by membership", "/FmOcmd Do" + kF, "f0{p0} p1"},
        {"form leaving a section open", "/FmOpen Do" + kF, "f1{p0} p1"},
        {"form closing more than it opens", "/OC /g2 BDC /FmEmc Do" + kF + "EMC" + kF, "f0{p0} p0 p1"},
        {"XObject that yields no element", "/PsOff Do" + kF, "p1"},
        {"sections beyond the limit are counted only",
         Repeat("/S BMC ", kMaxMarkedContentDepth) + "/OC /g2 BDC" + kF + "EMC" +
             Repeat("EMC ", kMaxMarkedContentDepth) + "/OC /g2 BDC" + kF + "EMC" + kF,
         "p1 p0 p1"},
        {"sections up to the limit are kept",
         Repeat("/S BMC ", kMaxMarkedContentDepth - 1) + "/OC /g2 BDC" + kF + "EMC" + kF +
             Repeat("EMC ", kMaxMarkedContentDepth - 1) + kF,
         "p0 p1 p1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Common::WarningCapture warnings;
        PDFDoc doc = OpenFile(OCFile(c.content));
        OCGContext context = DefaultContext(doc);
        context.SetMode(c.mode);
        EXPECT_EQ(ReadVisibility(doc, &context), c.visibility);
        // Without a context everything is visible.
        std::string all = ReadVisibility(doc, nullptr);
        EXPECT_EQ(all.find('0'), std::string::npos) << all;
    }
}

TEST(OptionalContentTest, BeginStartsFromTheBaseState) {
    PDFDoc doc = OpenFile(OCFile("/OC /g2 BDC 0 0 1 1 re f"));
    OCGContext context = DefaultContext(doc);
    // The first read leaves G2's section open; the next Begin drops it.
    EXPECT_EQ(ReadVisibility(doc, &context), "p0");
    context.PushMembership(ObjOf(doc, 12));
    EXPECT_FALSE(context.IsVisible());
    EXPECT_EQ(ReadVisibility(doc, &context), "p0");
    // A stream read on its own is visible at its start.
    context.PushMembership(ObjOf(doc, 12));
    ElementReader reader;
    reader.Begin(ObjOf(doc, 33), nullptr, &context, false);
    EXPECT_TRUE(context.IsVisible());
    std::string out;
    Walk(reader, out);
    reader.End();
    EXPECT_EQ(out, "p0");
    EXPECT_EQ(context.GetDepth(), 0u);
}

TEST(OptionalContentTest, ContextStackAndModes) {
    PDFDoc doc = OpenFile(OCFile(""));
    OCGContext context = DefaultContext(doc);
    SDF::Obj* on = ObjOf(doc, 11);
    SDF::Obj* off = ObjOf(doc, 12);

    bool state = true;
    EXPECT_EQ(context.GetOCGState(off, state), off);
    EXPECT_FALSE(state);
    EXPECT_EQ(context.GetOCGState(ObjOf(doc, 21), state), ObjOf(doc, 21));
    EXPECT_TRUE(state);
    state = false;
    EXPECT_EQ(context.GetOCGState(ObjOf(doc, 14), state), nullptr);
    EXPECT_FALSE(state);

    // Many neutral sections inside a hidden group: hidden until the group
    // closes, whatever is popped in between.
    context.PushMembership(off);
    for (int i = 0; i < 5000; ++i) context.PushNeutral();
    EXPECT_EQ(context.GetDepth(), 5001u);
    for (int i = 0; i < 5000; ++i) context.PopMarkedContent();
    EXPECT_FALSE(context.IsVisible());
    context.PopMarkedContent();
    EXPECT_TRUE(context.IsVisible());
    EXPECT_FALSE(context.IsInsideOptionalContent());
    // Popping an empty stack stays at the base state.
    context.PopMarkedContent();
    EXPECT_TRUE(context.IsVisible());
    EXPECT_EQ(context.GetDepth(), 0u);

    context.PushMembership(on);
    EXPECT_TRUE(context.IsGroupRecognised());
    context.PushMembership(off);
    EXPECT_FALSE(context.IsVisible());
    context.SetMode(OCGContext::e_all_visible);
    EXPECT_TRUE(context.IsVisible());
    context.SetMode(OCGContext::e_all_hidden);
    EXPECT_FALSE(context.IsVisible());
    context.PopTo(0);
    // Outside optional content the mode does not apply.
    EXPECT_TRUE(context.IsVisible());
}

TEST(OptionalContentTest, HasOptionalContent) {
    struct Case {
        const char* catalog;
        bool has;
    } const cases[] = {
        {"<< /Type /Catalog /Pages 2 0 R >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [] /D << >> >> >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] >> >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] /D [] >> >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties [] >>", false},
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R] /D << >> >> >>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        PDFDoc doc = OpenFile(ReaderFile("", "<< >>", {{1, c.catalog}, {11, "<< /Type /OCG /Name (G) >>"}}));
        EXPECT_EQ(HasOptionalContent(*doc.GetSDFDoc()), c.has);
    }
}

}  // namespace
}  // namespace kzr::PDF::testing
